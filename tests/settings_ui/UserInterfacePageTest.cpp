// The User Interface page: what each slider and button row shows of the copy
// and what typing into it or clicking it stores, in millimetres and inches.

#include "PageInputSupport.h"
#include "settings/SettingsStruct.h"

#include <vector>

namespace
{
using UserInterfacePage = SettingsUi::PageFixture;
using SettingsUi::Row;

using IntKey = int SettingsStruct::*;

// One slider check. The set function puts a value into the copy, the page is built from it, the
// slider must show one value while the copy keeps another, and then the input is typed and the
// stored result read back.
struct SliderCase
{
    const char* label;
    int units;                          // -1: both
    void (*set)(SettingsStruct&);       // the stored value(s)
    double shown;                       // on the slider when the page opens
    // A function rather than a pointer to member, so that fields of different number types can be
    // compared as double.
    double (*read)(const SettingsStruct&);
    double kept;                        // in the copy after opening
    const char* input;                  // typed into the value box
    double stored;                      // read after the input
    // Null when the input affects one field only; otherwise it reads a second field, which must
    // then equal stored2.
    double (*read2)(const SettingsStruct&);
    double stored2;
};

// These readers bring each field to the one signature that the slider cases hold.
double Resolution(const SettingsStruct& s) { return s.displayResolution; }
double LineLimit(const SettingsStruct& s) { return s.displayLineLimit; }
double MenuSize(const SettingsStruct& s) { return s.displayMenuSize; }
double MenuDlgSize(const SettingsStruct& s) { return s.displayMenuDlgSize; }
double Refresh(const SettingsStruct& s) { return s.displayRefresh; }
double Refresh3D(const SettingsStruct& s) { return s.display3DRefresh; }
double TimeLimit(const SettingsStruct& s) { return s.displayTimeLimit; }
double LoopLimit(const SettingsStruct& s) { return s.displayLoopLimit; }
double Toolbar(const SettingsStruct& s) { return s.displayToolbarSize; }
double TextSize(const SettingsStruct& s) { return s.displayGCodeTextSize; }
double Handle(const SettingsStruct& s) { return s.displayHandleSize; }

// The expected values follow the slider's range and grid. For example, 254 mm is 10 in, above the
// maximum of 100 / 25.4, so the slider shows 3.937 while the copy keeps 254. A line limit of 1999
// shows 1, as thousands are cut off and not rounded.
const SliderCase kSliders[] = {
    // A length: 0.1 mm is 0.004 in on the 0.001 grid; 0.005 in stores 0.127 mm.
    {"Display Resolution:", 1, [](SettingsStruct& s) { s.displayResolution = 0.1; }, 0.004, Resolution, 0.1, "0.005",
     0.127, nullptr, 0},
    {"Display Resolution:", 0, [](SettingsStruct& s) { s.displayResolution = 0.1; }, 0.1, Resolution, 0.1, "0.25",
     0.25, nullptr, 0},
    {"Display Resolution:", 1, [](SettingsStruct& s) { s.displayResolution = 254; }, 3.937, Resolution, 254,
     "1", 25.4, nullptr, 0},
    // Thousands of lines, whole thousands stored.
    {"Line Limit:", -1, [](SettingsStruct& s) { s.displayLineLimit = 1999; }, 1, LineLimit, 1999, "3", 3000, nullptr,
     0},
    {"Line Limit:", -1, [](SettingsStruct& s) { s.displayLineLimit = 2000000000; }, 2000000, LineLimit, 2000000000,
     "1999999", 1999999000, nullptr, 0},
    // The dialogs' menu size follows, 4 points smaller and at most 32.
    {"Menu Size:", -1, [](SettingsStruct& s) { s.displayMenuSize = 24; }, 24, MenuSize, 24, "16", 16, MenuDlgSize,
     12},
    {"Menu Size:", -1, [](SettingsStruct& s) { s.displayMenuSize = 24; }, 24, MenuSize, 24, "30", 30, MenuDlgSize,
     26},
    {"Menu Size:", -1, [](SettingsStruct& s) { s.displayMenuSize = 24; }, 24, MenuSize, 24, "36", 36, MenuDlgSize,
     32},
    {"Menu Size:", -1, [](SettingsStruct& s) { s.displayMenuSize = 99; }, 64, MenuSize, 99, "40", 40, MenuDlgSize,
     32},
    // Outside the range: shown clamped, kept until moved.
    {"Display Refresh:", -1, [](SettingsStruct& s) { s.displayRefresh = 10; }, 50, Refresh, 10, "200", 200, nullptr,
     0},
    {"Display 3D Refresh:", -1, [](SettingsStruct& s) { s.display3DRefresh = 3000; }, 2500, Refresh3D, 3000, "100",
     100, nullptr, 0},
    {"Time Limit:", -1, [](SettingsStruct& s) { s.displayTimeLimit = -4; }, 0, TimeLimit, -4, "90", 90, nullptr, 0},
    {"Loop Limit:", -1, [](SettingsStruct& s) { s.displayLoopLimit = 5000000; }, 1000000, LoopLimit, 5000000, "7", 7,
     nullptr, 0},
    {"Toolbar Size:", -1, [](SettingsStruct& s) { s.displayToolbarSize = 42; }, 42, Toolbar, 42, "128", 128, nullptr,
     0},
    {"G-Code Text Size:", -1, [](SettingsStruct& s) { s.displayGCodeTextSize = 12; }, 15, TextSize, 12, "20", 20,
     nullptr, 0},
    {"Handle Size:", -1, [](SettingsStruct& s) { s.displayHandleSize = 2.4; }, 2, Handle, 2.4, "7", 7, nullptr, 0},
};

// One button row check. The keys, before and after lists run in parallel, one entry per key. The
// shown list has one entry per button and may be longer, since a radio row has several buttons for
// a single key.
struct ButtonCase
{
    const char* label;
    // Counted from 0. It is needed because two of the rows tested have an empty label.
    int nth;                 // among the rows with that label
    std::vector<IntKey> keys;
    std::vector<int> before;
    std::vector<bool> shown; // per button
    // Index of the button from 0; in a radio row it is also the value the click stores.
    int click;
    std::vector<int> after;
};

// Two kinds of row are mixed here. In a radio row one key takes the index of the button: "Spindle
// RPM:" at 0 with button 2 clicked becomes 2. In a check box row each button flips its own key:
// "Auto Reload:" at 1, 1 with button 0 clicked becomes 0, 1.
const ButtonCase kButtons[] = {
    // A value of no button shows none on; a click stores the button's index.
    {"Toolbar Hints:", 0, {&SettingsStruct::displayHint}, {2}, {false, false}, 1, {1}},
    {"Toolbar Hints:", 0, {&SettingsStruct::displayHint}, {1}, {false, true}, 0, {0}},
    // The button turning off reports too and stores nothing.
    {"Spindle RPM:", 0, {&SettingsStruct::displaySpindleRPM}, {0}, {true, false, false}, 2, {2}},
    {"Spindle RPM:", 0, {&SettingsStruct::displaySpindleRPM}, {2}, {false, false, true}, 1, {1}},
    {"Spindle Command:", 0, {&SettingsStruct::displaySpindleCmd}, {0}, {true, false}, 1, {1}},
    {"Coolant Command:", 0, {&SettingsStruct::displayCoolantCmd}, {1}, {false, true}, 0, {0}},
    // Check boxes: each its own key.
    {"Active:",
     0,
     {&SettingsStruct::displayStateGCodes, &SettingsStruct::displayStateMCodes, &SettingsStruct::displayStateOtherCodes},
     {1, 1, 1},
     {true, true, true},
     1,
     {1, 0, 1}},
    {"Jog Panel:", 0, {&SettingsStruct::displayJogPanel}, {0}, {false}, 0, {1}},
    {"", 0, {&SettingsStruct::displayJogCrossXY, &SettingsStruct::displayJogCrossUV}, {0, 1}, {false, true}, 1, {0, 0}},
    {"Native File Dialogs:", 0, {&SettingsStruct::displayDialogNative}, {1}, {true}, 0, {0}},
    {"Dialog Options:", 0, {&SettingsStruct::displayDialogOptionApply}, {0}, {true, false}, 1, {1}},
    {"", 1, {&SettingsStruct::displayDialogOptionModal}, {1}, {false, true}, 0, {0}},
    {"Command History:", 0, {&SettingsStruct::displayCommandHistory}, {0}, {false}, 0, {1}},
    {"Auto Reload:", 0, {&SettingsStruct::displayAutoReload1, &SettingsStruct::displayAutoReload2}, {1, 0},
     {true, false}, 1, {1, 1}},
    {"Auto Reload:", 0, {&SettingsStruct::displayAutoReload1, &SettingsStruct::displayAutoReload2}, {1, 1},
     {true, true}, 0, {0, 1}},
};
} // namespace

// Runs the slider cases in both units on one window per unit. The cases share its copy, so each
// sets its own field before the page is built.
TEST_F(UserInterfacePage, SlidersShowTheCopyAndStoreWhatIsTyped)
{
    for (int units : {0, 1})
    {
        gSettings.units = units;
        // Set before the window opens, because opening copies the global settings. No menu size
        // case stores 20, so a write that went to the global settings would show in the last
        // check.
        gSettings.displayMenuSize = 20;
        Open();
        for (const SliderCase& c : kSliders)
        {
            // Cases bound to one unit are skipped in the other; -1 runs in both.
            if (c.units >= 0 && c.units != units)
                continue;
            SCOPED_TRACE(testing::Message() << c.label << " units " << units << " input " << c.input);
            c.set(*copy);
            // The page has to be built after the copy was changed, since the check is on what a
            // page shows when it opens.
            Form_SettingsBase& page = Fresh("02 User Interface");
            auto* slider = Row<MySlider>(page, c.label);
            ASSERT_NE(slider, nullptr);
            // A tolerance, because inch values come out of a division by 25.4.
            EXPECT_NEAR(slider->GetValue(), c.shown, 1e-9);
            // The box is compared with the slider's own formatting, so decimals and any suffix
            // need not be spelled out in the cases.
            EXPECT_EQ(SettingsUi::ValueBox(*slider).getText(), slider->GetTextFromValue(c.shown));
            // Opening the page must not write the clamped or rounded value back: a refresh of 10
            // shows as 50 but stays 10 in the copy.
            EXPECT_DOUBLE_EQ(c.read(*copy), c.kept);
            SettingsUi::EnterValue(*form, *window, *slider, c.input);
            EXPECT_NEAR(c.read(*copy), c.stored, 1e-9);
            if (c.read2 != nullptr)
            {
                EXPECT_EQ(c.read2(*copy), c.stored2);
            }
        }
        // Only the copy changed.
        EXPECT_EQ(gSettings.displayMenuSize, 20);
    }
}

// The global unit stays at millimetres while the copy's changes, so a page that read the global
// settings would fail at the first step. The order 1, 0, 1 covers the change in both directions.
TEST_F(UserInterfacePage, TheResolutionRowTakesTheUnitOfTheCopy)
{
    gSettings.units = 0;
    Open();
    for (int units : {1, 0, 1})
    {
        // As after a change on the General page: the page is built anew.
        copy->units = units;
        Form_SettingsBase& page = Fresh("02 User Interface");
        auto* slider = Row<MySlider>(page, "Display Resolution:");
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->GetUnitText(), units == 1 ? "in" : "mm");
        // The maximum is the same length in both units, 100 mm or about 3.937 in.
        EXPECT_NEAR(slider->GetMaximum(), units == 1 ? 100 / 25.4 : 100, 1e-9);
        // Interval and step are round numbers chosen per unit, not converted ones: 0.01 mm would
        // be about 0.0004 in. In both units a step is ten intervals.
        EXPECT_DOUBLE_EQ(slider->GetInterval(), units == 1 ? 0.001 : 0.01);
        EXPECT_DOUBLE_EQ(slider->GetStep(), units == 1 ? 0.01 : 0.1);
    }
}

// Runs the button cases in both units. The window stays open for all cases of a unit, so a case
// sets every key it checks and relies on nothing left by the one before.
TEST_F(UserInterfacePage, ButtonRowsStoreTheButtonTurnedOnOrTheirOwnState)
{
    for (int units : {0, 1})
    {
        gSettings.units = units;
        Open();
        for (const ButtonCase& c : kButtons)
        {
            SCOPED_TRACE(testing::Message() << "'" << c.label << "' " << c.nth << " click " << c.click << " units "
                                            << units);
            // The keys are pointers to members, applied here to the copy and not to the global
            // settings.
            for (size_t k = 0; k < c.keys.size(); ++k)
                (*copy).*c.keys[k] = c.before[k];
            Form_SettingsBase& page = Fresh("02 User Interface");
            // A radio row and a row of check boxes are the same widget class, so one lookup serves
            // both kinds.
            auto* row = Row<MyRadioButton>(page, c.label, c.nth);
            ASSERT_NE(row, nullptr);
            // Checked before the click, which would change the states. Toolbar hints at 2 match
            // neither button, so both must be off.
            for (size_t b = 0; b < c.shown.size(); ++b)
                EXPECT_EQ(row->GetToggleState(static_cast<int>(b)), c.shown[b]) << "button " << b;
            SettingsUi::ClickToggle(*form, *row, c.click);
            // Every key of the row is read, not just the clicked one, so a click that also changed
            // a neighbour's key would be noticed.
            for (size_t k = 0; k < c.keys.size(); ++k)
                EXPECT_EQ((*copy).*c.keys[k], c.after[k]) << "key " << k;
        }
    }
}

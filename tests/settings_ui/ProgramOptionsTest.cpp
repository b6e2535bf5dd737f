// The Program Options page and its Home and Measure sub-pages: what each row
// shows of the copy in both unit systems and what the operator's input,
// through the window's peer, stores into it.

#include "SettingsUiSupport.h"
#include "settings/Settings.h"
#include "ui/toolkit/MySlider.h"
#include "TestSupport.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{
using ProgramOptionsPages = SettingsUi::Fixture;
using SettingsUi::Row;

// The descendant widget of the page whose name label reads the text (the
// sub-widgets of a three-axis row are labelled with their axis).
template <class T>
T* Sub(juce::Component& page, const juce::String& label)
{
    // The type is part of the search, since one label can name several widgets: on the Home page
    // "X:" is a drop-down, a pair of buttons and a slider.
    return GuiTest::FindChild<T>(page, [&](T& t) { return t.GetLabelText() == label; });
}

// The number a slider shows is held by a label inside it. Shown reads that label and EnterValue
// edits it, so the tests compare the formatted text and not the slider's inner value.
juce::Label& ValueBox(MySliderBase& slider)
{
    auto* box = GuiTest::FindChild<MySliderBase::MySliderBaseLabelComp>(slider);
    EXPECT_NE(box, nullptr);
    return *box;
}

// Scrolls the page's viewport so that the component shows (clicks go to the
// window at the component's place).
void Reveal(juce::Component& c)
{
    // A component outside a viewport needs no scrolling and is left where it is.
    if (auto* view = c.findParentComponentOfClass<juce::Viewport>())
    {
        juce::Component* content = view->getViewedComponent();
        // The place is measured inside the scrolled content, so it does not depend on how far the
        // page is scrolled now. The view stops 40 pixels above it: a row at 300 puts the view at
        // 260, and a row at 25 would give -15 and is held to 0.
        const juce::Rectangle<int> r = content->getLocalArea(&c, c.getLocalBounds());
        view->setViewPosition(0, std::max(0, r.getY() - 40));
        GuiTest::Settle();
    }
}

// Types a value into the slider's box as the operator does: click, type, Return.
void EnterValue(GuiTest::TestWindow& window, MySliderBase& slider, const juce::String& text)
{
    // Has to come before the click, which would otherwise miss a row that is scrolled out of view.
    Reveal(slider);
    juce::Label& box = ValueBox(slider);
    GuiTest::ClickCentre(box);
    // The click turns the label into a text editor. Keys sent before that would not reach it.
    ASSERT_TRUE(GuiTest::WaitFor([&] { return box.isBeingEdited(); }));
    // Selected so that the typed text replaces the shown number: typing 50 at the end of "100.00"
    // would otherwise make another number.
    if (auto* editor = box.getCurrentTextEditor())
        editor->selectAll();
    window.Type(text);
    // Return ends the edit and hands the text to the slider, which takes or refuses it. The copy
    // may be compared only once the editor has gone.
    window.Return();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !box.isBeingEdited(); }));
    GuiTest::Settle();
}

juce::String Shown(MySliderBase& slider)
{
    return ValueBox(slider).getText();
}

juce::ToggleButton* ToggleOf(juce::Component& parent, const juce::String& text)
{
    // Finds the button by its text, so the tests do not depend on its position in the row.
    return GuiTest::FindChild<juce::ToggleButton>(parent, [&](juce::ToggleButton& b) { return b.getButtonText() == text; });
}

// Chooses an item through the drop-down's own pop-up menu, as a click does.
void Choose(MyComboBox& box, int id)
{
    // Sets the id directly, and no menu opens. The notification runs inside the call, so a page
    // that refuses the choice can already have put the earlier item back when the caller looks.
    box.setSelectedId(id, juce::sendNotificationSync);
    GuiTest::Settle();
}
} // namespace

TEST_F(ProgramOptionsPages, SpeedsShowAndStoreInDisplayUnits)
{
    const struct
    {
        const char* label;
        // A pointer to the member, so one table entry serves both to fill gSettings before Open
        // and to read the same field of the copy afterwards.
        double SettingsStruct::*key;
        int units;
        double stored;
        const char* shown;
        const char* unit;
        const char* typed;
        // Always in mm/min, degrees or revolutions, whatever the page shows. Where the input is
        // refused it equals stored. For the probe speed in inches, a stored 25.4 shows as 1.00 and
        // a typed 2.5 is stored as 2.5 * 25.4 = 63.5.
        double storedAfter;
    } cases[] = {
        // Inches: a stored 2540 mm/min is 100 in/min, a typed 50 is 1270.
        {"Traverse Speed:", &SettingsStruct::speedTraverse, 1, 2540, "100.00", "in/min", "50", 1270},
        // Snapped on the 0.01 grid counted from 0: a typed 2400 stays 2400.
        {"Traverse Speed:", &SettingsStruct::speedTraverse, 0, 100, "100.00", "mm/min", "2400", 2400},
        {"Traverse Speed:", &SettingsStruct::speedTraverse, 0, 100, "100.00", "mm/min", "2400.004", 2400},
        // 0 lies below the slider's minimum 0.001 display units: refused,
        // the speed stays.
        {"Traverse Speed:", &SettingsStruct::speedTraverse, 0, 100, "100.00", "mm/min", "0", 100},
        {"Feed Speed:", &SettingsStruct::speedFeed, 1, 254, "10.00", "in/min", "0", 254},
        // Shown held to the range, stored as it was until changed; typed
        // beyond the range, refused.
        {"Feed Speed:", &SettingsStruct::speedFeed, 0, 1e9, "1000000.00", "mm/min", "5", 5},
        {"Feed Speed:", &SettingsStruct::speedFeed, 0, 100, "100.00", "mm/min", "1000000000", 100},
        {"Feed Speed:", &SettingsStruct::speedFeed, 0, 100, "100.00", "mm/min", "1000000", 1000000},
        {"Home Speed:", &SettingsStruct::speedHome, 1, 100, "3.94", "in/min", "1000000000", 100},
        {"Probe Speed:", &SettingsStruct::speedProbe, 1, 25.4, "1.00", "in/min", "2.5", 63.5},
        {"Probe Speed:", &SettingsStruct::speedProbe, 0, 0, "0.00", "mm/min", "12.34", 12.34},
        // Degrees and revolutions are not converted; the spindle may stop.
        {"Traverse Speed ABC:", &SettingsStruct::speedTraverseABC, 1, 2400, "2400.00", "\xc2\xb0/min", "50", 50},
        {"Traverse Speed ABC:", &SettingsStruct::speedTraverseABC, 0, 2400, "2400.00", "\xc2\xb0/min", "0", 2400},
        {"Spindle Speed:", &SettingsStruct::speedSpindle, 1, 24000, "24000.00", "RPM", "0", 0},
        {"Spindle Speed:", &SettingsStruct::speedSpindle, 0, 12000, "12000.00", "RPM", "1000000000", 12000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.label) + " units " + juce::String(c.units) + " typed " + c.typed);
        gSettings.units = c.units;
        gSettings.*c.key = c.stored;
        Open();
        Form_SettingsBase& page = Show("50 Program Options");
        auto* slider = Row<MySlider>(page, c.label);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(Shown(*slider), c.shown);
        EXPECT_EQ(slider->GetUnitText(), juce::String::fromUTF8(c.unit));
        EXPECT_EQ(slider->getWidth(), 150);
        // Shown, not stored: the copy keeps its value until the operator types.
        EXPECT_EQ(copy.get()->*c.key, c.stored);
        EnterValue(*window, *slider, c.typed);
        EXPECT_NEAR(copy.get()->*c.key, c.storedAfter, 1e-9);
        // The tolerance above is not the point for this value. A grid counted from the minimum of
        // 0.001 would turn 2400 into 2400.001, so the stored number has to be 2400 to the last
        // bit.
        if (c.storedAfter == 2400)
        {
            EXPECT_EQ(copy.get()->*c.key, 2400.0) << "exactly, not 2400.001";
        }
    }
}

TEST_F(ProgramOptionsPages, NoSpeedIsStoredBelowItsFloor)
{
    Open();
    Form_SettingsBase& page = Show("50 Program Options");
    // Whatever a slider reports, rows 1 to 5 store at least 0.0001; the
    // spindle takes the value as it comes.
    const struct
    {
        const char* label;
        double SettingsStruct::*key;
        double reported;
        double stored;
    } cases[] = {
        {"Traverse Speed:", &SettingsStruct::speedTraverse, 0.0, 0.0001},
        {"Traverse Speed ABC:", &SettingsStruct::speedTraverseABC, -3.0, 0.0001},
        {"Feed Speed:", &SettingsStruct::speedFeed, 0.00001, 0.0001},
        {"Home Speed:", &SettingsStruct::speedHome, 0.0002, 0.0002},
        {"Probe Speed:", &SettingsStruct::speedProbe, -1e9, 0.0001},
        {"Spindle Speed:", &SettingsStruct::speedSpindle, 0.0, 0.0},
    };
    for (const auto& c : cases)
    {
        auto* slider = Row<MySlider>(page, c.label);
        ASSERT_NE(slider, nullptr) << c.label;
        // Calls the page's handler directly, past the slider. Typed into the box, a value such as
        // 0 would be refused by the slider's range and the floor in the page would not be reached.
        slider->GetListener()->DoubleValueChanged(slider, c.reported);
        // The floor only lifts what is below it: 0.00001 and -3 both become 0.0001, while 0.0002
        // is stored as reported.
        EXPECT_EQ(copy.get()->*c.key, c.stored) << c.label;
    }
}

TEST_F(ProgramOptionsPages, FolderListAndWhitelistKeepEveryCharacterUpToTheirLimits)
{
    // 5199 characters of two folders with CR LF and names that are not Latin.
    const juce::String first = juce::String::fromUTF8("/home/\xe6\xbc\xa2\xe5\xad\x97/\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb3");
    const juce::String second = juce::String::fromUTF8("/mnt/\xce\xb1\xce\xb2\xce\xb3/subs");
    juce::String folders = first + "\r\n" + second;
    // Fills the second folder's name up to 5199 characters, the most that the array of 5200 holds
    // with its end mark.
    while (folders.length() < 5199)
        folders << "x";
    ASSERT_EQ(folders.length(), 5199);
    CopyToWide(gSettings.gcodeSubprocedureFolders, 5200, 5199, folders);
    Open();
    Form_SettingsBase& page = Show("50 Program Options");
    auto* list = Row<MyTextMulti>(page, "G-Code Folders:");
    auto* whitelist = Row<MyTextEditor>(page, "G-Code Exec Whitelist:");
    ASSERT_TRUE(list && whitelist);
    EXPECT_EQ(list->getHeight(), 80);

    // Shown whole, one folder a line (the editor keeps line feeds only); the
    // copy keeps its bytes until the operator edits.
    juce::StringArray shownLines;
    // Compared line by line because the two texts differ in their line ends: the editor drops the
    // CR, while the copy keeps the CR LF it was given.
    shownLines.addLines(list->getText());
    juce::StringArray storedLines;
    storedLines.addLines(folders);
    ASSERT_EQ(shownLines.size(), 2);
    EXPECT_EQ(shownLines, storedLines);
    EXPECT_EQ(shownLines[0], first);
    EXPECT_EQ(WideToString(copy->gcodeSubprocedureFolders, 5200), folders);
    // Typed at the end up to 5199 characters; the next is refused.
    GuiTest::ClickCentre(*list);
    // The click puts the caret where the mouse is, somewhere within the text, so it is moved to
    // the end before typing.
    list->moveCaretToEnd();
    // Without the CR the editor holds 5198 characters, which leaves room for exactly one more. The
    // "y" brings it to 5199 and the "z" finds no room.
    window->Type("y");
    GuiTest::Settle();
    window->Type("z");
    GuiTest::Settle();
    const juce::String full = list->getText();
    EXPECT_EQ(full.length(), 5199);
    EXPECT_TRUE(full.endsWith("xy"));
    // The first edit replaces the stored text with the editor's, so from now on the copy has no CR
    // either and equals the shown text as a whole.
    EXPECT_EQ(WideToString(copy->gcodeSubprocedureFolders, 5200), full);
    juce::StringArray typedLines;
    typedLines.addLines(full);
    EXPECT_EQ(typedLines[0], first);
    EXPECT_EQ(typedLines[1], storedLines[1] + "y");

    // Typed lines: two lines are two folders.
    list->selectAll();
    // The selected text goes with the first key. Return starts a new line in this editor, where in
    // a slider's box it ends the edit.
    window->Type("/a");
    window->Return();
    window->Type("/b");
    GuiTest::Settle();
    const juce::String typed = WideToString(copy->gcodeSubprocedureFolders, 5200);
    juce::StringArray lines;
    // addLines splits at either kind of line end, so the check is on the folders and not on how
    // the break is stored.
    lines.addLines(typed);
    EXPECT_EQ(lines, juce::StringArray({"/a", "/b"})) << typed;

    // A paste is held to 5199 characters too.
    list->selectAll();
    list->insertTextAtCaret(juce::String::repeatedString(juce::String::fromUTF8("\xe6\xbc\xa2"), 6000));
    GuiTest::Settle();
    EXPECT_EQ(WideToString(copy->gcodeSubprocedureFolders, 5200).length(), 5199);
    // The end mark must still be there after 6000 characters were offered for 5200 places.
    EXPECT_EQ(copy->gcodeSubprocedureFolders[5199], 0);

    // The insertion that follows works without the focus, but the typing after it does not:
    // without this click the keys would go to the folder list.
    GuiTest::ClickCentre(*whitelist);
    whitelist->selectAll();
    whitelist->insertTextAtCaret(juce::String::repeatedString("w", 1100));
    GuiTest::Settle();
    EXPECT_EQ(WideToString(copy->gcodeExecWhitelist, 1040), juce::String::repeatedString("w", 1039));
    whitelist->selectAll();
    window->Type("/usr/bin/true;bash");
    GuiTest::Settle();
    EXPECT_EQ(WideToString(copy->gcodeExecWhitelist, 1040), "/usr/bin/true;bash");
}

// ---------------------------------------------------------------- Home

TEST_F(ProgramOptionsPages, HomeOrderNumberBelongsToOneAxis)
{
    // All orders are cleared because the steps below count on every number being free at the
    // start.
    for (int a = 0; a < 9; ++a)
        gSettings.homeOrder[a] = 0;
    Open();
    Form_SettingsBase& page = Show("501 Program Options:Home");
    // Operator's steps and the orders of X Y Z A afterwards (what each shows).
    const struct
    {
        const char* axis;
        // 10 plus the order number, and 1 for "---", which is stored as 0: item 11 stores order 1
        // and item 19 stores order 9.
        int item;          // item id chosen
        int orders[4];     // homeOrder of X Y Z A after the step
        // Where the number belongs to another axis this is the item from before the choice, since
        // the page refuses it. The position rows work the other way: there the other row gives the
        // axis up.
        int shown;         // item id the chosen drop-down shows after the step
    } steps[] = {
        {"X:", 11, {1, 0, 0, 0}, 11},
        {"Y:", 11, {1, 0, 0, 0}, 1},    // 1 is X's: Y stays at "---"
        {"Y:", 12, {1, 2, 0, 0}, 12},
        {"A:", 12, {1, 2, 0, 0}, 1},
        {"X:", 1, {0, 2, 0, 0}, 1},     // X frees 1
        {"Y:", 11, {0, 1, 0, 0}, 11},   // Y leaves 2 for 1
        {"A:", 12, {0, 1, 0, 2}, 12},
        {"Z:", 19, {0, 1, 9, 2}, 19},
        {"Z:", 1, {0, 1, 0, 2}, 1},
    };
    // The steps build on one another and cannot be reordered. Y is refused number 1 while X holds
    // it and gets it later, after X has gone back to "---".
    for (const auto& s : steps)
    {
        SCOPED_TRACE(juce::String(s.axis) + " item " + juce::String(s.item));
        auto* box = Sub<MyComboBox>(page, s.axis);
        ASSERT_NE(box, nullptr);
        Choose(*box, s.item);
        EXPECT_EQ(box->GetSelectedId(), s.shown);
        // Checks the other axes as well as the chosen one, so a refused or accepted choice that
        // changed a neighbour would show.
        for (int a = 0; a < 4; ++a)
            EXPECT_EQ(copy->homeOrder[a], s.orders[a]) << "axis " << a;
    }
    // W is the last axis. Its list has the same ten items as the others: "---" first, then the
    // numbers 1 to 9 with ids 11 to 19.
    auto* w = Sub<MyComboBox>(page, "W:");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getNumItems(), 10);
    EXPECT_EQ(w->getItemText(0), "---");
    EXPECT_EQ(w->getItemId(9), 19);
    EXPECT_EQ(w->getItemText(9), "9");
}

TEST_F(ProgramOptionsPages, HomeShowsTheFileAsItIs)
{
    // Two axes of order 1 and values outside the items: shown, not fixed.
    const int orders[9] = {1, 1, 0, 10, -1, 9, 0, 0, 0};
    const int dirs[9] = {-1, 1, 0, 2, -2, 1, 0, 0, -1};
    for (int a = 0; a < 9; ++a)
    {
        gSettings.homeOrder[a] = orders[a];
        gSettings.homeDir[a] = dirs[a];
    }
    Open();
    Form_SettingsBase& page = Show("501 Program Options:Home");
    const char* axes[9] = {"X:", "Y:", "Z:", "A:", "B:", "C:", "U:", "V:", "W:"};
    // Order 1 shows as item 11 on both X and Y, although the operator could not choose it twice.
    // 10 and -1 have no item and show as 0, nothing selected, which differs from a stored 0 that
    // shows as item 1.
    const int shownIds[9] = {11, 11, 1, 0, 0, 19, 1, 1, 1};
    for (int a = 0; a < 9; ++a)
    {
        SCOPED_TRACE(axes[a]);
        auto* box = Sub<MyComboBox>(page, axes[a]);
        auto* pair = Sub<MyRadioButton>(page, axes[a]);
        ASSERT_TRUE(box && pair);
        EXPECT_EQ(box->GetSelectedId(), shownIds[a]);
        // Only -1 and 1 light a button. The stored 2 and -2 leave both off, as 0 does, and must
        // stay in the copy as they are.
        EXPECT_EQ(pair->GetToggleState(0), dirs[a] == -1);
        EXPECT_EQ(pair->GetToggleState(1), dirs[a] == 1);
        EXPECT_EQ(copy->homeOrder[a], orders[a]);
        EXPECT_EQ(copy->homeDir[a], dirs[a]);
    }
    // The rows' own labels and the sub-widgets' places.
    auto* orderRow = GuiTest::FindChild<juce::Component>(page, [&](juce::Component& c) {
        auto* b = dynamic_cast<MyBaseComp*>(&c);
        return b != nullptr && b->GetLabelText() == "Order:";
    });
    ASSERT_NE(orderRow, nullptr);
    auto* y = Sub<MyComboBox>(page, "Y:");
    EXPECT_EQ(y->getParentComponent(), orderRow);
    // The bounds are relative to the row checked above, not to the page, so a row moved up or down
    // on the page does not change them.
    EXPECT_EQ(y->getBounds(), juce::Rectangle<int>(158, 0, 110, 22));
}

TEST_F(ProgramOptionsPages, HomeDirectionButtonsActAsAPairThatMayBeOff)
{
    // Starts with neither button lit, so the first click shows that a direction can be set from
    // the off state.
    gSettings.homeDir[1] = 0;
    Open();
    Form_SettingsBase& page = Show("501 Program Options:Home");
    auto* pair = Sub<MyRadioButton>(page, "Y:");
    ASSERT_NE(pair, nullptr);
    juce::ToggleButton* minus = ToggleOf(*pair, "-");
    juce::ToggleButton* plus = ToggleOf(*pair, "+");
    ASSERT_TRUE(minus && plus);
    EXPECT_EQ(minus->getWidth(), 40);
    const struct
    {
        juce::ToggleButton* click;
        // The homeDir value after the click: -1 for minus, 1 for plus and 0 for off. A click on
        // the dark button moves the choice to it, and a click on the lit one clears the pair,
        // which an ordinary radio group does not allow.
        int dir;
        bool minusOn, plusOn;
    } steps[] = {
        {minus, -1, true, false}, {plus, 1, false, true}, {plus, 0, false, false},
        {plus, 1, false, true},   {minus, -1, true, false}, {minus, 0, false, false},
    };
    int n = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE(n++);
        GuiTest::ClickCentre(*s.click);
        GuiTest::Settle();
        EXPECT_EQ(copy->homeDir[1], s.dir);
        EXPECT_EQ(minus->getToggleState(), s.minusOn);
        EXPECT_EQ(plus->getToggleState(), s.plusOn);
    }
    // The clicks went to Y alone, so each other axis must still have the direction it was opened
    // with.
    for (int a = 0; a < 9; ++a)
        if (a != 1)
        {
            EXPECT_EQ(copy->homeDir[a], gSettings.homeDir[a]) << a;
        }
}

TEST_F(ProgramOptionsPages, HomePositionsAndHysteresisInBothUnits)
{
    const struct
    {
        const char* label;   // sub-label, or the row's label
        int axis;            // -1: the hysteresis
        int units;
        // In mm, or in degrees for a rotary axis. In inches a stored -254 on W shows as -10.0000
        // and a typed 0.0001 becomes 0.00254, while the 90 of A shows unchanged. Positions show
        // four decimals and the hysteresis two.
        double stored;
        const char* shown;
        const char* typed;
        double storedAfter;
    } cases[] = {
        {"X:", 0, 1, 25.4, "1.0000", "2", 50.8},
        {"X:", 0, 0, 25.4, "25.4000", "-2", -2},
        {"W:", 8, 1, -254, "-10.0000", "0.0001", 0.00254},
        {"A:", 3, 1, 90, "90.0000", "180", 180},
        // Typed beyond the range: refused, the value stays.
        {"C:", 5, 0, -45.5, "-45.5000", "-1000000000", -45.5},
        {"C:", 5, 0, -45.5, "-45.5000", "-1000000", -1000000},
        {"U:", 6, 1, 0, "0.0000", "1000000000", 0},
        {"Switch Hysteresis:", -1, 1, 2.54, "0.10", "1", 25.4},
        {"Switch Hysteresis:", -1, 0, 2, "2.00", "-3", 2},
        {"Switch Hysteresis:", -1, 0, 2, "2.00", "0", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.label) + " units " + juce::String(c.units));
        gSettings.units = c.units;
        if (c.axis >= 0)
            gSettings.homePos[c.axis] = c.stored;
        else
            gSettings.homeSwitchHysteresis = c.stored;
        Open();
        Form_SettingsBase& page = Show("501 Program Options:Home");
        // The axis sliders are sub-widgets of one row and are found by their axis label. The
        // hysteresis has a row of its own and is found by the row's label.
        MySlider* slider = c.axis >= 0 ? Sub<MySlider>(page, c.label) : Row<MySlider>(page, c.label);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(Shown(*slider), c.shown);
        EnterValue(*window, *slider, c.typed);
        const double after = c.axis >= 0 ? copy->homePos[c.axis] : copy->homeSwitchHysteresis;
        EXPECT_NEAR(after, c.storedAfter, 1e-9);
        if (c.axis < 0)
        {
            EXPECT_EQ(slider->GetUnitText(), c.units == 1 ? "in" : "mm");
        }
    }
}

// ---------------------------------------------------------------- Measure

TEST_F(ProgramOptionsPages, MeasurePinsAndLengths)
{
    // Two values outside the inputs, shown in different ways: 9 selects nothing, while -4 shows as
    // item 1, the one that stores 0.
    gSettings.refSensorPin[0] = 9;   // no such input
    gSettings.refSensorPin[1] = -4;
    Open();
    Form_SettingsBase& page = Show("502 Program Options:Measure");
    auto* pin1 = Row<MyComboBox>(page, "Input Pin:", 0);
    auto* pin2 = Row<MyComboBox>(page, "Input Pin:", 1);
    ASSERT_TRUE(pin1 && pin2);
    EXPECT_EQ(pin1->GetSelectedId(), 0);
    EXPECT_EQ(pin2->GetSelectedId(), 1);
    EXPECT_EQ(copy->refSensorPin[0], 9);
    EXPECT_EQ(pin1->getNumItems(), 9);
    EXPECT_EQ(pin1->getWidth(), 80);
    // Both sensors may share an input.
    Choose(*pin1, 1003);
    Choose(*pin2, 1003);
    EXPECT_EQ(copy->refSensorPin[0], 3);
    EXPECT_EQ(copy->refSensorPin[1], 3);
    Choose(*pin1, 1);
    EXPECT_EQ(copy->refSensorPin[0], 0);
    Choose(*pin2, 1008);
    EXPECT_EQ(copy->refSensorPin[1], 8);

    const struct
    {
        const char* label;
        bool sub;
        // Null for the sub-sliders, whose value is an element of an array and not a member of its
        // own; the loop then uses element instead.
        double SettingsStruct::*key;
        int element;   // of probeSensorPos, for the sub-sliders
        int units;
        double stored;
        const char* shown;
        const char* typed;
        // In mm: a typed 0.5 in is 12.7 and -3 in is -76.2. Size Z and the sensor position may be
        // negative, while the distances and the XY size refuse it. Input is rounded to the four
        // decimals shown, so 12.34567 is stored as 12.3457.
        double storedAfter;
    } cases[] = {
        {"Safe Z Distance:", false, &SettingsStruct::probeSensorDistZ, 0, 1, 3, "0.1181", "1", 25.4},
        {"Safe Z Distance:", false, &SettingsStruct::probeSensorDistZ, 0, 0, 3, "3.0000", "-1", 3},
        {"Safe XY Distance:", false, &SettingsStruct::probeSensorDistXY, 0, 1, 254, "10.0000", "0.5", 12.7},
        {"Probe Size XY:", false, &SettingsStruct::probeSensorSizeXY, 0, 0, 6, "6.0000", "-6", 6},
        {"Size Z:", false, &SettingsStruct::probeSensorSizeZ, 0, 1, 1.6, "0.0630", "-2", -50.8},
        {"Size Z:", false, &SettingsStruct::probeSensorSizeZ, 0, 0, -3, "-3.0000", "-1000000000", -3},
        {"X:", true, nullptr, 0, 1, 25.4, "1.0000", "-3", -76.2},
        {"Z:", true, nullptr, 2, 0, -80, "-80.0000", "12.34567", 12.3457},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.label) + " units " + juce::String(c.units));
        gSettings.units = c.units;
        if (c.key != nullptr)
            gSettings.*c.key = c.stored;
        else
            gSettings.probeSensorPos[c.element] = c.stored;
        Open();
        // Opened anew for each case, so the page is fetched again too; the page and the two pin
        // boxes from above belong to the earlier form and are not used from here on.
        Form_SettingsBase& p = Show("502 Program Options:Measure");
        MySlider* slider = c.sub ? Sub<MySlider>(p, c.label) : Row<MySlider>(p, c.label);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(Shown(*slider), c.shown);
        EnterValue(*window, *slider, c.typed);
        const double after = c.key != nullptr ? copy.get()->*c.key : copy->probeSensorPos[c.element];
        EXPECT_NEAR(after, c.storedAfter, 1e-9);
        if (!c.sub)
        {
            EXPECT_EQ(slider->GetUnitText(), c.units == 1 ? "in" : "mm");
        }
    }
}

// ---------------------------------------------------------------- pictures

namespace
{
int RunSnapshot(const std::string& arguments)
{
    // Runs the snapshot program through the shell and drops what it prints. The test reads its
    // result from the file it writes.
    const std::string command = std::string(BREV_SETTINGS_SNAPSHOT) + " " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    // The program's own exit code, or -1 if it did not end by itself, such as after a crash. The
    // caller's comparison with 0 thus covers a crash as well as a reported failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

juce::Rectangle<int> BoxOf(const juce::String& field)
{
    const juce::StringArray n = juce::StringArray::fromTokens(field, " ", "");
    // Reads x, y, width and height in this order: "8 40 150 22" gives a box with its right edge at
    // 158 and its bottom at 62.
    return {n[0].getIntValue(), n[1].getIntValue(), n[2].getIntValue(), n[3].getIntValue()};
}
} // namespace

TEST(ProgramOptionsSnapshot, RowsStayInsideAndTheButtonsStandOnTheirDropDownsLine)
{
    for (int units : {0, 1})
    {
        SCOPED_TRACE(units);
        // A directory for each unit system, so the second round cannot read the pages file of the
        // first.
        TestSupport::TempDir dir("program-options-snapshot");
        ASSERT_EQ(RunSnapshot("--units " + std::to_string(units) + " " + dir.path.string() + "/out"), 0);
        juce::StringArray lines;
        lines.addLines(juce::File(dir.path.string() + "/out/pages.txt").loadFileAsString());
        juce::String page;
        juce::Rectangle<int> lastDropDown;
        int rows = 0, buttons = 0;
        for (const juce::String& line : lines)
        {
            if (line.startsWith("page "))
            {
                // Drops the word "page" and the one after it, which leaves the page's name. The
                // rows that follow belong to this page until the next such line.
                page = line.fromFirstOccurrenceOf(" ", false, false).fromFirstOccurrenceOf(" ", false, false);
                continue;
            }
            // The prefix covers the main page and its sub-pages 501 and 502. Rows of other pages
            // are skipped before their fields are looked at.
            if (!page.startsWith("50"))
                continue;
            juce::StringArray f;
            // Split at tabs only, since labels and boxes contain spaces. An empty label still
            // counts as a field, so the positions used below hold for each row.
            f.addTokens(line, "\t", "");
            ASSERT_EQ(f.size(), 6) << line;
            ++rows;
            EXPECT_EQ(f[5], "inside") << page << ": " << line;
            // Remembered for the button that comes later in the file. This relies on each
            // drop-down being listed before its button.
            if (f[2] == "MyComboBox" && f[1] == "Command:")
                lastDropDown = BoxOf(f[3]);
            if (f[2] == "MyButton")
            {
                ++buttons;
                // On the drop-down's line, to its right, over its whole height.
                const juce::Rectangle<int> b = BoxOf(f[3]);
                // The button starts one pixel above the drop-down: with a drop-down at y 100 and
                // 22 high, it has to start at 99 and reach at least 122.
                EXPECT_EQ(b.getY(), lastDropDown.getY() - 1) << line;
                EXPECT_GE(b.getBottom(), lastDropDown.getBottom()) << line;
                EXPECT_GE(b.getX(), lastDropDown.getRight()) << line;
            }
        }
        // The checks above run only for lines that were found. The two counts make an empty or
        // shortened file fail instead of passing with nothing compared.
        EXPECT_EQ(buttons, 9);
        EXPECT_GT(rows, 60);
    }
}

// The pages of inputs and outputs, spindle, coolant, extension interfaces,
// control, torch-height control and jogging: what each row shows of the copy
// and what the operator's input through the window stores into it.

#include "SettingsUiSupport.h"
#include "TestSupport.h"
#include "settings/Settings.h"
#include "ui/toolkit/MySlider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <type_traits>

namespace
{
using IOControlPages = SettingsUi::Fixture;
using SettingsUi::Row;

// A key of the copy read and written as a double.
struct Key
{
    // The text of the member expression, such as "ioMPGModeValue[3]". It appears in trace messages
    // to identify the failing case; no lookup is done with it.
    const char* name;
    // Going through double lets one table mix keys of whole numbers and of fractions. It takes the
    // struct as an argument, so the same key can be read from gSettings, from the copy or from a
    // local struct.
    std::function<double(const SettingsStruct&)> get;
    // Casts the double back to the member's own type, so a fraction given for a whole-number
    // member loses its decimals here.
    std::function<void(SettingsStruct&, double)> set;
};
// The argument is pasted after "s.", so an indexed element such as ioMPGModeValue[3] works as well
// as a plain member. For an element, decltype yields a reference type, and remove_reference_t
// turns it into the value type that the cast needs. The lambdas capture nothing and act on the
// struct passed to them.
#define KEY(expr)                                                                                    \
    Key                                                                                              \
    {                                                                                                \
        #expr, [](const SettingsStruct& s) { return static_cast<double>(s.expr); },                  \
            [](SettingsStruct& s, double v) {                                                        \
                s.expr = static_cast<std::remove_reference_t<decltype(s.expr)>>(v);                  \
            }                                                                                        \
    }

// The slider of a row: a row of its own, or the slider inside a composite row.
MySlider* SliderOf(juce::Component& page, const juce::String& label, int nth)
{
    // nth is passed by value, so a failed search here leaves the count untouched for the second
    // search below.
    if (auto* slider = Row<MySlider>(page, label, nth))
        return slider;
    // Here the label belongs to the enclosing row and the slider is looked for inside it.
    // Short-circuiting means nth drops only on a row whose label matches: 0 takes the first such
    // row, 1 skips one and takes the second.
    for (auto* child : page.getChildren())
        if (auto* row = dynamic_cast<MyBaseComp*>(child))
            if (row->GetLabelText() == label && nth-- == 0)
                return GuiTest::FindChild<MySlider>(*child);
    // Null means that neither search found the row; callers assert on it before using the slider.
    return nullptr;
}

// Types text into a slider's value box through the window and presses Return.
void Enter(GuiTest::TestWindow& window, MySliderBase& slider, const juce::String& text)
{
    // The ASSERT macros in this helper end the helper, not the calling test. After a failure here
    // the caller goes on to its own checks, so one missing value box can be reported as several
    // failures.
    auto* box = GuiTest::FindChild<MySliderBase::MySliderBaseLabelComp>(slider);
    ASSERT_NE(box, nullptr);
    GuiTest::ClickCentre(*box);
    // The keys go to the window, not to the box, so the editor has to be open before the first one
    // is sent.
    ASSERT_TRUE(GuiTest::WaitFor([&] { return box->isBeingEdited(); }));
    // Selects the old text so that the typed text replaces it. Without this, typing "0.5" into a
    // box showing 0.1 would mix the two.
    window.Ctrl('a');
    window.Type(text);
    window.Return();
    // The editor closes for accepted and refused input alike, so this wait says nothing about the
    // outcome; callers check the copy for that.
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !box->isBeingEdited(); }));
    GuiTest::Settle();
}

// Picks the nth check box inside one row, counting from 0. The predicate does the counting: with
// nth = 1 the first box compares 1 with 0 and is passed over, the second compares 0 with 0 and is
// returned. Null if the row has fewer boxes.
juce::ToggleButton* Toggle(juce::Component& row, int nth = 0)
{
    return GuiTest::FindChild<juce::ToggleButton>(row, [&](juce::ToggleButton&) { return nth-- == 0; });
}

// Scrolls the page so that the component shows, then clicks its centre.
void Click(juce::Component& c)
{
    // A component with no viewport above it is clicked where it stands.
    if (auto* viewport = c.findParentComponentOfClass<juce::Viewport>())
    {
        juce::Component* page = viewport->getViewedComponent();
        // Converts the component's top left corner to page coordinates however deeply it is
        // nested; its own getY() would be relative to its direct parent.
        const int y = page->getLocalPoint(&c, juce::Point<int>()).y;
        // Leaves 100 pixels of the page above the component and never scrolls to a negative
        // position: y = 500 scrolls to 400, y = 60 stays at 0.
        viewport->setViewPosition(0, std::max(y - 100, 0));
        // The scroll has to take effect before the click, since the click is aimed at where the
        // component is then.
        GuiTest::Settle();
    }
    GuiTest::ClickCentre(c);
    GuiTest::Settle();
}

// The check box of a row found by its name label (inside a composite row too).
juce::ToggleButton* ToggleOf(juce::Component& page, const juce::String& label, int nth = 0, int button = 0)
{
    // Two separate counts: nth chooses among rows with the same label, button chooses the box
    // inside the chosen row. "E-Stop Pin:" with button 0 is the enable flag and with button 1 the
    // invert flag.
    for (auto* child : page.getChildren())
        if (auto* row = dynamic_cast<MyBaseComp*>(child))
            if (row->GetLabelText() == label && nth-- == 0)
                return Toggle(*child, button);
    return nullptr;
}
} // namespace

// One row per case: the page, the row, the unit system, the stored value,
// what the row shows, the typed text and what the copy holds afterwards. A
// value typed outside the row's range, or a fraction typed into a row of
// whole numbers, is refused: the copy keeps what it held.
TEST_F(IOControlPages, SlidersShowTheCopyAndStoreTypedValues)
{
    // Lengths are stored in millimetres and shown in the chosen unit. Step Distance 2.54 with
    // units 1 shows 2.54 / 25.4 = 0.1, and typing 0.5 stores 0.5 * 25.4 = 12.7. The cases around a
    // limit come in pairs: 341 is accepted for PotCenter and 342 refused, 1 is accepted and 0
    // refused.
    const struct
    {
        const char* page;
        const char* label;
        // Tells apart rows with the same label on one page: "Frequency:" 0 edits ioI2CFreq and
        // "Frequency:" 1 edits ioExtFreq.
        int nth;
        Key key;
        // 0 for millimetres, 1 for inches. Rows that are not converted are tried with either
        // value.
        int units;
        double stored;
        // In the displayed unit and after clamping, so it can differ from the stored value without
        // any conversion: Step Mode 6 holds 30 and shows 25.
        double shown;
        const char* input;
        // In the stored unit. Where it equals the stored value, the typed text was refused:
        // "12000.4" for Timeout leaves 5000.
        double after;
        const char* unit;
    } cases[] = {
        // Jogging: the step is a length, the rest are not converted.
        {"301 Control:Jogging", "Step Distance:", 0, KEY(jogStep), 1, 2.54, 0.1, "0.5", 12.7, "in"},
        {"301 Control:Jogging", "Step Distance:", 0, KEY(jogStep), 0, 2.54, 2.54, "0.0001", 2.54, "mm"},
        {"301 Control:Jogging", "Step Distance:", 0, KEY(jogStep), 0, 0.1, 0.1, "30", 0.1, "mm"},
        {"301 Control:Jogging", "Step Distance:", 0, KEY(jogStep), 0, 0.1, 0.1, "25", 25, "mm"},
        {"301 Control:Jogging", "Timeout:", 0, KEY(jogTimeout), 1, 5000, 5000, "12000.4", 5000, "ms"},
        {"301 Control:Jogging", "Timeout:", 0, KEY(jogTimeout), 1, 5000, 5000, "12000", 12000, "ms"},
        {"301 Control:Jogging", "Timeout:", 0, KEY(jogTimeout), 0, 5000, 5000, "10", 5000, "ms"},
        {"301 Control:Jogging", "PotCenter:", 0, KEY(jogPotCenter), 0, 167, 167, "341", 341, ""},
        {"301 Control:Jogging", "PotCenter:", 0, KEY(jogPotCenter), 0, 167, 167, "342", 167, ""},
        {"301 Control:Jogging", "PotCenter:", 0, KEY(jogPotCenter), 1, 167, 167, "1023", 167, ""},
        {"301 Control:Jogging", "PotCenter:", 0, KEY(jogPotCenter), 0, 167, 167, "0", 167, ""},
        {"301 Control:Jogging", "PotCenter:", 0, KEY(jogPotCenter), 0, 167, 167, "1", 1, ""},
        {"301 Control:Jogging", "PPR:", 0, KEY(ioMPGPPR), 0, 100, 100, "6001", 100, ""},
        {"301 Control:Jogging", "Step Mode 3:", 0, KEY(ioMPGModeValue[3]), 1, 1, 1, "0.5", 0.5, ""},
        {"301 Control:Jogging", "Step Mode 6:", 0, KEY(ioMPGModeValue[6]), 0, 30, 25, "0", 0, ""},
        // THC: the range is a length; Min may lie above Max.
        {"302 Control:THC", "Max:", 0, KEY(thcRangeMax), 1, 25.4, 1, "2", 50.8, "in"},
        {"302 Control:THC", "Range Min:", 0, KEY(thcRangeMin), 1, 0, 0, "-1.5", -38.1, "in"},
        {"302 Control:THC", "Range Min:", 0, KEY(thcRangeMin), 0, 0, 0, "77.125", 77.125, "mm"},
        {"302 Control:THC", "Max:", 0, KEY(thcRangeMax), 0, 5, 5, "-3.0001", -3.0001, "mm"},
        {"302 Control:THC", "Speed:", 0, KEY(thcSpeed), 1, 10, 10, "0", 10, ""},
        // Spindle: nothing converted; Min above Max is accepted.
        {"401 Input/Output:Spindle", "Min:", 0, KEY(ioOutputSpindleSpeedMin), 1, 1200, 1200, "30000", 30000, ""},
        {"401 Input/Output:Spindle", "Max:", 0, KEY(ioOutputSpindleSpeedMax), 0, 24000, 24000, "100.3", 100.3, ""},
        {"401 Input/Output:Spindle", "Freq:", 0, KEY(ioOutputSpindleUsePWMFreq), 0, 12000, 12000, "5", 12000, ""},
        {"401 Input/Output:Spindle", "Start Time:", 0, KEY(ioOutputSpindleTimeStart), 1, 0, 0, "0.3", 0.3, "s"},
        {"401 Input/Output:Spindle", "Stop Time:", 0, KEY(ioOutputSpindleTimeStop), 0, 2, 2, "31", 2, "s"},
        {"401 Input/Output:Spindle", "PPR:", 0, KEY(ioSpindlePPR), 0, 100, 100, "4096", 4096, ""},
        {"401 Input/Output:Spindle", "Index PPR:", 0, KEY(ioSpindleIdxPPR), 0, 1, 1, "2", 2, ""},
        {"401 Input/Output:Spindle", "Debounce:", 0, KEY(ioSpindleIdxDebounce), 0, 1000, 1000, "60000", 1000, "\xc2\xb5s"},
        // Extension interfaces: the two "Frequency:" rows edit different keys.
        {"403 Input/Output:I2C, TX, Enc, RC", "Frequency:", 0, KEY(ioI2CFreq), 0, 400000, 400000, "5000000", 400000, ""},
        {"403 Input/Output:I2C, TX, Enc, RC", "Frequency:", 1, KEY(ioExtFreq), 0, 100000, 100000, "2000", 2000, ""},
        {"403 Input/Output:I2C, TX, Enc, RC", "Baudrate:", 0, KEY(ioTXBaudRate), 1, 115200, 115200, "9600", 9600, ""},
        {"403 Input/Output:I2C, TX, Enc, RC", "PPR:", 0, KEY(ioEncPPR), 0, 100, 100, "-5", 100, ""},
        {"403 Input/Output:I2C, TX, Enc, RC", "RC Servo Lo:", 0, KEY(ioOutputRCServoLo), 0, 800, 800, "2900", 2900, ""},
        {"403 Input/Output:I2C, TX, Enc, RC", "RC Servo Hi:", 0, KEY(ioOutputRCServoHi), 0, 2400, 2400, "100", 2400, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.label << " " << c.key.name << " units " << c.units
                                        << " input " << c.input);
        // The settings are filled before the window is opened, because the copy is expected to
        // hold these values as soon as the page shows.
        gSettings.units = c.units;
        c.key.set(gSettings, c.stored);
        Open();
        Form_SettingsBase& page = Show(c.page);
        MySlider* slider = SliderOf(page, c.label, c.nth);
        ASSERT_NE(slider, nullptr);
        // A tolerance, since a converted value such as 2.54 / 25.4 need not be exactly 0.1 in
        // binary.
        EXPECT_NEAR(slider->GetValue(), c.shown, 1e-9);
        EXPECT_EQ(slider->GetUnitText(), juce::String::fromUTF8(c.unit));
        // Shown clamped, stored unchanged until the operator changes it.
        EXPECT_EQ(c.key.get(*copy), c.stored);

        // Types in the displayed unit; the conversion back to the stored unit is part of what is
        // tested.
        Enter(*window, *slider, c.input);
        EXPECT_DOUBLE_EQ(c.key.get(*copy), c.after);
        // Only the copy.
        EXPECT_EQ(c.key.get(gSettings), c.stored);
    }
}

// The expected constants fit this rule: with k = 1023 / centre in whole numbers, R1 = 2 ln(k - 1)
// and R0 = centre / (k - 2). For 167, k = 6, which gives 2 ln 5 and 167 / 4 = 41.75. For 341, k =
// 3, which gives 2 ln 2 and 341.
TEST_F(IOControlPages, PotCenterSetsTheSpeedCurveConstants)
{
    gSettings.jogPotCenter = 100;
    Open();
    Form_SettingsBase& page = Show("301 Control:Jogging");
    MySlider* centre = Row<MySlider>(page, "PotCenter:");
    ASSERT_NE(centre, nullptr);
    // 341 is the largest centre for which k is still 3. At 342, k would be 2 and the divisor k - 2
    // would be zero, so this limit protects the calculation.
    EXPECT_EQ(centre->GetMaximum(), 341);
    const struct
    {
        const char* input;
        int centre;
        // The initialisers follow this order, R1 first and then R0.
        double r1, r0;
    } cases[] = {
        {"167", 167, 2.0 * std::log(5.0), 41.75},
        {"341", 341, 2.0 * std::log(2.0), 341.0},
        {"512", 100, -1, -1},   // outside the range: refused, nothing computed
        {"1", 1, 2.0 * std::log(1022.0), 1.0 / 1021.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        // The window stays open across the cases, so the copy and the slider are both put back to
        // 100 by hand. Otherwise the refused "512" would be compared with the 341 left by the case
        // before it.
        copy->jogPotCenter = 100;
        // -1 marks "not computed". The refused case expects it to survive in both constants, which
        // also requires that SetValue(100) below computes nothing.
        copy->jogPotCenterR0 = copy->jogPotCenterR1 = -1;
        centre->SetValue(100);
        Enter(*window, *centre, c.input);
        EXPECT_EQ(copy->jogPotCenter, c.centre);
        EXPECT_DOUBLE_EQ(copy->jogPotCenterR1, c.r1);
        EXPECT_DOUBLE_EQ(copy->jogPotCenterR0, c.r0);
    }
}

TEST_F(IOControlPages, HandwheelModeLabelsFollowTheirCheckBoxes)
{
    // Odd modes start ticked and even ones unticked, so both directions of a click are covered.
    // Multiples of 0.25 are exact in binary, which allows the exact comparison of the stored
    // values further down.
    for (int i = 0; i < 7; ++i)
    {
        gSettings.ioMPGMode[i] = i % 2;
        gSettings.ioMPGModeValue[i] = 0.25 * i;
    }
    gSettings.ioMPGEnabled = 0;
    gSettings.ioMPGReverse = 1;
    // Inches on purpose: a converted value would differ from 0.25 * i and show up in the check of
    // the slider's value.
    gSettings.units = 1;
    Open();
    Form_SettingsBase& page = Show("301 Control:Jogging");
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        const juce::String row = "Step Mode " + juce::String(i) + ":";
        // "Step Mode n:" is the label of the enclosing row, while the slider inside carries its
        // own label, "Step Distance:" or "Speed Factor:". The search by row label therefore keeps
        // working when the slider's label changes.
        MySlider* value = SliderOf(page, row, 0);
        juce::ToggleButton* box = ToggleOf(page, row);
        ASSERT_TRUE(value && box);
        EXPECT_EQ(box->getToggleState(), i % 2 == 1);
        EXPECT_EQ(value->GetLabelText(), i % 2 == 1 ? "Step Distance:" : "Speed Factor:");
        // Stored as typed, whatever the units.
        EXPECT_NEAR(value->GetValue(), 0.25 * i, 1e-12);
        EXPECT_EQ(value->GetUnitText(), "");

        Click(*box);
        EXPECT_EQ(copy->ioMPGMode[i], i % 2 == 1 ? 0 : 1);
        // The label has to change at once on the same slider, without the page being made again.
        EXPECT_EQ(value->GetLabelText(), i % 2 == 1 ? "Speed Factor:" : "Step Distance:");
        // Ticking changes how the number is named, not the number itself.
        EXPECT_EQ(copy->ioMPGModeValue[i], 0.25 * i);
        for (int j = 0; j < 7; ++j)
            if (j != i) {
                EXPECT_EQ(copy->ioMPGMode[j], j % 2) << j;
            }
        // Puts the modes of the copy back to the starting pattern. Without it, the pass for i = 1
        // would find mode 0 still at 1 from the click before and fail the check on the other
        // modes. The boxes keep their clicked state, which does no harm as each pass uses a
        // different row.
        for (int j = 0; j < 7; ++j)
            copy->ioMPGMode[j] = j % 2;
    }

    // These two boxes are found by the text on the button, not by a row label.
    juce::ToggleButton* enable = GuiTest::FindChild<juce::ToggleButton>(page, [](juce::ToggleButton& b) { return b.getButtonText() == "Enable"; });
    juce::ToggleButton* reverse = GuiTest::FindChild<juce::ToggleButton>(page, [](juce::ToggleButton& b) { return b.getButtonText() == "Reverse"; });
    ASSERT_TRUE(enable && reverse);
    EXPECT_FALSE(enable->getToggleState());
    EXPECT_TRUE(reverse->getToggleState());
    Click(*enable);
    Click(*reverse);
    EXPECT_EQ(copy->ioMPGEnabled, 1);
    EXPECT_EQ(copy->ioMPGReverse, 0);

    // A page made again shows what was edited.
    Form_SettingsBase& again = Show("301 Control:Jogging");
    // Searched for again because the earlier pointers belong to the page shown before.
    // ioMPGEnabled was 0 when the window opened, so a tick here can only come from the edited
    // copy.
    auto* enabled = GuiTest::FindChild<juce::ToggleButton>(again, [](juce::ToggleButton& b) { return b.getButtonText() == "Enable"; });
    ASSERT_NE(enabled, nullptr);
    EXPECT_TRUE(enabled->getToggleState());
}

// The 36 check boxes of the inversion page, each against its own key.
TEST_F(IOControlPages, EachInvertBoxEditsItsOwnKey)
{
    // Ties a row label to one array element.
    struct Pin
    {
        juce::String label;
        // Returns a pointer into whichever struct it is given, so one Pin can reach the same flag
        // in gSettings, in the copy and in the saved state.
        int* (*inCopy)(SettingsStruct&, int);
        int index;
    };
    std::vector<Pin> pins;
    // Labels count from 1 and the arrays from 0: "Input Pin 1:" is ioInputInvert[0].
    for (int i = 0; i < 8; ++i)
        pins.push_back({"Input Pin " + juce::String(i + 1) + ":", [](SettingsStruct& s, int n) { return &s.ioInputInvert[n]; }, i});
    for (int i = 0; i < 8; ++i)
        pins.push_back({"Output Pin " + juce::String(i + 1) + ":", [](SettingsStruct& s, int n) { return &s.ioOutputInvert[n]; }, i});
    for (int i = 0; i < 9; ++i)
        pins.push_back({"Limit Pin " + juce::String(i + 1) + ":", [](SettingsStruct& s, int n) { return &s.ioLimitInvert[n]; }, i});
    // The position in this list is the index into ioJogInvert, so the order matters: "SHIFT" is 8,
    // "ALT1" 9 and "ALT2" 10.
    static const char* const kJog[] = {"1", "2", "3", "4", "5", "6", "7", "8", "SHIFT", "ALT1", "ALT2"};
    for (int i = 0; i < 11; ++i)
        pins.push_back({"Jog Pin " + juce::String(kJog[i]) + ":", [](SettingsStruct& s, int n) { return &s.ioJogInvert[n]; }, i});
    // 8 inputs, 8 outputs, 9 limits and 11 jog pins.
    ASSERT_EQ(pins.size(), 36u);

    // Every flag 0 but two: a 1 shows ticked, any other value does not.
    for (const Pin& p : pins)
        *p.inCopy(gSettings, p.index) = 0;
    // "Limit Pin 9:" holds 1 and starts ticked; "Jog Pin ALT2:" holds 2 and starts unticked.
    gSettings.ioLimitInvert[8] = 1;
    gSettings.ioJogInvert[10] = 2;
    Open();
    Form_SettingsBase& page = Show("40 Input/Output");
    int boxes = 0;
    // FindChild serves as a counter here: the predicate refuses each box, so the search runs on to
    // the end and its result is not needed.
    GuiTest::FindChild<juce::ToggleButton>(page, [&](juce::ToggleButton& b) {
        boxes += b.getButtonText() == "Invert";
        return false;
    });
    EXPECT_EQ(boxes, 36);

    // The reference for the check that no other flag moved. It stays valid because each pass puts
    // its own flag back at the end.
    SettingsStruct before = *copy;
    for (const Pin& p : pins)
    {
        SCOPED_TRACE(p.label);
        juce::ToggleButton* box = ToggleOf(page, p.label);
        ASSERT_NE(box, nullptr);
        // Can be 2 for ALT2. That box starts unticked, the first click stores 1 and the second 0,
        // so clicking alone never brings the 2 back; it is written back after the second click.
        const int start = *p.inCopy(*copy, p.index);
        EXPECT_EQ(box->getToggleState(), start == 1);
        Click(*box);
        const int changed = box->getToggleState() ? 1 : 0;
        EXPECT_NE(changed, start == 1 ? 1 : 0);
        EXPECT_EQ(*p.inCopy(*copy, p.index), changed);
        // No other flag moved.
        for (const Pin& q : pins)
            if (&q != &p) {
                EXPECT_EQ(*q.inCopy(*copy, q.index), *q.inCopy(before, q.index)) << q.label;
            }
        Click(*box);
        EXPECT_EQ(*p.inCopy(*copy, p.index), 1 - changed);
        *p.inCopy(*copy, p.index) = start;
    }
    // The clicks went to the copy, so the odd value in gSettings is still there.
    EXPECT_EQ(gSettings.ioJogInvert[10], 2);
}

TEST_F(IOControlPages, SpindlePinsAndTheSpeedPinsChoice)
{
    const struct
    {
        int stored;
        // Item ids are the pin number plus 10, so 6 is shown as id 16. A stored value that is not
        // in the list gives 0, which in a JUCE combo box means nothing is selected.
        int shownId;
    } speedPins[] = {{0, 10}, {1, 11}, {2, 12}, {6, 16}, {3, 0}, {4, 0}, {5, 0}, {7, 0}, {8, 0}, {-2, 0}};
    for (const auto& c : speedPins)
    {
        SCOPED_TRACE(c.stored);
        gSettings.ioOutputSpindleSpeedPin = c.stored;
        gSettings.ioOutputSpindlePin = 8;
        gSettings.ioOutputSpindleDirPin = 0;
        Open();
        Form_SettingsBase& page = Show("401 Input/Output:Spindle");
        auto* speed = Row<MyComboBox>(page, "Output Pin - Speed:");
        auto* onOff = Row<MyComboBox>(page, "Output Pin - On/Off:");
        auto* dir = Row<MyComboBox>(page, "Output Pin - Direction:");
        ASSERT_TRUE(speed && onOff && dir);
        // Only the pins that can give a speed signal.
        ASSERT_EQ(speed->getNumItems(), 4);
        const int ids[] = {10, 11, 12, 16};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(speed->getItemId(i), ids[i]);
        EXPECT_EQ(speed->getItemText(3), "6");
        // Unlike the speed list this one offers pins 1 to 8 and an entry for 0, which reads "---".
        EXPECT_EQ(onOff->getNumItems(), 9);
        EXPECT_EQ(speed->GetSelectedId(), c.shownId);
        EXPECT_EQ(onOff->getText(), "8");
        EXPECT_EQ(dir->getText(), "---");
        // Opening the page must not replace a stored pin the list cannot show, such as 3 or -2.
        EXPECT_EQ(copy->ioOutputSpindleSpeedPin, c.stored);
    }
    // The page left open by the last case, whose stored speed pin was -2.
    Form_SettingsBase& page = *form->GetPage();
    auto* speed = Row<MyComboBox>(page, "Output Pin - Speed:");
    auto* onOff = Row<MyComboBox>(page, "Output Pin - On/Off:");
    // The synchronous notification runs the change handler before the call returns, so the copy
    // can be checked on the next line. The pin is the id minus 10: 16 stores 6, and 10 stores 0.
    speed->setSelectedId(16, juce::sendNotificationSync);
    EXPECT_EQ(copy->ioOutputSpindleSpeedPin, 6);
    speed->setSelectedId(10, juce::sendNotificationSync);
    EXPECT_EQ(copy->ioOutputSpindleSpeedPin, 0);
    onOff->setSelectedId(10, juce::sendNotificationSync);
    EXPECT_EQ(copy->ioOutputSpindlePin, 0);
    onOff->setSelectedId(13, juce::sendNotificationSync);
    EXPECT_EQ(copy->ioOutputSpindlePin, 3);

    // The encoder's check boxes on the lines of their sliders.
    gSettings.ioSpindleReverse = 0;
    // One flag off and one on, so the two clicks below cover ticking and unticking.
    gSettings.ioSpindleIdxInvert = 1;
    Open();
    Form_SettingsBase& again = Show("401 Input/Output:Spindle");
    auto* reverse = GuiTest::FindChild<juce::ToggleButton>(again, [](juce::ToggleButton& b) { return b.getButtonText() == "Reverse"; });
    auto* invert = GuiTest::FindChild<juce::ToggleButton>(again, [](juce::ToggleButton& b) { return b.getButtonText() == "Invert"; });
    ASSERT_TRUE(reverse && invert);
    EXPECT_TRUE(invert->getToggleState());
    Click(*reverse);
    Click(*invert);
    EXPECT_EQ(copy->ioSpindleReverse, 1);
    EXPECT_EQ(copy->ioSpindleIdxInvert, 0);
}

// "Use PWM:" and "Use RC Servo:": ticking one unticks the other; unticking
// changes only its own key.
TEST_F(IOControlPages, PwmAndRcServoExcludeEachOther)
{
    // In the cases with both on, a click unticks the clicked box and leaves the other alone: {1,
    // 1} with "Use PWM:" ends as 0, 1. The case with 5 shows that the exclusion also clears a
    // value other than 1.
    const struct
    {
        int pwm, rc;        // stored
        const char* click;  // the box clicked
        int pwmAfter, rcAfter;
    } cases[] = {
        {0, 0, "Use PWM:", 1, 0},
        {0, 0, "Use RC Servo:", 0, 1},
        {1, 0, "Use RC Servo:", 0, 1},
        {0, 1, "Use PWM:", 1, 0},
        {1, 0, "Use PWM:", 0, 0},
        {0, 1, "Use RC Servo:", 0, 0},
        // Both on in the file: shown so, and the first click resolves it.
        {1, 1, "Use PWM:", 0, 1},
        {1, 1, "Use RC Servo:", 1, 0},
        {5, 0, "Use RC Servo:", 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pwm << " " << c.rc << " " << c.click);
        gSettings.ioOutputSpindleUsePWM = c.pwm;
        gSettings.ioOutputSpindleUseRC = c.rc;
        Open();
        Form_SettingsBase& page = Show("401 Input/Output:Spindle");
        juce::ToggleButton* pwm = ToggleOf(page, "Use PWM:");
        juce::ToggleButton* rc = ToggleOf(page, "Use RC Servo:");
        ASSERT_TRUE(pwm && rc);
        // Here any value but 0 shows ticked, unlike the inversion page, where only a 1 does.
        EXPECT_EQ(pwm->getToggleState(), c.pwm != 0);
        EXPECT_EQ(rc->getToggleState(), c.rc != 0);
        // Wrapped in a juce::String so that the text is compared and not the pointers.
        Click(juce::String(c.click) == "Use PWM:" ? *pwm : *rc);
        EXPECT_EQ(copy->ioOutputSpindleUsePWM, c.pwmAfter);
        EXPECT_EQ(copy->ioOutputSpindleUseRC, c.rcAfter);
        // The box that was not clicked has to follow too, not just its key.
        EXPECT_EQ(pwm->getToggleState(), c.pwmAfter == 1);
        EXPECT_EQ(rc->getToggleState(), c.rcAfter == 1);
    }
}

TEST_F(IOControlPages, CoolantAndThcDropDowns)
{
    gSettings.ioOutputMistPin = 3;
    gSettings.ioOutputFloodPin = 9;   // no such pin: nothing shown, kept
    Open();
    Form_SettingsBase& coolant = Show("402 Input/Output:Coolant");
    auto* mist = Row<MyComboBox>(coolant, "Output Pin - Mist:");
    auto* flood = Row<MyComboBox>(coolant, "Output Pin - Flood:");
    ASSERT_TRUE(mist && flood);
    EXPECT_EQ(mist->getText(), "3");
    EXPECT_EQ(flood->GetSelectedId(), 0);
    EXPECT_EQ(copy->ioOutputFloodPin, 9);
    // The same numbering as the spindle pins, id minus 10: 10 stores 0 and 18 stores 8.
    mist->setSelectedId(10, juce::sendNotificationSync);
    flood->setSelectedId(18, juce::sendNotificationSync);
    EXPECT_EQ(copy->ioOutputMistPin, 0);
    EXPECT_EQ(copy->ioOutputFloodPin, 8);

    // A pin below zero, such as -3, shows "---" just as 0 does, while a pin above the range, such
    // as 9, shows an empty text. For the axis, -1 is the "---" entry and 9 has no entry.
    const struct
    {
        int axis, pin0, pin1, pin2;
        const char* axisText;
        const char* pinTexts[3];
    } shown[] = {
        {-1, 0, 1, 8, "---", {"---", "1", "8"}},
        {2, -3, 9, 4, "Z", {"---", "", "4"}},
        {8, 2, 0, 0, "W", {"2", "---", "---"}},
        {9, 0, 0, 0, "", {"---", "---", "---"}},
    };
    const char* const kPins[] = {"Dec Pin:", "Inc Pin:", "OK Pin:"};
    for (const auto& c : shown)
    {
        SCOPED_TRACE(c.axis);
        gSettings.thcAxis = c.axis;
        gSettings.thcPin[0] = c.pin0;
        gSettings.thcPin[1] = c.pin1;
        gSettings.thcPin[2] = c.pin2;
        Open();
        Form_SettingsBase& page = Show("302 Control:THC");
        auto* axis = Row<MyComboBox>(page, "Axis:");
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->getText(), c.axisText);
        // "---" for -1 and the axes 0 to 8.
        EXPECT_EQ(axis->getNumItems(), 10);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Row<MyComboBox>(page, kPins[i])->getText(), c.pinTexts[i]) << kPins[i];
    }
    Form_SettingsBase& page = *form->GetPage();
    auto* axis = Row<MyComboBox>(page, "Axis:");
    // The "---" entry has id 1 and stores -1; the others are the axis number plus 10, so 12 stores
    // 2.
    axis->setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(copy->thcAxis, -1);
    axis->setSelectedId(12, juce::sendNotificationSync);
    EXPECT_EQ(copy->thcAxis, 2);
    for (int i = 0; i < 3; ++i)
    {
        auto* pin = Row<MyComboBox>(page, kPins[i]);
        // These lists number their items differently from the coolant and spindle ones: pin n has
        // id 1000 + n, so 1008 stores 8, and "---" has id 1 and stores 0.
        pin->setSelectedId(1008, juce::sendNotificationSync);
        EXPECT_EQ(copy->thcPin[i], 8);
        pin->setSelectedId(1, juce::sendNotificationSync);
        EXPECT_EQ(copy->thcPin[i], 0);
    }
}

// The check boxes of the Control page and the extension page: each edits its
// own key only.
TEST_F(IOControlPages, ControlAndExtensionCheckBoxes)
{
    const struct
    {
        const char* page;
        const char* label;
        // Which box of the row, since the E-Stop and Error rows each hold two.
        int button;
        Key key;
    } cases[] = {
        {"30 Control", "E-Stop Pin:", 0, KEY(ioEStopEnabled)},
        {"30 Control", "E-Stop Pin:", 1, KEY(ioEStopInvert)},
        {"30 Control", "Error Pin:", 0, KEY(ioErrorEnabled)},
        {"30 Control", "Error Pin:", 1, KEY(ioErrorInvert)},
        {"403 Input/Output:I2C, TX, Enc, RC", "SEL1 Pin:", 0, KEY(ioExtSEL1Invert)},
        {"403 Input/Output:I2C, TX, Enc, RC", "SEL2 Pin:", 0, KEY(ioExtSEL2Invert)},
    };
    // Joins the flags of the table and ioEncReverse into one text, so a single comparison shows
    // whether a click also moved another flag, and the failure message prints the whole set.
    const auto all = [&](const SettingsStruct& s) {
        juce::String out;
        for (const auto& c : cases)
            out << c.key.get(s) << " ";
        return out + juce::String(s.ioEncReverse);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key.name);
        // Clears the flags of the table, not just the one under test, so the expected state below
        // differs from gSettings in a single flag.
        for (const auto& d : cases)
            d.key.set(gSettings, 0);
        gSettings.ioEncReverse = 0;
        Open();
        Form_SettingsBase& page = Show(c.page);
        juce::ToggleButton* box = ToggleOf(page, c.label, 0, c.button);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->getToggleState());
        Click(*box);
        EXPECT_EQ(c.key.get(*copy), 1);
        // The expected state is a local struct: the settings as they were opened, plus the one
        // flag the click should set.
        SettingsStruct expected = gSettings;
        c.key.set(expected, 1);
        EXPECT_EQ(all(*copy), all(expected));
        Click(*box);
        EXPECT_EQ(c.key.get(*copy), 0);
    }

    // The extension page has no title; its first row is the heading "I2C".
    Open();
    Form_SettingsBase& ext = Show("403 Input/Output:I2C, TX, Enc, RC");
    EXPECT_EQ(ext.GetTitleLabel().getText(), "");
    // Without a predicate the search returns the first MyLabel it meets, which is why this checks
    // the first heading.
    auto* heading = GuiTest::FindChild<MyLabel>(ext);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->getText(), "I2C");
    auto* reverse = GuiTest::FindChild<juce::ToggleButton>(ext, [](juce::ToggleButton& b) { return b.getButtonText() == "Reverse"; });
    ASSERT_NE(reverse, nullptr);
    Click(*reverse);
    EXPECT_EQ(copy->ioEncReverse, 1);
}

// The pictures' row table in both unit systems: every row of these pages
// inside the page, and each row placed on the line of another row (offset
// -33) at that row's height, right of it.
TEST(IOControlPagesSnapshot, RowsStayInsideAndSharedLinesLineUp)
{
    const char* const kPages[] = {"30 Control", "301 Control:Jogging", "302 Control:THC", "40 Input/Output",
                                  "401 Input/Output:Spindle", "402 Input/Output:Coolant",
                                  "403 Input/Output:I2C, TX, Enc, RC"};
    // page, row on the line (its label, or its class when it has none and
    // the x it starts at), the row it stands on.
    const struct
    {
        const char* page;
        const char* row;
        // Needed for rows without a label, where the starting x is what identifies them. Labelled
        // rows must match it as well.
        int x;
        const char* anchor;
    } shared[] = {
        {"302 Control:THC", "Inc Pin:", 350, "Dec Pin:"},
        {"302 Control:THC", "Max:", 370, "Range Min:"},
        {"401 Input/Output:Spindle", "Min:", 270, "Output Pin - Speed:"},
        {"401 Input/Output:Spindle", "Max:", 430, "Output Pin - Speed:"},
        {"401 Input/Output:Spindle", "Freq:", 270, "Use PWM:"},
        {"401 Input/Output:Spindle", "", 320, "PPR:"},
        {"401 Input/Output:Spindle", "", 320, "Index PPR:"},
        {"403 Input/Output:I2C, TX, Enc, RC", "", 320, "PPR:"},
        {"301 Control:Jogging", "", 320, "PPR:"},
    };
    for (int units : {0, 1})
    {
        SCOPED_TRACE(units);
        // A new directory for each unit system, so the second run cannot read the pages of the
        // first.
        TestSupport::TempDir dir("settings-snapshot");
        const std::string out = dir.path.string() + "/out";
        // Runs the snapshot program as a separate process. Its console output is discarded; the
        // exit status and the written files are what count.
        const std::string command = std::string(BREV_SETTINGS_SNAPSHOT) + " --units " + std::to_string(units) + " "
                                    + out + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        juce::StringArray lines;
        lines.addLines(juce::File(out + "/pages.txt").loadFileAsString());

        // page name -> its rows' fields
        std::map<juce::String, std::vector<juce::StringArray>> rows;
        juce::String page;
        for (const juce::String& line : lines)
        {
            // Drops the first two words of the line and keeps the rest as the name. Splitting at
            // each space would break names such as "403 Input/Output:I2C, TX, Enc, RC".
            if (line.startsWith("page "))
                page = line.fromFirstOccurrenceOf(" ", false, false).fromFirstOccurrenceOf(" ", false, false);
            else if (line.startsWith("row\t"))
                rows[page].push_back(juce::StringArray::fromTokens(line, "\t", ""));
        }
        for (const char* name : kPages)
        {
            SCOPED_TRACE(name);
            // Indexing the map creates an empty entry for a page that was not written, so without
            // this check a missing page would pass the loop below unnoticed.
            ASSERT_FALSE(rows[name].empty());
            for (const auto& fields : rows[name])
                EXPECT_EQ(fields[5], "inside") << fields.joinIntoString("\t");
        }
        EXPECT_EQ(rows["40 Input/Output"].size(), 36u + 4u);   // the title's separator and three more

        // Field 3 holds x, y, width and height separated by spaces.
        const auto box = [](const juce::StringArray& fields) {
            const auto n = juce::StringArray::fromTokens(fields[3], " ", "");
            return juce::Rectangle<int>(n[0].getIntValue(), n[1].getIntValue(), n[2].getIntValue(), n[3].getIntValue());
        };
        for (const auto& s : shared)
        {
            SCOPED_TRACE(testing::Message() << s.page << " " << s.row << " on " << s.anchor);
            const juce::StringArray* anchor = nullptr;
            const juce::StringArray* row = nullptr;
            // Relies on the order of the rows in the file: the row is looked for only after its
            // anchor has been found. This separates the two unlabelled boxes at x 320 on the
            // spindle page, one following "PPR:" and the other "Index PPR:".
            for (const auto& fields : rows[s.page])
            {
                if (fields[1] == s.anchor && anchor == nullptr)
                    anchor = &fields;
                else if (anchor != nullptr && row == nullptr && fields[1] == s.row && box(fields).getX() == s.x)
                    row = &fields;
            }
            ASSERT_TRUE(anchor && row);
            EXPECT_EQ(box(*row).getY(), box(*anchor).getY());
            EXPECT_GT(box(*row).getX(), box(*anchor).getX());
            // An anchor narrower than 411 must end before the row starts: at x 20 and 300 wide,
            // the row may start at 320 or later. A wider anchor spans the line, so the row may lie
            // over it and has to start just 25 further right.
            EXPECT_GE(box(*row).getX(), box(*anchor).getX() + (box(*anchor).getWidth() < 411 ? box(*anchor).getWidth() : 25));
        }
    }
}

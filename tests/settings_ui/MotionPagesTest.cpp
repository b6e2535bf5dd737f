// The motor and motion pages: what each slider shows of the copy in both
// unit systems, what a value typed into it stores; the backlash rules; the
// output, flag and pin rows; the planner clamps.

#include "SettingsUiSupport.h"
#include "settings/Settings.h"
#include "TestSupport.h"
#include "ui/toolkit/MySlider.h"
#include "XGrab.h"
#include "XInputSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <functional>

namespace
{
using MotionPages = SettingsUi::Fixture;
using GuiTest::WaitFor;

// The row (a page child) whose name label reads the text.
juce::Component* RowNamed(juce::Component& page, const juce::String& label)
{
    // Gives the first match only. Where a page has two rows with one label, as the blend page
    // does, the second has to be found another way. The child itself is returned, so that WidgetOf
    // can cast it to other types.
    for (auto* child : page.getChildren())
        if (auto* row = dynamic_cast<MyBaseComp*>(child))
            if (row->GetLabelText() == label)
                return child;
    return nullptr;
}

// The k-th widget of type T inside a row, in the order the row made them; a
// row that is itself a T is its own widget 0.
template <class T>
T* WidgetOf(juce::Component& page, const juce::String& label, int k = 0)
{
    juce::Component* row = RowNamed(page, label);
    if (row == nullptr)
        return nullptr;
    if (auto* self = dynamic_cast<T*>(row))
        return k == 0 ? self : nullptr;
    // Only children of type T count: with k = 1 the first match lowers k to 0 and the second is
    // returned. A row with fewer such widgets gives null, which the tests check or use to skip a
    // widget.
    for (auto* child : row->getChildren())
        if (auto* t = dynamic_cast<T*>(child))
            if (k-- == 0)
                return t;
    return nullptr;
}

// Clicks into the slider's value box, types the text and Return.
void TypeInto(GuiTest::TestWindow& window, MySlider& slider, const juce::String& text)
{
    auto* box = GuiTest::FindChild<MySliderBase::MySliderBaseLabelComp>(slider);
    ASSERT_NE(box, nullptr);
    GuiTest::ClickCentre(*box);
    // Keys typed before the editor is open would be lost, and the value is stored only when Return
    // closes it, hence a wait on each side of the typing.
    ASSERT_TRUE(WaitFor([box] { return box->isBeingEdited(); }));
    window.Type(text);
    window.Return();
    ASSERT_TRUE(WaitFor([box] { return !box->isBeingEdited(); }));
    GuiTest::Settle();
}

// A key of the copy read and written as a double.
struct Key
{
    // The pair of functions hides whether the field is an int, a double or an array element, so
    // that one table can hold them all.
    std::function<void(SettingsStruct&, double)> set;
    std::function<double(const SettingsStruct&)> get;
};
// The unary plus in decltype makes a plain value type of the field. Without it an array element
// such as motorStepsPerUnit[0] would give a reference type, and the cast of a double to an int
// reference would not compile.
#define KEY(field) \
    Key{[](SettingsStruct& s, double v) { s.field = static_cast<decltype(+s.field)>(v); }, \
        [](const SettingsStruct& s) { return static_cast<double>(s.field); }}

// One row of a slider table. "stored" goes into the settings in their own unit, "shown" is what
// the slider must read in the display unit, "input" is typed in the display unit, and "after" is
// what the copy must then hold, again in the settings' unit. With a null input "after" is not
// looked at.
struct SliderCase
{
    const char* page;
    const char* row;
    int k;           // slider of the row
    int units;
    Key key;
    double stored;
    double shown;
    const char* unit;   // UTF-8
    const char* input;  // null: nothing typed, the copy keeps its value
    double after;
};

class SliderPages : public MotionPages
{
protected:
    // Runs each case in a newly opened window. The unit and the value are written to gSettings
    // before Open, because the copy the page edits is taken from there. A failed ASSERT ends the
    // whole run, a failed EXPECT only marks its case.
    void Run(const std::vector<SliderCase>& cases)
    {
        for (const SliderCase& c : cases)
        {
            SCOPED_TRACE(juce::String(c.page) + " / " + c.row + " " + juce::String(c.k) + " units "
                         + juce::String(c.units) + " input " + (c.input ? c.input : "-"));
            gSettings.units = c.units;
            c.key.set(gSettings, c.stored);
            Open();
            Form_SettingsBase& page = Show(c.page);
            MySlider* slider = WidgetOf<MySlider>(page, c.row, c.k);
            ASSERT_NE(slider, nullptr);
            EXPECT_NEAR(slider->GetValue(), c.shown, 1e-9);
            EXPECT_EQ(slider->GetUnitText(), juce::String::fromUTF8(c.unit));
            if (c.input == nullptr)
            {
                // Compared exactly: showing a page must not write the slider's rounded or limited
                // value back into the copy.
                EXPECT_EQ(c.key.get(*copy), c.stored);
                continue;
            }
            TypeInto(*window, *slider, c.input);
            // The tolerance grows with the value and is never below 1e-9: for 508 it is about
            // 5e-7, for 0.508 it stays 1e-9.
            EXPECT_NEAR(c.key.get(*copy), c.after, 1e-9 * std::max(1.0, std::abs(c.after)));
        }
    }
};

const double kPi = 3.14159265358979323846;
} // namespace

TEST_F(SliderPages, StepsPerUnitConvertInversely)
{
    // Steps per length go the other way round from lengths: 100 steps per mm are 100 * 25.4 = 2540
    // per inch, and 254 typed per inch are stored as 254 / 25.4 = 10. The rotary motor A keeps its
    // number in both unit systems. Motor Y would be 508000000 per inch, but its slider stops at
    // 20000000.
    Run({
        {"101 Motors:StepsPerUnit", "Motor X:", 0, 1, KEY(motorStepsPerUnit[0]), 100, 2540, "st/in", "254", 10},
        {"101 Motors:StepsPerUnit", "Motor X:", 0, 0, KEY(motorStepsPerUnit[0]), 100, 100, "st/mm", "254", 254},
        {"101 Motors:StepsPerUnit", "Motor A:", 0, 1, KEY(motorStepsPerUnit[3]), 100, 100, "st/\xc2\xb0", "250", 250},
        {"101 Motors:StepsPerUnit", "Motor A:", 0, 0, KEY(motorStepsPerUnit[3]), 100, 100, "st/\xc2\xb0", nullptr, 0},
        {"101 Motors:StepsPerUnit", "Motor W:", 0, 1, KEY(motorStepsPerUnit[8]), 8000, 203200, "st/in", "25.4", 1},
        // Outside the range in inches: shown at the limit, kept until moved.
        {"101 Motors:StepsPerUnit", "Motor Y:", 0, 1, KEY(motorStepsPerUnit[1]), 20000000, 20000000, "st/in", nullptr, 0},
        {"101 Motors:StepsPerUnit", "Motor Z:", 0, 1, KEY(motorStepsPerUnit[2]), 0.00001, 0.00025, "st/in", nullptr, 0},
    });
}

TEST_F(SliderPages, SpeedsAreStoredPerSecondAndShownPerMinute)
{
    // 10 mm/s are 600 mm/min, or 600 / 25.4 = 23.62 in/min as the slider rounds it. Back again, 60
    // in/min are one inch per second, stored as 25.4. Motor B turns, so only the factor 60 applies
    // to it, even with inches set.
    Run({
        {"102 Motors:Speed", "Motor X:", 0, 0, KEY(motorMaxSpeed[0]), 10, 600, "mm/min", "1200", 20},
        {"102 Motors:Speed", "Motor X:", 0, 1, KEY(motorMaxSpeed[0]), 10, 23.62, "in/min", "60", 25.4},
        {"102 Motors:Speed", "Motor B:", 0, 1, KEY(motorMaxSpeed[4]), 10, 600, "\xc2\xb0/min", "1200", 20},
        {"20 Motion", "Maximum Speed:", 0, 0, KEY(motionMaxSpeed), 50, 3000, "mm/min", "600", 10},
        {"20 Motion", "Maximum Speed:", 0, 1, KEY(motionMaxSpeed), 50, 118.11, "in/min", "60", 25.4},
    });
}

TEST_F(SliderPages, AccelerationsAreLengths)
{
    // Only the length unit changes here, there is no factor 60: 254 mm/s² show as 10 in/s², and a
    // typed 2 is stored as 50.8. In a motor's row slider 0 is the acceleration and slider 1 the
    // deceleration.
    Run({
        {"103 Motors:Acceleration", "Motor X:", 0, 1, KEY(motorMaxAcceleration[0]), 254, 10, "in/s\xc2\xb2", "2", 50.8},
        {"103 Motors:Acceleration", "Motor X:", 1, 0, KEY(motorMaxDeceleration[0]), 300, 300, "mm/s\xc2\xb2", "450", 450},
        {"103 Motors:Acceleration", "Motor C:", 1, 1, KEY(motorMaxDeceleration[5]), 30, 30, "\xc2\xb0/s\xc2\xb2", "45", 45},
        {"20 Motion", "Max Acceleration:", 0, 1, KEY(motionMaxAcceleration), 254, 10, "in/s\xc2\xb2", "5", 127},
        {"20 Motion", "Max Deceleration:", 0, 0, KEY(motionMaxDeceleration), 40, 40, "mm/s\xc2\xb2", "80", 80},
    });
}

// Motor Y's acceleration typed as an operator types it: text that is no
// number stores nothing (0 would mean "no limit"), the field shows the kept
// value, marked, with the reason beside it; an exponent is read whole; a
// value outside the range stores nothing either, rather than the range's
// end (below it that end is 0, "no limit"); a typed 0 is still "no limit".
TEST_F(SliderPages, TextThatIsNoNumberStoresNothing)
{
    struct Case
    {
        const char* typed;
        // Goes into displayDoEval. It decides whether a calculation is accepted: "2*3,5" is
        // refused with 0 and stored as 7 with 1, the comma being read as a decimal sign. Plain
        // numbers and exponents are taken either way.
        int eval;
        double stored;
        const char* said; // the message beside the field; null: none
    };
    // Refused rows expect the 500 set before each case. Both ends of the range belong to it: 1e8
    // and 0 are stored, while -0.5 is refused and not raised to 0.
    const Case cases[] = {
        {"abc", 1, 500, "Not a number: abc"},
        {"abc", 0, 500, "Not a number: abc"},
        {"", 1, 500, "Empty field"},
        {"12abc", 0, 500, "Not a number: 12abc"},
        {"2*3,5", 0, 500, "Not a number: 2*3,5"},
        {"1e5", 1, 100000, nullptr},
        {"1e5", 0, 100000, nullptr},
        {"1e12", 0, 500, "Out of range: 0.00 to 100000000.00"},
        {"-3", 1, 500, "Out of range: 0.00 to 100000000.00"},
        {"-0.5", 1, 500, "Out of range: 0.00 to 100000000.00"},
        {"1e8", 0, 100000000, nullptr},
        {"12;5", 1, 500, "Not a number: 12;5"},
        {"10 # mm", 1, 500, "Not a number: 10 # mm"},
        {"2*3,5", 1, 7, nullptr},
        {"0", 1, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.typed) + " eval " + juce::String(c.eval));
        // Set before Open and again for each case, so that no row depends on what the one before
        // it stored.
        gSettings.displayDoEval = c.eval;
        gSettings.motorMaxAcceleration[1] = 500;
        Open();
        Form_SettingsBase& page = Show("103 Motors:Acceleration");
        MySlider* slider = WidgetOf<MySlider>(page, "Motor Y:", 0);
        ASSERT_NE(slider, nullptr);
        auto* box = GuiTest::FindChild<MySliderBase::MySliderBaseLabelComp>(*slider);
        ASSERT_NE(box, nullptr);
        // Typing an empty string would send no key, and Return would then confirm the old text.
        // One Backspace is enough to empty the field, because the editor opens with its whole text
        // selected.
        if (*c.typed == 0)
        {
            GuiTest::ClickCentre(*box);
            ASSERT_TRUE(WaitFor([box] { return box->isBeingEdited(); }));
            GuiTest::Key(window->Peer(), juce::KeyPress(juce::KeyPress::backspaceKey));
            window->Return();
            ASSERT_TRUE(WaitFor([box] { return !box->isBeingEdited(); }));
            GuiTest::Settle();
        }
        else
            TypeInto(*window, *slider, c.typed);
        EXPECT_EQ(copy->motorMaxAcceleration[1], c.stored);
        // The field must show the stored value in the slider's own format, so refused text is gone
        // from it and an accepted "1e5" is written out as a number.
        EXPECT_EQ(box->getText(), slider->GetTextFromValue(c.stored));
        EXPECT_EQ(slider->IsMarked(), c.said != nullptr);
        if (c.said != nullptr)
        {
            ASSERT_NE(slider->GetBubble(), nullptr);
            EXPECT_TRUE(slider->GetBubble()->isShowing());
            EXPECT_EQ(slider->GetBubble()->GetText(), c.said);
        }
        // The other axes and the deceleration are untouched.
        EXPECT_EQ(copy->motorMaxAcceleration[0], gSettings.motorMaxAcceleration[0]);
        EXPECT_EQ(copy->motorMaxDeceleration[1], gSettings.motorMaxDeceleration[1]);
    }
    gSettings.displayDoEval = 1;
}

// Motor X's speed typed with the X server's keys into the Speed page: a
// speed below the range (0 there would be "no limit", and the next rapid
// would run without one) or above it, a sequence and a comment store
// nothing; the field shows the kept speed, red, with the reason beside it.
// 0 itself is in the range and stored.
TEST_F(SliderPages, SpeedOutsideTheRangeKeepsTheSpeed)
{
    if (!XInput::Available())
        GTEST_SKIP() << "xdotool is not installed";
    struct Case
    {
        const char* typed;
        double stored;    // per second
        const char* said; // null: taken
    };
    // The typed numbers are mm/min and the stored ones mm/s, so 1200 becomes 20 and 1e6, the upper
    // end itself, becomes 16666.67. "-1e-9" is refused although it would print as 0.00, so the
    // check looks at the number and not at its rounded text. "-0" equals 0 and is taken.
    const Case cases[] = {
        {"-0.5", 10, "Out of range: 0.00 to 1000000.00"},
        {"-1e-9", 10, "Out of range: 0.00 to 1000000.00"},
        {"1000000.5", 10, "Out of range: 0.00 to 1000000.00"},
        {"12;5", 10, "Not a number: 12;5"},
        {"12#abc", 10, "Not a number: 12#abc"},
        {"10 # mm", 10, "Not a number: 10 # mm"},
        {"0", 0, nullptr},
        {"-0", 0, nullptr},
        {"1e6", 1000000.0 / 60, nullptr},
        {"1200", 20, nullptr},
    };
    // Millimetres keep the factor between field and copy at 60 alone.
    gSettings.units = 0;
    gSettings.displayDoEval = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        gSettings.motorMaxSpeed[0] = 10;
        Open();
        Form_SettingsBase& page = Show("102 Motors:Speed");
        MySlider* slider = WidgetOf<MySlider>(page, "Motor X:", 0);
        ASSERT_NE(slider, nullptr);
        auto* box = GuiTest::FindChild<MySliderBase::MySliderBaseLabelComp>(*slider);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(XInput::EnterIntoBox(*box, c.typed));
        EXPECT_NEAR(copy->motorMaxSpeed[0], c.stored, 1e-9);
        // The copy holds the speed per second and the field shows it per minute, so the expected
        // text is formatted from 60 times the stored value.
        EXPECT_EQ(box->getText(), slider->GetTextFromValue(c.stored * 60));
        EXPECT_EQ(slider->IsMarked(), c.said != nullptr);
        if (c.said == nullptr)
            continue;
        ASSERT_NE(slider->GetBubble(), nullptr);
        EXPECT_TRUE(slider->GetBubble()->isShowing());
        EXPECT_EQ(slider->GetBubble()->GetText(), c.said);
        // The mark as the X server shows it: the box red.
        EXPECT_TRUE(WaitFor([&] { return XInput::RedPixels(GuiTest::GrabComponent(*box)) > box->getWidth() * 4; }, 5));
        // The kept speed is what the settings take at OK.
        EXPECT_EQ(copy->motorMaxSpeed[1], gSettings.motorMaxSpeed[1]);
    }
}

TEST_F(SliderPages, LimitsAndRangesAreLengthsOrDegrees)
{
    // In each row slider 0 is the negative end and slider 1 the positive one. Axes and motors with
    // a length convert, as 20 in to 508 mm and -2 in to -50.8 mm; the rotary A and B keep degrees
    // with inches set.
    Run({
        {"201 Motion:Range", "Axis X:", 1, 1, KEY(motionLimitPos[0]), 254, 10, "in", "20", 508},
        {"201 Motion:Range", "Axis A:", 0, 1, KEY(motionLimitNeg[3]), -90, -90, "\xc2\xb0", "-45", -45},
        {"201 Motion:Range", "Axis W:", 0, 0, KEY(motionLimitNeg[8]), -12.5, -12.5, "mm", "-30.25", -30.25},
        {"105 Motors:Limits", "Motor Z:", 0, 1, KEY(motorLimitNeg[2]), -25.4, -1, "in", "-2", -50.8},
        {"105 Motors:Limits", "Motor B:", 1, 0, KEY(motorLimitPos[4]), 90, 90, "\xc2\xb0", "180", 180},
        // No cross-check of the two ends: a negative end above the positive one is stored.
        {"105 Motors:Limits", "Motor X:", 0, 0, KEY(motorLimitNeg[0]), 0, 0, "mm", "500", 500},
    });
}

TEST_F(SliderPages, BlendAnglesAreDegreesAndTheRotaryToleranceIsUnconverted)
{
    // The angles are stored in radians and shown in degrees: pi / 2 reads 90, and a typed 45 is
    // stored as pi / 4. The tolerances are lengths, so 0.02 in are stored as 0.508 mm.
    Run({
        {"202 Motion:Blend", "CAM Tolerance:", 0, 1, KEY(motionCAMTolerance), 0.254, 0.01, "in", "0.02", 0.508},
        {"202 Motion:Blend", "Blend Tolerance:", 0, 1, KEY(motionBlendTolerance[0]), 2.54, 0.1, "in", "0.2", 5.08},
        {"202 Motion:Blend", "Join Angle:", 0, 0, KEY(motionJoinAngle[0]), kPi / 2, 90, "", "45", kPi / 4},
    });
    // The ABC group: the second "Blend Tolerance:" and "Join Angle:" rows.
    for (int units : {0, 1})
    {
        gSettings.units = units;
        gSettings.motionBlendTolerance[1] = 1.5;
        gSettings.motionBreakAngle[1] = kPi;
        Open();
        Form_SettingsBase& page = Show("202 Motion:Blend");
        auto* tolerance = SettingsUi::Row<MySlider>(page, "Blend Tolerance:", 1);
        juce::Component* angles = nullptr;
        // RowNamed would give the linear group's row, so the second match is counted out here. The
        // counter moves only on rows with this label, since the && tests the label first.
        int seen = 0;
        for (auto* child : page.getChildren())
            if (auto* row = dynamic_cast<MyBaseComp*>(child))
                if (row->GetLabelText() == "Join Angle:" && seen++ == 1)
                    angles = child;
        ASSERT_TRUE(tolerance && angles);
        auto* breakAngle = GuiTest::FindChild<MySlider>(*angles, [](MySlider& s) { return s.GetLabelText() == "Break Angle:"; });
        ASSERT_NE(breakAngle, nullptr);
        // The same 1.5 is expected in both passes: the tolerance of this group is in degrees, and
        // the inch setting must not divide it by 25.4.
        EXPECT_DOUBLE_EQ(tolerance->GetValue(), 1.5);
        EXPECT_EQ(tolerance->GetUnitText(), juce::String::fromUTF8("\xc2\xb0"));
        EXPECT_DOUBLE_EQ(breakAngle->GetValue(), 180);
        TypeInto(*window, *tolerance, "2.5");
        EXPECT_DOUBLE_EQ(copy->motionBlendTolerance[1], 2.5);
        TypeInto(*window, *breakAngle, "120");
        // 120 degrees are 2 * pi / 3. The check after it makes sure that the linear group, index
        // 0, did not move along.
        EXPECT_DOUBLE_EQ(copy->motionBreakAngle[1], 2.0943951023931953);
        EXPECT_DOUBLE_EQ(copy->motionBreakAngle[0], gSettings.motionBreakAngle[0]);
    }
}

TEST_F(SliderPages, PlannerCountsAreUnconverted)
{
    // Inches are set in most rows, yet only the curve tolerance, the one length among them,
    // changes: 0.254 mm show as 0.01 in. Counts and the cycle time in seconds pass through as they
    // are.
    Run({
        {"204 Motion:Advanced", "Read Ahead:", 0, 1, KEY(readAhead), 500, 500, "", "800", 800},
        {"204 Motion:Advanced", "Motion Engine Buffer:", 0, 1, KEY(motionEngineBuffer), 131072, 131072, "", "4096", 4096},
        {"204 Motion:Advanced", "Cycle Time:", 0, 1, KEY(cycleTime), 0.002, 0.002, "sec", "0.005", 0.005},
        {"204 Motion:Advanced", "Curve Tolerance:", 0, 1, KEY(curveTolerance), 0.254, 0.01, "in", "0.02", 0.508},
        {"204 Motion:Advanced", "Device Max Packet:", 0, 0, KEY(deviceMaxPacket), 5, 5, "", "12", 12},
    });
}

TEST_F(MotionPages, CycleTimeAndCurveToleranceAreClampedWhenStored)
{
    // "reported" is in the display unit and "stored" in the copy's. The lower limits, 0.001 for
    // the cycle time and 0.0001 mm for the curve tolerance, apply after the conversion to
    // millimetres.
    const struct
    {
        int units;
        const char* row;
        double reported;
        double stored;
    } cases[] = {
        {0, "Cycle Time:", 0.0, 0.001},
        {1, "Cycle Time:", 0.0005, 0.001},
        {0, "Cycle Time:", 0.002, 0.002},
        {0, "Curve Tolerance:", 0.00005, 0.0001},
        // 0.000001 in is 0.0000254 mm: raised; 0.00001 in is 0.000254 mm: kept.
        {1, "Curve Tolerance:", 0.000001, 0.0001},
        {1, "Curve Tolerance:", 0.00001, 0.000254},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.row) + " " + juce::String(c.reported));
        gSettings.units = c.units;
        Open();
        Form_SettingsBase& page = Show("204 Motion:Advanced");
        auto* slider = SettingsUi::Row<MySlider>(page, c.row);
        // The page is called as the slider's listener, just as the slider would call it. This gets
        // values to it that the slider itself would never let through.
        auto* listener = dynamic_cast<MyBaseComp::Listener*>(&page);
        ASSERT_TRUE(slider && listener);
        // The slider's range stops typed values short of the clamp; the
        // page holds it for any value reported.
        listener->DoubleValueChanged(slider, c.reported);
        const double stored = juce::String(c.row) == "Cycle Time:" ? copy->cycleTime : copy->curveTolerance;
        EXPECT_NEAR(stored, c.stored, 1e-12);
    }
}

// ---------------------------------------------------------------- backlash

TEST_F(MotionPages, BacklashSequence)
{
    for (double& b : gSettings.motorBacklash)
        b = 0.0;
    gSettings.motorBacklashType = 1;   // stored with no backlash: reset when shown
    // A backlash is held to 32000 motor steps, so these two values set the longest one: 4 mm for
    // motor X at 8000 steps per mm, 32 mm for motor Y at 1000.
    gSettings.motorStepsPerUnit[0] = 8000;
    gSettings.motorStepsPerUnit[1] = 1000;
    Open();
    Form_SettingsBase* page = &Show("104 Motors:Backlash");
    // Both rows are looked up through the page pointer at each call. The pointer changes when the
    // page is shown again in other units, and a row kept from before would belong to the old page.
    auto typeRow = [&] { return SettingsUi::Row<MyRadioButton>(*page, "Backlash:"); };
    auto sim = [&] { return SettingsUi::Row<MyRadioButton>(*page, "Simulation:"); };
    ASSERT_TRUE(typeRow() && sim());
    // Showing the page is enough to reset the type: with all nine backlashes 0 there is nothing to
    // compensate, and the row is greyed with its first button on.
    EXPECT_EQ(copy->motorBacklashType, 0);
    EXPECT_FALSE(typeRow()->isEnabled());
    EXPECT_TRUE(typeRow()->GetToggleState(0));

    // The steps build on each other, so their order counts. When motor X goes back to 0, motor Y
    // still has 0.3 and the type row stays enabled; only motor Y's 0 greys it. A simulated play of
    // 0 stays 0 when a backlash is typed, while one in progress becomes the new backlash in steps:
    // 4 mm * 8000 = 32000.
    const struct
    {
        int units;       // the page is shown again when it changes
        const char* row;
        double playBefore;   // simBacklash of the axis before the change (motor steps)
        const char* typed;
        double stored;
        double shown;
        int type;
        bool enabled;
        double playAfter;
    } steps[] = {
        {0, "Motor X:", 0.0, "5", 4.0, 4.0, 0, true, 0.0},            // 5 mm at 8000 steps: held to 32000 steps
        {1, "Motor X:", 900.0, "0.2", 4.0, 0.15748, 0, true, 32000.0}, // 5.08 mm: held again, shown in inches;
                                                                       // the play follows, in motor steps
        {0, "Motor Y:", 500.0, "0.3", 0.3, 0.3, 0, true, 300.0},      // a play in progress follows: 0.3 mm at
                                                                       // 1000 steps per mm
        {0, "Motor X:", 0.0, "0", 0.0, 0.0, 0, true, 0.0},
        {0, "Motor Y:", 1e-11, "0", 0.0, 0.0, 0, false, 0.0},         // the last one: "Disable", greyed
        {0, "Motor A:", 0.0, "2", 2.0, 2.0, 0, true, 0.0},            // rotary: degrees, no step check below 32000
    };
    int units = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE(juce::String(s.row) + " " + s.typed);
        // The unit is written straight into the copy, so the page is shown again to take it up.
        // This happens before the second step and before the third.
        if (s.units != units)
        {
            units = copy->units = s.units;
            page = &Show("104 Motors:Backlash");
        }
        const int axis = juce::String(s.row) == "Motor X:" ? 0 : juce::String(s.row) == "Motor Y:" ? 1 : 3;
        // Put in just before the typing, so that the page's handler finds this play and the check
        // below sees only what it made of it.
        copy->simBacklash[axis] = s.playBefore;
        MySlider* slider = WidgetOf<MySlider>(*page, s.row);
        ASSERT_NE(slider, nullptr);
        TypeInto(*window, *slider, s.typed);
        EXPECT_NEAR(copy->motorBacklash[axis], s.stored, 1e-12);
        EXPECT_NEAR(slider->GetValue(), s.shown, 1e-12);
        EXPECT_EQ(copy->motorBacklashType, s.type);
        EXPECT_EQ(typeRow()->isEnabled(), s.enabled);
        EXPECT_NEAR(copy->simBacklash[axis], s.playAfter, 1e-12);
        if (!s.enabled) {
            EXPECT_TRUE(typeRow()->GetToggleState(0));
        }
    }

    // "Internal", then "Enable": each stores and clears every play.
    const struct
    {
        std::function<MyRadioButton*()> row;
        const char* button;
        int SettingsStruct::*key;
        int stored;
    } clicks[] = {
        {typeRow, "Internal", &SettingsStruct::motorBacklashType, 2},
        {sim, "Enable", &SettingsStruct::simBacklashEnabled, 1},
        {sim, "Disable", &SettingsStruct::simBacklashEnabled, 0},
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE(c.button);
        // Every axis gets its own play, from 0.25 to 2.25, so an axis that a click leaves out
        // shows up below.
        for (int i = 0; i < 9; ++i)
            copy->simBacklash[i] = 0.25 * (i + 1);
        const juce::String text = c.button;
        auto* b = GuiTest::FindChild<juce::ToggleButton>(*c.row(), [&](juce::ToggleButton& t) { return t.getButtonText() == text; });
        ASSERT_NE(b, nullptr);
        GuiTest::ClickCentre(*b);
        GuiTest::Settle();
        EXPECT_EQ((*copy).*c.key, c.stored);
        for (double play : copy->simBacklash)
            EXPECT_EQ(play, 0.0);
    }
}

TEST_F(MotionPages, ABacklashBeyondTheStepCapIsKeptUntilItsSliderMoves)
{
    gSettings.motorStepsPerUnit[0] = 8000;
    gSettings.motorBacklash[0] = 10.0;   // 80000 steps, from the file
    gSettings.motorBacklashType = 2;
    Open();
    Form_SettingsBase& page = Show("104 Motors:Backlash");
    // 80000 steps are far beyond the 32000 allowed, but showing the page neither shortens the
    // backlash nor resets its type. Only typing applies the limit: 9 mm would be 72000 steps and
    // are stored as 4.
    EXPECT_EQ(copy->motorBacklash[0], 10.0);
    EXPECT_EQ(copy->motorBacklashType, 2);
    EXPECT_TRUE(SettingsUi::Row<MyRadioButton>(page, "Backlash:")->GetToggleState(2));
    TypeInto(*window, *WidgetOf<MySlider>(page, "Motor X:"), "9");
    EXPECT_EQ(copy->motorBacklash[0], 4.0);
}

// ---------------------------------------------------------------- outputs, flags, pins

TEST_F(MotionPages, OutputsMapAxesAndTogglesStoreTheirState)
{
    gSettings.motorOutputOrder[0] = 9;    // beyond the axes: no item
    gSettings.motorOutputOrder[1] = -3;   // below 0: "---"
    gSettings.motorOutputOrder[2] = 2;
    gSettings.motorOutputReverse[4] = 1;
    gSettings.motorStepWidth = 12;
    gSettings.motorEnable = gSettings.motorEnableInvert = gSettings.motorEnableEStop = gSettings.motorEnableDynamic = 0;
    Open();
    Form_SettingsBase& page = Show("10 Motors");
    auto* first = WidgetOf<MyComboBox>(page, "Axis Output 1:");
    auto* second = WidgetOf<MyComboBox>(page, "Axis Output 2:");
    auto* third = WidgetOf<MyComboBox>(page, "Axis Output 3:");
    auto* fourth = WidgetOf<MyComboBox>(page, "Axis Output 4:");
    ASSERT_TRUE(first && second && third && fourth);
    // 0 means that no item is selected. The page shows 9 as nothing and -3 as "---", but leaves
    // both numbers in the copy until the user picks an item.
    EXPECT_EQ(first->GetSelectedId(), 0);
    EXPECT_EQ(second->getText(), "---");
    EXPECT_EQ(third->getText(), "Z");
    EXPECT_EQ(copy->motorOutputOrder[0], 9);
    EXPECT_EQ(copy->motorOutputOrder[1], -3);

    // The items are axis letters and the copy stores the axis index: Y is 1, W is 8, and "---" is
    // -1. The third box is used twice, first to change its axis and then to clear it.
    const struct
    {
        MyComboBox* box;
        const char* item;
        int index;
        int stored;
    } choices[] = {
        {third, "Y", 2, 1}, {third, "---", 2, -1}, {fourth, "W", 3, 8}, {first, "W", 0, 8},   // two outputs on W
    };
    for (const auto& c : choices)
    {
        // The item is looked up by its text, so the test does not depend on the ids or on the
        // order of the list.
        for (int i = 0; i < c.box->getNumItems(); ++i)
            if (c.box->getItemText(i) == c.item)
                c.box->setSelectedItemIndex(i, juce::sendNotificationSync);
        EXPECT_EQ(copy->motorOutputOrder[c.index], c.stored) << c.item;
    }
    // Output 1 has just been given W as well. Output 4 keeps it: one axis may drive several
    // outputs, and choosing it again takes it from none.
    EXPECT_EQ(copy->motorOutputOrder[3], 8);

    // Reverse of output 5 off, Invert of output 9 on, through the window.
    auto button = [&](const char* row, int k) {
        auto* r = WidgetOf<MyRadioButton>(page, row, k);
        return r != nullptr ? GuiTest::FindChild<juce::ToggleButton>(*r) : nullptr;
    };
    GuiTest::ClickCentre(*button("Axis Output 5:", 0));
    GuiTest::ClickCentre(*button("Axis Output 9:", 1));
    GuiTest::Settle();
    EXPECT_EQ(copy->motorOutputReverse[4], 0);
    EXPECT_EQ(copy->motorOutputInvert[8], 1);
    EXPECT_EQ(copy->motorOutputReverse[8], 0);

    // The enable flags in any combination.
    auto* enable = SettingsUi::Row<MyRadioButton>(page, "Enable Pin:");
    ASSERT_NE(enable, nullptr);
    // "Invert" is clicked twice and ends off, the other two once and end on. Each click must
    // change its own flag only, which radio buttons that exclude each other would not do.
    for (const char* text : {"Invert", "Dynamic", "On E-Stop", "Invert"})
    {
        const juce::String t = text;
        GuiTest::ClickCentre(*GuiTest::FindChild<juce::ToggleButton>(*enable, [&](juce::ToggleButton& b) { return b.getButtonText() == t; }));
    }
    GuiTest::Settle();
    EXPECT_EQ(copy->motorEnable, 0);
    EXPECT_EQ(copy->motorEnableInvert, 0);
    EXPECT_EQ(copy->motorEnableEStop, 1);
    EXPECT_EQ(copy->motorEnableDynamic, 1);

    TypeInto(*window, *SettingsUi::Row<MySlider>(page, "Step Width:"), "40");
    EXPECT_EQ(copy->motorStepWidth, 40);
}

TEST_F(MotionPages, LimitSwitchPinsAndLimitFlags)
{
    gSettings.refLimitPosPin[4] = 0;
    gSettings.refLimitNegPin[0] = 12;   // beyond the pins: no item, kept
    Open();
    Form_SettingsBase& switches = Show("106 Motors:Limit Switches");
    auto* bPositive = WidgetOf<MyComboBox>(switches, "Motor B:", 1);
    auto* xNegative = WidgetOf<MyComboBox>(switches, "Motor X:", 0);
    ASSERT_TRUE(bPositive && xNegative);
    EXPECT_EQ(bPositive->getText(), "---");
    EXPECT_EQ(xNegative->GetSelectedId(), 0);
    // The item ids are not the pin numbers: id 1 is "---" and stores 0, while id 1007 stores pin
    // 7.
    EXPECT_EQ(bPositive->getNumItems(), 10);
    bPositive->setSelectedId(1007, juce::sendNotificationSync);
    EXPECT_EQ(copy->refLimitPosPin[4], 7);
    // The second box of a row writes the positive pin only; the negative pin of the same motor has
    // to stay.
    EXPECT_EQ(copy->refLimitNegPin[4], gSettings.refLimitNegPin[4]);
    bPositive->setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(copy->refLimitPosPin[4], 0);
    EXPECT_EQ(copy->refLimitNegPin[0], 12);

    // The flag beside "Limit +" of Z, on and off; the end keeps its value.
    copy->motorLimitPos[2] = 33.0;
    copy->motorLimitPosAct[2] = 0;
    Form_SettingsBase& limits = Show("105 Motors:Limits");
    auto* flag = WidgetOf<MyRadioButton>(limits, "Motor Z:", 1);
    ASSERT_NE(flag, nullptr);
    // Two clicks, on and then off. The limit of 33 must survive both, as the flag only says
    // whether it is used.
    for (int expected : {1, 0})
    {
        GuiTest::ClickCentre(*GuiTest::FindChild<juce::ToggleButton>(*flag));
        GuiTest::Settle();
        EXPECT_EQ(copy->motorLimitPosAct[2], expected);
        EXPECT_EQ(copy->motorLimitPos[2], 33.0);
    }
}

TEST_F(MotionPages, LimitRangeAndSwitchPagesNeverShareAKey)
{
    // Every widget of each page is changed; the keys of the other two stay.
    using Keys = std::function<std::vector<double>(const SettingsStruct&)>;
    // Each of these three readers puts the settings of one page into a flat list, four values per
    // axis or two for the pins, so that a whole page can be compared with one operator.
    const Keys limitKeys = [](const SettingsStruct& s) {
        std::vector<double> v;
        for (int i = 0; i < 9; ++i)
            v.insert(v.end(), {s.motorLimitNeg[i], s.motorLimitPos[i], double(s.motorLimitNegAct[i]), double(s.motorLimitPosAct[i])});
        return v;
    };
    const Keys rangeKeys = [](const SettingsStruct& s) {
        std::vector<double> v;
        for (int i = 0; i < 9; ++i)
            v.insert(v.end(), {s.motionLimitNeg[i], s.motionLimitPos[i], double(s.motionLimitNegAct[i]), double(s.motionLimitPosAct[i])});
        return v;
    };
    const Keys pinKeys = [](const SettingsStruct& s) {
        std::vector<double> v;
        for (int i = 0; i < 9; ++i)
            v.insert(v.end(), {double(s.refLimitNegPin[i]), double(s.refLimitPosPin[i])});
        return v;
    };
    const struct
    {
        const char* page;
        const char* prefix;
        const Keys* own;
    } pages[] = {
        {"105 Motors:Limits", "Motor ", &limitKeys},
        {"201 Motion:Range", "Axis ", &rangeKeys},
        {"106 Motors:Limit Switches", "Motor ", &pinKeys},
    };
    Open();
    for (const auto& p : pages)
    {
        SCOPED_TRACE(p.page);
        // Taken anew for each page, so the changes made on the pages before it do not count as
        // changes of this one.
        const SettingsStruct before = *copy;
        Form_SettingsBase& page = Show(p.page);
        for (int axis = 0; axis < 9; ++axis)
        {
            // The axis letter is picked out of the string by its index, which gives for example
            // "Motor A:" for axis 3.
            const juce::String row = juce::String(p.prefix) + "XYZABCUVW"[axis] + ":";
            for (int k = 0; k < 2; ++k)
            {
                // The three pages have different widgets, so each kind is tried and skipped when
                // the lookup gives null. The slider value 7 + axis + k runs from 7 to 16 and
                // differs between the two ends of an axis, so a mixed-up pair would not go
                // unnoticed as equal numbers.
                if (auto* s = WidgetOf<MySlider>(page, row, k))
                    dynamic_cast<MyBaseComp::Listener&>(page).DoubleValueChanged(s, 7.0 + axis + k);
                if (auto* f = WidgetOf<MyRadioButton>(page, row, k))
                    dynamic_cast<MyBaseComp::Listener&>(page).ToggleChanged(f, 0, true, 1);
                if (auto* c = WidgetOf<MyComboBox>(page, row, k))
                    c->setSelectedId(1001 + axis, juce::sendNotificationSync);
            }
        }
        // The page's own list is recognised by its address. It has to differ in at least one
        // value, while the other two lists must be equal in every value.
        for (const Keys* keys : {&limitKeys, &rangeKeys, &pinKeys})
            if (keys == p.own)
                EXPECT_NE((*keys)(*copy), (*keys)(before));
            else
                EXPECT_EQ((*keys)(*copy), (*keys)(before));
    }
}

// ---------------------------------------------------------------- fit

namespace
{
// Used by both fit tests below. The names must match those in the snapshot's "pages.txt" letter
// for letter, and a page added here also changes the count of 12 expected there.
const char* const kMotionPages[] = {
    "10 Motors",         "101 Motors:StepsPerUnit", "102 Motors:Speed",  "103 Motors:Acceleration",
    "104 Motors:Backlash", "105 Motors:Limits",     "106 Motors:Limit Switches", "20 Motion",
    "201 Motion:Range",  "202 Motion:Blend",        "203 Motion:Kinematic", "204 Motion:Advanced",
};

// Every shown text of the component's descendants (labels, also those
// inside a row's own widgets) ends inside its label and inside the page.
void ExpectTextsFit(juce::Component& page, juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        // A hidden component is skipped together with everything inside it, since the recursion is
        // below this line.
        if (!child->isVisible())
            continue;
        if (auto* label = dynamic_cast<juce::Label*>(child))
        {
            const juce::String text = label->getText();
            if (text.isNotEmpty() && !label->isBeingEdited())
            {
                // Adding a half before rounding counts a started pixel as a full one: 40.2 becomes
                // 41. The extra pixel allowed in the second check below makes up for it.
                const int textWidth = juce::roundToInt(label->getFont().getStringWidthFloat(text) + 0.5f);
                const juce::BorderSize<int> border = label->getBorderSize();
                // Measured from the page's left edge, however deep the label sits. That is why the
                // page is handed down unchanged through the recursion.
                const int left = page.getLocalPoint(label, juce::Point<int>(0, 0)).x + border.getLeft();
                EXPECT_LE(left + textWidth, page.getWidth()) << text;
                EXPECT_LE(textWidth, label->getWidth() - border.getLeftAndRight() + 1) << text;
            }
        }
        ExpectTextsFit(page, *child);
    }
}
} // namespace

TEST_F(MotionPages, EveryTextFitsTheSmallestWindowInBothUnits)
{
    for (int units : {0, 1})
    {
        // Set before Open, so every page of the window is built in this unit; unit names and
        // converted numbers differ in length.
        gSettings.units = units;
        Open(780, 400);
        for (const char* name : kMotionPages)
        {
            SCOPED_TRACE(juce::String(name) + " units " + juce::String(units));
            Form_SettingsBase& page = Show(name);
            ExpectTextsFit(page, page);
        }
    }
}

TEST(MotionPagesSnapshot, NoRowOfThesePagesIsOutsideAtTheSmallestWindow)
{
    for (const char* units : {"0", "1"})
    {
        TestSupport::TempDir dir("motion-snapshot");
        const std::string out = dir.path.string() + "/out";
        // The snapshot program runs as a process of its own and writes its files into a temporary
        // folder. Its output is thrown away, so only the exit code and "pages.txt" tell how it
        // went.
        const std::string command = std::string(BREV_SETTINGS_SNAPSHOT) + " --units " + units + " --size 780x400 " + out
                                    + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        juce::StringArray lines;
        lines.addLines(juce::File(out + "/pages.txt").loadFileAsString());
        bool ours = false;
        int seen = 0;
        for (const juce::String& line : lines)
        {
            if (line.startsWith("page "))
            {
                // A page's name is what follows the second space and may contain spaces itself:
                // "page 7 10 Motors" gives "10 Motors".
                const juce::String name = line.fromFirstOccurrenceOf(" ", false, false).fromFirstOccurrenceOf(" ", false, false);
                ours = std::find_if(std::begin(kMotionPages), std::end(kMotionPages),
                                    [&](const char* n) { return name == n; }) != std::end(kMotionPages);
                seen += ours ? 1 : 0;
                continue;
            }
            // The lines after a "page" line belong to that page until the next one. Those of pages
            // not in the list are passed over.
            if (ours) {
                // The tab in front makes the whole last column "inside", so a longer word with the
                // same ending would not pass.
                EXPECT_TRUE(line.endsWith("\tinside")) << units << ": " << line;
            }
        }
        // Without this count an empty file or a renamed page would pass, since no line would be
        // checked at all.
        EXPECT_EQ(seen, 12);
    }
}

TEST_F(MotionPages, BlendBacklashStoresTheButtonTurnedOn)
{
    gSettings.motionBlendBacklash = 5;   // outside the buttons: none on, kept
    Open();
    Form_SettingsBase& page = Show("202 Motion:Blend");
    auto* row = SettingsUi::Row<MyRadioButton>(page, "Blend Backlash:");
    ASSERT_NE(row, nullptr);
    // No button may stand for a value it does not mean: 5 leaves all three off, and showing the
    // page does not change it in the copy.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(row->GetToggleState(i));
    EXPECT_EQ(copy->motionBlendBacklash, 5);
    const struct
    {
        const char* button;
        // The clicks are ordered so that each one changes the stored value, from 5 to 2, then 0,
        // then 1. A click without effect cannot pass by chance.
        int stored;
    } clicks[] = {{"Loose", 2}, {"Disable", 0}, {"Precise", 1}};
    for (const auto& c : clicks)
    {
        const juce::String text = c.button;
        GuiTest::ClickCentre(*GuiTest::FindChild<juce::ToggleButton>(*row, [&](juce::ToggleButton& b) { return b.getButtonText() == text; }));
        GuiTest::Settle();
        EXPECT_EQ(copy->motionBlendBacklash, c.stored) << c.button;
    }
}

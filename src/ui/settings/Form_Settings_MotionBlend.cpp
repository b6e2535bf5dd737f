// "202 Motion:Blend": CAM tolerance, the blend-backlash mode, and for the
// axis groups XYZ, ABC and UVW the blend tolerance with its join and break
// angles.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <memory>

// Edits the blending settings: one CAM tolerance, one mode choice and the same three values for
// each of three axis groups. The constructor builds the rows from the settings, with the group
// index doubling as the index into the settings arrays. Every slider, including the two inside
// each angle component, reports to the page itself, where DoubleValueChanged finds the group by
// the sender's address and converts the value back. ToggleChanged stores the mode.
class Form_Settings_MotionBlend : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    // The join angle and, beside it, the break angle of one axis group;
    // both shown in degrees, stored in radians.
    class MyBlendAngleComponent : public MyBaseComp, public juce::Component
    {
    public:
        // Each slider gets its value before its listener, so loading cannot call the page through
        // that listener. This matters because the page's pointer to this component is still null
        // until the constructor returns, and DoubleValueChanged reads through that pointer.
        MyBlendAngleComponent(double joinDegrees, double breakDegrees, MyBaseComp::Listener* to)
        {
            // Attaching on the left makes the label follow this component, so it stands beside the
            // join slider at x 0.
            label.attachToComponent(this, true);
            join.SetRange(0, 180, 1, 1, 180, 0);
            join.SetValue(joinDegrees);
            join.SetListener(to);
            addAndMakeVisible(join);
            join.setBounds(0, 0, 150, 22);

            breakAngle.SetRange(0, 180, 1, 1, 180, 135);
            breakAngle.SetValue(breakDegrees);
            breakAngle.SetLabelText("Break Angle:");
            breakAngle.SetUnitText(AxisRows::Degree());
            breakAngle.SetListener(to);
            addAndMakeVisible(breakAngle);
            breakAngle.setBounds(240, 0, 150, 22);
            // The break slider is placed by hand, so its unit label is placed here as well.
            // addChildComponent does not make the label visible; the setVisible call below covers
            // both a label just added and one that was already a child.
            juce::Label* unit = breakAngle.GetUnitLabel();
            if (unit->getParentComponent() != this)
                addChildComponent(unit);
            unit->setBounds(386, 0, 50, 22);
            unit->setVisible(true);
        }

        MySlider join;
        MySlider breakAngle;
    };

    explicit Form_Settings_MotionBlend(Form_Settings& owner);

    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

private:
    static double ToDegrees(double radians) { return radians * 180.0 / juce::MathConstants<double>::pi; }
    static double ToRadians(double degrees) { return degrees / 180.0 * juce::MathConstants<double>::pi; }

    // The controls of one axis group. The angle component is held by pointer because it has no
    // default constructor and needs its start values, which are known only once the page's
    // constructor reads the settings.
    struct Group
    {
        MySeparatorH separator;
        MyLabel heading;
        MySlider tolerance;
        std::unique_ptr<MyBlendAngleComponent> angles;
    };

    MySlider camTolerance;
    MyRadioButton blendBacklash;
    Group groups[3];
    MySeparatorH endSeparator;
};

Form_Settings_MotionBlend::Form_Settings_MotionBlend(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Motion Blend"))
{
    const SettingsStruct& s = GetSettings();
    SetUpRowSlider(camTolerance, {0, 100, 0.00001, 1, 10, 0.001}, ToDisplayUnits(s.motionCAMTolerance), GetUnitText());
    AddRow(camTolerance, "CAM Tolerance:", this);

    // The order of the buttons defines the stored number, since ToggleChanged saves the button's
    // index: 0, 1 or 2. Inserting or moving a button would change the meaning of settings already
    // stored.
    blendBacklash.AddButton("Disable", s.motionBlendBacklash == 0, true, 90);
    blendBacklash.AddButton("Precise", s.motionBlendBacklash == 1, true, 90);
    blendBacklash.AddButton("Loose", s.motionBlendBacklash == 2, true, 90);
    AddRow(blendBacklash, juce::translate("Blend Backlash:"), this);

    // The order must match the settings arrays: index 0 is XYZ, 1 is ABC and 2 is UVW. Index 1 is
    // also what marks the rotary group, here and in DoubleValueChanged.
    static const char* const kHeadings[] = {"XYZ", "ABC", "UVW"};
    for (int i = 0; i < 3; ++i)
    {
        Group& g = groups[i];
        // The rotary group's tolerance is an angle, shown as stored.
        const bool rotary = i == 1;
        AddRow(g.separator, {}, nullptr);
        g.heading.SetText(juce::translate(kHeadings[i]));
        AddRow(g.heading, {}, nullptr);
        const double tolerance = s.motionBlendTolerance[i];
        SetUpRowSlider(g.tolerance, {0, 100, 0.0001, 1, 10, 1.5}, rotary ? tolerance : ToDisplayUnits(tolerance),
                       rotary ? AxisRows::Degree() : GetUnitText());
        AddRow(g.tolerance, juce::translate("Blend Tolerance:"), this);
        g.angles = std::make_unique<MyBlendAngleComponent>(ToDegrees(s.motionJoinAngle[i]),
                                                           ToDegrees(s.motionBreakAngle[i]), this);
        // No listener is passed because the two sliders inside already report to the page. The
        // row's label names the join angle; the break angle carries its own.
        AddRow(*g.angles, juce::translate("Join Angle:"), nullptr);
    }
    AddRow(endSeparator, {}, nullptr);
}

void Form_Settings_MotionBlend::DoubleValueChanged(MyBaseComp* sender, double value)
{
    SettingsStruct& s = GetSettings();
    if (sender == &camTolerance)
    {
        s.motionCAMTolerance = FromDisplayUnits(value);
        return;
    }
    // The angle pointers are read without a null check, so the angles of each group up to the
    // sender's must exist by the time a slider reports. Group 1 keeps its tolerance unconverted,
    // as the constructor showed it; angles go from degrees to radians, so 180 is stored as pi.
    for (int i = 0; i < 3; ++i)
    {
        Group& g = groups[i];
        if (sender == &g.tolerance)
            s.motionBlendTolerance[i] = i == 1 ? value : FromDisplayUnits(value);
        else if (sender == &g.angles->join)
            s.motionJoinAngle[i] = ToRadians(value);
        else if (sender == &g.angles->breakAngle)
            s.motionBreakAngle[i] = ToRadians(value);
    }
}

// Going from "Disable" to "Loose" may report index 0 with state false and index 2 with state true.
// Only the second is stored, so the order of the two calls does not matter.
void Form_Settings_MotionBlend::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    // The button turned off reports too; only the one turned on counts.
    if (sender == &blendBacklash && state && index >= 0 && index <= 2)
        GetSettings().motionBlendBacklash = index;
}

static SettingsPageListStore<Form_Settings_MotionBlend> blendPage("202 Motion:Blend");

// The motion pages: "20 Motion" (speed and acceleration limits of motion),
// "202 Motion:Blend" (CAM tolerance, blend backlash, and per axis group
// the blend tolerance with its join and break angles) and
// "204 Motion:Advanced" (planner cycle, buffers, packets, read-ahead and
// curve tolerance).

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <algorithm>
#include <cmath>

namespace
{
void SetUp(MySlider& slider, const AxisSliderRange& r, double shown, const juce::String& unit)
{
    slider.SetRange(r.minimum, r.maximum, r.interval, r.step, r.dragRange, r.defaultValue);
    slider.SetValue(shown);
    slider.width = 150;
    slider.SetUnitText(unit);
}

juce::String SquaredSeconds()
{
    return juce::String::fromUTF8("/s\xc2\xb2");
}
} // namespace

// ---------------------------------------------------------------- 20 Motion

class Form_Settings_Motion : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_Motion(Form_Settings& owner) : Form_SettingsBase(owner, juce::translate("Motion"))
    {
        const SettingsStruct& s = GetSettings();
        SetUp(maxSpeed, {0, 1000000, 0.01, 1, 10000, 40}, ToDisplayUnits(s.motionMaxSpeed) * 60.0,
              GetUnitText() + "/min");
        AddRow(maxSpeed, juce::translate("Maximum Speed:"), this);
        SetUp(maxAcceleration, {0, 100000000, 0.01, 1, 10000, 25}, ToDisplayUnits(s.motionMaxAcceleration),
              GetUnitText() + SquaredSeconds());
        AddRow(maxAcceleration, juce::translate("Max Acceleration:"), this);
        SetUp(maxDeceleration, {0, 100000000, 0.01, 1, 10000, 25}, ToDisplayUnits(s.motionMaxDeceleration),
              GetUnitText() + SquaredSeconds());
        AddRow(maxDeceleration, juce::translate("Max Deceleration:"), this);
    }

    void DoubleValueChanged(MyBaseComp* sender, double value) override
    {
        SettingsStruct& s = GetSettings();
        if (sender == &maxSpeed)
            s.motionMaxSpeed = FromDisplayUnits(value) / 60.0;
        else if (sender == &maxAcceleration)
            s.motionMaxAcceleration = FromDisplayUnits(value);
        else if (sender == &maxDeceleration)
            s.motionMaxDeceleration = FromDisplayUnits(value);
    }

private:
    MySlider maxSpeed;
    MySlider maxAcceleration;
    MySlider maxDeceleration;
};

static SettingsPageListStore<Form_Settings_Motion> motionPage("20 Motion");

// ---------------------------------------------------------------- 202 blend

class Form_Settings_MotionBlend : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    // The join angle and, beside it, the break angle of one axis group;
    // both shown in degrees, stored in radians.
    class MyBlendAngleComponent : public MyBaseComp, public juce::Component
    {
    public:
        MyBlendAngleComponent(double joinDegrees, double breakDegrees, MyBaseComp::Listener* to)
        {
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
    SetUp(camTolerance, {0, 100, 0.00001, 1, 10, 0.001}, ToDisplayUnits(s.motionCAMTolerance), GetUnitText());
    AddRow(camTolerance, "CAM Tolerance:", this);

    blendBacklash.AddButton("Disable", s.motionBlendBacklash == 0, true, 90);
    blendBacklash.AddButton("Precise", s.motionBlendBacklash == 1, true, 90);
    blendBacklash.AddButton("Loose", s.motionBlendBacklash == 2, true, 90);
    AddRow(blendBacklash, juce::translate("Blend Backlash:"), this);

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
        SetUp(g.tolerance, {0, 100, 0.0001, 1, 10, 1.5}, rotary ? tolerance : ToDisplayUnits(tolerance),
              rotary ? AxisRows::Degree() : GetUnitText());
        AddRow(g.tolerance, juce::translate("Blend Tolerance:"), this);
        g.angles = std::make_unique<MyBlendAngleComponent>(ToDegrees(s.motionJoinAngle[i]),
                                                           ToDegrees(s.motionBreakAngle[i]), this);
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

void Form_Settings_MotionBlend::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    // The button turned off reports too; only the one turned on counts.
    if (sender == &blendBacklash && state && index >= 0 && index <= 2)
        GetSettings().motionBlendBacklash = index;
}

static SettingsPageListStore<Form_Settings_MotionBlend> blendPage("202 Motion:Blend");

// ---------------------------------------------------------------- 204 advanced

class Form_Settings_MotionAdvanced : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    // The smallest cycle time (seconds) and curve tolerance (millimetres) stored.
    static constexpr double kMinCycleTime = 0.001;
    static constexpr double kMinCurveTolerance = 0.0001;

    explicit Form_Settings_MotionAdvanced(Form_Settings& owner)
        : Form_SettingsBase(owner, juce::translate("Motion Advanced"))
    {
        const SettingsStruct& s = GetSettings();
        SetUp(cycleTime, {0.001, 0.5, 0.001, 0.001, 0.5, 0.001}, s.cycleTime, "sec");
        AddRow(cycleTime, juce::translate("Cycle Time:"), this);
        SetUp(engineBuffer, {32, 1048576, 1, 256, 32768, 131072}, s.motionEngineBuffer, {});
        AddRow(engineBuffer, juce::translate("Motion Engine Buffer:"), this);
        SetUp(deviceBuffer, {4, 128, 1, 1, 128, 128}, s.deviceBuffer, {});
        AddRow(deviceBuffer, juce::translate("Device Buffer:"), this);
        SetUp(maxPacket, {1, 20, 1, 1, 20, 5}, s.deviceMaxPacket, {});
        AddRow(maxPacket, juce::translate("Device Max Packet:"), this);
        AddRow(separator, {}, nullptr);
        // Records: the same count in both unit systems.
        SetUp(readAhead, {2, 10000, 1, 10, 1000, 500}, s.readAhead, {});
        AddRow(readAhead, juce::translate("Read Ahead:"), this);
        SetUp(curveTolerance, {0.0001, 100, 0.0001, 0.1, 2, 0.05}, ToDisplayUnits(s.curveTolerance),
              GetUnitText());
        AddRow(curveTolerance, juce::translate("Curve Tolerance:"), this);
    }

    void DoubleValueChanged(MyBaseComp* sender, double value) override
    {
        SettingsStruct& s = GetSettings();
        const int whole = static_cast<int>(std::lround(value));
        if (sender == &cycleTime)
            s.cycleTime = std::max(value, kMinCycleTime);
        else if (sender == &engineBuffer)
            s.motionEngineBuffer = whole;
        else if (sender == &deviceBuffer)
            s.deviceBuffer = whole;
        else if (sender == &maxPacket)
            s.deviceMaxPacket = whole;
        else if (sender == &readAhead)
            s.readAhead = whole;
        else if (sender == &curveTolerance)
            s.curveTolerance = std::max(FromDisplayUnits(value), kMinCurveTolerance);
    }

private:
    MySlider cycleTime;
    MySlider engineBuffer;
    MySlider deviceBuffer;
    MySlider maxPacket;
    MySeparatorH separator;
    MySlider readAhead;
    MySlider curveTolerance;
};

static SettingsPageListStore<Form_Settings_MotionAdvanced> advancedPage("204 Motion:Advanced");

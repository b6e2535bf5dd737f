// The motor pages: "10 Motors" (step pulse, enable output, which axis each of
// the nine motor outputs drives), and the per-axis tables of steps per unit,
// maximum speed, acceleration and deceleration, and backlash.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <cmath>

namespace
{
// The drop-down item of "no axis"; the axes are item ids 10 to 18.
const int kNoAxisItem = 1;
const int kFirstAxisItem = 10;
} // namespace

// ---------------------------------------------------------------- 10 Motors

class Form_Settings_03Motors : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    class MyMotorComponentLabel : public AxisTableHeader
    {
    public:
        MyMotorComponentLabel() : AxisTableHeader({{"Motor", 0, 100}, {"", 150, 100}, {"", 250, 100}}) {}
    };

    // Output n: the axis it drives, its direction reversal and its signal inversion.
    class MyMotorComponent : public AxisTableRow
    {
    public:
        MyMotorComponent(int output, const SettingsStruct& s, MyBaseComp::Listener* to)
            : AxisTableRow(output, juce::translate("Axis Output " + juce::String(output + 1) + ":"))
        {
            axisChoice.addItem(juce::translate("---"), kNoAxisItem);
            for (int axis = 0; axis < AxisRows::kAxes; ++axis)
                axisChoice.addItem(juce::String::charToString(AxisLetter(axis)), axis + kFirstAxisItem);
            const int order = s.motorOutputOrder[output];
            axisChoice.SetSelectedId(order < 0 ? kNoAxisItem : order + kFirstAxisItem);
            Place(axisChoice, 0, 100, to);

            reverse.AddButton("Reverse", s.motorOutputReverse[output] == 1, true, 110);
            Place(reverse, 150, 90, to);
            invert.AddButton("Invert", s.motorOutputInvert[output] == 1, true, 110);
            Place(invert, 250, 90, to);
        }

        MyComboBox axisChoice;
        MyRadioButton reverse;
        MyRadioButton invert;
    };

    explicit Form_Settings_03Motors(Form_Settings& owner);

    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void IntValueChanged(MyBaseComp* sender, int value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

private:
    MySlider stepWidth;
    MyRadioButton enable;
    MySeparatorH separator;
    MyMotorComponentLabel header;
    juce::OwnedArray<MyMotorComponent> outputs;
};

Form_Settings_03Motors::Form_Settings_03Motors(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Motors"))
{
    const SettingsStruct& s = GetSettings();

    stepWidth.SetRange(1, 250, 1, 1, 100, 12);
    stepWidth.SetValue(s.motorStepWidth);
    stepWidth.width = 150;
    stepWidth.SetUnitText(juce::String::fromUTF8("\xc2\xb5s"));
    AddRow(stepWidth, juce::translate("Step Width:"), this);

    enable.AddButton("Enable", s.motorEnable != 0, false, 90);
    enable.AddButton("Invert", s.motorEnableInvert != 0, false, 90);
    enable.AddButton("On E-Stop", s.motorEnableEStop != 0, false, 90);
    enable.AddButton("Dynamic", s.motorEnableDynamic != 0, false, 90);
    AddRow(enable, juce::translate("Enable Pin:"), this);

    AddRow(separator, {}, nullptr);
    AddRow(header, {}, nullptr);
    for (int n = 0; n < AxisRows::kAxes; ++n)
        addAndMakeVisible(outputs.add(new MyMotorComponent(n, s, this)));
}

void Form_Settings_03Motors::DoubleValueChanged(MyBaseComp* sender, double value)
{
    if (sender == &stepWidth)
        GetSettings().motorStepWidth = static_cast<int>(std::lround(value));
}

void Form_Settings_03Motors::IntValueChanged(MyBaseComp* sender, int value)
{
    for (MyMotorComponent* row : outputs)
        if (sender == &row->axisChoice)
            GetSettings().motorOutputOrder[row->axis] = value >= kFirstAxisItem ? value - kFirstAxisItem : -1;
}

void Form_Settings_03Motors::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    SettingsStruct& s = GetSettings();
    if (sender == &enable)
    {
        int* keys[] = {&s.motorEnable, &s.motorEnableInvert, &s.motorEnableEStop, &s.motorEnableDynamic};
        if (index >= 0 && index < 4)
            *keys[index] = state ? 1 : 0;
        return;
    }
    for (MyMotorComponent* row : outputs)
    {
        if (sender == &row->reverse)
            s.motorOutputReverse[row->axis] = state ? 1 : 0;
        else if (sender == &row->invert)
            s.motorOutputInvert[row->axis] = state ? 1 : 0;
    }
}

static SettingsPageListStore<Form_Settings_03Motors> motorsPage("10 Motors");

// ---------------------------------------------------------------- 101 steps per unit

class Form_Settings_MotorsSPU : public AxisSliderPage
{
public:
    class MySPUComponentLabel : public AxisTableHeader
    {
    public:
        MySPUComponentLabel() : AxisTableHeader({{"StepsPerUnit", 0, 190}}) {}
    };
    class MySPUComponent : public AxisSlidersRow
    {
    public:
        explicit MySPUComponent(int axis) : AxisSlidersRow(axis, AxisRows::RowName("Motor ", axis)) {}
    };

    explicit Form_Settings_MotorsSPU(Form_Settings& owner)
        : AxisSliderPage(owner, juce::translate("Motor StepsPerUnit"),
                         {{&SettingsStruct::motorStepsPerUnit, Kind::PerLength}})
    {
        for (int axis = 0; axis < AxisRows::kAxes; ++axis)
            axisRows.add(new MySPUComponent(axis));
        AddTable(header, axisRows, {{0, 150, 146, 50}}, {{0.00001, 20000000, 0.00001, 1, 1000, 100}},
                 [this](int axis, int) { return "st/" + (AxisRows::IsRotary(axis) ? AxisRows::Degree() : GetUnitText()); });
    }

private:
    MySPUComponentLabel header;
    juce::OwnedArray<MySPUComponent> axisRows;
};

static SettingsPageListStore<Form_Settings_MotorsSPU> spuPage("101 Motors:StepsPerUnit");

// ---------------------------------------------------------------- 102 speed

class Form_Settings_MotorsSpeed : public AxisSliderPage
{
public:
    class MySpeedComponentLabel : public AxisTableHeader
    {
    public:
        MySpeedComponentLabel() : AxisTableHeader({{"Max Speed", 0, 150}}) {}
    };
    class MySpeedComponent : public AxisSlidersRow
    {
    public:
        explicit MySpeedComponent(int axis) : AxisSlidersRow(axis, AxisRows::RowName("Motor ", axis)) {}
    };

    explicit Form_Settings_MotorsSpeed(Form_Settings& owner)
        : AxisSliderPage(owner, juce::translate("Motor Speed"),
                         {{&SettingsStruct::motorMaxSpeed, Kind::SpeedPerMinute}})
    {
        for (int axis = 0; axis < AxisRows::kAxes; ++axis)
            axisRows.add(new MySpeedComponent(axis));
        AddTable(header, axisRows, {{0, 150, 146, 100}}, {{0, 1000000, 0.01, 1, 1000, 40}},
                 [this](int axis, int) { return (AxisRows::IsRotary(axis) ? AxisRows::Degree() : GetUnitText()) + "/min"; });
    }

private:
    MySpeedComponentLabel header;
    juce::OwnedArray<MySpeedComponent> axisRows;
};

static SettingsPageListStore<Form_Settings_MotorsSpeed> speedPage("102 Motors:Speed");

// ---------------------------------------------------------------- 103 acceleration

class Form_Settings_MotorsAcceleration : public AxisSliderPage
{
public:
    class MyAccelerationComponentLabel : public AxisTableHeader
    {
    public:
        MyAccelerationComponentLabel()
            : AxisTableHeader({{"Max Acceleration", 0, 150}, {"Max Deceleration", 200, 150}})
        {
        }
    };
    class MyAccelerationComponent : public AxisSlidersRow
    {
    public:
        explicit MyAccelerationComponent(int axis) : AxisSlidersRow(axis, AxisRows::RowName("Motor ", axis)) {}
    };

    explicit Form_Settings_MotorsAcceleration(Form_Settings& owner)
        : AxisSliderPage(owner, juce::translate("Motor Acceleration"),
                         {{&SettingsStruct::motorMaxAcceleration, Kind::Length},
                          {&SettingsStruct::motorMaxDeceleration, Kind::Length}})
    {
        for (int axis = 0; axis < AxisRows::kAxes; ++axis)
            axisRows.add(new MyAccelerationComponent(axis));
        const AxisSliderRange range{0, 100000000, 0.01, 1, 1000, 25};
        AddTable(header, axisRows, {{0, 150, 146, 100}, {200, 150, 346, 100}}, {range, range},
                 [this](int axis, int) {
                     return (AxisRows::IsRotary(axis) ? AxisRows::Degree() : GetUnitText())
                            + juce::String::fromUTF8("/s\xc2\xb2");
                 });
    }

private:
    MyAccelerationComponentLabel header;
    juce::OwnedArray<MyAccelerationComponent> axisRows;
};

static SettingsPageListStore<Form_Settings_MotorsAcceleration> accelerationPage("103 Motors:Acceleration");

// ---------------------------------------------------------------- 104 backlash

// The backlash of each axis, held to 32000 motor steps when set here; the
// compensation type, usable only while some axis has a backlash; and the
// backlash simulation of the simulated controller, whose play per axis
// (simBacklash) follows a changed backlash and restarts at 0 when the type
// or the simulation changes.
class Form_Settings_MotorsBacklash : public AxisSliderPage
{
public:
    // At most this many motor steps of backlash.
    static constexpr double kMaxSteps = 32000.0;

    class MyBacklashComponentLabel : public AxisTableHeader
    {
    public:
        MyBacklashComponentLabel() : AxisTableHeader({{"Backlash", 0, 190}}) {}
    };
    class MyBacklashComponent : public AxisSlidersRow
    {
    public:
        explicit MyBacklashComponent(int axis) : AxisSlidersRow(axis, AxisRows::RowName("Motor ", axis)) {}
    };

    explicit Form_Settings_MotorsBacklash(Form_Settings& owner);

    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

private:
    bool AnyBacklash() const;

    MyBacklashComponentLabel header;
    juce::OwnedArray<MyBacklashComponent> axisRows;
    MySeparatorH separator;
    MyLabel heading;
    MyRadioButton type;
    MyRadioButton simulation;
};

Form_Settings_MotorsBacklash::Form_Settings_MotorsBacklash(Form_Settings& owner)
    : AxisSliderPage(owner, juce::translate("Motor Backlash"), {{&SettingsStruct::motorBacklash, Kind::Length}})
{
    SettingsStruct& s = GetSettings();
    for (int axis = 0; axis < AxisRows::kAxes; ++axis)
        axisRows.add(new MyBacklashComponent(axis));
    AddTable(header, axisRows, {{0, 150, 146, 50}}, {{0, 10, 0.00001, 0.01, 5, 0}},
             [this](int axis, int) { return AxisRows::IsRotary(axis) ? AxisRows::Degree() : GetUnitText(); });

    AddRow(separator, {}, nullptr);
    heading.SetText(juce::translate("Backlash"));
    AddRow(heading, {}, nullptr);

    const bool any = AnyBacklash();
    if (!any)
        s.motorBacklashType = 0;
    type.AddButton("Disable", s.motorBacklashType == 0, true, 90);
    type.AddButton("External", s.motorBacklashType == 1, true, 90);
    type.AddButton("Internal", s.motorBacklashType == 2, true, 90);
    type.setEnabled(any);
    AddRow(type, juce::translate("Backlash:"), this);

    simulation.AddButton("Disable", s.simBacklashEnabled == 0, true, 90);
    simulation.AddButton("Enable", s.simBacklashEnabled == 1, true, 90);
    AddRow(simulation, juce::translate("Simulation:"), this);
}

bool Form_Settings_MotorsBacklash::AnyBacklash() const
{
    const SettingsStruct& s = GetSettings();
    for (double b : s.motorBacklash)
        if (b != 0.0)
            return true;
    return false;
}

void Form_Settings_MotorsBacklash::DoubleValueChanged(MyBaseComp* sender, double value)
{
    int axis = -1;
    if (!StoreSlider(sender, value, &axis))
        return;
    SettingsStruct& s = GetSettings();
    double& backlash = s.motorBacklash[axis];
    const double steps = s.motorStepsPerUnit[axis];
    if (steps * backlash > kMaxSteps)
    {
        backlash = kMaxSteps / steps;
        if (AxisSlidersRow* row = GetAxisRow(axis))
            row->sliders[0]->SetValue(Shown(axis, keys[0]));
    }

    const bool any = AnyBacklash();
    if (!any)
    {
        s.motorBacklashType = 0;
        type.SetToggleState(0, true);
    }
    type.setEnabled(any);

    // A play in progress follows the new backlash; an axis without play stays without.
    s.simBacklash[axis] = s.simBacklash[axis] > 1e-10 ? backlash : 0.0;
}

void Form_Settings_MotorsBacklash::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    SettingsStruct& s = GetSettings();
    if (sender == &type)
    {
        if (state && index >= 0 && index <= 2)
            s.motorBacklashType = index;
    }
    else if (sender == &simulation)
    {
        if (state && (index == 0 || index == 1))
            s.simBacklashEnabled = index;
    }
    else
        return;
    for (double& play : s.simBacklash)
        play = 0.0;
}

static SettingsPageListStore<Form_Settings_MotorsBacklash> backlashPage("104 Motors:Backlash");

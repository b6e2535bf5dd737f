// "104 Motors:Backlash": the backlash of each axis, the compensation type
// and the backlash simulation of the simulated controller.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MyWidgets.h"

#include <cmath>

// The backlash of each axis, held to 32000 motor steps when set here; the
// compensation type, usable only while some axis has a backlash; and the
// backlash simulation of the simulated controller, whose play per axis
// (simBacklash, motor steps) follows a changed backlash and restarts at 0
// when the type or the simulation changes.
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

    // A play in progress follows the new backlash; an axis without play stays
    // without. The simulator keeps the play in motor steps, as many as the
    // backlash is long (it holds a play to that when it opens).
    const double play = steps * backlash;
    s.simBacklash[axis] = s.simBacklash[axis] > 1e-10 && play > 0.0 && std::isfinite(play) ? play : 0.0;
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

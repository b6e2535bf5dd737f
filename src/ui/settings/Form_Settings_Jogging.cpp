// The Jogging page ("301 Control:Jogging"): the distance of a step jog, the
// keep-alive timeout of a continuous jog, the centre of the controller's jog
// potentiometer and the handwheel with its pulses per revolution, direction
// and seven step modes.
//
// A step mode row holds a check box (step distance when ticked, speed factor
// when not) and the value of that mode, stored as it is typed (no unit
// conversion); the value's label follows the check box.

#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <algorithm>
#include <cmath>
#include <iterator>

class Form_Settings_Jogging : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_Jogging(Form_Settings& owner);

    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

    // One handwheel step mode: the check box at the left of the row, the
    // mode's value with its own label further right.
    class MyHandwheelComponent : public MyBaseComp, public juce::Component
    {
    public:
        MyHandwheelComponent();
        void SetMode(bool stepDistance);

        MyRadioButton mode;
        MySlider value;
    };

private:
    MySlider step;
    MySlider timeout;
    MySeparatorH separator1;
    MyLabel keyboard;
    MySlider potCenter;
    MySeparatorH separator2;
    MyLabel handwheel;
    MyRadioButton enable;
    MySlider ppr;
    MyRadioButton reverse;
    MySeparatorH separator3;
    MyHandwheelComponent modes[7];
};

Form_Settings_Jogging::MyHandwheelComponent::MyHandwheelComponent()
{
    label.attachToComponent(this, true);
    mode.AddButton({}, false, true, 25);
    mode.setBounds(0, 0, 90, 22);
    addAndMakeVisible(mode);
    value.SetRange(0, 25, 0.001, 0.001, 25, 0);
    value.setBounds(150, 0, 120, 22);
    addAndMakeVisible(value);
}

void Form_Settings_Jogging::MyHandwheelComponent::SetMode(bool stepDistance)
{
    value.SetLabelText(stepDistance ? "Step Distance:" : "Speed Factor:");
}

namespace
{
// A slider value on the slider's decimals: stepping along the grid from the
// minimum leaves an error in the last digits.
double Shown(const MySliderBase& slider, double value)
{
    const double scale = std::pow(10.0, std::max(slider.GetDecimals(), 0));
    return std::round(value * scale) / scale;
}

const double kMinStep = 0.001; // millimetres
} // namespace

Form_Settings_Jogging::Form_Settings_Jogging(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Jogging"))
{
    const SettingsStruct& s = GetSettings();

    step.SetRange(0.001, 25, 0.001, 1, 25, 0.1);
    step.SetValue(ToDisplayUnits(s.jogStep));
    step.SetUnitText(GetUnitText());
    step.width = 150;
    AddRow(step, juce::translate("Step Distance:"), this);

    timeout.SetRange(1000, 30000, 1, 1000, 30000, 5000);
    timeout.SetValue(s.jogTimeout);
    timeout.SetUnitText("ms");
    timeout.width = 150;
    AddRow(timeout, juce::translate("Timeout:"), this);

    addAndMakeVisible(separator1);
    keyboard.SetText(juce::translate("Keyboard"));
    AddRow(keyboard, {}, this);

    // Centres above kJogPotCenterMax give no usable speed curve.
    potCenter.SetRange(kJogPotCenterMin, kJogPotCenterMax, 1, 1, 0, 167);
    potCenter.SetValue(s.jogPotCenter);
    potCenter.width = 150;
    AddRow(potCenter, juce::translate("PotCenter:"), this);

    addAndMakeVisible(separator2);
    handwheel.SetText(juce::translate("Handwheel"));
    AddRow(handwheel, {}, this);

    enable.AddButton("Enable", s.ioMPGEnabled != 0, false, 90);
    AddRow(enable, {}, this);

    ppr.SetRange(0, 6000, 1, 1, 6000, 100);
    ppr.SetValue(s.ioMPGPPR);
    ppr.width = 150;
    AddRow(ppr, juce::translate("PPR:"), this);
    reverse.width = 120;
    reverse.AddButton("Reverse", s.ioMPGReverse != 0, true, 150);
    reverse.SetIndent(170);
    reverse.SetVerticalOffset(-ppr.height - kGap);
    AddRow(reverse, {}, this);

    addAndMakeVisible(separator3);
    for (int i = 0; i < static_cast<int>(std::size(modes)); ++i)
    {
        MyHandwheelComponent& row = modes[i];
        const bool stepDistance = s.ioMPGMode[i] != 0;
        row.mode.SetToggleState(0, stepDistance);
        row.mode.SetListener(this);
        row.value.SetValue(s.ioMPGModeValue[i]);
        row.value.SetListener(this);
        row.SetMode(stepDistance);
        AddRow(row, juce::translate("Step Mode " + juce::String(i) + ":"), nullptr);
    }
}

void Form_Settings_Jogging::DoubleValueChanged(MyBaseComp* sender, double value)
{
    SettingsStruct& s = GetSettings();
    if (sender == &step)
        s.jogStep = std::max(FromDisplayUnits(Shown(step, value)), kMinStep);
    else if (sender == &timeout)
        s.jogTimeout = juce::roundToInt(value);
    else if (sender == &potCenter)
    {
        s.jogPotCenter = juce::roundToInt(value);
        ComputeJogPotConstants(s);
    }
    else if (sender == &ppr)
        s.ioMPGPPR = juce::roundToInt(value);
    else
        for (int i = 0; i < static_cast<int>(std::size(modes)); ++i)
            if (sender == &modes[i].value)
                s.ioMPGModeValue[i] = Shown(modes[i].value, value);
}

void Form_Settings_Jogging::ToggleChanged(MyBaseComp* sender, int, bool state, int)
{
    SettingsStruct& s = GetSettings();
    const int flag = state ? 1 : 0;
    if (sender == &enable)
        s.ioMPGEnabled = flag;
    else if (sender == &reverse)
        s.ioMPGReverse = flag;
    else
        for (int i = 0; i < static_cast<int>(std::size(modes)); ++i)
            if (sender == &modes[i].mode)
            {
                s.ioMPGMode[i] = flag;
                modes[i].SetMode(state);
            }
}

static SettingsPageListStore<Form_Settings_Jogging> joggingPage("301 Control:Jogging");

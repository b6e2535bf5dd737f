// The THC page ("302 Control:THC"): torch-height control: the axis the height
// correction moves, the controller input pins of the height controller
// (decrease, increase, OK), the correction range (a length, millimetres
// stored, display units shown) and the correction speed.
//
// Drop-down ids: the axis "---" 1 (stored -1), X to W 10 to 18 (axis index
// + 10); a pin "---" 1 (stored 0), pins 1 to 8 as 1001 to 1008.

#include "core/AxisTables.h"
#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <algorithm>
#include <cmath>

class Form_Settings_THC : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_THC(Form_Settings& owner);

    void IntValueChanged(MyBaseComp* sender, int value) override;
    void DoubleValueChanged(MyBaseComp* sender, double value) override;

private:
    void AddPin(MyComboBox& box, int value, const juce::String& label);
    void AddLength(MySlider& slider, double interval, double mm, const juce::String& label);
    // The millimetres of a slider value, taken on the slider's decimals.
    double ToMillimetres(const MySliderBase& slider, double value) const;

    MyComboBox axis;
    MyComboBox decPin, incPin, okPin;
    MySlider rangeMin, rangeMax;
    MySlider speed;
};

void Form_Settings_THC::AddPin(MyComboBox& box, int value, const juce::String& label)
{
    box.addItem(juce::translate("---"), 1);
    for (int pin = 1; pin <= 8; ++pin)
        box.addItem(juce::String(pin), pin + 1000);
    box.SetSelectedId(value < 1 ? 1 : value + 1000);
    box.width = 80;
    AddRow(box, label, this);
}

void Form_Settings_THC::AddLength(MySlider& slider, double interval, double mm, const juce::String& label)
{
    slider.SetRange(-1000000, 1000000, interval, 1, 1000, 0);
    slider.SetValue(ToDisplayUnits(mm));
    slider.SetUnitText(GetUnitText());
    slider.width = 120;
    AddRow(slider, label, this);
}

double Form_Settings_THC::ToMillimetres(const MySliderBase& slider, double value) const
{
    // Stepping along the grid from the minimum leaves an error in the last
    // digits; the value shown is the value meant.
    const double scale = std::pow(10.0, std::max(slider.GetDecimals(), 0));
    return FromDisplayUnits(std::round(value * scale) / scale);
}

Form_Settings_THC::Form_Settings_THC(Form_Settings& owner) : Form_SettingsBase(owner, juce::translate("THC"))
{
    const SettingsStruct& s = GetSettings();

    axis.addItem(juce::translate("---"), 1);
    for (int i = 0; i < 9; ++i)
        axis.addItem(juce::String::charToString(static_cast<juce::juce_wchar>(AxisLetter(i))), i + 10);
    axis.SetSelectedId(s.thcAxis < 0 ? 1 : s.thcAxis + 10);
    axis.width = 150;
    AddRow(axis, juce::translate("Axis:"), this);

    AddPin(decPin, s.thcPin[0], "Dec Pin:");
    incPin.SetIndent(200);
    incPin.SetVerticalOffset(-decPin.height - kGap);
    AddPin(incPin, s.thcPin[1], "Inc Pin:");
    AddPin(okPin, s.thcPin[2], "OK Pin:");

    AddLength(rangeMin, 0.001, s.thcRangeMin, juce::translate("Range Min:"));
    rangeMax.SetIndent(220);
    rangeMax.SetVerticalOffset(-rangeMin.height - kGap);
    AddLength(rangeMax, 0.0001, s.thcRangeMax, juce::translate("Max:"));

    speed.SetRange(1, 1000, 1, 1, 1000, 10);
    speed.SetValue(s.thcSpeed);
    speed.width = 120;
    AddRow(speed, juce::translate("Speed:"), this);
}

void Form_Settings_THC::IntValueChanged(MyBaseComp* sender, int value)
{
    SettingsStruct& s = GetSettings();
    const int pin = value <= 1000 ? 0 : value - 1000;
    if (sender == &axis)
        s.thcAxis = value < 10 ? -1 : value - 10;
    else if (sender == &decPin)
        s.thcPin[0] = pin;
    else if (sender == &incPin)
        s.thcPin[1] = pin;
    else if (sender == &okPin)
        s.thcPin[2] = pin;
}

void Form_Settings_THC::DoubleValueChanged(MyBaseComp* sender, double value)
{
    SettingsStruct& s = GetSettings();
    if (sender == &rangeMin)
        s.thcRangeMin = ToMillimetres(rangeMin, value);
    else if (sender == &rangeMax)
        s.thcRangeMax = ToMillimetres(rangeMax, value);
    else if (sender == &speed)
        s.thcSpeed = juce::roundToInt(value);
}

static SettingsPageListStore<Form_Settings_THC> thcPage("302 Control:THC");

// The Measure page ("502 Program Options:Measure"): the inputs of the two
// probe sensors, the probe's size and safe distances, the fixed tool-length
// sensor's position and the movable sensor's height, as the measuring and
// tool-length macros read them.

#include "settings/SettingsStruct.h"

#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

// Shows the stored probe and sensor values in drop-downs and sliders, built top to bottom in the
// constructor, and writes each change back to the settings as it is reported. FillPins and
// AddLength do the repeated setup, and the two callbacks find the field to store by comparing the
// sender's address with the member widgets. Pins travel as item ids offset by 1000, lengths as
// millimetres converted to display units and back. A new widget therefore needs both a line in the
// constructor and a branch in the matching callback, or its changes are dropped silently.
class Form_Settings_ProgramOptionsMeasure : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_ProgramOptionsMeasure(Form_Settings& owner);

    void IntValueChanged(MyBaseComp* sender, int value) override;
    void DoubleValueChanged(MyBaseComp* sender, double value) override;

    // Three sliders on one row (SettingsRowTriple), named after their axes
    // by the page.
    class MySlider3 : public SettingsRowTriple<MySlider>
    {
    public:
        explicit MySlider3(MyBaseComp::Listener* listener) : SettingsRowTriple<MySlider>(listener) {}
    };

private:
    // A sensor's input: "---" (id 1) or "1" to "8" (ids 1001 to 1008).
    static void FillPins(MyComboBox& box, int pin);
    // The stored length mm is converted for display, but minimum and defaultValue go to the slider
    // as given, without conversion.
    void AddLength(MySlider& slider, const juce::String& label, double minimum, double defaultValue, double mm);

    MyLabel sensor1Caption;
    MyComboBox sensor1Pin;
    MyLabel sensor2Caption;
    MyComboBox sensor2Pin;
    MySeparatorH sensorSeparator;
    MyLabel probeCaption;
    MySlider probeSizeXY, safeZ, safeXY;
    MySeparatorH probeSeparator;
    MyLabel fixedCaption;
    // The row takes the page as listener here, for all three of its sliders.
    MySlider3 sensorPosition{this};
    MySeparatorH fixedSeparator;
    MyLabel movableCaption;
    MySlider sizeZ;
};

void Form_Settings_ProgramOptionsMeasure::FillPins(MyComboBox& box, int pin)
{
    box.addItem(juce::translate("---"), 1);
    for (int p = 1; p <= 8; ++p)
        box.addItem(juce::String(p), p + 1000);
    // Pin 3 selects id 1003, and 0 or a negative pin selects "---". A pin above 8 gives id 0,
    // which matches no item, rather than passing for "---".
    box.SetSelectedId(pin <= 0 ? 1 : (pin <= 8 ? pin + 1000 : 0));
    box.width = 80;
}

void Form_Settings_ProgramOptionsMeasure::AddLength(MySlider& slider, const juce::String& label, double minimum,
                                                    double defaultValue, double mm)
{
    // The range is set before the value, so that the value meets these limits and not the slider's
    // earlier ones.
    slider.SetRange(minimum, 1000000, 0.0001, 1, 1000, defaultValue);
    // Counted from 0 (the same grid for these minimums): typed decimals stay exact.
    slider.SetGridOrigin(0.0);
    slider.SetValue(ToDisplayUnits(mm));
    slider.width = 120;
    slider.SetUnitText(GetUnitText());
    // The page is registered as listener here, so a slider added this way also needs a branch in
    // DoubleValueChanged.
    AddRow(slider, label, this);
}

Form_Settings_ProgramOptionsMeasure::Form_Settings_ProgramOptionsMeasure(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Measure"))
{
    const SettingsStruct& s = GetSettings();

    sensor1Caption.SetText(juce::translate("Sensor 1"));
    AddRow(sensor1Caption, {}, nullptr);
    // The settings count sensors from 0, so Sensor 1 is element 0 and Sensor 2 is element 1.
    FillPins(sensor1Pin, s.refSensorPin[0]);
    AddRow(sensor1Pin, "Input Pin:", this);
    sensor2Caption.SetText(juce::translate("Sensor 2"));
    AddRow(sensor2Caption, {}, nullptr);
    FillPins(sensor2Pin, s.refSensorPin[1]);
    AddRow(sensor2Pin, "Input Pin:", this);
    addAndMakeVisible(sensorSeparator);

    probeCaption.SetText(juce::translate("Probe Parameters"));
    AddRow(probeCaption, {}, nullptr);
    // The three probe lengths have a minimum of 0, so the sliders offer no negative size or
    // distance.
    AddLength(probeSizeXY, juce::translate("Probe Size XY:"), 0, 0, s.probeSensorSizeXY);
    AddLength(safeZ, juce::translate("Safe Z Distance:"), 0, 3, s.probeSensorDistZ);
    AddLength(safeXY, juce::translate("Safe XY Distance:"), 0, 10, s.probeSensorDistXY);
    addAndMakeVisible(probeSeparator);

    fixedCaption.SetText(juce::translate("Fixed Sensor"));
    AddRow(fixedCaption, {}, nullptr);
    static const char* const kAxes[3] = {"X:", "Y:", "Z:"};
    for (int i = 0; i < 3; ++i)
    {
        MySlider& slider = sensorPosition.items[i];
        slider.SetLabelText(kAxes[i]);
        // A position may lie on either side of zero, so the range is symmetric. These sliders are
        // set up by hand because AddLength would give each one a row of its own.
        slider.SetRange(-1000000, 1000000, 0.0001, 1, 1000, 0);
        slider.SetGridOrigin(0.0);
        slider.SetValue(ToDisplayUnits(s.probeSensorPos[i]));
    }
    // The three sliders share one row and already have their listener, hence the nullptr.
    AddRow(sensorPosition, juce::translate("Sensor Position:"), nullptr);
    addAndMakeVisible(fixedSeparator);

    movableCaption.SetText(juce::translate("Movable Sensor"));
    AddRow(movableCaption, {}, nullptr);
    // Unlike the probe lengths above, this one accepts negative values.
    AddLength(sizeZ, juce::translate("Size Z:"), -1000000, 1.6, s.probeSensorSizeZ);
}

void Form_Settings_ProgramOptionsMeasure::IntValueChanged(MyBaseComp* sender, int value)
{
    // Id 1005 becomes pin 5. Id 1, the "---" item, becomes 0, which FillPins shows as "---" again
    // when the page is next built.
    const int pin = value > 1000 ? value - 1000 : 0;
    if (sender == &sensor1Pin)
        GetSettings().refSensorPin[0] = pin;
    else if (sender == &sensor2Pin)
        GetSettings().refSensorPin[1] = pin;
}

void Form_Settings_ProgramOptionsMeasure::DoubleValueChanged(MyBaseComp* sender, double value)
{
    SettingsStruct& s = GetSettings();
    // Converted once before the sender is known, which works because every slider on this page
    // holds a length. A slider for an angle or a count would have to use value instead.
    const double mm = FromDisplayUnits(value);
    // The single sliders are tested first, and what remains is looked up among the three position
    // sliders. A sender that matches none changes nothing.
    if (sender == &probeSizeXY)
        s.probeSensorSizeXY = mm;
    else if (sender == &safeZ)
        s.probeSensorDistZ = mm;
    else if (sender == &safeXY)
        s.probeSensorDistXY = mm;
    else if (sender == &sizeZ)
        s.probeSensorSizeZ = mm;
    else
        for (int i = 0; i < 3; ++i)
            if (sender == &sensorPosition.items[i])
                s.probeSensorPos[i] = mm;
}

// Connects the page to the list under this name during static initialisation, as nothing outside
// this .cpp can name the class.
static SettingsPageListStore<Form_Settings_ProgramOptionsMeasure> measurePage("502 Program Options:Measure");

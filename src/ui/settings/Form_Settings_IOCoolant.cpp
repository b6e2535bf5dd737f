// The Coolant page ("402 Input/Output:Coolant"): the output pins of mist and
// flood coolant, drop-down items "---" (id 10, no pin) and "1" to "8"
// (id pin + 10).

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MyWidgets.h"

// Data goes two ways: the constructor shows the stored pins in the two boxes, and IntValueChanged
// writes a choice straight back into the settings struct, with no separate apply step in this
// class.
class Form_Settings_IOCoolant : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_IOCoolant(Form_Settings& owner);

    void IntValueChanged(MyBaseComp* sender, int value) override;

private:
    void AddPin(MyLabel& heading, const juce::String& headingText, MyComboBox& box, int value,
                const juce::String& label);

    MyLabel mist, flood;
    MyComboBox mistPin, floodPin;
};

// Adds the heading row, then the box row. The offset of 10 gives pin 0 a usable id, since a JUCE
// combo box keeps id 0 for "nothing selected". A stored 3 selects id 13, shown as "3", and a
// stored 0 selects id 10, shown as "---".
void Form_Settings_IOCoolant::AddPin(MyLabel& heading, const juce::String& headingText, MyComboBox& box, int value,
                                     const juce::String& label)
{
    heading.SetText(headingText);
    AddRow(heading, {}, this);
    box.addItem(juce::translate("---"), 10);
    for (int pin = 1; pin <= 8; ++pin)
        box.addItem(juce::String(pin), pin + 10);
    box.SetSelectedId(value + 10);
    box.width = 80;
    AddRow(box, label, this);
}

Form_Settings_IOCoolant::Form_Settings_IOCoolant(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Coolant"))
{
    const SettingsStruct& s = GetSettings();
    AddPin(mist, juce::translate("Mist"), mistPin, s.ioOutputMistPin, juce::translate("Output Pin - Mist:"));
    AddPin(flood, juce::translate("Flood"), floodPin, s.ioOutputFloodPin, juce::translate("Output Pin - Flood:"));
}

void Form_Settings_IOCoolant::IntValueChanged(MyBaseComp* sender, int value)
{
    // Undoes the offset of AddPin: id 13 gives pin 3. Id 10 and anything below it give 0, so a
    // negative pin is never stored.
    const int pin = value <= 10 ? 0 : value - 10;
    if (sender == &mistPin)
        GetSettings().ioOutputMistPin = pin;
    else if (sender == &floodPin)
        GetSettings().ioOutputFloodPin = pin;
}

static SettingsPageListStore<Form_Settings_IOCoolant> coolantPage("402 Input/Output:Coolant");

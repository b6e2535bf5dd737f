// The Control page ("30 Control"): the controller's emergency-stop and error
// inputs, each with an enable and an invert flag.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MyWidgets.h"

// Fills two rows of check boxes from the settings when it is built, and writes each later toggle
// back as 0 or 1. Both rows report to the same handler, which finds the matching setting from the
// row that sent the report and the position of the button in it. The order in which the
// constructor adds the buttons therefore has to agree with the indexes in the handler.
class Form_Settings_Control : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_Control(Form_Settings& owner);

    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

private:
    MyRadioButton eStop;
    MySeparatorH separator1;
    MyRadioButton error;
    MySeparatorH separator2;
};

Form_Settings_Control::Form_Settings_Control(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Control"))
{
    const SettingsStruct& s = GetSettings();
    eStop.AddButton("Enable", s.ioEStopEnabled != 0, false, 90);
    eStop.AddButton("Invert", s.ioEStopInvert != 0, false, 90);
    AddRow(eStop, juce::translate("E-Stop Pin:"), this);
    addAndMakeVisible(separator1);
    error.AddButton("Enable", s.ioErrorEnabled != 0, false, 90);
    error.AddButton("Invert", s.ioErrorInvert != 0, false, 90);
    AddRow(error, juce::translate("Error Pin:"), this);
    addAndMakeVisible(separator2);
}

void Form_Settings_Control::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    SettingsStruct& s = GetSettings();
    // Stays null for an unknown sender or an index above 1, and then nothing is written. For
    // example, index 1 from the error row selects ioErrorInvert.
    int* key = nullptr;
    if (sender == &eStop)
        key = index == 0 ? &s.ioEStopEnabled : index == 1 ? &s.ioEStopInvert : nullptr;
    else if (sender == &error)
        key = index == 0 ? &s.ioErrorEnabled : index == 1 ? &s.ioErrorInvert : nullptr;
    if (key != nullptr)
        *key = state ? 1 : 0;
}

static SettingsPageListStore<Form_Settings_Control> controlPage("30 Control");

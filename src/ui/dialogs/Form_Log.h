#pragma once
// The log window's content: an action drop-down (clear the log, or show the
// computer, device or USB report in place of the log's text) over the
// lines of the log, which the window follows while it is open (MainForm
// appends and clears them). Message thread only.

#include "ui/dialogs/Form_LogView.h"
#include "ui/toolkit/MyWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

class Form_Log : public juce::Component, public MyBaseComp::Listener
{
public:
    // Filled with the given lines, each followed by a line end (text that is
    // not UTF-8 is read as Latin-1).
    explicit Form_Log(const std::vector<std::string>& lines);

    // Adds the text and a line end at the end of the shown text.
    void AppendLog(const std::string& text);
    // Empties the text.
    void ClearLog();

    juce::String GetText() const { return view.GetText(); }
    Form_LogView& GetView() { return view; }
    MyComboBox& GetActions() { return actions; }

    // The reports the log window shows (and the profile backup stores), each
    // one text: the computer and program report, the connected controller's
    // identity and counters, the USB and HID devices.
    static juce::String ShowComputerInfo();
    static juce::String ShowDeviceInfo();
    static juce::String ListUSBDevices();
    // Parts of the computer report.
    static juce::String DisplaysReport();
    static juce::String NetworkAddresses();
    static juce::String NetworkAdapters();

    void IntValueChanged(MyBaseComp* sender, int value) override;
    void DoubleValueChanged(MyBaseComp* sender, double value) override {}
    void resized() override;

private:
    MyComboBox actions;
    Form_LogView view;
};

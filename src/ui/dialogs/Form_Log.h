#pragma once
// The log window's content: a read-only text of the log lines, one per line,
// which follows the log while the window is open (MainForm appends and
// clears it). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

class Form_Log : public juce::Component
{
public:
    // Filled with the given lines (text that is not UTF-8 is read as Latin-1).
    explicit Form_Log(const std::vector<std::string>& lines);

    // Appends one line at the end.
    void AppendLog(const std::string& text);
    // Empties the text.
    void ClearLog();

    juce::String GetText() const { return text.getText(); }

    // The reports the log window shows, each as one text: the computer and
    // program report, the connected controller's identity and counters, the
    // USB and HID devices. Empty until the log window's reports come.
    static juce::String ShowComputerInfo() { return {}; }
    static juce::String ShowDeviceInfo() { return {}; }
    static juce::String ListUSBDevices() { return {}; }

    void resized() override;

private:
    juce::TextEditor text;
};

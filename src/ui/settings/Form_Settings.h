#pragma once
// The settings window's content. It works on a copy of the settings record
// that its opener owns; nothing reaches gSettings until the opener applies
// the copy. "OK" closes the enclosing MyDocumentWindow with 2, "Cancel" with
// 1; outside such a window the buttons do nothing. The settings pages come
// as rows of this form. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

struct SettingsStruct;

class Form_Settings : public juce::Component, private juce::Button::Listener
{
public:
    explicit Form_Settings(SettingsStruct& copy);
    ~Form_Settings() override;

    // The copy being edited.
    SettingsStruct& GetSettings() { return settings; }

    juce::TextButton& GetOkButton() { return ok; }
    juce::TextButton& GetCancelButton() { return cancel; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked(juce::Button* button) override;

    SettingsStruct& settings;
    juce::TextButton ok;
    juce::TextButton cancel;
};

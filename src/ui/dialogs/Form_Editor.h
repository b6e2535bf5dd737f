#pragma once
// The G-code editor's content: the loaded program's text, shown read-only.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class Form_Editor : public juce::Component
{
public:
    Form_Editor();

    // Shows the program text of gProgram (a very long program ends with the
    // program list's memory-limit line).
    void LoadText();

    juce::String GetText() const { return text.getText(); }
    bool IsReadOnly() const { return text.isReadOnly(); }

    void resized() override;

private:
    juce::TextEditor text;
};

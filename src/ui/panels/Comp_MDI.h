#pragma once
// The program panel's manual-data-input line, as far as it acts: a text that
// begins with "/" runs the command whose text alias it names; any other text
// runs as G-code through the motion engine and joins the history.

#include <juce_core/juce_core.h>

class Comp_MDI
{
public:
    Comp_MDI() = default;
    virtual ~Comp_MDI() = default;
    Comp_MDI(const Comp_MDI&) = delete;
    Comp_MDI& operator=(const Comp_MDI&) = delete;

    // Message thread. "/alias": the command of that alias, when enabled.
    // Otherwise G-code: an alert when no controller is connected, its
    // firmware is not accepted, the engine cannot take code now or the text
    // fails the program check; else the engine runs it.
    virtual void ExecuteLine(const juce::String& text);

    // Adds a line to the input history unless it equals one of the three
    // newest entries; id is the command it names (0 for G-code).
    virtual void AddToHistory(const juce::String& text, int id);
    // Text typed elsewhere that belongs in the input line: appended to it.
    virtual void ForwardKey(const juce::String& text) { line += text; }

    // The lines run, oldest first.
    const juce::StringArray& GetHistory() const { return history; }
    void ClearHistory() { history.clear(); }
    // The input line's text.
    const juce::String& GetLineText() const { return line; }
    void SetLineText(const juce::String& text) { line = text; }

private:
    juce::StringArray history;
    juce::String line;
};

// The input history kept between runs.
void LoadMDIHistory();
void SaveMDIHistory();

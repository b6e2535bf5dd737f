#pragma once
// The small entry box that pops up beside a position panel or the jog panel
// (as the content of a call-out box the owner launches): a caption naming
// the axis and the command, and an entry field pre-filled with the current
// value. The field holds what the operator types. Return without a modifier
// checks the text as every number field reads it (ReadNumberText; an
// arithmetic expression with displayDoEval): a text that reads sends a change
// message, and the owner then reads the value, runs its command and closes
// the box; a text that does not is refused: the field gets its first text
// back, selected, the caption says why in red and nothing is sent. The
// editor itself runs nothing. Message thread only.

#include "ui/toolkit/MyWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Comp_Panel_Editor : public juce::Component,
                          public juce::ChangeBroadcaster,
                          public juce::TextEditor::Listener,
                          public juce::KeyListener
{
public:
    class PanelTextEditor : public juce::TextEditor
    {
    };

    // axisRow: the position row (0 to 8) whose axis the value is for, -1 for
    // none; commandId: the command the owner runs with the value.
    Comp_Panel_Editor(int axisRow, int commandId, const juce::String& initialText);
    ~Comp_Panel_Editor() override;

    juce::String GetText() const { return entry.getText(); }
    int GetAxisRow() const { return axisRow; }
    int GetCommandId() const { return commandId; }
    juce::String GetCaption() const { return caption.getText(); }
    // The value of the field's text (ReadNumberText with displayDoEval);
    // false, value untouched, for a text that is refused.
    bool ReadValue(double& value) const;
    // True from a refused Return until the operator types again.
    bool IsRefusalShown() const { return refusalShown; }
    PanelTextEditor& GetEntry() { return entry; }
    // Dismisses the call-out box that holds the editor (asynchronously);
    // nothing outside one.
    void Close();

    void textEditorTextChanged(juce::TextEditor& editor) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged(bool isKeyDown, juce::Component* origin) override;
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;

private:
    void FitEntry();
    void ShowRefusal(bool on, const juce::String& message = {});

    int axisRow = -1;
    int commandId = 0;
    MyLabel caption;
    juce::String captionText;
    juce::Colour captionColour;
    PanelTextEditor entry;
    juce::Rectangle<int> entryArea;
    bool firstChangePending = true;
    juce::String initialText;
    bool refusalShown = false;
};

#pragma once
// The small entry box that pops up beside a position panel or the jog panel
// (as the content of a call-out box the owner launches): a caption naming
// the axis and the command, and an entry field pre-filled with the current
// value. The field holds what the operator types. Return without a modifier
// checks the text as every number field reads it (ReadNumberText; an
// arithmetic expression with displayDoEval) and against the limits the owner
// gave (SetLimits: a range, whole numbers): a text that reads and meets them
// sends a change message, and the owner then reads the value, runs its
// command and closes the box; any other is refused: the field gets its first
// text back, selected, the caption says why in red and nothing is sent. The
// editor itself runs nothing.
//
// The call-out box it opens in is dark in every colour set: the caption, the
// field and a refusal's reason are written in light colours there. Message
// thread only.

#include "ui/toolkit/MyWidgets.h"
#include "ui/toolkit/NumberText.h"

#include <juce_gui_basics/juce_gui_basics.h>

class WindowKind;

// The kind of the call-out box an editor opens in (WindowKinds.h): its owner
// marks the box.
extern const WindowKind kPanelEditorWindow;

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
    // What a value must meet besides reading as a number; by default any
    // number.
    void SetLimits(const NumberFieldLimits& limits) { this->limits = limits; }
    const NumberFieldLimits& GetLimits() const { return limits; }
    // The value of the field's text (ReadNumberText with displayDoEval)
    // within the limits; false, value untouched, for a text that is refused
    // (with the reason in *refusal when given).
    bool ReadValue(double& value, juce::String* refusal = nullptr) const;
    // The colour of the caption and the field: the colour set's text
    // colour, except in a call-out box (dark in every colour set), where a
    // dark text colour gives way to white.
    juce::Colour TextColour() const;
    bool IsOnCallOut() const;
    // True from a refused Return until the operator types again.
    bool IsRefusalShown() const { return refusalShown; }
    PanelTextEditor& GetEntry() { return entry; }
    // Dismisses the call-out box that holds the editor (asynchronously);
    // nothing outside one.
    void Close();

    void textEditorTextChanged(juce::TextEditor& editor) override;
    void parentHierarchyChanged() override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged(bool isKeyDown, juce::Component* origin) override;
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;

private:
    void FitEntry();
    void ShowRefusal(bool on, const juce::String& message = {});
    // The caption's and the field's colours for where the editor is.
    void ApplyTextColours();
    juce::Colour RefusalColour() const;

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
    NumberFieldLimits limits;
};

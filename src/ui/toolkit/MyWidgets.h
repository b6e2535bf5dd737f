#pragma once
// The row widgets on the MyBaseComp base: separators, a heading label, a
// read-only text box, single- and multi-line text fields, a drop-down, a row
// of toggle buttons, a colour picker, a push button, and IPv4 and MAC address
// fields. Forms create them as members, fill them with the setters below
// (which never notify) and hear the user's changes through MyBaseComp::Listener.
//
// Each constructor attaches the name label to the left of the widget's own
// component; no widget places its unit label. Message thread only.

#include "ui/toolkit/MyBaseComp.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdint>

// Two horizontal lines across the row: colour role 10 at y 0, role 11 at y 1.
class MySeparatorH : public MyBaseComp, public juce::Component
{
public:
    MySeparatorH();
    void paint(juce::Graphics& g) override;
};

// Two vertical lines down the row: colour role 10 at x 0, role 11 at x 1.
class MySeparatorV : public MyBaseComp, public juce::Component
{
public:
    MySeparatorV();
    void paint(juce::Graphics& g) override;
};

// A heading: 14 points bold, text colour role 12 at alpha 0.9.
class MyLabel : public MyBaseComp, public juce::Label
{
public:
    MyLabel();
    void SetText(const juce::String& text);
};

// Read-only multi-line text with word wrap (explanations), 44 pixels high.
class MyTextBox : public MyBaseComp, public juce::TextEditor
{
public:
    MyTextBox();
    void SetText(const juce::String& text);
};

// A single-line text field; reports TextChanged with the whole text after
// every edit.
class MyTextEditor : public MyBaseComp, public juce::TextEditor, public juce::TextEditor::Listener
{
public:
    MyTextEditor();
    void SetText(const juce::String& text);
    void textEditorTextChanged(juce::TextEditor& editor) override;
};

// A multi-line text field with scroll bars, 88 pixels high; reports like MyTextEditor.
class MyTextMulti : public MyBaseComp, public juce::TextEditor, public juce::TextEditor::Listener
{
public:
    MyTextMulti();
    void SetText(const juce::String& text);
    void textEditorTextChanged(juce::TextEditor& editor) override;
};

// A drop-down; reports IntValueChanged with the selected item's id (0 when the
// shown text matches no item). Items are added with the drop-down's own operations.
class MyComboBox : public MyBaseComp, public juce::ComboBox, public juce::ComboBox::Listener
{
public:
    MyComboBox();
    void SetSelectedId(int id);
    int GetSelectedId() const;
    void comboBoxChanged(juce::ComboBox* box) override;
};

// A row of toggle buttons: radio buttons when built from exclusive calls and
// holding two or more, else independent check boxes. Reports ToggleChanged
// (index, new state, number of buttons); in a radio group the button that
// turns off reports before the one that turns on.
class MyRadioButton : public MyBaseComp, public juce::Component, public juce::Button::Listener
{
public:
    MyRadioButton();
    ~MyRadioButton() override;

    // Adds a button at x = count * width (the row's own width, when positive,
    // is each button's width) and decides the grouping of the whole row again.
    void AddButton(const juce::String& text, bool initialState, bool exclusive, int buttonWidth);
    // Out-of-range indices are ignored (set) or read as false (get).
    void SetToggleState(int index, bool state);
    bool GetToggleState(int index) const;

    void buttonClicked(juce::Button* button) override;

private:
    juce::OwnedArray<juce::ToggleButton> buttons;
    int radioGroupId;
};

// A colour swatch and a star button that opens a colour selector in a call-out
// box. Each change message of the selector sets the swatch and reports
// IntValueChanged with the colour as ARGB (alpha in the top byte).
class MyColorPicker : public MyBaseComp,
                      public juce::Component,
                      public juce::Button::Listener,
                      public juce::ChangeListener
{
public:
    MyColorPicker();
    ~MyColorPicker() override;

    void SetColour(uint32_t argb);
    void SetColour(juce::Colour colour);

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    MyTextEditor swatch;
    juce::DrawableButton pickerButton;
    // Selectors opened by this row (owned by their call-out boxes); the row
    // stops listening to those still open when it is destroyed.
    juce::Array<juce::Component::SafePointer<juce::ColourSelector>> selectors;
};

// A push button of 80 by 25 pixels at the row's top left; reports Clicked.
// The row is as tall as the button (25 pixels), so that its border shows.
class MyButton : public MyBaseComp, public juce::Component, public juce::Button::Listener
{
public:
    MyButton();
    void SetText(const juce::String& text);
    void buttonClicked(juce::Button* button) override;

private:
    juce::TextButton button;
};

// A bubble holding one line of bold text, written in the tooltip's text
// colour as the colours of `colourSource` (by default the bubble) give it.
class MyTextBubble : public juce::BubbleComponent
{
public:
    explicit MyTextBubble(juce::Component* colourSource = nullptr);
    void SetText(const juce::String& newText) { text = newText; }
    const juce::String& GetText() const { return text; }

    void getContentSize(int& w, int& h) override;
    void paintContent(juce::Graphics& g, int w, int h) override;

private:
    juce::Component* colourSource;
    juce::Font font;
    juce::String text;
};

// The short message beside a field whose typed text was refused: a bubble
// in the field's window, above or below the field, for a few seconds (as the
// value box shows its own). The owner keeps it as a member; it takes itself
// out of the window when hidden or destroyed.
class MyFieldMessage : public MyTextBubble, private juce::Timer
{
public:
    MyFieldMessage();
    ~MyFieldMessage() override;

    // Shows the text beside the field, in place of what was shown, for ms
    // milliseconds. A field in no window shows nothing.
    void Show(juce::Component& field, const juce::String& text, int ms = 4000);
    // Takes the message away now.
    void Hide();
    bool IsShown() const { return isVisible() && getParentComponent() != nullptr; }

private:
    void timerCallback() override;
};

// Four decimal fields of an IPv4 address (first number in the low byte).
// Every edit holds the field to 0..255 and, when the address changed,
// reports IntValueChanged with the whole address. An emptied field changes
// nothing; it shows its byte again when it loses the focus or on Return.
// The fields appear with the first SetAddress.
class MyIPComponent : public MyBaseComp, public juce::Component, public juce::TextEditor::Listener
{
public:
    MyIPComponent();
    void SetAddress(int address);
    int GetAddress() const;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;

private:
    MyTextEditor fields[4];
    int lastAddress = 0; // the address set or last reported
};

// Six hexadecimal fields of a MAC address (first byte in the low byte; the two
// top bytes are 0). Every edit holds the field to 00..FF and, when the
// address changed, reports UInt64ValueChanged with the whole address. An
// emptied field changes nothing; it shows its byte again when it loses the
// focus or on Return.
class MyMACComponent : public MyBaseComp, public juce::Component, public juce::TextEditor::Listener
{
public:
    MyMACComponent();
    void SetAddress(uint64_t address);
    uint64_t GetAddress() const;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;

private:
    MyTextEditor fields[6];
    uint64_t lastAddress = 0; // the address set or last reported
};

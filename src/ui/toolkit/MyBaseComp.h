#pragma once
// The part every row widget shares: the row's preferred size, its name label
// (left of the widget) and unit label, an indent and a vertical offset for the
// form's layout, and the one listener through which the widget reports the
// user's changes to its form.
//
// MyBaseComp is a mixin: a widget derives from MyBaseComp first, then from a
// JUCE component class (and perhaps JUCE listener interfaces). It has no
// virtual operations. A form identifies the sender of a callback by comparing
// the MyBaseComp pointer it receives with the MyBaseComp parts of its widgets.
//
// Widgets report only what the user does (typing, clicking, choosing,
// dragging, turning the wheel); their own setters never notify. Message
// thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class MyBaseComp
{
public:
    // Every callback's first argument is the reporting widget's MyBaseComp part.
    // The defaults do nothing, so a form overrides only what its widgets send.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // MyButton: its push button was clicked.
        virtual void Clicked(MyBaseComp* sender) {}
        // MyComboBox: the selected item's id; MyColorPicker: the colour as ARGB;
        // MyIPComponent: the IPv4 address, first number in the low byte.
        virtual void IntValueChanged(MyBaseComp* sender, int value) {}
        // MySlider: the new value.
        virtual void DoubleValueChanged(MyBaseComp* sender, double value) {}
        // MyTextEditor, MyTextMulti: the whole text after the edit.
        virtual void TextChanged(MyBaseComp* sender, const juce::String& text) {}
        // MyRadioButton: the clicked button's index, its new state, the number of buttons.
        virtual void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) {}
        // MyMACComponent: the MAC address, first byte in the low byte.
        virtual void UInt64ValueChanged(MyBaseComp* sender, uint64_t value) {}
    };

    MyBaseComp();
    MyBaseComp(const MyBaseComp&) = delete;
    MyBaseComp& operator=(const MyBaseComp&) = delete;

    // Texts are set without notification.
    void SetLabelText(const juce::String& text);
    void SetUnitText(const juce::String& text);
    juce::String GetLabelText() const;
    juce::String GetUnitText() const;

    // The label components, for a form that adds or places them itself.
    juce::Label* GetLabel() { return &label; }
    juce::Label* GetUnitLabel() { return &unitLabel; }

    // Null stops the reports. Not owned: the form outlives its widgets.
    void SetListener(Listener* newListener) { listener = newListener; }
    Listener* GetListener() const { return listener; }

    void SetIndent(int pixels) { indent = pixels; }
    int GetIndent() const { return indent; }
    void SetVerticalOffset(int pixels) { verticalOffset = pixels; }
    int GetVerticalOffset() const { return verticalOffset; }

    // 0: the widget takes the whole widget column; > 0: its width in pixels
    // (the layout puts the unit label to its right).
    int width = 0;
    // The row's height in pixels.
    int height = 22;

protected:
    // Widgets are destroyed through their JUCE component part.
    ~MyBaseComp() = default;

    juce::Label label;     // name label, centred-right
    juce::Label unitLabel; // unit label, 12 points, centred-left
    int indent = 0;
    int verticalOffset = 0;
    Listener* listener = nullptr;
};

#pragma once
// Gives the keyboard back to the program when a window of it that held the
// keyboard goes away (a dialog, the settings window, an alert, a pop-up).
//
// A window manager hands the keyboard focus to another window when the
// focused one closes. Without one, the X server gives it to the root window,
// and the keys go to whatever window the pointer is over, or nowhere: the
// stop key would not reach the machine, and the keyboard jog (which needs
// the focus) would not start. So when the focus of the program ends up
// nowhere because the window that held it closed or was hidden, the modal
// window in front (if any) or else the main window takes it.
//
// When the program loses the focus to another application, the window that
// held it is still there, and nothing is taken back. When a component lets
// the focus go inside a window that keeps the server's focus (a text box on
// Return), that window stays the one whose closing hands the keyboard back.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class KeyboardHandBack : private juce::FocusChangeListener
{
public:
    // main: the window that takes the keyboard when no modal window is open.
    explicit KeyboardHandBack(juce::Component& main);
    ~KeyboardHandBack() override;
    KeyboardHandBack(const KeyboardHandBack&) = delete;
    KeyboardHandBack& operator=(const KeyboardHandBack&) = delete;

private:
    void globalFocusChanged(juce::Component* focused) override;

    juce::Component& main;
    // The top-level window of the component that last held the focus.
    juce::Component::SafePointer<juce::Component> lastWindow;
    bool lastWindowKnown = false;
};

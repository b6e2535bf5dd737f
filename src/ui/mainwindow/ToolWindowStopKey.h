#pragma once
// The emergency stop's key also stops the machine while a tool window or a
// dialog of the program holds the keyboard (the log, the G-code editor, the
// transformation, position and tool-table dialogs, the import options): the
// main window, the manual data input and the jog pad handle it themselves,
// but keys typed in another top-level window never reach them.
//
// Whenever a component of such a window takes the keyboard focus, this
// listener joins its key listeners, which hear a key before the component
// does (a text box would otherwise take Escape for itself). The settings
// window is left alone: its shortcut cells take every key as a new shortcut.
// Alert windows keep their own keys. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ToolWindowStopKey : private juce::FocusChangeListener, private juce::KeyListener
{
public:
    // main: the main window, which handles the key itself.
    explicit ToolWindowStopKey(juce::Component& main);
    ~ToolWindowStopKey() override;
    ToolWindowStopKey(const ToolWindowStopKey&) = delete;
    ToolWindowStopKey& operator=(const ToolWindowStopKey&) = delete;

private:
    void globalFocusChanged(juce::Component* focused) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

    juce::Component& main;
    // The components this listener was added to, for its removal.
    std::vector<juce::Component::SafePointer<juce::Component>> listenedTo;
};

#pragma once
// The keys of the commands that stop the machine (the emergency stop, the
// Stop and the Pause) act also while another window of the program holds the
// keyboard: a tool window (the log, the G-code editor), a dialog (the tool
// table, the transformation, position and import dialogs, a program's own
// dialog), the settings window, an alert or a warning, a pop-up beside a
// panel, a menu. The main window, the input line, its history and the jog
// pad handle them themselves, but keys typed in another top-level window
// never reach them.
//
// Whenever a component of such a window takes the keyboard focus, this
// listener joins its key listeners, which hear a key before the component
// does (a text box would otherwise take Escape or Backspace for itself), and
// those of its window, which hears the keys JUCE hands a modal window while
// the keyboard is still with a window behind it. A menu takes no keyboard
// focus but gets the keys while it is open: the listener joins every modal
// window after each press and release of a mouse button (which opens the
// menus). What a key does there:
// - The emergency stop's key stops at once, before a text box can take it.
//   Where it is a key of the window itself (an alert's, a pop-up's or a
//   menu's Escape, which answers or closes it) the window keeps it, and the
//   stop runs beside it while the machine is busy; it never releases a stop
//   that holds there (an engine alert's Escape raises the stop as its
//   answer).
// - The Stop's and the Pause's keys run their command while it is enabled
//   (the machine busy: behind a dialog the Pause only holds, it resumes
//   nothing). A text box keeps the keys it types and edits with, Backspace
//   and Delete only while it holds text (in an empty box they delete
//   nothing, but the repeats of a held one that emptied the box run
//   nothing); an alert, a pop-up or a menu keeps Return, Escape, Space, the
//   arrows and its buttons' keys.
// - A shortcut cell of the settings window being set takes every key
//   (StopControls::TakesEveryKey).
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ToolWindowStopKey : private juce::FocusChangeListener, private juce::KeyListener, private juce::MouseListener
{
public:
    // main: the main window, which handles the keys itself.
    explicit ToolWindowStopKey(juce::Component& main);
    ~ToolWindowStopKey() override;
    ToolWindowStopKey(const ToolWindowStopKey&) = delete;
    ToolWindowStopKey& operator=(const ToolWindowStopKey&) = delete;

private:
    void globalFocusChanged(juce::Component* focused) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    // A key's release ends the hold of a key that deleted.
    bool keyStateChanged(bool isKeyDown, juce::Component* origin) override;
    void Listen(juce::Component& component);
    void ListenToModalWindows();
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    juce::Component& main;
    // Backspace or Delete (a stop key) deleted in a text box and is still
    // held: its repeats in the box it emptied run nothing. 0 when none.
    int deletingKey = 0;
    // The components this listener was added to, for its removal.
    std::vector<juce::Component::SafePointer<juce::Component>> listenedTo;
};

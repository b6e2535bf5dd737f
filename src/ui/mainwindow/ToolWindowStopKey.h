#pragma once
// The keys of the commands that stop the machine (the emergency stop, the
// Stop and the Pause) act also while another window of the program holds the
// keyboard: a tool window (the log, the G-code editor), a dialog (the tool
// table, the transformation, position and import dialogs, a program's own
// dialog), the settings window, an alert or a warning, the About picture, a
// pop-up beside a panel, a menu. The main window, the input line, its history
// and the jog pad handle them themselves, but keys typed in another top-level
// window never reach them.
//
// The listener joins every window of the program on the desktop but the main
// one, at each change of the keyboard focus and each press and release of a
// mouse button (which opens the menus), whether the window takes the focus
// or not; and the component that takes the focus, whose listeners hear a key
// before the component does (a text box would otherwise take Escape or
// Backspace for itself). A window added later is reached as these are. What
// a key does there is the one rule of the stop controls (app/StopRule.h),
// judged when it is pressed:
// - The emergency stop's key stops at once, before a text box can take it,
//   and from here it only engages. Where it is a key of the window itself (an
//   alert's, a pop-up's or a menu's Escape, which answers or closes it) the
//   window keeps it, and the stop goes with it only while the machine moves.
// - The Stop's and the Pause's keys run their command while it is enabled
//   (the machine busy); from here the Pause holds a moving job and resumes
//   none. A text box keeps the keys it types and edits with, Backspace and
//   Delete only while it holds text (in an empty box they delete nothing, but
//   the repeats of a held one that emptied the box run nothing); an alert, a
//   pop-up or a menu keeps Return, Escape, Space, the arrows and its
//   buttons' keys.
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

    // A window of the program stands above the main one now: a box, a
    // dialog, a menu or a pop-up holds the modal state, or another window of
    // the program has the server's keyboard focus (the window's answer to
    // StopRule::WindowAboveMain).
    static bool IsAboveMain(const juce::Component& main);
    ToolWindowStopKey(const ToolWindowStopKey&) = delete;
    ToolWindowStopKey& operator=(const ToolWindowStopKey&) = delete;

private:
    void globalFocusChanged(juce::Component* focused) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    // A key's release ends the hold of a key that deleted.
    bool keyStateChanged(bool isKeyDown, juce::Component* origin) override;
    void Listen(juce::Component& component);
    void ListenToWindows();
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    juce::Component& main;
    // Backspace or Delete (a stop key) deleted in a text box and is still
    // held: its repeats in the box it emptied run nothing. 0 when none.
    int deletingKey = 0;
    // The components this listener was added to, for its removal.
    std::vector<juce::Component::SafePointer<juce::Component>> listenedTo;
};

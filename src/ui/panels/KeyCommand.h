#pragma once
// The command a key press runs. The main window's shortcut keys decide it
// here, and the manual data input line asks the same, so that a key bound to
// a command is the command's wherever the keyboard focus is.

#include <juce_gui_basics/juce_gui_basics.h>

class Command;

// The emergency stop's command id, the Stop's and the Pause's.
constexpr int kEmergencyStopCommandId = 227;
constexpr int kStopCommandId = 229;
constexpr int kPauseCommandId = 230;

// The commands that stop the machine, whose keys act from every window of
// the program: the emergency stop, the Stop and the Pause.
constexpr bool IsStopCommand(int id)
{
    return id == kEmergencyStopCommandId || id == kStopCommandId || id == kPauseCommandId;
}

// The id of the command bound to the key; 0 when none is. The emergency
// stop's key counts also with more modifiers held than it has (a hand still
// on a jog chord), before any other binding. A key file written before may
// hold Ctrl+8 with DEL for its code; it still names Ctrl+8.
int CommandOfKey(const Command& table, const juce::KeyPress& key);

// The emergency stop's key in a pop-up that runs it itself (the jog pad, the
// input history): true when the key is the emergency stop's. The command
// runs by the one rule of the stop controls (app/StopRule.h), judged now:
// Escape is the pop-up's own key, which closes it, and the stop goes with it
// only while the machine moves; another key bound to the stop engages it.
// The caller lets Escape through to the pop-up.
bool RunPopupEmergencyStopKey(const juce::KeyPress& key);

// Backspace or Delete without Ctrl, Alt or Command: a key that deletes in a
// text box, and in an empty one deletes nothing (there it runs the command
// bound to it, the Pause for Backspace).
inline bool IsPlainDeleteKey(const juce::KeyPress& key)
{
    const juce::ModifierKeys mods = key.getModifiers();
    return (key.isKeyCode(juce::KeyPress::backspaceKey) || key.isKeyCode(juce::KeyPress::deleteKey))
           && !mods.isCtrlDown() && !mods.isAltDown() && !mods.isCommandDown();
}

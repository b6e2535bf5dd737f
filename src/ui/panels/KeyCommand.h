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

// ---- The keys of the keyboard jog (message thread)
//
// A key that the keyboard jog took is the jog's until the X server shows it
// let go, whatever key of its chord is let go first: a modifier let go
// before it leaves the key's auto-repeat to run no other command, type
// nothing and move no caret or row, and another jog command bound to the
// same key with other modifiers (its step jog, say) does not start either.
// The main window's keyboard jog claims the keys; the window, the input line
// and the listing ask before they act on a key.

// The first and the last of the keyboard jog's command ids.
constexpr int kFirstJogKeyCommandId = 1144;
constexpr int kLastJogKeyCommandId = 1195;
constexpr bool IsJogKeyCommand(int id)
{
    return id >= kFirstJogKeyCommandId && id <= kLastJogKeyCommandId;
}

// What a claimed key is held for: the jog command whose chord took it, or
// kSpentJogKey once that chord is no longer held whole (the key jogs no
// more until it is let go); 0 when no jog holds it. Looks at the claims
// only, not at the server.
constexpr int kSpentJogKey = -1;
int JogKeyClaim(int keyCode);
// The key (its code as bound) is held for the jog command id.
void ClaimJogKey(int keyCode, int id);
// The key's chord was let go in part: it jogs no more until it is let go.
void SpendJogKey(int keyCode);
// Ends the claims of the keys that are up at the server (a press of such a
// key seen within half a second runs nothing: an auto-repeat queued before
// the release).
void DropLetGoJogKeys();
// True while a spent key is claimed (looks at the claims only).
bool AnyJogKeySpent();
// True when the press is of a key a jog holds and neither a jog key's press
// nor the emergency stop's, or of a key a jog held that the server showed
// let go a moment ago (an auto-repeat queued before its release): it runs
// and types nothing. A panel hands it to
// the main window's keys only, whose jog follows the keys held.
bool IsHeldJogKeyPress(const Command& table, const juce::KeyPress& key);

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

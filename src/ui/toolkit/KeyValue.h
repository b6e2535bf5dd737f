#pragma once
// A key press as the command table and "Keys.txt" name a key: the key code
// in the low 32 bits, the modifiers (1 Shift, 2 Ctrl, 4 Alt) in the high 32
// bits. The main window, its panels and the shortcut page take key presses
// through it, so that a key bound on the page is the key pressed elsewhere.
//
// The toolkit's key code of a printable key is its character. Ctrl turns
// most characters into control characters, and for those the code is the
// key's own character again; Ctrl+8 alone becomes DEL (127), which stays
// the code. KeyValueOf gives Ctrl+8 the code '8', as Ctrl+9 has '9' and the
// menus name it; TypedKeyValueOf gives the code as the key press carries it
// (key files written before held Ctrl+8 so).

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

int64_t KeyValueOf(const juce::KeyPress& key);
int64_t TypedKeyValueOf(const juce::KeyPress& key);

// True for a character the manual data input takes from a key: printable
// ASCII. DEL (Delete, Ctrl+8) and the other control characters are none.
bool IsTypedCharacter(juce::juce_wchar c);

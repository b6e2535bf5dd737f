// The key vector of the X server.

#include "ui/toolkit/KeyState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
bool ReadFromJuce(int keyCode)
{
    return juce::KeyPress::isKeyCurrentlyDown(keyCode);
}
} // namespace

// Last: Xlib's macros (None, Bool, Status, ...) clash with JUCE's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{
// JUCE's mark on X11 of the keys whose symbols lie in 0xff00 to 0xffff
// (arrows, Home, End, F1 ...): the left arrow is it | 0x51.
constexpr int kExtendedKey = 0x10000000;

// The X key symbol of a JUCE key code, as JUCE maps them on X11.
KeySym SymbolOf(int keyCode)
{
    if ((keyCode & kExtendedKey) != 0)
        return static_cast<KeySym>(0xff00 | (keyCode & 0xff));
    const KeySym symbol = static_cast<KeySym>(keyCode);
    if (symbol == (XK_Tab & 0xff) || symbol == (XK_Return & 0xff) || symbol == (XK_Escape & 0xff)
        || symbol == (XK_BackSpace & 0xff))
        return symbol | 0xff00;
    return symbol;
}

Display* OpenDisplay()
{
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && name[0] != '\0' ? XOpenDisplay(name) : nullptr;
}

bool ReadFromXServer(int keyCode)
{
    // A connection of our own, opened at the first use and used by the
    // message thread only.
    static Display* const display = OpenDisplay();
    if (display == nullptr)
        return ReadFromJuce(keyCode);
    const KeyCode code = XKeysymToKeycode(display, SymbolOf(keyCode));
    if (code == 0)
        return false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

} // namespace

namespace KeyState
{

bool IsKeyDown(int keyCode)
{
    return ReadFromXServer(keyCode);
}

} // namespace KeyState

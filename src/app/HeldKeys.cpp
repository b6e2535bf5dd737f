// The modifier keys held at this moment, asked of the X server: the keys
// that are down now, also while no window of ours has the focus.

#include "app/Command.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

// Last: Xlib's macros (None, Bool, Status, ...) clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{
int ReadFromXServer()
{
    // A connection of our own, opened at the first use; the calls come from
    // the message thread, the lock keeps any other caller out meanwhile.
    static std::mutex lock;
    static Display* display = nullptr;
    static bool tried = false;
    std::lock_guard<std::mutex> guard(lock);
    if (!tried)
    {
        tried = true;
        const char* name = std::getenv("DISPLAY");
        if (name != nullptr && name[0] != '\0')
            display = XOpenDisplay(name);
    }
    if (display == nullptr)
        return 0;
    // The keyboard's key vector: a key counts while it is down, whatever the
    // modifier state of the server's last event says.
    char keys[32] = {};
    XQueryKeymap(display, keys);
    auto down = [&](KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
    };
    int held = 0;
    if (down(XK_Shift_L) || down(XK_Shift_R))
        held |= 1;
    if (down(XK_Control_L) || down(XK_Control_R))
        held |= 2;
    if (down(XK_Alt_L) || down(XK_Alt_R) || down(XK_Meta_L) || down(XK_Meta_R))
        held |= 4;
    return held;
}

std::atomic<HeldModifierKeysReader> gReader{&ReadFromXServer};
} // namespace

int GetHeldModifierKeys()
{
    return gReader.load()();
}

HeldModifierKeysReader SetHeldModifierKeysReader(HeldModifierKeysReader reader)
{
    return gReader.exchange(reader != nullptr ? reader : &ReadFromXServer);
}

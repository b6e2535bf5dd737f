// The modifier keys held at this moment, asked of the X server: the state
// mask of the pointer query holds the keyboard's modifiers too, also while
// no window of ours has the focus.

#include "app/Command.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

// Last: Xlib's macros (None, Bool, Status, ...) clash with names above.
#include <X11/Xlib.h>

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
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return 0;
    int keys = 0;
    if ((mask & ShiftMask) != 0)
        keys |= 1;
    if ((mask & ControlMask) != 0)
        keys |= 2;
    if ((mask & Mod1Mask) != 0)
        keys |= 4;
    return keys;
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

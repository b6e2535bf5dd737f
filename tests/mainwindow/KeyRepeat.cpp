// The X server's auto-repeat of held keys, switched for the keyboard tests.

#include <cstdlib>

#include <X11/Xlib.h>

namespace MainWindowTest
{

bool SetKeyRepeat(bool on)
{
    // One connection, kept to the end of the process: the server resets its
    // keyboard settings (auto-repeat on again) when its last client leaves,
    // which a connection of our own closing before any window is open would
    // be.
    static Display* const display = [] {
        const char* name = std::getenv("DISPLAY");
        return name != nullptr && name[0] != '\0' ? XOpenDisplay(name) : nullptr;
    }();
    if (display == nullptr)
        return false;
    if (on)
        XAutoRepeatOn(display);
    else
        XAutoRepeatOff(display);
    XSync(display, False);
    XKeyboardState state{};
    XGetKeyboardControl(display, &state);
    return (state.global_auto_repeat == AutoRepeatModeOn) == on;
}

} // namespace MainWindowTest

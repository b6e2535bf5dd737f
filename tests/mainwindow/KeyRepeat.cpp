// The X server's auto-repeat of held keys, switched for the keyboard tests.

#include <cstdlib>

#include <X11/Xlib.h>

namespace MainWindowTest
{

bool SetKeyRepeat(bool on)
{
    const char* name = std::getenv("DISPLAY");
    Display* display = name != nullptr && name[0] != '\0' ? XOpenDisplay(name) : nullptr;
    if (display == nullptr)
        return false;
    if (on)
        XAutoRepeatOn(display);
    else
        XAutoRepeatOff(display);
    // The change is made before the connection closes.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

} // namespace MainWindowTest

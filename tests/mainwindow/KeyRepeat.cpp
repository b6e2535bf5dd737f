// The X server's auto-repeat of held keys, switched for the keyboard tests,
// and one half of a repeat sent to a window on its own.

#include <cstdint>
#include <cstdlib>

#include <X11/Xlib.h>

namespace MainWindowTest
{

namespace
{
// One connection, kept to the end of the process: the server resets its
// keyboard settings (auto-repeat on again) when its last client leaves,
// which a connection of our own closing before any window is open would be.
Display* Connection()
{
    static Display* const display = [] {
        const char* name = std::getenv("DISPLAY");
        return name != nullptr && name[0] != '\0' ? XOpenDisplay(name) : nullptr;
    }();
    return display;
}
} // namespace

bool SetKeyRepeat(bool on)
{
    Display* const display = Connection();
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

bool SendKeyEvent(uintptr_t window, const char* keySymbol, bool press)
{
    Display* const display = Connection();
    if (display == nullptr || window == 0)
        return false;
    const KeySym symbol = XStringToKeysym(keySymbol);
    const KeyCode code = symbol != NoSymbol ? XKeysymToKeycode(display, symbol) : 0;
    if (code == 0)
        return false;
    XEvent event{};
    XKeyEvent& key = event.xkey;
    key.type = press ? KeyPress : KeyRelease;
    key.display = display;
    key.window = static_cast<Window>(window);
    key.root = DefaultRootWindow(display);
    key.subwindow = 0;
    key.time = CurrentTime;
    key.x = key.y = key.x_root = key.y_root = 1;
    key.state = 0;
    key.keycode = code;
    key.same_screen = True;
    const Status sent =
        XSendEvent(display, key.window, True, press ? KeyPressMask : KeyReleaseMask, &event);
    XSync(display, False);
    return sent != 0;
}

} // namespace MainWindowTest

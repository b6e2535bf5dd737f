// Kept apart from JUCE's headers: Xlib's macros clash with JUCE's names.
#include "ui/toolkit/DisplayCheck.h"

#include <cstdlib>

#include <X11/Xlib.h>

bool CanOpenDisplay(const char** why)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0')
    {
        *why = "no X display: DISPLAY is not set";
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        *why = "cannot open the X display named by DISPLAY";
        return false;
    }
    XCloseDisplay(display);
    return true;
}

// The window system's connection is JUCE's own (its X11 window system,
// declared with the X headers on request), so that the raises follow JUCE's
// own requests on it in order.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/mainwindow/ModalFront.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The window's ancestor that is a child of the root (a window manager's
// frame around it, or the window itself).
::Window TopLevelOf(::Display* display, ::Window window)
{
    for (;;)
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return window;
        if (children != nullptr)
            XFree(children);
        if (parent == 0 || parent == root)
            return window;
        window = parent;
    }
}
} // namespace

void ModalWindowsToFront()
{
    const int count = juce::Component::getNumCurrentlyModalComponents();
    if (count == 0)
        return;
    juce::XWindowSystem* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (::Display* display = system != nullptr ? system->getDisplay() : nullptr)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Index 0 is the top one.
        for (int i = count - 1; i >= 0; --i)
            if (juce::Component* c = juce::Component::getCurrentlyModalComponent(i); c != nullptr && c->isOnDesktop())
                if (juce::ComponentPeer* peer = c->getPeer())
                    XRaiseWindow(display, TopLevelOf(display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle()));
        XFlush(display);
    }
    if (juce::Component* top = juce::Component::getCurrentlyModalComponent(0); top != nullptr && top->isOnDesktop())
        top->toFront(true);
}

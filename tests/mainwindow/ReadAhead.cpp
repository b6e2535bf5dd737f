// Reads window-system events into Xlib's queue ahead of the message loop, on
// the window's own (JUCE's) connection, as calls of the program and of JUCE
// do.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

namespace MainWindowTest
{

void ReadAheadWithReply(juce::Component& window)
{
    // Asks the server for the input focus and waits for its answer.
    if (juce::ComponentPeer* peer = window.getPeer())
        (void) peer->isFocused();
}

void ReadAheadWithoutRequest(juce::Component& window)
{
    juce::ComponentPeer* peer = window.getPeer();
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (peer == nullptr || display == nullptr)
        return;
    // A look for events of one kind reads all that the server sent and sends
    // nothing; no event has this kind. JUCE's check for finished shared-memory
    // paints reads the connection this way.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XEvent event;
    while (juce::X11Symbols::getInstance()->xCheckTypedWindowEvent(
        display, reinterpret_cast<::Window>(peer->getNativeHandle()), LASTEvent, &event))
    {
    }
}

} // namespace MainWindowTest

// The window-system events the X server has sent so far, handled now.
// JUCE's connection and its loop handler are JUCE's own (its X11 window
// system, declared with the X headers on request), so this file stands apart
// from the tool's main file, which takes Xlib's macros last.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

// A round trip on JUCE's connection (the server has then sent every event it
// made before, and Xlib has read them), then the loop's handler of the
// connection, which handles all that Xlib holds: the connection no longer
// looks readable, so the loop alone would leave them until the server sends
// more.
void HandleWaitingXEvents()
{
    juce::XWindowSystem* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* x = system != nullptr ? system->getDisplay() : nullptr;
    if (x == nullptr)
        return;
    XSync(x, False);
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(XConnectionNumber(x));
}

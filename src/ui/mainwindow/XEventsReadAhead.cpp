// The window system's connection and the loop's handler of it are JUCE's own
// (its X11 window system, declared with the X headers on request).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/mainwindow/XEventsReadAhead.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
// Every 10 ms: an event read ahead waits at most that long, the check itself
// is a look at a counter under the display lock.
constexpr int kIntervalMs = 10;
} // namespace

XEventsReadAhead::XEventsReadAhead()
{
    startTimer(kIntervalMs);
}

void XEventsReadAhead::timerCallback()
{
    juce::XWindowSystem* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // QueuedAlready: only what Xlib holds, without reading or flushing.
        queued = juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready);
    }
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(
            juce::X11Symbols::getInstance()->xConnectionNumber(display));
}

// The window system's connection and the loop's handler of it are JUCE's own
// (its X11 window system, declared with the X headers on request).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/mainwindow/XEventsReadAhead.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace
{
using AfterFunction = int (*)(::Display*);

// The wake-up descriptor, opened by the first read-ahead and kept for the
// process's life: Xlib may still be running the after-function on another
// thread while the read-ahead that installed it goes.
std::atomic<int> wakeFd{-1};
// Set by the one who writes the wake-up, cleared by its handler: one wake-up
// for events that arrive together.
std::atomic<bool> wakePending{false};
// The connection's after-function before ours, called after ours.
std::atomic<AfterFunction> previousAfter{nullptr};

// Any thread: wakes the message loop when Xlib's queue holds events. Only
// counts what Xlib holds (no read, no flush), under the display's lock.
void WakeIfQueued(::Display* display)
{
    if (XEventsQueued(display, QueuedAlready) <= 0 || wakePending.exchange(true))
        return;
    const std::uint64_t one = 1;
    // Cannot fall short: the counter is emptied by every wake-up handled.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd.load(), &one, sizeof one);
}

// Xlib calls it after every call that sent a request, on the caller's thread,
// once the display's lock is given back.
int AfterRequest(::Display* display)
{
    WakeIfQueued(display);
    const AfterFunction previous = previousAfter.load();
    return previous != nullptr ? previous(display) : 0;
}
} // namespace

XEventsReadAhead::XEventsReadAhead(juce::Component& window)
{
    juce::XWindowSystem* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* x = system != nullptr ? system->getDisplay() : nullptr;
    if (x == nullptr)
        return;
    int fd = wakeFd.load();
    if (fd < 0)
    {
        fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0)
            return;
        wakeFd.store(fd);
    }
    // A wake-up left by an after-function that ran on while an earlier
    // read-ahead went is of no use now.
    std::uint64_t stale = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &stale, sizeof stale);
    wakePending.store(false);

    display = x;
    juce::LinuxEventLoop::registerFdCallback(fd, [this](int woken) { Woken(woken); });
    const AfterFunction before = XSetAfterFunction(x, &AfterRequest);
    previousAfter.store(before == &AfterRequest ? nullptr : before);
    hooked = true;
    vblank = std::make_unique<juce::VBlankAttachment>(&window, [x] { WakeIfQueued(x); });
}

XEventsReadAhead::~XEventsReadAhead()
{
    vblank.reset();
    if (!hooked)
        return;
    XSetAfterFunction(static_cast<::Display*>(display), previousAfter.exchange(nullptr));
    juce::LinuxEventLoop::unregisterFdCallback(wakeFd.load());
}

void XEventsReadAhead::Woken(int fd)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
    // Cleared before the look: what is read ahead from here on wakes again.
    wakePending.store(false);
    ::Display* x = static_cast<::Display*>(display);
    if (XEventsQueued(x, QueuedAlready) > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(XConnectionNumber(x));
}

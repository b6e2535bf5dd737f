#pragma once
// Hands the window system's events to the program when they wait in Xlib's
// queue and no longer on the server connection.
//
// JUCE reads X events when the server connection turns readable. Any call on
// that connection that waits for a reply (from the message thread, or from
// the 3D view's drawing thread, which shares it) makes Xlib read everything
// already sent into its own queue first; the connection then looks idle to
// the message loop. The events are handled at the next byte the server
// sends, and when nothing follows (a key held without auto-repeat, a jog
// key's release while the screen stands still) they are not handled at all:
// the jog would not start, or would not stop.
//
// Nothing here polls. Two places look at the queue's length and, when it
// holds events, wake the message loop through a descriptor of its own, whose
// handler runs the loop's handler of the connection (which handles all of
// them):
// - Xlib's after-function of the connection, which runs after every call
//   that sent a request (a reply wait among them), on the caller's thread;
// - each vertical-blank tick of the window's peer, which JUCE runs anyway:
//   it catches what a read without a request left there (JUCE's own check
//   for finished shared-memory paints reads the connection that way), at
//   most one frame later.
// Built and destroyed on the message thread, one at a time (the main
// window's); without a window system it does nothing.

#include <memory>

namespace juce
{
class Component;
class VBlankAttachment;
} // namespace juce

class XEventsReadAhead
{
public:
    // Watches the connection for the window's peer (its vertical blank).
    explicit XEventsReadAhead(juce::Component& window);
    ~XEventsReadAhead();
    XEventsReadAhead(const XEventsReadAhead&) = delete;
    XEventsReadAhead& operator=(const XEventsReadAhead&) = delete;

private:
    // The wake-up's handler on the message thread: handles the events
    // waiting in the queue now.
    void Woken(int fd);

    void* display = nullptr;   // JUCE's ::Display, null without a window system
    bool hooked = false;       // the after-function and the wake-up are installed
    std::unique_ptr<juce::VBlankAttachment> vblank;
};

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
// the jog would not start, or would not stop. A short timer looks at the
// queue and, when it holds events, runs the loop's handler of the
// connection, which handles all of them.
// Message thread only.

#include <juce_events/juce_events.h>

class XEventsReadAhead : private juce::Timer
{
public:
    XEventsReadAhead();
    XEventsReadAhead(const XEventsReadAhead&) = delete;
    XEventsReadAhead& operator=(const XEventsReadAhead&) = delete;

private:
    // Handles the events waiting in the queue now (none without a window
    // system).
    void timerCallback() override;
};

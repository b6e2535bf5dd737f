#pragma once
// What a controller driver reports to the layer that runs the jobs (the
// motion engine), and the one thing it asks of it: events a listener
// subscribes to.
//
// The engine subscribes itself when it is built and unsubscribes first
// thing when it is destroyed. Subscriptions stack: the events reach the one
// subscribed last of those still subscribed (a second engine made while
// another lives takes the events over until it goes, as the published
// engine's pointer would). Without a listener every event is dropped and the
// question answers false.
//
// Threads. The events come from the drivers on the engine's thread, the
// USB and network threads and the message thread. Raising one takes no lock:
// it counts itself in flight (an atomic) and calls the listener it finds, so
// a stop never waits behind a blocked thread. Unsubscribe takes the list's
// lock (a leaf) to change the list, then, after letting it go, waits until
// the events in flight at the change have returned; never call it from
// inside an event.

class ControllerEventListener
{
public:
    virtual ~ControllerEventListener() = default;

    // The controller reports its stop flag set: a hard stop begins, unless a
    // hard stop is already under way.
    virtual void ControllerStopRaised() = 0;
    // The controller reports the flag clear: only the hard stop the flag
    // raised ends.
    virtual void ControllerStopWithdrawn() = 0;
    // The driver was told to stop (the simulated controller): a hard stop
    // begins unless one is under way.
    virtual void ControllerStopCommanded() = 0;
    // The driver released the controller's stop: any hard stop ends, also
    // one that the operator or a host raised.
    virtual void ControllerStopReleased() = 0;
    // The controller's inputs changed: whoever jogs from them looks again.
    virtual void ControllerInputsChanged() = 0;
    // The controller's event flag (code: probe latched or an awaited event):
    // a busy listener with no code pending takes the code.
    virtual void ControllerEventReported(int code) = 0;
    // Asked by the simulated controller: is a hard stop in force (its
    // outputs switch off)?
    virtual bool IsHardStopInForce() const = 0;
};

namespace ControllerEvents
{
void Subscribe(ControllerEventListener* listener);
// Removes the listener; once this returns no event calls it any more.
void Unsubscribe(ControllerEventListener* listener);

void StopRaised();
void StopWithdrawn();
void StopCommanded();
void StopReleased();
void InputsChanged();
void EventReported(int code);
bool IsHardStopInForce();
} // namespace ControllerEvents

#pragma once
// UsbEnum: USB discovery. Finds the controllers attached over USB and keeps
// the controller list up to date while devices come and go.
//
// Start initialises libusb, registers the hot-plug callbacks where libusb
// supports them, identifies every attached device once and adds the
// controllers among them to the list (no log lines). A 500 ms timer on the
// message thread then lets libusb deliver hot-plug events (Tick): an arriving
// device is queued by the callback and, right after the event handling,
// identified, logged and, when it is a controller, added; a departing device
// is logged by the callback and its ids queued, and right after the event
// handling the entries with these ids whose device is gone are removed.
// Removals open the remaining devices, which libusb does not allow inside a
// hot-plug callback; that is why they wait for the end of the event handling.
//
// A queued device holds a libusb reference until it is handled, so that it
// survives an event pass that delivers both its arrival and its departure.
//
// Everything runs on the message thread. The queues have their own mutex,
// held only to put something in or to take everything out: libusb may run
// the hot-plug callbacks inside the synchronous transfers that identify a
// device, on this same thread, so the queued devices are handled (and the
// controller list's lock taken) with the queue mutex released.
// Without hot-plug support only the first scan fills the list.

#include <juce_events/juce_events.h>

#include "controller/UsbApi.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class ControllerList;
struct ControllerInfo;

class UsbEnum : private juce::Timer
{
public:
    // Hands what it finds to the owner list (gControllerList when null).
    explicit UsbEnum(ControllerList* owner = nullptr);
    // Stop, then the queue is released.
    ~UsbEnum() override;
    UsbEnum(const UsbEnum&) = delete;
    UsbEnum& operator=(const UsbEnum&) = delete;

    // True when libusb is initialised (also when it already was): the first
    // scan ran and the timer runs. False when libusb cannot be initialised.
    bool Start();
    // Deregisters every callback that registered (also half a pair),
    // releases what is still queued and libusb.
    void Stop();
    bool IsInitialised() const { return initialised; }
    bool HasHotplug() const { return hotplug; }

    // Queues an arrived device (with a reference of its own), or the ids of a
    // departed device, for the end of the current event handling.
    void QueueDevice(UsbDevice* device);
    void QueueRemoval(uint16_t vendorId, uint16_t productId);
    // Identifies one arrived device, logs it and adds it to the list when it
    // is a controller.
    void DeviceArrived(UsbDevice* device);

    // The timer's work: libusb's pending events (1 ms; libusb takes its event
    // lock itself, so the lock is not held around the call), then the queued
    // arrivals (last queued first) and removals, taken out of the queues
    // and handled without the queue mutex; what is queued while they are
    // handled follows in the same tick (a few rounds at most).
    void Tick();

    // The log lines of an arriving device: the one of a device that opened
    // (identified), and the one of a device that did not open (basic fields).
    static std::string ArrivalLine(const ControllerInfo& info);
    static std::string NotAvailableLine(const ControllerInfo& info);

private:
    void timerCallback() override { Tick(); }
    ControllerList* List() const;
    void ReleaseQueue();

    ControllerList* owner;
    bool initialised = false;
    bool hotplug = false;
    UsbHotplugHandle arrivalHandle = 0;
    UsbHotplugHandle removalHandle = 0;
    std::mutex queueLock;
    std::vector<UsbDevice*> arrivals;                      // guarded by queueLock; each referenced
    std::vector<std::pair<uint16_t, uint16_t>> removals;   // guarded by queueLock
};

// The hot-plug callback registered with libusb; userData is the UsbEnum.
// Returns 0 so that it stays registered.
int HotplugCallback(UsbDevice* device, int event, void* userData);

#pragma once
// ControllerList: the one list of controllers the operator can choose from:
// the simulation, the controllers found on USB (UsbEnum) and those found on
// the network (NetEnum). It exists once, in gControllerList, and is idle
// until a user of the list starts it (the controller scan row of the
// connection settings); stopping it stops discovery and keeps the entries.
//
// Threads: the message thread starts and stops the list, runs the timer
// (Tick), the USB side and every removal. The "NetEnum" thread calls Add.
// Every change takes the write lock, every read the read lock; the thread
// holding the write lock may also read. The listener is called with the
// write lock held, on whichever thread made the change: it may read the list
// but must not wait for the message thread.
//
// Entries are removed only on the message thread; the network thread only
// appends entries or refreshes lastSeen. A pointer from GetEntry on the
// message thread stays valid until the message thread next runs Tick, a USB
// removal, Clear or Start. lastSeen of a network entry changes under the
// write lock: read it with CopyEntry.

#include "controller/ControllerInfo.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <thread>
#include <vector>

class UsbEnum;
class NetEnum;
struct UsbDevice;

class ControllerList : private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // The list changed (an entry came or went, or it was cleared).
        virtual void ControllerListChange() = 0;
    };

    // Wall-clock milliseconds; replaceable for tests.
    using Clock = int64_t (*)();

    ControllerList();
    // Stops discovery, then deletes the entries.
    ~ControllerList() override;
    ControllerList(const ControllerList&) = delete;
    ControllerList& operator=(const ControllerList&) = delete;

    // Restarts discovery from scratch: stops everything, takes the listener,
    // clears the list, adds the simulation entry, starts USB discovery (its
    // first scan adds the controllers attached now) and network discovery
    // (on gSettings.connectionPort and connectionAdapterIP) as asked, sorts
    // the entries and starts the 1000 ms timer.
    void Start(bool usb, bool net, Listener* listener);
    // Stops the timer and both discoveries and drops the listener; the
    // entries stay.
    void Stop();
    // Takes the listener (null: none) without restarting anything.
    void SetListener(Listener* listener);

    int GetCount() const;
    // The entry at the index, or null when the index taken as unsigned is not
    // below the count.
    const ControllerInfo* GetEntry(int index) const;
    // A copy of the entry taken under the read lock; false for a bad index.
    bool CopyEntry(int index, ControllerInfo& out) const;

    // Adds a copy stamped with the current time, or, for one of our network
    // controllers already listed with the same data, only refreshes its
    // lastSeen (without telling the listener).
    void Add(const ControllerInfo& info);
    // After a USB device with these ids went away: removes the entries with
    // these ids whose place on the bus no attached device holds any more.
    void RemoveMissingUsb(uint16_t vendorId, uint16_t productId);
    // Deletes every entry and tells the listener once.
    void Clear();
    // Hands an arrived device, or the ids of a departed one, to USB discovery.
    void QueueUsbDevice(UsbDevice* device);
    void QueueUsbRemoval(uint16_t vendorId, uint16_t productId);

    // The timer's work: drops our network controllers not seen for over
    // 1000 ms; other entries never expire.
    void Tick();
    bool IsRunning() const { return isTimerRunning(); }

    UsbEnum& GetUsbEnum() { return *usbEnum; }
    NetEnum& GetNetEnum() { return *netEnum; }

    // The clock that stamps and ages entries; null restores the wall clock.
    void SetClock(Clock clock);
    int64_t Now() const;

    // The order Start sorts by: type, model, then for USB types bus and port
    // path. True when a comes before b.
    static bool EntryBefore(const ControllerInfo& a, const ControllerInfo& b);

private:
    // A reader-writer lock whose writer may also take the read lock (and the
    // write lock again).
    class Lock
    {
    public:
        void EnterRead() const;
        void ExitRead() const;
        void EnterWrite();
        void ExitWrite();

    private:
        bool HeldByMe() const { return writer.load() == std::this_thread::get_id(); }
        mutable std::shared_mutex mutex;
        std::atomic<std::thread::id> writer{};
        int depth = 0;
    };
    struct ReadGuard;
    struct WriteGuard;

    void timerCallback() override { Tick(); }
    void Notify();

    std::unique_ptr<UsbEnum> usbEnum;
    std::unique_ptr<NetEnum> netEnum;
    Listener* listener = nullptr;        // guarded by lock
    mutable Lock lock;
    std::vector<std::unique_ptr<ControllerInfo>> entries; // guarded by lock
    std::atomic<Clock> clock{nullptr};
};

// The one controller list; null until the main window creates it.
extern ControllerList* gControllerList;

/*
 * Keeps the shared list of selectable controllers and passes every access through a reader-writer
 * lock. Start rebuilds the list and launches USB and network discovery, which feed devices in
 * through Add. The one-second timer runs Tick, which ages out network entries, while
 * RemoveMissingUsb compares USB entries with what is attached now. Changes to the entries call
 * Notify while the write lock is still held, so the listener sees the list exactly as the change
 * left it.
 */
#include "controller/ControllerList.h"

#include "controller/NetEnum.h"
#include "controller/UsbEnum.h"
#include "controller/UsbIdent.h"
#include "settings/SettingsStruct.h"

#include <algorithm>
#include <cstring>

ControllerList* gControllerList = nullptr;

namespace
{
int64_t WallClockMs()
{
    return juce::Time::currentTimeMillis();
}

constexpr int kTimerMs = 1000;
constexpr uint64_t kExpiryMs = 1000;
} // namespace

// ---------------------------------------------------------------------------

void ControllerList::Lock::EnterRead() const
{
    // std::shared_mutex must not be locked again by the thread that owns it, so a writer that
    // reads, such as a listener calling GetCount from Notify, skips the mutex.
    if (!HeldByMe())
        mutex.lock_shared();
}

void ControllerList::Lock::ExitRead() const
{
    // This test must give the same answer as at EnterRead. It does because the guards nest: a read
    // begun inside a write ends before that write does.
    if (!HeldByMe())
        mutex.unlock_shared();
}

void ControllerList::Lock::EnterWrite()
{
    if (HeldByMe())
    {
        // Only the owning thread gets here, so depth can be a plain int protected by the mutex
        // itself.
        ++depth;
        return;
    }
    mutex.lock();
    writer.store(std::this_thread::get_id());
    depth = 1;
}

void ControllerList::Lock::ExitWrite()
{
    if (--depth > 0)
        return;
    // The id is cleared before unlocking; done afterwards, it could wipe the id the next writer
    // had just stored.
    writer.store(std::thread::id());
    mutex.unlock();
}

struct ControllerList::ReadGuard
{
    explicit ReadGuard(const Lock& l) : lock(l) { lock.EnterRead(); }
    ~ReadGuard() { lock.ExitRead(); }
    const Lock& lock;
};

struct ControllerList::WriteGuard
{
    explicit WriteGuard(Lock& l) : lock(l) { lock.EnterWrite(); }
    ~WriteGuard() { lock.ExitWrite(); }
    Lock& lock;
};

// ---------------------------------------------------------------------------

ControllerList::ControllerList()
    : usbEnum(std::make_unique<UsbEnum>(this)), netEnum(std::make_unique<NetEnum>(this))
{
}

ControllerList::~ControllerList()
{
    // Discovery first: the network thread adds to this list until it ends.
    stopTimer();
    netEnum.reset();
    usbEnum.reset();
    WriteGuard guard(lock);
    listener = nullptr;
    entries.clear();
}

void ControllerList::SetClock(Clock c)
{
    clock.store(c);
}

int64_t ControllerList::Now() const
{
    // A single load serves both the test and the call, so a concurrent SetClock(nullptr) cannot
    // slip in between them.
    const Clock c = clock.load();
    return c != nullptr ? c() : WallClockMs();
}

void ControllerList::SetListener(Listener* l)
{
    WriteGuard guard(lock);
    listener = l;
}

void ControllerList::Notify()
{
    // Called with the write lock held.
    if (listener != nullptr)
        listener->ControllerListChange();
}

void ControllerList::Start(bool usb, bool net, Listener* newListener)
{
    // Stop also drops the old listener, so the Clear and Add below are reported only to the new
    // one.
    Stop();
    SetListener(newListener);
    Clear();
    Add(ControllerInfo());
    if (usb)
        usbEnum->Start();
    if (net)
        netEnum->Start(static_cast<uint32_t>(gSettings.connectionPort),
                       static_cast<uint32_t>(gSettings.connectionAdapterIP));
    {
        // Network discovery may already be adding entries, hence the lock. The sort moves only the
        // owning pointers, and entries that arrive later are appended unsorted.
        WriteGuard guard(lock);
        std::sort(entries.begin(), entries.end(),
                  [](const std::unique_ptr<ControllerInfo>& a, const std::unique_ptr<ControllerInfo>& b) {
                      return EntryBefore(*a, *b);
                  });
    }
    startTimer(kTimerMs);
}

void ControllerList::Stop()
{
    stopTimer();
    usbEnum->Stop();
    netEnum->Stop();
    // Dropped last, so a change made while discovery winds down still reaches the listener.
    SetListener(nullptr);
}

bool ControllerList::EntryBefore(const ControllerInfo& a, const ControllerInfo& b)
{
    if (a.type != b.type)
        return a.type < b.type;
    if (a.model != b.model)
        return a.model < b.model;
    if (a.type > 0 && (a.type & ControllerTypeNetworkBit) == 0)
    {
        if (a.busNumber != b.busNumber)
            return a.busNumber < b.busNumber;
        return std::memcmp(a.portNumbers, b.portNumbers, sizeof a.portNumbers) < 0;
    }
    // Equal keys must compare false both ways, as std::sort requires a strict ordering.
    return false;
}

int ControllerList::GetCount() const
{
    ReadGuard guard(lock);
    return static_cast<int>(entries.size());
}

const ControllerInfo* ControllerList::GetEntry(int index) const
{
    ReadGuard guard(lock);
    // A negative index wraps to a huge value, -1 to 4294967295, so one comparison rejects both
    // ends.
    const auto i = static_cast<unsigned>(index);
    return i < entries.size() ? entries[i].get() : nullptr;
}

bool ControllerList::CopyEntry(int index, ControllerInfo& out) const
{
    ReadGuard guard(lock);
    const auto i = static_cast<unsigned>(index);
    if (i >= entries.size())
        return false;
    out = *entries[i];
    return true;
}

void ControllerList::Add(const ControllerInfo& info)
{
    const int64_t now = Now();
    WriteGuard guard(lock);
    if (info.type == ControllerTypeNet)
    {
        // Every field must match: a controller that comes back with a new address gets a second
        // entry, and the old one, no longer refreshed, expires in Tick.
        for (auto& e : entries)
            if (e->type == info.type && e->model == info.model && e->ipAddress == info.ipAddress &&
                e->netmask == info.netmask && e->port == info.port && e->macAddress == info.macAddress &&
                e->dhcp == info.dhcp && e->serial == info.serial && e->version == info.version)
            {
                e->lastSeen = now;
                return;
            }
    }
    auto entry = std::make_unique<ControllerInfo>(info);
    entry->lastSeen = now;
    entries.push_back(std::move(entry));
    Notify();
}

void ControllerList::Tick()
{
    const int64_t now = Now();
    WriteGuard guard(lock);
    // Walking backwards means an erase shifts only entries already visited.
    for (size_t i = entries.size(); i-- > 0;)
    {
        if (entries[i]->type != ControllerTypeNet)
            continue;
        const uint64_t age = static_cast<uint64_t>(now) - static_cast<uint64_t>(entries[i]->lastSeen);
        // An entry last seen at 5000 survives a tick at 6000 (age 1000) and goes at 6001.
        if (age > kExpiryMs)
        {
            entries.erase(entries.begin() + static_cast<long>(i));
            Notify();
        }
    }
}

void ControllerList::RemoveMissingUsb(uint16_t vendorId, uint16_t productId)
{
    // The attached devices are listed (USB input and output) before the lock
    // is taken, so that the network thread is not held up meanwhile.
    UsbDeviceList attached;
    attached.Refresh(vendorId, productId);
    WriteGuard guard(lock);
    for (size_t i = entries.size(); i-- > 0;)
    {
        const ControllerInfo& e = *entries[i];
        if (e.vendorId != vendorId || e.productId != productId)
            continue;
        const auto& list = attached.Entries();
        const bool present = std::any_of(list.begin(), list.end(),
                                         [&](const ControllerInfo& d) { return d.ident == e.ident; });
        if (!present)
        {
            // This destroys the object e refers to, so e must not be used afterwards.
            entries.erase(entries.begin() + static_cast<long>(i));
            Notify();
        }
    }
}

void ControllerList::Clear()
{
    WriteGuard guard(lock);
    entries.clear();
    entries.shrink_to_fit();
    Notify();
}

void ControllerList::QueueUsbDevice(UsbDevice* device)
{
    usbEnum->QueueDevice(device);
}

void ControllerList::QueueUsbRemoval(uint16_t vendorId, uint16_t productId)
{
    usbEnum->QueueRemoval(vendorId, productId);
}

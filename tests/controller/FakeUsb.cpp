/*
 * Plays the USB library in memory: devices, reference counts, hotplug events and transfers live in
 * one FakeUsb object behind a recursive lock. A device enters by AddDevice, PlugIn or Reenumerate,
 * is found through GetDeviceList, opened to a handle, and then answers string, control and bulk
 * calls. Requests written to an OUT endpoint go to the attached FakeController or the PoKeys
 * responder, whose replies queue on the device until an IN read takes them. Plugging and
 * unplugging only queue events; the callbacks run later in DeliverEvents, with the fake's lock
 * released by it. Scripted faults and counters let a test force failures and inspect the calls
 * made.
 */
#include "FakeUsb.h"

#include "TestSupport.h"
#include "UsbFakeSupport.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
using Guard = std::lock_guard<std::recursive_mutex>;
using TestSupport::SetLocked;
}

// Brackets a transfer: the constructor runs the beforeTransfer hook, the destructor delivers
// queued hotplug events. A transfer declares it before its own Guard, so that Guard is released
// first on return and neither the hook nor the callbacks run under the transfer's lock. Swapping
// the two declarations would break this.
class FakeUsb::TransferScope
{
public:
    TransferScope(FakeUsb& fake, UsbDeviceHandle* handle) : usb(fake)
    {
        std::function<void(int)> hook;
        int index = -1;
        {
            // The hook is copied under the lock and called after it is released, so it can unplug
            // the device or close the handle. The transfer looks the handle up again afterwards
            // and sees the result.
            Guard g(usb.lock);
            hook = usb.beforeTransfer;
            index = usb.IndexOf(usb.Find(handle));
        }
        // A handle that is not open gives index -1, and the hook is then skipped.
        if (hook && index >= 0)
            hook(index);
    }
    ~TransferScope()
    {
        bool deliver = false;
        {
            Guard g(usb.lock);
            deliver = usb.eventsInTransfers;
        }
        if (deliver)
            usb.DeliverEvents();
    }
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;

private:
    FakeUsb& usb;
};

UsbConfigDescriptor FakeUsbDevice::DefaultConfig()
{
    return UsbFakeSupport::ControllerConfig();
}

// Builds a board with three HID interfaces (class 3) and a fourth, vendor-specific one (class
// 255), each with two endpoints. Setting pokeys.present is what sends endpoints 0x02 and 0x82 to
// PoKeysTransfer.
FakeUsbDevice FakeUsbDevice::PoKeys(uint32_t serial, uint8_t typeByte)
{
    FakeUsbDevice d;
    d.vid = 0x1DC3;
    d.pid = 0x1001;
    d.manufacturer = "PoLabs";
    d.product = "PoKeys57CNC";
    d.serialText = "PK57." + std::to_string(serial);
    // A raw string descriptor: total length 4, descriptor type 3, then one UTF-16 unit of zero. It
    // is served under index 4, because 1 to 3 are the manufacturer, product and serial strings.
    d.configString = {4, 3, 0, 0};
    d.config = UsbConfigDescriptor{};
    d.config.iConfiguration = 4;
    for (int i = 0; i < 4; ++i)
    {
        UsbAltSetting s;
        s.bInterfaceClass = i == 3 ? 255 : 3;
        s.bInterfaceProtocol = 0;
        s.bNumEndpoints = 2;
        d.config.interfaces.push_back(UsbInterface{{s}});
    }
    d.pokeys.present = true;
    d.pokeys.serial = serial;
    d.pokeys.typeByte = typeByte;
    d.exclusiveClaims = true;
    return d;
}

// A low-speed boot keyboard (class 3, subclass 1, protocol 1) that has no FakeController set here,
// so a test can check how a foreign device is treated.
FakeUsbDevice FakeUsbDevice::Keyboard()
{
    FakeUsbDevice d;
    d.vid = 0x1234;
    d.pid = 0x5678;
    d.speed = 1;
    d.manufacturer = "KeyCo";
    d.product = "USB Keyboard";
    d.serialText.clear();
    d.configString = {4, 3, 0, 0};
    d.config = UsbConfigDescriptor{};
    d.config.iConfiguration = 0;
    UsbAltSetting s;
    s.bInterfaceClass = 3;
    s.bInterfaceSubClass = 1;
    s.bInterfaceProtocol = 1;
    s.bNumEndpoints = 1;
    d.config.interfaces.push_back(UsbInterface{{s}});
    return d;
}

FakeUsbDevice FakeUsbDevice::Controller(const std::string& serialText, int serial, int version,
                                        FakeController* controller)
{
    FakeUsbDevice d;
    d.serialText = serialText;
    d.configString = ConfigStringFor(serial, version);
    d.controller = controller;
    return d;
}

// Example: version 20010203 gives A = 3, B = 2, C = 1, so b7 = 0xC9, b4 = 1 and b2 = (3 + 2) ^ 1 =
// 4. Serial 0x1234 then gives b5 = 1 ^ 0x24 = 0x25, b9 = 0x10, b8 = 0x25 ^ 0x02 = 0x27 and b3 =
// 0x10.
std::vector<uint8_t> FakeUsbDevice::ConfigStringFor(int serial, int version)
{
    // version = 20000000 + 10000 C + 100 B + A with A = b7 ^ 0xCA,
    // B = A ^ b4, C = ((A + B) ^ b2) & 0xFF; the serial's bits are spread
    // over b3, b5, b6, b8 and b9 (b6 chosen 0).
    std::vector<uint8_t> b(26, 0);
    const int date = version - 20000000;
    const unsigned a = static_cast<unsigned>(date % 100);
    const unsigned bb = static_cast<unsigned>(date / 100 % 100);
    const unsigned c = static_cast<unsigned>(date / 10000);
    // The standard string descriptor header: total length, then type 3.
    b[0] = 26;
    b[1] = 3;
    b[7] = static_cast<uint8_t>(a ^ 0xCA);
    b[4] = static_cast<uint8_t>(a ^ bb);
    b[2] = static_cast<uint8_t>(((a + bb) ^ c) & 0xFF);
    // Only the low 16 bits of the serial are encoded. The masks 0xAC and 0x53, like 0x6A and 0x95,
    // are complements, so each bit of a byte lands in exactly one place. b4 must be set before b5,
    // and b5 before b8, as each is mixed into the next.
    const unsigned low = static_cast<unsigned>(serial) & 0xFF;
    const unsigned high = (static_cast<unsigned>(serial) >> 8) & 0xFF;
    b[6] = 0;
    b[5] = static_cast<uint8_t>(b[4] ^ (low & 0xAC));
    b[9] = static_cast<uint8_t>(low & 0x53);
    b[8] = static_cast<uint8_t>(b[5] ^ (high & 0x6A));
    b[3] = static_cast<uint8_t>(high & 0x95);
    return b;
}

FakeUsb::FakeUsb()
{
    UsbInstall(this);
}

FakeUsb::~FakeUsb()
{
    UsbInstall(nullptr);
    // Close deletes the handles it removes, so what is left in the set are those still open.
    for (Handle* h : handles)
        delete h;
}

// Returns the index by which the other test functions name the device. Unlike PlugIn, it queues no
// arrival event.
int FakeUsb::AddDevice(const FakeUsbDevice& desc)
{
    Guard g(lock);
    devices.push_back(std::make_unique<Device>());
    devices.back()->desc = desc;
    return static_cast<int>(devices.size()) - 1;
}

// The reference stays valid when more devices are added, since each Device has its own allocation.
// The lock covers only the lookup, not changes made through the reference. An index out of range
// throws, as in the other functions that use at().
FakeUsbDevice& FakeUsb::DeviceAt(int device)
{
    Guard g(lock);
    return devices.at(static_cast<size_t>(device))->desc;
}

// Appends to the faults still waiting; each OUT transfer that gets as far as Pop takes one.
void FakeUsb::ScriptOut(int device, const std::vector<FakeUsbFault>& faults)
{
    Guard g(lock);
    auto& d = *devices.at(static_cast<size_t>(device));
    d.outFaults.insert(d.outFaults.end(), faults.begin(), faults.end());
}

void FakeUsb::ScriptIn(int device, const std::vector<FakeUsbFault>& faults)
{
    Guard g(lock);
    auto& d = *devices.at(static_cast<size_t>(device));
    d.inFaults.insert(d.inFaults.end(), faults.begin(), faults.end());
}

void FakeUsb::SetInitFails(bool fails) { SetLocked(lock, initFails, fails); }

int FakeUsb::OutTransfers(int device) const
{
    Guard g(lock);
    return devices.at(static_cast<size_t>(device))->outCalls;
}

int FakeUsb::InTransfers(int device) const
{
    Guard g(lock);
    return devices.at(static_cast<size_t>(device))->inCalls;
}

int FakeUsb::OpenHandles() const
{
    Guard g(lock);
    return static_cast<int>(handles.size());
}

int FakeUsb::LibraryRefs() const
{
    Guard g(lock);
    return libraryRefs;
}

int FakeUsb::ListsOutstanding() const
{
    Guard g(lock);
    return listsOutstanding;
}

int FakeUsb::Claims(int device) const
{
    Guard g(lock);
    return devices.at(static_cast<size_t>(device))->claims;
}

// Compares addresses only, so an unknown or null pointer is not dereferenced and simply gives
// null. A device that is Gone also gives null and counts as a stale use: the caller kept a pointer
// beyond its last reference.
FakeUsb::Device* FakeUsb::Find(UsbDevice* device) const
{
    for (const auto& d : devices)
        if (reinterpret_cast<UsbDevice*>(d.get()) == device)
        {
            if (d->state == Device::State::Gone)
            {
                ++staleUses;
                return nullptr;
            }
            return d.get();
        }
    return nullptr;
}

// A device becomes Gone only when it has left and its last reference is dropped. One that is still
// attached keeps its state even at zero.
void FakeUsb::Unref(Device* d)
{
    if (--d->refs <= 0 && d->state == Device::State::Left)
        d->state = Device::State::Gone;
}

void FakeUsb::Attach(Device* d)
{
    d->state = Device::State::Attached;
    // Example: PlugIn starts at 0, so refs is 2; delivering the arrival makes it 1. After Unplug,
    // delivering the departure makes it 0 and the device is Gone, unless a list, an open handle or
    // a RefDevice call still holds it.
    d->refs += 2; // its own reference, and the arrival event's until delivered
    events.push_back({d, UsbHotplugArrived});
}

// Called by Open, ClaimInterface and the transfers, so a test can detect such work done while a
// hotplug callback is running. List and descriptor reads are not counted.
void FakeUsb::NoteCallInsideCallback()
{
    if (insideCallback > 0)
        ++callsInsideCallback;
}

void FakeUsb::SetHotplugSupported(bool supported) { SetLocked(lock, hotplugSupported, supported); }

void FakeUsb::SetHotplugRegisterFails(bool fails) { SetLocked(lock, hotplugRegisterFails, fails); }

int FakeUsb::PlugIn(const FakeUsbDevice& desc)
{
    Guard g(lock);
    devices.push_back(std::make_unique<Device>());
    Device* d = devices.back().get();
    d->desc = desc;
    d->refs = 0;
    Attach(d);
    return static_cast<int>(devices.size()) - 1;
}

void FakeUsb::Unplug(int device)
{
    Guard g(lock);
    Device* d = devices.at(static_cast<size_t>(device)).get();
    if (d->state == Device::State::Attached)
    {
        d->state = Device::State::Left;
        // Its own reference goes with the departure event.
        events.push_back({d, UsbHotplugLeft});
    }
    else if (d->state == Device::State::Pending)
    {
        // It was not announced yet, so there is no departure event to queue and no reference to
        // drop.
        d->state = Device::State::Gone;
    }
}

// Models a device that leaves and comes back as another one: the old index stays with the departed
// device and the new index is returned. With absentLists 2, the next two GetDeviceList calls omit
// it and the third attaches and lists it; with 0 or less it is attached at once.
int FakeUsb::Reenumerate(int device, const FakeUsbDevice& next, int absentLists)
{
    Guard g(lock);
    // Unplug takes the lock again, which works because the mutex is recursive. Its departure event
    // is queued before any arrival of the new device.
    Unplug(device);
    devices.push_back(std::make_unique<Device>());
    Device* d = devices.back().get();
    d->desc = next;
    d->refs = 0;
    d->state = Device::State::Pending;
    d->pendingLists = absentLists;
    if (absentLists <= 0)
        Attach(d);
    return static_cast<int>(devices.size()) - 1;
}

bool FakeUsb::IsAttached(int device) const
{
    Guard g(lock);
    return devices.at(static_cast<size_t>(device))->state == Device::State::Attached;
}

bool FakeUsb::IsGone(int device) const
{
    Guard g(lock);
    return devices.at(static_cast<size_t>(device))->state == Device::State::Gone;
}

int FakeUsb::DeviceRefs(int device) const
{
    Guard g(lock);
    return devices.at(static_cast<size_t>(device))->refs;
}

int FakeUsb::HotplugCallbacks() const
{
    Guard g(lock);
    return static_cast<int>(callbacks.size());
}

int FakeUsb::EventPasses() const
{
    Guard g(lock);
    return eventPasses;
}

int FakeUsb::EventLocks() const
{
    Guard g(lock);
    return eventLocks;
}

int FakeUsb::RefusedEventPasses() const
{
    Guard g(lock);
    return refusedEventPasses;
}

int FakeUsb::CallsInsideCallback() const
{
    Guard g(lock);
    return callsInsideCallback;
}

int FakeUsb::StaleDeviceUses() const
{
    Guard g(lock);
    return staleUses;
}

int FakeUsb::PoKeysRequests(int device) const
{
    Guard g(lock);
    return devices.at(static_cast<size_t>(device))->pokeysRequests;
}

void FakeUsb::SetHotplugRegisterFailsAt(int n) { SetLocked(lock, registerFailsAt, n); }

void FakeUsb::SetEventsInTransfers(bool on) { SetLocked(lock, eventsInTransfers, on); }

void FakeUsb::SetBeforeTransfer(std::function<void(int device)> hook)
{
    SetLocked(lock, beforeTransfer, std::move(hook));
}

std::vector<FakeBulkTransfer> FakeUsb::BulkTransfers(int device) const
{
    Guard g(lock);
    return devices.at(static_cast<size_t>(device))->bulk;
}

int FakeUsb::IndexOf(const Device* d) const
{
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].get() == d)
            return static_cast<int>(i);
    return -1;
}

int FakeUsb::HasCapability(uint32_t capability)
{
    Guard g(lock);
    if (capability == UsbCapHasCapability)
        return 1;
    if (capability == UsbCapHasHotplug)
        return hotplugSupported ? 1 : 0;
    return 0;
}

void FakeUsb::SetDebug(int) {}

// The four unnamed numbers are ignored: a callback is chosen by its event mask alone. Devices
// already attached are not announced on registration; only events still queued or queued later
// reach the callback.
int FakeUsb::HotplugRegister(int eventMask, int, int, int, int, UsbHotplugCallbackFn callback, void* userData,
                             UsbHotplugHandle* handle)
{
    Guard g(lock);
    if (!hotplugSupported)
        return UsbErrorNotSupported;
    if (hotplugRegisterFails)
        return UsbErrorNoMem;
    // Counts down only on calls that passed the checks above. With 2, the first registration
    // succeeds, the second fails, and later ones succeed again because the counter rests at 0.
    if (registerFailsAt > 0 && --registerFailsAt == 0)
        return UsbErrorNoMem;
    const UsbHotplugHandle h = nextCallbackHandle++;
    callbacks.push_back({h, eventMask, callback, userData});
    *handle = h;
    return UsbSuccess;
}

void FakeUsb::HotplugDeregister(UsbHotplugHandle handle)
{
    Guard g(lock);
    callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                   [&](const Callback& c) { return c.handle == handle; }),
                    callbacks.end());
}

// Only a count is kept and nothing blocks. While it is above zero, HandleEventsTimeoutCompleted
// leaves the events queued.
void FakeUsb::LockEvents()
{
    Guard g(lock);
    ++eventLocks;
}

void FakeUsb::UnlockEvents()
{
    Guard g(lock);
    --eventLocks;
}

int FakeUsb::HandleEventsTimeoutCompleted(int, int*)
{
    {
        Guard g(lock);
        ++eventPasses;
        // libusb takes the event lock here itself; held already, it finds
        // "another thread" handling events and handles none.
        if (eventLocks > 0)
        {
            ++refusedEventPasses;
            return UsbSuccess;
        }
    }
    // Reached with the lock released by the block above, so the callbacks do not run under it.
    DeliverEvents();
    return UsbSuccess;
}

void FakeUsb::DeliverEvents()
{
    std::deque<Event> pass;
    std::vector<Callback> registered;
    {
        Guard g(lock);
        // Taking the whole queue means that events raised by a callback wait for the next pass.
        // The callback list is a copy, so callbacks may register or deregister without disturbing
        // the loops.
        pass.swap(events);
        registered = callbacks;
    }
    // The callbacks run outside the fake's lock, as libusb runs them outside
    // its own.
    for (const Event& e : pass)
        for (const Callback& c : registered)
            if ((c.events & e.event) != 0)
            {
                {
                    Guard g(lock);
                    ++insideCallback;
                }
                c.fn(reinterpret_cast<UsbDevice*>(e.device), e.event, c.userData);
                Guard g(lock);
                --insideCallback;
            }
    // The references held for the events are dropped only after all callbacks have run, so a
    // device that has left can still be used inside its departure callback.
    Guard g(lock);
    for (const Event& e : pass)
        Unref(e.device);
}

// The pointer comes back unchanged even when no device was found and no reference was taken.
UsbDevice* FakeUsb::RefDevice(UsbDevice* device)
{
    Guard g(lock);
    Device* d = Find(device);
    if (d != nullptr)
        ++d->refs;
    return device;
}

void FakeUsb::UnrefDevice(UsbDevice* device)
{
    Guard g(lock);
    Device* d = Find(device);
    if (d != nullptr)
        Unref(d);
}

// Request and reply are separate transfers: a write to 0x02 queues a 64-byte reply, and a read
// takes the oldest one. The caller, BulkTransfer, holds the lock and has already checked that the
// board is present.
int FakeUsb::PoKeysTransfer(Device* d, unsigned char endpoint, unsigned char* data, int length, int* transferred)
{
    const FakePoKeysBoard& board = d->desc.pokeys;
    if (endpoint == 0x02)
    {
        ++d->pokeysRequests;
        *transferred = length;
        unsigned sum = 0;
        for (int i = 0; i < 7 && i < length; ++i)
            sum += data[i];
        // A malformed request is still reported as fully written but queues no reply, so the
        // sender notices only when its read times out. The length is tested first, which keeps
        // data[7] within the buffer.
        if (length != 64 || data[0] != 0xBB || data[7] != static_cast<uint8_t>(sum))
            return UsbSuccess;
        // The first silentRequests valid requests are swallowed; malformed ones do not use up this
        // count.
        if (d->pokeysSilent < board.silentRequests)
        {
            ++d->pokeysSilent;
            return UsbSuccess;
        }
        std::vector<uint8_t> reply(64, 0);
        reply[0] = 0xAA;
        reply[1] = data[1];
        reply[4] = board.version4;
        reply[5] = board.version5;
        // The request's byte 6 is echoed so that the sender can match the reply; wrongSequence
        // makes it one higher, with 255 wrapping to 0. Example: command 0, byte 6 = 5 and version
        // bytes 1 and 2 give the checksum 0xAA + 1 + 2 + 5 = 0xB2.
        reply[6] = static_cast<uint8_t>(data[6] + (board.wrongSequence ? 1 : 0));
        unsigned rs = 0;
        for (int i = 0; i < 7; ++i)
            rs += reply[i];
        reply[7] = static_cast<uint8_t>(rs);
        for (size_t i = 0; i < 4 && i < board.magic.size(); ++i)
            reply[8 + i] = static_cast<uint8_t>(board.magic[i]);
        DevPut32(reply.data() + 12, board.serial);
        reply[18] = board.typeByte;
        d->pokeysReplies.push_back(std::move(reply));
        return UsbSuccess;
    }
    // The fake does not wait: with nothing queued, the timeout is reported at once.
    if (d->pokeysReplies.empty())
        return UsbErrorTimeout;
    const std::vector<uint8_t> reply = std::move(d->pokeysReplies.front());
    d->pokeysReplies.pop_front();
    const int n = std::min(length, static_cast<int>(reply.size()));
    std::memcpy(data, reply.data(), static_cast<size_t>(n));
    *transferred = n;
    return UsbSuccess;
}

// Looks the handle up by address, so a closed or unknown one gives null without being
// dereferenced. The device's state is not checked, so an open handle still finds its device after
// Unplug.
FakeUsb::Device* FakeUsb::Find(UsbDeviceHandle* handle) const
{
    auto* h = reinterpret_cast<Handle*>(handle);
    return handles.count(h) != 0 ? h->device : nullptr;
}

// An exhausted script gives None, so later transfers run normally.
FakeUsbFault FakeUsb::Pop(std::deque<FakeUsbFault>& faults)
{
    if (faults.empty())
        return FakeUsbFault::None;
    const FakeUsbFault f = faults.front();
    faults.pop_front();
    return f;
}

int FakeUsb::Init()
{
    Guard g(lock);
    if (initFails)
        return UsbErrorNoMem;
    ++libraryRefs;
    return UsbSuccess;
}

void FakeUsb::Exit()
{
    Guard g(lock);
    --libraryRefs;
}

long FakeUsb::GetDeviceList(UsbDevice*** list)
{
    Guard g(lock);
    // Devices waiting to appear come after their number of lists.
    for (const auto& d : devices)
        if (d->state == Device::State::Pending)
        {
            // The count is tested before it is lowered, so a device with 1 left misses this list
            // and is attached by the next. Attaching here also queues its arrival event.
            if (d->pendingLists > 0)
                --d->pendingLists;
            else
                Attach(d.get());
        }
    std::vector<Device*> attached;
    for (const auto& d : devices)
        if (d->state == Device::State::Attached)
            attached.push_back(d.get());
    // The array ends with a null pointer, which FreeDeviceList relies on to find its end. Each
    // entry holds a reference.
    auto** l = new UsbDevice*[attached.size() + 1];
    for (size_t i = 0; i < attached.size(); ++i)
    {
        ++attached[i]->refs;
        l[i] = reinterpret_cast<UsbDevice*>(attached[i]);
    }
    l[attached.size()] = nullptr;
    *list = l;
    ++listsOutstanding;
    return static_cast<long>(attached.size());
}

void FakeUsb::FreeDeviceList(UsbDevice** list, bool unrefDevices)
{
    Guard g(lock);
    if (list == nullptr)
        return;
    // Without unrefDevices the entries' references pass to the caller, who drops them with
    // UnrefDevice.
    if (unrefDevices)
        for (UsbDevice** p = list; *p != nullptr; ++p)
        {
            Device* d = Find(*p);
            if (d != nullptr)
                Unref(d);
        }
    delete[] list;
    --listsOutstanding;
}

int FakeUsb::GetDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor)
{
    Guard g(lock);
    Device* d = Find(device);
    if (d == nullptr || d->desc.descriptorFails)
        return UsbErrorIo;
    *descriptor = UsbDeviceDescriptor{};
    descriptor->idVendor = d->desc.vid;
    descriptor->idProduct = d->desc.pid;
    // These indexes must match the ones GetStringDescriptorAscii answers.
    descriptor->iManufacturer = 1;
    descriptor->iProduct = 2;
    descriptor->iSerialNumber = 3;
    descriptor->bNumConfigurations = 1;
    return UsbSuccess;
}

int FakeUsb::GetConfigDescriptor(UsbDevice* device, uint8_t index, UsbConfigDescriptor* config)
{
    Guard g(lock);
    Device* d = Find(device);
    if (d == nullptr || d->desc.configFails || index != 0)
        return UsbErrorNotFound;
    *config = d->desc.config;
    return UsbSuccess;
}

uint8_t FakeUsb::GetBusNumber(UsbDevice* device)
{
    Guard g(lock);
    Device* d = Find(device);
    return d != nullptr ? d->desc.bus : 0;
}

uint8_t FakeUsb::GetDeviceAddress(UsbDevice* device)
{
    Guard g(lock);
    Device* d = Find(device);
    return d != nullptr ? d->desc.address : 0;
}

int FakeUsb::GetPortNumbers(UsbDevice* device, uint8_t* ports, int length)
{
    Guard g(lock);
    Device* d = Find(device);
    if (d == nullptr || d->desc.portsFail)
        return UsbErrorIo;
    return UsbFakeSupport::PortNumbers(d->desc.ports, ports, length);
}

int FakeUsb::GetDeviceSpeed(UsbDevice* device)
{
    Guard g(lock);
    Device* d = Find(device);
    return d != nullptr ? d->desc.speed : 0;
}

int FakeUsb::Open(UsbDevice* device, UsbDeviceHandle** handle)
{
    Guard g(lock);
    *handle = nullptr;
    NoteCallInsideCallback();
    Device* d = Find(device);
    // A device that has left can still be found while something refers to it, but it can no longer
    // be opened.
    if (d == nullptr || d->state != Device::State::Attached)
        return UsbErrorNoDevice;
    if (d->desc.openFails)
        return UsbErrorAccess;
    auto* h = new Handle{d, {}};
    // Held until Close, so the device cannot become Gone under an open handle.
    ++d->refs;
    handles.insert(h);
    *handle = reinterpret_cast<UsbDeviceHandle*>(h);
    return UsbSuccess;
}

void FakeUsb::Close(UsbDeviceHandle* handle)
{
    Guard g(lock);
    auto* h = reinterpret_cast<Handle*>(handle);
    // Erasing by address makes a second Close of the same handle do nothing. The interfaces
    // claimed through it are freed with it, so another handle can then claim them.
    if (handles.erase(h) != 0)
    {
        Unref(h->device);
        delete h;
    }
}

UsbDevice* FakeUsb::GetDevice(UsbDeviceHandle* handle)
{
    Guard g(lock);
    return reinterpret_cast<UsbDevice*>(Find(handle));
}

int FakeUsb::GetStringDescriptorAscii(UsbDeviceHandle* handle, uint8_t index, unsigned char* data, int length)
{
    const TransferScope scope(*this, handle);
    Guard g(lock);
    NoteCallInsideCallback();
    Device* d = Find(handle);
    if (d == nullptr || length <= 0)
        return UsbErrorInvalidParam;
    const std::string* text = nullptr;
    if (index == 1)
        text = &d->desc.manufacturer;
    else if (index == 2)
        text = &d->desc.product;
    else if (index == 3 && !d->desc.serialFails)
        text = &d->desc.serialText;
    // An index without a string, or a serial string set to fail, is answered as a stalled request.
    if (text == nullptr)
        return UsbErrorPipe;
    return UsbFakeSupport::AsciiString(reinterpret_cast<const unsigned char*>(text->data()), text->size(),
                                       d->desc.stringsFillBuffer, data, length);
}

int FakeUsb::ControlTransfer(UsbDeviceHandle* handle, uint8_t requestType, uint8_t request, uint16_t value,
                             uint16_t index, unsigned char* data, uint16_t length, unsigned int)
{
    const TransferScope scope(*this, handle);
    Guard g(lock);
    NoteCallInsideCallback();
    Device* d = Find(handle);
    if (d == nullptr)
        return UsbErrorNoDevice;
    // Only a standard GET_DESCRIPTOR read of the configuration string is answered. For the PoKeys
    // board, with iConfiguration 4, value must be 0x0304.
    if (requestType != 0x80 || request != 6 || value != (0x0300 | d->desc.config.iConfiguration) || index != 0 ||
        d->desc.configStringFails)
        return UsbErrorPipe;
    const size_t n = std::min(d->desc.configString.size(), static_cast<size_t>(length));
    std::memcpy(data, d->desc.configString.data(), n);
    return static_cast<int>(n);
}

int FakeUsb::BulkTransfer(UsbDeviceHandle* handle, unsigned char endpoint, unsigned char* data, int length,
                          int* transferred, unsigned int timeoutMs)
{
    const TransferScope scope(*this, handle);
    Guard g(lock);
    NoteCallInsideCallback();
    *transferred = 0;
    Device* d = Find(handle);
    if (d == nullptr)
        return UsbErrorNoDevice;
    // PoKeys traffic returns here, so it is not in the bulk record or the transfer counts and
    // takes no scripted fault.
    if ((endpoint == 0x02 || endpoint == 0x82) && d->desc.pokeys.present)
        return PoKeysTransfer(d, endpoint, data, length, transferred);
    // Remembered on the device so that the IN transfers that follow are recorded under the command
    // they belong to.
    if (endpoint == DevUsbEndpointOut && length > 5)
    {
        d->lastCommand = data[1];
        d->lastSub = data[4] | (data[5] << 8);
    }
    // Recorded before any fault is applied, so failed transfers appear too.
    if (endpoint == DevUsbEndpointOut || endpoint == DevUsbEndpointIn)
        d->bulk.push_back({endpoint, timeoutMs, d->lastCommand, d->lastSub});
    if (endpoint == DevUsbEndpointOut)
    {
        ++d->outCalls;
        const FakeUsbDevice& desc = d->desc;
        // loseMatches rises only for a matching command, as it is tested last. With loseAfter 2,
        // the first two matches go through and the third and later ones fail; a negative loseSub
        // matches any sub-command. A lost transfer takes no fault from the script.
        if (length > 5 && desc.loseCommand == data[1] && (desc.loseSub < 0 || desc.loseSub == d->lastSub) &&
            ++d->loseMatches > desc.loseAfter)
            return UsbErrorIo;
        // Each fault returns before Handle, so the controller does not see the request. Short
        // reports half the length as sent, for example 32 of 64, together with success.
        switch (Pop(d->outFaults))
        {
        case FakeUsbFault::Timeout:
            return UsbErrorTimeout;
        case FakeUsbFault::Short:
            *transferred = length / 2;
            return UsbSuccess;
        case FakeUsbFault::Error:
            return UsbErrorIo;
        case FakeUsbFault::None:
            break;
        }
        *transferred = length;
        // The controller answers at once, with the fake's lock held. Each chunk becomes one later
        // IN transfer; its delayMs is not used here.
        if (d->desc.controller != nullptr)
            for (FakeChunk& c : d->desc.controller->Handle(data, static_cast<size_t>(length), FakeTransport::Usb))
                d->replies.push_back(std::move(c.bytes));
        return UsbSuccess;
    }
    if (endpoint == DevUsbEndpointIn)
    {
        ++d->inCalls;
        // The fault is taken before the queue is checked, so a read that finds no reply uses one
        // up as well.
        const FakeUsbFault f = Pop(d->inFaults);
        // A Timeout leaves the reply queued for the next read, whereas an Error, tested after the
        // reply is removed, loses it.
        if (f == FakeUsbFault::Timeout || d->replies.empty())
            return UsbErrorTimeout;
        std::vector<uint8_t> reply = std::move(d->replies.front());
        d->replies.pop_front();
        if (f == FakeUsbFault::Error)
            return UsbErrorIo;
        const int size = static_cast<int>(reply.size());
        // Short halves what would fit: a 512-byte reply read into 512 bytes gives 256 and success.
        // Without it, a 513-byte reply fills the 512 bytes and returns the overflow error, and the
        // extra byte is lost.
        const int n = f == FakeUsbFault::Short ? std::min(size, length) / 2 : std::min(size, length);
        std::memcpy(data, reply.data(), static_cast<size_t>(n));
        *transferred = n;
        return size > length && f != FakeUsbFault::Short ? UsbErrorOverflow : UsbSuccess;
    }
    return UsbErrorIo;
}

int FakeUsb::ClaimInterface(UsbDeviceHandle* handle, int interfaceNumber)
{
    Guard g(lock);
    NoteCallInsideCallback();
    Device* d = Find(handle);
    if (d == nullptr)
        return UsbErrorNoDevice;
    if (d->desc.claimFails)
        return UsbErrorBusy;
    auto* h = reinterpret_cast<Handle*>(handle);
    // With exclusiveClaims an interface belongs to one handle at a time. The caller's own handle
    // is skipped, so claiming again through it succeeds and is counted again.
    if (d->desc.exclusiveClaims)
        for (Handle* other : handles)
            if (other != h && other->device == d && other->claimed.count(interfaceNumber) != 0)
                return UsbErrorBusy;
    h->claimed.insert(interfaceNumber);
    ++d->claims;
    return UsbSuccess;
}

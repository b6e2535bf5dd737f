#pragma once
// A fake USB layer for tests. Constructing it installs it as the USB layer
// (UsbInstall), destroying it restores the real one. It holds a list of
// devices; a device may have a FakeController behind its bulk endpoints 0x01
// (requests) and 0x81 (replies). Time-outs return at once: a read with no
// reply waiting fails with UsbErrorTimeout without waiting.
//
// It counts what a caller must give back (library references, device lists,
// open handles), so tests can check that nothing is left open.

#include "FakeController.h"

#include "controller/DeviceLink.h"
#include "controller/UsbApi.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// One bulk transfer on the endpoints 0x01/0x81 as the fake saw it.
struct FakeBulkTransfer
{
    unsigned char endpoint = 0;
    unsigned int timeoutMs = 0;
    // Packet byte 1 and bytes 4-5 of the request written (a read: of the
    // last request written to the device); -1 when there was none.
    int command = -1;
    int sub = -1;
};

// A scripted fault of one bulk transfer.
enum class FakeUsbFault
{
    None,
    Timeout, // UsbErrorTimeout, nothing moved (a reply waiting stays)
    Short,   // success with half the bytes (the request is lost; the reply is cut)
    Error,   // UsbErrorIo (the request is lost; the reply waiting is lost)
};

// A PoKeys board behind the bulk endpoints 0x02 (requests) and 0x82
// (replies), 64-byte packets. It answers a request with a valid header and
// checksum with 0xAA, the request's sequence, "PKEx" (or magic) at 8, the
// serial at 12, the type byte at 18 and the version bytes at 4 and 5.
struct FakePoKeysBoard
{
    bool present = false;
    uint32_t serial = 0;
    uint8_t typeByte = 0x20; // 0x20 57CNC, 0x26 57CNCdb25
    uint8_t version4 = 0x12;
    uint8_t version5 = 3;
    std::string magic = "PKEx";
    int silentRequests = 0;   // the first n requests get no reply
    bool wrongSequence = false; // every reply carries the sequence + 1
};

struct FakeUsbDevice
{
    uint16_t vid = ControllerUsbVendorId;
    uint16_t pid = ControllerUsbProductId;
    uint8_t bus = 1;
    std::vector<uint8_t> ports{1};
    uint8_t address = 2;
    int speed = 2;
    // String descriptors 1 manufacturer, 2 product, 3 serial number (any
    // bytes; returned as libusb's ASCII read does: cut to the buffer and
    // terminated, unless stringsFillBuffer).
    std::string manufacturer = "Maker";
    std::string product = "Controller";
    std::string serialText = "0003009.00001234";
    bool stringsFillBuffer = false; // fill the whole buffer without a terminator
    // The configuration's string descriptor (index 4), raw, as the control
    // transfer returns it.
    std::vector<uint8_t> configString{4, 3, 0, 0};
    // The first configuration; by default one vendor interface (class 255,
    // subclass 0, 2 endpoints).
    UsbConfigDescriptor config = DefaultConfig();

    bool descriptorFails = false;
    bool configFails = false;
    bool openFails = false;
    bool serialFails = false;
    bool configStringFails = false;
    bool claimFails = false;
    bool portsFail = false;

    FakeController* controller = nullptr;

    // A PoKeys board on 0x02/0x82 (see FakePoKeysBoard).
    FakePoKeysBoard pokeys;
    // An interface claimed by one open handle cannot be claimed by another
    // (UsbErrorBusy), as with a real device.
    bool exclusiveClaims = false;

    // Bulk writes to 0x01 whose request carries this command and
    // sub-command (-1: any sub-command) are lost (UsbErrorIo, nothing
    // reaches the controller), all but the first loseAfter of them.
    int loseCommand = -1;
    int loseSub = -1;
    int loseAfter = 0;

    static UsbConfigDescriptor DefaultConfig();

    // Ready-made devices.
    // A PoKeys board (vendor 0x1DC3, product 0x1001) whose serial-number
    // string ends in "." and the serial.
    static FakeUsbDevice PoKeys(uint32_t serial, uint8_t typeByte = 0x20);
    // A HID keyboard (interface class 3, protocol 1); no controller.
    static FakeUsbDevice Keyboard();
    // One of our controllers with the serial-number string and a
    // configuration string coding serial and version.
    static FakeUsbDevice Controller(const std::string& serialText, int serial, int version,
                                    FakeController* controller = nullptr);
    // The configuration string that codes serial (0..65535) and version
    // (a date number 20YYMMDD) the way our controllers do; 26 bytes.
    static std::vector<uint8_t> ConfigStringFor(int serial, int version);
};

class FakeUsb final : public UsbApi
{
public:
    FakeUsb();
    ~FakeUsb() override;
    FakeUsb(const FakeUsb&) = delete;
    FakeUsb& operator=(const FakeUsb&) = delete;

    // Adds a device; returns its index.
    int AddDevice(const FakeUsbDevice& desc);
    FakeUsbDevice& DeviceAt(int device);
    // Faults for the next bulk writes to 0x01 / reads from 0x81 of a device.
    void ScriptOut(int device, const std::vector<FakeUsbFault>& faults);
    void ScriptIn(int device, const std::vector<FakeUsbFault>& faults);
    // Library initialisation fails (Init returns an error).
    void SetInitFails(bool fails);

    int OutTransfers(int device) const; // bulk writes to 0x01, failed ones too
    int InTransfers(int device) const;  // bulk reads from 0x81
    int OpenHandles() const;            // handles opened and not closed
    int LibraryRefs() const;            // Init calls not matched by Exit
    int ListsOutstanding() const;       // device lists not freed
    int Claims(int device) const;       // successful interface claims

    // --- hot-plug ---
    // Devices come and go. An attached device is listed and holds one
    // reference of its own; a device that left is no longer listed, and once
    // the event pass that reports its departure is over and nothing holds a
    // reference any more, it is gone: every later use of it is counted as a
    // stale use and fails. Events are delivered by the next
    // HandleEventsTimeoutCompleted (or transfer, see SetEventsInTransfers),
    // outside the fake's lock.
    void SetHotplugSupported(bool supported);       // default: supported
    void SetHotplugRegisterFails(bool fails);
    // Attaches a new device and reports its arrival; returns its index.
    int PlugIn(const FakeUsbDevice& desc);
    // The device leaves; its departure is reported.
    void Unplug(int device);
    // The device restarts: it leaves, and a new device (its new self, next)
    // arrives after absentLists more device lists were taken (0: at once).
    // Returns the new device's index.
    int Reenumerate(int device, const FakeUsbDevice& next, int absentLists = 0);
    bool IsAttached(int device) const;
    bool IsGone(int device) const;     // left and released
    int DeviceRefs(int device) const;
    int HotplugCallbacks() const;      // registered callbacks
    int EventPasses() const;           // HandleEventsTimeoutCompleted calls
    int EventLocks() const;            // LockEvents not matched by UnlockEvents
    // HandleEventsTimeoutCompleted calls made while the event lock was held:
    // like libusb, which takes that lock itself, the fake then delivers
    // nothing (the events stay pending).
    int RefusedEventPasses() const;
    // Synchronous transfers (open, strings, control, bulk, claims) made from
    // inside a hot-plug callback; libusb forbids them there.
    int CallsInsideCallback() const;
    // Uses of a device after it was gone.
    int StaleDeviceUses() const;
    // PoKeys requests a device received.
    int PoKeysRequests(int device) const;
    // Only the n-th hot-plug registration from now on fails (UsbErrorNoMem;
    // 1 the next one); 0: off.
    void SetHotplugRegisterFailsAt(int n);
    // On: pending hot-plug events are delivered inside the synchronous
    // transfers too (string reads, control and bulk transfers), on the
    // calling thread, as libusb's event handling in a synchronous transfer
    // may deliver them. Off by default.
    void SetEventsInTransfers(bool on);
    // Called, outside the fake's lock, at the start of every string read,
    // control and bulk transfer, with the device's index (tests plug devices
    // in and out there); null: none.
    void SetBeforeTransfer(std::function<void(int device)> hook);
    // The bulk transfers on 0x01/0x81 of a device, oldest first.
    std::vector<FakeBulkTransfer> BulkTransfers(int device) const;

    // UsbApi
    int Init() override;
    void Exit() override;
    long GetDeviceList(UsbDevice*** list) override;
    void FreeDeviceList(UsbDevice** list, bool unrefDevices) override;
    int GetDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) override;
    int GetConfigDescriptor(UsbDevice* device, uint8_t index, UsbConfigDescriptor* config) override;
    uint8_t GetBusNumber(UsbDevice* device) override;
    uint8_t GetDeviceAddress(UsbDevice* device) override;
    int GetPortNumbers(UsbDevice* device, uint8_t* ports, int length) override;
    int GetDeviceSpeed(UsbDevice* device) override;
    int Open(UsbDevice* device, UsbDeviceHandle** handle) override;
    void Close(UsbDeviceHandle* handle) override;
    UsbDevice* GetDevice(UsbDeviceHandle* handle) override;
    int GetStringDescriptorAscii(UsbDeviceHandle* handle, uint8_t index, unsigned char* data, int length) override;
    int ControlTransfer(UsbDeviceHandle* handle, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        unsigned char* data, uint16_t length, unsigned int timeoutMs) override;
    int BulkTransfer(UsbDeviceHandle* handle, unsigned char endpoint, unsigned char* data, int length,
                     int* transferred, unsigned int timeoutMs) override;
    int ClaimInterface(UsbDeviceHandle* handle, int interfaceNumber) override;
    int HasCapability(uint32_t capability) override;
    void SetDebug(int level) override;
    int HotplugRegister(int events, int flags, int vendorId, int productId, int deviceClass,
                        UsbHotplugCallbackFn callback, void* userData, UsbHotplugHandle* handle) override;
    void HotplugDeregister(UsbHotplugHandle handle) override;
    void LockEvents() override;
    void UnlockEvents() override;
    int HandleEventsTimeoutCompleted(int timeoutUs, int* completed) override;
    UsbDevice* RefDevice(UsbDevice* device) override;
    void UnrefDevice(UsbDevice* device) override;

private:
    struct Device
    {
        FakeUsbDevice desc;
        std::deque<std::vector<uint8_t>> replies;
        std::deque<FakeUsbFault> outFaults;
        std::deque<FakeUsbFault> inFaults;
        int outCalls = 0;
        int inCalls = 0;
        int claims = 0;
        // Life on the bus: waiting to appear, attached, left, gone.
        enum class State { Pending, Attached, Left, Gone } state = State::Attached;
        int refs = 1;           // the attached device holds one
        int pendingLists = 0;   // device lists to pass before a pending device appears
        std::deque<std::vector<uint8_t>> pokeysReplies;
        int pokeysRequests = 0;
        int pokeysSilent = 0;
        std::vector<FakeBulkTransfer> bulk;
        int lastCommand = -1;
        int lastSub = -1;
        int loseMatches = 0;
    };
    struct Handle
    {
        Device* device;
        std::set<int> claimed;
    };
    struct Callback
    {
        UsbHotplugHandle handle;
        int events;
        UsbHotplugCallbackFn fn;
        void* userData;
    };
    struct Event
    {
        Device* device;
        int event;
    };

    Device* Find(UsbDevice* device) const;
    Device* Find(UsbDeviceHandle* handle) const;
    static FakeUsbFault Pop(std::deque<FakeUsbFault>& faults);
    void Unref(Device* d);
    void Attach(Device* d);
    void NoteCallInsideCallback();
    // Runs the callbacks of the events pending now (outside the lock) and
    // releases the events' references.
    void DeliverEvents();
    int IndexOf(const Device* d) const;
    // Declared before the lock guard of a transfer: runs the before-transfer
    // hook when made and delivers the pending events (when they go with
    // transfers) when it goes, both outside the fake's lock.
    class TransferScope;
    int PoKeysTransfer(Device* d, unsigned char endpoint, unsigned char* data, int length, int* transferred);

    mutable std::recursive_mutex lock;
    std::vector<std::unique_ptr<Device>> devices;
    std::set<Handle*> handles;
    int libraryRefs = 0;
    int listsOutstanding = 0;
    bool initFails = false;

    bool hotplugSupported = true;
    bool hotplugRegisterFails = false;
    std::vector<Callback> callbacks;
    UsbHotplugHandle nextCallbackHandle = 1;
    std::deque<Event> events;
    int eventPasses = 0;
    int eventLocks = 0;
    int refusedEventPasses = 0;
    int insideCallback = 0;
    int callsInsideCallback = 0;
    mutable int staleUses = 0;
    int registerFailsAt = 0;
    bool eventsInTransfers = false;
    std::function<void(int)> beforeTransfer;
};

// The usual set-up: a fake USB layer with one controller (kind 6, serial
// 1234) attached as device 0.
struct FakeUsbRig
{
    FakeController controller;
    FakeUsb usb;
    int device = 0;

    FakeUsbRig()
    {
        FakeUsbDevice desc;
        desc.controller = &controller;
        device = usb.AddDevice(desc);
    }
    // Bulk writes the controller's device saw.
    int Sends() const { return usb.OutTransfers(device); }
};

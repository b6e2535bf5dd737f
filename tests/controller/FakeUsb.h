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
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A scripted fault of one bulk transfer.
enum class FakeUsbFault
{
    None,
    Timeout, // UsbErrorTimeout, nothing moved (a reply waiting stays)
    Short,   // success with half the bytes (the request is lost; the reply is cut)
    Error,   // UsbErrorIo (the request is lost; the reply waiting is lost)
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

    static UsbConfigDescriptor DefaultConfig();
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
    };
    struct Handle
    {
        Device* device;
    };

    Device* Find(UsbDevice* device) const;
    Device* Find(UsbDeviceHandle* handle) const;
    static FakeUsbFault Pop(std::deque<FakeUsbFault>& faults);

    mutable std::recursive_mutex lock;
    std::vector<std::unique_ptr<Device>> devices;
    std::set<Handle*> handles;
    int libraryRefs = 0;
    int listsOutstanding = 0;
    bool initFails = false;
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

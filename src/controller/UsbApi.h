#pragma once
// The USB layer of the controller code: one small interface over the libusb-1.0
// calls that the device link (and later discovery and the firmware update)
// use. The real implementation calls libusb on its default context; tests
// install a fake with UsbInstall.
//
// Devices and handles are opaque pointers: in the real implementation they are
// libusb_device and libusb_device_handle. Descriptors are copied into plain
// records so that nothing needs to be freed. Return values and error codes are
// libusb's (UsbSuccess, UsbErrorTimeout, ...; the values are checked against
// libusb.h where the real implementation is compiled).
//
// To extend the seam (hot-plug registration, event handling, capabilities):
// add a virtual function to UsbApi with a default body that answers "not
// supported", implement it in the real class in UsbApi.cpp, and override it
// in a fake only where a test needs it.

#include <cstdint>
#include <vector>

struct UsbDevice;       // libusb_device
struct UsbDeviceHandle; // libusb_device_handle

// Error codes (libusb_error).
constexpr int UsbSuccess = 0;
constexpr int UsbErrorIo = -1;
constexpr int UsbErrorInvalidParam = -2;
constexpr int UsbErrorAccess = -3;
constexpr int UsbErrorNoDevice = -4;
constexpr int UsbErrorNotFound = -5;
constexpr int UsbErrorBusy = -6;
constexpr int UsbErrorTimeout = -7;
constexpr int UsbErrorOverflow = -8;
constexpr int UsbErrorPipe = -9;
constexpr int UsbErrorInterrupted = -10;
constexpr int UsbErrorNoMem = -11;
constexpr int UsbErrorNotSupported = -12;
constexpr int UsbErrorOther = -99;

struct UsbDeviceDescriptor
{
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint8_t bDeviceClass = 0;
    uint8_t iManufacturer = 0;
    uint8_t iProduct = 0;
    uint8_t iSerialNumber = 0;
    uint8_t bNumConfigurations = 0;
};

struct UsbAltSetting
{
    uint8_t bInterfaceClass = 0;
    uint8_t bInterfaceSubClass = 0;
    uint8_t bInterfaceProtocol = 0;
    uint8_t bNumEndpoints = 0;
};

struct UsbInterface
{
    std::vector<UsbAltSetting> altSettings;
};

struct UsbConfigDescriptor
{
    uint8_t iConfiguration = 0;
    std::vector<UsbInterface> interfaces;
};

// Hot-plug events (libusb_hotplug_event) and capabilities (libusb_capability).
constexpr int UsbHotplugArrived = 0x01;
constexpr int UsbHotplugLeft = 0x02;
constexpr int UsbHotplugMatchAny = -1;
constexpr uint32_t UsbCapHasCapability = 0x0000;
constexpr uint32_t UsbCapHasHotplug = 0x0001;

// A hot-plug callback: the device, the event and the user data given at
// registration; returning 0 keeps it registered. It runs inside
// HandleEventsTimeoutCompleted, where synchronous transfers are not allowed,
// and may also run inside a synchronous transfer (whose event handling
// delivers pending hot-plug events), on the thread that made it: a callback
// must not take a lock that thread may hold around a transfer.
using UsbHotplugCallbackFn = int (*)(UsbDevice* device, int event, void* userData);
using UsbHotplugHandle = int;

class UsbApi
{
public:
    virtual ~UsbApi() = default;

    // libusb_init / libusb_exit on the default context.
    virtual int Init() = 0;
    virtual void Exit() = 0;

    // libusb_get_device_list: the count of devices, or a negative error. The
    // list ends with a null entry and is released with FreeDeviceList.
    virtual long GetDeviceList(UsbDevice*** list) = 0;
    virtual void FreeDeviceList(UsbDevice** list, bool unrefDevices) = 0;

    virtual int GetDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) = 0;
    // libusb_get_config_descriptor by index (0 the first configuration).
    virtual int GetConfigDescriptor(UsbDevice* device, uint8_t index, UsbConfigDescriptor* config) = 0;
    virtual uint8_t GetBusNumber(UsbDevice* device) = 0;
    virtual uint8_t GetDeviceAddress(UsbDevice* device) = 0;
    // Port numbers from the root; their count or a negative error.
    virtual int GetPortNumbers(UsbDevice* device, uint8_t* ports, int length) = 0;
    // libusb_speed value; 0 when unknown.
    virtual int GetDeviceSpeed(UsbDevice* device) = 0;

    virtual int Open(UsbDevice* device, UsbDeviceHandle** handle) = 0;
    virtual void Close(UsbDeviceHandle* handle) = 0;
    virtual UsbDevice* GetDevice(UsbDeviceHandle* handle) = 0;

    // libusb_get_string_descriptor_ascii: bytes written (zero-terminated) or
    // a negative error.
    virtual int GetStringDescriptorAscii(UsbDeviceHandle* handle, uint8_t index, unsigned char* data,
                                         int length) = 0;
    // Bytes transferred or a negative error.
    virtual int ControlTransfer(UsbDeviceHandle* handle, uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, unsigned char* data, uint16_t length, unsigned int timeoutMs) = 0;
    // 0 or a negative error; *transferred holds the bytes moved either way.
    virtual int BulkTransfer(UsbDeviceHandle* handle, unsigned char endpoint, unsigned char* data, int length,
                             int* transferred, unsigned int timeoutMs) = 0;
    virtual int ClaimInterface(UsbDeviceHandle* handle, int interfaceNumber) = 0;

    // --- Hot-plug and event handling. The defaults answer "not supported". ---
    // libusb_has_capability: non-zero when supported.
    virtual int HasCapability(uint32_t capability) { return 0; }
    // The library's log level (0 none).
    virtual void SetDebug(int level) {}
    // libusb_hotplug_register_callback for the events (a mask); vendor,
    // product and class UsbHotplugMatchAny match any. 0 and *handle set, or
    // a negative error.
    virtual int HotplugRegister(int events, int flags, int vendorId, int productId, int deviceClass,
                                UsbHotplugCallbackFn callback, void* userData, UsbHotplugHandle* handle)
    {
        return UsbErrorNotSupported;
    }
    virtual void HotplugDeregister(UsbHotplugHandle handle) {}
    // libusb_lock_events / libusb_unlock_events.
    virtual void LockEvents() {}
    virtual void UnlockEvents() {}
    // libusb_handle_events_timeout_completed with the time-out in
    // microseconds; completed may be null. Hot-plug callbacks run inside.
    // It takes the event lock itself: called with the lock held (LockEvents),
    // it handles nothing and only waits out the time-out.
    virtual int HandleEventsTimeoutCompleted(int timeoutUs, int* completed) { return UsbErrorNotSupported; }
    // libusb_ref_device / libusb_unref_device: keeps a device alive past the
    // event or list that handed it out.
    virtual UsbDevice* RefDevice(UsbDevice* device) { return device; }
    virtual void UnrefDevice(UsbDevice* device) {}
};

// The USB layer in use: the one installed last, else the libusb one.
UsbApi& Usb();

// Installs a replacement (tests); null restores the libusb one. The caller
// keeps ownership and uninstalls it before destroying it.
void UsbInstall(UsbApi* api);

// The libusb implementation of the USB layer, on libusb's default context.

#include "controller/UsbApi.h"

#include <libusb.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

// The methods below hand libusb's return codes on untranslated, and callers compare them with the
// constants of UsbApi.h. A value that differed would make them misread an error; here it stops the
// build instead.
static_assert(UsbSuccess == static_cast<int>(LIBUSB_SUCCESS), "libusb error codes");
static_assert(UsbErrorIo == static_cast<int>(LIBUSB_ERROR_IO), "libusb error codes");
static_assert(UsbErrorInvalidParam == static_cast<int>(LIBUSB_ERROR_INVALID_PARAM), "libusb error codes");
static_assert(UsbErrorAccess == static_cast<int>(LIBUSB_ERROR_ACCESS), "libusb error codes");
static_assert(UsbErrorNoDevice == static_cast<int>(LIBUSB_ERROR_NO_DEVICE), "libusb error codes");
static_assert(UsbErrorNotFound == static_cast<int>(LIBUSB_ERROR_NOT_FOUND), "libusb error codes");
static_assert(UsbErrorBusy == static_cast<int>(LIBUSB_ERROR_BUSY), "libusb error codes");
static_assert(UsbErrorTimeout == static_cast<int>(LIBUSB_ERROR_TIMEOUT), "libusb error codes");
static_assert(UsbErrorOverflow == static_cast<int>(LIBUSB_ERROR_OVERFLOW), "libusb error codes");
static_assert(UsbErrorPipe == static_cast<int>(LIBUSB_ERROR_PIPE), "libusb error codes");
static_assert(UsbErrorInterrupted == static_cast<int>(LIBUSB_ERROR_INTERRUPTED), "libusb error codes");
static_assert(UsbErrorNoMem == static_cast<int>(LIBUSB_ERROR_NO_MEM), "libusb error codes");
static_assert(UsbErrorNotSupported == static_cast<int>(LIBUSB_ERROR_NOT_SUPPORTED), "libusb error codes");
static_assert(UsbErrorOther == static_cast<int>(LIBUSB_ERROR_OTHER), "libusb error codes");
static_assert(UsbHotplugArrived == static_cast<int>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED), "libusb hot-plug events");
static_assert(UsbHotplugLeft == static_cast<int>(LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT), "libusb hot-plug events");
static_assert(UsbHotplugMatchAny == LIBUSB_HOTPLUG_MATCH_ANY, "libusb hot-plug wildcard");
static_assert(UsbCapHasCapability == LIBUSB_CAP_HAS_CAPABILITY, "libusb capabilities");
static_assert(UsbCapHasHotplug == LIBUSB_CAP_HAS_HOTPLUG, "libusb capabilities");

namespace
{

// The pointer is only relabelled. A device must therefore come from this implementation; one made
// by an installed replacement would be taken for a libusb object.
libusb_device* Dev(UsbDevice* d)
{
    return reinterpret_cast<libusb_device*>(d);
}

libusb_device_handle* Hnd(UsbDeviceHandle* h)
{
    return reinterpret_cast<libusb_device_handle*>(h);
}

// Forwards its calls to libusb, where a null context means the default one, shared by the whole
// process. The only state kept here is the table of hot-plug registrations, which owns the records
// libusb points to.
class LibUsbApi final : public UsbApi
{
public:
    // libusb counts the users of its default context, so each successful Init needs its own Exit.
    int Init() override { return libusb_init(nullptr); }
    void Exit() override { libusb_exit(nullptr); }

    long GetDeviceList(UsbDevice*** list) override
    {
        // Starts as null so that the caller's list pointer is null when libusb reports an error.
        libusb_device** devices = nullptr;
        const ssize_t n = libusb_get_device_list(nullptr, &devices);
        *list = reinterpret_cast<UsbDevice**>(devices);
        return static_cast<long>(n);
    }

    void FreeDeviceList(UsbDevice** list, bool unrefDevices) override
    {
        // With unrefDevices set, each device loses the reference the list held. A device needed
        // later must be opened or passed to RefDevice first.
        libusb_free_device_list(reinterpret_cast<libusb_device**>(list), unrefDevices ? 1 : 0);
    }

    int GetDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) override
    {
        libusb_device_descriptor d{};
        const int r = libusb_get_device_descriptor(Dev(device), &d);
        // On an error the caller's record stays untouched. The manufacturer, product and serial
        // fields copied below are string indexes, to be read through an open handle with
        // GetStringDescriptorAscii.
        if (r < 0)
            return r;
        descriptor->idVendor = d.idVendor;
        descriptor->idProduct = d.idProduct;
        descriptor->bDeviceClass = d.bDeviceClass;
        descriptor->iManufacturer = d.iManufacturer;
        descriptor->iProduct = d.iProduct;
        descriptor->iSerialNumber = d.iSerialNumber;
        descriptor->bNumConfigurations = d.bNumConfigurations;
        return UsbSuccess;
    }

    int GetConfigDescriptor(UsbDevice* device, uint8_t index, UsbConfigDescriptor* config) override
    {
        libusb_config_descriptor* c = nullptr;
        const int r = libusb_get_config_descriptor(Dev(device), index, &c);
        if (r < 0 || c == nullptr)
            return r < 0 ? r : UsbErrorOther;
        config->iConfiguration = c->iConfiguration;
        // Lets the caller reuse a record: without the clear, the interfaces of an earlier call
        // would stay in front of the new ones.
        config->interfaces.clear();
        for (int i = 0; i < c->bNumInterfaces; ++i)
        {
            UsbInterface itf;
            const libusb_interface& li = c->interface[i];
            // Alternate settings keep libusb's order. The interface number itself is not copied,
            // so callers can go only by position.
            for (int a = 0; a < li.num_altsetting; ++a)
            {
                const libusb_interface_descriptor& alt = li.altsetting[a];
                UsbAltSetting s;
                s.bInterfaceClass = alt.bInterfaceClass;
                s.bInterfaceSubClass = alt.bInterfaceSubClass;
                s.bInterfaceProtocol = alt.bInterfaceProtocol;
                s.bNumEndpoints = alt.bNumEndpoints;
                itf.altSettings.push_back(s);
            }
            config->interfaces.push_back(std::move(itf));
        }
        libusb_free_config_descriptor(c);
        return UsbSuccess;
    }

    uint8_t GetBusNumber(UsbDevice* device) override { return libusb_get_bus_number(Dev(device)); }
    uint8_t GetDeviceAddress(UsbDevice* device) override { return libusb_get_device_address(Dev(device)); }

    int GetPortNumbers(UsbDevice* device, uint8_t* ports, int length) override
    {
        // libusb answers with an overflow error when the array is too short for the path; seven
        // entries cover the deepest USB topology.
        return libusb_get_port_numbers(Dev(device), ports, length);
    }

    int GetDeviceSpeed(UsbDevice* device) override { return libusb_get_device_speed(Dev(device)); }

    int Open(UsbDevice* device, UsbDeviceHandle** handle) override
    {
        libusb_device_handle* h = nullptr;
        const int r = libusb_open(Dev(device), &h);
        *handle = reinterpret_cast<UsbDeviceHandle*>(h);
        return r;
    }

    void Close(UsbDeviceHandle* handle) override { libusb_close(Hnd(handle)); }

    UsbDevice* GetDevice(UsbDeviceHandle* handle) override
    {
        // Adds no reference: the open handle keeps the device alive, so using it after Close needs
        // a RefDevice before.
        return reinterpret_cast<UsbDevice*>(libusb_get_device(Hnd(handle)));
    }

    int GetStringDescriptorAscii(UsbDeviceHandle* handle, uint8_t index, unsigned char* data, int length) override
    {
        return libusb_get_string_descriptor_ascii(Hnd(handle), index, data, length);
    }

    int ControlTransfer(UsbDeviceHandle* handle, uint8_t requestType, uint8_t request, uint16_t value,
                        uint16_t index, unsigned char* data, uint16_t length, unsigned int timeoutMs) override
    {
        return libusb_control_transfer(Hnd(handle), requestType, request, value, index, data, length, timeoutMs);
    }

    int BulkTransfer(UsbDeviceHandle* handle, unsigned char endpoint, unsigned char* data, int length,
                     int* transferred, unsigned int timeoutMs) override
    {
        // Bit 0x80 of the endpoint address marks a read. A time-out can still have moved part of
        // the data, so the count matters on that error too.
        return libusb_bulk_transfer(Hnd(handle), endpoint, data, length, transferred, timeoutMs);
    }

    int ClaimInterface(UsbDeviceHandle* handle, int interfaceNumber) override
    {
        return libusb_claim_interface(Hnd(handle), interfaceNumber);
    }

    int HasCapability(uint32_t capability) override { return libusb_has_capability(capability); }

    void SetDebug(int level) override { libusb_set_option(nullptr, LIBUSB_OPTION_LOG_LEVEL, level); }

    int HotplugRegister(int events, int flags, int vendorId, int productId, int deviceClass,
                        UsbHotplugCallbackFn callback, void* userData, UsbHotplugHandle* handle) override
    {
        // libusb calls a trampoline with a record that carries the callback
        // and its user data; the record lives until the callback is
        // deregistered (libusb calls nothing after that).
        auto record = std::make_unique<Registration>(Registration{callback, userData});
        libusb_hotplug_callback_handle h = 0;
        // With the enumerate flag libusb runs the callback inside this call, before *handle is
        // set. The lock is not held here, so a callback that registers or deregisters does not
        // block on it.
        const int r = libusb_hotplug_register_callback(
            nullptr, static_cast<libusb_hotplug_event>(events), static_cast<libusb_hotplug_flag>(flags), vendorId,
            productId, deviceClass, &Trampoline, record.get(), &h);
        if (r != LIBUSB_SUCCESS)
            return r;
        std::lock_guard<std::mutex> guard(registrationsLock);
        // Moving the unique_ptr leaves the record at the address libusb was given.
        registrations[h] = std::move(record);
        *handle = h;
        return UsbSuccess;
    }

    void HotplugDeregister(UsbHotplugHandle handle) override
    {
        // libusb has to let go of the record before the erase below frees it.
        libusb_hotplug_deregister_callback(nullptr, handle);
        std::lock_guard<std::mutex> guard(registrationsLock);
        registrations.erase(handle);
    }

    void LockEvents() override { libusb_lock_events(nullptr); }
    void UnlockEvents() override { libusb_unlock_events(nullptr); }

    int HandleEventsTimeoutCompleted(int timeoutUs, int* completed) override
    {
        timeval tv{};
        // Splits the time-out for timeval, whose microseconds must stay below one million: 2500000
        // becomes 2 s and 500000 us. A time-out of 0 checks for events without waiting.
        tv.tv_sec = timeoutUs / 1000000;
        tv.tv_usec = timeoutUs % 1000000;
        return libusb_handle_events_timeout_completed(nullptr, &tv, completed);
    }

    UsbDevice* RefDevice(UsbDevice* device) override
    {
        return reinterpret_cast<UsbDevice*>(libusb_ref_device(Dev(device)));
    }

    void UnrefDevice(UsbDevice* device) override { libusb_unref_device(Dev(device)); }

private:
    struct Registration
    {
        UsbHotplugCallbackFn callback;
        void* userData;
    };

    // Static because libusb takes a plain C function pointer. The userData here is the
    // Registration record, and the caller's own pointer is unpacked from it.
    static int LIBUSB_CALL Trampoline(libusb_context*, libusb_device* device, libusb_hotplug_event event,
                                      void* userData)
    {
        const auto* r = static_cast<const Registration*>(userData);
        return r->callback(reinterpret_cast<UsbDevice*>(device), static_cast<int>(event), r->userData);
    }

    std::mutex registrationsLock;
    std::map<UsbHotplugHandle, std::unique_ptr<Registration>> registrations;
};

LibUsbApi gLibUsb;
std::atomic<UsbApi*> gInstalled{nullptr};

} // namespace

UsbApi& Usb()
{
    // The acquire pairs with the release in UsbInstall, so a thread that sees a replacement also
    // sees what was written to it before the install. The choice is made on each call; a reference
    // kept from before an install still leads to the earlier layer.
    UsbApi* api = gInstalled.load(std::memory_order_acquire);
    return api != nullptr ? *api : gLibUsb;
}

void UsbInstall(UsbApi* api)
{
    // Nothing is carried over: devices, handles and hot-plug registrations belong to the layer
    // that made them and have to be released through it.
    gInstalled.store(api, std::memory_order_release);
}

/*
 * Plays the USB library for code that reaches it through UsbApi, answering from the devices,
 * replies and write results that a fuzz target sets. A caller gets from a device list to a handle
 * through Open, and calls on a handle look it up again, so a closed one is refused. A bulk write
 * is remembered as the last request, and a later bulk read can take its sequence byte from it.
 * Init, GetDeviceList and Open record what Exit, FreeDeviceList and Close give back, which is how
 * a leak shows.
 */
#include "FuzzUsb.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "UsbFakeSupport.h"
#include "controller/DeviceLink.h"

namespace
{
UsbDevice* DeviceName(size_t index)
{
    // The pointer is only a number and must not be dereferenced. Index 0 becomes 1, so that no
    // device is named by null.
    return reinterpret_cast<UsbDevice*>(static_cast<uintptr_t>(index + 1));
}
} // namespace

FuzzUsbDevice FuzzUsbDevice::Controller(const std::vector<uint8_t>& serialText)
{
    FuzzUsbDevice d;
    d.descriptor.idVendor = ControllerUsbVendorId;
    d.descriptor.idProduct = ControllerUsbProductId;
    d.descriptor.iManufacturer = 1;
    d.descriptor.iProduct = 2;
    d.descriptor.iSerialNumber = 3;
    d.descriptor.bNumConfigurations = 1;
    d.config = UsbFakeSupport::ControllerConfig();
    // Positions match the string indexes set above, so the serial text must stay at 3; entry 0
    // only fills its place.
    d.strings = {{}, {'M', 'a', 'k', 'e', 'r'}, {'C', 't', 'l'}, serialText};
    // A USB string descriptor starts with its own length, 4, and the type 3; one zero UTF-16 unit
    // follows.
    d.configString = {4, 3, 0, 0};
    return d;
}

FuzzUsb::FuzzUsb()
{
    UsbInstall(this);
}

FuzzUsb::~FuzzUsb()
{
    // This drops whichever layer is installed, so two of these objects must not be alive at once.
    UsbInstall(nullptr);
}

FuzzUsbDevice& FuzzUsb::DeviceOf(UsbDevice* device)
{
    const auto n = reinterpret_cast<uintptr_t>(device);
    // Null and numbers past the end give the shared entry none, whose address callers compare to
    // detect a missing device.
    return n >= 1 && n <= devices.size() ? devices[n - 1] : none;
}

FuzzUsbDevice& FuzzUsb::DeviceOf(UsbDeviceHandle* handle)
{
    const auto n = reinterpret_cast<uintptr_t>(handle);
    // Membership is tested first, because the low bits of a closed handle still name a device.
    if (handles.count(n) == 0)
        return none;
    return DeviceOf(DeviceName((n & 0xFFFFu) - 1));
}

int FuzzUsb::Init()
{
    ++libraryRefs;
    return UsbSuccess;
}

void FuzzUsb::Exit()
{
    --libraryRefs;
}

long FuzzUsb::GetDeviceList(UsbDevice*** list)
{
    // The extra slot holds the null that ends the list, so there is an array to free even with no
    // devices.
    auto* l = new UsbDevice*[devices.size() + 1];
    for (size_t i = 0; i < devices.size(); ++i)
        l[i] = DeviceName(i);
    l[devices.size()] = nullptr;
    *list = l;
    ++listsOutstanding;
    return static_cast<long>(devices.size());
}

void FuzzUsb::FreeDeviceList(UsbDevice** list, bool)
{
    if (list == nullptr)
        return;
    delete[] list;
    --listsOutstanding;
}

int FuzzUsb::GetDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor)
{
    const FuzzUsbDevice& d = DeviceOf(device);
    if (&d == &none)
        return UsbErrorNoDevice;
    if (d.descriptorResult != UsbSuccess)
        return d.descriptorResult;
    *descriptor = d.descriptor;
    return UsbSuccess;
}

int FuzzUsb::GetConfigDescriptor(UsbDevice* device, uint8_t index, UsbConfigDescriptor* config)
{
    const FuzzUsbDevice& d = DeviceOf(device);
    if (&d == &none || index != 0)
        return UsbErrorNotFound;
    if (d.configResult != UsbSuccess)
        return d.configResult;
    *config = d.config;
    return UsbSuccess;
}

uint8_t FuzzUsb::GetBusNumber(UsbDevice* device)
{
    return DeviceOf(device).bus;
}

uint8_t FuzzUsb::GetDeviceAddress(UsbDevice* device)
{
    return DeviceOf(device).address;
}

int FuzzUsb::GetPortNumbers(UsbDevice* device, uint8_t* ports, int length)
{
    const FuzzUsbDevice& d = DeviceOf(device);
    if (d.portsResult < 0)
        return d.portsResult;
    return UsbFakeSupport::PortNumbers(d.ports, ports, length);
}

int FuzzUsb::GetDeviceSpeed(UsbDevice* device)
{
    return DeviceOf(device).speed;
}

int FuzzUsb::Open(UsbDevice* device, UsbDeviceHandle** handle)
{
    const FuzzUsbDevice& d = DeviceOf(device);
    if (&d == &none)
        return UsbErrorNoDevice;
    if (d.openResult != UsbSuccess)
        return d.openResult;
    // The low 16 bits hold the device's name, the rest a number that grows with each open. Opening
    // device 0 twice gives 0x10001 and 0x20001, so closing one leaves the other open. Names must
    // fit in 16 bits.
    const uintptr_t n = (nextHandle++ << 16) | reinterpret_cast<uintptr_t>(device);
    handles.insert(n);
    *handle = reinterpret_cast<UsbDeviceHandle*>(n);
    return UsbSuccess;
}

void FuzzUsb::Close(UsbDeviceHandle* handle)
{
    handles.erase(reinterpret_cast<uintptr_t>(handle));
}

UsbDevice* FuzzUsb::GetDevice(UsbDeviceHandle* handle)
{
    const auto n = reinterpret_cast<uintptr_t>(handle);
    return handles.count(n) != 0 ? reinterpret_cast<UsbDevice*>(n & 0xFFFFu) : nullptr;
}

int FuzzUsb::GetStringDescriptorAscii(UsbDeviceHandle* handle, uint8_t index, unsigned char* data, int length)
{
    const FuzzUsbDevice& d = DeviceOf(handle);
    if (&d == &none)
        return UsbErrorNoDevice;
    if (d.stringResult < 0)
        return d.stringResult;
    if (index == 0 || index >= d.strings.size())
        return UsbErrorInvalidParam;
    const std::vector<uint8_t>& s = d.strings[index];
    return UsbFakeSupport::AsciiString(s.data(), s.size(), d.stringsFillBuffer, data, length);
}

int FuzzUsb::ControlTransfer(UsbDeviceHandle* handle, uint8_t, uint8_t, uint16_t, uint16_t, unsigned char* data,
                             uint16_t length, unsigned int)
{
    const FuzzUsbDevice& d = DeviceOf(handle);
    if (&d == &none)
        return UsbErrorNoDevice;
    if (d.controlResult < 0)
        return d.controlResult;
    const size_t n = std::min<size_t>(d.configString.size(), length);
    std::copy(d.configString.begin(), d.configString.begin() + static_cast<long>(n), data);
    return static_cast<int>(n);
}

int FuzzUsb::BulkTransfer(UsbDeviceHandle* handle, unsigned char endpoint, unsigned char* data, int length,
                          int* transferred, unsigned int)
{
    *transferred = 0;
    if (&DeviceOf(handle) == &none)
        return UsbErrorNoDevice;
    if (length < 0)
        return UsbErrorInvalidParam;
    if ((endpoint & 0x80) == 0)
    {
        // Kept before the result is decided, so even a failed write becomes the request that later
        // replies refer to.
        lastRequest.assign(data, data + length);
        int r = UsbSuccess;
        if (!outResults.empty())
        {
            r = outResults.front();
            outResults.pop_front();
        }
        *transferred = r == UsbSuccess ? length : 0;
        return r;
    }
    if (replies.empty())
    {
        FuzzUsbReply made;
        if (!answer || !answer(lastRequest, made))
            return UsbErrorTimeout;
        // Queued rather than used directly, so a made reply gets the same padding, sequence and
        // checksum steps as a scripted one.
        replies.push_back(std::move(made));
    }
    const FuzzUsbReply reply = std::move(replies.front());
    replies.pop_front();
    // For 10 bytes and a length of 64, n is 64 with pad and 10 without.
    const int n = reply.pad ? length : std::min(static_cast<int>(reply.bytes.size()), length);
    std::memset(data, 0, static_cast<size_t>(n));
    std::copy(reply.bytes.begin(), reply.bytes.begin() + std::min(static_cast<int>(reply.bytes.size()), n), data);
    if (n > 6 && reply.sequence != 0 && lastRequest.size() > 6)
    {
        static const int shift[] = {0, 0, -1, 1};
        // The cast wraps like a byte counter: one less than 0 is 255.
        data[6] = static_cast<uint8_t>(lastRequest[6] + shift[reply.sequence & 3]);
    }
    // Must follow the sequence step, since the sum covers byte 6.
    if (n > 7 && reply.checksum)
        data[7] = DevChecksum(data, data[6]);
    *transferred = n;
    // An error result can still come with bytes and a count, as a partial transfer does.
    return reply.result;
}

int FuzzUsb::ClaimInterface(UsbDeviceHandle* handle, int)
{
    const FuzzUsbDevice& d = DeviceOf(handle);
    if (&d == &none)
        return UsbErrorNoDevice;
    return d.claimResult;
}

#include "FakeUsb.h"

#include <algorithm>
#include <cstring>

namespace
{
using Guard = std::lock_guard<std::recursive_mutex>;
}

UsbConfigDescriptor FakeUsbDevice::DefaultConfig()
{
    UsbConfigDescriptor c;
    c.iConfiguration = 4;
    UsbAltSetting s;
    s.bInterfaceClass = 255;
    s.bInterfaceSubClass = 0;
    s.bNumEndpoints = 2;
    c.interfaces.push_back(UsbInterface{{s}});
    return c;
}

FakeUsb::FakeUsb()
{
    UsbInstall(this);
}

FakeUsb::~FakeUsb()
{
    UsbInstall(nullptr);
    for (Handle* h : handles)
        delete h;
}

int FakeUsb::AddDevice(const FakeUsbDevice& desc)
{
    Guard g(lock);
    devices.push_back(std::make_unique<Device>());
    devices.back()->desc = desc;
    return static_cast<int>(devices.size()) - 1;
}

FakeUsbDevice& FakeUsb::DeviceAt(int device)
{
    Guard g(lock);
    return devices.at(static_cast<size_t>(device))->desc;
}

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

void FakeUsb::SetInitFails(bool fails)
{
    Guard g(lock);
    initFails = fails;
}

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

FakeUsb::Device* FakeUsb::Find(UsbDevice* device) const
{
    for (const auto& d : devices)
        if (reinterpret_cast<UsbDevice*>(d.get()) == device)
            return d.get();
    return nullptr;
}

FakeUsb::Device* FakeUsb::Find(UsbDeviceHandle* handle) const
{
    auto* h = reinterpret_cast<Handle*>(handle);
    return handles.count(h) != 0 ? h->device : nullptr;
}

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
    auto** l = new UsbDevice*[devices.size() + 1];
    for (size_t i = 0; i < devices.size(); ++i)
        l[i] = reinterpret_cast<UsbDevice*>(devices[i].get());
    l[devices.size()] = nullptr;
    *list = l;
    ++listsOutstanding;
    return static_cast<long>(devices.size());
}

void FakeUsb::FreeDeviceList(UsbDevice** list, bool)
{
    Guard g(lock);
    if (list == nullptr)
        return;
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
    if (static_cast<int>(d->desc.ports.size()) > length)
        return UsbErrorOverflow;
    std::copy(d->desc.ports.begin(), d->desc.ports.end(), ports);
    return static_cast<int>(d->desc.ports.size());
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
    Device* d = Find(device);
    if (d == nullptr)
        return UsbErrorNoDevice;
    if (d->desc.openFails)
        return UsbErrorAccess;
    auto* h = new Handle{d};
    handles.insert(h);
    *handle = reinterpret_cast<UsbDeviceHandle*>(h);
    return UsbSuccess;
}

void FakeUsb::Close(UsbDeviceHandle* handle)
{
    Guard g(lock);
    auto* h = reinterpret_cast<Handle*>(handle);
    if (handles.erase(h) != 0)
        delete h;
}

UsbDevice* FakeUsb::GetDevice(UsbDeviceHandle* handle)
{
    Guard g(lock);
    return reinterpret_cast<UsbDevice*>(Find(handle));
}

int FakeUsb::GetStringDescriptorAscii(UsbDeviceHandle* handle, uint8_t index, unsigned char* data, int length)
{
    Guard g(lock);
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
    if (text == nullptr)
        return UsbErrorPipe;
    if (d->desc.stringsFillBuffer)
    {
        for (int i = 0; i < length; ++i)
            data[i] = text->empty() ? 'x' : static_cast<unsigned char>((*text)[static_cast<size_t>(i) % text->size()]);
        return length;
    }
    const int n = std::min(static_cast<int>(text->size()), length - 1);
    std::memcpy(data, text->data(), static_cast<size_t>(n));
    data[n] = 0;
    return n;
}

int FakeUsb::ControlTransfer(UsbDeviceHandle* handle, uint8_t requestType, uint8_t request, uint16_t value,
                             uint16_t index, unsigned char* data, uint16_t length, unsigned int)
{
    Guard g(lock);
    Device* d = Find(handle);
    if (d == nullptr)
        return UsbErrorNoDevice;
    if (requestType != 0x80 || request != 6 || value != (0x0300 | d->desc.config.iConfiguration) || index != 0 ||
        d->desc.configStringFails)
        return UsbErrorPipe;
    const size_t n = std::min(d->desc.configString.size(), static_cast<size_t>(length));
    std::memcpy(data, d->desc.configString.data(), n);
    return static_cast<int>(n);
}

int FakeUsb::BulkTransfer(UsbDeviceHandle* handle, unsigned char endpoint, unsigned char* data, int length,
                          int* transferred, unsigned int)
{
    Guard g(lock);
    *transferred = 0;
    Device* d = Find(handle);
    if (d == nullptr)
        return UsbErrorNoDevice;
    if (endpoint == DevUsbEndpointOut)
    {
        ++d->outCalls;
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
        if (d->desc.controller != nullptr)
            for (FakeChunk& c : d->desc.controller->Handle(data, static_cast<size_t>(length), FakeTransport::Usb))
                d->replies.push_back(std::move(c.bytes));
        return UsbSuccess;
    }
    if (endpoint == DevUsbEndpointIn)
    {
        ++d->inCalls;
        const FakeUsbFault f = Pop(d->inFaults);
        if (f == FakeUsbFault::Timeout || d->replies.empty())
            return UsbErrorTimeout;
        std::vector<uint8_t> reply = std::move(d->replies.front());
        d->replies.pop_front();
        if (f == FakeUsbFault::Error)
            return UsbErrorIo;
        const int size = static_cast<int>(reply.size());
        const int n = f == FakeUsbFault::Short ? std::min(size, length) / 2 : std::min(size, length);
        std::memcpy(data, reply.data(), static_cast<size_t>(n));
        *transferred = n;
        return size > length && f != FakeUsbFault::Short ? UsbErrorOverflow : UsbSuccess;
    }
    return UsbErrorIo;
}

int FakeUsb::ClaimInterface(UsbDeviceHandle* handle, int)
{
    Guard g(lock);
    Device* d = Find(handle);
    if (d == nullptr)
        return UsbErrorNoDevice;
    if (d->desc.claimFails)
        return UsbErrorBusy;
    ++d->claims;
    return UsbSuccess;
}

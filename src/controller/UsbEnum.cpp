#include "controller/UsbEnum.h"
#include "core/Report.h"

#include "controller/ControllerInfo.h"
#include "controller/ControllerList.h"
#include "controller/DeviceLink.h"
#include "controller/UsbIdent.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kTimerMs = 500;
constexpr int kEventTimeoutUs = 1000;
// Rounds of queued arrivals and removals in one tick (see Tick).
constexpr int kTickRounds = 8;

void Log(const std::string& text)
{
    if (Report::HasAudience())
        Report::Log(text, false);
}

std::string IdsText(uint16_t vendorId, uint16_t productId)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, " VID: 0x%04x PID: 0x%04x", vendorId, productId);
    return buf;
}

// "USB add: VID: 0x.... PID: 0x.... [Bus: b Dev: d] (path) Speed:..."
std::string LineHead(const ControllerInfo& info)
{
    std::string line = "USB add:" + IdsText(info.vendorId, info.productId);
    line += " [Bus: " + std::to_string(info.busNumber) + " Dev: " + std::to_string(info.deviceAddress) + "]";
    line += " (" + info.path + ")";
    if (!info.speed.empty())
        line += " Speed:" + info.speed;
    return line;
}

bool IsDiscoveredIds(uint16_t vendorId, uint16_t productId)
{
    return (vendorId == ControllerUsbVendorId && productId == ControllerUsbProductId) ||
           (vendorId == PoKeysUsbVendorId && (productId == PoKeysUsbProductId1 || productId == PoKeysUsbProductId2));
}
} // namespace

UsbEnum::UsbEnum(ControllerList* ownerList) : owner(ownerList) {}

UsbEnum::~UsbEnum()
{
    Stop();
    ReleaseQueue();
}

ControllerList* UsbEnum::List() const
{
    return owner != nullptr ? owner : gControllerList;
}

bool UsbEnum::Start()
{
    if (initialised)
        return true;
    hotplug = false;
    arrivalHandle = removalHandle = 0;
    UsbApi& usb = Usb();
    if (usb.Init() != UsbSuccess)
        return false;
    initialised = true;
    usb.SetDebug(0);

    hotplug = usb.HasCapability(UsbCapHasCapability) > 0 && usb.HasCapability(UsbCapHasHotplug) > 0;
    if (hotplug)
    {
        if (usb.HotplugRegister(UsbHotplugArrived, 0, UsbHotplugMatchAny, UsbHotplugMatchAny, UsbHotplugMatchAny,
                                &HotplugCallback, this, &arrivalHandle) != UsbSuccess)
        {
            arrivalHandle = 0;
            hotplug = false;
        }
        else if (usb.HotplugRegister(UsbHotplugLeft, 0, UsbHotplugMatchAny, UsbHotplugMatchAny, UsbHotplugMatchAny,
                                     &HotplugCallback, this, &removalHandle) != UsbSuccess)
        {
            removalHandle = 0;
            hotplug = false;
        }
    }

    // First scan: the controllers attached now, without log lines.
    UsbDevice** list = nullptr;
    const long count = usb.GetDeviceList(&list);
    ControllerList* target = List();
    for (long i = 0; i < count && list != nullptr && list[i] != nullptr; ++i)
    {
        UsbDeviceHandle* handle = nullptr;
        if (usb.Open(list[i], &handle) != UsbSuccess || handle == nullptr)
            continue;
        ControllerInfo info;
        IdentifyUsbDevice(handle, info);
        if (info.type != 0 && target != nullptr)
            target->Add(info);
        usb.Close(handle);
    }
    if (count >= 0)
        usb.FreeDeviceList(list, true);

    startTimer(kTimerMs);
    return true;
}

void UsbEnum::Stop()
{
    if (!initialised)
        return;
    stopTimer();
    UsbApi& usb = Usb();
    // Every callback that registered goes, also the arrival one whose removal
    // partner failed to register (hotplug is off then): it carries this
    // object as its user data.
    if (arrivalHandle != 0)
        usb.HotplugDeregister(arrivalHandle);
    if (removalHandle != 0)
        usb.HotplugDeregister(removalHandle);
    arrivalHandle = removalHandle = 0;
    hotplug = false;
    // Devices still queued give their references back while libusb lives.
    ReleaseQueue();
    usb.Exit();
    initialised = false;
}

void UsbEnum::ReleaseQueue()
{
    std::vector<UsbDevice*> held;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        held.swap(arrivals);
        removals.clear();
    }
    for (UsbDevice* d : held)
        Usb().UnrefDevice(d);
}

void UsbEnum::QueueDevice(UsbDevice* device)
{
    if (device == nullptr)
        return;
    UsbDevice* held = Usb().RefDevice(device);
    std::lock_guard<std::mutex> guard(queueLock);
    arrivals.push_back(held);
}

void UsbEnum::QueueRemoval(uint16_t vendorId, uint16_t productId)
{
    std::lock_guard<std::mutex> guard(queueLock);
    const auto ids = std::make_pair(vendorId, productId);
    if (std::find(removals.begin(), removals.end(), ids) == removals.end())
        removals.push_back(ids);
}

void UsbEnum::Tick()
{
    if (!initialised)
        return;
    UsbApi& usb = Usb();
    // libusb takes its event lock inside this call; holding it here already
    // would make the call see "another thread" handling events and deliver
    // nothing, so no hot-plug callback would ever run.
    usb.HandleEventsTimeoutCompleted(kEventTimeoutUs, nullptr);

    // Handling a device opens it and reads it with synchronous transfers,
    // and libusb may run the hot-plug callbacks inside those, on this thread:
    // the queues are taken out first and handled with queueLock released.
    // What the callbacks queue meanwhile is handled in the next round; a
    // device that keeps coming and going waits for the next tick after
    // kTickRounds rounds (it holds its reference until then).
    for (int round = 0; round < kTickRounds; ++round)
    {
        std::vector<UsbDevice*> arrived;
        std::vector<std::pair<uint16_t, uint16_t>> gone;
        {
            std::lock_guard<std::mutex> guard(queueLock);
            arrived.swap(arrivals);
            gone.swap(removals);
        }
        if (arrived.empty() && gone.empty())
            break;
        // The last queued first.
        for (auto it = arrived.rbegin(); it != arrived.rend(); ++it)
        {
            DeviceArrived(*it);
            usb.UnrefDevice(*it);
        }
        ControllerList* target = List();
        if (target != nullptr)
            for (const auto& ids : gone)
                target->RemoveMissingUsb(ids.first, ids.second);
    }
}

std::string UsbEnum::ArrivalLine(const ControllerInfo& info)
{
    std::string line = LineHead(info);
    if (!info.manufacturer.empty())
        line += ", Manufacturer:" + info.manufacturer;
    if (!info.product.empty())
        line += ", Product:" + info.product;
    if (!info.serialText.empty())
        line += ", Serial:" + info.serialText;
    if (info.type != 0)
    {
        if (info.serial != 0)
            line += ", SerialNumber:" + std::to_string(info.serial);
        if (info.version != 0)
            line += ", Version:" + std::to_string(info.version);
    }
    return line + "\n";
}

std::string UsbEnum::NotAvailableLine(const ControllerInfo& info)
{
    std::string line = LineHead(info);
    if (info.type == ControllerTypeUsb)
        line += " - CONTROLLER NOT AVAILABLE";
    return line + "\n";
}

void UsbEnum::DeviceArrived(UsbDevice* device)
{
    UsbApi& usb = Usb();
    UsbDeviceHandle* handle = nullptr;
    ControllerInfo info;
    if (usb.Open(device, &handle) == UsbSuccess && handle != nullptr)
    {
        IdentifyUsbDevice(handle, info);
        Log(ArrivalLine(info));
        ControllerList* target = List();
        if (info.type != 0 && target != nullptr)
            target->Add(info);
        usb.Close(handle);
        return;
    }
    FillUsbDeviceInfo(device, info);
    Log(NotAvailableLine(info));
}

int HotplugCallback(UsbDevice* device, int event, void* userData)
{
    auto* self = static_cast<UsbEnum*>(userData);
    UsbDeviceDescriptor descriptor;
    if (Usb().GetDeviceDescriptor(device, &descriptor) != UsbSuccess)
        descriptor = UsbDeviceDescriptor();
    const uint16_t vendorId = descriptor.idVendor;
    const uint16_t productId = descriptor.idProduct;
    if (vendorId == 0 || productId == 0 || self == nullptr)
        return 0;
    if (event == UsbHotplugArrived)
    {
        self->QueueDevice(device);
    }
    else if (event == UsbHotplugLeft)
    {
        Log("USB remove:" + IdsText(vendorId, productId));
        if (IsDiscoveredIds(vendorId, productId))
            self->QueueRemoval(vendorId, productId);
    }
    return 0;
}

// Controller discovery: the fuzzer's bytes as replies to the network
// discovery request, decoded and added to a controller list, and as the
// descriptors, strings and configuration strings of USB devices (and the
// replies of PoKeys boards) that the USB identification lists.
//
// The input is records: a tag, a length and that many bytes (cut at the end
// of the input). By tag bits 0-1:
//   0 a datagram: bit 2 padded with zeros to 512 bytes, bit 3 its sequence
//     byte the cycle's, bit 4 its checksum made right;
//   1 a new discovery cycle (the next sequence number); the list's clock
//     advances by the first byte x 10 ms and the list ages its entries;
//   2 a USB device described by the bytes;
//   3 a bulk reply for a PoKeys board: bits 2-3 its sequence byte (as given,
//     the request's, one less, one more), bit 4 its checksum made right,
//     bit 5 padded to the length asked for.
// At the end the USB devices are listed, identified and their entries added
// to the list and removed again.
//
// Checks: a refused datagram leaves the record untouched; an accepted one is
// a network controller of model '1'..'4'; identical replies are listed once;
// identified devices have printable strings, a model of their family and are
// sorted by their place; nothing stays open.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "FuzzUsb.h"
#include "controller/ControllerInfo.h"
#include "controller/ControllerList.h"
#include "controller/DeviceLink.h"
#include "controller/NetEnum.h"
#include "controller/UsbIdent.h"

namespace
{

int64_t gNow = 0;
int64_t FuzzClock()
{
    return gNow;
}

bool Printable(const std::string& s)
{
    if (s.size() > 255)
        return false;
    for (char c : s)
        if (c < 0x20 || c >= 0x7F)
            return false;
    return true;
}

// Models an identification may give our controllers and PoKeys boards; a
// device that could not be opened has none.
bool KnownModel(const ControllerInfo& e)
{
    if (e.valid == 0)
        return e.model == 0;
    if (e.type == ControllerTypeUsb)
    {
        static const int32_t models[] = {0, 1, 17, 18, 19, 33, 34, 49, 50, 51, 52, 305, 306, 307, 308};
        for (int32_t m : models)
            if (e.model == m)
                return true;
        return false;
    }
    if (e.type == ControllerTypePoKeysUsb)
        return e.model == 4097 || e.model == 4113;
    return e.type == 0;
}

FuzzUsbDevice DescribeDevice(const std::vector<uint8_t>& bytes)
{
    FuzzedDataProvider in(bytes.data(), bytes.size());
    FuzzUsbDevice d = FuzzUsbDevice::Controller({});
    switch (in.ConsumeIntegralInRange(0, 3))
    {
    case 0: break;
    case 1:
        d.descriptor.idVendor = PoKeysUsbVendorId;
        d.descriptor.idProduct = PoKeysUsbProductId1;
        break;
    case 2:
        d.descriptor.idVendor = PoKeysUsbVendorId;
        d.descriptor.idProduct = PoKeysUsbProductId2;
        break;
    default:
        d.descriptor.idVendor = in.ConsumeIntegral<uint16_t>();
        d.descriptor.idProduct = in.ConsumeIntegral<uint16_t>();
        break;
    }
    if (in.ConsumeBool())
    {
        d.descriptor.iManufacturer = in.ConsumeIntegral<uint8_t>();
        d.descriptor.iProduct = in.ConsumeIntegral<uint8_t>();
        d.descriptor.iSerialNumber = in.ConsumeIntegral<uint8_t>();
    }
    d.descriptorResult = in.ConsumeIntegralInRange(0, 15) == 0 ? UsbErrorIo : UsbSuccess;
    d.configResult = in.ConsumeIntegralInRange(0, 15) == 0 ? UsbErrorNotFound : UsbSuccess;
    d.openResult = in.ConsumeIntegralInRange(0, 15) == 0 ? UsbErrorAccess : UsbSuccess;
    d.claimResult = in.ConsumeIntegralInRange(0, 7) == 0 ? UsbErrorBusy : UsbSuccess;
    d.portsResult = in.ConsumeIntegralInRange(0, 15) == 0 ? UsbErrorIo : 0;
    d.stringResult = in.ConsumeIntegralInRange(0, 15) == 0 ? UsbErrorPipe : 0;
    d.controlResult = in.ConsumeIntegralInRange(0, 15) == 0 ? UsbErrorPipe : 0;
    d.stringsFillBuffer = in.ConsumeIntegralInRange(0, 7) == 0;
    d.bus = in.ConsumeIntegral<uint8_t>();
    d.address = in.ConsumeIntegral<uint8_t>();
    d.speed = in.ConsumeIntegralInRange(-1, 6);
    d.ports.resize(in.ConsumeIntegralInRange<size_t>(0, 9));
    for (uint8_t& p : d.ports)
        p = in.ConsumeIntegral<uint8_t>();
    d.config.iConfiguration = in.ConsumeIntegral<uint8_t>();
    if (in.ConsumeBool())
    {
        d.config.interfaces.resize(in.ConsumeIntegralInRange<size_t>(0, 5));
        for (UsbInterface& itf : d.config.interfaces)
        {
            itf.altSettings.resize(in.ConsumeIntegralInRange<size_t>(0, 3));
            for (UsbAltSetting& alt : itf.altSettings)
            {
                alt.bInterfaceClass = in.ConsumeIntegral<uint8_t>();
                alt.bInterfaceSubClass = in.ConsumeIntegral<uint8_t>();
                alt.bInterfaceProtocol = in.ConsumeIntegral<uint8_t>();
                alt.bNumEndpoints = in.ConsumeIntegral<uint8_t>();
            }
        }
    }
    for (size_t i = 1; i < d.strings.size(); ++i)
    {
        const std::string s = in.ConsumeRandomLengthString(300);
        d.strings[i].assign(s.begin(), s.end());
    }
    d.configString = in.ConsumeRemainingBytes<uint8_t>();
    return d;
}

void CheckEntries(const UsbDeviceList& devices)
{
    const auto& entries = devices.Entries();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const ControllerInfo& e = entries[i];
        CHECK(Printable(e.manufacturer) && Printable(e.product) && Printable(e.serialText));
        CHECK(KnownModel(e));
        if (i > 0)
            CHECK(entries[i - 1].busNumber < e.busNumber ||
                  (entries[i - 1].busNumber == e.busNumber &&
                   std::memcmp(entries[i - 1].portNumbers, e.portNumbers, sizeof e.portNumbers) <= 0));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::LoadDefaultSettings();
    static ControllerList* list = [] {
        auto* l = new ControllerList;
        l->SetClock(FuzzClock);
        return l;
    }();
    gNow = 1000000;
    list->Clear();

    FuzzUsb usb;
    uint8_t sequence = 1;
    int accepted = 0;
    for (FuzzSupport::Record& record : FuzzSupport::Records(data, size, 0))
    {
        const uint8_t tag = record.tag;
        std::vector<uint8_t>& bytes = record.bytes;
        switch (tag & 3)
        {
        case 0:
        {
            if ((tag & 4) != 0 && bytes.size() < NetEnumPacketSize)
                bytes.resize(NetEnumPacketSize, 0);
            if ((tag & 8) != 0 && bytes.size() > 6)
                bytes[6] = sequence;
            if ((tag & 16) != 0 && bytes.size() > 7)
                bytes[7] = DevChecksum(bytes.data(), bytes[6]);
            ControllerInfo info;
            info.serial = -12345;
            info.ident = "untouched";
            const int count = list->GetCount();
            if (NetEnum::DecodeReply(bytes.data(), static_cast<int>(bytes.size()), sequence, info))
            {
                CHECK(bytes.size() == NetEnumPacketSize && info.valid == 1 && info.type == ControllerTypeNet);
                CHECK(info.model >= '1' && info.model <= '4');
                CHECK(Printable(info.ident) && info.ident.compare(0, 3, "IP:") == 0);
                list->Add(info);
                list->Add(info); // the same reply again only refreshes the entry
                CHECK(list->GetCount() <= count + 1);
                ++accepted;
            }
            else
            {
                CHECK(info.serial == -12345 && info.ident == "untouched" && info.valid == 0);
            }
            break;
        }
        case 1:
            sequence = static_cast<uint8_t>(sequence + 1);
            gNow += 10 * (bytes.empty() ? 0 : bytes[0]);
            list->Tick();
            break;
        case 2:
            if (usb.devices.size() < 16)
                usb.devices.push_back(DescribeDevice(bytes));
            break;
        default:
        {
            FuzzUsbReply reply;
            reply.sequence = (tag >> 2) & 3;
            reply.checksum = (tag & 16) != 0;
            reply.pad = (tag & 32) != 0;
            reply.bytes = bytes;
            usb.replies.push_back(reply);
            break;
        }
        }
    }
    CHECK(list->GetCount() <= accepted);

    UsbDeviceList devices;
    devices.Refresh();
    CHECK(devices.GetCount() == static_cast<int>(usb.devices.size()));
    CheckEntries(devices);
    CHECK(usb.NothingOpen());

    // As USB discovery does: the identified controllers and boards go to the
    // list; after a departure the entries of those ids without a device go.
    // (A board that no longer passes its check on the second listing is no
    // longer listed either, so entries may go while their devices stay.)
    const int before = list->GetCount();
    int added = 0;
    for (const ControllerInfo& e : devices.Entries())
        if (e.type != 0)
        {
            list->Add(e);
            ++added;
        }
    for (const ControllerInfo& e : devices.Entries())
        if (e.type != 0)
            list->RemoveMissingUsb(e.vendorId, e.productId);
    CHECK(list->GetCount() <= before + added);
    CHECK(usb.NothingOpen());
    usb.devices.clear();
    for (const ControllerInfo& e : devices.Entries())
        if (e.type != 0)
            list->RemoveMissingUsb(e.vendorId, e.productId);
    CHECK(list->GetCount() == before);
    CHECK(usb.NothingOpen());
    return 0;
}

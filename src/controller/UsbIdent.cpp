/*
 * Records are built in two layers: FillUsbDeviceInfo writes what can be read from an unopened
 * device, and IdentifyUsbDevice calls it first, then adds what needs an open handle. The
 * serial-number string must be read before the last step, since both the controller path and the
 * PoKeys path start from it. The type set from the ids picks that path: a table lookup with an
 * optional decoding of the configuration bytes, or a packet exchange that can empty the whole
 * record again. UsbDeviceList runs the same steps over the attached devices inside its own Init
 * and Exit pair and keeps copies of the records.
 */
#include "controller/UsbIdent.h"

#include "controller/DeviceLink.h"
#include "controller/UsbApi.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// A USB descriptor gives its length in one byte, so 255 bytes hold the longest one.
constexpr int kStringBufferSize = 255;
constexpr unsigned char kPoKeysOut = 0x02;
constexpr unsigned char kPoKeysIn = 0x82;
constexpr int kPoKeysPacket = 64;
constexpr int kPoKeysInterface = 3;
constexpr uint8_t kHidClass = 3;

// A USB string as text: up to the first zero byte, control characters and
// bytes outside ASCII shown as '?', so that a device's strings stay on one
// log line whatever they hold.
std::string StringFromDevice(const unsigned char* data, int length)
{
    std::string s;
    for (int i = 0; i < length && data[i] != 0; ++i)
        s += (data[i] < 0x20 || data[i] >= 0x7F) ? '?' : static_cast<char>(data[i]);
    return s;
}

// Clears the USB part of a record; a cleared record is not listed as a
// controller.
void ClearUsbRecord(ControllerInfo& info)
{
    info.valid = 0;
    info.type = 0;
    info.busNumber = 0;
    info.deviceAddress = 0;
    info.vendorId = 0;
    info.productId = 0;
    std::memset(info.portNumbers, 0, sizeof info.portNumbers);
    std::memset(info.configString, 0, sizeof info.configString);
    info.isHid = 0;
    info.hidProtocols = 0;
    info.model = 0;
    info.serial = 0;
    info.version = 0;
    info.ident.clear();
    info.path.clear();
    info.speed.clear();
    info.manufacturer.clear();
    info.product.clear();
    info.serialText.clear();
}

bool IsPoKeysIds(uint16_t vendorId, uint16_t productId)
{
    return vendorId == PoKeysUsbVendorId && (productId == PoKeysUsbProductId1 || productId == PoKeysUsbProductId2);
}

// Sum of the first seven bytes modulo 256. For a request that is zero except for 0xBB in byte 0
// and sequence 1 in byte 6 it is 0xBC.
uint8_t Checksum7(const uint8_t* packet)
{
    unsigned sum = 0;
    for (int i = 0; i < 7; ++i)
        sum += packet[i];
    return static_cast<uint8_t>(sum);
}

// Expects info.serialText to be filled already, because the board must report the same serial
// number in its reply as in its USB string. Any failure clears the ids and strings too, so the
// caller sees type 0 and valid 0, not a half-filled PoKeys record.
void PoKeysCheck(UsbDeviceHandle* handle, ControllerInfo& info)
{
    UsbApi& usb = Usb();
    info.model = 4096;
    info.serial = PoKeysSerialFromText(info.serialText);
    info.version = 0;
    if (usb.ClaimInterface(handle, kPoKeysInterface) != UsbSuccess)
    {
        ClearUsbRecord(info);
        return;
    }
    uint8_t request[kPoKeysPacket] = {};
    uint8_t reply[kPoKeysPacket] = {};
    uint8_t sequence = 0;
    const bool answered = PoKeysExchange(handle, request, reply, sequence);
    // The reply must hold "PKEx" in bytes 8 to 11, the serial from byte 12 on, and 0x20 or 0x26 in
    // byte 18. With the last test passed, the two-way choice of model below covers every remaining
    // value.
    if (!answered || std::memcmp(reply + 8, "PKEx", 4) != 0 ||
        DevGet32(reply + 12) != static_cast<uint32_t>(info.serial) || (reply[18] != 0x20 && reply[18] != 0x26))
    {
        ClearUsbRecord(info);
        return;
    }
    info.model = reply[18] == 0x20 ? 4097 : 4113;
    info.version = PoKeysVersion(reply[4], reply[5]);
}

} // namespace

std::string UsbSpeedText(int speed)
{
    switch (speed)
    {
    case 1:
        return "1.5 Mbit/s (USB LowSpeed)";
    case 2:
        return "12 Mbit/s (USB FullSpeed)";
    case 3:
        return "480 Mbit/s (USB HighSpeed)";
    case 4:
        return "5000 Mbit/s (USB SuperSpeed)";
    // With an empty text the log line leaves out its speed part.
    default:
        return std::string();
    }
}

std::string MakeUsbIdent(UsbDevice* device, uint16_t vendorId, uint16_t productId)
{
    if (device == nullptr)
        return std::string();
    UsbApi& usb = Usb();
    char head[48];
    std::snprintf(head, sizeof head, "VID:0x%04x PID:0x%04x Path:%u", vendorId, productId,
                  static_cast<unsigned>(usb.GetBusNumber(device)));
    std::string text = head;
    uint8_t ports[8] = {};
    const int n = usb.GetPortNumbers(device, ports, 8);
    for (int i = 0; i < n && i < 8; ++i)
        text += "." + std::to_string(ports[i]);
    return text;
}

void FillUsbDeviceInfo(UsbDevice* device, ControllerInfo& info)
{
    // The type is reset before the ids are compared, so a device with other ids ends with type 0
    // even if the record was used before.
    info.valid = 0;
    info.type = 0;
    if (device == nullptr)
    {
        ClearUsbRecord(info);
        return;
    }
    UsbApi& usb = Usb();
    info.busNumber = usb.GetBusNumber(device);
    info.deviceAddress = usb.GetDeviceAddress(device);
    info.manufacturer.clear();
    info.product.clear();
    info.serialText.clear();
    std::memset(info.configString, 0, sizeof info.configString);
    info.isHid = 0;
    info.hidProtocols = 0;

    UsbDeviceDescriptor descriptor;
    // Zero ids are the sign of failure that IdentifyUsbDevice tests for. Bus number and address
    // stay, as they were read without the descriptor.
    if (usb.GetDeviceDescriptor(device, &descriptor) != UsbSuccess)
    {
        info.vendorId = 0;
        info.productId = 0;
        std::memset(info.portNumbers, 0, sizeof info.portNumbers);
        info.ident.clear();
        info.path.clear();
        info.speed.clear();
        info.model = 0;
        info.serial = 0;
        info.version = 0;
        return;
    }
    info.vendorId = descriptor.idVendor;
    info.productId = descriptor.idProduct;
    if (info.vendorId == ControllerUsbVendorId && info.productId == ControllerUsbProductId)
        info.type = ControllerTypeUsb;
    else if (IsPoKeysIds(info.vendorId, info.productId))
        info.type = ControllerTypePoKeysUsb;
    info.ident = MakeUsbIdent(device, info.vendorId, info.productId);

    std::memset(info.portNumbers, 0, sizeof info.portNumbers);
    // Unused port slots must be 0, because UsbDeviceList sorts by comparing the whole array. On an
    // error the array is zeroed again and the path is the bus number alone; bus 1 with ports 4 and
    // 2 gives "1.4.2".
    const int n = usb.GetPortNumbers(device, info.portNumbers, 8);
    if (n < 0)
        std::memset(info.portNumbers, 0, sizeof info.portNumbers);
    info.path = std::to_string(info.busNumber);
    for (int i = 0; i < n && i < 8; ++i)
        info.path += "." + std::to_string(info.portNumbers[i]);
    info.speed = UsbSpeedText(usb.GetDeviceSpeed(device));
}

void IdentifyUsbDevice(UsbDeviceHandle* handle, ControllerInfo& info)
{
    info.valid = 0;
    info.type = 0;
    if (handle == nullptr)
    {
        ClearUsbRecord(info);
        return;
    }
    UsbApi& usb = Usb();
    UsbDevice* device = usb.GetDevice(handle);
    FillUsbDeviceInfo(device, info);
    if (info.vendorId == 0 || info.productId == 0)
        return;
    // Set before the strings are read: a device whose strings or configuration cannot be read
    // still counts as valid. Only a failed PoKeysCheck takes it back.
    info.valid = 1;

    UsbDeviceDescriptor descriptor;
    if (usb.GetDeviceDescriptor(device, &descriptor) == UsbSuccess)
    {
        auto readString = [&](uint8_t index, std::string& out) {
            // One byte more than the read may fill, so the text always ends.
            unsigned char buffer[kStringBufferSize + 1] = {};
            // A failed or empty read leaves the text empty, as FillUsbDeviceInfo left it.
            const int n = usb.GetStringDescriptorAscii(handle, index, buffer, kStringBufferSize);
            if (n > 0)
                out = StringFromDevice(buffer, std::min(n, kStringBufferSize));
        };
        readString(descriptor.iManufacturer, info.manufacturer);
        readString(descriptor.iProduct, info.product);
        readString(descriptor.iSerialNumber, info.serialText);
    }

    UsbConfigDescriptor config;
    if (usb.GetConfigDescriptor(device, 0, &config) == UsbSuccess)
    {
        unsigned char raw[kStringBufferSize] = {};
        // Standard request for a string descriptor (type 3 in the high byte, index in the low
        // byte). It is fetched raw because DecodeConfigString needs the exact bytes, with the
        // descriptor's length in byte 0; a conversion to ASCII would lose them. After a short read
        // the remaining bytes are 0.
        const int n = usb.ControlTransfer(handle, 0x80, 6, static_cast<uint16_t>(0x0300 + config.iConfiguration), 0,
                                          raw, kStringBufferSize, 1000);
        if (n > 0)
            std::memcpy(info.configString, raw, sizeof info.configString);
        for (const UsbInterface& itf : config.interfaces)
            for (const UsbAltSetting& alt : itf.altSettings)
                if (alt.bInterfaceClass == kHidClass)
                {
                    info.isHid = 1;
                    // Protocols of all HID settings are combined bit by bit: a device with a
                    // keyboard (1) and a mouse (2) interface gets 3.
                    info.hidProtocols |= alt.bInterfaceProtocol;
                }
    }

    if (info.type == ControllerTypeUsb)
    {
        info.model = 0;
        info.serial = 0;
        info.version = 0;
        bool decode = false;
        // The model goes in first because DecodeConfigString reads it to tell a 17 from a 19.
        // Without decode, serial and version keep the 0 set above.
        info.model = UsbModelFromSerialText(info.serialText, &decode);
        if (decode)
            DecodeConfigString(info.configString, &info.model, &info.serial, &info.version);
    }
    else if (info.type == ControllerTypePoKeysUsb)
    {
        PoKeysCheck(handle, info);
    }
}

int32_t UsbModelFromSerialText(const std::string& text, bool* decode)
{
    static const struct
    {
        const char* text;
        bool prefix;
        int32_t model;
        bool decode;
    } rows[] = {
        {"0003009.", true, 49, true},      {"0003004.", true, 50, true},      {"000300e.", true, 51, true},
        {"000300d.", true, 52, true},      {"9003009.", true, 305, false},    {"9003004.", true, 306, false},
        {"900300e.", true, 307, false},    {"900300d.", true, 308, false},    {"000000030001", false, 33, true},
        {"900000030001", false, 34, false}, {"000000020001", false, 17, true}, {"900000020001", false, 18, false},
        {"000000010001", false, 1, true},
    };
    for (const auto& row : rows)
    {
        // Rows ending in "." match the start of the text, the others the whole text: "0003009.12"
        // gives 49 with decoding, while "0000000100011" gives 0. A text shorter than a prefix
        // simply does not match.
        const bool match = row.prefix ? text.compare(0, std::strlen(row.text), row.text) == 0 : text == row.text;
        if (match)
        {
            *decode = row.decode;
            return row.model;
        }
    }
    *decode = false;
    return 0;
}

void DecodeConfigString(const uint8_t b[26], int32_t* model, int32_t* serial, int32_t* version)
{
    // b[0] is the descriptor's length, and the formulas below read up to b[9], so at least 10
    // bytes are needed. The model is left as it came in.
    if (b[0] <= 9)
    {
        *serial = 0;
        *version = 0;
        return;
    }
    // The version is a date written as a decimal number, each part needed to unlock the next. With
    // b[7] = 0xC5, b[4] = 9 and b[2] = 2: a = 15, bb = 15 ^ 9 = 6, c = (21 ^ 2) = 23, which gives
    // 20230615.
    const unsigned a = b[7] ^ 0xCAu;
    const unsigned bb = a ^ b[4];
    const unsigned c = ((a + bb) ^ b[2]) & 0xFFu;
    *version = static_cast<int32_t>(20000000u + 10000u * c + 100u * bb + a);
    // The two masks of each line are complements, so every bit comes from exactly one XOR pair and
    // the serial lies in 0 to 65535. If the pairs in order give 0x41, 0x0C, 0 and 1, low is 0x4D,
    // high is 1 and the serial is 77 + 256 = 333.
    const unsigned low = ((b[9] ^ b[6]) & 0x53u) | ((b[4] ^ b[5]) & 0xACu);
    const unsigned high = ((b[8] ^ b[5]) & 0x6Au) | ((b[6] ^ b[3]) & 0x95u);
    *serial = static_cast<int32_t>(low + 256u * high);
    // The length test comes before the "VER2" comparison so that b[10] to b[13] are known to
    // belong to the descriptor.
    if (*model == 17 && (b[2] ^ b[3]) == 0xA0 && b[0] > 13 && b[10] == 'V' && b[11] == 'E' && b[12] == 'R' &&
        b[13] == '2')
        *model = 19;
}

int32_t PoKeysSerialFromText(const std::string& serialText)
{
    const size_t dot = serialText.rfind('.');
    const std::string digits = dot == std::string::npos ? serialText : serialText.substr(dot + 1);
    const char* start = digits.c_str();
    char* end = nullptr;
    // strtoll sets errno only on an error, so an older ERANGE would otherwise reject a good
    // number. "2.31547" gives 31547; a text ending in "." has no digits left and gives 0.
    errno = 0;
    const long long v = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE || v > INT32_MAX || v < INT32_MIN)
        return 0;
    return static_cast<int32_t>(v);
}

int32_t PoKeysVersion(uint8_t byte4, uint8_t byte5)
{
    // 0x32 and 7 give 100000 * 4 + 1000 * 2 + 7 = 402007. The lower two parts reach at most 15255,
    // so they never carry into the first.
    return 100000 * (1 + (byte4 >> 4)) + 1000 * (byte4 & 0x0F) + byte5;
}

bool PoKeysExchange(UsbDeviceHandle* handle, uint8_t request[64], uint8_t reply[64], uint8_t& sequence)
{
    UsbApi& usb = Usb();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        request[0] = 0xBB;
        // A new number per attempt keeps a late reply to the first request from passing as the
        // answer to the second. It wraps from 255 to 0. The checksum covers this byte, so it is
        // computed afterwards.
        sequence = static_cast<uint8_t>(sequence + 1);
        request[6] = sequence;
        request[7] = Checksum7(request);
        int moved = 0;
        const int w = usb.BulkTransfer(handle, kPoKeysOut, request, kPoKeysPacket, &moved, 10);
        // A failed or partial write ends the exchange at once; only missing or unsuitable replies
        // lead to the second attempt. At worst the caller is blocked for about 2 * (10 + 10 * 10)
        // = 220 ms.
        if (w != UsbSuccess || moved != kPoKeysPacket)
            return false;
        for (int read = 0; read < 10; ++read)
        {
            uint8_t buffer[kPoKeysPacket] = {};
            int got = 0;
            const int r = usb.BulkTransfer(handle, kPoKeysIn, buffer, kPoKeysPacket, &got, 10);
            // A timeout uses up one of the ten reads, and so does a packet that does not match;
            // another error ends this attempt. reply is written only on success.
            if (r == UsbErrorTimeout)
                continue;
            if (r != UsbSuccess)
                break;
            if (got == kPoKeysPacket && buffer[0] == 0xAA && buffer[6] == sequence && buffer[7] == Checksum7(buffer))
            {
                std::memcpy(reply, buffer, kPoKeysPacket);
                return true;
            }
        }
    }
    return false;
}

void UsbDeviceList::Refresh(uint16_t vendorId, uint16_t productId)
{
    // Cleared first, so the list is empty when libusb cannot be initialised.
    entries.clear();
    UsbApi& usb = Usb();
    if (usb.Init() != UsbSuccess)
        return;
    UsbDevice** list = nullptr;
    const long count = usb.GetDeviceList(&list);
    for (long i = 0; i < count && list != nullptr && list[i] != nullptr; ++i)
    {
        ControllerInfo info;
        UsbDeviceHandle* handle = nullptr;
        if (usb.Open(list[i], &handle) == UsbSuccess && handle != nullptr)
        {
            IdentifyUsbDevice(handle, info);
            usb.Close(handle);
        }
        else
        {
            // A device that cannot be opened is still listed, with its basic fields and valid 0.
            FillUsbDeviceInfo(list[i], info);
        }
        // The test uses the record after identification: a PoKeys board that failed its check has
        // ids 0 by now, so a search for its ids leaves it out, while a full listing keeps the
        // blank record.
        if (vendorId == 0 || (info.vendorId == vendorId && info.productId == productId))
            entries.push_back(info);
    }
    // The device references go back before Exit; the records hold no device pointers from this
    // list.
    if (count >= 0)
        usb.FreeDeviceList(list, true);
    usb.Exit();
    std::sort(entries.begin(), entries.end(), [](const ControllerInfo& a, const ControllerInfo& b) {
        if (a.busNumber != b.busNumber)
            return a.busNumber < b.busNumber;
        // Bytes are compared as numbers, so port 10 follows port 2, and the zero padding puts a
        // hub at 1.4 before the device at 1.4.2.
        return std::memcmp(a.portNumbers, b.portNumbers, sizeof a.portNumbers) < 0;
    });
}

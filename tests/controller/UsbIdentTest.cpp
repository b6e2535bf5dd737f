// USB identification: the decoding tables (speed texts, serial-number
// strings, configuration strings, PoKeys serials and versions), the identity
// text, identification of controllers, PoKeys boards and other devices
// through the fake USB layer, and the sorted device list.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeUsb.h"
#include "controller/UsbApi.h"
#include "controller/UsbIdent.h"

namespace
{

// Opens device i of the fake (by listing), identifies it and closes it.
ControllerInfo IdentifyDevice(FakeUsb& usb, int index)
{
    // The list pointer starts null and device is set only for an index below the count, so an
    // empty or failed listing (n of 0 or less) reads no element and the default record comes back.
    UsbDevice** list = nullptr;
    const long n = usb.GetDeviceList(&list);
    ControllerInfo info;
    UsbDevice* device = index < n ? list[index] : nullptr;
    UsbDeviceHandle* handle = nullptr;
    // A device that does not open leaves info untouched, so callers see valid 0 rather than an
    // error.
    if (device != nullptr && usb.Open(device, &handle) == UsbSuccess)
    {
        IdentifyUsbDevice(handle, info);
        usb.Close(handle);
    }
    // Freed last: passing true also gives back the references the listing took on its devices, so
    // the handle is closed first and device is not used afterwards.
    usb.FreeDeviceList(list, true);
    return info;
}

// Hands the listing to the caller, who keeps it while using the returned device and then frees it
// with FreeDeviceList. Element 0 is read without looking at the count, so the fake needs at least
// one device beforehand.
UsbDevice* FirstDevice(FakeUsb& usb, UsbDevice*** list)
{
    usb.GetDeviceList(list);
    return (*list)[0];
}

} // namespace

// Covers both ends of the known range: 0, 5 and -1 must give an empty text, not a read beside the
// table.
TEST(UsbIdentTables, SpeedTexts)
{
    const struct
    {
        int speed;
        const char* text;
    } rows[] = {
        {0, ""},
        {1, "1.5 Mbit/s (USB LowSpeed)"},
        {2, "12 Mbit/s (USB FullSpeed)"},
        {3, "480 Mbit/s (USB HighSpeed)"},
        {4, "5000 Mbit/s (USB SuperSpeed)"},
        {5, ""},
        {-1, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(UsbSpeedText(r.speed), r.text) << r.speed;
}

TEST(UsbIdentTables, SerialStringRows)
{
    // Two kinds of row: those written with a dot match as prefixes, so "000300e." is enough with
    // nothing after it, while the twelve-digit ones must match whole. The rows starting with 9
    // give a model of their own and switch decoding off; for the prefix rows that model is 256
    // higher, as 49 + 256 = 305.
    const struct
    {
        const char* text;
        int32_t model;
        bool decode;
    } rows[] = {
        {"0003009.00001234", 49, true},
        {"0003004.x", 50, true},
        {"000300e.", 51, true},
        {"000300d.77", 52, true},
        {"9003009.00001234", 305, false},
        {"9003004.1", 306, false},
        {"900300e.1", 307, false},
        {"900300d.1", 308, false},
        {"000000030001", 33, true},
        {"900000030001", 34, false},
        {"000000020001", 17, true},
        {"900000020001", 18, false},
        {"000000010001", 1, true},
        // Exact rows do not match longer texts, prefixes are case-sensitive
        // and need their dot.
        {"0000000100012", 0, false},
        {"000000030001 ", 0, false},
        {"000300E.1", 0, false},
        {"0003009", 0, false},
        {"", 0, false},
    };
    for (const auto& r : rows)
    {
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails the row, also where no text matches.
        bool decode = !r.decode;
        EXPECT_EQ(UsbModelFromSerialText(r.text, &decode), r.model) << r.text;
        EXPECT_EQ(decode, r.decode) << r.text;
    }
}

TEST(UsbIdentTables, ConfigStringGivesDateAndSerial)
{
    // The bytes that code 2018-01-10.
    uint8_t b[26] = {};
    // Byte 0 is the length of the string. 10 is the smallest that is decoded, as the length 9 case
    // at the end of this test shows.
    b[0] = 10;
    b[7] = 0xC0;
    b[4] = 0x0B;
    b[2] = 0x19;
    // The model goes in as well as out and must still be 49 afterwards. Serial and version start
    // at -1, a value no decoded result here has, so an output that was not written shows up.
    int32_t model = 49, serial = -1, version = -1;
    DecodeConfigString(b, &model, &serial, &version);
    EXPECT_EQ(version, 20180110);
    EXPECT_EQ(model, 49);

    // Serial numbers and dates coded the controllers' way come back.
    for (int s : {0, 1, 0x00FF, 0x5A5A, 0xA5A5, 65535})
        for (int v : {20180110, 20231231, 20000101})
        {
            const std::vector<uint8_t> coded = FakeUsbDevice::ConfigStringFor(s, v);
            int32_t m = 49, gotSerial = -1, gotVersion = -1;
            DecodeConfigString(coded.data(), &m, &gotSerial, &gotVersion);
            EXPECT_EQ(gotSerial, s) << s << " " << v;
            EXPECT_EQ(gotVersion, v) << s << " " << v;
        }

    // A string of length 9 or less is not decoded.
    b[0] = 9;
    // Back to -1 so that the zeros below prove a short string still writes both outputs; otherwise
    // the values of the earlier decode could pass for a result.
    serial = version = -1;
    DecodeConfigString(b, &model, &serial, &version);
    EXPECT_EQ(serial, 0);
    EXPECT_EQ(version, 0);
}

TEST(UsbIdentTables, Model17BecomesVersion2Board)
{
    // Each failing row breaks one condition of the first row and keeps the others, so all three
    // are shown to be needed. For the third row 0xA5 ^ 0x06 is 0xA3, not 0xA0.
    const struct
    {
        uint8_t length;
        uint8_t b2, b3;
        const char* mark;
        int32_t model;
    } rows[] = {
        {14, 0xA5, 0x05, "VER2", 19}, // b2 ^ b3 = 0xA0, length above 13, the mark
        {13, 0xA5, 0x05, "VER2", 17}, // too short for the mark
        {20, 0xA5, 0x06, "VER2", 17}, // b2 ^ b3 not 0xA0
        {20, 0xA5, 0x05, "VER3", 17},
    };
    for (const auto& r : rows)
    {
        uint8_t b[26] = {};
        b[0] = r.length;
        b[2] = r.b2;
        b[3] = r.b3;
        // The mark takes bytes 10 to 13, without a terminator. A length of 14 is therefore the
        // first that covers it whole, which is why the row with 13 stays at model 17.
        std::memcpy(b + 10, r.mark, 4);
        // Model has to be 17 on entry, as the promotion to 19 depends on the value passed in.
        int32_t model = 17, serial = 0, version = 0;
        DecodeConfigString(b, &model, &serial, &version);
        EXPECT_EQ(model, r.model) << r.mark << " " << int(r.length);
    }
    // Only model 17 is promoted.
    uint8_t b[26] = {};
    b[0] = 20;
    b[2] = 0xA5;
    b[3] = 0x05;
    std::memcpy(b + 10, "VER2", 4);
    // The bytes above meet every condition of the promoted row, so only the starting model keeps
    // this one at 1.
    int32_t model = 1, serial = 0, version = 0;
    DecodeConfigString(b, &model, &serial, &version);
    EXPECT_EQ(model, 1);
}

TEST(UsbIdentTables, PoKeysSerialAndVersion)
{
    // Parsing stops at the first character that is no digit, as in "42abc", and text without a
    // number gives 0. The pair around 2147483647 pins the overflow limit: the largest 32-bit value
    // is kept, one more gives 0 instead of wrapping to a negative serial.
    const struct
    {
        const char* text;
        int32_t serial;
    } rows[] = {
        {"PK57.12345", 12345},
        {"12345", 12345}, // no dot: the whole text
        {"1.2.77", 77},   // after the last dot
        {"x.42abc", 42},
        {"x. 42", 42},    // C-style: leading blanks
        {"x.-5", -5},
        {"x.2147483647", 2147483647},
        {"x.2147483648", 0}, // too large: 0
        {"x.99999999999999999999999", 0},
        {"x.", 0},
        {"abc", 0},
        {"", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(PoKeysSerialFromText(r.text), r.serial) << r.text;

    // The high half of the first byte plus one counts 100000s, the low half counts 1000s, and the
    // second byte is added. For 0x12 and 3 that is 2 * 100000 + 2 * 1000 + 3 = 202003; for two
    // 0xFF bytes it is 1600000 + 15000 + 255 = 1615255.
    EXPECT_EQ(PoKeysVersion(0x00, 0), 100000);
    EXPECT_EQ(PoKeysVersion(0x12, 3), 202003);
    EXPECT_EQ(PoKeysVersion(0xFF, 0xFF), 1615255);
}

TEST(UsbIdent, MakeUsbIdentAndBasicFields)
{
    FakeUsb usb;
    FakeUsbDevice d = FakeUsbDevice::PoKeys(7);
    d.bus = 1;
    d.ports = {4, 2};
    d.address = 9;
    d.speed = 3;
    usb.AddDevice(d);

    UsbDevice** list = nullptr;
    UsbDevice* device = FirstDevice(usb, &list);
    // The path is the bus followed by the ports, so bus 1 with ports 4 and 2 gives 1.4.2. The
    // address 9 is not part of the identity text.
    EXPECT_EQ(MakeUsbIdent(device, 0x1DC3, 0x1001), "VID:0x1dc3 PID:0x1001 Path:1.4.2");
    EXPECT_EQ(MakeUsbIdent(nullptr, 0x1DC3, 0x1001), "");

    ControllerInfo info;
    info.model = 5; // stays: only the basic fields are filled
    FillUsbDeviceInfo(device, info);
    EXPECT_EQ(info.valid, 0);
    // The type follows from the vendor and product numbers alone at this stage. The PoKeys check
    // that can take it away again needs an open handle.
    EXPECT_EQ(info.type, ControllerTypePoKeysUsb);
    EXPECT_EQ(info.vendorId, 0x1DC3);
    EXPECT_EQ(info.productId, 0x1001);
    EXPECT_EQ(info.busNumber, 1);
    EXPECT_EQ(info.deviceAddress, 9);
    EXPECT_EQ(info.portNumbers[0], 4);
    EXPECT_EQ(info.portNumbers[1], 2);
    EXPECT_EQ(info.portNumbers[2], 0);
    EXPECT_EQ(info.path, "1.4.2");
    EXPECT_EQ(info.speed, "480 Mbit/s (USB HighSpeed)");
    EXPECT_EQ(info.ident, "VID:0x1dc3 PID:0x1001 Path:1.4.2");
    EXPECT_TRUE(info.serialText.empty());
    EXPECT_EQ(usb.OpenHandles(), 0); // nothing was opened

    // A device whose descriptor cannot be read keeps only bus and address.
    usb.DeviceAt(0).descriptorFails = true;
    // The record still holds the values of the first call. The zeros and empty texts below show
    // that each fill starts from a cleared record, so nothing of a previous device survives a
    // failed read.
    FillUsbDeviceInfo(device, info);
    EXPECT_EQ(info.vendorId, 0);
    EXPECT_EQ(info.type, 0);
    EXPECT_EQ(info.path, "");
    EXPECT_EQ(info.portNumbers[0], 0);
    EXPECT_EQ(info.busNumber, 1);

    // Without a device even the bus number is reset, unlike in the case before.
    FillUsbDeviceInfo(nullptr, info);
    EXPECT_EQ(info.busNumber, 0);
    EXPECT_EQ(info.ident, "");
    usb.FreeDeviceList(list, true);
}

TEST(UsbIdent, OurControllers)
{
    // Model and decoded numbers come from different sources: the serial text picks the model, the
    // configuration string gives serial and version. A short or absent configuration string thus
    // leaves model 49 in place, and the boot loader row ignores a string that would decode well.
    const struct
    {
        std::string serialText;
        std::vector<uint8_t> configString;
        int32_t model, serial, version;
    } rows[] = {
        {"0003009.00001234", FakeUsbDevice::ConfigStringFor(1234, 20180110), 49, 1234, 20180110},
        {"000300d.00000001", FakeUsbDevice::ConfigStringFor(1, 20200301), 52, 1, 20200301},
        // The boot loader: model 305, nothing decoded.
        {"9003009.00001234", FakeUsbDevice::ConfigStringFor(1234, 20180110), 305, 0, 0},
        // No row matches: listed with type 1 and model 0.
        {"ABCDEFGH", FakeUsbDevice::ConfigStringFor(1234, 20180110), 0, 0, 0},
        // A configuration string too short to decode.
        {"0003009.00001234", {4, 3, 0, 0}, 49, 0, 0},
        {"0003009.00001234", {}, 49, 0, 0},
    };
    for (const auto& r : rows)
    {
        FakeUsb usb;
        FakeUsbDevice d;
        d.serialText = r.serialText;
        d.configString = r.configString;
        usb.AddDevice(d);
        const ControllerInfo info = IdentifyDevice(usb, 0);
        EXPECT_EQ(info.valid, 1) << r.serialText;
        EXPECT_EQ(info.type, ControllerTypeUsb) << r.serialText;
        EXPECT_EQ(info.model, r.model) << r.serialText;
        EXPECT_EQ(info.serial, r.serial) << r.serialText;
        EXPECT_EQ(info.version, r.version) << r.serialText;
        EXPECT_EQ(info.serialText, r.serialText);
        EXPECT_EQ(info.manufacturer, "Maker");
        EXPECT_EQ(info.product, "Controller");
        EXPECT_EQ(usb.OpenHandles(), 0);
    }
}

TEST(UsbIdent, StringsOfAnyContent)
{
    FakeUsb usb;
    FakeUsbDevice d = FakeUsbDevice::Keyboard();
    // The length 14 takes in the literal's closing null byte after 13 characters, so the string
    // carries a line break, two unprintable bytes and an embedded null.
    d.manufacturer = std::string("Line1\nLine2\x01\xff", 14);
    d.product = std::string(400, 'p');
    d.stringsFillBuffer = true; // no terminator, the whole buffer filled
    usb.AddDevice(d);
    const ControllerInfo info = IdentifyDevice(usb, 0);
    EXPECT_EQ(info.type, 0);
    EXPECT_EQ(info.valid, 1);
    // 400 characters without a terminator must be cut to at most 255. The check for characters
    // other than p catches bytes read from beyond what the device delivered.
    EXPECT_LE(info.product.size(), 255u);
    EXPECT_EQ(info.product.find_first_not_of('p'), std::string::npos);
    EXPECT_EQ(info.manufacturer.find('\n'), std::string::npos);
    EXPECT_EQ(info.manufacturer.substr(0, 5), "Line1");
    EXPECT_EQ(info.isHid, 1);
    EXPECT_EQ(info.hidProtocols, 1u);

    // Strings that cannot be read stay empty; the configuration string that
    // cannot be read stays zero.
    FakeUsb usb2;
    FakeUsbDevice c;
    c.serialFails = true;
    c.configStringFails = true;
    usb2.AddDevice(c);
    const ControllerInfo info2 = IdentifyDevice(usb2, 0);
    EXPECT_EQ(info2.serialText, "");
    EXPECT_EQ(info2.type, ControllerTypeUsb);
    // The model is looked up from the serial text, so an unreadable one gives 0, while the type,
    // taken from the device's numbers, stays.
    EXPECT_EQ(info2.model, 0);
    EXPECT_EQ(info2.configString[0], 0);

    ControllerInfo cleared;
    cleared.ident = "x";
    cleared.model = 4;
    // A null handle clears the record instead of leaving the old identity in it.
    IdentifyUsbDevice(nullptr, cleared);
    EXPECT_EQ(cleared.ident, "");
    EXPECT_EQ(cleared.model, 0);
}

TEST(UsbIdent, PoKeysCheck)
{
    // The number of requests tells how far the check got: 0 when the interface could not be
    // claimed, 1 when a reply was accepted as such and then judged, 2 when the first attempt
    // brought no usable reply.
    struct Row
    {
        const char* name;
        void (*setUp)(FakeUsbDevice&);
        int32_t type, model, version;
        int requests;
    };
    // A reply with the wrong sequence number counts as no reply and is asked for again, but a
    // well-formed reply with the wrong content is final. Two attempts are the limit, even for a
    // board that would stay silent for 100.
    const Row rows[] = {
        {"57CNC", [](FakeUsbDevice&) {}, 17, 4097, 202003, 1},
        {"57CNCdb25", [](FakeUsbDevice& d) { d.pokeys.typeByte = 0x26; }, 17, 4113, 202003, 1},
        {"serial without a dot", [](FakeUsbDevice& d) { d.serialText = "4242"; }, 17, 4097, 202003, 1},
        {"first request unanswered", [](FakeUsbDevice& d) { d.pokeys.silentRequests = 1; }, 17, 4097, 202003, 2},
        {"never answers", [](FakeUsbDevice& d) { d.pokeys.silentRequests = 100; }, 0, 0, 0, 2},
        {"no PKEx", [](FakeUsbDevice& d) { d.pokeys.magic = "PKEy"; }, 0, 0, 0, 1},
        {"other serial", [](FakeUsbDevice& d) { d.pokeys.serial = 4243; }, 0, 0, 0, 1},
        {"unknown board", [](FakeUsbDevice& d) { d.pokeys.typeByte = 0x21; }, 0, 0, 0, 1},
        {"wrong sequence", [](FakeUsbDevice& d) { d.pokeys.wrongSequence = true; }, 0, 0, 0, 2},
        {"interface busy", [](FakeUsbDevice& d) { d.claimFails = true; }, 0, 0, 0, 0},
    };
    for (const Row& r : rows)
    {
        // A new fake for each row, so the request count starts at zero and no changed setting
        // carries over.
        FakeUsb usb;
        FakeUsbDevice d = FakeUsbDevice::PoKeys(4242);
        r.setUp(d);
        usb.AddDevice(d);
        const ControllerInfo info = IdentifyDevice(usb, 0);
        EXPECT_EQ(info.type, r.type) << r.name;
        EXPECT_EQ(info.model, r.model) << r.name;
        EXPECT_EQ(info.version, r.version) << r.name;
        EXPECT_EQ(usb.PoKeysRequests(0), r.requests) << r.name;
        if (r.type == 0)
        {
            // A cleared record: not listed, nothing left of the device.
            EXPECT_EQ(info.valid, 0) << r.name;
            EXPECT_EQ(info.ident, "") << r.name;
            EXPECT_EQ(info.vendorId, 0) << r.name;
        }
        else
        {
            EXPECT_EQ(info.serial, 4242) << r.name;
        }
        EXPECT_EQ(usb.OpenHandles(), 0) << r.name;
    }
}

TEST(UsbIdent, PoKeysInterfaceClaimedElsewhere)
{
    FakeUsb usb;
    usb.AddDevice(FakeUsbDevice::PoKeys(4242));
    UsbDevice** list = nullptr;
    UsbDevice* device = FirstDevice(usb, &list);
    UsbDeviceHandle* other = nullptr;
    ASSERT_EQ(usb.Open(device, &other), UsbSuccess);
    // This claim is held by another open handle throughout the identification, so the second
    // handle cannot claim interface 3 and the check ends before a request is sent.
    ASSERT_EQ(usb.ClaimInterface(other, 3), UsbSuccess);

    UsbDeviceHandle* handle = nullptr;
    ASSERT_EQ(usb.Open(device, &handle), UsbSuccess);
    ControllerInfo info;
    IdentifyUsbDevice(handle, info);
    EXPECT_EQ(info.type, 0);
    EXPECT_EQ(usb.PoKeysRequests(0), 0);
    usb.Close(handle);
    usb.Close(other);
    usb.FreeDeviceList(list, true);
}

TEST(UsbIdent, PoKeysExchangeSequence)
{
    FakeUsb usb;
    FakeUsbDevice d = FakeUsbDevice::PoKeys(1);
    d.pokeys.silentRequests = 1;
    usb.AddDevice(d);
    UsbDevice** list = nullptr;
    UsbDevice* device = FirstDevice(usb, &list);
    UsbDeviceHandle* handle = nullptr;
    ASSERT_EQ(usb.Open(device, &handle), UsbSuccess);

    uint8_t request[64] = {};
    uint8_t reply[64] = {};
    // Chosen so that the retry wraps the byte: the first attempt uses 255, the second 0.
    uint8_t sequence = 254;
    request[1] = 0x10;
    // The first attempt goes unanswered; the second carries the next number.
    EXPECT_TRUE(PoKeysExchange(handle, request, reply, sequence));
    EXPECT_EQ(sequence, 0);
    EXPECT_EQ(request[0], 0xBB);
    EXPECT_EQ(request[6], 0);
    // The checksum belongs to the second attempt: 0xBB + 0x10 with sequence number 0 is 0xCB. It
    // has to be worked out again for each attempt, as the sequence number changes.
    EXPECT_EQ(request[7], static_cast<uint8_t>(0xBB + 0x10));
    EXPECT_EQ(reply[0], 0xAA);
    EXPECT_EQ(reply[6], 0);
    EXPECT_EQ(usb.PoKeysRequests(0), 2);

    // A device without the PoKeys endpoints: the write fails, no second try.
    usb.DeviceAt(0).pokeys.present = false;
    uint8_t seq2 = 0;
    EXPECT_FALSE(PoKeysExchange(handle, request, reply, seq2));
    // Advanced once, from 0 to 1, which shows that a failed write ends the exchange; a second
    // attempt would have left 2.
    EXPECT_EQ(seq2, 1);
    usb.Close(handle);
    usb.FreeDeviceList(list, true);
}

TEST(UsbDeviceList, SortedAndFiltered)
{
    // The lists below are given no USB object and still read these devices, so the fake has to
    // exist before the first Refresh and outlive the last.
    FakeUsb usb;
    auto at = [](FakeUsbDevice d, uint8_t bus, std::vector<uint8_t> ports) {
        d.bus = bus;
        d.ports = std::move(ports);
        return d;
    };
    usb.AddDevice(at(FakeUsbDevice::Keyboard(), 2, {1}));
    usb.AddDevice(at(FakeUsbDevice::Controller("0003009.00000011", 11, 20180110), 1, {4, 1}));
    FakeUsbDevice locked = at(FakeUsbDevice::Controller("0003009.00000022", 22, 20180110), 1, {3, 7});
    locked.openFails = true;
    usb.AddDevice(locked);
    usb.AddDevice(at(FakeUsbDevice::PoKeys(5), 1, {3, 7, 2}));

    UsbDeviceList all;
    all.Refresh();
    ASSERT_EQ(all.GetCount(), 4);
    EXPECT_EQ(all.Get(0).path, "1.3.7");
    EXPECT_EQ(all.Get(0).valid, 0); // did not open: basic fields only
    // The fake's device has serial 22, but the number is only known after opening it.
    EXPECT_EQ(all.Get(0).serial, 0);
    EXPECT_EQ(all.Get(1).path, "1.3.7.2");
    EXPECT_EQ(all.Get(1).model, 4097);
    EXPECT_EQ(all.Get(2).path, "1.4.1");
    EXPECT_EQ(all.Get(2).serial, 11);
    EXPECT_EQ(all.Get(3).path, "2.1");
    EXPECT_EQ(all.Get(3).isHid, 1);

    UsbDeviceList ours;
    // The filter works on vendor and product number, so the controller that does not open is
    // included.
    ours.Refresh(ControllerUsbVendorId, ControllerUsbProductId);
    ASSERT_EQ(ours.GetCount(), 2);
    EXPECT_EQ(ours.Get(0).path, "1.3.7");
    EXPECT_EQ(ours.Get(1).path, "1.4.1");

    // A refresh replaces the previous records.
    ours.Refresh(0x1DC3, 0x1001);
    EXPECT_EQ(ours.GetCount(), 1);

    EXPECT_EQ(usb.OpenHandles(), 0);
    // Refresh takes and returns its own library reference, so nothing stays held between calls.
    EXPECT_EQ(usb.LibraryRefs(), 0);
    EXPECT_EQ(usb.ListsOutstanding(), 0);

    // The list still holds four records here; a library that does not start must empty it rather
    // than leave stale devices.
    usb.SetInitFails(true);
    all.Refresh();
    EXPECT_EQ(all.GetCount(), 0);
}

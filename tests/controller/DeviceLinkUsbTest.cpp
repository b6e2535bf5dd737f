// Opening controllers over USB: which device is taken, what the link records,
// and that every failure leaves nothing open; the boot-loader opener.

#include "FakeUsb.h"

#include "controller/DeviceCommands.h"
#include "controller/DeviceLink.h"
#include "controller/DeviceLinkUsb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Compares the fake's three counters with zero: open handles, library references and device lists.
// It has to run after the link or transport is freed and while the FakeUsb still exists, so each
// test calls it last in the block that owns the fake.
void ExpectNothingLeft(const FakeUsb& usb)
{
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_EQ(usb.LibraryRefs(), 0);
    EXPECT_EQ(usb.ListsOutstanding(), 0);
}

struct SerialCase
{
    // A std::string rather than a char pointer, because two rows hold a zero byte in the middle
    // and need their full length of 16 kept.
    std::string text;
    // The serial handed to DevUsbOpen. With -1 the number part of the text is not compared, and 0
    // is an ordinary number that has to match.
    int32_t serial;
    int32_t kind; // 0: not opened
};

TEST(DevUsbOpen, SerialTextGivesKindAndMustMatchTheSerialExactly)
{
    // The number part must have at least eight digits, padded with zeros: 1234 matches 00001234
    // but not 0001234, while 123456789 keeps its nine digits. The literals with a zero byte are
    // split in two because \0 followed directly by digits would be read as a longer octal escape.
    const SerialCase cases[] = {
        {"0003009.00001234", 1234, 6},
        {"0003004.00001234", 1234, 7},
        {"000300e.00001234", 1234, 8},
        {"000300d.00001234", 1234, 9},
        {"0003009.00001234", -1, 6},
        {"0003009.000012345", 1234, 0}, // one character more is another serial
        {"0003009.00001234 ", 1234, 0},
        {"0003009.0001234", 1234, 0},
        {"0003009.00001235", 1234, 0},
        {"0003009.123456789", 123456789, 6},
        {"0003009.00001234", 0, 0},
        {"000300D.00001234", -1, 0}, // the kind prefix is case-sensitive
        {"9003009.00001234", -1, 0}, // a boot loader is no controller here
        {"0003009", -1, 0},
        {"", -1, 0},
        {std::string("0003009.\0" "0001234", 16), -1, 6},
        {std::string("0003009.\0" "0001234", 16), 1234, 0},
        {"0003009.\xff\xfe\x80", -1, 6},
        {"0003009." + std::string(200, '7'), -1, 6}, // cut to 128 bytes
    };
    for (const SerialCase& c : cases)
    {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.serial));
        FakeUsb usb;
        FakeUsbDevice desc;
        desc.serialText = c.text;
        usb.AddDevice(desc);
        DevUsbTransport* t = DevUsbOpen(c.serial);
        if (c.kind == 0)
        {
            EXPECT_EQ(t, nullptr);
        }
        else
        {
            // ASSERT_NE leaves the test function on null, so the lines below may dereference t.
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->kind, c.kind);
            // The transport records the serial that was asked for, so the rows opened with -1
            // expect -1 here and not the number in the text.
            EXPECT_EQ(t->serial, c.serial);
            EXPECT_EQ(usb.Claims(0), 1);
        }
        // Rows with kind 0 come here with a null t, so the free function has to accept null.
        DevUsbTransportFree(t);
        ExpectNothingLeft(usb);
    }
}

TEST(DevUsbOpen, AStringFillingTheWholeBufferIsReadSafely)
{
    FakeUsb usb;
    FakeUsbDevice desc;
    desc.serialText = "0003009.00001234";
    desc.stringsFillBuffer = true; // no terminator anywhere in the buffer
    usb.AddDevice(desc);
    // With no terminator the text runs on past 00001234, so the exact comparison with serial 1234
    // must fail. The same device opens with -1 below, where the kind prefix is enough.
    EXPECT_EQ(DevUsbOpen(1234), nullptr);
    DevUsbTransport* t = DevUsbOpen(-1);
    ASSERT_NE(t, nullptr);
    DevUsbTransportFree(t);
    ExpectNothingLeft(usb);
}

TEST(DevUsbOpen, SkipsDevicesThatAreNoControllerAndTakesTheFirstThatIs)
{
    FakeUsb usb;
    // Applies one change to an otherwise default device, so that each device below differs from a
    // usable one in known fields. The returned index is what Claims expects.
    auto add = [&](auto change) {
        FakeUsbDevice desc;
        change(desc);
        return usb.AddDevice(desc);
    };
    add([](FakeUsbDevice& s) { s.vid = 0x1DC3; });
    add([](FakeUsbDevice& s) { s.pid = ControllerUsbProductId + 1; });
    add([](FakeUsbDevice& s) { s.config.interfaces.clear(); });
    add([](FakeUsbDevice& s) { s.config.interfaces[0].altSettings[0].bInterfaceClass = 3; });
    add([](FakeUsbDevice& s) { s.config.interfaces[0].altSettings[0].bInterfaceSubClass = 1; });
    add([](FakeUsbDevice& s) { s.config.interfaces[0].altSettings[0].bNumEndpoints = 3; });
    add([](FakeUsbDevice& s) { s.config.interfaces[0].altSettings.clear(); });
    add([](FakeUsbDevice& s) { s.descriptorFails = true; });
    add([](FakeUsbDevice& s) { s.configFails = true; });
    add([](FakeUsbDevice& s) { s.openFails = true; });
    add([](FakeUsbDevice& s) { s.serialFails = true; });
    // A usable controller with the wrong number: the search for 42 has to pass it by, while the
    // later open with -1 has to stop here and report kind 6.
    add([](FakeUsbDevice& s) { s.serialText = "0003009.00000007"; });
    const int wanted = add([](FakeUsbDevice& s) {
        s.serialText = "000300d.00000042";
        s.bus = 3;
        s.ports = {2, 5, 1};
    });
    // Has the number 42 as well, but kind 7 and a later place in the list. The expected kind 9
    // shows that the earlier device wins.
    add([](FakeUsbDevice& s) { s.serialText = "0003004.00000042"; });

    DevUsbTransport* t = DevUsbOpen(42);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, 9);
    EXPECT_EQ(t->busNumber, 3);
    // Three ports are in use, and the other five bytes of the path must be zero.
    const uint8_t path[8] = {2, 5, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(t->portPath, path, 8), 0);
    EXPECT_EQ(t->endpointOut, 0x01);
    EXPECT_EQ(t->endpointIn, 0x81);
    EXPECT_EQ(t->vid, ControllerUsbVendorId);
    EXPECT_EQ(t->pid, ControllerUsbProductId);
    EXPECT_EQ(usb.Claims(wanted), 1);
    // Devices looked at on the way to the match must have been closed again, which leaves the
    // handle of the chosen one.
    EXPECT_EQ(usb.OpenHandles(), 1);
    DevUsbTransportFree(t);
    ExpectNothingLeft(usb);

    // With -1 the first controller is taken.
    t = DevUsbOpen(-1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, 6);
    DevUsbTransportFree(t);
    ExpectNothingLeft(usb);
}

TEST(DevUsbOpen, FailuresLeaveNothingOpen)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and work
        // on the device they are given.
        void (*change)(FakeUsbDevice&);
    } cases[] = {
        {"claim fails", [](FakeUsbDevice& s) { s.claimFails = true; }},
        {"port numbers fail", [](FakeUsbDevice& s) { s.portsFail = true; }},
        {"more than 8 ports", [](FakeUsbDevice& s) { s.ports.assign(9, 1); }},
        {"no controller", [](FakeUsbDevice& s) { s.serialText = "0003010.00001234"; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeUsb usb;
        FakeUsbDevice desc;
        c.change(desc);
        usb.AddDevice(desc);
        EXPECT_EQ(DevUsbOpen(-1), nullptr);
        // Repeats the attempt one layer up on the same fake: DevOpen must pass the failure on as
        // null and clean up just as the lower opener does.
        EXPECT_EQ(DevOpen(DevTransportUsb, -1, 0, 0), nullptr);
        ExpectNothingLeft(usb);
    }
    FakeUsb usb;
    usb.AddDevice(FakeUsbDevice{});
    // The device added before is a usable default one, so the null result can come from the
    // failing library start alone.
    usb.SetInitFails(true);
    EXPECT_EQ(DevOpen(DevTransportUsb, -1, 0, 0), nullptr);
    ExpectNothingLeft(usb);
}

TEST(DevOpen, UsbLinkTakesIdentityFromTheInformationReply)
{
    FakeUsbRig rig;
    rig.usb.DeviceAt(rig.device).bus = 2;
    rig.usb.DeviceAt(rig.device).ports = {4, 1};
    rig.controller.SetIdentity(7, 1234, 20190321, 64);
    // Differs from the 127 that the FakeController constructor sets, so the 63 checked below must
    // have come from this controller's status reply.
    rig.controller.SetFreeSlots(63);

    DeviceLink* link = DevOpen(DevTransportUsb, -1, 0, 0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->type, DevTransportUsb);
    EXPECT_EQ(link->subType, 7);
    EXPECT_EQ(link->serial, 1234);
    EXPECT_EQ(link->versionMain, 20190321);
    EXPECT_EQ(link->versionBoot, 0);
    EXPECT_EQ(link->info[8], 64u);
    EXPECT_EQ(link->vid, ControllerUsbVendorId);
    EXPECT_EQ(link->pid, ControllerUsbProductId);
    EXPECT_EQ(link->busNumber, 2);
    EXPECT_EQ(link->portPath[0], 4);
    EXPECT_EQ(link->portPath[1], 1);
    EXPECT_EQ(link->requestLength, 512);
    EXPECT_EQ(link->replyLength, 512);
    EXPECT_EQ(link->requestTimeout, 10);
    EXPECT_EQ(link->responseTimeout, 10);
    EXPECT_EQ(DevGet16(link->status), 63); // the status was asked once
    // Two exchanges, the information request and the status request, bring the counter to 2.
    EXPECT_EQ(link->sequence, 2);
    DevClose(link);
    ExpectNothingLeft(rig.usb);
}

TEST(DevOpen, RefusesAnotherSerialThanAskedAndFailedExchanges)
{
    struct Case
    {
        const char* name;
        // The serial in the information reply, whereas 1234 is asked for in each row. With 999 the
        // controller answers normally and the open has to fail on the comparison.
        uint32_t reportedSerial;
        bool silent;
        // The last two rows keep a healthy controller and change the transport number, so nothing
        // but the type can make them fail.
        int32_t type;
    } cases[] = {
        {"the information reply names another serial", 999, false, DevTransportUsb},
        {"no reply", 1234, true, DevTransportUsb},
        {"unknown transport", 1234, false, 4},
        {"no transport kind", 1234, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeUsbRig rig;
        rig.controller.SetIdentity(6, c.reportedSerial, 20180110);
        rig.controller.SetSilent(c.silent);
        EXPECT_EQ(DevOpen(c.type, 1234, 0, 0), nullptr);
        ExpectNothingLeft(rig.usb);
    }
}

// ---------------------------------------------------------------------------
// The boot-loader opener.

struct BootCase
{
    std::string serialText;
    int32_t kind; // 0: skipped
    // Expected to be 1 for texts that begin with 9 and 0 for the others; the kind is the same
    // either way, as 0003009 and 9003009 both give 6.
    uint8_t bootMode;
};

TEST(DevOpenBootloader, KindsFromTheSerialText)
{
    const BootCase cases[] = {
        {"0003009.00000042", 6, 0}, {"0003004.00000042", 7, 0}, {"000300e.00000042", 8, 0},
        {"000300d.00000042", 9, 0}, {"9003009.00000042", 6, 1}, {"9003004.00000042", 7, 1},
        {"900300e.00000042", 8, 1}, {"900300d.00000042", 9, 1}, {"0003000.00000042", 5, 0},
        {"9003000.00000042", 5, 1}, {"000000010001", 0, 0},     {"000000020001", 0, 0},
        {"0003001.00000042", 0, 0}, {"", 0, 0},
    };
    for (const BootCase& c : cases)
    {
        SCOPED_TRACE(c.serialText);
        FakeUsbRig rig;
        rig.usb.DeviceAt(rig.device).serialText = c.serialText;
        // Kind 5 comes from the text alone; the controller then reports 6. That lets the test tell
        // the kind output, taken from the text, from subType, taken from the reply.
        rig.controller.SetIdentity(static_cast<uint32_t>(c.kind == 5 ? 6 : c.kind), 42, 20200101, 128, 20170505);
        // Starts at a value the opener does not return, so the rows expecting 0 also prove that
        // the output was written.
        int32_t kind = -1;
        // Bus 0 with a null path sets no condition on where the device is plugged in.
        DeviceLink* link =
            DevOpenBootloader(ControllerUsbVendorId, ControllerUsbProductId, 0, nullptr, &kind);
        EXPECT_EQ(kind, c.kind);
        if (c.kind == 0)
        {
            EXPECT_EQ(link, nullptr);
            // A skipped device must not be sent anything, since its text has already ruled it out.
            EXPECT_EQ(rig.controller.RequestCount(), 0u);
        }
        else
        {
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->bootMode, c.bootMode);
            EXPECT_EQ(link->serial, 42);
            EXPECT_EQ(link->subType, c.kind == 5 ? 6 : c.kind); // the kind the controller reports
            EXPECT_EQ(link->versionMain, 20200101);
            EXPECT_EQ(link->versionBoot, 20170505);
            const std::vector<FakeRequest> sent = rig.controller.Requests();
            // The size is asserted first because the lines below index both entries.
            ASSERT_EQ(sent.size(), 2u);
            // Request 1 with sub 255 is the identification, whose reply carries the main version
            // at payload byte 64 and the boot version at 68.
            EXPECT_EQ(sent[0].Command(), 1);
            EXPECT_EQ(sent[0].Sub(), 255);
            EXPECT_EQ(sent[1].Sub(), 1);
        }
        DevClose(link);
        ExpectNothingLeft(rig.usb);
    }
}

TEST(DevOpenBootloader, IdentificationMustAgree)
{
    struct Case
    {
        const char* name;
        uint32_t serial;
        // The bytes in the last row give kind 6, serial 42 and version 1 at byte 8. The fake pads
        // the rest with zeros, so the version at byte 64 reads 0 and disagrees with the 1.
        std::vector<uint8_t> reply; // replaces the identification payload when not empty
        bool opens;
    } cases[] = {
        {"agrees", 42, {}, true},
        {"another serial", 43, {}, false},
        {"versions differ", 42, {6, 0, 0, 0, 42, 0, 0, 0, 1, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeUsbRig rig;
        rig.usb.DeviceAt(rig.device).serialText = "9003009.00000042";
        rig.controller.SetIdentity(6, c.serial, 20200101);
        if (!c.reply.empty())
            rig.controller.SetReply(1, 255, c.reply);
        int32_t kind = 0;
        DeviceLink* link = DevOpenBootloader(ControllerUsbVendorId, ControllerUsbProductId, 0, nullptr, &kind);
        EXPECT_EQ(link != nullptr, c.opens);
        // The kind is known from the serial text before any exchange, so it is reported even when
        // the identification is refused.
        EXPECT_EQ(kind, 6);
        DevClose(link);
        ExpectNothingLeft(rig.usb);
    }
}

// The old boot loader codes its serial number in the configuration string
// and answers 128-byte replies.
TEST(DevOpenBootloader, OldBootLoaderSerialFromTheConfigurationString)
{
    struct Case
    {
        // The first byte is the descriptor's length and 3 marks a string descriptor. The last row
        // repeats the first one with length 9 instead of 26, so its serial of 0 follows from the
        // length alone.
        std::vector<uint8_t> configString;
        uint32_t serial;
    } cases[] = {
        {{26, 3, 0, 0x95, 0xAC, 0, 0, 0, 0, 0x53}, 0x95FF},
        {{26, 3, 0, 0x00, 0xFF, 0x00, 0x00, 0, 0xFF, 0x00}, 0x6AAC},
        {{9, 3, 0, 0x95, 0xAC, 0, 0, 0, 0, 0x53}, 0}, // too short to carry one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.serial);
        FakeUsbRig rig;
        rig.usb.DeviceAt(rig.device).serialText = "000000030001";
        rig.usb.DeviceAt(rig.device).configString = c.configString;
        rig.controller.SetReplyLength(128);
        std::vector<uint8_t> reply(8, 0);
        // Reply payload for command 242: the serial in bytes 0 to 3 and the version in bytes 4 to
        // 7.
        DevPut32(reply.data(), c.serial);
        DevPut32(reply.data() + 4, 20150707);
        rig.controller.SetReply(242, 0, reply);
        int32_t kind = 0;
        DeviceLink* link = DevOpenBootloader(ControllerUsbVendorId, ControllerUsbProductId, 0, nullptr, &kind);
        EXPECT_EQ(kind, 4);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->serial, static_cast<int32_t>(c.serial));
        EXPECT_EQ(link->versionMain, 20150707);
        EXPECT_EQ(link->replyLength, 128);
        // Ten times the 10 that the ordinary USB link has, while the request timeout stays at 10.
        EXPECT_EQ(link->responseTimeout, 100);
        EXPECT_EQ(link->requestTimeout, 10);
        const std::vector<FakeRequest> sent = rig.controller.Requests();
        // The single 242 exchange is enough for this kind; no second request follows as it does
        // for the newer kinds.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Command(), 242);
        EXPECT_EQ(sent[0].Sub(), 0);
        DevClose(link);

        // A reply naming another serial is refused.
        DevPut32(reply.data(), c.serial + 1);
        // SetReply stores a copy, so the changed serial has to be handed over again. The open
        // below also passes a null kind pointer, which the opener must accept.
        rig.controller.SetReply(242, 0, reply);
        EXPECT_EQ(DevOpenBootloader(ControllerUsbVendorId, ControllerUsbProductId, 0, nullptr, nullptr), nullptr);
        ExpectNothingLeft(rig.usb);
    }
}

TEST(DevOpenBootloader, BusAndPortPathSelectTheDevice)
{
    FakeUsb usb;
    FakeController first, second;
    first.SetIdentity(6, 1, 20200101);
    second.SetIdentity(6, 2, 20200101);
    FakeUsbDevice a;
    a.serialText = "0003009.00000001";
    a.bus = 1;
    a.ports = {3, 7};
    a.controller = &first;
    // Copies the controller pointer of the first device as well, so it has to be replaced below,
    // or both devices would answer with serial 1.
    FakeUsbDevice b = a;
    b.serialText = "0003009.00000002";
    b.bus = 1;
    b.ports = {3, 8};
    b.controller = &second;
    usb.AddDevice(a);
    usb.AddDevice(b);

    // Bus 0 with an empty path takes the first device. Once a path is given, bus and path must
    // both match: {3} is no match for {3, 7}, and bus 0 with {3, 8} finds nothing although that
    // path exists on bus 1.
    struct Case
    {
        uint8_t bus;
        std::vector<uint8_t> path;
        int32_t serial; // 0: none
    } cases[] = {
        {0, {}, 1}, {1, {3, 8}, 2}, {1, {3, 7}, 1}, {2, {3, 8}, 0}, {1, {3}, 0}, {0, {3, 8}, 0},
    };
    for (const Case& c : cases)
    {
        // Ports beyond those in the row stay zero, so a shorter path differs from a longer one in
        // the padding.
        uint8_t path[8] = {};
        std::copy(c.path.begin(), c.path.end(), path);
        int32_t kind = -1;
        DeviceLink* link = DevOpenBootloader(ControllerUsbVendorId, ControllerUsbProductId, c.bus, path, &kind);
        EXPECT_EQ(kind, c.serial != 0 ? 6 : 0);
        EXPECT_EQ(link != nullptr ? link->serial : 0, c.serial);
        DevClose(link);
        ExpectNothingLeft(usb);
    }
}

TEST(DevOpenBootloader, FailuresReportTheKindAndLeaveNothingOpen)
{
    struct Case
    {
        const char* name;
        void (*change)(FakeUsbDevice&);
        // Rows that fail after the serial text was accepted still report 6; rows where the device
        // is ruled out earlier report 0.
        int32_t kind;
    } cases[] = {
        {"claimed elsewhere", [](FakeUsbDevice& s) { s.claimFails = true; }, 6},
        {"configuration string unreadable", [](FakeUsbDevice& s) { s.configStringFails = true; }, 0},
        {"serial unreadable", [](FakeUsbDevice& s) { s.serialFails = true; }, 0},
        {"port numbers unreadable", [](FakeUsbDevice& s) { s.portsFail = true; }, 0},
        {"other ids", [](FakeUsbDevice& s) { s.pid = 0x1001; }, 0},
        {"no reply", [](FakeUsbDevice& s) { s.controller->SetSilent(true); }, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeController controller;
        controller.SetIdentity(6, 1234, 20200101);
        FakeUsb usb;
        FakeUsbDevice desc;
        desc.controller = &controller;
        // Runs after the controller pointer is set, because the "no reply" row reaches through it.
        c.change(desc);
        usb.AddDevice(desc);
        int32_t kind = -1;
        EXPECT_EQ(DevOpenBootloader(ControllerUsbVendorId, ControllerUsbProductId, 0, nullptr, &kind), nullptr);
        EXPECT_EQ(kind, c.kind);
        ExpectNothingLeft(usb);
    }
}

} // namespace

// Network discovery: the address texts, the request and the reply decoding,
// and the "NetEnum" thread against a responder on the loopback address that
// answers as two controllers, with bad datagrams, silence, a changed
// address and an adapter address that does not exist. The broadcast target
// is always set to the responder: nothing leaves this machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ControllerListTestSupport.h"
#include "FakeController.h"
#include "controller/ControllerList.h"
#include "controller/DeviceLink.h"
#include "controller/NetEnum.h"
#include "settings/SettingsStruct.h"

namespace
{

uint8_t Sum7(const std::vector<uint8_t>& p)
{
    unsigned s = 0;
    for (int i = 0; i < 7; ++i)
        s += p[static_cast<size_t>(i)];
    return static_cast<uint8_t>(s);
}

// A discovery reply as a controller sends it.
std::vector<uint8_t> Reply(uint8_t sequence, uint32_t kind, uint32_t serial)
{
    std::vector<uint8_t> r(512, 0);
    r[0] = 0xAA;
    r[1] = 1;
    r[4] = 0xFF;
    r[6] = sequence;
    DevPut32(r.data() + 8, kind);
    DevPut32(r.data() + 12, serial);
    DevPut32(r.data() + 16, 20190305);
    r[20] = 1;
    for (int i = 0; i < 6; ++i)
        r[21 + static_cast<size_t>(i)] = static_cast<uint8_t>(0x10 + i);
    r[28] = 10;
    r[31] = 9;
    r[32] = r[33] = r[34] = 255;
    DevPut32(r.data() + 36, 5000);
    r[7] = Sum7(r);
    return r;
}

class NetEnumTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gSettings = SettingsStruct{};
        gSettings.connectionPort = 0; // any free port, for the list's start
        gSettings.connectionAdapterIP = static_cast<int>(IpFromString("127.0.0.1"));
        TestClockValue().store(1700000000000);
        list.SetClock(&TestClock);
        a.SetIdentity(6, 1001, 20180110);
        a.SetNetInfo(0, 0x5E4D0C2B1A00ull, IpFromString("10.0.0.5"), IpFromString("255.255.255.0"), 4357);
        b.SetIdentity(9, 1002, 20200202);
        b.SetNetInfo(1, 0x0000060504030201ull, IpFromString("10.0.0.6"), IpFromString("255.255.0.0"), 4358);
        port = responder.Start();
        ASSERT_GT(port, 0);
        list.GetNetEnum().SetBroadcastTarget("127.0.0.1", port);
    }
    void TearDown() override
    {
        list.Stop();
        responder.Stop();
        gSettings = SettingsStruct{};
    }
    void Advance(int64_t ms) { TestClockValue().fetch_add(ms); }
    // Waits until the responder has seen n more requests: every reply sent
    // before them has been read by then.
    // Starts discovery on the loopback address without starting the list
    // (whose timer the tests run by hand).
    void StartDiscovery(uint32_t adapter)
    {
        list.SetListener(&listener);
        ASSERT_TRUE(list.GetNetEnum().Start(0, adapter));
    }
    void PassCycles(size_t n) { ASSERT_TRUE(responder.WaitForRequests(responder.Requests() + n, 10000)); }
    // Waits until the entry of the address has taken a reply at the test
    // clock's time. (A count of cycles does not do: a reply that comes after
    // its cycle's read window is dropped as stale.)
    bool SeenNow(uint32_t ipAddress)
    {
        return WaitFor([&] {
            for (int i = 0; i < list.GetCount(); ++i)
            {
                ControllerInfo e;
                if (list.CopyEntry(i, e) && e.ipAddress == ipAddress && e.lastSeen == TestClock())
                    return true;
            }
            return false;
        });
    }
    const ControllerInfo* BySerial(int32_t serial)
    {
        for (int i = 0; i < list.GetCount(); ++i)
            if (list.GetEntry(i)->serial == serial)
                return list.GetEntry(i);
        return nullptr;
    }

    FakeController a, b;
    FakeDiscoveryResponder responder;
    int port = 0;
    ControllerList list;
    CountingListener listener{&list};
};

} // namespace

TEST(NetEnumTexts, AddressesAndMac)
{
    EXPECT_EQ(IpToString(0), "0.0.0.0");
    EXPECT_EQ(IpToString(192u | 168u << 8 | 0u << 16 | 10u << 24), "192.168.0.10");
    EXPECT_EQ(IpToString(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_EQ(IpFromString("192.168.0.10"), 192u | 168u << 8 | 0u << 16 | 10u << 24);
    EXPECT_EQ(IpToString(IpFromString("10.1.2.3")), "10.1.2.3");
    EXPECT_EQ(IpFromString("not an address"), 0xFFFFFFFFu);

    EXPECT_EQ(MacToString(0), "0:0:0:0:0:0");
    EXPECT_EQ(MacToString(0x5E4D0C2B1A00ull), "0:1A:2B:C:4D:5E");
    EXPECT_EQ(MacToString(0xFFFFFFFFFFFFull), "FF:FF:FF:FF:FF:FF");
    EXPECT_EQ(MacToString(0xABCD000000000001ull), "1:0:0:0:0:0"); // 48 bits used
}

TEST(NetEnumPackets, RequestBytes)
{
    uint8_t request[512];
    std::memset(request, 0x77, sizeof request);
    NetEnum::BuildRequest(request, 1);
    EXPECT_EQ(request[0], 0xBB);
    EXPECT_EQ(request[1], 1);
    EXPECT_EQ(request[2], 0);
    EXPECT_EQ(request[3], 0);
    EXPECT_EQ(request[4], 0xFF);
    EXPECT_EQ(request[5], 0);
    EXPECT_EQ(request[6], 1);
    EXPECT_EQ(request[7], static_cast<uint8_t>(0xBB + 1 + 0xFF + 1));
    for (int i = 8; i < 512; ++i)
        ASSERT_EQ(request[i], 0) << i;
}

TEST(NetEnumPackets, ReplyDecoding)
{
    ControllerInfo info;
    ASSERT_TRUE(NetEnum::DecodeReply(Reply(5, 6, 77).data(), 512, 5, info));
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.type, ControllerTypeNet);
    EXPECT_EQ(info.model, '1');
    EXPECT_EQ(info.serial, 77);
    EXPECT_EQ(info.version, 20190305);
    EXPECT_EQ(info.dhcp, 1);
    EXPECT_EQ(info.macAddress, 0x151413121110ull);
    EXPECT_EQ(info.ipAddress, IpFromString("10.0.0.9"));
    EXPECT_EQ(info.netmask, IpFromString("255.255.255.0"));
    EXPECT_EQ(info.port, 5000u);
    EXPECT_EQ(info.ident, "IP:10.0.0.9:5000 MAC:10:11:12:13:14:15");
    EXPECT_EQ(info.busNumber, 0);
    EXPECT_EQ(info.lastSeen, 0);
    EXPECT_STREQ(GetControllerModelName(info.model), "Brevantic Zarn3");

    for (uint32_t kind = 7; kind <= 9; ++kind)
    {
        ASSERT_TRUE(NetEnum::DecodeReply(Reply(5, kind, 1).data(), 512, 5, info));
        EXPECT_EQ(info.model, static_cast<int32_t>('1' + kind - 6));
    }

    struct Bad
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto resealed = [](std::vector<uint8_t> r, size_t at, uint8_t value) {
        r[at] = value;
        r[7] = Sum7(r);
        return r;
    };
    std::vector<uint8_t> badSum = Reply(5, 6, 1);
    badSum[7] = static_cast<uint8_t>(badSum[7] + 1);
    std::vector<uint8_t> shortOne = Reply(5, 6, 1);
    shortOne.pop_back();
    std::vector<uint8_t> longOne = Reply(5, 6, 1);
    longOne.push_back(0);
    const Bad bad[] = {
        {"previous sequence", Reply(4, 6, 1)},
        {"kind 10", Reply(5, 10, 1)},
        {"kind 5", Reply(5, 5, 1)},
        {"bad checksum", badSum},
        {"511 bytes", shortOne},
        {"513 bytes", longOne},
        {"header", resealed(Reply(5, 6, 1), 0, 0xCC)},
        {"command", resealed(Reply(5, 6, 1), 1, 2)},
        {"empty", {}},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(NetEnum::DecodeReply(b.bytes.data(), static_cast<int>(b.bytes.size()), 5, info)) << b.name;
}

TEST_F(NetEnumTest, TwoControllersAnsweringOneRequestAreBothListed)
{
    responder.AddController(&a);
    responder.AddController(&b);
    responder.SetAnswerLimit(1); // only the first request is answered
    StartDiscovery(IpFromString("127.0.0.1"));
    ASSERT_TRUE(WaitFor([&] { return list.GetCount() == 2; }));
    EXPECT_EQ(listener.calls.load(), 2); // told on the discovery thread

    const ControllerInfo* ea = BySerial(1001);
    const ControllerInfo* eb = BySerial(1002);
    ASSERT_NE(ea, nullptr);
    ASSERT_NE(eb, nullptr);
    EXPECT_EQ(ea->type, ControllerTypeNet);
    EXPECT_EQ(ea->model, '1');
    EXPECT_EQ(ea->version, 20180110);
    EXPECT_EQ(ea->ident, "IP:10.0.0.5:4357 MAC:0:1A:2B:C:4D:5E");
    EXPECT_EQ(ea->netmask, IpFromString("255.255.255.0"));
    EXPECT_EQ(eb->model, '4');
    EXPECT_EQ(eb->dhcp, 1);
    EXPECT_EQ(eb->ident, "IP:10.0.0.6:4358 MAC:1:2:3:4:5:6");

    // One 512-byte request per cycle, the sequence counting from 1.
    PassCycles(2);
    const auto requests = responder.AllRequests();
    ASSERT_GE(requests.size(), 3u);
    for (size_t i = 0; i < requests.size(); ++i)
    {
        ASSERT_EQ(requests[i].size(), 512u);
        EXPECT_EQ(requests[i][1], 1);
        EXPECT_EQ(requests[i][4], 0xFF);
        EXPECT_EQ(requests[i][6], static_cast<uint8_t>(i + 1));
    }
}

TEST_F(NetEnumTest, BadDatagramsAreIgnored)
{
    responder.AddController(&a);
    responder.SetExtra([](const std::vector<uint8_t>& request) {
        const uint8_t seq = request.size() > 6 ? request[6] : 0;
        auto resealed = [](std::vector<uint8_t> r, size_t at, uint8_t value) {
            r[at] = value;
            r[7] = Sum7(r);
            return r;
        };
        std::vector<uint8_t> badSum = Reply(seq, 6, 904);
        badSum[7] = static_cast<uint8_t>(badSum[7] + 1);
        std::vector<uint8_t> shortOne = Reply(seq, 6, 905);
        shortOne.resize(511);
        std::vector<uint8_t> longOne = Reply(seq, 6, 906);
        longOne.resize(2000, 0x55);
        return std::vector<std::vector<uint8_t>>{
            Reply(static_cast<uint8_t>(seq - 1), 6, 901), // the previous cycle's
            Reply(seq, 10, 902),
            Reply(seq, 5, 903),
            badSum,
            shortOne,
            longOne,
            resealed(Reply(seq, 6, 907), 0, 0xCE),
            resealed(Reply(seq, 6, 908), 1, 2),
            {},
            {0xAA},
            Reply(seq, 7, 950), // a valid one among them
        };
    });
    StartDiscovery(IpFromString("127.0.0.1"));
    ASSERT_TRUE(WaitFor([&] { return BySerial(1001) != nullptr && BySerial(950) != nullptr; }));
    PassCycles(2);
    EXPECT_EQ(list.GetCount(), 2);
    for (int32_t s = 901; s <= 908; ++s)
        EXPECT_EQ(BySerial(s), nullptr) << s;
    EXPECT_TRUE(list.GetNetEnum().IsRunning());
}

TEST_F(NetEnumTest, RefreshedWhileAnsweringExpiresWhenSilent)
{
    responder.AddController(&a);
    StartDiscovery(0); // all adapters
    ASSERT_TRUE(WaitFor([&] { return list.GetCount() == 1; }));
    const int calls = listener.calls.load();

    // Answering with the same data: one entry whose lastSeen moves on.
    Advance(300);
    ASSERT_TRUE(SeenNow(IpFromString("10.0.0.5")));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(listener.calls.load(), calls);

    // Silent: dropped at the first tick at which the last reply is more than
    // 1000 ms old.
    responder.SetSilent(true);
    PassCycles(2);
    Advance(1000);
    list.Tick();
    EXPECT_EQ(list.GetCount(), 1);
    Advance(1);
    list.Tick();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(listener.calls.load(), calls + 1);

    // Answering again brings it back.
    responder.SetSilent(false);
    ASSERT_TRUE(WaitFor([&] { return list.GetCount() == 1; }));
}

TEST_F(NetEnumTest, ChangedAddressGivesSecondEntryAndTheFirstExpires)
{
    responder.AddController(&a);
    StartDiscovery(IpFromString("127.0.0.1"));
    ASSERT_TRUE(WaitFor([&] { return list.GetCount() == 1; }));

    a.SetNetInfo(0, 0x5E4D0C2B1A00ull, IpFromString("10.0.0.77"), IpFromString("255.255.255.0"), 4357);
    ASSERT_TRUE(WaitFor([&] { return list.GetCount() == 2; }));
    Advance(1001);
    ASSERT_TRUE(SeenNow(IpFromString("10.0.0.77"))); // the new address is seen after the clock moved
    list.Tick();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetEntry(0)->ipAddress, IpFromString("10.0.0.77"));
}

TEST_F(NetEnumTest, AdapterThatDoesNotExistEndsTheThread)
{
    responder.AddController(&a);
    StartDiscovery(IpFromString("192.0.2.77"));
    ASSERT_TRUE(WaitFor([&] { return !list.GetNetEnum().IsRunning(); }));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(responder.Requests(), 0u);
}

TEST_F(NetEnumTest, StartWhileRunningChangesNothingAndStopEnds)
{
    responder.AddController(&a);
    NetEnum& net = list.GetNetEnum();
    EXPECT_TRUE(net.Start(0, IpFromString("127.0.0.1")));
    ASSERT_TRUE(responder.WaitForRequests(1, 10000));
    EXPECT_TRUE(net.Start(1, IpFromString("192.0.2.77"))); // ignored while running
    PassCycles(1);
    EXPECT_TRUE(net.IsRunning());
    net.Stop();
    EXPECT_FALSE(net.IsRunning());
    EXPECT_NE(BySerial(1001), nullptr);
}

// The list's start runs discovery on the port and adapter of the settings.
// (Its timer keeps JUCE's timer thread running, so this test is left out of
// the ThreadSanitizer runs.)
TEST_F(NetEnumTest, ListStartUsesTheSettings)
{
    MessageLoopUser loop;
    responder.AddController(&a);
    list.Start(false, true, &listener);
    EXPECT_TRUE(list.GetNetEnum().IsRunning());
    ASSERT_TRUE(WaitFor([&] { return list.GetCount() == 2; }));
    EXPECT_EQ(list.GetEntry(0)->type, 0);
    EXPECT_EQ(list.GetEntry(1)->serial, 1001);
    list.Stop();
    EXPECT_FALSE(list.GetNetEnum().IsRunning());
}

// The controller list: the name tables, the controller description, adding
// and refreshing entries, expiry with a settable clock, ordering, removal of
// unplugged USB controllers and the listener.

#include <gtest/gtest.h>

#include <string>

#include "ControllerListTestSupport.h"
#include "FakeUsb.h"
#include "controller/ControllerList.h"
#include "controller/MachineState.h"
#include "controller/NetEnum.h"
#include "controller/UsbEnum.h"

namespace
{

// A complete network entry that differs from others only by address, the ident made from it, and
// serial. Tests change single fields of a copy to see which ones tell controllers apart.
ControllerInfo NetEntry(uint32_t ip, int32_t serial = 1234)
{
    ControllerInfo c;
    c.valid = 1;
    c.type = ControllerTypeNet;
    c.model = '1';
    c.serial = serial;
    c.version = 20180110;
    c.ipAddress = ip;
    c.netmask = IpFromString("255.255.255.0");
    c.port = 4357;
    c.macAddress = 0x5E4D0C2B1A00ull;
    c.ident = "IP:" + IpToString(ip);
    return c;
}

// Fills the port path from the front and leaves the rest at its defaults. The list of ports must
// not be longer than portNumbers, since the length is not checked.
ControllerInfo UsbEntry(int32_t type, int32_t model, uint8_t bus, std::initializer_list<uint8_t> ports)
{
    ControllerInfo c;
    c.valid = 1;
    c.type = type;
    c.model = model;
    c.busNumber = bus;
    int i = 0;
    for (uint8_t p : ports)
        c.portNumbers[i++] = p;
    return c;
}

// The list runs on a clock the test moves by hand, so expiry is checked to the millisecond without
// waiting.
class ControllerListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts from the same instant; the value is shared, so an earlier test may
        // have moved it.
        TestClockValue().store(1700000000000);
        list.SetClock(&TestClock);
        gControllerList = &list;
    }
    void TearDown() override
    {
        // Stopped while the listener and the clock still exist, and before the global pointer to
        // the list is cleared.
        list.Stop();
        gControllerList = nullptr;
    }
    // A negative amount sets the clock back.
    void Advance(int64_t ms) { TestClockValue().fetch_add(ms); }

    MessageLoopUser loop;
    ControllerList list;
    // Declared after the list, so it is built with a valid list to read from and destroyed before
    // it.
    CountingListener listener{&list};
};

} // namespace

// Only exact values have a name. 0x1000 is 4096, one below the network type 4097, and must stay
// unknown.
TEST(ControllerNames, TypeTable)
{
    const struct
    {
        int32_t type;
        const char* name;
    } rows[] = {
        {0, "Simulation"}, {1, "Brevantic USB"}, {17, "PoLabs USB"}, {4097, "Brevantic NET"},
        {4113, "PoLabs NET"}, {2, "Unknown"},    {-1, "Unknown"},   {0x1000, "Unknown"},
    };
    for (const auto& r : rows)
        EXPECT_STREQ(GetControllerTypeName(r.type), r.name) << r.type;
}

// The character models '1' to '4' are 49 to 52, and their bootloader forms lie 256 higher: 256 +
// 49 = 305. The next character, 53, has no name, nor has the negative of a known one.
TEST(ControllerNames, ModelTable)
{
    const struct
    {
        int32_t model;
        const char* name;
    } rows[] = {
        {0, "Simulation"},
        {1, "Brevantic Zarn1"},
        {2, "Brevantic Zarn1 (bootloader)"},
        {17, "Brevantic Zarn2"},
        {19, "Brevantic Zarn2"},
        {18, "Brevantic Zarn2 (bootloader)"},
        {20, "Brevantic Zarn2 (bootloader)"},
        {33, "Brevantic Zarn3 (v1)"},
        {34, "Brevantic Zarn3 (v1) (bootloader)"},
        {'1', "Brevantic Zarn3"},
        {'2', "Brevantic Zarn3/4"},
        {'3', "Brevantic Zarn3 Pello"},
        {'4', "Brevantic Zarn3 Quorv"},
        {305, "Brevantic Zarn3 (bootloader)"},
        {306, "Brevantic Zarn3/4 (bootloader)"},
        {307, "Brevantic Zarn3 Pello (bootloader)"},
        {308, "Brevantic Zarn3 Quorv (bootloader)"},
        {4096, "PoLabs PoKeys"},
        {4097, "PoLabs PoKeys57CNC"},
        {4113, "PoLabs PoKeys57CNCdb25"},
        {3, "Unknown"},
        {53, "Unknown"},
        {-49, "Unknown"},
    };
    for (const auto& r : rows)
        EXPECT_STREQ(GetControllerModelName(r.model), r.name) << r.model;
}

TEST(ControllerNames, Description)
{
    // The type goes into the upper 16 bits and the model into the lower ones, the single value
    // GetDescription takes.
    auto device = [](int32_t type, int32_t model) { return static_cast<int32_t>((type << 16) | model); };
    const struct
    {
        // Parts without a usable value are left out: a serial of 0 or below, and model 0 for a USB
        // type. The address appears for type 4097 only in these rows; a USB or PoLabs entry omits
        // the one it is given.
        int32_t typeAndModel, serial, ip;
        const char* text;
    } rows[] = {
        {device(4097, '1'), 0, 0, "NET, Brevantic Zarn3"},
        {device(4097, '2'), 77, static_cast<int32_t>(IpFromString("192.168.0.10")),
         "NET, Brevantic Zarn3/4, Serial: 77, IP:192.168.0.10"},
        // An address whose last octet is above 127 is shown too.
        {device(4097, '1'), 5, static_cast<int32_t>(IpFromString("10.0.0.200")),
         "NET, Brevantic Zarn3, Serial: 5, IP:10.0.0.200"},
        {device(1, '1'), 1234, 0, "USB, Brevantic Zarn3, Serial: 1234"},
        {device(1, '4'), -3, 0, "USB, Brevantic Zarn3 Quorv"},
        {device(1, 0), 1234, 0, "USB"},
        {device(17, 4097), 42, static_cast<int32_t>(IpFromString("10.0.0.1")), "USB, PoLabs PoKeys57CNC, Serial: 42"},
        {device(4113, 4113), 0, static_cast<int32_t>(IpFromString("10.0.0.1")), "NET, PoLabs PoKeys57CNCdb25"},
        {device(0, 0), 0, 0, "Simulation"},
        {device(5, 999), 0, 0, "Simulation, Unknown"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(MachineState::GetDescription(r.typeAndModel, r.serial, r.ip), r.text) << r.text;
}

TEST_F(ControllerListTest, StartWithoutDiscovery)
{
    list.Start(false, false, &listener);
    // Cleared (one notification), the simulation entry (another).
    EXPECT_EQ(listener.calls.load(), 2);
    ASSERT_EQ(list.GetCount(), 1);
    const ControllerInfo* sim = list.GetEntry(0);
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->type, 0);
    EXPECT_EQ(sim->model, 0);
    // The simulation entry is always listed although it is not marked valid, so valid cannot be
    // used to count entries.
    EXPECT_EQ(sim->valid, 0);
    EXPECT_EQ(sim->ident, "");
    EXPECT_EQ(sim->lastSeen, TestClock());
    EXPECT_TRUE(list.IsRunning());
    EXPECT_FALSE(list.GetUsbEnum().IsInitialised());
    EXPECT_FALSE(list.GetNetEnum().IsRunning());

    // Positions outside the list give a null pointer, or false when copying, rather than an error.
    EXPECT_EQ(list.GetEntry(-1), nullptr);
    EXPECT_EQ(list.GetEntry(1), nullptr);
    ControllerInfo copy;
    EXPECT_FALSE(list.CopyEntry(-1, copy));
    EXPECT_TRUE(list.CopyEntry(0, copy));

    // Stopping keeps the entries and drops the listener.
    list.Stop();
    EXPECT_FALSE(list.IsRunning());
    // Adding still works on a stopped list, but the count of calls shows that the former listener
    // no longer hears of it.
    list.Add(NetEntry(IpFromString("10.0.0.5")));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(listener.calls.load(), 2);
}

TEST_F(ControllerListTest, NetworkEntriesRefreshExpireAndMultiply)
{
    list.Start(false, false, &listener);
    const int before = listener.calls.load();
    const ControllerInfo a = NetEntry(IpFromString("10.0.0.5"));
    list.Add(a);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(listener.calls.load(), before + 1);
    EXPECT_EQ(listener.lastCount.load(), 2); // the listener may read the list

    // The same data again: only refreshed, nobody told.
    Advance(700);
    // Finding the same controller again must still renew lastSeen, or a controller that answers
    // steadily would expire.
    list.Add(a);
    ControllerInfo e;
    ASSERT_TRUE(list.CopyEntry(1, e));
    EXPECT_EQ(e.lastSeen, TestClock());
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(listener.calls.load(), before + 1);

    // A change in any compared field is another controller.
    ControllerInfo moved = a;
    // Only the address changes; the ident copied from the first entry stays the same and does not
    // merge the two.
    moved.ipAddress = IpFromString("10.0.0.6");
    list.Add(moved);
    EXPECT_EQ(list.GetCount(), 3);
    // The plus sign turns each lambda into a plain function pointer, which gives the elements of
    // the braced list one common type.
    for (auto change : {+[](ControllerInfo& c) { c.netmask = 0; }, +[](ControllerInfo& c) { c.port = 1; },
                        +[](ControllerInfo& c) { c.macAddress = 1; }, +[](ControllerInfo& c) { c.dhcp = 1; },
                        +[](ControllerInfo& c) { c.serial = 1; }, +[](ControllerInfo& c) { c.version = 1; },
                        +[](ControllerInfo& c) { c.model = '2'; }})
    {
        // Each variant starts from the unchanged entry, so it differs in exactly one field and a
        // field left out of the comparison would be noticed.
        ControllerInfo other = a;
        change(other);
        const int n = list.GetCount();
        list.Add(other);
        EXPECT_EQ(list.GetCount(), n + 1);
    }
    // Ten entries by now: the simulation, the first controller, the moved one and seven variants.
    const int all = list.GetCount();

    // Age exactly 1000 ms: kept; above: dropped, each with a notification.
    // The moved controller keeps answering.
    Advance(1000);
    // Renews this entry alone; the other network entries were last seen exactly 1000 ms ago.
    list.Add(moved);
    list.Tick();
    EXPECT_EQ(list.GetCount(), all);
    const int calls = listener.calls.load();
    Advance(1);
    list.Tick();
    ASSERT_EQ(list.GetCount(), 2);
    // Eight entries are dropped from ten, with one call for each rather than one for the whole
    // pass.
    EXPECT_EQ(listener.calls.load(), calls + all - 2);
    EXPECT_EQ(list.GetEntry(0)->type, 0);
    EXPECT_EQ(list.GetEntry(1)->ipAddress, IpFromString("10.0.0.6"));
}

TEST_F(ControllerListTest, ClockSetBackDropsNetworkEntriesOnly)
{
    list.Start(false, false, &listener);
    list.Add(UsbEntry(ControllerTypeUsb, '1', 1, {1}));
    list.Add(NetEntry(IpFromString("10.0.0.5")));
    list.Add(NetEntry(IpFromString("10.0.0.7")));
    // USB entries and the simulation never expire, however old.
    Advance(100000000);
    // Renews both network entries after the long jump, so the tick that follows has no reason to
    // drop them.
    list.Add(NetEntry(IpFromString("10.0.0.5")));
    list.Add(NetEntry(IpFromString("10.0.0.7")));
    list.Tick();
    EXPECT_EQ(list.GetCount(), 4);

    // The network entries now lie 5000 ms in the future. Their age is negative, which counts as
    // expired; otherwise they would linger until the clock caught up.
    Advance(-5000); // the wall clock set back
    list.Tick();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetEntry(0)->type, 0);
    EXPECT_EQ(list.GetEntry(1)->type, ControllerTypeUsb);
    // They come back with the next reply.
    list.Add(NetEntry(IpFromString("10.0.0.5")));
    EXPECT_EQ(list.GetCount(), 3);
}

// Clearing removes the simulation entry too, so the second call finds nothing to remove and still
// notifies once.
TEST_F(ControllerListTest, ClearTellsOnceEvenWhenEmpty)
{
    list.Start(false, false, &listener);
    list.Clear();
    const int calls = listener.calls.load();
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(listener.calls.load(), calls + 1);
}

// The order is by type, then model, then bus, then ports from the first on. Ports 3, 7 come before
// 4, 1 because the first difference decides.
TEST(ControllerListOrder, EntryOrdering)
{
    // A default-constructed entry is the simulation, which sorts ahead of every real controller.
    const ControllerInfo sim;
    const ControllerInfo usbA = UsbEntry(ControllerTypeUsb, '1', 1, {4, 1});
    const ControllerInfo usbB = UsbEntry(ControllerTypeUsb, '1', 1, {3, 7});
    const ControllerInfo usbC = UsbEntry(ControllerTypeUsb, '1', 2, {1});
    const ControllerInfo usbModel2 = UsbEntry(ControllerTypeUsb, '2', 1, {1});
    // As a signed byte, 200 would be -56 and sort before port 4.
    const ControllerInfo high = UsbEntry(ControllerTypeUsb, '1', 1, {200}); // ports compare unsigned
    const ControllerInfo pokeys = UsbEntry(ControllerTypePoKeysUsb, 4097, 1, {1});
    ControllerInfo net1 = NetEntry(1);
    ControllerInfo net2 = NetEntry(2);
    net1.busNumber = 2; // ignored for network entries

    EXPECT_TRUE(ControllerList::EntryBefore(sim, usbA));
    EXPECT_TRUE(ControllerList::EntryBefore(usbB, usbA));
    EXPECT_FALSE(ControllerList::EntryBefore(usbA, usbB));
    EXPECT_TRUE(ControllerList::EntryBefore(usbA, usbC));
    EXPECT_TRUE(ControllerList::EntryBefore(usbC, usbModel2)); // model before place
    EXPECT_TRUE(ControllerList::EntryBefore(usbA, high));
    EXPECT_TRUE(ControllerList::EntryBefore(usbModel2, pokeys));
    EXPECT_TRUE(ControllerList::EntryBefore(pokeys, net1));
    // Neither comes before the other, so network entries count as equal whatever their address.
    EXPECT_FALSE(ControllerList::EntryBefore(net1, net2));
    EXPECT_FALSE(ControllerList::EntryBefore(net2, net1));
    // An entry must not come before itself, as sorting with this comparison requires.
    EXPECT_FALSE(ControllerList::EntryBefore(usbA, usbA));
}

TEST_F(ControllerListTest, StartSortsFirstScanLaterEntriesAppend)
{
    FakeUsb usb;
    auto at = [](FakeUsbDevice d, uint8_t bus, std::vector<uint8_t> ports) {
        d.bus = bus;
        d.ports = std::move(ports);
        return d;
    };
    // Plugged in out of order, so that the expected order cannot arise from the scan itself.
    usb.AddDevice(at(FakeUsbDevice::PoKeys(5), 1, {1}));
    usb.AddDevice(at(FakeUsbDevice::Controller("0003009.00000011", 11, 20180110), 2, {1}));
    usb.AddDevice(at(FakeUsbDevice::Controller("0003009.00000012", 12, 20180110), 1, {4, 1}));
    usb.AddDevice(at(FakeUsbDevice::Controller("0003004.00000013", 13, 20180110), 1, {1}));
    usb.AddDevice(at(FakeUsbDevice::Controller("0003009.00000014", 14, 20180110), 1, {3, 7}));

    list.Start(true, false, &listener);
    // Serial 13 sits on bus 1, port 1, yet follows 11 on bus 2, because its model ranks later and
    // the model is compared before the place.
    const int expected[] = {0, 14, 12, 11, 13, 5};
    ASSERT_EQ(list.GetCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list.GetEntry(i)->serial, expected[i]) << i;

    // Entries added afterwards keep their arrival order at the end.
    list.Add(UsbEntry(ControllerTypeUsb, '1', 1, {1}));
    list.Add(NetEntry(3));
    // By its place this entry would sort near the front; staying at index 6 shows that adding does
    // not sort again.
    EXPECT_EQ(list.GetEntry(6)->type, ControllerTypeUsb);
    EXPECT_EQ(list.GetEntry(7)->type, ControllerTypeNet);
    // Stopped here rather than in TearDown, because the fake USB layer is local to the test and is
    // gone by then.
    list.Stop();
    EXPECT_EQ(usb.LibraryRefs(), 0);
}

TEST_F(ControllerListTest, RemoveMissingUsbKeepsTheControllerStillThere)
{
    FakeUsb usb;
    FakeUsbDevice first = FakeUsbDevice::Controller("0003009.00001234", 1234, 20180110);
    first.ports = {1};
    // Same serial and same version, so only the port can tell which of the two was unplugged.
    FakeUsbDevice second = first; // identical, another port
    second.ports = {2};
    usb.AddDevice(first);
    const int gone = usb.AddDevice(second);
    usb.AddDevice(FakeUsbDevice::PoKeys(9));
    list.Start(true, false, &listener);
    ASSERT_EQ(list.GetCount(), 4);

    usb.Unplug(gone);
    const int calls = listener.calls.load();
    // Unplugging alone leaves the list as it was; this call compares the entries with the devices
    // still present.
    list.RemoveMissingUsb(ControllerUsbVendorId, ControllerUsbProductId);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(listener.calls.load(), calls + 1);
    // The remaining one must be the controller on port 1, not merely either of the twins.
    EXPECT_EQ(list.GetEntry(1)->path, "1.1");
    EXPECT_EQ(list.GetEntry(2)->type, ControllerTypePoKeysUsb);

    // Other ids: nothing changes.
    list.RemoveMissingUsb(0x1DC3, 0x1001);
    // Controllers that do not have the given ids are left alone, even while others are being
    // checked.
    EXPECT_EQ(list.GetCount(), 3);
    list.Stop();
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_EQ(usb.LibraryRefs(), 0);
}

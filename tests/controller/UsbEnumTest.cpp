// USB discovery through the fake USB layer: the first scan, hot-plug
// arrivals and removals with their log lines, devices that are no
// controller or do not open, identical controllers, an arrival and a
// departure in one event pass, devices that come and go while another is
// being identified, half-registered callbacks, and the 500 ms timer on the
// message loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ControllerListTestSupport.h"
#include "core/Report.h"
#include "FakeUsb.h"
#include "TestSupport.h"
#include "controller/ControllerList.h"
#include "controller/UsbEnum.h"

namespace
{

FakeUsbDevice At(FakeUsbDevice d, std::vector<uint8_t> ports, uint8_t address = 2)
{
    d.ports = std::move(ports);
    d.address = address;
    return d;
}

FakeUsbDevice OurController(uint8_t port, int serial = 1234)
{
    char text[32];
    std::snprintf(text, sizeof text, "0003009.%08d", serial);
    return At(FakeUsbDevice::Controller(text, serial, 20180110), {port});
}

class UsbEnumTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Report::ClearLog();
        Report::SetAudience(true);
        gControllerList = &list;
        list.SetClock(&TestClock);
    }
    void TearDown() override
    {
        list.Stop();
        gControllerList = nullptr;
        Report::SetAudience(false);
        Report::ClearLog();
    }
    // The discovery lines of the log, oldest first.
    static std::vector<std::string> UsbLines()
    {
        std::vector<std::string> out;
        for (const std::string& l : Report::LogLines())
            if (l.rfind("USB ", 0) == 0)
                out.push_back(l);
        return out;
    }
    void Tick() { list.GetUsbEnum().Tick(); }

    MessageLoopUser loop;
    FakeUsb usb;
    ControllerList list;
    CountingListener listener{&list};
};

} // namespace

TEST_F(UsbEnumTest, FirstScanListsControllersWithoutLogLines)
{
    usb.AddDevice(OurController(1));
    usb.AddDevice(At(FakeUsbDevice::PoKeys(4242), {2}));
    usb.AddDevice(At(FakeUsbDevice::Keyboard(), {3}));
    FakeUsbDevice locked = OurController(4, 99);
    locked.openFails = true;
    usb.AddDevice(locked);

    list.Start(true, false, &listener);
    UsbEnum& e = list.GetUsbEnum();
    EXPECT_TRUE(e.IsInitialised());
    EXPECT_TRUE(e.HasHotplug());
    EXPECT_EQ(usb.HotplugCallbacks(), 2);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetEntry(1)->type, ControllerTypeUsb);
    EXPECT_EQ(list.GetEntry(1)->serial, 1234);
    EXPECT_EQ(list.GetEntry(2)->type, ControllerTypePoKeysUsb);
    EXPECT_TRUE(UsbLines().empty());
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_EQ(usb.ListsOutstanding(), 0);
    EXPECT_EQ(usb.LibraryRefs(), 1); // held by discovery

    // A second start changes nothing.
    EXPECT_TRUE(e.Start());
    EXPECT_EQ(usb.HotplugCallbacks(), 2);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(usb.LibraryRefs(), 1);

    list.Stop();
    EXPECT_FALSE(e.IsInitialised());
    EXPECT_EQ(usb.HotplugCallbacks(), 0);
    EXPECT_EQ(usb.LibraryRefs(), 0);
    EXPECT_EQ(list.GetCount(), 3); // the entries stay
}

TEST_F(UsbEnumTest, PoKeysBoardArrivesAndLeaves)
{
    list.Start(true, false, &listener);
    const int calls = listener.calls.load();
    const int board = usb.PlugIn(At(FakeUsbDevice::PoKeys(4242), {3}, 7));
    Tick();
    const std::vector<std::string> added = {
        "USB add: VID: 0x1dc3 PID: 0x1001 [Bus: 1 Dev: 7] (1.3) Speed:12 Mbit/s (USB FullSpeed), "
        "Manufacturer:PoLabs, Product:PoKeys57CNC, Serial:PK57.4242, SerialNumber:4242, Version:202003\n"};
    EXPECT_EQ(UsbLines(), added);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetEntry(1)->type, ControllerTypePoKeysUsb);
    EXPECT_EQ(list.GetEntry(1)->model, 4097);
    EXPECT_EQ(list.GetEntry(1)->ident, "VID:0x1dc3 PID:0x1001 Path:1.3");
    EXPECT_EQ(listener.calls.load(), calls + 1);

    Report::ClearLog();
    usb.Unplug(board);
    Tick();
    EXPECT_EQ(UsbLines(), std::vector<std::string>{"USB remove: VID: 0x1dc3 PID: 0x1001"});
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(listener.calls.load(), calls + 2);
    // The removal opened the remaining devices only after the event handling.
    EXPECT_EQ(usb.CallsInsideCallback(), 0);
    EXPECT_TRUE(usb.IsGone(board));
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_EQ(usb.EventLocks(), 0);
    EXPECT_EQ(usb.RefusedEventPasses(), 0);
}

TEST_F(UsbEnumTest, EventsAreHandledWithoutHoldingTheEventLock)
{
    list.Start(true, false, &listener);
    const int board = usb.PlugIn(At(FakeUsbDevice::PoKeys(4242), {3}, 7));

    // Held by someone else, the event lock keeps the event pending, as
    // libusb's own event handling does.
    usb.LockEvents();
    Tick();
    EXPECT_EQ(usb.RefusedEventPasses(), 1);
    EXPECT_EQ(list.GetCount(), 1);
    usb.UnlockEvents();

    // Plugged in and out across several ticks, every event is seen.
    Tick();
    EXPECT_EQ(list.GetCount(), 2);
    usb.Unplug(board);
    Tick();
    EXPECT_EQ(list.GetCount(), 1);
    usb.PlugIn(At(FakeUsbDevice::PoKeys(4243), {4}, 8));
    Tick();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetEntry(1)->serial, 4243);
    EXPECT_EQ(usb.RefusedEventPasses(), 1);
}

TEST_F(UsbEnumTest, KeyboardIsLoggedButNeverListed)
{
    list.Start(true, false, &listener);
    const int calls = listener.calls.load();
    const int keyboard = usb.PlugIn(FakeUsbDevice::Keyboard());
    Tick();
    EXPECT_EQ(UsbLines(), std::vector<std::string>{"USB add: VID: 0x1234 PID: 0x5678 [Bus: 1 Dev: 2] (1.1) "
                                                    "Speed:1.5 Mbit/s (USB LowSpeed), Manufacturer:KeyCo, "
                                                    "Product:USB Keyboard\n"});
    usb.Unplug(keyboard);
    Tick();
    EXPECT_EQ(UsbLines().back(), "USB remove: VID: 0x1234 PID: 0x5678");
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(listener.calls.load(), calls);

    // A keyboard that does not open: logged with its basic fields only.
    Report::ClearLog();
    FakeUsbDevice locked = FakeUsbDevice::Keyboard();
    locked.openFails = true;
    usb.PlugIn(locked);
    Tick();
    EXPECT_EQ(UsbLines(), std::vector<std::string>{"USB add: VID: 0x1234 PID: 0x5678 [Bus: 1 Dev: 2] (1.1) "
                                                    "Speed:1.5 Mbit/s (USB LowSpeed)\n"});
}

TEST_F(UsbEnumTest, ControllerThatDoesNotOpenIsNotAvailable)
{
    list.Start(true, false, &listener);
    FakeUsbDevice locked = OurController(1);
    locked.openFails = true;
    const int first = usb.PlugIn(locked);
    Tick();
    EXPECT_EQ(UsbLines(), std::vector<std::string>{"USB add: VID: 0xb2e7 PID: 0x0c10 [Bus: 1 Dev: 2] (1.1) "
                                                    "Speed:12 Mbit/s (USB FullSpeed) - CONTROLLER NOT AVAILABLE\n"});
    EXPECT_EQ(list.GetCount(), 1);

    // Plugged in again, it opens and is listed.
    usb.Unplug(first);
    Tick();
    Report::ClearLog();
    usb.PlugIn(OurController(1));
    Tick();
    EXPECT_EQ(UsbLines(), std::vector<std::string>{"USB add: VID: 0xb2e7 PID: 0x0c10 [Bus: 1 Dev: 2] (1.1) "
                                                    "Speed:12 Mbit/s (USB FullSpeed), Manufacturer:Maker, "
                                                    "Product:Controller, Serial:0003009.00001234, "
                                                    "SerialNumber:1234, Version:20180110\n"});
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetEntry(1)->model, '1');
}

TEST_F(UsbEnumTest, OneOfTwoIdenticalControllersUnplugged)
{
    usb.AddDevice(OurController(1));
    const int second = usb.AddDevice(OurController(2));
    list.Start(true, false, &listener);
    ASSERT_EQ(list.GetCount(), 3);

    usb.Unplug(second);
    Tick();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetEntry(1)->path, "1.1");
    EXPECT_EQ(UsbLines(), std::vector<std::string>{"USB remove: VID: 0xb2e7 PID: 0x0c10"});
    EXPECT_EQ(usb.CallsInsideCallback(), 0);
    EXPECT_EQ(usb.OpenHandles(), 0);
}

TEST_F(UsbEnumTest, ArrivalAndDepartureInOneEventPass)
{
    list.Start(true, false, &listener);
    // Plugged in and out before the timer's event handling: the queued
    // arrival keeps the device alive until it is handled.
    const int brief = usb.PlugIn(OurController(1));
    usb.Unplug(brief);
    Tick();
    EXPECT_EQ(usb.StaleDeviceUses(), 0);
    EXPECT_EQ(list.GetCount(), 1);
    const std::vector<std::string> lines = UsbLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "USB remove: VID: 0xb2e7 PID: 0x0c10");
    EXPECT_EQ(lines[1], "USB add: VID: 0xb2e7 PID: 0x0c10 [Bus: 1 Dev: 2] (1.1) "
                        "Speed:12 Mbit/s (USB FullSpeed) - CONTROLLER NOT AVAILABLE\n");
    // The reference is given back once handled.
    EXPECT_TRUE(usb.IsGone(brief));
    EXPECT_EQ(usb.DeviceRefs(brief), 0);
}

TEST_F(UsbEnumTest, DevicesComeAndGoWhileOneIsIdentified)
{
    const int leaving = usb.AddDevice(OurController(4, 77));
    list.Start(true, false, &listener);
    ASSERT_EQ(list.GetCount(), 2);

    // As libusb may: the hot-plug callbacks run inside the synchronous
    // transfers that identify the first device, on the ticking thread. While
    // it is identified, a second controller arrives and the listed one leaves.
    usb.SetEventsInTransfers(true);
    const int first = usb.PlugIn(OurController(1, 11));
    int second = -1;
    usb.SetBeforeTransfer([&](int device) {
        if (device == first && second < 0)
        {
            second = usb.PlugIn(OurController(2, 22));
            usb.Unplug(leaving);
        }
    });
    {
        // A tick that has not ended by then is taken for a deadlock.
        const TestSupport::Watchdog deadline("UsbEnumTest: a tick while devices come and go", 10.0);
        Tick();
    }
    usb.SetBeforeTransfer(nullptr);
    ASSERT_GE(second, 0);

    // Both handled in the one tick: the two arrivals listed, the leaver gone.
    ASSERT_EQ(list.GetCount(), 3);
    std::vector<int> serials = {list.GetEntry(1)->serial, list.GetEntry(2)->serial};
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<int>{11, 22}));
    const std::vector<std::string> lines = UsbLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "USB remove: VID: 0xb2e7 PID: 0x0c10");
    EXPECT_NE(lines[1].find("SerialNumber:11,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("SerialNumber:22,"), std::string::npos) << lines[2];

    // No reference kept or lost: the attached devices hold their own, the
    // leaver is released; nothing stays queued for Stop to give back.
    EXPECT_EQ(usb.DeviceRefs(first), 1);
    EXPECT_EQ(usb.DeviceRefs(second), 1);
    EXPECT_TRUE(usb.IsGone(leaving));
    EXPECT_EQ(usb.DeviceRefs(leaving), 0);
    EXPECT_EQ(usb.StaleDeviceUses(), 0);
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_EQ(usb.CallsInsideCallback(), 0);
    list.Stop();
    EXPECT_EQ(usb.DeviceRefs(first), 1);
    EXPECT_EQ(usb.DeviceRefs(second), 1);
}

TEST_F(UsbEnumTest, HalfRegisteredCallbacksGoWithStop)
{
    // The arrival callback registers, the removal one does not: hot-plug is
    // off, and Stop still takes the arrival callback (it points at the
    // discovery object) back.
    usb.SetHotplugRegisterFailsAt(2);
    list.Start(true, false, &listener);
    EXPECT_FALSE(list.GetUsbEnum().HasHotplug());
    EXPECT_EQ(usb.HotplugCallbacks(), 1);
    list.Stop();
    EXPECT_EQ(usb.HotplugCallbacks(), 0);

    // An event after Stop reaches no callback: nothing queues the device.
    const int device = usb.PlugIn(OurController(1));
    usb.HandleEventsTimeoutCompleted(0, nullptr);
    EXPECT_EQ(usb.DeviceRefs(device), 1);

    // Started again, both register.
    list.Start(true, false, &listener);
    EXPECT_TRUE(list.GetUsbEnum().HasHotplug());
    EXPECT_EQ(usb.HotplugCallbacks(), 2);
}

TEST_F(UsbEnumTest, StopGivesBackQueuedDevices)
{
    list.Start(true, false, &listener);
    const int device = usb.PlugIn(OurController(1));
    usb.HandleEventsTimeoutCompleted(0, nullptr); // queued, not yet handled
    EXPECT_EQ(usb.DeviceRefs(device), 2);
    list.Stop();
    EXPECT_EQ(usb.DeviceRefs(device), 1);
    EXPECT_EQ(usb.LibraryRefs(), 0);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(UsbEnumTest, WithoutHotplugOnlyTheFirstScanCounts)
{
    usb.AddDevice(OurController(1));
    usb.SetHotplugSupported(false);
    list.Start(true, false, &listener);
    EXPECT_FALSE(list.GetUsbEnum().HasHotplug());
    EXPECT_EQ(usb.HotplugCallbacks(), 0);
    EXPECT_EQ(list.GetCount(), 2);
    usb.PlugIn(OurController(2));
    Tick();
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(UsbLines().empty());
    list.Stop();

    // A registration that fails leaves hot-plug off as well.
    usb.SetHotplugSupported(true);
    usb.SetHotplugRegisterFails(true);
    list.Start(true, false, &listener);
    EXPECT_FALSE(list.GetUsbEnum().HasHotplug());
    EXPECT_EQ(usb.HotplugCallbacks(), 0);
    EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(UsbEnumTest, LibraryThatDoesNotStartLeavesTheListWorking)
{
    usb.AddDevice(OurController(1));
    usb.SetInitFails(true);
    list.Start(true, false, &listener);
    EXPECT_FALSE(list.GetUsbEnum().IsInitialised());
    EXPECT_FALSE(list.GetUsbEnum().Start());
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(usb.LibraryRefs(), 0);
}

TEST_F(UsbEnumTest, NoLogLinesWithoutAWindow)
{
    list.Start(true, false, &listener);
    Report::SetAudience(false);
    const int keyboard = usb.PlugIn(FakeUsbDevice::Keyboard());
    Tick();
    usb.Unplug(keyboard);
    Tick();
    EXPECT_TRUE(UsbLines().empty());
}

TEST_F(UsbEnumTest, TimerOnTheMessageLoopDeliversArrivals)
{
    list.Start(true, false, &listener);
    usb.PlugIn(At(FakeUsbDevice::PoKeys(17), {5}));
    ASSERT_TRUE(RunLoopUntil([&] { return list.GetCount() == 2; }));
    EXPECT_EQ(list.GetEntry(1)->serial, 17);
    EXPECT_GT(usb.EventPasses(), 0);
}

// The Connection page over real discovery: the discovery tests' stand-in
// network controller answers on the loopback address.

#include "FakeController.h"
#include "SettingsUiSupport.h"
#include "controller/ControllerList.h"
#include "controller/MachineState.h"
#include "controller/NetEnum.h"
#include "ui/toolkit/MyControllerScan.h"

namespace
{
// Runs the page against a real ControllerList whose network search is directed at a responder on
// the loopback address. The responder answers for one controller with a known identity and
// address, so the page's details can be compared with fixed values.
class ConnectionOnTheFake : public SettingsUi::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // With USB off and network on, attached hardware cannot add rows: the list holds the
        // simulation and the one network controller.
        gSettings.connectionTypeUSB = 0;
        gSettings.connectionTypeNetwork = 1;
        gSettings.connectionAdapterIP = static_cast<int>(IpFromString("127.0.0.1"));
        gSettings.connectionPort = 0;
        gSettings.connectionPrimaryDevice = 0;
        controller.SetIdentity(6, 1001, 20180110);
        controller.SetNetInfo(1, 0x5E4D0C2B1A00ull, IpFromString("10.0.0.5"), IpFromString("255.255.255.0"), 4357);
        responder.AddController(&controller);
        // The responder starts first because the port it returns is needed for the search's target
        // below.
        const int port = responder.Start();
        ASSERT_GT(port, 0);
        gControllerList = new ControllerList();
        gControllerList->GetNetEnum().SetBroadcastTarget("127.0.0.1", port);
    }
    void TearDown() override
    {
        // The order matters: the open page drives discovery through gControllerList, so the form
        // closes before the list is deleted, and the responder stops only when nobody is left to
        // ask it.
        Close();
        delete gControllerList;
        gControllerList = nullptr;
        responder.Stop();
        Fixture::TearDown();
    }
    // Derives the row count from the height of the list's content, at 22 pixels a row: 44 pixels
    // are 2 rows.
    int Rows(MyControllerScan& scan)
    {
        return scan.GetListBox().getViewport()->getViewedComponent()->getHeight() / 22;
    }

    // Declared before the responder, which is given its address, and therefore destroyed after it.
    FakeController controller;
    FakeDiscoveryResponder responder;
};
} // namespace

TEST_F(ConnectionOnTheFake, ClickShowsTheDetailsAndDoubleClickChooses)
{
    Open();
    Form_SettingsBase& page = Show("01 Connection");
    auto* scan = GuiTest::FindChild<MyControllerScan>(page);
    ASSERT_NE(scan, nullptr);
    // The network controller's row appears only after its answer has arrived, hence the wait. Row
    // 0 is the simulation, row 1 the controller.
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Rows(*scan) == 2; }, 10));
    auto* info = SettingsUi::Row<MyTextEditor>(page, "Info:");
    auto* ip = SettingsUi::Row<MyIPComponent>(page, "IP:");
    auto* mac = SettingsUi::Row<MyMACComponent>(page, "MAC:");
    auto* dhcp = SettingsUi::Row<MyRadioButton>(page, "DHCP:");
    auto* path = SettingsUi::Row<MyTextEditor>(page, "Path:");

    juce::ListBox& list = scan->GetListBox();
    GuiTest::Click(list, list.getRowPosition(1, true).getCentre());
    GuiTest::Settle();
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->getText(), "Version: 20180110");
    EXPECT_FALSE(path->isVisible());
    EXPECT_TRUE(ip->isVisible());
    EXPECT_EQ(static_cast<uint32_t>(ip->GetAddress()), IpFromString("10.0.0.5"));
    EXPECT_EQ(mac->GetAddress(), 0x5E4D0C2B1A00ull);
    EXPECT_TRUE(dhcp->GetToggleState(0));

    GuiTest::DoubleClick(list, list.getRowPosition(1, true).getCentre());
    GuiTest::Settle();
    // Two numbers packed into one int, the first above the low 16 bits: 4097 * 65536 + 49 =
    // 268501041.
    EXPECT_EQ(copy->connectionPrimaryDevice, (4097 << 16) + 49);
    EXPECT_EQ(copy->connectionPrimarySerial, 1001);
    EXPECT_EQ(static_cast<uint32_t>(copy->connectionPrimaryIP), IpFromString("10.0.0.5"));
    EXPECT_EQ(copy->connectionPrimaryPort, 4357);

    // The simulation row: no details; chosen, it is device 0.
    GuiTest::Click(list, list.getRowPosition(0, true).getCentre());
    GuiTest::Settle();
    for (juce::Component* r : std::initializer_list<juce::Component*>{info, path, ip, mac, dhcp})
        EXPECT_FALSE(r->isVisible());
    GuiTest::DoubleClick(list, list.getRowPosition(0, true).getCentre());
    GuiTest::Settle();
    // The network controller was chosen just before, so the zeros show that the simulation
    // replaces its device and address.
    EXPECT_EQ(copy->connectionPrimaryDevice, 0);
    EXPECT_EQ(copy->connectionPrimaryIP, 0);

    // Network off: the list is rebuilt without the network controller; on again finds it.
    auto* network = SettingsUi::Row<MyRadioButton>(page, "");
    GuiTest::ClickCentre(*GuiTest::FindChild<juce::ToggleButton>(*network));
    EXPECT_TRUE(GuiTest::WaitFor([&] { return Rows(*scan) == 1; }, 10));
    EXPECT_EQ(copy->connectionTypeNetwork, 0);
    GuiTest::ClickCentre(*GuiTest::FindChild<juce::ToggleButton>(*network));
    EXPECT_TRUE(GuiTest::WaitFor([&] { return Rows(*scan) == 2; }, 10));
    // Leaving the page stops the discovery.
    Show("00 General");
    // Checked without waiting: discovery has to be stopped by the time the page change returns.
    EXPECT_FALSE(gControllerList->IsRunning());
}

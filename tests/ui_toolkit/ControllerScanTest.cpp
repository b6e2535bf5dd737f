// The controller scan list against the real controller list (USB off,
// network discovery answered by a stand-in controller on the loopback
// address) and the machine state on the simulator: its rows, the selection,
// the page's callbacks, refreshes posted from the discovery thread, and the
// reconnect when the list goes away.

#include "GuiTestSupport.h"

#include "FakeController.h"
#include "controller/ControllerList.h"
#include "controller/MachineState.h"
#include "controller/NetEnum.h"
#include "ui/toolkit/MyControllerScan.h"

#include <atomic>
#include <memory>

using namespace GuiTest;

namespace
{

std::atomic<int64_t> sNow{1700000000000};

int64_t TestClock()
{
    return sNow.load();
}

struct Heard
{
    std::string kind; // "Selected" or "Double"
    MyBaseComp* sender;
    bool hasEntry;
    int32_t serial;
};

class RecordingScanListener : public MyControllerScan::Listener
{
public:
    std::vector<Heard> heard;
    void ControllerSelected(MyBaseComp* sender, const ControllerInfo* entry) override
    {
        heard.push_back({"Selected", sender, entry != nullptr, entry != nullptr ? entry->serial : -1});
    }
    void ControllerDoubleClicked(MyBaseComp* sender, const ControllerInfo* entry) override
    {
        heard.push_back({"Double", sender, entry != nullptr, entry != nullptr ? entry->serial : -1});
    }
};

class ControllerScanTest : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        savedSettings = std::make_unique<SettingsStruct>(gSettings);
        // The simulator's needs.
        gSettings.cycleTime = 0.001;
        for (double& s : gSettings.motorStepsPerUnit)
            s = 1000.0;
        gSettings.speedSpindleOverride = 1.0;
        // No USB; network discovery on the loopback address when a test turns it on.
        gSettings.connectionTypeUSB = 0;
        gSettings.connectionTypeNetwork = 0;
        gSettings.connectionAdapterIP = static_cast<int>(IpFromString("127.0.0.1"));
        gSettings.connectionPort = 0;
        gSettings.connectionPrimaryDevice = 0;

        controller.SetIdentity(6, 1001, 20180110);
        controller.SetNetInfo(0, 0x5E4D0C2B1A00ull, IpFromString("10.0.0.5"), IpFromString("255.255.255.0"), 4357);
        responder.AddController(&controller);
        const int port = responder.Start();
        ASSERT_GT(port, 0);

        sNow = 1700000000000;
        gControllerList = new ControllerList();
        gControllerList->SetClock(&TestClock);
        gControllerList->GetNetEnum().SetBroadcastTarget("127.0.0.1", port);
        gMachineState = new MachineState();
    }
    void TearDown() override
    {
        scan.reset();
        window.reset();
        delete gControllerList;
        gControllerList = nullptr;
        gMachineState->Disconnect();
        delete gMachineState;
        gMachineState = nullptr;
        responder.Stop();
        gSettings = *savedSettings;
        GuiFixture::TearDown();
    }

    // The list in a desktop window, at (150, 20) as a settings page places it.
    void Open()
    {
        window = std::make_unique<TestWindow>(600, 200);
        scan = std::make_unique<MyControllerScan>();
        scan->SetListener(&listener);
        scan->setBounds(150, 20, 400, scan->height);
        window->addAndMakeVisible(*scan);
    }
    // Rows the list box shows now.
    int Rows()
    {
        return scan->GetListBox().getViewport()->getViewedComponent()->getHeight() / 22;
    }
    juce::Point<int> RowCentre(int row) { return {200, row * 22 + 11}; }

    FakeController controller;
    FakeDiscoveryResponder responder;
    RecordingScanListener listener;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<MyControllerScan> scan;

private:
    std::unique_ptr<SettingsStruct> savedSettings;
};

TEST_F(ControllerScanTest, SimulationEntryAlone)
{
    Open();
    EXPECT_EQ(scan->height, 88);
    EXPECT_EQ(scan->GetListBox().getBounds(), juce::Rectangle<int>(0, 0, 400, 88));
    EXPECT_EQ(scan->GetListBox().getRowHeight(), 22);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(scan->GetListBox().getSelectedRow(0), 0);
    ASSERT_EQ(gControllerList->GetCount(), 1);
    EXPECT_EQ(MyControllerScan::RowText(gControllerList->GetEntry(0)), "Simulation");

    // The selected row sits on a deep-sky-blue rectangle inset by 2 pixels,
    // its text in black.
    juce::Image row(juce::Image::ARGB, 400, 22, true);
    {
        juce::Graphics g(row);
        scan->paintListBoxItem(0, g, 400, 22, true);
    }
    EXPECT_EQ(row.getPixelAt(2, 2), juce::Colours::deepskyblue);
    EXPECT_EQ(row.getPixelAt(397, 19), juce::Colours::deepskyblue);
    EXPECT_EQ(row.getPixelAt(1, 1).getAlpha(), 0);
    EXPECT_EQ(row.getPixelAt(398, 20).getAlpha(), 0);
    int dark = 0;
    for (int x = 6; x < 120; ++x)
        for (int y = 3; y < 19; ++y)
            dark += row.getPixelAt(x, y).getBrightness() < 0.3f ? 1 : 0;
    EXPECT_GT(dark, 40);

    // The list keeps the machine disconnected and needs no report while scanning.
    scan->SetScanning(true);
    RunLoop(600);
    EXPECT_EQ(Rows(), 1);
    for (const Heard& h : listener.heard)
        EXPECT_TRUE(h.hasEntry) << h.kind;
}

TEST_F(ControllerScanTest, EmptyListReportsNoEntryWhenCounted)
{
    Open();
    scan->SetScanning(true);
    listener.heard.clear();
    gControllerList->Clear();
    ASSERT_TRUE(WaitFor([&] { return Rows() == 0; }));
    ASSERT_FALSE(listener.heard.empty());
    for (const Heard& h : listener.heard)
    {
        EXPECT_EQ(h.kind, "Selected");
        EXPECT_EQ(h.sender, static_cast<MyBaseComp*>(scan.get()));
        EXPECT_FALSE(h.hasEntry);
    }

    // Without a controller list there are no rows, and the page hears the same.
    scan.reset();
    delete gControllerList;
    gControllerList = nullptr;
    listener.heard.clear();
    Open();
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(listener.heard.empty()); // counted at construction, before the page listened
    scan->SetScanning(true);
    scan->SetScanning(false); // reads the rows once more
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_FALSE(listener.heard.back().hasEntry);
}

TEST_F(ControllerScanTest, NetworkControllerAppearsAndExpires)
{
    gSettings.connectionTypeNetwork = 1;
    Open();
    scan->SetScanning(true);
    // A click on the simulation row selects it.
    Click(*scan, RowCentre(0));
    ASSERT_EQ(scan->GetListBox().getNumSelectedRows(), 1);

    ASSERT_TRUE(WaitFor([&] { return Rows() == 2; }));
    EXPECT_EQ(scan->GetListBox().getNumSelectedRows(), 0) << "the count changed: the selection is cleared";
    ASSERT_EQ(gControllerList->GetCount(), 2);
    const ControllerInfo* net = gControllerList->GetEntry(1);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->serial, 1001);
    EXPECT_EQ(MyControllerScan::RowText(net), "NET, " + juce::String(GetControllerModelName('1')) +
                                                  ", Serial: 1001, IP:10.0.0.5");

    // Click and double-click report the selected row's entry.
    listener.heard.clear();
    Click(*scan, RowCentre(1));
    ASSERT_FALSE(listener.heard.empty());
    EXPECT_EQ(listener.heard.back().kind, "Selected");
    EXPECT_EQ(listener.heard.back().sender, static_cast<MyBaseComp*>(scan.get()));
    EXPECT_EQ(listener.heard.back().serial, 1001);
    listener.heard.clear();
    DoubleClick(*scan, RowCentre(0));
    ASSERT_FALSE(listener.heard.empty());
    EXPECT_EQ(listener.heard.back().kind, "Double");
    EXPECT_TRUE(listener.heard.back().hasEntry);
    EXPECT_EQ(listener.heard.back().serial, 0); // the simulation
    EXPECT_EQ(scan->GetListBox().getSelectedRow(0), 0);

    // The controller falls silent: after its time it is dropped and the row goes.
    responder.SetSilent(true);
    RunLoop(300);
    sNow += 5000;
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    EXPECT_EQ(gControllerList->GetCount(), 1);
    EXPECT_EQ(scan->GetListBox().getNumSelectedRows(), 0);
}

TEST_F(ControllerScanTest, RowOfAVanishedEntryShowsQuestionMarks)
{
    Open();
    EXPECT_EQ(MyControllerScan::RowText(gControllerList->GetEntry(5)), "???");
    EXPECT_EQ(MyControllerScan::RowText(nullptr), "???");
    // Painting a row the list no longer has draws the marks, no crash.
    juce::Image gone(juce::Image::ARGB, 400, 22, true), simulation(juce::Image::ARGB, 400, 22, true);
    {
        juce::Graphics g(gone);
        scan->paintListBoxItem(5, g, 400, 22, false);
        juce::Graphics g2(simulation);
        scan->paintListBoxItem(0, g2, 400, 22, false);
    }
    int goneInk = 0, simulationInk = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 400; ++x)
        {
            goneInk += gone.getPixelAt(x, y).getAlpha() > 128 ? 1 : 0;
            simulationInk += simulation.getPixelAt(x, y).getAlpha() > 128 ? 1 : 0;
        }
    EXPECT_GT(goneInk, 10);
    EXPECT_GT(simulationInk, goneInk);

    // A click when the list shrank under the selection reports no entry.
    Click(*scan, RowCentre(0));
    listener.heard.clear();
    scan->SetScanning(false);
    gControllerList->Clear();
    scan->listBoxItemClicked(0, juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {},
                                                 juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, scan.get(),
                                                 scan.get(), juce::Time(), {}, juce::Time(), 1, false));
    ASSERT_FALSE(listener.heard.empty());
    EXPECT_FALSE(listener.heard.back().hasEntry);
}

TEST_F(ControllerScanTest, RefreshPostedBeforeDestructionDoesNothing)
{
    Open();
    scan->SetScanning(true);
    // A report from the discovery thread posts a refresh; the list goes
    // before the refresh runs, and the count changes meanwhile.
    std::thread reporter([this] { scan->ControllerListChange(); });
    reporter.join();
    scan.reset();
    gControllerList->Clear();
    Settle();
    RunLoop(100);
    EXPECT_EQ(gControllerList->GetCount(), 0);
}

TEST_F(ControllerScanTest, ReconnectsOnlyTheSameDevice)
{
    struct Case
    {
        const char* name;
        bool connected;      // at opening
        int deviceAtClosing; // connectionPrimaryDevice when the list goes
        bool expected;       // connected after closing
    };
    const int device = 2 << 16 | 7; // any type but the hardware ones is the simulator
    const Case cases[] = {
        {"same device", true, device, true},
        {"other model applied", true, 2 << 16 | 8, false},
        {"other type applied", true, 3 << 16 | 7, false},
        {"not connected", false, device, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gSettings.connectionPrimaryDevice = device;
        if (c.connected)
        {
            gMachineState->Connect(2, 7, 0, 0, 0);
            ASSERT_EQ(gMachineState->isOpen, 1);
        }
        Open();
        EXPECT_EQ(gMachineState->isOpen, 0) << "the list keeps the machine disconnected";
        EXPECT_EQ(gMachineState->controller, nullptr);
        gSettings.connectionPrimaryDevice = c.deviceAtClosing;
        scan.reset();
        window.reset();
        EXPECT_EQ(gMachineState->isOpen != 0, c.expected);
        EXPECT_FALSE(gControllerList->IsRunning()) << "the list stops discovery";
        gMachineState->Disconnect();
    }
}

} // namespace

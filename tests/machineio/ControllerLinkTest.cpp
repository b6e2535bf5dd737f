// The controller actions that talk over a device link of their own or over
// the link the engine polls: Check Memory while a job runs, Reset with
// nothing connected (a controller found on USB), the firmware update's start
// under the busy overlay, and the tool-table editor.

#include "core/Published.h"
#include "MachineIOSupport.h"
#include "core/Report.h"

#include <atomic>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FakeUsb.h"
#include "controller/FirmwareUpdate.h"
#include "machinecmds/ControllerCommands.h"
#include "machinecmds/MachineIOCommands.h"
#include "ui/mainwindow/MainForm.h"

using namespace MachineScriptTest;
using EngineTest::WaitFor;

namespace
{
// A headless main form that records the overlay and dialog calls.
struct RecordingForm : MainForm
{
    void SetBusy(bool on) override
    {
        busyCalls.push_back(on);
        MainForm::SetBusy(on);
    }
    void ShowDialog(int kind) override { dialogs.push_back(kind); }
    std::vector<bool> busyCalls;
    std::vector<int> dialogs;
};
} // namespace

// The engine thread polls the fake network controller while the test, as
// the message thread, sends its own requests over the same link.
class EnginePollsTheLink : public EngineTest::EngineEnv
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        fake.SetRunMotion(true);
        port = fake.StartUdp();
        ASSERT_NE(port, 0);
        gSettings.connectionPrimaryDevice = 4097 << 16;
        gSettings.connectionPrimarySerial = 1234;
        gSettings.connectionPrimaryIP = FakeController::LoopbackIp();
        gSettings.connectionPrimaryPort = port;
        MakeEngine(true);
        machine.Connect(4097, 0, 1234, FakeController::LoopbackIp(), port);
        ASSERT_EQ(MachineOpen(), 1);
        ASSERT_TRUE(WaitFor([] { return IsControllerConnected(); }));
    }
    void TearDown() override
    {
        EngineEnv::TearDown();
        fake.StopServers();
    }
    Command& Cmd()
    {
        if (gCommand == nullptr)
            Publish(gCommand, new Command);   // the engine thread may look at it meanwhile
        return *gCommand;
    }

    FakeController fake;
    int port = 0;
};

TEST_F(EnginePollsTheLink, CheckMemoryDuringAJobKeepsEveryExchangeInOrder)
{
    const int64_t connected = MachineConnectTime();
    fake.ClearRecord();
    // The controller's buffer fills at the first segment, so the engine polls
    // for room until the requests below have met the job, however late this
    // thread runs on a busy computer; then it drains.
    // (The hook may outlive this scope when an assertion returns early.)
    auto full = std::make_shared<std::atomic<bool>>(false);
    fake.SetHook([this, full](const FakeRequest& r) {
        if (r.Command() == 32 && !full->exchange(true))
            fake.SetFreeSlots(0);
    });
    ASSERT_TRUE(engine->Execute("G1 X40 F2400\nG1 X0\nG1 X40\nG1 X0", nullptr));
    ASSERT_TRUE(WaitFor([&] { return full->load(); }));
    int sent = 0;
    for (; sent < 20; ++sent)
    {
        Cmd().Execute(1127);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_NE(engine->GetEngineState(), MotionEngine::StateIdle) << "the job ended before the requests could meet it";
    fake.SetFreeSlots(127);
    ASSERT_TRUE(WaitFor([this] { return engine->GetEngineState() == MotionEngine::StateIdle; }));
    fake.SetHook(nullptr);

    const std::vector<FakeRequest> record = fake.Requests();
    size_t checks = 0, engineExchanges = 0;
    int previous = -1;
    for (const FakeRequest& r : record)
    {
        EXPECT_EQ(r.outcome, FakeRequest::Outcome::Executed) << "command " << r.Command();
        if (previous >= 0) {
            EXPECT_EQ(r.Sequence(), (previous + 1) & 0xFF) << "an exchange was cut into by another";
        }
        previous = r.Sequence();
        checks += r.Command() == 238 ? 1 : 0;
        engineExchanges += r.Command() != 238 ? 1 : 0;   // moves and polls, each answered with the status
    }
    EXPECT_EQ(checks, static_cast<size_t>(sent));
    EXPECT_GT(engineExchanges, static_cast<size_t>(sent));

    EXPECT_EQ(MachineConnectTime(), connected) << "no time-out, no reconnect";
    EXPECT_NEAR(MachinePosition().axis[0], 0.0, 1e-9) << "the job ran to its end";
}

// Reset with nothing connected opens a controller on USB by its ids.
class ResetOverUsb : public MachineIOTest::SimMachineEnv
{
};

TEST_F(ResetOverUsb, NothingOnUsbOnlyReconnects)
{
    FakeUsb usb;
    machine.Disconnect();
    const int64_t before = MachineConnectTime();
    Cmd().Execute(1123);
    EXPECT_TRUE(WaitFor([&] { return MachineOpen() == 1 && MachineConnectTime() != before; }));
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_EQ(usb.LibraryRefs(), 0);
    EXPECT_EQ(usb.ListsOutstanding(), 0);
}

TEST_F(ResetOverUsb, ControllerOnUsbIsRestartedAndClosed)
{
    FakeController onUsb;
    onUsb.SetIdentity(6, 1234, 20240101);
    FakeUsb usb;
    usb.AddDevice(FakeUsbDevice::Controller("0003009.00001234", 1234, 20240101, &onUsb));
    // Another maker's device with other ids is never opened.
    FakeUsbDevice other = FakeUsbDevice::Keyboard();
    const int keyboard = usb.AddDevice(other);

    machine.Disconnect();
    const int64_t before = MachineConnectTime();
    Cmd().Execute(1123);
    const std::vector<FakeRequest> restarts = onUsb.Executed(239);
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].Argument(), 0);
    EXPECT_EQ(restarts[0].Sub(), 0);
    EXPECT_EQ(usb.OpenHandles(), 0) << "the link was closed";
    EXPECT_EQ(usb.LibraryRefs(), 0);
    EXPECT_EQ(usb.OutTransfers(keyboard), 0);
    EXPECT_TRUE(WaitFor([&] { return MachineOpen() == 1 && MachineConnectTime() != before; })) << "reconnected";
}

TEST_F(ResetOverUsb, FailedRestartStillClosesAndReconnects)
{
    FakeController onUsb;
    onUsb.SetIdentity(6, 1234, 20240101);
    FakeUsb usb;
    const int device = usb.AddDevice(FakeUsbDevice::Controller("0003009.00001234", 1234, 20240101, &onUsb));
    usb.DeviceAt(device).loseCommand = 239;   // the restart never arrives
    machine.Disconnect();
    const int64_t before = MachineConnectTime();
    Cmd().Execute(1123);
    EXPECT_TRUE(onUsb.Executed(239).empty());
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_TRUE(WaitFor([&] { return MachineOpen() == 1 && MachineConnectTime() != before; }));
}

class FirmwareStart : public MachineIOTest::SimMachineEnv
{
protected:
    void SetUp() override
    {
        SimMachineEnv::SetUp();
        gMainForm = &form;
        FirmwareSetProvider(&provider);
    }
    void TearDown() override
    {
        provider.Release();
        EXPECT_TRUE(WaitFor([] { return !FirmwareUpdate::Exists(); }));
        FirmwareSetProvider(nullptr);
        gMainForm = nullptr;
        SimMachineEnv::TearDown();
    }

    // Holds the update at its first step until released; then has no image.
    struct HeldProvider : FirmwareProvider
    {
        bool GetSections(std::vector<uint8_t>[4]) override
        {
            std::unique_lock<std::mutex> lock(m);
            asked = true;
            cv.notify_all();
            cv.wait(lock, [this] { return released; });
            return false;
        }
        bool MakeKey(int, int, const uint8_t[16], int32_t, uint8_t[32]) override { return false; }
        void Release()
        {
            std::lock_guard<std::mutex> lock(m);
            released = true;
            cv.notify_all();
        }
        bool Asked()
        {
            std::lock_guard<std::mutex> lock(m);
            return asked;
        }
        std::mutex m;
        std::condition_variable cv;
        bool asked = false;
        bool released = false;
    };

    RecordingForm form;
    HeldProvider provider;
};

TEST_F(FirmwareStart, StartsUnderTheOverlayAndASecondStartRestoresIt)
{
    Report::Progress(0.5);
    Cmd().Execute(1124);
    EXPECT_EQ(Report::ProgressValue(), 0.0);
    EXPECT_TRUE(form.IsBusy());
    ASSERT_TRUE(WaitFor([this] { return provider.Asked(); })) << "the updater's thread runs";
    EXPECT_TRUE(FirmwareUpdate::Exists());

    // While it runs: nothing starts and the overlay returns to what it was.
    form.SetBusy(true);
    Cmd().Execute(1124);
    EXPECT_TRUE(form.IsBusy());
    form.SetBusy(false);
    form.busyCalls.clear();
    Cmd().Execute(1124);
    EXPECT_EQ(form.busyCalls, (std::vector<bool>{true, false}));
}

TEST_F(FirmwareStart, EditToolTableOpensTheToolTableDialog)
{
    const int refreshes = Cmd().GetRefreshCount();
    EXPECT_TRUE(Cmd().Execute(878));
    EXPECT_EQ(form.dialogs, (std::vector<int>{7}));
    EXPECT_EQ(Cmd().GetRefreshCount(), refreshes) << "the editor refreshes the states itself";
    gMainForm = nullptr;
    EXPECT_TRUE(Cmd().Execute(878));   // no form: nothing
    gMainForm = &form;
    EXPECT_EQ(form.dialogs.size(), 1u);
}

// Overrides, jog speed, camera offset and the controller actions on the
// simulated controller.

#include "core/Published.h"
#include "MachineIOSupport.h"
#include "core/RelaxedAtomic.h"
#include "core/SafeFile.h"

#include <cmath>

#include "controller/DeviceLink.h"
#include "controller/FirmwareUpdate.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "machinecmds/ControllerCommands.h"
#include "ui/mainwindow/MainForm.h"

using namespace MachineScriptTest;
using EngineTest::WaitFor;

// Gives controller commands by id and checks the settings, jog state, spindle and connection they
// leave behind. One fixture works on the simulated machine; the other connects over loopback to a
// fake controller, whose recorded requests are then counted and inspected. Where a reconnect is
// expected, the connect time is usually read before the command, because an open link alone does
// not tell a new connection from the old one. Effects that arrive later are awaited with WaitFor;
// the rest are checked as soon as Execute returns.
class ControllerCommands : public MachineIOTest::SimMachineEnv
{
protected:
    // Looks the parameter up under the interpreter's shared lock, so the state cannot change under
    // the read by another holder of that lock.
    static double CamParam(const char* name)
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        return gInterpreter.state.globalParams.GetNamedParam(name);
    }
};

TEST_F(ControllerCommands, OverridesStayInTheirBounds)
{
    struct Case
    {
        int id;
        // A pointer to member lets one table and one loop cover the traverse, feed and spindle
        // overrides.
        double SettingsStruct::*field;
        double before;
        double after;
    };
    // A step is 0.1 and the range 0.01 to 2.5: 2.45 would go to 2.55 and stops at 2.5, 0.05 would
    // go to -0.05 and stops at 0.01. Ids 238, 243 and 249 return to 1.0 from either side.
    const Case cases[] = {
        {239, &SettingsStruct::speedTraverseOverride, 2.45, 2.5}, {239, &SettingsStruct::speedTraverseOverride, 2.5, 2.5},
        {240, &SettingsStruct::speedTraverseOverride, 0.05, 0.01}, {240, &SettingsStruct::speedTraverseOverride, 1.0, 0.9},
        {238, &SettingsStruct::speedTraverseOverride, 0.3, 1.0},   {244, &SettingsStruct::speedFeedOverride, 2.45, 2.5},
        {245, &SettingsStruct::speedFeedOverride, 0.05, 0.01},     {243, &SettingsStruct::speedFeedOverride, 2.0, 1.0},
        {250, &SettingsStruct::speedSpindleOverride, 2.5, 2.5},    {251, &SettingsStruct::speedSpindleOverride, 0.05, 0.01},
        {249, &SettingsStruct::speedSpindleOverride, 0.5, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " from " << c.before);
        // The engine thread reads the overrides while it runs.
        RelaxedStore(gSettings.*c.field, c.before);
        EXPECT_TRUE(Cmd().Execute(c.id));
        EXPECT_NEAR(RelaxedLoad(gSettings.*c.field), c.after, 1e-12);
    }
}

// Values outside the ranges in the settings file: the loader's limits hold,
// and the steps go on from there.
TEST_F(ControllerCommands, OutOfRangeSettingsFileValuesAreBoundedFirst)
{
    const juce::File folder = CreateFreshFolder("machineio-settings");
    {
        MySettings store(folder.getChildFile("Settings.settings"), "Settings");
        store.readOnly = true;
        store.WriteDouble("speedTraverseOverride", 7.0);
        store.WriteDouble("speedFeedOverride", -3.0);
        store.WriteText("speedSpindleOverride", "not a number");
        store.WriteDouble("jogSpeed", 5e9);
        store.WriteDouble("motionMaxSpeed", -1.0);
        // The local store stands in for the global one during the load. The old pointer must be
        // back before this block ends, since the store is destroyed there.
        MySettings* old = gMySettings;
        gMySettings = &store;
        {
            // As the settings-file load does: the engine thread stands idle
            // and the simulator is away while the record is rewritten.
            EngineIdleHold hold(5000);
            EXPECT_TRUE(hold.Held());
            machine.Disconnect();
            LoadSettings();
            ConnectSim();
        }
        gMySettings = old;
    }
    folder.deleteRecursively();
    EXPECT_LE(gSettings.speedTraverseOverride, 2.5);
    EXPECT_GE(gSettings.speedFeedOverride, 0.01);
    // Text that is not a number has no nearest limit, so the result need only lie within the
    // range. Written as one true condition, the check also fails for NaN.
    EXPECT_TRUE(gSettings.speedSpindleOverride >= 0.01 && gSettings.speedSpindleOverride <= 2.5);
    EXPECT_LE(gSettings.jogSpeed, 1000000.0);
    EXPECT_GE(gSettings.motionMaxSpeed, 0.0);
    // One step must end exactly on the limit, so the loaded value was already within a step of it.
    // A fallback to 1.0 would give 1.1 here and 0.9 for the feed, and fail.
    Cmd().Execute(239);
    EXPECT_EQ(gSettings.speedTraverseOverride, 2.5);
    Cmd().Execute(245);
    EXPECT_EQ(gSettings.speedFeedOverride, 0.01);
    Cmd().Execute(1197);
    EXPECT_TRUE(gSettings.jogSpeed >= 0.01 && gSettings.jogSpeed <= 1000000.0) << gSettings.jogSpeed;
    // A maximum of practically zero means no cap, as in the JogSpeed row where 500 is kept with
    // cap 0.
    if (gSettings.motionMaxSpeed > 1e-11) {
        EXPECT_LE(gSettings.jogSpeed, gSettings.motionMaxSpeed);
    }
}

TEST_F(ControllerCommands, SpindleOverrideRestatesTheTurningSpindle)
{
    Code("M4 S1000");
    // The sign of Spindle() is the direction: M4 turns it negative.
    ASSERT_TRUE(WaitFor([&] { return Spindle() < 0; }));
    // An S the interpreter has read ahead is not what turns: the record
    // restates direction -1 at the speed last commanded.
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.state.modal.spindleRpm = -700;
    }
    gSettings.speedSpindleOverride = 1.0;
    Cmd().Execute(250);
    // The override goes from 1.0 to 1.1, but the record below keeps the commanded 1000, not 1100.
    // Taking the speed from the interpreter would show 700 instead.
    EXPECT_NEAR(gSettings.speedSpindleOverride, 1.1, 1e-12);
    const SwitchState now = engine->Switches().Now();
    ASSERT_TRUE(now.spindleKnown);
    EXPECT_EQ(now.spindle, -1);
    EXPECT_EQ(now.rpm, 1000.0);
    ASSERT_TRUE(WaitUntilReady());
    EXPECT_EQ(Spindle(), -1000.0);
    Code("M5");
    ASSERT_TRUE(WaitFor([&] { return Spindle() == 0; }));
    Cmd().Execute(249);
    // Nothing should happen here, so there is no event to wait for. A condition that is never true
    // makes each wait run out, which gives a wrongly restarted spindle time to show.
    for (int i = 0; i < 20; ++i)
        WaitFor([] { return false; }, 0.005);
    EXPECT_EQ(Spindle(), 0.0) << "a stopped spindle stays stopped";
}

TEST_F(ControllerCommands, JogSpeed)
{
    struct Case
    {
        int id;
        double value;   // argument of 1196, or the jog speed before
        double cap;
        double stored;
    };
    // Id 1196 sets the speed: 0.001 rises to 0.01, 500 is cut to the cap of 40, and NaN ends at
    // 0.01. Id 1197 multiplies by 1.1, so 39 would reach 42.9 and stops at 40; id 1198 divides by
    // 1.1, so 11 gives 10.
    const Case cases[] = {
        {1196, 0.001, 40, 0.01}, {1196, 500, 40, 40}, {1196, 500, 0, 500}, {1196, std::nan(""), 40, 0.01},
        {1197, 12, 40, 12 * 1.1}, {1197, 39, 40, 40}, {1198, 11, 40, 10}, {1198, 0.01, 40, 0.01},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value << " cap " << c.cap);
        gSettings.motionMaxSpeed = c.cap;
        // The 1196 rows start from 7.0, which none of them expects back, so a command that did
        // nothing would fail.
        gSettings.jogSpeed = c.id == 1196 ? 7.0 : c.value;
        double argument = c.value;
        Cmd().Execute(c.id, c.id == 1196 ? &argument : nullptr);
        EXPECT_NEAR(gSettings.jogSpeed, c.stored, 1e-9);
    }
    gSettings.jogSpeed = 7.0;
    Cmd().Execute(1196, nullptr);
    EXPECT_EQ(gSettings.jogSpeed, 7.0) << "no argument: nothing";
}

TEST_F(ControllerCommands, JogKeys)
{
    gSettings.jogSpeed = 5.0;
    for (int id : {1144, 1145})
    {
        // The last argument is the key state: 1 starts the jog at the set speed, 0 ends it.
        Cmd().Execute(id, nullptr, 1);
        double speed = 0;
        EXPECT_EQ(engine->GetJogDir(&speed), id == 1144 ? 1u : 2u);
        EXPECT_NEAR(speed, 5.0, 1e-12);
        Cmd().Execute(id, nullptr, 0);
        EXPECT_EQ(engine->GetJogDir(&speed), 0u);
    }
    // The other jog ids stop a running jog, whatever the key state.
    double speed = 0;
    Cmd().Execute(1144, nullptr, 1);
    ASSERT_EQ(engine->GetJogDir(&speed), 1u);
    Cmd().Execute(1146, nullptr, 1);
    EXPECT_EQ(engine->GetJogDir(&speed), 0u) << "only stops";
    Cmd().Execute(1146, nullptr, 1);
    EXPECT_EQ(engine->GetJogDir(&speed), 0u) << "starts nothing";
}

TEST_F(ControllerCommands, CameraOffset)
{
    Code("G53 G0 X10 Y20 Z0");
    // Takes the reference position that both readings below are measured from.
    Cmd().Execute(1013);
    Code("G53 G0 X60 Y5 Z-10");
    Cmd().Execute(1014);
    // X and Y are reference minus current position, 10 - 60 = -50 and 20 - 5 = 15; the third value
    // is the height of the reading, -10.
    EXPECT_EQ(std::vector<double>(gSettings.cameraOffset1, gSettings.cameraOffset1 + 3),
              (std::vector<double>{-50, 15, -10}));
    Code("G53 G0 X50 Y5 Z-5");
    // The reading stores the height, so the move must have ended before 1015 is given.
    ASSERT_NEAR(MachinePosition().axis[2], -5.0, 1e-9);
    Cmd().Execute(1015);
    EXPECT_EQ(std::vector<double>(gSettings.cameraOffset2, gSettings.cameraOffset2 + 3),
              (std::vector<double>{-40, 15, -5}));
    // At a third height, the point on the line through the two readings.
    Code("G53 G0 Z-7.5");
    // Z -7.5 is midway between the readings at -10 and -5, so X is midway between -50 and -40. Y
    // is 15 in both and stays.
    EXPECT_NEAR(CamParam("_cam_offset_x"), -45.0, 1e-9);
    EXPECT_NEAR(CamParam("_cam_offset_y"), 15.0, 1e-9);

    gSettings.displayCamSld = 250;
    Cmd().Execute(1018);
    EXPECT_NEAR(gSettings.displayCamScale, 25.0, 1e-12);

    // Unset positions give zeros, not the previous reading.
    machine.Disconnect();
    Cmd().Execute(1014);
    EXPECT_EQ(std::vector<double>(gSettings.cameraOffset1, gSettings.cameraOffset1 + 3),
              (std::vector<double>{0, 0, 0}));
}

TEST_F(ControllerCommands, ReconnectAndResetWithoutHardware)
{
    const int64_t before = MachineConnectTime();
    Cmd().Execute(1122);
    // The simulator was open before the command, so MachineOpen() alone would be true at once; the
    // changed connect time shows the reconnect.
    ASSERT_TRUE(WaitFor([&] { return MachineOpen() == 1 && MachineConnectTime() != before; }));
    machine.Disconnect();
    Cmd().Execute(1123);   // nothing connected, nothing on USB: only reconnects
    EXPECT_TRUE(WaitFor([&] { return MachineOpen() == 1; }));
}

// The advanced requests over the loopback link of the fake controller.
class ControllerRequests : public EngineTest::EngineOutput
{
protected:
    void SetUp() override
    {
        EngineOutput::SetUp();
        // The settings name the fake controller before Connect() runs, with the device number 4097
        // above the low 16 bits.
        gSettings.connectionPrimaryDevice = 4097 << 16;
        gSettings.connectionPrimarySerial = 1234;
        gSettings.connectionPrimaryIP = FakeController::LoopbackIp();
        gSettings.connectionPrimaryPort = port;
        Connect();
    }
    void TearDown() override
    {
        // The command object goes before the base teardown, and the null makes Cmd() build a new
        // one in the next test.
        delete gCommand;
        gCommand = nullptr;
        EngineOutput::TearDown();
    }
    Command& Cmd()
    {
        if (gCommand == nullptr)
            Publish(gCommand, new Command);   // the engine thread may look at it meanwhile
        return *gCommand;
    }
    // Picks requests by command number, in recorded order. The engine's own traffic may be in the
    // record too, so a bare total would prove nothing.
    std::vector<FakeRequest> Requests(int command) const
    {
        std::vector<FakeRequest> found;
        for (const FakeRequest& r : fake.Requests())
            if (r.Command() == command)
                found.push_back(r);
        return found;
    }
};

TEST_F(ControllerRequests, ResetRestartsDisconnectsAndReconnects)
{
    const int64_t before = MachineConnectTime();
    Cmd().Execute(1123);
    // No wait is needed: the restart has been sent and the link reopened by the time Execute
    // returns.
    const std::vector<FakeRequest> restarts = Requests(239);
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].Sub(), 0);
    EXPECT_EQ(MachineOpen(), 1) << "reconnected";
    EXPECT_NE(MachineConnectTime(), before);
}

TEST_F(ControllerRequests, CheckMemoryAndRevertToV1)
{
    Cmd().Execute(1127);
    ASSERT_EQ(Requests(238).size(), 1u);
    EXPECT_EQ(MachineOpen(), 1) << "no reconnect";

    const int64_t before = MachineConnectTime();
    Cmd().Execute(1128);
    const std::vector<FakeRequest> reverts = Requests(243);
    ASSERT_EQ(reverts.size(), 1u);
    EXPECT_EQ(reverts[0].Sub(), 105);
    // Keeps the iterators below inside the request.
    ASSERT_GE(reverts[0].bytes.size(), 484u);
    // The four bytes at offset 480 are the serial number 1234 from SetUp, 0x04D2, low byte first.
    EXPECT_EQ(std::vector<uint8_t>(reverts[0].bytes.begin() + 480, reverts[0].bytes.begin() + 484),
              (std::vector<uint8_t>{0xD2, 0x04, 0x00, 0x00}));
    EXPECT_EQ(MachineOpen(), 1);
    EXPECT_NE(MachineConnectTime(), before);
}

// A controller that leaves the message thread's requests unanswered (the
// engine's polls still are): each request gives up at the message thread's
// deadline instead of the link's many repetitions; the reset skips its wait,
// disconnects and reconnects.
TEST_F(ControllerRequests, UnansweredRequestsGiveUpAndResetReconnects)
{
    fake.SetFaultFilter([](const FakeRequest& r) {
        return r.Command() == 238 || r.Command() == 239 ? FakeFault::DropRequest : FakeFault::None;
    });
    Cmd().Execute(1127);
    // Dropped requests are recorded as well, so this counts how often the check was sent.
    const size_t checks = Requests(238).size();
    EXPECT_GE(checks, 1u);
    EXPECT_LT(checks, static_cast<size_t>(DevNetSends)) << "given up before the link's own repetitions ended";
    EXPECT_EQ(MachineOpen(), 1);

    const int64_t before = MachineConnectTime();
    Cmd().Execute(1123);
    EXPECT_GE(Requests(239).size(), 1u);
    EXPECT_EQ(MachineOpen(), 1) << "reconnected";
    EXPECT_NE(MachineConnectTime(), before);

    fake.SetFaultFilter(nullptr);
    // Without the earlier attempts in the record, a count of one means the first send was
    // answered.
    fake.ClearRecord();
    Cmd().Execute(1127);
    ASSERT_EQ(Requests(238).size(), 1u);
    EXPECT_EQ(Requests(238)[0].outcome, FakeRequest::Outcome::Executed) << "the link still works";
}

TEST_F(ControllerRequests, NothingOverTheSimulator)
{
    machine.Disconnect();
    machine.Connect(0, 0, 0, 0, 0);
    // The fake controller still runs and keeps its record from the first connection; cleared,
    // anything found below was sent while on the simulator.
    fake.ClearRecord();
    Cmd().Execute(1127);
    Cmd().Execute(1128);
    EXPECT_TRUE(Requests(238).empty());
    EXPECT_TRUE(Requests(243).empty());
}


TEST_F(ControllerCommands, FirmwareUpdateUnderTheOverlay)
{
    struct Form : MainForm
    {
        void SetBusy(bool busy) override
        {
            busyCalls.push_back(busy);
            // The base call keeps the form's real busy state in step with the record.
            MainForm::SetBusy(busy);
        }
        std::vector<bool> busyCalls;
    } form;
    gMainForm = &form;
    const int64_t before = MachineConnectTime();
    // The completion as the updater calls it when it has ended.
    form.SetBusy(true);
    // A failed update lowers the overlay and reconnects all the same.
    OnFirmwareUpdateDone(false, "Update failed", nullptr);
    EXPECT_EQ(form.busyCalls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(MotionEngine::GetPendingAlerts().empty()) << "no engine alert: its Escape is an emergency stop";
    EXPECT_TRUE(WaitFor([&] { return MachineOpen() == 1 && MachineConnectTime() != before; })) << "reconnected";
    // The form is a local, so the global pointer must not outlive it.
    gMainForm = nullptr;
}

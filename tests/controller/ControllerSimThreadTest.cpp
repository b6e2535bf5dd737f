// The simulated controller with its real "Sim" thread, reached through the
// machine-state holder as the engine reaches it. Every wait is for a
// condition with a deadline; no test measures a duration.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <juce_core/juce_core.h>

#include "ControllerSimTestSupport.h"
#include "core/SafeFile.h"
#include "controller/ControllerSim.h"
#include "core/MotionCmd.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"

namespace
{
// Whether an open simulator's position reaches the record through the
// settings' live source before anything installed one (looked at once, after
// the program's static objects are made and before the first test).
bool gLiveSourceBeforeStart = false;

bool SaveTakesThePosition()
{
    const auto saved = std::make_unique<SettingsStruct>(gSettings);
    gSettings.simPosition[0] = 4321.0;
    bool taken = false;
    {
        ControllerSim sim(false);
        sim.Open();
        gSettings.simPosition[0] = 0.0;
        RefreshLiveSettings();
        taken = gSettings.simPosition[0] == 4321.0;
    }
    gSettings = *saved;
    return taken;
}

class LiveSourceAtStart : public ::testing::Environment
{
public:
    void SetUp() override { gLiveSourceBeforeStart = SaveTakesThePosition(); }
};
::testing::Environment* const gLiveSourceAtStart = ::testing::AddGlobalTestEnvironment(new LiveSourceAtStart);

class ControllerSimThreadTest : public MachineEnvTest
{
protected:
    void SetUp() override
    {
        MachineEnvTest::SetUp();
        // As the main window's start-up does: a save takes the position.
        ControllerSim::InstallLiveSettingsSource();
    }
    // Polls the controller until the condition on the state holds.
    template <typename Pred>
    bool WaitForState(Pred pred)
    {
        return WaitFor([&] {
            state.UpdateNow();
            return pred(state);
        });
    }
    bool WaitForExecuted(int index)
    {
        return WaitForState([index](const MachineState& s) { return s.sourceIndex == index && s.bufferEmpty; });
    }
    static void StepsX(int32_t out[9], int32_t x)
    {
        for (int i = 0; i < 9; ++i)
            out[i] = 0;
        out[0] = x;
    }
};

// A settings store in a temporary folder, installed while it exists.
struct TempSettingsStore
{
    juce::File folder = CreateFreshFolder("brev-sim-test");
    std::unique_ptr<MySettings> settings;
    TempSettingsStore()
    {
        folder.createDirectory();
        settings = std::make_unique<MySettings>(folder.getChildFile("Settings.settings"), "Settings");
        gMySettings = settings.get();
    }
    ~TempSettingsStore()
    {
        gMySettings = nullptr;
        settings.reset();
        folder.deleteRecursively();
    }
};
} // namespace

// Whether a save takes the simulator's position does not hang on which
// object files a program links: no static object installs the live source,
// the start-up does.
TEST(LiveSettingsSource, IsInstalledAtStartUpNotByTheLinkedObjects)
{
    EXPECT_FALSE(gLiveSourceBeforeStart);
    ControllerSim::InstallLiveSettingsSource();
    EXPECT_TRUE(SaveTakesThePosition());
}

TEST_F(ControllerSimThreadTest, ConnectOpensTheSimulatorAndItsThreadRunsTheQueue)
{
    state.Connect(0, 0, 0, 0, 0);
    ASSERT_NE(state.controller, nullptr);
    EXPECT_EQ(state.isOpen, 1);
    EXPECT_EQ(state.controllerType, 1);
    EXPECT_EQ(state.serial, 65535);
    EXPECT_EQ(state.firmwareOk, 1);
    EXPECT_EQ(gSettings.firmware, 20180110);
    EXPECT_EQ(gSettings.serial, 65535);

    // More commands than the queue holds, fed as space frees up.
    int32_t steps[9];
    for (int k = 1; k <= 30; ++k) {
        StepsX(steps, k * 100);
        ASSERT_TRUE(WaitForState([](const MachineState& s) { return s.bufferAvailable > 0; }));
        ASSERT_TRUE(state.Move(k, steps, nullptr, 1.0f, 1.0f, 0));
    }
    ASSERT_TRUE(WaitForExecuted(30));
    EXPECT_DOUBLE_EQ(state.motorPosition.x, 3.0);
    EXPECT_DOUBLE_EQ(state.machinePosition.x, 3.0);
}

// A status that shows the queue empty shows the position its last entry
// left, however a poll and the cycle executing that entry interleave (the
// engine ends a job and reads the end position on such a status). Polled
// without a pause, so that many polls overlap the cycles.
TEST_F(ControllerSimThreadTest, AnEmptyBufferComesWithThePositionOfItsLastEntry)
{
    state.Connect(0, 0, 0, 0, 0);
    int32_t steps[9];
    int stale = 0;
    for (int k = 1; k <= 300; ++k) {
        StepsX(steps, k * 10);
        ASSERT_TRUE(state.Move(k, steps, nullptr, 1.0f, 1.0f, 0));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            state.UpdateNow();
            if (state.bufferEmpty && state.sourceIndex == k)
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "move " << k << " not executed";
        }
        if (std::fabs(state.motorPosition.x - k * 0.01) > 1e-9)
            ++stale;
    }
    EXPECT_EQ(stale, 0) << "empty buffers reported with the position before their last move";
}

TEST_F(ControllerSimThreadTest, StopCutsALongDelayAndEmptiesTheQueue)
{
    state.Connect(0, 0, 0, 0, 0);
    int32_t steps[9];
    StepsX(steps, 5000);
    ASSERT_TRUE(state.Marker(1));
    ASSERT_TRUE(state.Delay(2, 600.0));
    ASSERT_TRUE(state.Move(3, steps, nullptr, 1.0f, 1.0f, 0));
    ASSERT_TRUE(WaitForState([](const MachineState& s) { return s.sourceIndex == 1; }));

    {
        Watchdog watchdog("SetStop(true) during a 600 s delay", 60.0);
        EXPECT_TRUE(state.SetStop(true));
    }
    EXPECT_EQ(engine.GetCtrl(), MotionCmd::CtrlStopHardBegin);
    state.UpdateNow();
    EXPECT_EQ(state.bufferEmpty, 1);
    EXPECT_EQ(state.bufferAvailable, 7);
    // The move behind the delay never runs, not even after the release.
    EXPECT_NE(state.sourceIndex, 3);
    EXPECT_DOUBLE_EQ(state.motorPosition.x, 0.0);

    ASSERT_TRUE(state.SetStop(false));
    ASSERT_TRUE(state.Marker(4));
    ASSERT_TRUE(WaitForExecuted(4));
    EXPECT_DOUBLE_EQ(state.motorPosition.x, 0.0);

    // Disconnecting stops the thread even in the middle of a delay.
    ASSERT_TRUE(state.Delay(5, 600.0));
    Watchdog watchdog("Disconnect during a 600 s delay", 60.0);
    state.Disconnect();
    EXPECT_EQ(state.isOpen, 0);
}

TEST_F(ControllerSimThreadTest, HardStopSwitchesOffWhatTheThreadSwitchedOn)
{
    gSettings.ioOutputSpindlePin = 1;
    gSettings.ioOutputSpindleSpeedPin = 1;
    gSettings.ioOutputFloodPin = 2;
    gSettings.ioOutputMistPin = 3;
    state.Connect(0, 0, 0, 0, 0);
    ASSERT_TRUE(state.Spindle(1, 1, false, 12000.0f));
    ASSERT_TRUE(state.Output(2, 2, 1, 0));
    ASSERT_TRUE(state.Output(3, 3, 1, 0));
    ASSERT_TRUE(WaitForExecuted(3));
    EXPECT_EQ(state.output, 0b111u);
    EXPECT_DOUBLE_EQ(state.spindleSpeed, 12000.0);

    ASSERT_TRUE(engine.SetCtrlStopHard());
    state.UpdateNow();
    EXPECT_EQ(state.output, 0u);
    EXPECT_DOUBLE_EQ(state.spindleSpeed, 0.0);
    EXPECT_EQ(state.outputFreq1, 0u);
}

TEST_F(ControllerSimThreadTest, PositionAndSlackSurviveSavingAndReconnecting)
{
    TempSettingsStore store;

    gSettings.simBacklashEnabled = 1;
    gSettings.motorBacklash[0] = 0.1;
    state.Connect(0, 0, 0, 0, 0);
    int32_t steps[9];
    StepsX(steps, 2000);
    ASSERT_TRUE(state.Move(1, steps, nullptr, 1.0f, 1.0f, 0));
    StepsX(steps, 1500);
    ASSERT_TRUE(state.Move(2, steps, nullptr, 1.0f, 1.0f, 0));
    ASSERT_TRUE(WaitForExecuted(2));
    // Back by 500 steps, 100 of them lost in the slack.
    EXPECT_DOUBLE_EQ(state.motorPosition.x, 1.6);
    EXPECT_DOUBLE_EQ(state.motorBacklashOffset[0], 0.1);

    SaveSettings();
    state.Disconnect();
    EXPECT_TRUE(std::isnan(state.motorPosition.x));
    gSettings.simPosition[0] = 0;
    gSettings.simBacklash[0] = 0;
    LoadSettings();
    EXPECT_DOUBLE_EQ(gSettings.simPosition[0], 1600.0);
    EXPECT_DOUBLE_EQ(gSettings.simBacklash[0], 100.0);

    state.Connect(0, 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(state.motorPosition.x, 1.6);
    EXPECT_DOUBLE_EQ(state.motorBacklashOffset[0], 0.1);
    // The motors stand where they were commanded to: the same target again
    // moves nothing.
    ASSERT_TRUE(state.Move(3, steps, nullptr, 1.0f, 1.0f, 0));
    ASSERT_TRUE(state.Marker(4));
    ASSERT_TRUE(WaitForExecuted(4));
    EXPECT_DOUBLE_EQ(state.motorPosition.x, 1.6);
    EXPECT_DOUBLE_EQ(state.motorBacklashOffset[0], 0.1);
}

// The settings are saved (and copied) on the message thread while the
// simulator moves: its thread leaves the record alone, and a save takes the
// position the last executed move left. Every save runs while moves queued
// before it are still to run (one controller cycle of 100 ms each, the queue
// filled first): a write of the record on the "Sim" thread would come during
// or after the save and after the mark is set again, every time; under
// ThreadSanitizer it shows as a race with the save.
TEST_F(ControllerSimThreadTest, ASaveDuringSimulatedMovesTakesTheirPositionWithoutARace)
{
    TempSettingsStore store;
    gSettings.simBacklashEnabled = 1;
    gSettings.motorBacklash[0] = 0.1;
    gSettings.cycleTime = 0.1;
    state.Connect(0, 0, 0, 0, 0);
    // Marks the record: only a save (or the simulator's close) may change it.
    constexpr double kMark = -12345.0;
    gSettings.simPosition[0] = kMark;

    int32_t steps[9];
    int k = 0;
    int ranThrough = 0;
    for (int round = 0; round < 20 && ranThrough < 3; ++round) {
        // The queue filled with moves down and up again, the last one up.
        state.UpdateNow();
        while (state.bufferAvailable >= 2) {
            for (const int32_t x : {2000 - k, 3000 + k}) {
                StepsX(steps, x);
                ASSERT_TRUE(state.Move(++k, steps, nullptr, 1.0f, 1.0f, 0));
            }
            state.UpdateNow();
        }
        gSettings.saveDisabled = 1;
        SaveSettings();
        gSettings.saveDisabled = 0;
        gSettings.simPosition[0] = kMark;
        // Moves queued before the save still run after the mark is set again.
        state.UpdateNow();
        if (!state.bufferEmpty)
            ++ranThrough;
        else
            ASSERT_TRUE(WaitForExecuted(k)); // a slow save: the next round
    }
    ASSERT_EQ(ranThrough, 3) << "no save ran while the queue still held moves";
    ASSERT_TRUE(WaitForExecuted(k));
    EXPECT_DOUBLE_EQ(gSettings.simPosition[0], kMark) << "the simulator's thread wrote the settings record";

    // The last move went up by more than the slack: it is taken up.
    const double x = state.motorPosition.x * 1000.0;
    EXPECT_DOUBLE_EQ(x, 3000.0 + (k - 2));
    EXPECT_DOUBLE_EQ(state.motorBacklashOffset[0], 0.0);
    SaveSettings();
    EXPECT_DOUBLE_EQ(gSettings.simPosition[0], x);
    EXPECT_DOUBLE_EQ(gSettings.simBacklash[0], 0.0);
    EXPECT_DOUBLE_EQ(store.settings->ReadDouble("simPosition0", 0.0), x);
}

// With nothing to do the thread sleeps, and the status poller may wait as
// long; work that arrives wakes it. The rest wait is set far beyond every
// deadline here, so a wake that did not come would miss its deadline.
TEST_F(ControllerSimThreadTest, AtRestTheThreadSleepsUntilWorkArrives)
{
    constexpr int kLong = 3600 * 1000;
    ControllerSim::SetRestWaitMs(kLong);
    struct Restore
    {
        ~Restore() { ControllerSim::SetRestWaitMs(ControllerSim::kRestWaitMs); }
    } restore;
    state.Connect(0, 0, 0, 0, 0);
    auto* sim = dynamic_cast<ControllerSim*>(state.controller);
    ASSERT_NE(sim, nullptr);
    ASSERT_TRUE(WaitFor([&] { return sim->IsResting(); }));
    EXPECT_EQ(state.StatusWaitMs(), kLong);

    // Queued commands, one after the other.
    int32_t steps[9];
    StepsX(steps, 1500);
    ASSERT_TRUE(state.Move(1, steps, nullptr, 1.0f, 1.0f, 0));
    ASSERT_TRUE(WaitForExecuted(1));
    EXPECT_DOUBLE_EQ(state.motorPosition.x, 1.5);
    ASSERT_TRUE(WaitFor([&] { return sim->IsResting(); }));
    ASSERT_TRUE(state.Marker(2));
    ASSERT_TRUE(WaitForExecuted(2));

    // An immediate spindle command: the displayed speed ramps to it, and the
    // poller looks every millisecond meanwhile.
    ASSERT_TRUE(WaitFor([&] { return sim->IsResting(); }));
    ASSERT_TRUE(state.Spindle(-1, 1, true, 2000.0f));
    EXPECT_EQ(state.StatusWaitMs(), 1);
    ASSERT_TRUE(WaitForState([](const MachineState& s) { return s.spindleRpm > 1900.0; }));
    ASSERT_TRUE(WaitFor([&] { return sim->IsResting(); }));
    EXPECT_EQ(state.StatusWaitMs(), kLong);
}

// The speed of the last move stays reported for its own cycle only: once the
// motion has ended (the queue run empty after the moves, after the marker of
// a program pause, or in a dwell), every poll reads 0 while the machine
// stands, the thread resting or waiting. With a cycle of 50 ms each pass
// executes one cycle, so the last entry is executed on its own, just before
// the thread goes to rest.
TEST_F(ControllerSimThreadTest, TheLastMoveSpeedIsNotReportedOnceTheMachineStands)
{
    enum After
    {
        kNothing,
        kMarker,
        kDwell,
    };
    struct Case
    {
        const char* name;
        After after;
    };
    const Case cases[] = {
        {"the moves last", kNothing},
        {"a pause marker after them", kMarker},
        {"a dwell after them", kDwell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.cycleTime = 0.05;
        state.Connect(0, 0, 0, 0, 0);
        int32_t steps[9];
        // Slowing down: the last step's 0.0125 units/s is 0.75 mm/min.
        const float speeds[] = {10.0f, 10.0f, 10.0f, 5.0f, 0.0125f};
        int index = 0;
        for (const float v : speeds) {
            ++index;
            StepsX(steps, index * 10);
            ASSERT_TRUE(state.Move(index, steps, nullptr, v, -2.0f, 0));
        }
        const int lastMove = index;
        if (c.after == kMarker) {
            ASSERT_TRUE(state.Marker(++index));
        }
        if (c.after == kDwell) {
            ASSERT_TRUE(state.Delay(++index, 3600.0));
        }

        // While it moves, its speed is reported.
        ASSERT_TRUE(WaitForState([](const MachineState& s) { return s.speed == 10.0 && s.acceleration == -2.0; }));
        // At rest: the queue empty after its last entry, or the dwell under way.
        const bool dwell = c.after == kDwell;
        const int restIndex = dwell ? lastMove : index;
        const bool standing = WaitFor(
            [&] {
                state.UpdateNow();
                return state.sourceIndex == restIndex && state.bufferEmpty == (dwell ? 0 : 1) &&
                       state.speed == 0.0 && state.acceleration == 0.0;
            },
            10.0);
        EXPECT_TRUE(standing) << "speed " << state.speed << ", acceleration " << state.acceleration
                              << ", executed " << state.sourceIndex << ", buffer empty "
                              << int(state.bufferEmpty);
        EXPECT_DOUBLE_EQ(state.motorPosition.x, lastMove * 0.01);
        state.Disconnect();
    }
}

// The simulated controller driven pass by pass with made-up times (its
// thread not started): the queue, the controller period and catch-up, the
// mechanical slack, and the outputs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ControllerSimTestSupport.h"
#include "controller/ControllerSim.h"
#include "core/MotionCmd.h"

namespace
{
class ControllerSimTest : public MachineEnvTest
{
protected:
    // Passes at made-up times; the first one starts the time base.
    void Pass(ControllerSim& sim, int64_t advanceMs)
    {
        clock += advanceMs;
        sim.RunPass(clock);
    }
    // Moves X and Y to the same step count.
    static bool MoveXY(ControllerSim& sim, int index, int32_t steps, int16_t backlash = 0)
    {
        const int32_t s[9] = {steps, steps};
        const int16_t b[9] = {backlash, backlash};
        return sim.Move(index, s, b, 10.0f, 20.0f, 0);
    }
    static void Steps(int32_t out[9], int32_t x)
    {
        for (int i = 0; i < 9; ++i)
            out[i] = 0;
        out[0] = x;
    }

    int64_t clock = 1000;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST_F(ControllerSimTest, OpenReportsTheSimulatorIdentity)
{
    ControllerSim sim(false);
    ASSERT_TRUE(sim.Open());
    EXPECT_EQ(sim.GetType(), 1);
    EXPECT_EQ(sim.GetSerial(), 65535);
    EXPECT_EQ(sim.GetVersion(), 20180110);
    EXPECT_EQ(state.controllerType, 1);
    EXPECT_EQ(state.serial, 65535);
    EXPECT_EQ(state.firmwareVersion, 20180110);
    EXPECT_EQ(state.firmwareOk, 1);
    EXPECT_EQ(state.isValid, 1);
    EXPECT_EQ(state.sourceIndex, -1);
    EXPECT_EQ(state.bufferAvailable, 7);
    EXPECT_EQ(state.bufferEmpty, 1);
    EXPECT_DOUBLE_EQ(state.machinePosition.x, 0.0);

    sim.Close();
    EXPECT_EQ(state.controllerType, 0);
    EXPECT_TRUE(std::isnan(state.motorPosition.x));
}

TEST_F(ControllerSimTest, QueueHoldsNineEntriesAndReportsAtMostSevenFree)
{
    ControllerSim sim(false);
    sim.Open();
    const int available[10] = {7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
    for (int n = 0; n <= 9; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(state.bufferAvailable, available[n]);
        EXPECT_EQ(state.bufferEmpty, n == 0 ? 1 : 0);
        EXPECT_DOUBLE_EQ(state.bufferUtil, n / 7.0);
        EXPECT_EQ(state.bufferQueued, n);
        if (n < 9) {
            EXPECT_TRUE(sim.Marker(n + 1));
        }
    }
    EXPECT_FALSE(sim.Marker(10)); // the tenth
    sim.Update(0);
    EXPECT_DOUBLE_EQ(state.bufferUtil, 9 / 7.0);

    // The stop empties the queue and raises a hard stop; while stopped,
    // commands are dropped with success and nothing runs.
    EXPECT_TRUE(sim.SetStop(true));
    EXPECT_EQ(engine.GetCtrl(), MotionCmd::CtrlStopHardBegin);
    EXPECT_EQ(state.bufferEmpty, 1);
    EXPECT_EQ(state.bufferAvailable, 7);
    EXPECT_EQ(state.bufferQueued, 0);
    EXPECT_TRUE(sim.Marker(11));
    EXPECT_TRUE(MoveXY(sim, 12, 5000));
    Pass(sim, 0);
    Pass(sim, 10);
    sim.Update(0);
    EXPECT_EQ(state.bufferEmpty, 1);
    EXPECT_EQ(state.sourceIndex, -1);
    EXPECT_DOUBLE_EQ(state.motorPosition.x, 0.0);

    EXPECT_TRUE(sim.SetStop(false));
    EXPECT_EQ(engine.GetCtrl(), MotionCmd::CtrlNone);
    EXPECT_TRUE(sim.Marker(13));
    Pass(sim, 10);
    sim.Update(0);
    EXPECT_EQ(state.sourceIndex, 13);
}

// The engine keeps as many moves queued as the queue takes (room reported
// while bufferAvailable > 0). A loaded machine keeps the engine thread off
// the processor for tens of milliseconds at times; a real controller's
// buffer (deviceBuffer slots) carries the motion over such a gap, and so
// does the simulator's queue, never shorter than the 7 moves it always held.
TEST_F(ControllerSimTest, QueueHoldsTheMovesOfTheDeviceBuffer)
{
    struct Case
    {
        const char* name;
        int deviceBuffer;
        int ahead; // the moves the engine gets queued
    };
    const Case cases[] = {
        {"the default", 128, 128},
        {"a smaller buffer", 40, 40},
        {"below the simulator's own", 4, 7},
        {"a record without the setting", 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.deviceBuffer = c.deviceBuffer;
        ControllerSim sim(false);
        ASSERT_TRUE(sim.Open());
        int queued = 0;
        while (state.bufferAvailable > 0 && queued < 1000) {
            ++queued;
            ASSERT_TRUE(MoveXY(sim, queued % 100, queued * 10));
        }
        EXPECT_EQ(queued, c.ahead);
        EXPECT_DOUBLE_EQ(state.bufferUtil, 1.0);

        // The engine stands still meanwhile: every cycle the passes run
        // finds a move until the queue has been worked off.
        Pass(sim, 0);
        for (int t = 2; t <= c.ahead; t += 2) {
            Pass(sim, 2);
            sim.Update(0);
            ASSERT_GT(state.speed, 0.0) << "ran empty after " << t << " ms";
            ASSERT_EQ(state.sourceIndex, t % 100);
        }
        Pass(sim, 2);
        sim.Update(0);
        EXPECT_EQ(state.bufferEmpty, 1);
        EXPECT_EQ(state.speed, 0.0);
        EXPECT_DOUBLE_EQ(state.motorPosition.x, c.ahead * 10 / 1000.0);
    }
}

TEST_F(ControllerSimTest, PassesExecuteOneEntryPerCycleAndCatchUp)
{
    struct At
    {
        int64_t time;
        double cycleTime;
        int executed; // entries executed so far (Marker k is the k-th)
    };
    struct Case
    {
        const char* name;
        std::vector<At> passes;
    };
    const Case cases[] = {
        // Only a time beyond one period counts: two cycles at a time, then a
        // gap is caught up (five entries left for six cycles).
        {"1 ms", {{1000, 0.001, 0}, {1001, 0.001, 0}, {1002, 0.001, 2}, {1003, 0.001, 2}, {1004, 0.001, 4},
                  {1010, 0.001, 9}}},
        {"1.5 ms truncates to 1", {{1000, 0.0015, 0}, {1001, 0.0015, 0}, {1002, 0.0015, 2}, {1004, 0.0015, 4}}},
        {"2 ms", {{1000, 0.002, 0}, {1002, 0.002, 0}, {1003, 0.002, 1}, {1005, 0.002, 2}, {1012, 0.002, 6}}},
        {"0 counts as 1 ms", {{1000, 0.0, 0}, {1002, 0.0, 2}, {1005, 0.0, 5}}},
        {"NaN counts as 1 ms", {{1000, kNaN, 0}, {1002, kNaN, 2}}},
        // A new period restarts the time base.
        {"period change", {{1000, 0.001, 0}, {1005, 0.001, 5}, {1006, 0.002, 5}, {1008, 0.002, 5},
                           {1009, 0.002, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerSim sim(false);
        sim.Open();
        for (int k = 1; k <= 9; ++k)
            ASSERT_TRUE(sim.Marker(k));
        for (const At& at : c.passes) {
            SCOPED_TRACE(at.time);
            gSettings.cycleTime = at.cycleTime;
            sim.RunPass(at.time);
            sim.Update(0);
            EXPECT_EQ(state.sourceIndex, at.executed == 0 ? -1 : at.executed);
        }
    }
}

TEST_F(ControllerSimTest, MoveReportsItsSpeedForItsOwnCycleOnly)
{
    ControllerSim sim(false);
    sim.Open();
    Pass(sim, 0);
    ASSERT_TRUE(MoveXY(sim, 4, 2500));
    Pass(sim, 2); // two cycles: the move, then an empty one
    sim.Update(0);
    EXPECT_DOUBLE_EQ(state.speed, 0.0);
    EXPECT_DOUBLE_EQ(state.motorPosition.x, 2.5);
    EXPECT_DOUBLE_EQ(state.machinePosition.y, 2.5);
    EXPECT_EQ(state.sourceIndex, 4);

    ASSERT_TRUE(MoveXY(sim, 5, 3000));
    ASSERT_TRUE(MoveXY(sim, 6, 3500));
    Pass(sim, 2); // both cycles busy
    sim.Update(0);
    EXPECT_DOUBLE_EQ(state.speed, 10.0);
    EXPECT_DOUBLE_EQ(state.acceleration, 20.0);
    EXPECT_EQ(state.sourceIndex, 6);

    EXPECT_TRUE(sim.End());
    sim.Update(0);
    EXPECT_EQ(state.sourceIndex, -1);
}

// A pass that comes late runs the cycles its thread missed; where the queue
// runs out among them, the machine stood only because the thread was late:
// the cycles count as dry, but the report stays the last move's until a pass
// on time finds the queue empty.
TEST_F(ControllerSimTest, ALatePassThatEmptiesTheQueueKeepsReportingTheMotion)
{
    struct Case
    {
        const char* name;
        int queued;          // moves queued before the pass
        int64_t advanceMs;   // time since the previous pass
        double speed;        // reported after it
        int64_t dry;         // cycles it ran dry
        int source;          // the last move run
    };
    const Case cases[] = {
        {"on time, both cycles busy", 2, 2, 10.0, 0, 2},
        {"on time, the queue runs out", 1, 2, 0.0, 1, 1},
        {"late, the queue lasts", 6, 6, 10.0, 0, 6},
        {"late, the queue runs out", 3, 8, 10.0, 5, 3},
        {"late with nothing queued", 0, 8, 0.0, 8, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerSim sim(false);
        ASSERT_TRUE(sim.Open());
        Pass(sim, 0);
        for (int i = 1; i <= c.queued; ++i)
            ASSERT_TRUE(MoveXY(sim, i, 1000 * i));
        Pass(sim, c.advanceMs);
        sim.Update(0);
        EXPECT_DOUBLE_EQ(state.speed, c.speed);
        EXPECT_EQ(sim.LastPassDryCycles(), c.dry);
        if (c.source > 0) {
            EXPECT_EQ(state.sourceIndex, c.source);
            EXPECT_DOUBLE_EQ(state.motorPosition.x, c.source);
        }
        // The next pass on time with nothing queued: the machine stands.
        Pass(sim, 2);
        sim.Update(0);
        EXPECT_DOUBLE_EQ(state.speed, 0.0);
        EXPECT_EQ(sim.LastPassDryCycles(), 2);
    }
}

// A dwell's wait is the dwell's own cycles: the moves after it run at the
// controller's pace, not in a burst that would catch the wait up.
TEST_F(ControllerSimTest, ADwellTakesItsOwnCycles)
{
    gSettings.deviceBuffer = 4;
    ControllerSim sim(false);
    ASSERT_TRUE(sim.Open());
    const int64_t base = clock;
    Pass(sim, 0);
    ASSERT_TRUE(sim.Delay(1, 0.005));
    int sent = 0;
    auto fill = [&] {
        sim.Update(0);
        while (state.bufferAvailable > 0) {
            ++sent;
            ASSERT_TRUE(MoveXY(sim, 1 + sent, sent * 10));
        }
        sim.Update(0);
    };
    auto executed = [&] { return static_cast<int>(std::lround(state.motorPosition.x * 100.0)); };
    fill();
    Pass(sim, 2); // the dwell, then the first move
    fill();
    EXPECT_EQ(executed(), 1);
    for (int k = 0; k < 10; ++k) {
        Pass(sim, k == 0 ? 5 + 2 : 2);
        sim.Update(0);
        EXPECT_DOUBLE_EQ(state.speed, 10.0);
        EXPECT_EQ(executed(), clock - base - 5 - 1) << "pass " << k;
        fill();
    }
}

TEST_F(ControllerSimTest, MechanicalSlackFollowsTheBacklashType)
{
    enum Op
    {
        kMove,
        kMoveBacklash,
        kSetPositionX,
    };
    struct Step
    {
        Op op;
        int32_t steps;    // X and Y (SetPosition: X only)
        int16_t backlash; // of the entry, X and Y
        double actualX, slackX, actualY, slackY;
    };
    struct Case
    {
        const char* name;
        int backlashType;
        int enabled;
        std::vector<Step> steps;
    };
    // 0.1 units of backlash at 1000 steps per unit: 100 steps of slack.
    const Case cases[] = {
        {"type 0: reversal lost in the slack, then released first",
         0, 1,
         {{kMove, 1000, 0, 1000, 0, 1000, 0}, {kMove, 0, 0, 100, 100, 100, 100}, {kMove, 1000, 0, 1000, 0, 1000, 0}}},
        {"type 1: the target is lowered by the slack",
         1, 1,
         {{kMove, 1000, 0, 1000, 0, 1000, 0}, {kMove, 0, 0, 100, 100, 100, 100}, {kMove, 1000, 0, 900, 0, 900, 0}}},
        {"type 2: the target is lowered by the entry's backlash",
         2, 1,
         {{kMove, 1000, 0, 1000, 0, 1000, 0}, {kMove, 0, -100, 200, 100, 200, 100}, {kMove, 1000, 0, 1000, 0, 1000, 0}}},
        {"without simulated slack", 0, 0, {{kMove, 1000, 0, 1000, 0, 1000, 0}, {kMove, 0, 0, 0, 0, 0, 0}}},
        {"SetPosition clears the slack of its axes only",
         0, 1,
         {{kMove, 1000, 0, 1000, 0, 1000, 0},
          {kMove, 0, 0, 100, 100, 100, 100},
          {kSetPositionX, 5000, 0, 5000, 0, 100, 100},
          {kMove, 4000, 0, 4100, 100, 4000, 0}}},
        {"MoveBacklash sets the take-up",
         0, 1,
         {{kMove, 1000, 0, 1000, 0, 1000, 0},
          {kMoveBacklash, 0, 40, 1000, 40, 1000, 40},
          {kMove, 960, 0, 1000, 40, 1000, 40},
          {kMove, 1000, 0, 1000, 0, 1000, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.motorBacklash[0] = gSettings.motorBacklash[1] = 0.1;
        gSettings.motorBacklashType = c.backlashType;
        gSettings.simBacklashEnabled = c.enabled;
        for (int i = 0; i < 9; ++i)
            gSettings.simPosition[i] = gSettings.simBacklash[i] = 0.0;
        ControllerSim sim(false);
        sim.Open();
        Pass(sim, 0);
        int index = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(++index);
            if (s.op == kMove) {
                ASSERT_TRUE(MoveXY(sim, index, s.steps, s.backlash));
            } else if (s.op == kMoveBacklash) {
                const int16_t b[9] = {s.backlash, s.backlash};
                ASSERT_TRUE(sim.MoveBacklash(index, b));
            } else {
                int32_t p[9];
                Steps(p, s.steps);
                ASSERT_TRUE(sim.SetPosition(index, 1, p));
            }
            Pass(sim, 5);
            sim.Update(0);
            ASSERT_EQ(state.sourceIndex, index);
            EXPECT_DOUBLE_EQ(state.motorPosition.x * 1000.0, s.actualX);
            EXPECT_DOUBLE_EQ(state.motorBacklashOffset[0] * 1000.0, s.slackX);
            EXPECT_DOUBLE_EQ(state.motorPosition.y * 1000.0, s.actualY);
            EXPECT_DOUBLE_EQ(state.motorBacklashOffset[1] * 1000.0, s.slackY);
            // What the settings keep for the next start.
            ControllerSim::CopyPositionTo(gSettings);
            EXPECT_DOUBLE_EQ(gSettings.simPosition[0], s.actualX);
            EXPECT_DOUBLE_EQ(gSettings.simBacklash[0], s.slackX);
        }
    }
}

TEST_F(ControllerSimTest, OpenTakesPositionAndSlackFromTheSettings)
{
    struct Case
    {
        int enabled;
        double storedSlack;
        double slackX; // taken, and written back to the settings
    };
    const Case cases[] = {{1, 40, 40}, {1, 500, 100}, {0, 40, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedSlack);
        gSettings.motorBacklash[0] = 0.1;
        gSettings.simBacklashEnabled = c.enabled;
        gSettings.simPosition[0] = 1234;
        gSettings.simBacklash[0] = c.storedSlack;
        ControllerSim sim(false);
        sim.Open();
        EXPECT_DOUBLE_EQ(state.motorPosition.x, 1.234);
        EXPECT_DOUBLE_EQ(state.motorBacklashOffset[0] * 1000.0, c.slackX);
        EXPECT_DOUBLE_EQ(gSettings.simBacklash[0], c.slackX);
    }
}

TEST_F(ControllerSimTest, DelayTimeIsRoundedAndCapped)
{
    struct Case
    {
        double seconds;
        int64_t ms;
    };
    const Case cases[] = {{kNaN, 0},       {-1.0, 0},        {0.0, 0},          {0.0004, 0},
                          {0.0015, 2},     {2.0, 2000},      {2000000.0, 2000000000},
                          {2000000.5, 2000000000}, {1e300, 2000000000}, {kInf, 2000000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ControllerSim::DelayMilliseconds(c.seconds), c.ms);
    }
}

TEST_F(ControllerSimTest, SpindleOutputsFollowTheOutputMode)
{
    struct Case
    {
        const char* name;
        int usePWM, useRC;
        double min, max, override;
        int speedPin; // PWM channel of the speed output
        int direction;
        float speed;
        uint32_t freq[3], duty[3]; // x10 and x1000, outputs 1, 2, 6
        double spindleSpeed;
        uint32_t output; // spindle on = output 1, direction = output 2
    };
    const Case cases[] = {
        {"plain on", 0, 0, 0, 24000, 1, 1, 1, 12000, {15000, 0, 0}, {50000, 0, 0}, 12000, 0b01},
        {"plain off", 0, 0, 0, 24000, 1, 1, 0, 12000, {0, 0, 0}, {0, 0, 0}, 0, 0b00},
        {"PWM on", 1, 0, 0, 24000, 1, 2, 1, 12000, {0, 120000, 0}, {0, 50000, 0}, 12000, 0b01},
        {"PWM off", 1, 0, 0, 24000, 1, 2, 0, 12000, {0, 0, 0}, {0, 0, 0}, 0, 0b00},
        {"RC reverse", 0, 1, 0, 24000, 1, 6, -1, 12000, {0, 0, 500}, {0, 0, 8000}, -12000, 0b11},
        {"RC off keeps its pulse", 0, 1, 0, 24000, 1, 6, 0, 12000, {0, 0, 500}, {0, 0, 8000}, 0, 0b00},
        {"override", 0, 0, 0, 24000, 1.5, 1, 1, 12000, {22500, 0, 0}, {50000, 0, 0}, 18000, 0b01},
        {"override at the top", 0, 0, 0, 24000, 2.5, 1, 1, 18000, {30000, 0, 0}, {50000, 0, 0}, 45000, 0b01},
        // The output stays at its lowest; the spindle turns at the speed
        // told times the override (a slow thread follows the override).
        {"below the minimum", 0, 0, 1200, 24000, 2, 1, 1, 500, {0, 0, 0}, {50000, 0, 0}, 1000, 0b01},
        {"no speed range", 0, 0, 24000, 24000, 1, 1, 1, 12000, {0, 0, 0}, {50000, 0, 0}, 12000, 0b01},
        {"speed output not a PWM channel", 0, 0, 0, 24000, 1, 3, 1, 12000, {0, 0, 0}, {0, 0, 0}, 12000, 0b01},
    };
    for (const bool immediate : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (immediate ? ", immediate" : ", queued"));
            gSettings.ioOutputSpindleUsePWM = c.usePWM;
            gSettings.ioOutputSpindleUseRC = c.useRC;
            gSettings.ioOutputSpindleSpeedMin = c.min;
            gSettings.ioOutputSpindleSpeedMax = c.max;
            gSettings.speedSpindleOverride = c.override;
            gSettings.ioOutputSpindleSpeedPin = c.speedPin;
            gSettings.ioOutputSpindlePin = 1;
            gSettings.ioOutputSpindleDirPin = 2;
            ControllerSim sim(false);
            sim.Open();
            Pass(sim, 0);
            ASSERT_TRUE(sim.Spindle(3, c.direction, immediate, c.speed));
            if (!immediate)
                Pass(sim, 5);
            sim.Update(0);
            EXPECT_EQ(state.outputFreq1, c.freq[0]);
            EXPECT_EQ(state.outputFreq2, c.freq[1]);
            EXPECT_EQ(state.outputFreq3, c.freq[2]);
            EXPECT_EQ(state.outputDuty1, c.duty[0]);
            EXPECT_EQ(state.outputDuty2, c.duty[1]);
            EXPECT_EQ(state.outputDuty3, c.duty[2]);
            EXPECT_DOUBLE_EQ(state.spindleSpeed, c.spindleSpeed);
            EXPECT_EQ(state.output, c.output);
        }
    }
}

TEST_F(ControllerSimTest, SpindleCommandsStopAndReverse)
{
    gSettings.ioOutputSpindlePin = 1;
    gSettings.ioOutputSpindleDirPin = 2;
    gSettings.ioOutputSpindleSpeedPin = 1;
    ControllerSim sim(false);
    sim.Open();
    sim.Spindle(1, 1, true, 12000);
    sim.SpindleCmd(2, 2, true);
    sim.Update(0);
    EXPECT_DOUBLE_EQ(state.spindleSpeed, -12000);
    EXPECT_EQ(state.output, 0b11u);

    sim.SpindleCmd(3, 1, true);
    sim.Update(0);
    EXPECT_DOUBLE_EQ(state.spindleSpeed, 0);
    EXPECT_EQ(state.output, 0b10u); // the direction output stays
    EXPECT_EQ(state.outputFreq1, 0u);
    EXPECT_EQ(state.outputDuty1, 0u);

    // Reversing a stopped spindle changes nothing; a speed that is not a
    // number leaves the outputs alone.
    sim.SpindleCmd(4, 2, true);
    sim.Spindle(5, 1, true, std::numeric_limits<float>::quiet_NaN());
    sim.Update(0);
    EXPECT_DOUBLE_EQ(state.spindleSpeed, 0);
    EXPECT_EQ(state.output, 0b10u);
}

TEST_F(ControllerSimTest, DisplayedSpindleSpeedRampsTenPerMillisecond)
{
    ControllerSim sim(false);
    sim.Open();
    sim.Spindle(1, -1, true, 1000);
    Pass(sim, 0); // the first pass counts as one millisecond
    Pass(sim, 1);
    sim.Update(0);
    EXPECT_DOUBLE_EQ(state.spindleRpm, 20.0); // no noise up to 20
    EXPECT_DOUBLE_EQ(state.spindleIdxRpm, 20.0);
    EXPECT_EQ(state.spindleDir, -1);
    for (int i = 0; i < 8; ++i)
        Pass(sim, 1);
    sim.Update(0);
    EXPECT_NEAR(state.spindleRpm, 100.0, 5.0);
    // A pass that comes late ramps by the time gone; passes at the same
    // millisecond add nothing.
    Pass(sim, 30);
    Pass(sim, 0);
    sim.Update(0);
    EXPECT_NEAR(state.spindleRpm, 400.0, 5.0);
    Pass(sim, 100);
    sim.Update(0);
    EXPECT_NEAR(state.spindleRpm, 1000.0, 5.0) << "no further than the command";
    // Slowing down takes the same way back.
    sim.Spindle(2, -1, true, 500);
    Pass(sim, 20);
    sim.Update(0);
    EXPECT_NEAR(state.spindleRpm, 800.0, 5.0);
}

TEST_F(ControllerSimTest, OutputWordsAndPwmChannels)
{
    struct Case
    {
        const char* name;
        int kind; // 0 Output, 1 OutputPWM, 2 ExtOut
        int target, pin;
        int value;
        double frequency, duty;
        uint32_t output, extOut1, extOut2;
        uint32_t freq[3], duty3[3];
    };
    // Applied one after the other on one simulator.
    const Case cases[] = {
        {"pin 0 replaces the word", 0, 0, 0, 0x5A, 0, 0, 0x5A, 0, 0, {}, {}},
        {"pin 1 on", 0, 0, 1, 1, 0, 0, 0x5B, 0, 0, {}, {}},
        {"pin 2 off", 0, 0, 2, 0, 0, 0, 0x59, 0, 0, {}, {}},
        {"pin 32 on", 0, 0, 32, 7, 0, 0, 0x80000059u, 0, 0, {}, {}},
        {"pin 33 ignored", 0, 0, 33, 1, 0, 0, 0x80000059u, 0, 0, {}, {}},
        {"negative pin replaces the word", 0, 0, -1, 3, 0, 0, 3, 0, 0, {}, {}},
        {"channel 1", 1, 1, 0, 0, 10.55, 33.3333, 3, 0, 0, {106, 0, 0}, {33333, 0, 0}},
        {"channel 2", 1, 2, 0, 0, 1000, 50, 3, 0, 0, {106, 10000, 0}, {33333, 50000, 0}},
        {"channel 6", 1, 6, 0, 0, 20, 0.5, 3, 0, 0, {106, 10000, 200}, {33333, 50000, 500}},
        {"channel 3 ignored", 1, 3, 0, 0, 99, 99, 3, 0, 0, {106, 10000, 200}, {33333, 50000, 500}},
        {"non-finite frequency ignored", 1, 1, 0, 0, kNaN, 10, 3, 0, 0, {106, 10000, 200}, {33333, 50000, 500}},
        {"non-finite duty ignored", 1, 2, 0, 0, 10, kInf, 3, 0, 0, {106, 10000, 200}, {33333, 50000, 500}},
        {"bank 1 word", 2, 1, 0, 0x12345678, 0, 0, 3, 0x12345678, 0, {106, 10000, 200}, {33333, 50000, 500}},
        {"bank 2 pin 5", 2, 2, 5, 1, 0, 0, 3, 0x12345678, 0x10, {106, 10000, 200}, {33333, 50000, 500}},
        {"bank 1 pin 4 off", 2, 1, 4, 0, 0, 0, 3, 0x12345670, 0x10, {106, 10000, 200}, {33333, 50000, 500}},
        {"bank 3 ignored", 2, 3, 0, 1, 0, 0, 3, 0x12345670, 0x10, {106, 10000, 200}, {33333, 50000, 500}},
        {"bank 2 pin 40 ignored", 2, 2, 40, 1, 0, 0, 3, 0x12345670, 0x10, {106, 10000, 200}, {33333, 50000, 500}},
    };
    for (const bool immediate : {true, false}) {
        ControllerSim sim(false);
        sim.Open();
        Pass(sim, 0);
        int index = 0;
        for (const Case& c : cases) {
            // ExtOut has no unbuffered form.
            const bool now = immediate && c.kind != 2;
            SCOPED_TRACE(std::string(c.name) + (now ? ", immediate" : ", queued"));
            ++index;
            if (c.kind == 0) {
                ASSERT_TRUE(sim.Output(index, c.pin, c.value, now ? 1 : 0));
            } else if (c.kind == 1) {
                ASSERT_TRUE(sim.OutputPWM(index, c.target, now, c.frequency, c.duty));
            } else {
                const uint32_t v = static_cast<uint32_t>(c.value);
                const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
                ASSERT_TRUE(sim.ExtOut(index, c.target, c.pin, bytes, 4));
            }
            if (!now)
                Pass(sim, 5);
            sim.Update(0);
            EXPECT_EQ(state.output, c.output);
            EXPECT_EQ(state.extOut1, c.extOut1);
            EXPECT_EQ(state.extOut2, c.extOut2);
            EXPECT_EQ(state.outputFreq1, c.freq[0]);
            EXPECT_EQ(state.outputFreq2, c.freq[1]);
            EXPECT_EQ(state.outputFreq3, c.freq[2]);
            EXPECT_EQ(state.outputDuty1, c.duty3[0]);
            EXPECT_EQ(state.outputDuty2, c.duty3[1]);
            EXPECT_EQ(state.outputDuty3, c.duty3[2]);
        }
    }
}

TEST_F(ControllerSimTest, HardStopSwitchesSpindleAndCoolantOffAtTheNextUpdate)
{
    gSettings.ioOutputSpindlePin = 1;
    gSettings.ioOutputSpindleSpeedPin = 2;
    gSettings.ioOutputFloodPin = 3;
    gSettings.ioOutputMistPin = 4;
    ControllerSim sim(false);
    sim.Open();
    sim.Spindle(1, 1, true, 12000);
    sim.Output(2, 3, 1, 1);
    sim.Output(3, 4, 1, 1);
    sim.Output(4, 5, 1, 1);

    // A hard stop that has only begun changes nothing yet.
    ASSERT_TRUE(engine.SetCtrlStopHardBegin());
    sim.Update(0);
    EXPECT_EQ(state.output, 0b11101u);
    EXPECT_DOUBLE_EQ(state.spindleSpeed, 12000);

    ASSERT_TRUE(engine.SetCtrlStopHard());
    sim.Update(0);
    EXPECT_EQ(state.output, 0b10000u); // output 5 is not spindle or coolant
    EXPECT_DOUBLE_EQ(state.spindleSpeed, 0);
    EXPECT_EQ(state.outputFreq2, 0u);
    EXPECT_EQ(state.outputDuty2, 0u);
}

// A settings apply closes the simulator and opens a new one: while a
// handover exists, the new one starts with the spindle, the outputs, the PWM
// channels and the extension outputs the closed one had switched on; any
// other open starts with everything off.
TEST_F(ControllerSimTest, AnOutputsHandoverCarriesWhatTheClosedSimulatorSwitchedOn)
{
    gSettings.ioOutputSpindlePin = 1;
    gSettings.ioOutputSpindleSpeedPin = 2;
    gSettings.ioOutputFloodPin = 3;
    struct Case
    {
        const char* name;
        bool handover;     // one exists across the close and the open
        bool hardwareOpen; // the handover's open is not a simulator's
        bool kept;
    };
    const Case cases[] = {
        {"closed and opened under a handover", true, false, true},
        {"without a handover", false, false, false},
        {"the handover went to another controller", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = std::make_unique<ControllerSim>(false);
        first->Open();
        Pass(*first, 0);
        ASSERT_TRUE(first->Spindle(1, -1, true, 12000));
        ASSERT_TRUE(first->Output(2, 3, 1, 1));
        ASSERT_TRUE(first->OutputPWM(3, 6, true, 20, 0.5));
        const uint8_t word[4] = {0x78, 0x56, 0x34, 0x12};
        ASSERT_TRUE(first->ExtOut(4, 2, 0, word, 4));
        for (int i = 0; i < 10; ++i)
            Pass(*first, 200); // the displayed speed reaches the command
        first->Update(0);
        const uint32_t output = state.output;
        ASSERT_EQ(output, 0b101u);
        ASSERT_DOUBLE_EQ(state.spindleSpeed, -12000.0);
        ASSERT_EQ(state.extOut2, 0x12345678u);

        std::unique_ptr<ControllerSim::OutputsHandover> handover;
        if (c.handover)
            handover = std::make_unique<ControllerSim::OutputsHandover>();
        first->Close();
        first.reset();
        if (c.hardwareOpen)
            handover.reset(); // the apply connected hardware and ended
        ControllerSim second(false);
        second.Open();
        EXPECT_EQ(handover != nullptr && handover->Taken(), c.kept);
        handover.reset();
        second.Update(0);
        EXPECT_EQ(state.output, c.kept ? output : 0u);
        EXPECT_DOUBLE_EQ(state.spindleSpeed, c.kept ? -12000.0 : 0.0);
        EXPECT_NEAR(state.spindleRpm, c.kept ? 12000.0 : 0.0, 5.0); // noise of up to 5 above 20
        EXPECT_EQ(state.spindleDir, c.kept ? -1 : 0);
        EXPECT_EQ(state.outputFreq3, c.kept ? 200u : 0u);
        EXPECT_EQ(state.outputDuty3, c.kept ? 500u : 0u);
        EXPECT_EQ(state.extOut2, c.kept ? 0x12345678u : 0u);

        // Taken once: opened again without a handover, it starts off.
        second.Close();
        second.Open();
        second.Update(0);
        EXPECT_EQ(state.output, 0u);
        EXPECT_DOUBLE_EQ(state.spindleSpeed, 0.0);
    }
}

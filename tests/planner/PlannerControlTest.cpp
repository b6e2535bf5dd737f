// Operator pause, soft and hard stop, controller events and speed override
// while the planner runs: where the machine comes to rest, what state it
// reaches, and that a resume finishes the program exactly.

#include <cmath>
#include <string>
#include <vector>

#include "PlannerTestSupport.h"

using namespace PlannerTest;

namespace
{
// Steps until the last output reaches x (a move along +X).
bool StepUntilX(Harness& h, double x, long maxSteps = 1000000)
{
    for (long i = 0; i < maxSteps; ++i) {
        h.planner.SwitchState();
        if (!h.calls.empty() && h.calls.back().type == MotionCmd::MoveLine && h.calls.back().position.x >= x)
            return true;
    }
    return false;
}

// Steps until the state is at least InterpSignal (paused or ended).
int StepUntilStill(Harness& h, long maxSteps = 1000000)
{
    for (long i = 0; i < maxSteps; ++i) {
        const int s = h.planner.SwitchState();
        if (s >= InterpSignal)
            return s;
    }
    return h.planner.state;
}

} // namespace

class PlannerControl : public PlannerTestBase
{
};

// A pause at 20 per second with deceleration 25 comes to rest 8 mm later;
// the line then holds only the rest, and the resume plans it from rest.
TEST_F(PlannerControl, PauseMidwayAndResume)
{
    Harness h;
    h.Write(Records("G21 G90 G61\nG1 X100 F1200\nM30\n"));
    ASSERT_TRUE(StepUntilX(h, 32));
    const double from = h.calls.back().position.x;
    const size_t before = h.calls.size();
    ASSERT_TRUE(eng_SetCtrlPauseBegin());
    EXPECT_EQ(InterpPausedMidway, StepUntilStill(h));
    EXPECT_NEAR(from + 8, h.calls.back().position.x, 1e-6);
    EXPECT_NEAR(800, static_cast<double>(h.calls.size() - before), 1.0);
    EXPECT_LT(h.planner.velocity, 1e-11);
    ASSERT_NE(nullptr, h.planner.interpRecord);
    EXPECT_NEAR(100 - h.planner.position.x, h.planner.interpRecord->move.segment.lengths[0], 1e-9);
    EXPECT_TRUE(h.planner.truncated);

    // The resume plans the rest at once from rest.
    ASSERT_TRUE(eng_SetCtrlPauseEnd());
    EXPECT_EQ(InterpRun, h.planner.SwitchState());
    EXPECT_EQ(0, h.planner.velocity);
    EXPECT_EQ(InterpStopped, h.RunToEnd());
    EXPECT_EQ(100, h.calls[h.calls.size() - 2].position.x);
}

// Where a pause ramp ends decides the state: inside a move paused midway;
// exactly at the end of the program stopped; at a program pause paused.
TEST_F(PlannerControl, PauseRampEndings)
{
    struct Case
    {
        const char* program;
        double requestAt;   // x at which the pause is asked for
        int state;
    };
    const Case cases[] = {
        // Shortly before the end of a line joined to the next: the ramp runs
        // on into the next line.
        {"G21 G90 G64\nG1 X10 F1200\nG1 X30\nM30\n", 9.9, InterpPausedMidway},
        // During the final deceleration: the ramp is the plan, it ends on the
        // End record.
        {"G21 G90 G61\nG1 X10 F1200\nM30\n", 6, InterpStopped},
        {"G21 G90 G61\nG1 X10 F1200\nM0\nG1 X20\nM30\n", 6, InterpPaused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Harness h;
        h.Write(Records(c.program));
        ASSERT_TRUE(StepUntilX(h, c.requestAt));
        ASSERT_TRUE(eng_SetCtrlPauseBegin());
        EXPECT_EQ(c.state, StepUntilStill(h));
        if (c.state == InterpPausedMidway) {
            // Ramped from 20 per second over 8 mm; the line it ran into is
            // capped at the speed it was entered with.
            EXPECT_NEAR(c.requestAt + 8, h.planner.position.x, 0.03);
            EXPECT_LT(h.planner.interpRecord->move.velocityMax[3], 20);
        }
        if (c.state == InterpPaused) {
            // The resume reads the ring again behind the program pause.
            const int pauseSlot = h.planner.interpCursor.slot;
            EXPECT_EQ(MotionCmd::Pause, h.calls.back().type);
            ASSERT_TRUE(eng_SetCtrlPauseEnd());
            h.planner.SwitchState();
            EXPECT_EQ((pauseSlot + 1) % eng_GetBufferSize(), eng_GetReadIdx());
        }
        if (c.state != InterpStopped) {
            eng_SetCtrlPauseEnd();
            EXPECT_EQ(InterpStopped, h.RunToEnd());
        }
        EXPECT_EQ(MotionCmd::End, h.calls.back().type);
        EXPECT_EQ(1, CountType(h.calls, MotionCmd::End));
    }
}

TEST_F(PlannerControl, StopsAndEvents)
{
    struct Case
    {
        const char* name;
        bool probing;        // the moving record expects an event
        int request;         // 0 soft stop, 1 hard stop, 2 negative event, 3 event 201
        int state;
        double restX;        // where the machine stands, NaN: not checked
    };
    const double kNo = std::nan("");
    const Case cases[] = {
        {"soft stop", false, 0, InterpStopSoft, 40},
        {"hard stop", false, 1, InterpStopHard, 32},
        {"negative event", false, 2, InterpSignal, 40},
        {"negative event, expected", true, 2, InterpWaitEvent, 40},
        {"event 201", false, 3, InterpSignal, kNo},
        {"event 201, expected", true, 3, InterpWaitEvent, kNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        std::vector<Data> records = Records("G21 G90 G61\nG1 X100 F1200\nG1 X200\nM30\n");
        for (Data& r : records)
            if (r.type == MotionCmd::MoveLine)
                r.probing = c.probing;
        h.Write(records);
        ASSERT_TRUE(StepUntilX(h, 32));
        const double from = h.calls.back().position.x;
        switch (c.request) {
        case 0: eng_SetCtrlStopSoftBegin(); break;
        case 1: eng_SetCtrlStopHardBegin(); break;
        case 2: eng_SetCtrlAbort(0x80000001u); break;
        default: eng_SetCtrlAbort(201); break;
        }
        EXPECT_EQ(c.state, StepUntilStill(h));
        if (!std::isnan(c.restX)) {
            EXPECT_NEAR(from + c.restX - 32, h.planner.position.x, 1e-6);
            EXPECT_EQ(h.planner.position.x, h.calls.back().position.x);
        }
        if (c.request >= 2) {
            EXPECT_EQ(0, eng_GetBufferUnread()) << "the rest of the program is dropped";
        }
    }
}

// Halving the feed override re-plans from the current point: the line slows
// to the new limit and the whole run takes what the two speeds need.
TEST_F(PlannerControl, OverrideReplansInTheSameCycle)
{
    Harness h;
    h.Write(Records("G21 G90 G61\nG1 X100 F1200\nM30\n"));
    ASSERT_TRUE(StepUntilX(h, 32));
    gSettings.speedFeedOverride = 0.5;
    const size_t before = h.calls.size();
    EXPECT_EQ(InterpRun, h.planner.SwitchState());
    EXPECT_EQ(before + 1, h.calls.size()) << "one step in the cycle of the change";
    EXPECT_EQ(0.5, h.planner.feedOverride);
    EXPECT_LT(h.planner.acceleration, 0) << "slowing down to the new limit";
    EXPECT_EQ(InterpStopped, h.RunToEnd());
    EXPECT_EQ(100, h.calls[h.calls.size() - 2].position.x);

    gSettings.speedFeedOverride = 1;
    PlannerDriver::RunOptions options;
    options.overrideAt = 2;
    options.overrideValue = 0.5;
    // 2 s to X 32, 0.4 s slowing to 10/s over 6 mm, 60 mm at 10/s, 0.4 s down.
    EXPECT_NEAR(8.8, Run("G21 G90 G61\nG1 X100 F1200\nM30\n", options).time, 1.5e-3);
}

// A pause on a circle cuts the arc: it starts at the current angle, its
// sweep and length are what is left; the resume ends on the programmed point.
TEST_F(PlannerControl, PauseCutsAnArc)
{
    Harness h;
    h.Write(Records("G21 G90 G61\nG0 X10 Y0\nG3 X10 Y0 I-10 J0 F1200\nM30\n"));
    for (int i = 0; i < 1000000 && CountType(h.calls, MotionCmd::MoveArc) < 1500; ++i)
        h.planner.SwitchState();
    ASSERT_TRUE(eng_SetCtrlPauseBegin());
    EXPECT_EQ(InterpPausedMidway, StepUntilStill(h));
    const MotionCmd::MovePayload& m = h.planner.interpRecord->move;
    const double at = std::atan2(h.planner.position.y, h.planner.position.x - (-0.0));
    const double swept = std::fmod(at - 0 + 2 * M_PI, 2 * M_PI);
    EXPECT_NEAR(h.planner.arcAngles[1], m.angleStart, 1e-12);
    EXPECT_NEAR(2 * M_PI - swept, m.angle, 1e-9);
    EXPECT_NEAR(m.angle * 10, m.segment.lengths[0], 1e-9);
    EXPECT_NEAR(10, std::hypot(h.planner.position.x, h.planner.position.y), 1e-9);
    ASSERT_TRUE(eng_SetCtrlPauseEnd());
    EXPECT_EQ(InterpStopped, h.RunToEnd());
    const Position9& end = h.calls[h.calls.size() - 2].position;
    EXPECT_NEAR(10, end.x, 1e-12);
    EXPECT_NEAR(0, end.y, 1e-12);
}

// Without a deceleration limit no ramp is possible: pause and stop act at once.
TEST_F(PlannerControl, NoRampWithoutDeceleration)
{
    gSettings.motionMaxDeceleration = 0;
    for (int i = 0; i < 9; ++i)
        gSettings.motorMaxDeceleration[i] = 0;
    {
        Harness h;
        h.Write(Records("G21 G90 G61\nG1 X100 F1200\nM30\n"));
        ASSERT_EQ(InterpAnalyze, h.planner.SwitchState());
        h.planner.canDecelerate = false;
        h.planner.velocity = 5;
        ASSERT_TRUE(eng_SetCtrlPauseBegin());
        EXPECT_EQ(InterpPausedMidway, h.planner.SwitchState());
        EXPECT_EQ(0, h.planner.velocity);
    }
    {
        Harness h;
        h.Write(Records("G21 G90 G61\nG1 X100 F1200\nM30\n"));
        ASSERT_TRUE(StepUntilX(h, 32));
        ASSERT_FALSE(h.planner.canDecelerate);
        const double at = h.planner.position.x;
        ASSERT_TRUE(eng_SetCtrlStopSoftBegin());
        EXPECT_EQ(InterpStopSoft, h.planner.SwitchState());
        EXPECT_EQ(at, h.planner.position.x);
    }
}

// Pause and stop through the planner run: the pause costs its ramp, its
// wait and the new start; a soft stop ends the run as requested.
TEST_F(PlannerControl, RunWithPauseAndStop)
{
    const std::string program = "G21 G90 G61\nG1 X100 F1200\nM30\n";
    PlannerDriver::RunOptions pause;
    pause.pauseAt = 2;
    pause.pauseResume = 1.5;
    const PlannerDriver::RunResult paused = Run(program, pause);
    EXPECT_EQ(0, paused.exitCode);
    // 2.8 s to rest at X 40, 1.5 s waiting, 3.8 s for the last 60 mm.
    EXPECT_NEAR(8.1, paused.time, 1.5e-3);
    EXPECT_NEAR(1.5, paused.pauses, 1e-12);
    EXPECT_EQ(100, paused.end.x);

    PlannerDriver::RunOptions stop;
    stop.stopAt = 2;
    const PlannerDriver::RunResult stopped = Run(program, stop);
    EXPECT_EQ(0, stopped.exitCode);
    EXPECT_EQ(InterpStopSoft, stopped.state);
    EXPECT_NEAR(2.8, stopped.time, 1e-9);
    EXPECT_NEAR(40, stopped.end.x, 1e-9);
}

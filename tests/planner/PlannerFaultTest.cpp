// Behaviour where the planner must not follow its plain recipe: the start
// offsets of the backlash, a pause ramp ending before records without
// motion, take-ups of rotary axes, records missing from the ring, the
// junction of a move with a short lead-in, a cycle ending on a region end and
// a feed per revolution from each source of the spindle speed.

#include <cmath>
#include <string>
#include <vector>

#include "PlannerTestSupport.h"

using namespace PlannerTest;

class PlannerFault : public PlannerTestBase
{
};

// A start offset is at most the axis's backlash (0.3 at 0.05 gives 0.05).
TEST_F(PlannerFault, StartOffsetIsHeldToTheBacklash)
{
    gSettings.motorBacklash[0] = 0.05;
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        gSettings.motorBacklashType = type;
        Harness h;
        std::vector<Data> records = Records("G1 X10 F600\nM30\n");
        records[0].begin.position.x = 5;
        records[0].begin.controllerPosition.x = 0.3;
        h.Write(records);
        ASSERT_EQ(InterpAnalyze, h.planner.SwitchState());
        EXPECT_EQ(0.05, h.planner.axisBacklash[0]);
        EXPECT_EQ(0.05, h.planner.softBacklashTakeUp[0]);
        EXPECT_EQ(type == 2 ? 4.95 : 5.0, h.planner.position.x);
    }
}

// A pause ramp that ends at the end of a move ends the program only when the
// End record is really next; otherwise it pauses, and the resume outputs the
// records in between.
TEST_F(PlannerFault, PauseEndsTheProgramOnlyWhenTheEndIsNext)
{
    Harness h;
    h.Write(Records("G21 G90 G61\nG1 X10 F1200\nM7\nM30\n"));
    for (int i = 0; i < 100000 && (h.calls.empty() || h.calls.back().position.x < 6); ++i)
        h.planner.SwitchState();
    ASSERT_TRUE(eng_SetCtrlPauseBegin());
    int state = 0;
    for (int i = 0; i < 100000 && state < InterpSignal; ++i)
        state = h.planner.SwitchState();
    EXPECT_EQ(InterpPausedMidway, state);
    ASSERT_TRUE(eng_SetCtrlPauseEnd());
    EXPECT_EQ(InterpStopped, h.RunToEnd());
    int coolant = 0;
    for (const Call& c : h.calls)
        coolant += c.type == MotionCmd::CoolantMist;
    EXPECT_EQ(1, coolant);
    EXPECT_EQ(MotionCmd::End, h.calls.back().type);
}

// The straight take-up of a rotary axis moves along its direction like an
// XYZ take-up, not as one jump at its end.
TEST_F(PlannerFault, RotaryTakeUpMovesAlongItsDirection)
{
    gSettings.motorBacklashType = 2;
    gSettings.motorBacklash[3] = 0.5;
    Harness h;
    h.Write(Records("G21 G90 G61\nG1 A10 F600\nG1 A0\nM30\n"));
    EXPECT_EQ(InterpStopped, h.RunToEnd());
    double last = 0, largest = 0;
    for (const Call& c : h.calls) {
        if (c.type != MotionCmd::MoveLine || c.backlash)
            continue;
        largest = std::fmax(largest, std::fabs(c.position.a - last));
        last = c.position.a;
    }
    // At most 10 per second in one millisecond.
    EXPECT_LE(largest, 0.01 + 1e-9);
    EXPECT_NEAR(0.5, h.planner.softBacklashTakeUp[3], 1e-12);
}

// A record the planner expects in the ring but finds missing is a failed
// connection, never a read through nothing.
TEST_F(PlannerFault, MissingRecordIsAConnectionError)
{
    for (int where = 0; where < 3; ++where) {
        SCOPED_TRACE(where);
        Harness h;
        h.Write(Records("G21 G90 G61\nM30\n"));
        ASSERT_EQ(InterpAnalyze, h.planner.SwitchState());
        const int empty = (eng_GetWriteIdx() + 2) % eng_GetBufferSize();
        switch (where) {
        case 0:   // the analysis steps onto an empty slot
            h.planner.analyzeLimit = empty;
            h.planner.analyzeCursor = {eng_GetWriteIdx(), 0};
            h.planner.SwitchState();
            break;
        case 1:   // a plan ends in an empty slot
            h.planner.CalcSpeed(h.planner.windowStart, {empty, 0});
            break;
        default:  // a ramp runs into an empty slot
            h.planner.velocity = 10;
            h.planner.windowStart = {eng_GetWriteIdx(), 0};
            h.planner.CalcSpeedPause();
            break;
        }
        EXPECT_EQ(InterpErrConnection, h.planner.state);
    }
}

// An override change once the controller has released the record before the
// current one re-plans without reading that slot.
TEST_F(PlannerFault, OverrideAfterTheSlotBeforeWasReleased)
{
    Harness h;
    h.Write(Records("G21 G90 G61\nG1 X10 F1200\nG1 X20 Y5\nM30\n"));
    int slot = -1;
    for (int i = 0; i < 100000; ++i) {
        h.planner.SwitchState();
        if (!h.calls.empty() && h.calls.back().type == MotionCmd::MoveLine && h.calls.back().position.y > 0.5) {
            slot = h.calls.back().slot;
            break;
        }
    }
    ASSERT_GE(slot, 0);
    eng_Free(slot);
    ASSERT_EQ(slot, eng_GetFreeIdx());
    gSettings.speedFeedOverride = 0.5;
    EXPECT_EQ(InterpStopped, h.RunToEnd());
    const Position9& end = h.calls[h.calls.size() - 2].position;
    EXPECT_EQ(20, end.x);
    EXPECT_EQ(5, end.y);
}

// The velocity at the end of a move is what the next move's first region
// can brake from, with that move's own deceleration and length.
TEST_F(PlannerFault, JointSpeedUsesTheNextMovesLeadIn)
{
    Harness h;
    std::vector<Data> records = Records("G21 G90 G61\nG1 X100 F6000\nG1 X101\nM30\n");
    for (Data& r : records) {
        if (r.type != MotionCmd::MoveLine)
            continue;
        // Every group moves, each in its own direction along its first axis.
        MotionCmd::MovePayload& m = r.move;
        const bool first = m.position.x > 100.5 ? false : true;
        for (int g = 0; g < 3; ++g) {
            m.segment.lengths[g] = first ? 100 : 0.5;
            m.segment.dirStart.axis[3 * g] = m.segment.dirEnd.axis[3 * g] = 1;
            if (!first) {
                // A long, gentle lead-in arc over half of the move.
                m.blendStart.length[g] = 0.5;
                m.blendStart.arcRadius[g] = 1000;
                m.blendStart.arcNormal.axis[3 * g + 2] = 1;
            }
        }
        m.speed = 100;
    }
    gSettings.motionMaxSpeed = 1000;
    h.Write(records);
    ASSERT_TRUE(h.RunUntilPlan(Interpolator_v1::PlanEnd));
    const Data* first = nullptr;
    const Data* next = nullptr;
    for (int s = 0; s < eng_GetWriteIdx(); ++s) {
        const Data* r = eng_Peek(s);
        if (r != nullptr && r->type == MotionCmd::MoveLine)
            (first == nullptr ? first : next) = r;
    }
    ASSERT_NE(nullptr, next);
    // The next move ends at rest; its lead-in (half its length of 1) is
    // entered at most at sqrt(e^2 + 2 * 25 * 0.5 * 1) with e = sqrt(2 * 25 * 0.5).
    const double e = next->move.velocityEnd[0];
    EXPECT_NEAR(5, e, 1e-9);
    EXPECT_NEAR(std::sqrt(e * e + 2 * 25 * 0.5 * 1), first->move.velocityEnd[6], 1e-9);
}

// A cycle that ends exactly where a region ends is output there: no period
// is lost and none moves twice as far.
TEST_F(PlannerFault, CycleEndingOnARegionEnd)
{
    // Two collinear 50 mm lines at 20 per second: the first ends at 2.9 s.
    const PlannerDriver::RunResult r = Run("G21 G90 G64\nG1 X50 F1200\nG1 X100\nM30\n");
    ASSERT_EQ(0, r.exitCode);
    EXPECT_EQ(5800, r.steps);
    EXPECT_LE(r.path.v, Allowed(20, gSettings.cycleTime));
    EXPECT_LE(r.path.a, Allowed(25, gSettings.cycleTime));
}

// A feed per revolution follows the spindle whichever measured speed the
// planner reads: as set, from the index pulse, or from the encoder with its
// direction. (The driver's controller left the index speed at 0: with the
// index pulse the line never moved.)
TEST_F(PlannerFault, FeedPerRevolutionFollowsEverySpindleSpeedSource)
{
    struct Case
    {
        int source;   // displaySpindleRPM
        const char* spindle;
    } cases[] = {{0, "M3"}, {1, "M3"}, {2, "M3"}, {1, "M4"}, {2, "M4"}};
    // 0.1 per revolution at 1000 rpm: 100 per minute.
    const double bound = LineTime(10, 100.0 / 60, 25, 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " " + c.spindle);
        gSettings.displaySpindleRPM = c.source;
        ResetInterpreter();
        PlannerDriver::RunOptions options;
        options.maxTime = 2 * bound;
        const PlannerDriver::RunResult r =
            Run(std::string("G21 G90 G61\nS1000 ") + c.spindle + "\nG95 G1 X10 F0.1\nM30\n", options);
        ASSERT_EQ(0, r.exitCode) << r.error;
        EXPECT_EQ(InterpStopped, r.state);
        EXPECT_EQ(10, r.end.x);
        EXPECT_GE(r.time, bound - gSettings.cycleTime);
        EXPECT_LE(r.time, bound * 1.02);
    }
}

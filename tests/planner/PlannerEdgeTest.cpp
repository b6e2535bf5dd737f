// The planner's parts on single records and on records in a ring: region
// profiles, regions and their limits, feed modes, the window decisions, the
// backward pass, the position update and the start of a job.

#include <cmath>
#include <string>
#include <vector>

#include "PlannerTestSupport.h"

using namespace PlannerTest;

namespace
{
// A straight X move of length D with one region (3) carrying the limits.
Data RegionRecord(double D, double a, double d, double vm, double ve)
{
    Data r;
    r.type = MotionCmd::MoveLine;
    r.move.segment.lengths[0] = D;
    r.move.segment.dirStart.x = r.move.segment.dirEnd.x = 1;
    const double bounds[7] = {0, 0, 0, 1, 1, 1, 1};
    for (int i = 0; i < 7; ++i)
        r.move.regionBounds[i] = bounds[i];
    r.move.accelerationMax[3] = a;
    r.move.decelerationMax[3] = d;
    r.move.velocityMax[3] = vm;
    r.move.velocityEnd[3] = ve;
    return r;
}

const Data* FirstOfType(const std::vector<Data>& records, int type)
{
    for (const Data& r : records)
        if (r.type == type)
            return &r;
    return nullptr;
}

} // namespace

class PlannerEdge : public PlannerTestBase
{
};

// ---------------------------------------------------------------- profile

TEST_F(PlannerEdge, RegionProfiles)
{
    struct Case
    {
        double D, vb, vm, ve, a, d;
        double end1, end2, end3;
        int sign;
    };
    const double peak = std::sqrt(250.0) / 25;   // triangle: up to 15.81 per second
    const Case cases[] = {
        {10, 0, 20, 0, 25, 25, peak, peak, 2 * peak, 1},
        {100, 0, 20, 0, 25, 25, 0.8, 5.0, 5.8, 1},
        // Entered at 30 with a limit of 20: slow down first.
        {100, 30, 20, 0, 25, 25, 0.4, 4.5, 5.3, -1},
        // No limits: cruise at the limit at once.
        {10, 0, 20, 0, 0, 0, 0, 0.5, 0.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.D);
        Data r = RegionRecord(c.D, c.a, c.d, c.vm, c.ve);
        Interpolator_v1 p;
        p.region = 3;
        p.velocity = c.vb;
        p.CalcTimes(&r);
        EXPECT_NEAR(c.end1, p.phaseEnd1, 1e-9);
        EXPECT_NEAR(c.end2, p.phaseEnd2, 1e-9);
        EXPECT_NEAR(c.end3, p.phaseEnd3, 1e-9);
        EXPECT_EQ(c.sign, p.phaseSign);
    }
}

TEST_F(PlannerEdge, RegionWithoutSpeedHoldsThePosition)
{
    Data r = RegionRecord(10, 25, 25, 0, 0);
    Interpolator_v1 p;
    p.region = 3;
    p.CalcTimes(&r);
    EXPECT_TRUE(std::isinf(p.phaseEnd3));
    Data free = RegionRecord(10, 0, 0, 0, 0);
    p.CalcTimes(&free);
    EXPECT_TRUE(std::isinf(p.phaseEnd3));
}

// ---------------------------------------------------------------- regions

TEST_F(PlannerEdge, RegionLimits)
{
    struct Case
    {
        const char* program;
        int type;
        std::vector<std::pair<std::string, std::string>> settings;
        double feedOverride, traverseOverride;
        double velocityMax3;
    };
    const Case cases[] = {
        // An XY arc of radius 10 at 30 per second: sqrt(25 * 10).
        {"G0 X10 Y0\nG2 X-10 Y0 I-10 J0 F1800\n", MotionCmd::MoveArc, {}, 1, 1, std::sqrt(250.0)},
        // 45 degrees at 100 per second, X and Y 40 each: 40 / 0.7071.
        {"G1 X10 Y10 F6000\n", MotionCmd::MoveLine, {{"motionMaxSpeed", "100"}}, 1, 1, 40 / std::sqrt(0.5)},
        // A alone: its own limit, not the path's.
        {"G1 A90 F6000\n", MotionCmd::MoveLine, {{"motionMaxSpeed", "10"}, {"motorMaxSpeed3", "30"}}, 1, 1, 30},
        // The feed override scales lines, the traverse override rapids.
        {"G1 X10 F600\n", MotionCmd::MoveLine, {}, 1.5, 0.5, 15},
        {"G0 X10\n", MotionCmd::MoveTraverse, {}, 1.5, 0.5, 20},
        {"G1 X10 F2000\n", MotionCmd::MoveLine, {}, 1.5, 1, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        for (const auto& kv : c.settings)
            ASSERT_TRUE(PlannerDriver::ApplySetting(kv.first, kv.second, nullptr));
        const std::vector<Data> records = Records(std::string("G21 G90 G61\n") + c.program + "M30\n");
        std::vector<Data> moves;
        for (const Data& r : records)
            if (r.type == c.type)
                moves.push_back(r);
        ASSERT_FALSE(moves.empty());
        Data r = moves.back();
        Interpolator_v1 p;
        p.feedOverride = c.feedOverride;
        p.traverseOverride = c.traverseOverride;
        p.CalcRegions(&r);
        p.CalcMaxAccelerationRegions(&r);
        p.CalcMaxDecelerationRegions(&r);
        p.CalcMaxVelocityRegions(&r);
        const double bounds[7] = {0, 0, 0, 1, 1, 1, 1};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(bounds[i], r.move.regionBounds[i]) << i;
        EXPECT_NEAR(c.velocityMax3, r.move.velocityMax[3], 1e-9);
        EXPECT_TRUE(p.canDecelerate);
        gSettings = saved.Settings();
        SetUp();
    }
}

TEST_F(PlannerEdge, NoDecelerationLimitMeansNoRamp)
{
    gSettings.motionMaxDeceleration = 0;
    for (int i = 0; i < 9; ++i)
        gSettings.motorMaxDeceleration[i] = 0;
    Data r = *FirstOfType(Records("G1 X10 F600\nM30\n"), MotionCmd::MoveLine);
    Interpolator_v1 p;
    p.CalcRegions(&r);
    p.CalcMaxDecelerationRegions(&r);
    EXPECT_FALSE(p.canDecelerate);
}

// A group without any limit of its own leaves the region's limits to the
// others; it never stops the move.
TEST_F(PlannerEdge, GroupWithoutLimitsSetsNone)
{
    gSettings.motorMaxSpeed[3] = 0;
    gSettings.motorMaxAcceleration[3] = 0;
    gSettings.motorMaxDeceleration[3] = 0;
    Data r = *FirstOfType(Records("G1 X10 A10 F600\nM30\n"), MotionCmd::MoveLine);
    Interpolator_v1 p;
    p.CalcRegions(&r);
    p.CalcMaxAccelerationRegions(&r);
    p.CalcMaxDecelerationRegions(&r);
    p.CalcMaxVelocityRegions(&r);
    EXPECT_NEAR(10, r.move.velocityMax[3], 1e-9);
    EXPECT_NEAR(25, r.move.accelerationMax[3], 1e-9);
    EXPECT_NEAR(25, r.move.decelerationMax[3], 1e-9);
}

// ---------------------------------------------------------------- feed modes

TEST_F(PlannerEdge, SpindleAndInverseTimeSpeeds)
{
    Harness h;
    // The spindle speed measured by an encoder, with its direction.
    gSettings.displaySpindleRPM = 2;
    gMachineState->spindleRpm = 3000;
    gMachineState->spindleDir = 1;
    Data r = RegionRecord(30, 25, 25, 0, 0);
    r.move.feedMode = 2;
    r.move.feedValue = 0.1;
    h.planner.state = InterpAnalyze;
    EXPECT_FALSE(h.planner.CheckSpeedMode(&r));
    EXPECT_NEAR(5, r.move.speed, 1e-12);

    r.move.feedMode = 1;
    r.move.feedValue = 2;
    h.planner.CheckSpeedMode(&r);
    EXPECT_NEAR(1, r.move.speed, 1e-12);

    // While running, a changed spindle speed asks for a new plan.
    r.move.feedMode = 3;
    r.move.feedValue = 0.1;
    r.move.speed = 5;
    h.planner.state = InterpRun;
    EXPECT_FALSE(h.planner.CheckSpeedMode(&r));
    gMachineState->spindleRpm = 1500;
    EXPECT_TRUE(h.planner.CheckSpeedMode(&r));
    EXPECT_NEAR(2.5, r.move.speed, 1e-12);
    gMachineState->spindleDir = -1;
    EXPECT_NEAR(-1500, eng_GetSpindleRPM(), 1e-12);
}

// ---------------------------------------------------------------- windows

TEST_F(PlannerEdge, WindowsCloseAtRapidsAndAtTheRecordCount)
{
    {
        Harness h;
        h.Write(Records("G0 X10\nG1 X20 F600\nG1 X30\nM30\n"));
        ASSERT_TRUE(h.RunUntilPlan(Interpolator_v1::PlanStop));
        ASSERT_TRUE(h.RunUntilPlan(Interpolator_v1::PlanStop));
        const Data* rapid = eng_Peek(h.planner.windowEnd.slot);
        ASSERT_NE(nullptr, rapid);
        EXPECT_EQ(MotionCmd::MoveTraverse, rapid->type);
        EXPECT_EQ(Interpolator_v1::PlanStop, h.planner.savedPlanMode);
    }
    {
        // Short moves never reach the stopping distance: windows of
        // readAhead - 1 records, committed half way. (The interpreter keeps
        // the collinear lines apart without a tolerance to join them.)
        gSettings.readAhead = 10;
        gSettings.motionCAMTolerance = 0;
        ResetInterpreter();
        std::string program = "G21 G90 G64\n";
        for (int i = 1; i <= 40; ++i)
            program += "G1 X" + std::to_string(i * 0.01) + " F2400\n";
        Harness h;
        h.Write(Records(program + "M30\n"));
        ASSERT_TRUE(h.RunUntilPlan(Interpolator_v1::PlanWindowFull));
        const int size = eng_GetBufferSize();
        EXPECT_EQ(5, (h.planner.windowEnd.slot - h.planner.windowStart.slot + size) % size);
        EXPECT_EQ(InterpStopped, h.RunToEnd());
        EXPECT_NEAR(0.4, h.calls.back().position.x, 1e-12);
    }
}

TEST_F(PlannerEdge, CornersStopAboveTheJoinAngle)
{
    // Two lines meeting at 0.0009 rad run through; at 0.0011 rad they stop.
    const double single = Run("G21 G90 G61\nG1 X10 F1200\nM30\n").time;
    struct Case
    {
        double angle;
        bool stops;
    };
    for (const Case& c : {Case{0.0009, false}, Case{0.0011, true}}) {
        const std::string y = std::to_string(10 * std::tan(c.angle));
        const PlannerDriver::RunResult r = Run("G21 G90 G61\nG1 X10 F1200\nG1 X20 Y" + y + "\nM30\n");
        ASSERT_EQ(0, r.exitCode) << r.error;
        if (c.stops) {
            EXPECT_NEAR(2 * single, r.time, 2e-3) << c.angle;
        } else {
            EXPECT_LT(r.time, 2 * single - 0.3) << c.angle;
        }
    }
}

// ---------------------------------------------------------------- planning

TEST_F(PlannerEdge, BackwardPassEndsAtRestAndHoldsTheDeceleration)
{
    Harness h;
    h.Write(Records("G21 G90 G61\nG1 X100 F1200\nM30\n"));
    ASSERT_TRUE(h.RunUntilPlan(Interpolator_v1::PlanEnd));
    const Data* line = eng_Peek(h.planner.windowEnd.slot - 1);
    ASSERT_NE(nullptr, line);
    ASSERT_EQ(MotionCmd::MoveLine, line->type);
    EXPECT_EQ(0, line->move.velocityEnd[6]);
    for (int j = 0; j < 6; ++j) {
        const double toEnd = (1 - line->move.regionBounds[j]) * 100;
        EXPECT_LE(line->move.velocityEnd[j], std::sqrt(2 * 25 * toEnd) + 1e-9) << j;
    }
}

TEST_F(PlannerEdge, ZeroSpeedMoveStopsBeforeIt)
{
    // A feed-mode-0 move without speed: the motion before it ends at rest,
    // then the planner reports it; at the start of a job at once.
    for (bool afterMoves : {false, true}) {
        Harness h;
        std::vector<Data> records = Records("G21 G90 G61\nG1 X10 F600\nG1 X20\nG1 X30\nG1 X40\nM30\n");
        std::vector<Data> kept;
        for (Data& r : records) {
            if (r.type == MotionCmd::MoveLine && r.move.position.x < 35 && !afterMoves)
                continue;
            if (r.type == MotionCmd::MoveLine && r.move.position.x == 40)
                r.move.speed = 0;
            kept.push_back(r);
        }
        h.Write(kept);
        EXPECT_EQ(InterpErrZeroSpeed, h.RunToEnd()) << afterMoves;
        if (afterMoves) {
            EXPECT_GT(h.Moves(), 0);
            EXPECT_LE(h.calls.back().position.x, 30);
            EXPECT_EQ(0, h.planner.velocity);
        } else {
            EXPECT_EQ(0, h.Moves());
        }
    }
}

// ---------------------------------------------------------------- interpolation

TEST_F(PlannerEdge, RecordsBetweenMovesAndAtTheEnd)
{
    Harness h;
    h.Write(Records("G21 G90 G64\nG1 X10 F1200\nM7\nG1 X20\nM30\n"));
    EXPECT_EQ(InterpStopped, h.RunToEnd());
    // The coolant record goes out in the cycle that reaches it, with the end
    // of the line before it; the End record follows the last step.
    int coolant = -1;
    for (size_t i = 0; i < h.calls.size(); ++i)
        if (h.calls[i].type == MotionCmd::CoolantMist)
            coolant = static_cast<int>(i);
    ASSERT_GT(coolant, 0);
    EXPECT_EQ(10, h.calls[coolant].position.x);
    ASSERT_GE(h.calls.size(), 2u);
    EXPECT_EQ(MotionCmd::End, h.calls.back().type);
    EXPECT_EQ(MotionCmd::MoveLine, h.calls[h.calls.size() - 2].type);
    EXPECT_EQ(20, h.calls[h.calls.size() - 2].position.x);
    EXPECT_EQ(1, CountType(h.calls, MotionCmd::End));
}

TEST_F(PlannerEdge, ProgramPauseStopsAndResumes)
{
    Harness h;
    h.Write(Records("G21 G90 G61\nG1 X10 F1200\nM0\nG1 X20\nM30\n"));
    ASSERT_TRUE(h.RunUntil(InterpPaused));
    EXPECT_EQ(MotionCmd::Pause, h.calls.back().type);
    EXPECT_EQ(10, h.calls.back().position.x);
    EXPECT_EQ(MotionCmd::CtrlPause, eng_GetCtrl());
    ASSERT_TRUE(eng_SetCtrlPauseEnd());
    EXPECT_EQ(InterpStopped, h.RunToEnd());
    EXPECT_EQ(MotionCmd::CtrlNone, eng_GetCtrl());
    EXPECT_EQ(20, h.calls[h.calls.size() - 2].position.x);
}

// A soft stop requested inside the step that reaches a program pause (here
// while the coolant record before it goes out, the motion at rest) is
// confirmed as a soft stop, and the pause's rule for it ends the job as a
// hard stop, at rest on the pause point with the Pause record out once.
TEST_F(PlannerEdge, SoftStopPendingAtAProgramPause)
{
    Harness h;
    h.Write(Records("G21 G90 G61\nG1 X10 F1200\nM9\nM0\nG1 X20\nM30\n"));
    h.onCall = [](const Call& c) {
        if (c.type == MotionCmd::CoolantFlood) {
            ASSERT_TRUE(eng_SetCtrlStopSoftBegin());
        }
    };
    EXPECT_EQ(InterpStopHard, h.RunToEnd());
    EXPECT_EQ(MotionCmd::CtrlStopSoft, eng_GetCtrl());
    EXPECT_EQ(MotionCmd::Pause, h.calls.back().type);
    EXPECT_EQ(10, h.calls.back().position.x);
    EXPECT_EQ(1, CountType(h.calls, MotionCmd::Pause));
    EXPECT_EQ(0, CountType(h.calls, MotionCmd::End));
}

TEST_F(PlannerEdge, ArcsAndHelicesFollowTheirGeometry)
{
    // A quarter circle of radius 10 around the origin, then a half turn of a
    // helix rising 5: every step on the circle, Z in step with the angle.
    PlannerDriver::RunOptions options;
    options.keepOutputs = true;
    const PlannerDriver::RunResult r =
        Run("G21 G90 G61\nG0 X10 Y0\nG3 X0 Y10 I-10 J0 F600\nG3 X0 Y-10 Z5 I0 J-10\nM30\n", options);
    ASSERT_EQ(0, r.exitCode) << r.error;
    int onArc = 0;
    for (const PlannerDriver::OutputEntry& e : r.outputs) {
        if (e.type != MotionCmd::MoveArc)
            continue;
        ++onArc;
        EXPECT_NEAR(10, std::hypot(e.position.x, e.position.y), 1e-9);
        if (e.line == 3) {
            const double swept = std::atan2(e.position.y, e.position.x) - M_PI / 2;
            const double turned = swept > 1e-9 ? swept : swept + 2 * M_PI;
            EXPECT_NEAR(5 * turned / M_PI, e.position.z, 1e-9);
        }
    }
    EXPECT_GT(onArc, 1000);
    EXPECT_TRUE(r.end.IsEqualTol(Position9::FromXYZ(0, -10, 5), 1e-12));
}

TEST_F(PlannerEdge, MotionUpdateBookkeeping)
{
    gSettings.motorBacklash[0] = 0.05;
    Interpolator_v1 p;
    p.stepTime = 0.001;
    Position9 prev = p.position;
    p.position.x = -0.3;
    p.MotionUpdate(prev.axis);
    EXPECT_NEAR(0.05, p.softBacklashTakeUp[0], 1e-15);
    EXPECT_NEAR(-300, p.axisVelocity.x, 1e-9);
    prev = p.position;
    p.position.x += 0.02;
    p.MotionUpdate(prev.axis);
    EXPECT_NEAR(0.03, p.softBacklashTakeUp[0], 1e-15);
    // A step of no time leaves the velocity and adds nothing.
    const double before = p.axisVelocity.x, prevStep = p.prevStepTime;
    p.stepTime = 0;
    prev = p.position;
    p.position.x += 0.01;
    p.MotionUpdate(prev.axis);
    EXPECT_EQ(before, p.axisVelocity.x);
    EXPECT_EQ(prevStep, p.prevStepTime);
}

// The speed sent with every step is the one measured over that cycle. When
// a ramp ends exactly at the end of a cycle (at 25 per second squared: 5, 10
// or 25 per second reached after a whole number of cycles), the next phase
// starts with a piece of no time and no motion; that piece measured nothing
// and took the speed to 0, and the controller showed 0 for the cycle while
// the machine moved on at the feed.
TEST_F(PlannerEdge, EveryStepThatMovesCarriesItsSpeed)
{
    for (const char* feed : {"F300", "F600", "F1500", "F437"}) {
        SCOPED_TRACE(feed);
        Harness h;
        h.Write(Records(std::string("G21 G90 G61\nG1 X40 ") + feed + "\nG1 X0\nM30\n"));
        Position9 last;
        int moving = 0, withoutSpeed = 0;
        h.onCall = [&](const Call& c) {
            if (c.backlash || !PlannerRing::IsMotion(c.type))
                return;
            const double moved = std::fabs(c.position.x - last.x);
            last = c.position;
            if (moved < 1e-9)
                return;
            ++moving;
            const Position9& v = h.planner.axisVelocity;
            if (std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) <= 0.0)
                ++withoutSpeed;
        };
        EXPECT_EQ(InterpStopped, h.RunToEnd());
        EXPECT_GT(moving, 3000);
        EXPECT_EQ(withoutSpeed, 0);
    }
}

TEST_F(PlannerEdge, HardwareBacklashChangeIsAnnouncedFirst)
{
    gSettings.motorBacklashType = 1;
    gSettings.motorBacklash[0] = 0.1;
    Harness h;
    h.Write(Records("G21 G90 G61\nG1 X10 F1200\nG1 X0\nM30\n"));
    EXPECT_EQ(InterpStopped, h.RunToEnd());
    int announced = -1;
    for (size_t i = 0; i < h.calls.size(); ++i)
        if (h.calls[i].backlash) {
            EXPECT_EQ(-1, announced) << "one reversal, one announcement";
            announced = static_cast<int>(i);
        }
    ASSERT_GT(announced, 0);
    // The same position as the last step before it, then the first step back.
    EXPECT_EQ(10, h.calls[announced].position.x);
    EXPECT_EQ(10, h.calls[announced - 1].position.x);
    EXPECT_LT(h.calls[announced + 1].position.x, 10);
    EXPECT_NEAR(0.1, h.planner.axisBacklash[0], 1e-15);
}

// ---------------------------------------------------------------- start of a job

TEST_F(PlannerEdge, JobWithoutBeginHasNoPosition)
{
    Harness h;
    std::vector<Data> records = Records("G1 X10 F600\nM30\n");
    records.erase(records.begin());
    h.Write(records);
    EXPECT_EQ(InterpErrNoPosition, h.planner.SwitchState());
    EXPECT_TRUE(h.calls.empty());
}

TEST_F(PlannerEdge, OutputFailureIsAConnectionError)
{
    Harness h;
    h.Write(Records("G1 X10 F600\nM30\n"));
    h.fail = true;
    EXPECT_EQ(InterpErrConnection, h.planner.SwitchState());
}

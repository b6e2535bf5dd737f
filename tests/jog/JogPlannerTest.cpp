// Jogging in the planner, run in simulated time by the planner driver: the
// per-axis ramps, direction combinations, speed limits, braking onto soft
// limits, the backlash announcement, the end of a jog, pause and stops, and
// bad jog requests.

#include <cmath>
#include <limits>
#include <vector>

#include "planner/PlannerTestSupport.h"

using namespace PlannerTest;

namespace
{
constexpr uint32_t kXNeg = 1, kXPos = 2, kYPos = 8, kAPos = 128;

struct Sample
{
    double time;
    Position9 position;
    Position9 jogVelocity;
    Position9 jogDirection;
    double jogSpeed;
    int state;
};

// Runs a jog from start, recording the planner after every jog cycle:
// samples[k] is the state after k cycles (samples[0] the start).
struct JogRun
{
    PlannerDriver::RunResult result;
    std::vector<Sample> samples;
    int lastCtrl = 0;
};

JogRun RunJog(const Position9& start, std::vector<PlannerDriver::JogEvent> events,
              PlannerDriver::RunOptions options = {})
{
    JogRun run;
    run.samples.push_back({0, start, Position9(), Position9(), 0, InterpAnalyze});
    options.jog = std::move(events);
    options.keepOutputs = true;
    options.maxTime = 60;
    auto user = options.onStep;
    options.onStep = [&run, user](PlannerDriver::StepControl& c) {
        const Interpolator_v1& p = c.Planner();
        // Every jog cycle outputs one step of one cycleTime.
        if (c.Time() > run.samples.back().time + 1e-9)
            run.samples.push_back({c.Time(), p.position, p.jogVelocity, p.jogDirection, p.jogSpeed, p.state});
        run.lastCtrl = eng_GetCtrl();
        if (user)
            user(c);
    };
    run.result = PlannerDriver::RunJog(start, options);
    return run;
}

// The commanded X positions of the jog steps, in order.
std::vector<double> JogSteps(const PlannerDriver::RunResult& r, int axis = 0)
{
    std::vector<double> x;
    for (const PlannerDriver::OutputEntry& e : r.outputs)
        if (e.type == MotionCmd::Jog && !e.backlash)
            x.push_back(e.position.axis[axis]);
    return x;
}

Position9 At(double x)
{
    Position9 p;
    p.x = x;
    return p;
}
} // namespace

class JogPlanner : public PlannerTestBase
{
protected:
    void SetUp() override
    {
        PlannerTestBase::SetUp();
        gSettings.cycleTime = 0.001;
        for (int i = 0; i < 9; ++i) {
            gSettings.motorMaxAcceleration[i] = 25;
            gSettings.motorMaxDeceleration[i] = 25;
            gSettings.motorMaxSpeed[i] = 40;
        }
        gSettings.motionMaxAcceleration = 25;
        gSettings.motionMaxDeceleration = 25;
        gSettings.motionMaxSpeed = 40;
        gSettings.ignoreLimits = 0;
        gSettings.motorBacklashType = 0;
    }
};

// X+ at 10 per second with acceleration 25: +0.025 per second per cycle, 10
// after 0.4 s and 2 mm; released at 1 s (8 mm) it stands 2 mm later. The
// end outputs the Jog record and then the same record as Synchronize.
TEST_F(JogPlanner, RampUpCruiseAndBrake)
{
    JogRun run = RunJog(At(0), {{0, kXPos, 10}, {1.0, 0, 10}});
    ASSERT_EQ(0, run.result.exitCode) << run.result.error;
    ASSERT_GT(run.samples.size(), 1400u);
    for (int k = 1; k <= 400; ++k)
        ASSERT_NEAR(0.025 * k, run.samples[k].jogVelocity.x, 1e-9) << "cycle " << k;
    EXPECT_NEAR(2.0, run.samples[400].position.x, 1e-9);
    EXPECT_NEAR(10.0, run.samples[700].jogVelocity.x, 1e-12);
    EXPECT_NEAR(8.0, run.samples[1000].position.x, 1e-9);

    const std::vector<double> x = JogSteps(run.result);
    ASSERT_FALSE(x.empty());
    EXPECT_NEAR(10.0, x.back(), 1e-9);
    for (size_t k = 1; k < x.size(); ++k)
        ASSERT_GE(x[k], x[k - 1]) << "step " << k;
    EXPECT_LE(run.result.axis[0].a, Allowed(25, 0.001));
    EXPECT_LE(run.result.axis[0].d, Allowed(25, 0.001));
    EXPECT_NEAR(10.0, run.result.axis[0].v, 1e-9);

    const auto& out = run.result.outputs;
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(MotionCmd::Jog, out[out.size() - 2].type);
    EXPECT_EQ(MotionCmd::Synchronize, out.back().type);
    EXPECT_EQ(out[out.size() - 2].slot, out.back().slot);
    EXPECT_EQ(InterpAnalyze, run.result.state);
    // Nothing else moved.
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(0, run.result.end.axis[i]);
}

// Direction bits: two axes of one group share the speed, axes of different
// groups each take it whole, opposite bits of one axis cancel.
TEST_F(JogPlanner, DirectionCombinations)
{
    struct Case
    {
        uint32_t bits;
        double dir[4];   // X Y Z A
    };
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {kXPos, {1, 0, 0, 0}},
        {kXPos | kYPos, {h, h, 0, 0}},
        {kXPos | kAPos, {1, 0, 0, 1}},
        {kXPos | kXNeg, {0, 0, 0, 0}},
        {kXNeg | kYPos, {-h, h, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        JogRun run = RunJog(At(0), {{0, c.bits, 10}, {1.0, 0, 10}});
        ASSERT_EQ(0, run.result.exitCode) << run.result.error;
        ASSERT_FALSE(run.samples.empty());
        const Sample& first = run.samples[1];
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(c.dir[i], first.jogDirection.axis[i], 1e-12) << "axis " << i;
            EXPECT_NEAR(std::fabs(c.dir[i]) * 10, run.result.axis[i].v, 1e-9) << "axis " << i;
        }
        if (c.dir[0] == 0 && c.dir[1] == 0) {
            // Nothing to do: the jog ends in its first cycle.
            EXPECT_EQ(1u, JogSteps(run.result).size());
            EXPECT_EQ(0, run.result.end.x);
        }
    }
}

// The requested speed is lowered to motionMaxSpeed when a path axis (XYZ,
// UVW) jogs, and to every jogged axis's motorMaxSpeed.
TEST_F(JogPlanner, SpeedLimits)
{
    struct Case
    {
        uint32_t bits;
        double motorX;
        double jogSpeed;
    };
    const Case cases[] = {
        {kXPos, 1000, 40},           // path limit
        {kAPos, 1000, 100},          // A alone: no path limit
        {kXPos, 30, 30},             // X's own limit
        {kXPos | kAPos, 1000, 40},
        {kXPos | kYPos, 20, 20 / std::sqrt(0.5)},   // X at 0.7071 of the speed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        for (int i = 0; i < 9; ++i)
            gSettings.motorMaxSpeed[i] = 1000;
        gSettings.motorMaxSpeed[0] = c.motorX;
        JogRun run = RunJog(At(0), {{0, c.bits, 100}, {0.2, 0, 100}});
        ASSERT_EQ(0, run.result.exitCode) << run.result.error;
        ASSERT_GT(run.samples.size(), 2u);
        EXPECT_NEAR(c.jogSpeed, run.samples[2].jogSpeed, 1e-9);
    }
}

// Braking onto active limits, by limit set and ignoreLimits; an axis never
// passes an active limit and its direction is cleared there, which ends the
// jog although the request is still held.
TEST_F(JogPlanner, BrakesOntoLimits)
{
    struct Case
    {
        const char* name;
        int ignoreLimits;
        double axisLimit;    // motionLimitPos X, active
        double motorLimit;   // motorLimitPos X, active
        double deceleration;
        double rest;         // NaN: no limit, the release at 3 s ends it
    };
    const double free = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"axis limit", 0, 100, 1000, 25, 100},
        {"motor limit inside the axis limit", 0, 100, 97, 25, 97},
        {"axis limits only", 1, 100, 97, 25, 100},
        {"motor limits only", 2, 100, 104, 25, 104},
        {"no limits", 3, 100, 104, 25, free},
        {"no deceleration limit", 0, 100, 1000, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.ignoreLimits = c.ignoreLimits;
        gSettings.motionLimitPos[0] = c.axisLimit;
        gSettings.motionLimitPosAct[0] = 1;
        gSettings.motorLimitPos[0] = c.motorLimit;
        gSettings.motorLimitPosAct[0] = 1;
        gSettings.motorMaxDeceleration[0] = c.deceleration;
        gSettings.motionMaxDeceleration = c.deceleration;
        JogRun run = RunJog(At(90), {{0, kXPos, 10}, {3.0, 0, 10}});
        ASSERT_EQ(0, run.result.exitCode) << run.result.error;
        const std::vector<double> x = JogSteps(run.result);
        ASSERT_FALSE(x.empty());
        if (std::isnan(c.rest)) {
            EXPECT_GT(run.result.end.x, 104.5);
            continue;
        }
        for (double p : x)
            ASSERT_LE(p, c.rest + 1e-9);
        EXPECT_NEAR(c.rest, run.result.end.x, 1e-9);
        EXPECT_EQ(0, run.samples.back().jogDirection.x);
        EXPECT_LT(run.result.time, 2.9);   // ended at the limit, not by the release
        if (c.deceleration > 0) {
            // Braking starts 2 mm before the limit and stays within 25.
            size_t brake = 0;
            while (brake + 1 < run.samples.size() &&
                   !(run.samples[brake + 1].jogVelocity.x < run.samples[brake].jogVelocity.x - 1e-9))
                ++brake;
            EXPECT_NEAR(c.rest - 2, run.samples[brake].position.x, 0.011);
            EXPECT_LE(run.result.axis[0].d, Allowed(25, 0.001));
        }
    }
}

// Standing on an active limit, a jog towards it does not move and ends at
// once; away from it the axis moves. Started outside a limit, the axis may
// only move back inwards.
TEST_F(JogPlanner, StartOnOrBeyondLimit)
{
    gSettings.motionLimitPos[0] = 100;
    gSettings.motionLimitPosAct[0] = 1;
    struct Case
    {
        double start;
        uint32_t bits;
        bool moves;
    };
    const Case cases[] = {
        {100, kXPos, false},
        {100, kXNeg, true},
        {105, kXPos, false},
        {105, kXNeg, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        SCOPED_TRACE(c.bits);
        JogRun run = RunJog(At(c.start), {{0, c.bits, 10}, {0.5, 0, 10}});
        ASSERT_EQ(0, run.result.exitCode) << run.result.error;
        if (c.moves) {
            EXPECT_LT(run.result.end.x, c.start - 1);
        } else {
            EXPECT_EQ(c.start, run.result.end.x);
            for (double p : JogSteps(run.result))
                EXPECT_EQ(c.start, p);
        }
    }
}

// With the controller taking up backlash (type 1), turning an axis round
// announces the new backlash state once, before the first step back.
TEST_F(JogPlanner, BacklashAnnouncedAtReversal)
{
    gSettings.motorBacklashType = 1;
    gSettings.motorBacklash[0] = 0.1;
    JogRun run = RunJog(At(0), {{0, kXPos, 10}, {0.5, kXNeg, 10}, {1.5, 0, 10}});
    ASSERT_EQ(0, run.result.exitCode) << run.result.error;
    const auto& out = run.result.outputs;
    int announcements = 0;
    size_t announced = 0, firstBack = 0;
    double last = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        if (out[k].backlash) {
            ++announcements;
            announced = k;
            continue;
        }
        if (out[k].type != MotionCmd::Jog)
            continue;
        if (firstBack == 0 && out[k].position.x < last)
            firstBack = k;
        last = out[k].position.x;
    }
    EXPECT_EQ(1, announcements);
    ASSERT_GT(firstBack, 0u);
    EXPECT_LT(announced, firstBack);
    EXPECT_NEAR(0.5, out[announced].time, 0.002);
}

// A pause or soft stop while jogging ramps the axes down with their jog
// deceleration before the jog ends; a hard stop ends it at once.
TEST_F(JogPlanner, PauseAndStopsWhileJogging)
{
    struct Case
    {
        const char* name;
        int request;   // 1 pause, 2 soft stop, 3 hard stop
        int state;
    };
    const Case cases[] = {
        {"pause", 1, InterpAnalyze},
        {"soft stop", 2, InterpStopSoft},
        {"hard stop", 3, InterpStopHard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerDriver::RunOptions options;
        bool asked = false;
        double askedAt = 0;
        options.onStep = [&](PlannerDriver::StepControl& s) {
            if (asked || s.Time() < 0.6)
                return;
            asked = true;
            askedAt = s.Planner().position.x;
            if (c.request == 1)
                eng_SetCtrlPauseBegin();
            else if (c.request == 3)
                eng_SetCtrlStopHardBegin();
        };
        // The driver asks for the soft stop itself (after the same step).
        if (c.request == 2)
            options.stopAt = 0.6;
        // The request is still held: only the pause or stop ends the jog.
        JogRun run = RunJog(At(0), {{0, kXPos, 10}}, options);
        ASSERT_TRUE(asked);
        EXPECT_EQ(c.state, run.result.state);
        if (c.request == 3) {
            EXPECT_NEAR(askedAt, run.result.end.x, 0.011);
            EXPECT_NEAR(10, run.samples.back().jogVelocity.x, 1e-9);
            continue;
        }
        EXPECT_EQ(0, run.result.exitCode) << run.result.error;
        EXPECT_NEAR(askedAt + 2, run.result.end.x, 1e-9);
        EXPECT_LE(run.result.axis[0].d, Allowed(25, 0.001));
        const auto& out = run.result.outputs;
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(MotionCmd::Jog, out[out.size() - 2].type);
        EXPECT_EQ(MotionCmd::Synchronize, out.back().type);
        // A pause stays requested: the engine pauses the job there.
        if (c.request == 1) {
            EXPECT_EQ(MotionCmd::CtrlPause, run.lastCtrl);
        }
    }
}

// A requested speed that is not a finite number of at least 0 counts as 0:
// the axis stands while the request is held and the release ends the jog.
// Settings at their range edges: no acceleration or deceleration limit
// starts and stops at once.
TEST_F(JogPlanner, BadSpeedsAndEdgeSettings)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double speed : {0.0, -5.0, nan, inf, -inf}) {
        SCOPED_TRACE(speed);
        JogRun run = RunJog(At(3), {{0, kXPos, speed}, {0.2, 0, speed}});
        ASSERT_EQ(0, run.result.exitCode) << run.result.error;
        EXPECT_EQ(3, run.result.end.x);
        for (const Sample& s : run.samples)
            ASSERT_TRUE(std::isfinite(s.position.x) && std::isfinite(s.jogVelocity.x));
    }

    // A speed change while jogging is followed; a bad one brakes to rest.
    {
        JogRun run = RunJog(At(0), {{0, kXPos, 10}, {0.6, kXPos, 5}, {1.0, kXPos, nan}, {1.6, 0, 0}});
        ASSERT_EQ(0, run.result.exitCode) << run.result.error;
        EXPECT_NEAR(5, run.samples[900].jogVelocity.x, 1e-9);
        EXPECT_NEAR(0, run.samples[1400].jogVelocity.x, 1e-12);
        EXPECT_LE(run.result.axis[0].d, Allowed(25, 0.001));
    }

    for (int i = 0; i < 9; ++i)
        gSettings.motorMaxAcceleration[i] = gSettings.motorMaxDeceleration[i] = 0;
    gSettings.motionMaxAcceleration = gSettings.motionMaxDeceleration = 0;
    JogRun run = RunJog(At(0), {{0, kXPos, 10}, {0.1, 0, 10}});
    ASSERT_EQ(0, run.result.exitCode) << run.result.error;
    const std::vector<double> x = JogSteps(run.result);
    ASSERT_GE(x.size(), 2u);
    EXPECT_NEAR(0.01, x[0], 1e-12);
    EXPECT_NEAR(1.0, run.result.end.x, 1e-9);
}

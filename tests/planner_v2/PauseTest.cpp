// Pause, feed override and event ramps of the motor-space planner through
// the shared driver: the ramp's length, resuming to the exact end, pauses
// at every millisecond across the arcs of a circle, an override halving the
// speed and leaving a ramp alone, and a negative event code ramping like a
// pause.

#include <cmath>
#include <cstdio>
#include <string>

#include "V2TestSupport.h"
#include "core/RelaxedAtomic.h"

using namespace V2Test;

namespace
{

const char* const kFast = "G21 G90 G17\nG1 X200 F2400\nM30\n";

// The step the motion stood at when the request after machine time t came,
// and the one where it came to rest (the step before the longest gap in
// machine time, or the last one).
struct RampEnds
{
    Position9 from, rest;
};

RampEnds FindRamp(const std::vector<Step>& s, double t)
{
    RampEnds r;
    size_t at = 0;
    while (at + 1 < s.size() && s[at].time < t)
        ++at;
    r.from = s[at].position;
    // The speed falls to rest, then rises again when the motion resumes.
    size_t i = at;
    while (i + 1 < s.size() && StepSpeed(s, i + 1, s[0].position) <= StepSpeed(s, i, s[0].position))
        ++i;
    r.rest = s[i].position;
    return r;
}

// A circle of radius 5 through the origin (centre (5, 0)) as 36 arcs.
std::string Circle36()
{
    std::string text = "G21 G90 G17 G64\n";
    double x = 0, y = 0;
    char line[128];
    for (int k = 1; k <= 36; ++k) {
        const double a = M_PI + k * M_PI / 18;
        const double nx = k == 36 ? 0.0 : 5 + 5 * std::cos(a), ny = k == 36 ? 0.0 : 5 * std::sin(a);
        std::snprintf(line, sizeof line, "G3 X%.9f Y%.9f I%.9f J%.9f F600\n", nx, ny, 5 - x, -y);
        text += line;
        x = nx;
        y = ny;
    }
    return text + "M30\n";
}

class Pause : public V2TestBase
{
};

} // namespace

// At 40/s with motionMaxDeceleration 25 the ramp runs 40^2 / 50 = 32 units
// (plus the step under way when the request comes), and the job resumes to
// its exact end.
TEST_F(Pause, RampOf32UnitsThenExactEnd)
{
    RunOptions o;
    o.pauseAt = 2.0;
    o.pauseResume = 0.5;
    const RunResult r = Run(kFast, o);
    ASSERT_EQ(0, r.exitCode) << r.error;
    EXPECT_EQ(InterpStopped, r.state);
    const std::vector<Step> s = Steps(r);
    const RampEnds e = FindRamp(s, 2.0);
    EXPECT_NEAR(32.0, e.rest.x - e.from.x, 40 * kCycle + 1e-6);
    EXPECT_EQ(200.0, s.back().position.x);
    EXPECT_LE(r.path.d, 25 + 0.01);
    // 200 units at 40/s with two stops, and the half second at rest.
    EXPECT_NEAR(200.0 / 40 + 4 * 40.0 / 50 + 0.5, r.time, 0.005);
}

// Pauses requested at every millisecond across the joints of arcs of one
// circle keep every output on the circle (to the chord sag of a step) with
// no step longer than speed x cycle, and every run ends where it began.
TEST_F(Pause, SweptOverACircleOfArcsStaysOnIt)
{
    const std::string program = Circle36();
    const double R = 5, v = 10;
    const double sag = (v * kCycle) * (v * kCycle) / (8 * R);
    for (int ms = 1000; ms <= 1100; ++ms) {
        RunOptions o;
        o.pauseAt = ms / 1000.0;
        o.pauseResume = 0.1;
        const RunResult r = Run(program, o);
        ASSERT_EQ(0, r.exitCode) << ms << " " << r.error;
        ASSERT_EQ(InterpStopped, r.state) << ms;
        const std::vector<Step> s = Steps(r);
        ASSERT_FALSE(s.empty());
        Position9 prev;
        for (size_t i = 0; i < s.size(); ++i) {
            const Position9& p = s[i].position;
            ASSERT_NEAR(R, std::hypot(p.x - 5, p.y), sag + 1e-9) << "pause at " << ms << " ms, step " << i;
            ASSERT_LE(std::hypot(p.x - prev.x, p.y - prev.y), v * kCycle + 1e-9)
                << "pause at " << ms << " ms, step " << i;
            prev = p;
        }
        ASSERT_NEAR(0.0, s.back().position.x, 1e-9) << ms;
        ASSERT_NEAR(0.0, s.back().position.y, 1e-9) << ms;
    }
}

// Override 0.5 halves the cruise; an override during a pause ramp leaves the
// ramp as it is.
TEST_F(Pause, OverrideHalvesTheSpeedButNotARamp)
{
    RunOptions o;
    o.overrideAt = 2.0;
    o.overrideValue = 0.5;
    RunResult r = Run(kFast, o);
    ASSERT_EQ(0, r.exitCode) << r.error;
    std::vector<Step> s = Steps(r);
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i].time > 3.0 && s[i].time < 5.0) {
            ASSERT_NEAR(20.0, StepSpeed(s, i, s[0].position), 1e-6) << s[i].time;
        }
    EXPECT_EQ(200.0, s.back().position.x);

    RunOptions plain;
    plain.pauseAt = 2.0;
    const RampEnds without = FindRamp(Steps(Run(kFast, plain)), 2.0);
    RunOptions during = plain;
    during.overrideAt = 2.3;
    during.overrideValue = 0.5;
    r = Run(kFast, during);
    ASSERT_EQ(0, r.exitCode) << r.error;
    s = Steps(r);
    const RampEnds with = FindRamp(s, 2.0);
    EXPECT_EQ(without.rest.x, with.rest.x);
    EXPECT_EQ(200.0, s.back().position.x);
}

// A negative event code brings the motion to rest like a pause; at rest the
// engine takes the code over as the controller's signal.
TEST_F(Pause, NegativeEventCodeRampsToRest)
{
    RunOptions pause;
    pause.pauseAt = 2.0;
    const RampEnds paused = FindRamp(Steps(Run(kFast, pause)), 2.0);

    RunOptions o;
    o.abortAt = 2.0;
    o.abortCode = static_cast<uint32_t>(-7);
    const RunResult r = Run(kFast, o);
    ASSERT_EQ(0, r.exitCode) << r.error;
    EXPECT_EQ(InterpSignal, r.state);
    const std::vector<Step> s = Steps(r);
    EXPECT_EQ(paused.rest.x, s.back().position.x);
    EXPECT_LE(r.path.d, 25 + 0.01);
}

// The override at the ends of its range, changed while moving: 0.01 creeps
// at 0.2/s, 2.5 is held by the path speed limit 40; both end exactly.
TEST_F(Pause, OverrideAtItsBoundsWhileMoving)
{
    const struct
    {
        double value, cruise, end;
    } cases[] = {{0.01, 0.2, 30}, {2.5, 40, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        RunOptions o;
        o.overrideAt = 1.0;
        o.overrideValue = c.value;
        const RunResult r = Run("G21 G90 G17\nG1 X" + std::to_string(static_cast<int>(c.end)) + " F1200\nM30\n", o);
        ASSERT_EQ(0, r.exitCode) << r.error;
        const std::vector<Step> s = Steps(r);
        EXPECT_EQ(c.end, s.back().position.x);
        EXPECT_LE(r.path.v, std::fmax(20.0, c.cruise) + 1e-6);
        EXPECT_LE(r.path.a, Allowed(25));
        EXPECT_LE(r.path.d, Allowed(25));
        // Somewhere after the change the motion cruises at the new speed.
        bool cruised = false;
        for (size_t i = 2; i < s.size() && !cruised; ++i)
            cruised = s[i].time > 1.0 && std::fabs(StepSpeed(s, i, s[0].position) - c.cruise) < 1e-6 &&
                      std::fabs(StepSpeed(s, i - 1, s[0].position) - c.cruise) < 1e-6;
        EXPECT_TRUE(cruised);
    }
}

// A pause that comes while the next plan is being handed to the stage (so
// nothing of it has been output) on a circle of arcs: the plan is dropped,
// the arc re-based on the angles reached, and every output stays on the
// circle through the pause and the resume.
TEST_F(Pause, BetweenPlansOnACircleOfArcs)
{
    const double R = 5, v = 10;
    const double sag = (v * kCycle) * (v * kCycle) / (8 * R);
    for (int skip = 0; skip < 6; ++skip) {
        SCOPED_TRACE(skip);
        kin = std::make_unique<MotionInterpKin>();
        Ring ring(*kin);
        ring.Write(Records(Circle36()));
        // The skip-th time a plan starts being handed over after some motion.
        int seen = 0;
        bool handing = false;
        for (long i = 0; i < 2000000; ++i) {
            kin->SwitchState();
            const bool now = P().State == InterpRun && !P().MotorMode && P().Motor.CurrentIndex > 3 && ring.Moves() > 50;
            if (now && !handing && seen++ == skip)
                break;
            handing = now;
        }
        ASSERT_TRUE(P().State == InterpRun && !P().MotorMode);
        ASSERT_TRUE(ring.Engine().SetCtrlPauseBegin());
        ASSERT_TRUE(ring.RunUntil(InterpPausedMidway));
        ASSERT_TRUE(ring.Engine().SetCtrlPauseEnd());
        ASSERT_EQ(InterpStopped, ring.RunToEnd());
        Position9 prev;
        int moves = 0;
        for (const Call& c : ring.calls) {
            if (c.type != MotionCmd::MoveArc)
                continue;
            ++moves;
            ASSERT_NEAR(R, std::hypot(c.position.x - 5, c.position.y), sag + 1e-9) << "output " << moves;
            ASSERT_LE(std::hypot(c.position.x - prev.x, c.position.y - prev.y), v * kCycle + 1e-9)
                << "output " << moves;
            prev = c.position;
        }
        EXPECT_NEAR(0.0, prev.x, 1e-9);
        EXPECT_NEAR(0.0, prev.y, 1e-9);
        // Once round the circle, not more.
        EXPECT_LT(moves, 4000);
    }
}

// Resumed at a stop of its program (M0, a single step's stop) that a move to
// where the machine stands follows, the run goes on to its end as the first
// planner's does: the same stops and end.
TEST_F(Pause, ProgramStopBeforeAMoveToWhereItStands)
{
    const struct
    {
        const char* name;
        const char* program;
        bool singleStep;
    } cases[] = {
        {"M0, then a rapid", "G21 G90\nG0 X0 Y0\nM0\nG0 X0\nG1 X5 F600\nM2\n", false},
        {"M0, then two rapids", "G21 G90\nG0 X0 Y0\nM0\nG0 X0\nG0 Y0\nG1 X5 F600\nM2\n", false},
        {"M0 after a feed move, then a rapid", "G21 G90\nG1 X3 F600\nM0\nG0 X3\nG1 X5\nM2\n", false},
        {"M0, then a rapid and the end", "G21 G90\nG0 X0 Y0\nM0\nG0 X0\nM2\n", false},
        {"single step, then a rapid", "G21 G90\nG0 X0 Y0\nG0 X0\nG1 X5 F600\nM2\n", true},
        {"single step, then a dwell and a rapid", "G21 G90\nG1 X3 F600\nG4 P0.1\nG0 X3\nG1 X5\nM2\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RelaxedStore(gSettings.singleStepEnabled, c.singleStep ? 1 : 0);
        RunOptions o;
        o.stepPauses = c.singleStep;
        o.maxIdleSteps = 100000;
        const RunResult first = RunV1(c.program, o);
        const RunResult r = Run(c.program, o);
        RelaxedStore(gSettings.singleStepEnabled, 0);
        ASSERT_EQ(0, first.exitCode) << first.error;
        ASSERT_EQ(0, r.exitCode) << r.error;
        EXPECT_EQ(InterpStopped, r.state);
        auto pauses = [](const RunResult& run) {
            int n = 0;
            for (const OutputEntry& e : run.outputs)
                n += e.type == MotionCmd::Pause ? 1 : 0;
            return n;
        };
        EXPECT_GE(pauses(first), 1);
        EXPECT_EQ(pauses(r), pauses(first));
        EXPECT_NEAR(r.end.x, first.end.x, 1e-9);
    }
}

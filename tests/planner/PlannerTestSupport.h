#pragma once
// Shared set-up of the planner tests: the default settings (soft limits
// inactive, no backlash) restored afterwards, the machine interpreter reset,
// the time bound of a program with a stop at every corner, and a small
// harness that runs the planner on records in a ring with a recording sink.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MachineFixture.h"
#include "PlannerDriver.h"
#include "PlannerRingSupport.h"
#include "TestSupport.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "interp/CodeTables.h"
#include "interp/GCodeTrace.h"
#include "interp/Interp.h"
#include "motion/ArcPlane.h"
#include "motion/PlannerApi.h"
#include "motion/InterpolatorOutput.h"
#include "motion/MotionEngine.h"
#include "motion/MotionInterp.h"
#include "settings/SettingsStruct.h"

namespace PlannerTest
{

using MotionCmd::Data;
using PlannerRing::Call;
using PlannerRing::CountType;
using PlannerRing::ProgrammedEnd;
using PlannerRing::Records;
using PlannerRing::ResetInterpreter;

inline std::string Fixture(const std::string& name)
{
    return TestSupport::ReadAll(TestSupport::FixturePath("planner", name));
}

// ---------------------------------------------------------------- bounds

// Shortest time of a straight move of length D from rest to rest with the
// speed v, acceleration a and deceleration d.
inline double LineTime(double D, double v, double a, double d)
{
    if (D <= 0)
        return 0;
    if (D >= v * v / (2 * a) + v * v / (2 * d))
        return D / v + v / (2 * a) + v / (2 * d);
    const double p = std::sqrt(2 * D * a * d / (a + d));
    return p / a + p / d;
}

struct Limits
{
    double v, a, d;
};

// The path limits of a move: the programmed speed (with its override) and
// the path and axis limits along its direction; arcs also the centripetal
// limit and the limits of the plane's axes.
inline Limits MoveLimits(const Data& r)
{
    const bool rapid = r.type == MotionCmd::MoveTraverse;
    const double f = rapid ? gSettings.speedTraverseOverride : gSettings.speedFeedOverride;
    Limits l{r.move.speed * f, gSettings.motionMaxAcceleration, gSettings.motionMaxDeceleration};
    l.v = std::fmin(l.v, gSettings.motionMaxSpeed);
    if (r.type == MotionCmd::MoveArc) {
        int a0, a1, a2;
        ArcPlane::Axes(r.move.plane, &a0, &a1, &a2);
        for (int k : {a0, a1}) {
            l.v = std::fmin(l.v, gSettings.motorMaxSpeed[k]);
            l.a = std::fmin(l.a, gSettings.motorMaxAcceleration[k]);
            l.d = std::fmin(l.d, gSettings.motorMaxDeceleration[k]);
        }
        l.v = std::fmin(l.v, std::sqrt(l.a * r.move.radius));
        l.v = std::fmin(l.v, std::sqrt(l.d * r.move.radius));
        return l;
    }
    for (int k = 0; k < 3; ++k) {
        const double u = std::fabs(r.move.segment.dirStart.axis[k]);
        if (u > 1e-9) {
            l.v = std::fmin(l.v, gSettings.motorMaxSpeed[k] / u);
            l.a = std::fmin(l.a, gSettings.motorMaxAcceleration[k] / u);
            l.d = std::fmin(l.d, gSettings.motorMaxDeceleration[k] / u);
        }
    }
    return l;
}

inline double MoveLength(const Data& r)
{
    if (r.type == MotionCmd::MoveArc)
        return std::fabs(r.move.angle) * r.move.radius;
    return r.move.segment.lengths[0];
}

// Shortest time of a chain of pieces that meet without a corner (each with
// its length and limits) from rest to rest.
inline double ChainTime(const std::vector<double>& D, const std::vector<Limits>& l)
{
    const size_t n = D.size();
    if (n == 0)
        return 0;
    // Joint velocities: each at most both pieces' speeds, reachable forwards
    // by accelerating and backwards by decelerating.
    std::vector<double> joint(n + 1, 0.0);
    for (size_t j = 1; j < n; ++j)
        joint[j] = std::fmin(l[j - 1].v, l[j].v);
    for (size_t j = 1; j < n; ++j)
        joint[j] = std::fmin(joint[j], std::sqrt(joint[j - 1] * joint[j - 1] + 2 * l[j - 1].a * D[j - 1]));
    for (size_t j = n - 1; j >= 1; --j)
        joint[j] = std::fmin(joint[j], std::sqrt(joint[j + 1] * joint[j + 1] + 2 * l[j].d * D[j]));
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
        const double ve = joint[i], vx = joint[i + 1], vm = l[i].v, a = l[i].a, d = l[i].d;
        const double up = (vm * vm - ve * ve) / (2 * a), down = (vm * vm - vx * vx) / (2 * d);
        if (D[i] >= up + down) {
            total += (vm - ve) / a + (vm - vx) / d + (D[i] - up - down) / vm;
        } else {
            const double vp = std::sqrt((2 * a * d * D[i] + d * ve * ve + a * vx * vx) / (a + d));
            total += (vp - ve) / a + (vp - vx) / d;
        }
    }
    return total;
}

// The time of a program of XYZ lines and planar arcs when every move starts
// and ends at rest, except where moves meet without a corner (a rapid always
// ends at rest), plus its dwells. Built from the records the interpreter
// makes of the program.
inline double StopAtCornersBound(const std::string& program)
{
    Interpreter::TraceResult trace = Interpreter::TraceText(program);
    EXPECT_EQ(-1, trace.code) << trace.errorText.toStdString();
    double total = 0;
    std::vector<double> lengths;
    std::vector<Limits> limits;
    const Data* last = nullptr;
    auto close = [&]() {
        total += ChainTime(lengths, limits);
        lengths.clear();
        limits.clear();
        last = nullptr;
    };
    for (const Data& r : trace.records) {
        if (r.type == MotionCmd::Delay) {
            close();
            total += std::fmax(0.0, r.delay.seconds);
            continue;
        }
        if (r.type != MotionCmd::MoveLine && r.type != MotionCmd::MoveTraverse && r.type != MotionCmd::MoveArc)
            continue;
        bool joins = last != nullptr && last->type != MotionCmd::MoveTraverse;
        if (joins) {
            const Vector3 a = last->move.segment.dirEnd.GetXYZ(), b = r.move.segment.dirStart.GetXYZ();
            const double c = std::fmax(-1.0, std::fmin(1.0, a.Dot(b)));
            joins = std::acos(c) <= gSettings.motionJoinAngle[0] + 0.001;
        }
        if (!joins)
            close();
        lengths.push_back(MoveLength(r));
        limits.push_back(MoveLimits(r));
        last = &r;
    }
    close();
    return total;
}

// The measured peak may exceed a limit by rounding only.
inline double Allowed(double limit, double cycleTime)
{
    return limit * (1 + 1e-6) + 1e-8 / (cycleTime * cycleTime);
}

// ---------------------------------------------------------------- set-up

class PlannerTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlannerRing::LoadPlannerSettings();
        Interpreter::InitCodeTables();
        ResetInterpreter();
    }

    void TearDown() override
    {
        MachineFixture::ReleaseInterpreter();
        saved.Restore();
    }

    static PlannerDriver::RunResult Run(const std::string& program, PlannerDriver::RunOptions options = {})
    {
        return PlannerDriver::RunText(program, options);
    }

    MachineFixture::SavedMachineGlobals saved;
};

// ---------------------------------------------------------------- ring harness

// A motion engine with its ring, a machine state and one planner whose
// output goes to a recording sink. Records are written into the ring as
// given (the ring assigns their slots and angles).
class Harness
{
public:
    Harness() : own(&Harness::Sink, this) {}
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    MotionCmdBuffer& Ring() { return own.Buffer(); }

    void Write(const std::vector<Data>& records) { own.Write(records); }

    // Steps the planner until it reaches a state (true) or maxSteps pass.
    bool RunUntil(int state, long maxSteps = 1000000)
    {
        for (long i = 0; i < maxSteps; ++i)
            if (planner.SwitchState() == state)
                return true;
        return false;
    }

    // Steps until a plan is committed whose saved mode is the given one.
    bool RunUntilPlan(int savedPlanMode, long maxSteps = 1000000)
    {
        for (long i = 0; i < maxSteps; ++i)
            if (planner.SwitchState() == InterpRun && planner.savedPlanMode == savedPlanMode)
                return true;
        return false;
    }

    // Steps until one of the states comes, resuming at program pauses.
    int RunToEnd(long maxSteps = 1000000)
    {
        for (long i = 0; i < maxSteps; ++i) {
            const int s = planner.SwitchState();
            if (s >= InterpSignal && s != InterpPaused && s != InterpPausedMidway)
                return s;
        }
        return planner.state;
    }

    int Moves() const { return PlannerRing::MoveCalls(calls); }

    Interpolator_v1 planner;
    std::vector<Call> calls;
    bool fail = false;   // the sink reports a lost controller
    // Called with every output as the sink receives it (a controller's or an
    // operator's action inside the planner's step).
    std::function<void(const Call&)> onCall;

private:
    static bool Sink(void* user, int slot, Data* record, const double* position, bool backlash)
    {
        auto* h = static_cast<Harness*>(user);
        Call c{slot, record->type, backlash, Position9()};
        if (position != nullptr)
            c.position.CopyRaw(position);
        h->calls.push_back(c);
        if (h->onCall)
            h->onCall(c);
        return !h->fail;
    }

    PlannerRing::OwnEngine own;
};

} // namespace PlannerTest

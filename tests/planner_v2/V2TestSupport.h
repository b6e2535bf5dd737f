#pragma once
// Shared set-up of the motor-space planner tests: the default settings with
// soft limits inactive, no backlash and motor limits of 1e6 (restored
// afterwards), an installed kinematics model, one heap-allocated
// MotionInterpKin per test, runs of G-code through the shared planner driver
// in simulated time, and a small harness that steps the planner on records
// written straight into a ring, with a recording output sink.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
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
#include "kinematics/KinematicsBase.h"
#include "kinematics/KinematicsModels.h"
#include "kinematics/Kinematics_Trivial.h"
#include "motion/PlannerApi.h"
#include "motion/InterpolatorOutput.h"
#include "motion/MotionEngine.h"
#include "motion/MotionInterpKin.h"
#include "settings/SettingsStruct.h"

namespace V2Test
{

using MotionCmd::Data;
using PlannerDriver::OutputEntry;
using PlannerDriver::RunOptions;
using PlannerDriver::RunResult;
using PlannerRing::Call;
using PlannerRing::CountType;
using PlannerRing::Records;
using PlannerRing::ResetInterpreter;

constexpr double kCycle = 0.001;

inline std::string Fixture(const std::string& name)
{
    return TestSupport::ReadAll(TestSupport::FixturePath("planner_v2", name));
}

// The motor limits of every motor.
inline void SetMotorLimits(double speed, double acceleration, double deceleration)
{
    for (int i = 0; i < 9; ++i) {
        gSettings.motorMaxSpeed[i] = speed;
        gSettings.motorMaxAcceleration[i] = acceleration;
        gSettings.motorMaxDeceleration[i] = deceleration;
    }
}

// A path acceleration measured from the outputs against its limit: the
// stage moves along chords between the plan's points, so where a curve
// begins or ends the speed measured from chord to chord changes by a little
// more than rounding.
inline double Allowed(double limit)
{
    return limit * (1 + 1e-3) + 1e-8 / (kCycle * kCycle);
}

// The move outputs of a run (time and position), in order.
struct Step
{
    double time;
    Position9 position;
    int line;
};

inline std::vector<Step> Steps(const RunResult& r)
{
    std::vector<Step> out;
    for (const OutputEntry& e : r.outputs)
        if (PlannerRing::IsPeriod(e))
            out.push_back(Step{e.time, e.position, e.line});
    return out;
}

// Path (XYZ) speed of the step ending at i.
inline double StepSpeed(const std::vector<Step>& s, size_t i, const Position9& start)
{
    const Position9& a = i > 0 ? s[i - 1].position : start;
    const Position9& b = s[i].position;
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z)) / kCycle;
}

// The slowest step between two machine times (steps whose end lies inside).
inline double MinSpeedBetween(const std::vector<Step>& s, double t0, double t1)
{
    double best = 1e300;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i].time > t0 && s[i].time < t1)
            best = std::fmin(best, StepSpeed(s, i, s[0].position));
    return best;
}

// The software take-up after X reverses at top: the time of the first entry
// (of those keep accepts) below top and of the first one amount below it;
// -1 where the motion never gets there.
template <typename Entry, typename Keep>
std::pair<double, double> TakeUpWindow(const std::vector<Entry>& entries, double top, double amount, Keep keep)
{
    double from = -1, to = -1;
    bool turned = false;
    for (const Entry& e : entries) {
        if (!keep(e))
            continue;
        turned = turned || e.position.x >= top - 1e-9;
        if (turned && from < 0 && e.position.x < top - 1e-9)
            from = e.time;
        if (from >= 0 && to < 0 && e.position.x <= top - amount + 1e-9)
            to = e.time;
    }
    return {from, to};
}

class V2TestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlannerRing::LoadPlannerSettings();
        gSettings.motorBacklashType = 0;
        SetMotorLimits(1e6, 1e6, 1e6);
        Interpreter::InitCodeTables();
        ResetInterpreter();
        ReplaceKinematics(new Kinematics_Trivial);
        kin = std::make_unique<MotionInterpKin>();
    }

    void TearDown() override
    {
        kin.reset();
        ReplaceKinematics(nullptr);
        MachineFixture::ReleaseInterpreter();
        saved.Restore();
    }

    // A run of the program through the motor-space planner.
    RunResult Run(const std::string& program, RunOptions options = {})
    {
        options.planner = kin.get();
        options.keepOutputs = true;
        return PlannerDriver::RunText(program, options);
    }

    // The same through the first planner.
    static RunResult RunV1(const std::string& program, RunOptions options = {})
    {
        options.planner = nullptr;
        options.keepOutputs = true;
        return PlannerDriver::RunText(program, options);
    }

    Interpolator_v2& P() { return kin->planner; }

    MachineFixture::SavedMachineGlobals saved;
    std::unique_ptr<MotionInterpKin> kin;
};

// ---------------------------------------------------------------- ring harness

// A motion engine with its ring and a machine state; the planner's output
// goes to a recording sink, which releases the ring behind its progress as
// a controller does.
class Ring
{
public:
    explicit Ring(MotionInterpKin& k) : kin(k), own(&Ring::Sink, this) { kin.SetState(InterpIdle); }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    MotionCmdBuffer& Buffer() { return own.Buffer(); }
    MotionEngine& Engine() { return own.Engine(); }

    void Write(const std::vector<Data>& records) { own.Write(records); }

    // Steps until the state is reached (true) or maxSteps pass.
    bool RunUntil(int state, long maxSteps = 2000000)
    {
        for (long i = 0; i < maxSteps; ++i)
            if (kin.SwitchState() == state)
                return true;
        return false;
    }

    // Steps until a state that ends the planner's own work (program pauses
    // are resumed); returns it.
    int RunToEnd(long maxSteps = 2000000)
    {
        for (long i = 0; i < maxSteps; ++i) {
            const int s = kin.SwitchState();
            if (s == InterpPaused) {
                eng_SetCtrlPauseEnd();
                continue;
            }
            if (s >= InterpSignal && s != InterpPausedMidway)
                return s;
        }
        return kin.GetState();
    }

    int Moves() const { return PlannerRing::MoveCalls(calls); }

    std::vector<Call> calls;
    bool fail = false;        // the sink reports a lost controller
    bool releaseAll = false;  // the sink releases every record read (a broken controller)
    // Called with every output as the sink receives it (a controller's or an
    // operator's action inside the planner's step).
    std::function<void(const Call&)> onCall;

private:
    static bool Sink(void* user, int slot, Data* record, const double* position, bool backlash)
    {
        auto* h = static_cast<Ring*>(user);
        Call c{slot, record != nullptr ? record->type : 0, backlash, Position9()};
        if (position != nullptr)
            c.position.CopyRaw(position);
        h->calls.push_back(c);
        if (h->onCall)
            h->onCall(c);
        const int size = eng_GetBufferSize();
        if (h->releaseAll)
            eng_Free(eng_GetReadIdx());
        else if (slot >= 0 && size > 0)
            eng_Free((slot - 1 + size) % size);
        return !h->fail;
    }

    MotionInterpKin& kin;
    PlannerRing::OwnEngine own;
};

} // namespace V2Test

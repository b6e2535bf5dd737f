#pragma once
// What the tests of both planners share: the settings they start from, the
// machine interpreter reset to the current settings, the records of a
// program, what a run output (its periods, its records without motion, their
// order in the ring), and a motion engine and machine state of their own in
// place of the global ones while a planner's output goes to a recording sink.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MachineFixture.h"
#include "PlannerDriver.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "core/Position9.h"
#include "interp/GCodeTrace.h"
#include "interp/Interp.h"
#include "motion/InterpolatorOutput.h"
#include "motion/Interpolator_v1.h"
#include "motion/MotionEngine.h"
#include "motion/PlannerApi.h"
#include "settings/SettingsStruct.h"

namespace PlannerRing
{

// The default settings with every soft limit inactive and no backlash.
inline void LoadPlannerSettings()
{
    PlannerDriver::LoadDefaultSettings();
    for (int i = 0; i < 9; ++i) {
        gSettings.motionLimitNegAct[i] = gSettings.motionLimitPosAct[i] = 0;
        gSettings.motorLimitNegAct[i] = gSettings.motorLimitPosAct[i] = 0;
        gSettings.motorBacklash[i] = 0;
    }
}

// The machine interpreter takes the current settings.
using MachineFixture::ResetInterpreter;

// The records of a program as the interpreter makes them.
inline std::vector<MotionCmd::Data> Records(const std::string& program)
{
    Interpreter::TraceResult r = Interpreter::TraceText(program);
    EXPECT_EQ(-1, r.code) << r.errorText.toStdString();
    return std::move(r.records);
}

// The interpreter's records without motion, in order: (line, type).
inline std::vector<std::pair<int, int>> RecordsWithoutMotion(const std::string& program)
{
    std::vector<std::pair<int, int>> out;
    for (const MotionCmd::Data& d : Records(program))
        if (!d.IsMove())
            out.emplace_back(d.lineIndex, d.type);
    return out;
}

// The last programmed position of a program.
inline Position9 ProgrammedEnd(const std::string& program)
{
    Interpreter::TraceResult trace = Interpreter::TraceText(program);
    Position9 end;
    for (const MotionCmd::Data& r : trace.records)
        if (r.IsMove())
            end = r.move.position;
    return end;
}

// The program without its M7, M8 and M9 lines; the indices of those lines go
// to lines (when given).
inline std::string WithoutCoolant(const std::string& program, std::vector<int>* lines = nullptr)
{
    std::string out;
    size_t at = 0;
    for (int line = 0; at < program.size(); ++line) {
        const size_t end = program.find('\n', at);
        const std::string text = program.substr(at, end - at);
        at = end == std::string::npos ? program.size() : end + 1;
        if (text != "M7" && text != "M8" && text != "M9")
            out += text + "\n";
        else if (lines != nullptr)
            lines->push_back(line);
    }
    return out;
}

// The record types that carry motion.
inline bool IsMotion(int type)
{
    return type == MotionCmd::MoveLine || type == MotionCmd::MoveArc || type == MotionCmd::MoveTraverse;
}

// A period of motion among a run's outputs (backlash announcements aside).
inline bool IsPeriod(const PlannerDriver::OutputEntry& e)
{
    return !e.backlash && IsMotion(e.type);
}

// Where the periods of a run end, in order.
inline std::vector<Position9> Periods(const PlannerDriver::RunResult& r)
{
    std::vector<Position9> p;
    for (const PlannerDriver::OutputEntry& e : r.outputs)
        if (IsPeriod(e))
            p.push_back(e.position);
    return p;
}

// The records without motion a run output, in order: (line, type).
inline std::vector<std::pair<int, int>> OutputRecords(const PlannerDriver::RunResult& r)
{
    std::vector<std::pair<int, int>> out;
    for (const PlannerDriver::OutputEntry& e : r.outputs)
        if (!e.backlash && !IsMotion(e.type))
            out.emplace_back(e.line, e.type);
    return out;
}

// Every output is at the slot of the one before it or later in the ring.
inline void ExpectNeverBackInTheRing(const PlannerDriver::RunResult& r, int ring)
{
    for (size_t i = 1; i < r.outputs.size(); ++i) {
        const int back = (r.outputs[i - 1].slot - r.outputs[i].slot + ring) % ring;
        ASSERT_TRUE(back == 0 || back > ring / 2)
            << "output " << i << " at slot " << r.outputs[i].slot << " after slot " << r.outputs[i - 1].slot;
    }
}

// A soft stop or a negative event that comes right after the planner took a
// pause, before the pause's ramp made its first period: the ramp is planned
// again from where the motion stands, nothing goes back in the ring, and the
// records without motion before the move under way (already out) are not
// output again. run runs a program through one planner with its outputs kept;
// state reads that planner's state between two steps.
inline void ExpectHaltRightAfterAPauseSendsNoRecordTwice(
    const std::function<PlannerDriver::RunResult(const std::string&, PlannerDriver::RunOptions)>& run,
    const std::function<int(PlannerDriver::StepControl&)>& state)
{
    gSettings.motionEngineBuffer = 32;
    const std::string program = "G21 G90 G64\nM7\nM8\nG1 X60 F1200\nG1 X0\nM30\n";
    const std::vector<std::pair<int, int>> records = RecordsWithoutMotion(program);
    enum Halt { Stop, Event };
    for (Halt halt : {Stop, Event}) {
        SCOPED_TRACE(halt == Stop ? "soft stop" : "negative event");
        PlannerDriver::RunOptions options;
        options.keepOutputs = true;
        options.pauseAt = 1.0;   // at speed in the first feed move
        bool requested = false;
        options.onStep = [&](PlannerDriver::StepControl& c) {
            if (requested) {
                // The halt took effect at rest: the run ends there.
                const int st = state(c);
                if (st == InterpStopSoft || st == InterpSignal)
                    c.Finish();
                return;
            }
            // The planner has just taken the pause and planned its ramp.
            if (eng_GetCtrl() != MotionCmd::CtrlPause)
                return;
            requested = true;
            if (halt == Stop)
                eng_SetCtrlStopSoftBegin();
            else
                eng_SetCtrlAbort(0x80000001u);
        };
        const PlannerDriver::RunResult r = run(program, options);
        ASSERT_TRUE(requested);
        ASSERT_EQ(0, r.exitCode) << r.error;
        EXPECT_EQ(halt == Stop ? InterpStopSoft : InterpSignal, r.state);
        ExpectNeverBackInTheRing(r, 32);
        const std::vector<std::pair<int, int>> out = OutputRecords(r);
        ASSERT_LE(out.size(), records.size());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), records.begin()));
        EXPECT_GT(r.end.x, 10.0);
        EXPECT_LT(r.end.x, 60.0) << "came to rest on the way";
    }
}

// One output call as the sink received it.
struct Call
{
    int slot;
    int type;
    bool backlash;
    Position9 position;
};

// The calls that output motion (backlash announcements aside).
inline int MoveCalls(const std::vector<Call>& calls)
{
    int n = 0;
    for (const Call& c : calls)
        n += !c.backlash && IsMotion(c.type);
    return n;
}

// The calls of one record type (backlash announcements aside).
inline int CountType(const std::vector<Call>& calls, int type)
{
    int n = 0;
    for (const Call& c : calls)
        n += c.type == type && !c.backlash;
    return n;
}

// A motion engine with its ring and a machine state of their own in place of
// the global ones, and the planner output going to sink (with user), for the
// object's lifetime.
class OwnEngine
{
public:
    OwnEngine(InterpolatorOutputSink sink, void* user)
    {
        engine = std::make_unique<MotionEngine>();
        machine = std::make_unique<MachineState>();
        gMotionEngine = engine.get();
        gMachineState = machine.get();
        SetInterpolatorOutputSink(sink, user);
    }
    ~OwnEngine()
    {
        SetInterpolatorOutputSink(nullptr, nullptr);
        saved.Restore();
    }
    OwnEngine(const OwnEngine&) = delete;
    OwnEngine& operator=(const OwnEngine&) = delete;

    MotionEngine& Engine() { return *engine; }
    MotionCmdBuffer& Buffer() { return engine->buffer; }

    // Writes the records into the ring as given (the ring assigns their
    // slots and angles).
    void Write(const std::vector<MotionCmd::Data>& records)
    {
        for (const MotionCmd::Data& r : records)
            EXPECT_TRUE(Buffer().Write(&r));
    }

private:
    MachineFixture::SavedMachinePointers saved; // before engine and machine: restored after they end
    std::unique_ptr<MotionEngine> engine;
    std::unique_ptr<MachineState> machine;
};

} // namespace PlannerRing

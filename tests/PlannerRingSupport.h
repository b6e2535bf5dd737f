#pragma once
// What the tests of both planners share: the settings they start from, the
// machine interpreter reset to the current settings, the records of a
// program, and a motion engine and machine state of their own in place of
// the global ones while a planner's output goes to a recording sink.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PlannerDriver.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "core/Position9.h"
#include "interp/GCodeTrace.h"
#include "interp/Interp.h"
#include "motion/InterpolatorOutput.h"
#include "motion/MotionEngine.h"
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
inline void ResetInterpreter()
{
    gInterpreter.Setup(nullptr, nullptr, nullptr);
    Interpreter::ApplyRunOptions(gInterpreter.tables, 0);
    gInterpreter.transform.Clear();
}

// The records of a program as the interpreter makes them.
inline std::vector<MotionCmd::Data> Records(const std::string& program)
{
    Interpreter::TraceResult r = Interpreter::TraceText(program);
    EXPECT_EQ(-1, r.code) << r.errorText.toStdString();
    return std::move(r.records);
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
        if (!c.backlash &&
            (c.type == MotionCmd::MoveLine || c.type == MotionCmd::MoveArc || c.type == MotionCmd::MoveTraverse))
            ++n;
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
        savedEngine = gMotionEngine;
        savedMachine = gMachineState;
        engine = std::make_unique<MotionEngine>();
        machine = std::make_unique<MachineState>();
        gMotionEngine = engine.get();
        gMachineState = machine.get();
        SetInterpolatorOutputSink(sink, user);
    }
    ~OwnEngine()
    {
        SetInterpolatorOutputSink(nullptr, nullptr);
        gMotionEngine = savedEngine;
        gMachineState = savedMachine;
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
    MotionEngine* savedEngine;
    MachineState* savedMachine;
    std::unique_ptr<MotionEngine> engine;
    std::unique_ptr<MachineState> machine;
};

} // namespace PlannerRing

#pragma once
// The machine globals a test fixture replaces, kept and put back: the motion
// engine and machine state the drivers and planners reach, the settings, and
// the set-up steps the fixtures share (the test motors, the interpreter reset
// to the current settings and released at the end).

#include <memory>

#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"

namespace MachineFixture
{

// gMotionEngine and gMachineState as they were at construction, put back by
// Restore() or at the end of the object, whichever comes first.
class SavedMachinePointers
{
public:
    SavedMachinePointers() : engine(gMotionEngine), machine(gMachineState) {}
    ~SavedMachinePointers() { Restore(); }
    SavedMachinePointers(const SavedMachinePointers&) = delete;
    SavedMachinePointers& operator=(const SavedMachinePointers&) = delete;

    void Restore()
    {
        if (restored)
            return;
        restored = true;
        gMotionEngine = engine;
        gMachineState = machine;
    }

private:
    MotionEngine* engine;
    MachineState* machine;
    bool restored = false;
};

// gSettings, gMotionEngine and gMachineState as they were at construction,
// put back by Restore() or at the end of the object, whichever comes first.
class SavedMachineGlobals
{
public:
    SavedMachineGlobals() : settings(std::make_unique<SettingsStruct>(gSettings)) {}
    ~SavedMachineGlobals() { Restore(); }
    SavedMachineGlobals(const SavedMachineGlobals&) = delete;
    SavedMachineGlobals& operator=(const SavedMachineGlobals&) = delete;

    void Restore()
    {
        if (restored)
            return;
        restored = true;
        pointers.Restore();
        gSettings = *settings;
    }

    // The settings as they were at construction.
    const SettingsStruct& Settings() const { return *settings; }

private:
    SavedMachinePointers pointers;
    std::unique_ptr<SettingsStruct> settings; // large: not on the stack
    bool restored = false;
};

// The motors of the tests: a 1 ms cycle and 1000 steps per unit on every axis.
inline void SetTestMotors(SettingsStruct& s = gSettings)
{
    s.cycleTime = 0.001;
    for (int i = 0; i < 9; ++i)
        s.motorStepsPerUnit[i] = 1000.0;
}

// The machine interpreter takes the current settings, with the run options
// off and no transform.
inline void ResetInterpreter()
{
    gInterpreter.Setup(nullptr, nullptr, nullptr);
    Interpreter::ApplyRunOptions(gInterpreter.tables, 0);
    gInterpreter.transform.Clear();
}

// The machine interpreter without a transform, set up again from the current
// settings (the end of a test that reset it).
inline void ReleaseInterpreter()
{
    gInterpreter.transform.Clear();
    gInterpreter.Setup(nullptr, nullptr, nullptr);
}

} // namespace MachineFixture

/*
 * Plain C entry points through which a planner or host reaches the engine's ring, its control
 * value, the machine state and the kinematics model. The eng_ and machine_ calls take a hold on
 * the global object for that one call only, so values read by two calls may belong to different
 * moments. Ring calls pass through OnRing and machine reads through OnMachine, which adds the
 * state's lock. When the object is absent, a call does nothing or gives a neutral result (0, null
 * or false), which callers often cannot tell from a real answer.
 */
#include "motion/PlannerApi.h"

#include <cstring>
#include <mutex>
#include <string>

#include <juce_core/juce_core.h>

#include "controller/MachineState.h"
#include "core/Published.h"
#include "kinematics/KinematicsBase.h"
#include "motion/InterpolatorOutput.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"

namespace
{
// What f gives for the engine's ring, the engine held for the call; none
// without an engine.
template <typename R, typename F>
R OnRing(R none, F f)
{
    // A named local, so that the hold lasts until f has returned.
    const ExportedHold<MotionEngine> e(gMotionEngine);
    return e ? f(e->GetBuffer()) : none;
}

// What f reads from the machine state, copied under the state's lock (the
// status decoding and machine_Update write its fields on other threads);
// none without a machine state.
template <typename R, typename F>
R OnMachine(R none, F f)
{
    const ExportedHold<MachineState> m(gMachineState);
    if (!m)
        return none;
    // Taken after the hold, and so released before it: the mutex belongs to the state and must not
    // outlive it.
    std::lock_guard<PiRecursiveMutex> guard(m->lock);
    return f(*m.get());
}

// A spindle command record handed to the engine's immediate queue, which
// owns it from then on.
bool SpindleCommand(int code)
{
    const ExportedHold<MotionEngine> e(gMotionEngine);
    // Tested before the record is allocated, since without an engine no queue would take ownership
    // of it.
    if (!e)
        return false;
    auto* r = new MotionCmd::Data();
    r->type = MotionCmd::SpindleCmd;
    r->lineIndex = -1;
    r->spindleCmd.command = code;
    r->spindleCmd.direct = 0;
    e->AddImmediate(r, SwitchRecord::Source::Planner);
    // True says that the record was handed over, not that the spindle has acted on it.
    return true;
}

// Length of the name buffer of kinematics_GetName, in wide characters.
constexpr int kNameLength = 260;
} // namespace

extern "C" {

// ---------------------------------------------------------------- planner

InterpolatorOutputFn eng_GetInterpolatorOutputCB()
{
    // The hold is a temporary that serves only as a test and ends with this statement; the
    // returned function pointer keeps no engine alive.
    return ExportedHold<MotionEngine>(gMotionEngine) ? &InterpolatorOutputCB : nullptr;
}

void eng_RegisterInterpolator(MotionInterp* planner)
{
    if (const ExportedHold<MotionEngine> e{gMotionEngine})
        e->RegisterInterpolator(planner);
}

// ---------------------------------------------------------------- ring

int eng_GetBufferSize()
{
    return OnRing<int>(0, [](MotionCmdBuffer& b) { return b.GetSize(); });
}

int eng_GetBufferFull()
{
    return OnRing<int>(0, [](MotionCmdBuffer& b) { return b.GetFull(); });
}

// Without an engine this gives 0, the same as a ring with no room.
int eng_GetBufferFree()
{
    return OnRing<int>(0, [](MotionCmdBuffer& b) { return b.GetFree(); });
}

int eng_GetBufferUnread()
{
    return OnRing<int>(0, [](MotionCmdBuffer& b) { return b.GetUnread(); });
}

int eng_GetWriteIdx()
{
    return OnRing<int>(0, [](MotionCmdBuffer& b) { return b.GetWriteIdx(); });
}

int eng_GetFreeIdx()
{
    return OnRing<int>(0, [](MotionCmdBuffer& b) { return b.GetFreeIdx(); });
}

int eng_GetReadIdx()
{
    return OnRing<int>(0, [](MotionCmdBuffer& b) { return b.GetReadIdx(); });
}

MotionCmd::Data* eng_Read()
{
    return OnRing<MotionCmd::Data*>(nullptr, [](MotionCmdBuffer& b) { return b.Read(); });
}

MotionCmd::Data* eng_Peek(int slot)
{
    return OnRing<MotionCmd::Data*>(nullptr, [slot](MotionCmdBuffer& b) { return b.Peek(slot); });
}

void eng_SetReadIdx(int slot)
{
    // OnRing has to return a value of the type of its first argument, so the lambda gives a 0 that
    // nobody reads.
    OnRing(0, [slot](MotionCmdBuffer& b) {
        b.SetReadIdx(slot);
        return 0;
    });
}

void eng_Free(int slot)
{
    OnRing(0, [slot](MotionCmdBuffer& b) {
        b.Free(slot);
        return 0;
    });
}

void eng_FreeUnread()
{
    OnRing(0, [](MotionCmdBuffer& b) {
        b.FreeUnread();
        return 0;
    });
}

// ---------------------------------------------------------------- jog, spindle

unsigned eng_GetJogDir(double* speed)
{
    const ExportedHold<MotionEngine> e(gMotionEngine);
    if (!e) {
        // The speed is written here too, so that a caller that ignores the return value still
        // reads 0.0 and not an unset variable.
        if (speed != nullptr)
            *speed = 0.0;
        return 0;
    }
    return e->GetJogDir(speed);
}

double eng_GetSpindleRPM()
{
    // Only case 2 applies the direction as a factor: a spindleRpm of 1200 with a spindleDir of -1
    // gives -1200. Any setting other than 1 or 2 falls to spindleSpeed.
    return OnMachine(0.0, [](const MachineState& m) {
        switch (gSettings.displaySpindleRPM) {
        case 1: return m.spindleIdxRpm;
        case 2: return m.spindleRpm * m.spindleDir;
        default: return m.spindleSpeed;
        }
    });
}

bool eng_SpindleReverse() { return SpindleCommand(2); }
bool eng_SpindleStop() { return SpindleCommand(1); }

// ---------------------------------------------------------------- controls

int eng_GetCtrlAbort()
{
    const ExportedHold<MotionEngine> e(gMotionEngine);
    return e ? e->GetCtrlAbort() : 0;
}

void eng_SetCtrlAbort(int code)
{
    if (const ExportedHold<MotionEngine> e{gMotionEngine})
        e->SetCtrlAbort(code);
}

int eng_GetCtrl()
{
    const ExportedHold<MotionEngine> e(gMotionEngine);
    // 0 is also the control value of a job that simply runs, so it does not show whether an engine
    // exists.
    return e ? e->GetCtrl() : 0;
}

// Defines one exported function per setter. False means either no engine or a change that was
// refused; for instance PauseState::Next refuses 2 -> 0 while a program is paused.
#define BREV_CTRL_EXPORT(name)                                                                                   \
    bool eng_##name()                                                                                            \
    {                                                                                                            \
        const ExportedHold<MotionEngine> e(gMotionEngine);                                                       \
        return e && e->name();                                                                                   \
    }

// SetCtrlPauseEnd is absent from this list because its export goes through ResumePause instead of
// the plain setter.
BREV_CTRL_EXPORT(SetCtrlPauseBegin)
BREV_CTRL_EXPORT(SetCtrlPause)
BREV_CTRL_EXPORT(SetCtrlPauseNone)
BREV_CTRL_EXPORT(SetCtrlStopSoftBegin)
BREV_CTRL_EXPORT(SetCtrlStopSoft)
BREV_CTRL_EXPORT(SetCtrlStopSoftNone)
BREV_CTRL_EXPORT(SetCtrlStopHardBegin)
BREV_CTRL_EXPORT(SetCtrlStopHard)
BREV_CTRL_EXPORT(SetCtrlStopHardNone)

#undef BREV_CTRL_EXPORT

// A host's resume is the operator's: the spindle and coolant switched at the
// pause are set back first.
bool eng_SetCtrlPauseEnd()
{
    const ExportedHold<MotionEngine> e(gMotionEngine);
    // In PauseState a resume asked of a held program leaves the control value at 2, and only
    // ResumeDone moves it to 3, so eng_GetCtrl may still give 2 after this returned true.
    return e && e->ResumePause();
}

// ---------------------------------------------------------------- machine state

void machine_Update()
{
    if (const ExportedHold<MachineState> m{gMachineState})
        m->Update();
}

int machine_GetControllerType()
{
    return OnMachine(0, [](const MachineState& m) { return static_cast<int>(m.controllerType); });
}

int machine_GetControllerSerial()
{
    return OnMachine(0, [](const MachineState& m) { return static_cast<int>(m.serial); });
}

int machine_GetControllerVersion()
{
    return OnMachine(0, [](const MachineState& m) { return static_cast<int>(m.firmwareVersion); });
}

bool machine_IsControllerBufferAvailable()
{
    return OnMachine(false, [](const MachineState& m) { return m.bufferAvailable > 0; });
}

bool machine_IsControllerBufferEmpty()
{
    // Without a machine state this is false, as is the call above: neither room nor empty is
    // reported.
    return OnMachine(false, [](const MachineState& m) { return m.bufferEmpty != 0; });
}

// ---------------------------------------------------------------- kinematics

int kinematics_GetName(wchar_t* name)
{
    if (name == nullptr)
        return 0;
    std::string text;
    // The callback can get a null model, hence the test inside. The name is copied into text
    // there, so the model is not touched once the callback has ended.
    const bool haveModel = WithKinematics([&](KinematicsBase* k) {
        if (k == nullptr)
            return false;
        text = GetKinematicsName(k);
        return true;
    });
    // The caller's buffer is left as it was in this case.
    if (!haveModel)
        return 0;
    // At most 259 characters, so that the text always ends in a zero.
    const juce::String wide = juce::String::fromUTF8(text.c_str());
    int i = 0;
    for (auto p = wide.getCharPointer(); !p.isEmpty() && i < kNameLength - 1; ++i)
        name[i] = static_cast<wchar_t>(p.getAndAdvance());
    // Fills the whole rest, not just one terminator: a three-letter name takes slots 0 to 2 and
    // zeros go into 3 to 259. The caller's buffer must therefore hold 260 wide characters whatever
    // the name's length, and the return value is that size, not the length of the text.
    for (; i < kNameLength; ++i)
        name[i] = 0;
    return kNameLength;
}

int kinematics_GetIdx()
{
    return KinematicsGetId();
}

bool kinematics_Forward(const double* motor, double* axis)
{
    if (motor == nullptr || axis == nullptr)
        return false;
    return KinematicsForward(motor, axis);
}

bool kinematics_Inverse(const double* axis, double* motor)
{
    if (axis == nullptr || motor == nullptr)
        return false;
    return KinematicsInverse(axis, motor);
}

int kinematics_Limits(double* a, double* b, double* c, double* d)
{
    // 0 stands both for no model and for a model whose Limits gives false.
    return WithKinematics([&](KinematicsBase* k) { return k != nullptr && k->Limits(a, b, c, d) ? 1 : 0; });
}

} // extern "C"

/*
 * Exposes the motion engine, the machine state and the kinematics functions as flat C calls. Each
 * engine and machine call looks up its global anew and tests it for null, so callers hold no
 * handle. Ring calls go through one helper and spindle calls through another that builds a record
 * for the engine. None of these functions takes a lock itself.
 */
#include "motion/BrevanticApi.h"

#include <cstring>
#include <string>

#include "controller/MachineState.h"
#include "kinematics/KinematicsBase.h"
#include "motion/MotionEngine.h"

namespace
{
// The ring lives inside the engine, so the pointer is good only as long as that engine; callers
// fetch it for one call and do not keep it.
MotionCmdBuffer* Ring()
{
    return gMotionEngine != nullptr ? &gMotionEngine->buffer : nullptr;
}
} // namespace

extern "C" {

int eng_GetBufferSize() { MotionCmdBuffer* b = Ring(); return b != nullptr ? b->GetSize() : 0; }
int eng_GetBufferFull() { MotionCmdBuffer* b = Ring(); return b != nullptr ? b->GetFull() : 0; }
int eng_GetBufferFree() { MotionCmdBuffer* b = Ring(); return b != nullptr ? b->GetFree() : 0; }
int eng_GetBufferUnread() { MotionCmdBuffer* b = Ring(); return b != nullptr ? b->GetUnread() : 0; }
int eng_GetWriteIdx() { MotionCmdBuffer* b = Ring(); return b != nullptr ? b->GetWriteIdx() : 0; }
int eng_GetFreeIdx() { MotionCmdBuffer* b = Ring(); return b != nullptr ? b->GetFreeIdx() : 0; }
int eng_GetReadIdx() { MotionCmdBuffer* b = Ring(); return b != nullptr ? b->GetReadIdx() : 0; }
MotionCmd::Data* eng_Read() { MotionCmdBuffer* b = Ring(); return b != nullptr ? b->Read() : nullptr; }
MotionCmd::Data* eng_Peek(int slot) { MotionCmdBuffer* b = Ring(); return b != nullptr ? b->Peek(slot) : nullptr; }

void eng_SetReadIdx(int slot)
{
    if (MotionCmdBuffer* b = Ring())
        b->SetReadIdx(slot);
}

void eng_Free(int slot)
{
    if (MotionCmdBuffer* b = Ring())
        b->Free(slot);
}

void eng_FreeUnread()
{
    if (MotionCmdBuffer* b = Ring())
        b->FreeUnread();
}

int eng_GetCtrl() { return gMotionEngine != nullptr ? gMotionEngine->GetCtrl() : 0; }

// The signed code is passed bit for bit: -1 comes out as 0xFFFFFFFF, and eng_SetCtrlAbort turns
// that back into -1.
uint32_t eng_GetCtrlAbort()
{
    return gMotionEngine != nullptr ? static_cast<uint32_t>(gMotionEngine->GetCtrlAbort()) : 0u;
}

void eng_SetCtrlAbort(uint32_t code)
{
    if (gMotionEngine != nullptr)
        gMotionEngine->SetCtrlAbort(static_cast<int>(code));
}

// The null test short-circuits, so false means either that there is no engine or that the engine
// refused the change.
bool eng_SetCtrlPauseBegin() { return gMotionEngine != nullptr && gMotionEngine->SetCtrlPauseBegin(); }
bool eng_SetCtrlPause() { return gMotionEngine != nullptr && gMotionEngine->SetCtrlPause(); }
bool eng_SetCtrlPauseEnd() { return gMotionEngine != nullptr && gMotionEngine->SetCtrlPauseEnd(); }
bool eng_SetCtrlPauseNone() { return gMotionEngine != nullptr && gMotionEngine->SetCtrlPauseNone(); }
bool eng_SetCtrlStopSoftBegin() { return gMotionEngine != nullptr && gMotionEngine->SetCtrlStopSoftBegin(); }
bool eng_SetCtrlStopSoft() { return gMotionEngine != nullptr && gMotionEngine->SetCtrlStopSoft(); }
bool eng_SetCtrlStopSoftNone() { return gMotionEngine != nullptr && gMotionEngine->SetCtrlStopSoftNone(); }
bool eng_SetCtrlStopHardBegin() { return gMotionEngine != nullptr && gMotionEngine->SetCtrlStopHardBegin(); }
bool eng_SetCtrlStopHard() { return gMotionEngine != nullptr && gMotionEngine->SetCtrlStopHard(); }
bool eng_SetCtrlStopHardNone() { return gMotionEngine != nullptr && gMotionEngine->SetCtrlStopHardNone(); }

uint32_t eng_GetJogDir(double* speed)
{
    if (gMotionEngine == nullptr) {
        // Set even on this early return, so the caller does not read an uninitialised speed.
        if (speed != nullptr)
            *speed = 0.0;
        return 0;
    }
    return gMotionEngine->GetJogDir(speed);
}

namespace
{
// Allocates a record and hands it to AddImmediate, after which it is neither used nor deleted
// here. The result 1 tells only that it was handed over, not that the command ran.
int SpindleCommand(int command)
{
    MotionEngine* e = gMotionEngine;
    if (e == nullptr)
        return 0;
    auto* r = new MotionCmd::Data();
    r->type = MotionCmd::SpindleCmd;
    r->lineIndex = -1;
    r->spindleCmd.command = command;
    r->spindleCmd.direct = 0;
    e->AddImmediate(r);
    return 1;
}
} // namespace

int eng_SpindleStop() { return SpindleCommand(1); }
int eng_SpindleReverse() { return SpindleCommand(2); }

void eng_RegisterInterpolator(MotionInterp* planner)
{
    // Only the engine is tested; a null planner is passed on because it is a valid request.
    if (gMotionEngine != nullptr)
        gMotionEngine->RegisterInterpolator(planner);
}

void machine_Update()
{
    if (gMachineState != nullptr)
        gMachineState->Update();
}

int machine_GetControllerType() { return gMachineState != nullptr ? gMachineState->controllerType : 0; }
int machine_GetControllerSerial() { return gMachineState != nullptr ? gMachineState->serial : 0; }
int machine_GetControllerVersion() { return gMachineState != nullptr ? gMachineState->firmwareVersion : 0; }
bool machine_IsControllerBufferAvailable() { return gMachineState != nullptr && gMachineState->bufferAvailable > 0; }
// False also when there is no machine state, so false alone does not prove that the controller
// still holds data.
bool machine_IsControllerBufferEmpty() { return gMachineState != nullptr && gMachineState->bufferEmpty != 0; }

bool kinematics_Forward(const double motor[9], double axis[9]) { return KinematicsForward(motor, axis); }
bool kinematics_Inverse(const double axis[9], double motor[9]) { return KinematicsInverse(axis, motor); }
int kinematics_GetIdx() { return KinematicsGetId(); }

int kinematics_GetName(wchar_t* name)
{
    constexpr int kLength = 260;
    if (name == nullptr)
        return 0;
    // Clears all 260 elements whatever the name's length, so the caller's array must hold at least
    // that many. The zeros also end a shorter name: five characters fill indices 0 to 4, and 5 to
    // 259 stay zero.
    std::memset(name, 0, sizeof(wchar_t) * kLength);
    const std::string text = KinematicsGetName();
    const juce::String wide = juce::String::fromUTF8(text.c_str());
    int i = 0;
    for (auto p = wide.getCharPointer(); !p.isEmpty() && i < kLength; ++i)
        name[i] = static_cast<wchar_t>(p.getAndAdvance());
    return kLength;
}

bool kinematics_Limits(double* a, double* b, double* c, double* d)
{
    // The model handed to the callback can be null, so it is tested before Limits is called.
    return WithKinematics([&](KinematicsBase* k) { return k != nullptr && k->Limits(a, b, c, d); });
}

} // extern "C"

#include "motion/BrevanticApi.h"

#include "motion/MotionEngine.h"

namespace
{
MotionCmdBuffer* Ring()
{
    return gMotionEngine != nullptr ? &gMotionEngine->buffer : nullptr;
}

int SpindleCommand(int command)
{
    if (gMotionEngine == nullptr)
        return 0;
    auto* r = new MotionCmd::Data();
    r->type = MotionCmd::SpindleCmd;
    r->lineIndex = -1;
    r->spindleCmd.command = command;
    r->spindleCmd.direct = 0;
    gMotionEngine->AddImmediate(r);
    return 1;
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

uint32_t eng_GetCtrlAbort()
{
    return gMotionEngine != nullptr ? static_cast<uint32_t>(gMotionEngine->GetCtrlAbort()) : 0u;
}

void eng_SetCtrlAbort(uint32_t code)
{
    if (gMotionEngine != nullptr)
        gMotionEngine->SetCtrlAbort(static_cast<int>(code));
}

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
        if (speed != nullptr)
            *speed = 0;
        return 0;
    }
    return gMotionEngine->GetJogDir(speed);
}

int eng_SpindleStop() { return SpindleCommand(1); }
int eng_SpindleReverse() { return SpindleCommand(2); }

} // extern "C"

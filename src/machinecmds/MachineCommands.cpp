#include "machinecmds/MachineCommands.h"

#include "app/Command.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "motion/MotionEngine.h"

void On_Machine_EmergencyStop()
{
    MachineState* ms = gMachineState;
    if (ms == nullptr)
        return;
    MotionEngine* engine = gMotionEngine;
    const int ctrl = engine != nullptr ? engine->GetCtrl() : MotionCmd::CtrlNone;
    ms->SetStop(ctrl <= MotionCmd::CtrlStopSoft);
}

namespace
{
void FollowUp(MotionEngine::CompletionCallback self)
{
    PostToMessageThread([self] {
        if (gCommand != nullptr)
            gCommand->Refresh();
        MotionEngine* engine = gMotionEngine;
        if (engine == nullptr)
            return;
        const int remaining = engine->GetRepeatCount();
        if (remaining > 0)
            engine->Start(self, 0, 0, remaining, juce::String());
    });
}
} // namespace

void _MotionEngine_CB()
{
    FollowUp(&_MotionEngine_CB);
}

void _MotionEngine_CB_Reload()
{
    FollowUp(&_MotionEngine_CB_Reload);
}

#include "machinecmds/MachineCommands.h"

#include "app/Command.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"
#include "ui/view3d/GCodeLoader.h"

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
// The follow-up of a finished job: the command states (or, after a command
// that changes positions or offsets and with displayAutoReload2 set, a
// reload of the program preview while the machine is not busy, which
// refreshes them too), then the next repetition of a looped run.
void FollowUp(bool reload)
{
    PostToMessageThread([reload] {
        GCode_Loader* loader = gGCodeLoader;
        if (reload && gSettings.displayAutoReload2 != 0 && loader != nullptr && !IsMachineBusy())
            loader->Reload();
        if (gCommand != nullptr)
            gCommand->Refresh();
        MotionEngine* engine = gMotionEngine;
        if (engine == nullptr)
            return;
        const int remaining = engine->GetRepeatCount();
        if (remaining > 0)
            engine->Start(&_MotionEngine_CB, 0, 0, remaining, juce::String());
    });
}
} // namespace

void _MotionEngine_CB()
{
    FollowUp(false);
}

void _MotionEngine_CB_Reload()
{
    FollowUp(true);
}

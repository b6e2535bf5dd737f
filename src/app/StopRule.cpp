#include "app/StopRule.h"

#include "app/WindowSeam.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "motion/MotionEngine.h"
#include "motion/PauseState.h"

namespace StopRule
{
namespace
{
// The job goes on from the engine's own state: no program (a jog or manual
// input), a program that runs (started, or gone on from a pause), or a
// resume on its way that waits for no operator's answer.
bool Goes(const PauseState& pause)
{
    using Stage = PauseState::Stage;
    using Wait = PauseState::Wait;
    switch (pause.stage)
    {
        case Stage::None:
        case Stage::Running: return true;
        case Stage::Resuming: return pause.wait != Wait::Input && pause.wait != Wait::Dialog;
        default: return false;
    }
}
} // namespace

Act Decide(Control control, const Moment& now)
{
    if (now.boxKey)
    {
        // The box takes its key; only the emergency stop goes with it, and
        // only while the machine moves.
        if (control == Control::EmergencyStop && now.moves && !now.stopHeld)
            return Act::Engage;
        return Act::Nothing;
    }
    switch (control)
    {
        case Control::EmergencyStop:
            if (!now.stopHeld)
                return Act::Engage;
            return now.windowAbove ? Act::Nothing : Act::Release;
        case Control::Stop: return Act::Stop;
        case Control::Pause: return now.windowAbove ? Act::Hold : Act::Pause;
    }
    return Act::Nothing;
}

bool WindowAboveMain()
{
    return Window::IsAboveMain();
}

bool MachineMoves()
{
    // Read without a lock: a stop never waits for the controller.
    const MotionEngine* engine = gMotionEngine;
    const MachineState* machine = gMachineState;
    if (engine == nullptr || machine == nullptr || engine->GetEngineState() == MotionEngine::StateIdle)
        return false;
    const PauseState pause = engine->GetPause();
    if (pause.stage == PauseState::Stage::Held)
        return false;
    // A jog (no program) standing at its pause.
    if (pause.stage == PauseState::Stage::None && engine->GetCtrl() == MotionCmd::CtrlPause)
        return false;
    // A job that goes (a jog or manual input, a program started or gone on,
    // a resume taken up) has asked for its motion from that moment, which the
    // last status poll may not show yet: it moves, unless it waits for an
    // operator's answer (a message, a dialog, an input). A job that comes to
    // rest (pausing, stopping) moves as the controller reports it.
    if (Goes(pause) && !engine->IsDialogOpen() && engine->GetWaitInput() <= 0)
        return true;
    // The machine itself, as the last status poll published it: a speed, or
    // motion the controller holds queued. A job that waits (a program's
    // message or dialog, an input) with the machine at rest does not move.
    const MachineState::Status status = machine->ReadStatus();
    return status.speed != 0.0 || status.bufferQueued > 0;
}

Moment Now(bool boxKey)
{
    Moment now;
    now.boxKey = boxKey;
    now.windowAbove = WindowAboveMain();
    now.moves = MachineMoves();
    if (const MotionEngine* engine = gMotionEngine)
        now.stopHeld = engine->HardStopHeld();
    return now;
}
} // namespace StopRule

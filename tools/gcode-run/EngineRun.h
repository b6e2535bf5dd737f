#pragma once
// gcode-run --engine: the program runs as a job of the real motion engine (its
// thread, the interpreter, the ring and the planner) in real time, against
// the controller the settings name, connected as the program connects at
// start-up (connectionPrimaryDevice, connectionPrimarySerial,
// connectionPrimaryIP, connectionPrimaryPort; the simulated controller for a
// fresh profile). The summary is computed from the commands the controller's
// driver accepted, with the numbers of the planner run's summary, except
// "end": the position the controller reports at the end of the job (its
// motor steps / motorStepsPerUnit); "wall" is the elapsed time of the job.
//
// Operator dialogs and program dialogs are answered OK; engine alerts go to
// standard error, and an error alert makes the exit code 1. Program pauses
// resume at once; the pause, stop and override times of the options are
// machine times (executed periods x cycleTime + dwells + pauses) and act
// through the engine's controls. SIGUSR1 or SIGINT during the job gives the
// emergency stop (the program's command); a second SIGINT ends the tool.

#include <memory>

#include "PlannerDriver.h"

class SimWorkshop;

namespace Interpreter
{
class LineListCls;
}

namespace EngineRun
{

// Runs the program (its line index built) with the current settings and the
// machine interpreter as set up by the caller. The result's exitCode: 0 the
// job ended normally or by a requested stop, 1 an error alert, an emergency
// stop (state InterpStopHard) or the controller could not be connected,
// 3 machine time over options.maxTime (a soft stop, state InterpStopSoft) or
// no progress for 60 s (a hard stop, state InterpStopHard). Progress: the
// driver takes commands, the planner changes its state, or the controller
// reports another record executing or another position; a dwell's seconds
// and the wait of a requested pause are not counted. A controller that never
// reported its position leaves "end" the position last sent to it, said on
// standard error.
//
// workshop (may be null): installed on the simulated controller before the
// job; carriage (may be null): the simulator's carriage position at the end
// (unset without the simulated controller).
PlannerDriver::RunResult Run(Interpreter::LineListCls& program, const PlannerDriver::RunOptions& options,
                             std::shared_ptr<const SimWorkshop> workshop = nullptr, Position9* carriage = nullptr);

} // namespace EngineRun

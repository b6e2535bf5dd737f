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
// The peaks are measured from the positions the planner's output gave each
// accepted move (and the begin), before their rounding to motor steps, as
// the planner run measures them: a step of rounding per period is no speed
// or acceleration of the path.
//
// Operator dialogs and program dialogs are answered OK; engine alerts go to
// standard error, and an error alert makes the exit code 1. Program pauses
// resume at once; the pause, stop and override times of the options are
// machine times (executed periods x cycleTime + dwells + pauses) and act
// through the engine's controls. SIGUSR1 or SIGINT during the job gives the
// emergency stop (the program's command); a second SIGINT ends the tool.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PlannerDriver.h"

class SimWorkshop;

namespace Interpreter
{
class LineListCls;
}

namespace EngineRun
{

// What the simulated workshop runs add.
struct Extras
{
    // Installed on the simulated controller before the job (null: none).
    std::shared_ptr<const SimWorkshop> workshop;
    // Values of program dialog fields by label; other fields keep theirs.
    std::vector<std::pair<std::string, double>> dialogValues;
    // "dialog TEXT" per message dialog and "probe tripped|missed X .. W" per
    // probe move of the simulated controller go to standard output.
    bool printEvents = false;
    // Out: the simulator's carriage at the end (unset without the simulator).
    Position9 carriage;
};

// Runs the program (its line index built) with the current settings and the
// machine interpreter as set up by the caller. The result's exitCode: 0 the
// job ended normally or by a requested stop, 1 an error alert, an emergency
// stop (state InterpStopHard) or the controller could not be connected,
// 3 machine time or the job's wall time over options.maxTime (a soft stop,
// state InterpStopSoft; a script block still running is given up) or
// no progress for 60 s (a hard stop, state InterpStopHard). Progress: the
// driver takes commands, the planner changes its state, or the controller
// reports another record executing or another position; a dwell's seconds
// and the wait of a requested pause are not counted. A controller that never
// reported its position leaves "end" the position last sent to it, said on
// standard error.
PlannerDriver::RunResult Run(Interpreter::LineListCls& program, const PlannerDriver::RunOptions& options,
                             Extras* extras = nullptr);

} // namespace EngineRun

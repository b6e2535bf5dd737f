#pragma once
// A headless run of a G-code program through the real interpreter, the
// motion engine's ring and the planner (Interpolator_v1 with its limit
// checks, blending and backlash compensation), in simulated time. The
// controller is a recording stand-in installed as the planner's output sink:
//
//   - a move output (traverse, line, arc, jog) takes one cycleTime, a Delay
//     its seconds, every other record no time;
//   - Spindle and SpindleCmd records set the spindle speed the planner reads
//     back through eng_GetSpindleRPM, at once (no ramp), whichever speed
//     displaySpindleRPM selects (as set, from the index pulse, from the
//     encoder); a spindle command reverses (2) or stops (1) it. The engine's
//     immediate commands (the planner's eng_SpindleReverse and
//     eng_SpindleStop) reach it after every planner step;
//   - after each output it releases the ring behind its progress, keeping the
//     slot before the last output.
//
// It measures per axis and along the path (XYZ) the largest velocity,
// acceleration (speed growing) and deceleration (speed falling) from the
// commanded positions: velocity = change per period / cycleTime, the machine
// at rest before the first and after the last period and across dwells and
// pauses; acceleration = change of velocity / cycleTime.
//
// The run follows the engine's order: a program line is interpreted only
// while the planner is idle, or analysing with nothing unread in the ring
// (but single step's pauses not yet decided);
// records the ring refuses (full) wait in order and are written before the
// next line. Program pauses resume at once; operator pause, soft stop and
// feed override can be requested at given machine times, and so can a hard
// stop and an event code posted as a controller would.
//
// A jog run (RunJog) puts a Begin record at a start position and a Jog record
// into the ring instead of a program; the jog request the planner reads
// through eng_GetJogDir is set under the engine's jogLock by the run's jog
// events and by the step hook. The run ends when the jog has ended.
//
// Shared by the planner tests, the gcode-run tool and the planner benchmark.
// A run creates its own motion engine, machine state and (unless the caller
// hands one in) planner and puts the previous globals back afterwards;
// gSettings and gInterpreter (its tables, as the trace tool sets them up) are
// the caller's.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/MotionCmd.h"
#include "core/Position9.h"

namespace Interpreter
{
class LineListCls;
}
class MotionInterp;
class MotionInterpTrivial;
class Interpolator_v1;

namespace PlannerDriver
{

// Largest velocity, acceleration and deceleration seen on one axis or along
// the path (units per second, per second squared).
struct Peaks
{
    double v = 0;
    double a = 0;
    double d = 0;
};

// One output call as the recording controller received it.
struct OutputEntry
{
    int slot;
    int type;
    int line;
    bool backlash;
    double time;           // machine time after the call
    Position9 position;
};

// A change of the jog request at a machine time: direction bits (bit 2i axis
// i negative, 2i + 1 positive) and speed in units per second.
struct JogEvent
{
    double time;
    uint32_t bits;
    double speed;
};

// What a step hook may see and do between two planner steps.
class StepControl
{
public:
    virtual ~StepControl() = default;
    // Machine time so far.
    virtual double Time() const = 0;
    // The first planner of the run (one of its own when the caller handed
    // in another planner).
    virtual Interpolator_v1& Planner() = 0;
    // The recording controller's spindle: direction +1, -1 or 0, and rpm.
    virtual void SetSpindle(int direction, double rpm) = 0;
    // The jog request, set under the engine's jogLock.
    virtual void SetJog(uint32_t bits, double speed) = 0;
    // Ends the run after this step (exit code 0).
    virtual void Finish() = 0;
};

struct RunOptions
{
    FILE* trace = nullptr;          // trace lines (p, r, b) go here when set
    double pauseAt = -1;            // pause after the period reaching this time (< 0: never)
    double pauseResume = 0;         // ... resuming this long after standstill
    double stopAt = -1;             // soft stop after the period reaching this time
    double overrideAt = -1;         // set speedFeedOverride after the period reaching this time
    double overrideValue = 1;
    double hardStopAt = -1;         // hard stop after the period reaching this time
    double abortAt = -1;            // post abortCode as the event code after the period reaching this time
    uint32_t abortCode = 0;
    MotionInterp* planner = nullptr; // the planner to run (the caller's, reset to idle); null: a MotionInterpTrivial
    double maxTime = 86400;         // machine time limit, seconds
    long maxIdleSteps = 1000000;    // steps without output or new records before the run counts as stuck
    bool keepOutputs = false;       // fill RunResult::outputs
    bool machineInterpreter = false; // run gInterpreter itself (as the engine does) instead of a copy of it
    bool stepPauses = false;        // every line followed by a single step's pause, as in a machine run
    std::vector<JogEvent> jog;      // jog request changes, in time order (applied before the step)
    std::function<void(StepControl&)> onStep;   // called after every planner step
};

struct RunResult
{
    int exitCode = 0;               // 0 End or a requested stop or event, 1 error, 3 stuck or out of time
    int state = 0;                  // the planner's final state
    std::string error;              // the error text for exit codes 1 and 3
    double time = 0;                // steps x cycleTime + dwells + pauses
    long steps = 0;                 // move output periods
    double dwells = 0;
    double pauses = 0;
    double cycleTime = 0;
    Position9 end;                  // last commanded position
    Peaks axis[9];
    Peaks path;
    double wall = 0;                // seconds spent in the planner's SwitchState
    double firstMotionWall = -1;    // wall seconds from the run's start to the first move period (-1: none)
    long switchCalls = 0;
    bool endReached = false;        // the End record was output
    std::vector<OutputEntry> outputs;
};

// The measures of a run from the positions its controller executes, one per
// period of cycleTime seconds, into the run's peaks (per axis and along the
// path XYZ) and its end: velocity = change per period / cycleTime, the
// machine at rest before the job's start and wherever the owner settles it;
// acceleration = change of velocity / cycleTime (speed growing), deceleration
// the same with speed falling.
class PeakMeter
{
public:
    PeakMeter(RunResult& run, double cycleTime) : result(run), cycle(cycleTime) {}

    // The job starts at position (null: all 0); periods count from here.
    void Start(const double* position);
    // One period ending at position.
    void Sample(const double* position);
    // One period at rest: the velocity falls to 0.
    void Settle() { Sample(last.axis); }

private:
    void Record(Peaks& p, double v, double previous) const;

    RunResult& result;
    const double cycle;
    bool started = false;
    Position9 last;
    double lastVelocity[9] = {};
    double lastPathSpeed = 0;
};

// Runs a program (its line index built) with the current settings.
RunResult Run(Interpreter::LineListCls& program, const RunOptions& options);
// The same for a program text (lines split at "\n").
RunResult RunText(const std::string& text, const RunOptions& options);

// Runs a jog from rest at start: a Begin record and a Jog record in the ring,
// the jog request following options.jog and the step hook. Ends (exit code 0)
// once the jog has ended and the planner is analysing with nothing unread, or
// at a requested soft stop.
RunResult RunJog(const Position9& start, const RunOptions& options);

// The summary block of gcode-run ("%.6f" numbers).
std::string FormatSummary(const RunResult& result);

// Sets one settings key from its text, with the key's range rule applied.
// False with a message for an unknown key or a value that is not a number.
bool ApplySetting(const std::string& key, const std::string& value, std::string* error);

// The settings every key takes without a settings file.
void LoadDefaultSettings();

} // namespace PlannerDriver

/*
 * Runs a program or a jog through a motion planner without a machine and measures what comes out.
 * RunWith points the engine and machine globals at fresh objects, then loops: it interprets one
 * line when the planner is ready for it, steps the planner, posts the timed requests that are due
 * and acts on the planner's state. Outputs come back through the sink into RecordingController,
 * which advances simulated time, and PeakMeter turns positions into peak velocities and
 * accelerations. Because the work goes through globals, runs in one process must follow one
 * another and not overlap.
 */
#include "PlannerDriver.h"
#include "core/SafeFile.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>

#include <juce_core/juce_core.h>

#include "controller/MachineState.h"
#include "core/TextHelpers.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "motion/PlannerApi.h"
#include "motion/InterpolatorOutput.h"
#include "motion/MotionEngine.h"
#include "motion/MotionInterp.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

namespace PlannerDriver
{

namespace
{
// Indexed like the nine values of a position, so the order here has to match the order of the axes
// there.
const char* const kAxisNames = "XYZABCUVW";

// Each output of one of these types stands for one cycle of motion and advances simulated time.
// Other types are records that are executed once. Jog belongs here, or a jog run would never see
// its time move.
bool IsMoveType(int type)
{
    return type == MotionCmd::MoveTraverse || type == MotionCmd::MoveLine || type == MotionCmd::MoveArc ||
           type == MotionCmd::Jog;
}

// The controller stand-in: records every output in simulated time.
class RecordingController
{
public:
    // The cycle time is copied here, so a later change of the setting does not alter the time
    // scale of a run in progress. The result and the options are held by reference and must
    // outlive the controller.
    RecordingController(RunResult& r, const RunOptions& o, MotionInterp& p)
        : result(r), options(o), planner(p), cycle(gSettings.cycleTime), meter(r, cycle),
          started(std::chrono::steady_clock::now())
    {
        result.cycleTime = cycle;
    }

    // A plain function pointer for the sink; user is the controller that was registered together
    // with it.
    static bool Sink(void* user, int slot, MotionCmd::Data* record, const double* position, bool backlash)
    {
        return static_cast<RecordingController*>(user)->Take(slot, record, position, backlash);
    }

    // Built from a step count, so rounding does not add up over a long run. With a cycle of 0.001
    // s, 1000 steps, 0.5 s of dwells and 0.25 s of pauses give 1.75 s.
    double Time() const { return result.steps * cycle + result.dwells + result.pauses; }

    // Time passes with the machine at rest.
    void Rest(double seconds)
    {
        // The velocity has to fall to 0 even when no time is added, so this comes before the test.
        Settle();
        if (seconds > 0)
            result.pauses += seconds;
    }

    // The machine is at rest: its velocity falls to 0.
    void Settle() { meter.Settle(); }

    // Reached from spindle records and from the step hook. The local copy keeps the speed unsigned
    // and the direction apart, so that a reversal only has to flip the direction.
    void SetSpindle(int direction, double rpm)
    {
        spindleDirection = direction;
        spindleRpm = direction == 0 ? 0.0 : std::fabs(rpm);
        if (gMachineState == nullptr)
            return;
        // The local values above are this controller's own; the shared machine state is written
        // under its lock.
        std::lock_guard<PiRecursiveMutex> guard(gMachineState->lock);
        // The encoder and the index pulse both measure the speed as set
        // (the index pulse has no direction).
        gMachineState->spindleRpm = spindleRpm;
        gMachineState->spindleIdxRpm = spindleRpm;
        // Reduced to -1, 0 or 1 because it multiplies the speed below: direction -1 at 1200 rpm
        // gives a speed of -1200 while spindleRpm stays 1200.
        gMachineState->spindleDir = static_cast<int8_t>(direction > 0 ? 1 : direction < 0 ? -1 : 0);
        // The speed as set, as the controller reports it: signed by direction.
        gMachineState->spindleSpeed = gMachineState->spindleDir * spindleRpm;
    }

    // RunWith compares this before and after a planner step to tell whether the step made
    // progress.
    long outputCount = 0;
    // Mode of the latest probe record, used and cleared by RunWith when the planner waits for an
    // event.
    int probeMode = 0;

private:
    bool Take(int slot, MotionCmd::Data* record, const double* position, bool backlash)
    {
        // Counted before the null test, so an output without a record still counts as progress.
        ++outputCount;
        if (record == nullptr)
            return false;
        const int type = record->type;
        if (backlash) {
            Trace('b', record, position);
        } else if (IsMoveType(type)) {
            // Wall time from construction to the first motion sample, so it includes interpreting
            // and planning up to there.
            if (result.steps == 0)
                result.firstMotionWall =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            // Raised before the trace and the stored entry take the time, so the first sample is
            // stamped one cycle after the start, not 0.
            result.steps += 1;
            meter.Sample(position);
            Trace('p', record, position);
        } else {
            Trace('r', record, position);
            switch (type) {
            case MotionCmd::Begin:
                // Gives the meter the position from which the first sample's velocity is taken.
                meter.Start(position);
                break;
            case MotionCmd::End:
                // Lets RunWith tell a program that ran to its end from one that stopped earlier.
                result.endReached = true;
                Settle();
                break;
            case MotionCmd::Delay:
                // A delay of zero or less neither brings the velocity to 0 nor adds time.
                if (record->delay.seconds > 0) {
                    Settle();
                    result.dwells += record->delay.seconds;
                }
                break;
            case MotionCmd::Probe:
                probeMode = record->probe.probeMode;
                break;
            case MotionCmd::Spindle:
                SetSpindle(record->spindle.direction, record->spindle.rpm);
                break;
            case MotionCmd::SpindleCmd:
                // Command 1 stops the spindle and command 2 reverses it at the same speed. A
                // reversal after a stop leaves it at rest, since direction and speed are both 0 by
                // then.
                if (record->spindleCmd.command == 1)
                    SetSpindle(0, 0);
                else if (record->spindleCmd.command == 2)
                    SetSpindle(-spindleDirection, spindleRpm);
                break;
            default:
                break;
            }
        }
        // Stored after the record took effect: the entry of a 2 s delay has the time at its end,
        // while its trace line above has the time at its start.
        if (options.keepOutputs) {
            OutputEntry e;
            e.slot = slot;
            e.type = type;
            e.line = record->lineIndex;
            e.backlash = backlash;
            e.time = Time();
            if (position != nullptr)
                e.position.CopyRaw(position);
            result.outputs.push_back(e);
        }
        // The controller has executed everything before this record: release
        // the ring behind it, keeping the slot before it.
        const int size = eng_GetBufferSize();
        // Adding size keeps the remainder from going negative: in a ring of 100 slots, slot 0
        // frees up to slot 99 and slot 5 up to slot 4.
        if (slot >= 0 && size > 0)
            eng_Free((slot - 1 + size) % size);
        return true;
    }

    // One text line for each output, its first letter giving the kind: a motion sample, a backlash
    // step or an executed record. Does nothing when no trace file is set.
    void Trace(char kind, const MotionCmd::Data* record, const double* position)
    {
        FILE* f = options.trace;
        if (f == nullptr)
            return;
        if (kind == 'p') {
            std::fprintf(f, "p %.6f", Time());
            for (int i = 0; i < 9; ++i)
                std::fprintf(f, " %.6f", position[i]);
            std::fputc('\n', f);
        } else if (kind == 'b') {
            // A backlash line shows the planner's own backlash values, not the position passed in.
            std::fprintf(f, "b %.6f", Time());
            for (int i = 0; i < 9; ++i)
                std::fprintf(f, " %.6f", planner.GetBacklash(i));
            std::fputc('\n', f);
        } else {
            std::fprintf(f, "r %.6f %s %d\n", Time(), MotionCmd::Typ2Str(record->type), record->lineIndex);
        }
    }

    RunResult& result;
    const RunOptions& options;
    MotionInterp& planner;
    // Must stay declared before meter, which is constructed from it; members are initialised in
    // the order of declaration.
    const double cycle;
    PeakMeter meter;
    const std::chrono::steady_clock::time_point started;
    int spindleDirection = 0;
    double spindleRpm = 0;
};

// The record is copied into the queue, so it may wait there until the ring has room. The user
// pointer has to be a deque of exactly this type.
int CollectRecord(void* user, MotionCmd::Data* record)
{
    static_cast<std::deque<MotionCmd::Data>*>(user)->push_back(*record);
    return 1;
}

// Puts the previous globals back when a run ends.
struct GlobalsGuard
{
    // These members take their values when the guard is constructed, so it has to exist before
    // RunWith changes the globals.
    MotionEngine* engine = gMotionEngine;
    MachineState* machine = gMachineState;
    double feedOverride = gSettings.speedFeedOverride;
    ~GlobalsGuard()
    {
        // The sink is cleared, not put back to an earlier one.
        SetInterpolatorOutputSink(nullptr, nullptr);
        gMotionEngine = engine;
        gMachineState = machine;
        gSettings.speedFeedOverride = feedOverride;
    }
};

// The engine's alert text for the planner's error states.
const char* StateMessage(int state)
{
    if (state == InterpSignal)
        return "Signal received but not expected.";
    return MotionEngine::PlannerErrorText(state);
}

// Gives a failed run a text even when the interpreter has none.
std::string InterpError(Interpreter::InterpCls& interp)
{
    const juce::String text = interp.GetErrorText();
    return text.isEmpty() ? std::string("Unknown error!") : text.toStdString();
}
} // namespace

// Takes the base position for the first difference; a null position means all axes at 0. The end
// is set as well, so a run without moves reports where it began.
void PeakMeter::Start(const double* position)
{
    for (int i = 0; i < 9; ++i)
        last.axis[i] = position != nullptr ? position[i] : 0.0;
    result.end = last;
    started = true;
}

void PeakMeter::Sample(const double* position)
{
    // Without a start position the first difference would be a jump from an arbitrary point and
    // give a false peak.
    if (!started)
        return;
    double v[9];
    for (int i = 0; i < 9; ++i) {
        // Velocity is the difference of two positions over one cycle: X going from 1.000 to 1.010
        // in 0.001 s gives 10 units per second.
        v[i] = (position[i] - last.axis[i]) / cycle;
        Record(result.axis[i], v[i], lastVelocity[i]);
    }
    // Only the first three axes make up the path speed. Its change is that of the magnitude, so
    // turning a corner at constant speed shows up in the axis accelerations but not in the path's.
    const double pathSpeed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    Record(result.path, pathSpeed, lastPathSpeed);
    lastPathSpeed = pathSpeed;
    for (int i = 0; i < 9; ++i) {
        lastVelocity[i] = v[i];
        last.axis[i] = position[i];
    }
    result.end = last;
}

// Files a change of velocity as acceleration when the speed grows and as deceleration otherwise.
// With a cycle of 0.001 s, going from 5 to -10 counts as an acceleration of 15000, and from 10 to
// -5 as a deceleration of 15000.
void PeakMeter::Record(Peaks& p, double v, double previous) const
{
    const double change = std::fabs(v - previous) / cycle;
    if (std::fabs(v) > p.v)
        p.v = std::fabs(v);
    if (std::fabs(v) > std::fabs(previous)) {
        if (change > p.a)
            p.a = change;
    } else if (change > p.d) {
        p.d = change;
    }
}

namespace
{
// The step hook's view of a run.
class RunControl : public StepControl
{
public:
    // The planner given here is the one RunWith creates itself, whatever options.planner holds.
    RunControl(RecordingController& c, MotionInterpTrivial& p) : controller(c), planner(p) {}
    double Time() const override { return controller.Time(); }
    Interpolator_v1& Planner() override { return planner.planner; }
    void SetSpindle(int direction, double rpm) override { controller.SetSpindle(direction, rpm); }
    void SetJog(uint32_t bits, double speed) override
    {
        if (gMotionEngine != nullptr)
            gMotionEngine->SetJogRequest(bits, speed);
    }
    // Read right after the hook returns; the loop then ends without an error.
    void Finish() override { finished = true; }

    bool finished = false;

private:
    RecordingController& controller;
    MotionInterpTrivial& planner;
};

// A program run (program set) or a jog run from jogStart.
RunResult RunWith(Interpreter::LineListCls* program, const Position9* jogStart, const RunOptions& options)
{
    RunResult result;
    GlobalsGuard guard;
    auto engine = std::make_unique<MotionEngine>();
    auto machine = std::make_unique<MachineState>();
    auto trivial = std::make_unique<MotionInterpTrivial>();
    MotionInterp* planner = options.planner != nullptr ? options.planner : trivial.get();
    // A planner passed in may still hold the state of an earlier run, and the loop interprets the
    // first line only once the planner is idle or has read everything.
    planner->SetState(InterpIdle);
    gMotionEngine = engine.get();
    gMachineState = machine.get();
    // The stand-in accepts the engine's immediate commands.
    machine->firmwareOk = 1;
    RecordingController controller(result, options, *planner);
    SetInterpolatorOutputSink(&RecordingController::Sink, &controller);
    RunControl control(controller, *trivial);
    size_t nextJog = 0;
    auto applyJog = [&]() {
        // Entries are taken in list order, so they should be sorted by time: a late one holds back
        // those behind it. The small margin makes an entry due at its exact time even if the
        // computed time is rounded slightly below it.
        while (nextJog < options.jog.size() && options.jog[nextJog].time <= controller.Time() + 1e-12) {
            engine->SetJogRequest(options.jog[nextJog].bits, options.jog[nextJog].speed);
            ++nextJog;
        }
    };

    // Records from CollectRecord, or the two of a jog run, wait here in order until flush gets
    // them into the engine's ring.
    std::deque<MotionCmd::Data> refused;
    // The machine's interpreter runs the program itself, as the engine runs
    // it (its arcs follow the curve tolerance); otherwise a copy of it does.
    std::unique_ptr<Interpreter::InterpCls> ownInterp;
    Interpreter::InterpCls* interp = &gInterpreter;
    if (!options.machineInterpreter) {
        ownInterp = std::make_unique<Interpreter::InterpCls>();
        interp = ownInterp.get();
    }
    // Declared after the queue and the interpreter, so it is destroyed before them: gInterpreter
    // outlives the run and must not keep a pointer to the queue.
    struct CallbackGuard
    {
        Interpreter::InterpCls* interp;
        ~CallbackGuard() { interp->SetProcessCallback(nullptr, nullptr); }
    } callbackGuard{interp};
    if (program != nullptr) {
        interp->SetupFrom(program, gInterpreter);
        Interpreter::ApplyRunOptions(interp->tables, options.machineInterpreter ? 1 : 3);
        if (options.machineInterpreter) {
            // Headless and in simulated time: no status line or single
            // steps, no dialogs or scripts, and the profile's files stay as
            // they are.
            interp->tables.engineRun = false;
            interp->tables.saveAtProgramEnd = false;
            interp->tables.allowDialogs = interp->tables.allowCommentCommands = interp->tables.allowScripts = false;
        }
        // The single step's pauses a machine run follows its lines with
        // (they stop only while single step is on).
        if (options.stepPauses)
            interp->tables.engineRun = true;
        interp->SetProcessCallback(&refused, &CollectRecord);
    } else if (jogStart != nullptr) {
        // A jog run has no interpreter. Begin supplies the start position and Jog the motion; no
        // End record follows, so the loop detects the end by itself.
        MotionCmd::Data begin;
        begin.type = MotionCmd::Begin;
        begin.begin.position = *jogStart;
        refused.push_back(begin);
        MotionCmd::Data jog;
        jog.type = MotionCmd::Jog;
        refused.push_back(jog);
    }

    // Writes the waiting records in order; false while the ring is full.
    auto flush = [&]() {
        while (!refused.empty()) {
            // A record leaves the queue only after the ring has taken it, so a full ring neither
            // loses nor reorders records.
            if (!engine->buffer.Write(&refused.front()))
                return false;
            refused.pop_front();
        }
        return true;
    };
    // Only notes the failure. The loop ends when its condition next sees the exit code, so a
    // caller that must skip the rest of the step has to break as well.
    auto fail = [&](int code, const std::string& text) {
        result.exitCode = code;
        result.error = text;
    };

    // ScanSubs is repeated while it returns 0; -1 is its normal end and anything else an error.
    int r = -1;
    while (program != nullptr && (r = interp->ScanSubs()) == 0) {
    }
    bool interpDone = program == nullptr;
    if (program == nullptr) {
    } else if (r != -1) {
        fail(1, InterpError(*interp));
        interpDone = true;
    } else {
        // Comes after the scan of the subroutines. If beginning the program fails, the exit code
        // keeps the main loop from starting.
        interp->StartProgram();
        if (interp->exec.Cmd_Program_Begin(-1) != 0) {
            fail(1, InterpError(*interp));
            interpDone = true;
        }
    }

    // The flags make each request go out once, although its time stays in the past for the rest of
    // the run.
    bool pauseRequested = false, pauseServed = false, stopRequested = false, overrideDone = false;
    bool hardStopRequested = false, abortPosted = false;
    bool finished = false;
    long idle = 0;
    const auto* overrideKey = SettingsKeys::FindKey("speedFeedOverride");
    while (result.exitCode == 0 && !finished) {
        // A line that made records counts as progress; one that made none
        // (a loop without motion) does not.
        bool produced = false;
        // Flush stands first so that it also runs after the last line has been interpreted, when
        // records may still be waiting. No new line is read until the queue is empty.
        if (flush() && !interpDone) {
            const int st = planner->GetState();
            // At most one line for each planner step, and only when the planner is idle or has
            // nothing left to read, so the interpreter does not run far ahead.
            if (st == InterpIdle || (st == InterpAnalyze && engine->GetBuffer().GetUnreadToPlan() == 0)) {
                const size_t waiting = refused.size();
                const int lr = interp->ProcessLine();
                produced = refused.size() > waiting;
                if (lr != 0) {
                    // The program is ended after an error too. Only a line result of -1 together
                    // with an end result of 0 is a normal finish.
                    const int e = interp->exec.Cmd_Program_End(-1, lr);
                    interpDone = true;
                    if (lr != -1 || e != 0) {
                        // The engine stops the job at an interpreter error.
                        planner->SetState(InterpStopped);
                        fail(1, InterpError(*interp));
                        break;
                    }
                }
                // Offers the new records to the ring now, so the planner step below can already
                // use them.
                flush();
            }
        }

        applyJog();
        const long before = controller.outputCount;
        // Only SwitchState is timed; interpreting, the immediate commands and the step hook stay
        // out of the figure.
        const auto t0 = std::chrono::steady_clock::now();
        int st = planner->SwitchState();
        result.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        result.switchCalls++;
        // The engine sends its immediate commands between planner steps.
        engine->SendImmediate();
        if (options.onStep) {
            options.onStep(control);
            // The hook may have changed the planner's state, so it is read again before the switch
            // below.
            st = planner->GetState();
            if (control.finished)
                break;
        }
        // Ends runs that the time limit cannot: without outputs simulated time stands still. With
        // a limit of 1000, the 1001st idle step in a row fails.
        if (controller.outputCount != before || produced) {
            idle = 0;
        } else if (++idle > options.maxIdleSteps) {
            fail(3, "No output for " + std::to_string(options.maxIdleSteps) + " steps");
            break;
        }

        const double now = controller.Time();
        // A negative time means not requested, here and for the requests below. Each goes out
        // after the first step that reaches its time.
        if (options.pauseAt >= 0 && !pauseRequested && now >= options.pauseAt) {
            eng_SetCtrlPauseBegin();
            pauseRequested = true;
        }
        if (options.stopAt >= 0 && !stopRequested && now >= options.stopAt) {
            eng_SetCtrlStopSoftBegin();
            stopRequested = true;
        }
        if (options.hardStopAt >= 0 && !hardStopRequested && now >= options.hardStopAt) {
            eng_SetCtrlStopHardBegin();
            hardStopRequested = true;
        }
        if (options.abortAt >= 0 && !abortPosted && now >= options.abortAt) {
            eng_SetCtrlAbort(options.abortCode);
            abortPosted = true;
        }
        if (options.overrideAt >= 0 && !overrideDone && now >= options.overrideAt) {
            // Limited as the settings key itself is, when the key is known. GlobalsGuard restores
            // the previous value after the run.
            gSettings.speedFeedOverride =
                overrideKey != nullptr ? SettingsKeys::LimitDouble(*overrideKey, options.overrideValue)
                                       : options.overrideValue;
            overrideDone = true;
        }
        if (now > options.maxTime) {
            fail(3, "Machine time over the limit");
            break;
        }

        // All three conditions are needed: records still in the queue or unread in the ring mean
        // the jog is not over.
        if (jogStart != nullptr && st == InterpAnalyze && eng_GetBufferUnread() == 0 && refused.empty()) {
            // The jog has ended.
            finished = true;
            break;
        }
        switch (st) {
        case InterpPaused:
        case InterpPausedMidway:
            // The first pause after the request rests for the set time. Other pauses, such as the
            // program's own, are resumed without time passing.
            if (pauseRequested && !pauseServed) {
                controller.Rest(options.pauseResume);
                pauseServed = true;
            }
            eng_SetCtrlPauseEnd();
            break;
        case InterpStopped:
            // Stopping is the normal outcome once the End record has been executed.
            if (!result.endReached)
                fail(1, "Stopped before the end of the program");
            finished = true;
            break;
        case InterpStopSoft:
        case InterpStopHard:
            // A stop asked for in the options ends the run without an error.
            if (!stopRequested && !hardStopRequested)
                fail(1, "Stopped");
            finished = true;
            break;
        case InterpWaitEvent: {
            if (abortPosted) {
                // The posted event took effect; the engine would handle it.
                finished = true;
                break;
            }
            // No controller event comes: a probe that may miss goes on from
            // where it stopped, one that must trip is an error.
            const int mode = controller.probeMode;
            // Cleared so that a later wait with another cause is not taken for this probe.
            controller.probeMode = 0;
            if (mode == 3 || mode == 5) {
                // Whatever was made ahead of the probe's outcome is dropped from both the ring and
                // the queue before the program begins again; leftovers would otherwise run ahead
                // of the new records.
                planner->SetState(InterpIdle);
                eng_FreeUnread();
                refused.clear();
                if (interp->exec.Cmd_Program_Begin(-1) != 0) {
                    fail(1, InterpError(*interp));
                    break;
                }
            } else if (mode == 1 || mode == 2 || mode == 4) {
                planner->SetState(InterpErrProbe);
                fail(1, StateMessage(InterpErrProbe));
            } else {
                planner->SetState(InterpStopped);
                fail(1, "Controller event not simulated");
            }
            break;
        }
        case InterpSignal:
            // After a posted abort this state is the expected end, not an error.
            if (abortPosted) {
                finished = true;
                break;
            }
            fail(1, StateMessage(st));
            break;
        case InterpErrZeroSpeed:
        case InterpErrLimit:
        case InterpErrSync:
        case InterpErrConnection:
        case InterpErrNoPosition:
        case InterpErrProbe:
            fail(1, StateMessage(st));
            break;
        default:
            break;
        }
    }
    // Also done after a failure or a stop in mid-motion, so the last velocity is always brought to
    // 0.
    controller.Settle();
    result.state = planner->GetState();
    result.time = controller.Time();
    return result;
}
} // namespace

RunResult Run(Interpreter::LineListCls& program, const RunOptions& options)
{
    return RunWith(&program, nullptr, options);
}

RunResult RunJog(const Position9& start, const RunOptions& options)
{
    return RunWith(nullptr, &start, options);
}

RunResult RunText(const std::string& text, const RunOptions& options)
{
    Interpreter::LineListCls list;
    list.LoadFromMemory(text.c_str(), static_cast<int>(text.size()));
    // The index is built after loading and before the run uses the list.
    list.BuildIndex();
    return Run(list, options);
}

// The limits printed beside the peaks are read from gSettings at this moment, so call it before
// the settings change from those of the run.
std::string FormatSummary(const RunResult& r)
{
    std::string out;
    char line[512];
    std::snprintf(line, sizeof(line), "time %.6f\nsteps %ld\nstate %d %s\nend", r.time, r.steps, r.state,
                  InterpStateName(r.state));
    out += line;
    for (int i = 0; i < 9; ++i) {
        std::snprintf(line, sizeof(line), " %.6f", r.end.axis[i]);
        out += line;
    }
    out += "\n";
    for (int i = 0; i < 9; ++i) {
        const Peaks& p = r.axis[i];
        std::snprintf(line, sizeof(line), "axis %c v %.6f vlimit %.6f a %.6f alimit %.6f d %.6f dlimit %.6f\n",
                      kAxisNames[i], p.v, gSettings.motorMaxSpeed[i], p.a, gSettings.motorMaxAcceleration[i], p.d,
                      gSettings.motorMaxDeceleration[i]);
        out += line;
    }
    std::snprintf(line, sizeof(line), "path v %.6f vlimit %.6f a %.6f alimit %.6f d %.6f dlimit %.6f\n", r.path.v,
                  gSettings.motionMaxSpeed, r.path.a, gSettings.motionMaxAcceleration, r.path.d,
                  gSettings.motionMaxDeceleration);
    out += line;
    // Real time, which differs between runs of the same program; leave it out when comparing
    // summaries.
    std::snprintf(line, sizeof(line), "wall %.6f\n", r.wall);
    out += line;
    return out;
}

// Finds the key's descriptor and writes the value straight into gSettings at its offset. A refused
// value leaves the setting as it was and returns false, with the reason in error if one was
// passed.
bool ApplySetting(const std::string& key, const std::string& value, std::string* error)
{
    const SettingsKeys::KeyDesc* d = SettingsKeys::FindKey(key);
    auto refuse = [&](const std::string& text) {
        if (error != nullptr)
            *error = text;
        return false;
    };
    if (d == nullptr || d->special != SettingsKeys::Special::None || d->rule == SettingsKeys::Rule::Computed)
        return refuse("Unknown settings key: " + key);
    // The offset counts bytes, hence the char pointer; the descriptor's kind then decides the type
    // written there.
    char* base = reinterpret_cast<char*>(&gSettings) + d->offset;
    if (d->kind == SettingsKeys::Kind::Text) {
        CopyToWide(reinterpret_cast<wchar_t*>(base), d->capacity, d->maxChars, juce::String::fromUTF8(value.c_str()));
        return true;
    }
    if (d->kind != SettingsKeys::Kind::Int && d->kind != SettingsKeys::Kind::Double)
        return refuse("Settings key not settable here: " + key);
    const char* text = value.c_str();
    const char* end = text;
    const double number = StrToDouble(text, &end);
    // Refuses text with no number, text with anything after it, such as 12mm, and infinite or
    // undefined values.
    if (end == text || *end != '\0' || !std::isfinite(number))
        return refuse("Not a number for " + key + ": " + value);
    if (d->kind == SettingsKeys::Kind::Int) {
        // The range is tested before the cast, because converting a double that does not fit an
        // int is undefined. 3.0 is accepted as 3, and 3.5 is refused.
        if (number != std::floor(number) || std::fabs(number) > 2147483647.0)
            return refuse("Not an integer for " + key + ": " + value);
        *reinterpret_cast<int*>(base) = SettingsKeys::LimitInt(*d, static_cast<int>(number));
    } else {
        *reinterpret_cast<double*>(base) = SettingsKeys::LimitDouble(*d, number);
    }
    return true;
}

void LoadDefaultSettings()
{
    const juce::File folder = CreateFreshFolder("planner-defaults");
    {
        // A store without a file: every key takes its default.
        MySettings store(folder.getChildFile("Settings.settings"), "Settings");
        store.readOnly = true;
        // LoadSettings works through the global store, so the temporary one takes its place. The
        // old pointer goes back before the temporary store is destroyed.
        MySettings* saved = gMySettings;
        gMySettings = &store;
        LoadSettings();
        gMySettings = saved;
    }
    // Outside the inner block, so the store is already gone when its folder is deleted.
    folder.deleteRecursively();
}

} // namespace PlannerDriver

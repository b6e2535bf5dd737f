#pragma once
// Where a running program's pause stands: one value. The engine keeps it in
// one atomic word (readers on any thread take a copy without a lock) and
// changes it only through PauseState::Next, one event at a time, under the
// engine's control lock, together with the control value where an event
// moves that too. Every setter of the control value passes its change
// through Next as the event of that change (CtrlEvent). Every road that asks
// where the pause is (the command states, the status line, the jog and
// manual-input gates, the switches' refusal, the pipe's "ispause") reads
// this value.
//
// A manual job (a jog from idle) has none of it: its stage is None and its
// pause goes on at once.
//
// The stages, with the control value (a MotionCmd::Ctrl) that goes with them:
//
//   None      no program runs (idle, a jog from idle, the end of a job)
//   Running   0; 3 while the planner has still to go on (a resume done,
//             code or a jog given at the program's stop). The job owns the
//             spindle and the coolant, but while code or a jog given at its
//             stop runs (code Given): that is the operator's.
//   Pausing   1, or 2 while the planner comes to rest; 3 when the Pause came
//             as the planner was about to go on: the planner's "go on" then
//             lands at 1 and it pauses again at once. A spindle-synchronised
//             cycle (a rigid tap) takes its pause once it has brought the tool
//             back to its start point (wait Tap).
//   Held      2, at rest: the switches are the operator's; the job's own
//             state of them stands still (jobStill).
//   Resuming  2: the resume is asked (wait Rest: the job still comes to
//             rest; wait TakeUp: at rest, the engine thread takes it up) or
//             on its way (its records go out one at a time and are waited
//             for: wait Controller, StartTime, Input, Dialog). Only once they
//             are carried out does the control value move 2 -> 3 (Running).
//             The resume of code given at a stop brings nothing back: it only
//             lets that code's motion go on.
//   Stopping  6 to 9 until the job has ended. A stop during a tap waits for
//             the tap's way out as a pause does (wait Tap); an emergency stop
//             never waits.
//
// The events against the stages are tabled at the end of src/motion/README.md.

#include <cstdint>

struct PauseState
{
    enum class Stage : uint8_t
    {
        None,
        Running,
        Pausing,
        Held,
        Resuming,
        Stopping,
    };

    // What a stage waits for.
    enum class Wait : uint8_t
    {
        None,
        Rest,        // Resuming: asked while the job still comes to rest
        TakeUp,      // Resuming: asked at rest; the engine thread takes it up
        Controller,  // Resuming: the resume's records are out; the controller carries them out
        StartTime,   // Resuming: a dwell of the resume (the spindle's start time)
        Input,       // Resuming: an input a script of the resume waits for
        Dialog,      // Resuming: a script's dialog waits for its answer
        Tap,         // Pausing, Stopping: a spindle-synchronised cycle comes out of its hole first
    };

    // Code or a jog of the operator's at a stop of the program.
    enum class Code : uint8_t
    {
        None,
        Claimed,   // it claimed the stop the program stands at and goes in (one per stop)
        Given,     // it is in the job: it runs, is paused and resumed as the operator's own, until
                   // it has run to its end (its closing pause, sent and at rest) and the program
                   // stands at its stop again; a stop of its own (its M0 or M1, a single step's
                   // stop between its lines) holds the code, not the program
    };

    Stage stage = Stage::None;
    Wait wait = Wait::None;
    Code code = Code::None;
    // At a stopping pause of the program (M0, M1 with optional pauses on, a
    // single step, the pause after code given at a stop): from the moment
    // the output sends it until the planner leaves it, or code given there
    // goes in.
    bool atStop = false;
    // The job's own spindle and coolant stand still: from the moment the job
    // first stood at rest at this pause until its resume is done (also while
    // code or a jog given at its stop runs, and through that code's own
    // pauses and resumes).
    bool jobStill = false;
    // The stop came while the job ran at 0: withdrawn before the planner
    // took it (6 -> 0), the job runs on.
    bool stopFromRun = false;

    // The events. The first group is a change of the control value by one
    // of its setters (a planner, a host, the controller's stop flag, the
    // engine); CtrlEvent names the change. The others are the operator's or
    // the engine thread's.
    enum class Event : uint8_t
    {
        Start,          // a program job leaves idle
        End,            // the job has ended

        PauseAsked,     // 0 -> 1: a pause asked of the planner (a host)
        PauseTaken,     // 0|1 -> 2: the planner holds (its own stop, or the pause asked)
        PauseWithdrawn, // 1 -> 0: a pause withdrawn before the planner took it
        PauseCleared,   // 2 -> 0: a host clears a pause the planner holds (refused while a program is paused)
        GoOn,           // 2 -> 3: a host's or a tool's own "go on" through the setter (not the resume)
        WentOn,         // 3 -> 0|1: the planner went on
        Stop,           // -> 6..9: a soft or an emergency stop, asked or taken
        StopWithdrawn,  // 6 -> 0: a soft stop withdrawn before the planner took it
        StopCleared,    // 7|8|9 -> 0: a stop the planner took, or an emergency stop, released

        Pause,          // the operator's Pause (its command, key, button, the pipe)
        Hold,           // the operator's Pause from behind another window: holds, never resumes
        Resume,         // the operator's or a host's resume
        AtRest,         // engine: control value 2, the planner paused, the controller empty
        ResumeTaken,    // engine: the resume is taken up, its records go out
        ResumeWaits,    // engine: what the resume waits for now (`wait`)
        ResumeDone,     // engine: the resume is carried out; the planner goes on
        StopSent,       // engine: the output sent a stopping pause (`codeEnd`: the one that ends the
                        // code or jog given at the stop; any other inside that code holds only the code)
        LeftStop,       // engine: the planner left its stopping pause
        Take,           // code or a jog claims the stop the program stands at
        Free,           // the claimed code or jog could not go in: the stop takes one again
        Given,          // code given at the stop is in the job, or a jog started there: go on (refused
                        // once a stop came or the program left its stop: nothing of the code runs)
        TapHold,        // engine: a tap holds the pause or stop back (`hold`)
    };

    struct Input
    {
        Event event = Event::Start;
        int from = 0;           // a control value's change
        int to = 0;             // a control value's change: the value it sets
        Wait wait = Wait::None; // ResumeWaits
        bool hold = false;      // TapHold
        bool codeEnd = false;   // StopSent: the pause that ends code or a jog given at the stop
    };

    struct Outcome;

    // The one transition function: the state after an event, given the
    // control value as it stands.
    static Outcome Next(const PauseState& now, const Input& in, int ctrl);

    // The event of a control value's change from `from` to `to` (different).
    static Input CtrlEvent(int from, int to);
    // A control value's change (an event of CtrlEvent's).
    static bool IsCtrlChange(Event e) { return e >= Event::PauseAsked && e <= Event::StopCleared; }

    // The control value a planner's "go on" (3 -> 0) lands at: 1 when a
    // Pause came meanwhile.
    static int AfterPauseEnd(const PauseState& now) { return now.stage == Stage::Pausing ? 1 : 0; }

    // The running program owns the spindle and the coolant: every stage but
    // Held (and None, no program), and but while code or a jog given at its
    // stop runs or comes to rest: that is the operator's.
    bool OwnsSwitches() const
    {
        if (stage == Stage::None || stage == Stage::Held)
            return false;
        return !(code == Code::Given && (stage == Stage::Running || stage == Stage::Pausing));
    }
    // The running program's own state of the spindle and the coolant follows
    // what reaches the machine: from its start until it is held at a pause,
    // and again once the resume is done.
    bool JobFollows() const { return stage != Stage::None && !jobStill; }
    // The machine stands paused, or is coming to rest at a pause.
    bool Paused() const { return stage == Stage::Pausing || stage == Stage::Held || stage == Stage::Resuming; }
    // A resume asked and not yet taken up by the engine thread.
    bool ResumeAsked() const { return stage == Stage::Resuming && (wait == Wait::Rest || wait == Wait::TakeUp); }
    // A resume the engine thread took up and still carries out.
    bool ResumeUnderWay() const { return stage == Stage::Resuming && !ResumeAsked(); }

    uint32_t Pack() const;
    static PauseState Unpack(uint32_t word);
    bool operator==(const PauseState& o) const { return Pack() == o.Pack(); }
    bool operator!=(const PauseState& o) const { return Pack() != o.Pack(); }

    static const char* StageName(Stage s);
    static const char* WaitName(Wait w);
    static const char* CodeName(Code c);
};

// What an event gives: the state after it, the control value after it
// (unchanged when it equals the current one), and whether it was taken
// (false: refused, nothing changes; a setter of the control value then
// returns false).
struct PauseState::Outcome
{
    PauseState next;
    int ctrl = 0;
    bool accepted = false;
};

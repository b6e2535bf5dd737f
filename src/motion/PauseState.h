#pragma once
// Where a running program's pause stands: one value. The engine keeps it in
// one atomic word (readers on any thread take a copy without a lock) and
// changes it only through PauseState::Next, one event at a time, under the
// engine's control lock, together with the control value where an event
// moves that too. Every road that asks where the pause is (the command
// states, the status line, the jog and manual-input gates, the switches'
// refusal, the pipe's "ispause") reads this value.
//
// A manual job (a jog from idle) has none of it: its stage is None and its
// pause goes on at once.
//
// The stages, with the control value (a MotionCmd::Ctrl) that goes with them:
//
//   None      no program runs (idle, a jog from idle, the end of a job)
//   Running   0; 3 while the planner has still to go on (a resume done,
//             code or a jog given at the program's stop). The job owns the
//             spindle and the coolant.
//   Pausing   1, or 2 while the planner comes to rest; 3 when the Pause came
//             as the planner was about to go on: the planner's "go on" then
//             lands at 1 and it pauses again at once. A spindle-synchronised
//             cycle (a rigid tap) takes its pause once it has brought the tool
//             back to its start point (wait Tap).
//   Held      2, at rest: the switches are the operator's; the job's own
//             state of them stands still (frozen).
//   Resuming  2: the resume is asked (wait Rest: taken up by the engine
//             thread once the job stands at rest) or on its way (its records
//             go out one at a time and are waited for: wait Controller,
//             StartTime, Input, Dialog). Only once they are carried out does
//             the control value move 2 -> 3 (Running).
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
        Rest,        // Resuming: asked; the job is still coming to rest, or the engine thread takes it up
        Controller,  // Resuming: the resume's records are out; the controller carries them out
        StartTime,   // Resuming: a dwell of the resume (the spindle's start time)
        Input,       // Resuming: an input a script of the resume waits for
        Dialog,      // Resuming: a script's dialog waits for its answer
        Tap,         // Pausing, Stopping: a spindle-synchronised cycle comes out of its hole first
    };

    Stage stage = Stage::None;
    Wait wait = Wait::None;
    // At a stopping pause of the program (M0, M1 with optional pauses on, a
    // single step, the pause after code given at a pause): from the moment
    // the output sends it until the planner leaves it.
    bool atStop = false;
    // The job stood at rest at this pause: its own spindle and coolant stand
    // still from then until the resume is done (also while code or a jog
    // given at the stop runs).
    bool frozen = false;
    // Code or a jog was taken at the stopping pause the program stands at:
    // one per stop, until the output sends the next one.
    bool taken = false;

    // The events. Ctrl: the control value was changed by one of its setters
    // (a planner, a host, the controller's stop flag); the others are the
    // operator's or the engine thread's.
    enum class Event : uint8_t
    {
        Start,        // a program job leaves idle
        End,          // the job has ended
        Ctrl,         // the control value went from `from` to `to`
        Pause,        // the operator's Pause (its command, key, button, the pipe)
        Hold,         // the operator's Pause from behind another window: holds, never resumes
        Resume,       // the operator's or a host's resume
        AtRest,       // engine: control value 2, the planner paused, the controller empty
        ResumeTaken,  // engine: the resume is taken up, its records go out
        ResumeWaits,  // engine: what the resume waits for now (`wait`)
        ResumeDone,   // engine: the resume is carried out; the planner goes on
        StopSent,     // engine: the output sent a stopping pause of the program
        LeftStop,     // engine: the planner left its stopping pause
        Take,         // code or a jog claims the stop the program stands at
        Free,         // the claimed code or jog could not go in: the stop takes one again
        Given,        // code given at the stop is in the job, or a jog started there: go on
        TapHold,      // engine: a tap holds the pause or stop back (`hold`)
    };

    struct Input
    {
        Event event = Event::Start;
        int from = 0;          // Ctrl
        int to = 0;            // Ctrl
        Wait wait = Wait::None; // ResumeWaits
        bool hold = false;     // TapHold
    };

    struct Outcome;

    // The one transition function: the state after an event, given the
    // control value as it stands.
    static Outcome Next(const PauseState& now, const Input& in, int ctrl);

    // The control value a planner's "go on" (3 -> 0) lands at: 1 when a
    // Pause came meanwhile.
    static int AfterPauseEnd(const PauseState& now) { return now.stage == Stage::Pausing ? 1 : 0; }

    // The running program owns the spindle and the coolant: every stage but
    // Held (and None, no program), and but while code or a jog given at its
    // stop runs or comes to rest again (running or pausing, its own state
    // still frozen): that is the operator's.
    bool OwnsSwitches() const
    {
        if (stage == Stage::None || stage == Stage::Held)
            return false;
        return !(frozen && (stage == Stage::Running || stage == Stage::Pausing));
    }
    // The running program's own state of the spindle and the coolant follows
    // what reaches the machine: from its start until it is held at a pause,
    // and again once the resume is done.
    bool JobFollows() const { return stage != Stage::None && !frozen; }
    // The machine stands paused, or is coming to rest at a pause.
    bool Paused() const { return stage == Stage::Pausing || stage == Stage::Held || stage == Stage::Resuming; }

    uint32_t Pack() const;
    static PauseState Unpack(uint32_t word);
    bool operator==(const PauseState& o) const { return Pack() == o.Pack(); }
    bool operator!=(const PauseState& o) const { return Pack() != o.Pack(); }

    static const char* StageName(Stage s);
    static const char* WaitName(Wait w);
};

// What an event gives: the state after it, the control value after it
// (unchanged when it equals the current one), and whether it was taken
// (false: refused, nothing changes).
struct PauseState::Outcome
{
    PauseState next;
    int ctrl = 0;
    bool accepted = false;
};

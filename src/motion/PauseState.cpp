// The pause's transition function (see PauseState.h and the table in
// src/motion/README.md).

#include "motion/PauseState.h"

#include "core/MotionCmd.h"

using namespace MotionCmd;
using Stage = PauseState::Stage;
using Wait = PauseState::Wait;
using Event = PauseState::Event;

namespace
{
bool IsStop(int c)
{
    return c >= CtrlStopSoftBegin;
}
} // namespace

PauseState::Input PauseState::CtrlEvent(int from, int to)
{
    Input in;
    in.from = from;
    in.to = to;
    if (IsStop(to))
        in.event = Event::Stop;
    else if (IsStop(from))
        in.event = from == CtrlStopSoftBegin ? Event::StopWithdrawn : Event::StopCleared;
    else if (to == CtrlPauseEnd)
        in.event = Event::GoOn;
    else if (from == CtrlPauseEnd)
        in.event = Event::WentOn;
    else if (to == CtrlPause)
        in.event = Event::PauseTaken;
    else if (to == CtrlPauseBegin)
        in.event = Event::PauseAsked;
    else
        in.event = from == CtrlPause ? Event::PauseCleared : Event::PauseWithdrawn;
    return in;
}

PauseState::Outcome PauseState::Next(const PauseState& now, const Input& in, int ctrl)
{
    Outcome out;
    out.next = now;
    out.ctrl = ctrl;
    PauseState& s = out.next;
    auto take = [&out] {
        out.accepted = true;
        return out;
    };
    auto refuse = [&] {
        out.next = now;
        out.ctrl = ctrl;
        out.accepted = false;
        return out;
    };
    // Into a stage, with the data that belongs to it.
    auto to = [&s](Stage stage, Wait wait = Wait::None) {
        s.stage = stage;
        s.wait = wait;
    };
    // A change of the control value: the value its setter sets.
    auto setTo = [&out, &in] { out.ctrl = in.to; };

    switch (in.event) {
    case Event::Start:
        s = PauseState();
        to(Stage::Running);
        return take();

    case Event::End:
        s = PauseState();
        return take();

    // ---- the control value's changes; without a program (a jog) they
    // change nothing here.
    case Event::PauseAsked:
    case Event::PauseTaken:
        setTo();
        if (now.stage == Stage::Running)
            to(Stage::Pausing);
        return take();

    case Event::PauseWithdrawn:
        // Withdrawn before the planner took it: the job runs on, a resume
        // asked meanwhile with it.
        setTo();
        if (now.stage == Stage::Pausing || (now.stage == Stage::Resuming && now.wait == Wait::Rest))
            to(Stage::Running);
        return take();

    case Event::PauseCleared:
        // A host's clear of the pause a program's planner holds would leave
        // the job standing with nothing to take its resume up: refused. The
        // resume (or a stop) is the way on. A jog's pause is cleared.
        if (now.stage != Stage::None)
            return refuse();
        setTo();
        return take();

    case Event::WentOn:
    case Event::StopCleared:
        // The planner goes on from where it is, or ends the job it stops.
        setTo();
        return take();

    case Event::GoOn:
        // The setter itself, not the resume: the job runs again with the
        // switches as they are. Code given at the stop stays the operator's.
        // A claim stands: code or a jog still going in goes in as the
        // operator's (Given), unless the program leaves its stop first
        // (LeftStop drops it).
        setTo();
        if (now.stage == Stage::Pausing || now.stage == Stage::Held || now.stage == Stage::Resuming) {
            to(Stage::Running);
            if (now.code == Code::None)
                s.jobStill = false;
        }
        return take();

    case Event::Stop:
        setTo();
        if (now.stage == Stage::None)
            return take();
        if (now.stage != Stage::Stopping) {
            s.stopFromRun = now.stage == Stage::Running && in.from == CtrlNone;
            to(Stage::Stopping);
        }
        // An emergency stop waits for nothing.
        if (in.to >= CtrlStopHardBegin)
            s.wait = Wait::None;
        return take();

    case Event::StopWithdrawn:
        // Withdrawn before the planner took it: the job runs on where it ran.
        // A stop that came at a pause stands (the planner holds there).
        if (now.stage == Stage::None) {
            setTo();
            return take();
        }
        if (now.stage != Stage::Stopping || !now.stopFromRun)
            return refuse();
        setTo();
        to(Stage::Running);
        s.stopFromRun = false;
        return take();

    // ---- the operator's and the engine thread's
    case Event::Pause:
        switch (now.stage) {
        case Stage::Running:
            if (ctrl == CtrlNone) {
                out.ctrl = CtrlPauseBegin;
                to(Stage::Pausing);
                return take();
            }
            if (ctrl == CtrlPauseEnd) {
                // The planner has still to go on: its "go on" lands at 1.
                to(Stage::Pausing);
                return take();
            }
            return refuse();
        case Stage::Pausing:
            if (ctrl == CtrlPause) {
                // Pressed again while coming to rest: the resume, taken up at rest.
                to(Stage::Resuming, Wait::Rest);
                return take();
            }
            if (ctrl == CtrlPauseEnd) {
                // Pressed again before the planner went on: it goes on.
                to(Stage::Running);
                return take();
            }
            return refuse();   // 1: the planner has not taken the pause yet
        case Stage::Held:
            // Code going in at the stop: one answer, the code goes in; its
            // motion then takes a Pause.
            if (now.code == Code::Claimed)
                return refuse();
            to(Stage::Resuming, Wait::TakeUp);
            return take();
        case Stage::Resuming:
            // The resume taken back: what it had still to send goes, its
            // waits end, the switches are free again.
            to(now.wait == Wait::Rest ? Stage::Pausing : Stage::Held);
            return take();
        case Stage::None:
        case Stage::Stopping:
            return refuse();
        }
        return refuse();

    case Event::Hold:
        // Holds what moves (a running program, one about to go on) and takes
        // a resume on its way back; never resumes.
        if (now.stage == Stage::Running || now.stage == Stage::Resuming) {
            Input pause = in;
            pause.event = Event::Pause;
            return Next(now, pause, ctrl);
        }
        return refuse();

    case Event::Resume:
        switch (now.stage) {
        case Stage::Pausing:
            if (ctrl == CtrlPauseEnd) {
                to(Stage::Running);
                return take();
            }
            to(Stage::Resuming, Wait::Rest);
            return take();
        case Stage::Held:
            if (now.code == Code::Claimed)
                return refuse();
            to(Stage::Resuming, Wait::TakeUp);
            return take();
        case Stage::Resuming:
            return take();   // on its way
        case Stage::None:
        case Stage::Running:
        case Stage::Stopping:
            return refuse();
        }
        return refuse();

    case Event::AtRest: {
        if (ctrl != CtrlPause && ctrl != CtrlNone)
            return refuse();
        const bool resumeAsked = now.stage == Stage::Resuming && now.wait == Wait::Rest;
        if (now.stage != Stage::Pausing && !resumeAsked)
            return refuse();
        s.jobStill = true;
        if (now.code == Code::Given && now.atStop) {
            // The code given at the stop has run to its end: the program
            // stands at its stop again, and a resume asked for the code ends
            // with it.
            s.code = Code::None;
            to(Stage::Held);
            return take();
        }
        if (resumeAsked)
            s.wait = Wait::TakeUp;
        else
            to(Stage::Held);
        return take();
    }

    case Event::ResumeTaken:
        if (now.stage != Stage::Resuming || now.wait != Wait::TakeUp)
            return refuse();
        s.wait = Wait::Controller;
        return take();

    case Event::ResumeWaits:
        if (!now.ResumeUnderWay() || in.wait == Wait::None || in.wait == Wait::Rest || in.wait == Wait::TakeUp ||
            in.wait == Wait::Tap)
            return refuse();
        s.wait = in.wait;
        return take();

    case Event::ResumeDone:
        // Only from a resume on its way: one taken back or stopped meanwhile
        // stays where that put it.
        if (!now.ResumeUnderWay() || (ctrl != CtrlPause && ctrl != CtrlNone))
            return refuse();
        to(Stage::Running);
        // The program's own state follows the machine again; code given at
        // its stop goes on as the operator's.
        if (now.code != Code::Given)
            s.jobStill = false;
        out.ctrl = CtrlPauseEnd;
        return take();

    case Event::StopSent:
        // A stop of the given code's own (its M0 or M1, a single step's stop
        // between its lines): the code comes to rest there and is held as at
        // a Pause in its motion; its resume lets it go on. Not a stop of the
        // program's: no code goes in there.
        if (now.code == Code::Given && !in.codeEnd)
            return take();
        s.atStop = true;
        // Sent while held, the machine at rest: the code given there (a jog
        // its Pause ended) has run to its end, and the program stands at its
        // stop again.
        if (now.code == Code::Claimed || (now.code == Code::Given && now.stage == Stage::Held))
            s.code = Code::None;
        return take();

    case Event::LeftStop:
        if (!now.atStop)
            return refuse();
        s.atStop = false;
        if (now.code == Code::Claimed) {
            // Gone on (a host's go on) before the claimed code or jog went
            // in: it is dropped, and the job's state follows the machine
            // again as after any go on.
            s.code = Code::None;
            if (now.stage == Stage::Running || now.stage == Stage::Pausing)
                s.jobStill = false;
        }
        return take();

    case Event::Take:
        if (now.stage != Stage::Held || !now.atStop || now.code != Code::None)
            return refuse();
        s.code = Code::Claimed;
        return take();

    case Event::Free:
        if (now.stage != Stage::Held || now.code != Code::Claimed)
            return refuse();
        s.code = Code::None;
        return take();

    case Event::Given:
        if (now.code != Code::Claimed)
            return refuse();
        if (now.stage == Stage::Held) {
            if (ctrl != CtrlPause && ctrl != CtrlNone)
                return refuse();
            // The program leaves its stop; it stands at one again once the
            // code has run to its end.
            to(Stage::Running);
            out.ctrl = CtrlPauseEnd;
        } else if (now.stage != Stage::Running && now.stage != Stage::Pausing) {
            // A stop came first: nothing of the code runs.
            return refuse();
        }
        // Running or pausing: a host's go on came as the code went in, and
        // the code goes in as the operator's all the same (its motion takes
        // a Pause that came meanwhile).
        s.code = Code::Given;
        s.atStop = false;
        return take();

    case Event::TapHold:
        if (now.stage != Stage::Pausing && now.stage != Stage::Stopping)
            return refuse();
        if (in.hold && now.stage == Stage::Stopping && ctrl >= CtrlStopHardBegin)
            return refuse();
        s.wait = in.hold ? Wait::Tap : Wait::None;
        return take();
    }
    return refuse();
}

uint32_t PauseState::Pack() const
{
    return static_cast<uint32_t>(stage) | static_cast<uint32_t>(wait) << 8 | static_cast<uint32_t>(code) << 16 |
           (atStop ? 1u : 0u) << 24 | (jobStill ? 1u : 0u) << 25 | (stopFromRun ? 1u : 0u) << 26;
}

PauseState PauseState::Unpack(uint32_t word)
{
    PauseState s;
    s.stage = static_cast<Stage>(word & 0xFFu);
    s.wait = static_cast<Wait>((word >> 8) & 0xFFu);
    s.code = static_cast<Code>((word >> 16) & 0xFFu);
    s.atStop = ((word >> 24) & 1u) != 0;
    s.jobStill = ((word >> 25) & 1u) != 0;
    s.stopFromRun = ((word >> 26) & 1u) != 0;
    return s;
}

const char* PauseState::StageName(Stage s)
{
    switch (s) {
    case Stage::None: return "none";
    case Stage::Running: return "running";
    case Stage::Pausing: return "pausing";
    case Stage::Held: return "held";
    case Stage::Resuming: return "resuming";
    case Stage::Stopping: return "stopping";
    }
    return "?";
}

const char* PauseState::WaitName(Wait w)
{
    switch (w) {
    case Wait::None: return "";
    case Wait::Rest: return "rest";
    case Wait::TakeUp: return "take up";
    case Wait::Controller: return "controller";
    case Wait::StartTime: return "start time";
    case Wait::Input: return "input";
    case Wait::Dialog: return "dialog";
    case Wait::Tap: return "tap";
    }
    return "?";
}

const char* PauseState::CodeName(Code c)
{
    switch (c) {
    case Code::None: return "";
    case Code::Claimed: return "claimed";
    case Code::Given: return "given";
    }
    return "?";
}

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

    switch (in.event) {
    case Event::Start:
        s = PauseState();
        to(Stage::Running);
        return take();

    case Event::End:
        s = PauseState();
        return take();

    case Event::Ctrl: {
        // A setter changed the control value (the planner, a host, the
        // controller's stop flag); the stage follows it.
        if (now.stage == Stage::None)
            return take();
        if (IsStop(in.to)) {
            if (now.stage != Stage::Stopping)
                to(Stage::Stopping);
            // An emergency stop waits for nothing.
            if (in.to >= CtrlStopHardBegin && s.wait == Wait::Tap)
                s.wait = Wait::None;
            return take();
        }
        if (now.stage == Stage::Stopping)
            return take();   // until the job has ended
        if (in.to == CtrlPauseBegin || in.to == CtrlPause) {
            if (now.stage == Stage::Running)
                to(Stage::Pausing);
            return take();
        }
        if (in.to == CtrlPauseEnd && in.from == CtrlPause && now.stage != Stage::Running) {
            // A host's or a tool's own "go on" (the setter itself, not the
            // resume): the job runs again, its switches as they are.
            to(Stage::Running);
            s.frozen = false;
            return take();
        }
        if (in.to == CtrlNone && in.from == CtrlPauseBegin) {
            // A pause withdrawn (a host) before the planner took it.
            if (now.stage == Stage::Pausing || (now.stage == Stage::Resuming && !now.frozen))
                to(Stage::Running);
            return take();
        }
        return take();
    }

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
            to(Stage::Resuming, Wait::Rest);
            return take();
        case Stage::Resuming:
            // The resume taken back: what it had still to send goes, its
            // waits end, the switches are free again.
            to(now.frozen ? Stage::Held : Stage::Pausing);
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
            to(Stage::Resuming, Wait::Rest);
            return take();
        case Stage::Resuming:
            return take();   // on its way
        case Stage::None:
        case Stage::Running:
        case Stage::Stopping:
            return refuse();
        }
        return refuse();

    case Event::AtRest:
        if (ctrl != CtrlPause && ctrl != CtrlNone)
            return refuse();
        if (now.stage == Stage::Pausing) {
            to(Stage::Held);
            s.frozen = true;
            return take();
        }
        if (now.stage == Stage::Resuming && now.wait == Wait::Rest && !now.frozen) {
            s.frozen = true;
            return take();
        }
        return refuse();

    case Event::ResumeTaken:
        if (now.stage != Stage::Resuming || now.wait != Wait::Rest || !now.frozen)
            return refuse();
        s.wait = Wait::Controller;
        return take();

    case Event::ResumeWaits:
        if (now.stage != Stage::Resuming || now.wait == Wait::Rest || in.wait == Wait::None ||
            in.wait == Wait::Rest || in.wait == Wait::Tap)
            return refuse();
        s.wait = in.wait;
        return take();

    case Event::ResumeDone:
        // Only from a resume on its way: one taken back or stopped meanwhile
        // stays where that put it.
        if (now.stage != Stage::Resuming || now.wait == Wait::Rest || (ctrl != CtrlPause && ctrl != CtrlNone))
            return refuse();
        to(Stage::Running);
        s.frozen = false;
        out.ctrl = CtrlPauseEnd;
        return take();

    case Event::StopSent:
        s.atStop = true;
        s.taken = false;
        return take();

    case Event::LeftStop:
        if (!now.atStop)
            return refuse();
        s.atStop = false;
        return take();

    case Event::Take:
        if (now.stage != Stage::Held || !now.atStop || now.taken)
            return refuse();
        s.taken = true;
        return take();

    case Event::Free:
        if (now.stage != Stage::Held || !now.taken)
            return refuse();
        s.taken = false;
        return take();

    case Event::Given:
        if (now.stage != Stage::Held || !now.taken || (ctrl != CtrlPause && ctrl != CtrlNone))
            return refuse();
        to(Stage::Running);
        out.ctrl = CtrlPauseEnd;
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
    return static_cast<uint32_t>(stage) | static_cast<uint32_t>(wait) << 8 | (atStop ? 1u : 0u) << 16 |
           (frozen ? 1u : 0u) << 17 | (taken ? 1u : 0u) << 18;
}

PauseState PauseState::Unpack(uint32_t word)
{
    PauseState s;
    s.stage = static_cast<Stage>(word & 0xFFu);
    s.wait = static_cast<Wait>((word >> 8) & 0xFFu);
    s.atStop = ((word >> 16) & 1u) != 0;
    s.frozen = ((word >> 17) & 1u) != 0;
    s.taken = ((word >> 18) & 1u) != 0;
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
    case Wait::Controller: return "controller";
    case Wait::StartTime: return "start time";
    case Wait::Input: return "input";
    case Wait::Dialog: return "dialog";
    case Wait::Tap: return "tap";
    }
    return "?";
}

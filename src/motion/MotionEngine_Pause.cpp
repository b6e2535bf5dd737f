// The job's pause and the spindle and coolant around it: the pause state's
// one transition (PauseEvent), the operator's Pause and resume, the hold once
// the job stands at rest, the resume that brings the spindle and coolant back
// to the job's state as its own codes would (run in the job, sent one record
// at a time, waited for before the planner goes on), a resume the state has
// left (taken back, stopped), a tap that holds a pause back, and the
// interpreter's read-ahead kept aside while code runs at a pause.
//
// The stages (PauseState) against the events are tabled in
// src/motion/README.md.

#include "motion/MotionEngine.h"

#include <cmath>
#include <cstdio>

#include "controller/MachineState.h"
#include "core/Published.h"
#include "core/Report.h"
#include "interp/Interp.h"
#include "interp/SystemParams.h"
#include "motion/EngineEvents.h"
#include "motion/InterpolatorOutput.h"
#include "motion/MotionInterp.h"
#include "settings/Translations.h"

using namespace MotionCmd;

namespace
{
std::string ErrorTitle()
{
    return Translate("Error").toStdString();
}

// The records a resume's code makes, in order: what reaches the controller
// outside the motion. Begin, end, positions and pauses stay out, and so does
// any motion of a script (the planner owns the motion of the paused job).
struct ResumeRecords
{
    std::deque<MotionCmd::Data>* records = nullptr;
    int moves = 0;
};

int CollectResumeRecord(void* user, MotionCmd::Data* r)
{
    auto* c = static_cast<ResumeRecords*>(user);
    switch (r->type) {
    case Begin:
    case End:
    case MotionMode:
    case SetPosition:
    case Pause:
        break;
    case MoveTraverse:
    case MoveLine:
    case MoveArc:
    case MotionCmd::Jog:
    case Probe:
        ++c->moves;
        break;
    default:
        c->records->push_back(*r);
        c->records->back().lineIndex = -1;
        break;
    }
    return 1;
}

// Set by the end of the resume code's frame (engine thread).
thread_local bool* tResumeCodeDone = nullptr;

int ResumeCodeEnd(Interpreter::InterpCls*, Interpreter::ProgramFrameCls*)
{
    if (tResumeCodeDone != nullptr)
        *tResumeCodeDone = true;
    return 0;
}
} // namespace

void MotionEngine::NotifySwitchesChanged()
{
    if (const EngineEvents* events = GetEngineEvents(); events != nullptr && events->stateChanged != nullptr)
        events->stateChanged();
}

namespace
{
std::atomic<MotionEngine::MomentHook> gMomentHook{nullptr};

// A state's unknown switches from the controller's last published report.
SwitchState WithReport(SwitchState s)
{
    double spindle = 0.0;
    uint32_t output = 0;
    if (const MachineState* ms = gMachineState) {
        const MachineState::Status status = ms->ReadStatus();
        spindle = status.spindleSpeed;
        output = status.output;
    }
    s = SwitchRecord::FillFromReport(s, spindle, output);
    s.spindleKnown = s.mistKnown = s.floodKnown = true;
    return s;
}
} // namespace

void MotionEngine::SetMomentHook(MomentHook hook)
{
    gMomentHook.store(hook);
}

void MotionEngine::AtMoment(MotionEngine& engine, Moment moment)
{
    if (const MomentHook hook = gMomentHook.load())
        hook(engine, moment);
}

// ---------------------------------------------------------------- what turns

SwitchState MotionEngine::ReportedSwitches()
{
    return WithReport(SwitchState());
}

SwitchState MotionEngine::SwitchesNow() const
{
    return WithReport(switches.Now());
}

SwitchState MotionEngine::MachineSwitches() const
{
    return WithReport(switches.Told());
}

// ---------------------------------------------------------------- the interpreter's spindle and coolant

void MotionEngine::InterpreterTakes(const SwitchState& machine, bool rpmKnown)
{
    InterpHold hold;
    auto& modal = gInterpreter.state.modal;
    modal.spindle = machine.ModalSpindle();
    // The speed that turns; a stopped spindle keeps the S given last.
    if (rpmKnown && machine.spindle != 0 && modal.spindleMode == 0)
        modal.spindleRpm = machine.rpm;
    modal.mist = machine.mist;
    modal.flood = machine.flood;
}

void MotionEngine::InterpreterTakesMachine()
{
    const SwitchState told = switches.Told();
    InterpreterTakes(WithReport(told), told.spindleKnown);
}

void MotionEngine::ConnectionReplaced()
{
    switches.Forget();
    InterpreterTakesMachine();
    NotifySwitchesChanged();
}

MotionEngine::ReadAhead MotionEngine::SetReadAheadAside(double rpm)
{
    InterpHold hold;
    auto& modal = gInterpreter.state.modal;
    ReadAhead held;
    held.spindle = modal.spindle.load();
    held.mist = modal.mist.load();
    held.flood = modal.flood.load();
    held.spindleMode = modal.spindleMode;
    held.spindleRpm = modal.spindleRpm;
    held.spindleCss = modal.spindleCss;
    held.spindleMaxSpeed = modal.spindleMaxSpeed;
    InterpreterTakesMachine();
    if (rpm >= 0.0)
        modal.spindleRpm = rpm;
    return held;
}

void MotionEngine::PutReadAheadBack(const ReadAhead& held)
{
    InterpHold hold;
    auto& modal = gInterpreter.state.modal;
    modal.spindle = held.spindle;
    modal.mist = held.mist;
    modal.flood = held.flood;
    modal.spindleMode = held.spindleMode;
    modal.spindleRpm = held.spindleRpm;
    modal.spindleCss = held.spindleCss;
    modal.spindleMaxSpeed = held.spindleMaxSpeed;
}

void MotionEngine::EndJobSwitches()
{
    // The resume's records and waits go with the job's other fields
    // (JobReset).
    PauseEvent(PauseState::Event::End);
    if (!waitShown.empty()) {
        waitShown.clear();
        Report::SetStatus("");
    }
    // The next program, manual data input, the state tab and the program's
    // parameters start from what the machine has.
    InterpreterTakesMachine();
    NotifySwitchesChanged();
}

bool MotionEngine::ReadMachineSwitches(const Interpreter::ProgramStateCls* state,
                                       Interpreter::MachineSwitchesView* view)
{
    const MotionEngine* e = gMotionEngine;
    // Inside the job the program reads its own state, read ahead.
    if (e == nullptr || state != &gInterpreter.state || InJobCall())
        return false;
    const SwitchState s = e->MachineSwitches();
    view->spindle = s.ModalSpindle();
    view->mist = s.mist;
    view->flood = s.flood;
    view->spindleKnown = s.spindleKnown;
    view->mistKnown = s.mistKnown;
    view->floodKnown = s.floodKnown;
    return true;
}

// ---------------------------------------------------------------- the one transition

bool MotionEngine::PauseEvent(const PauseState::Input& in)
{
    std::lock_guard<PiMutex> lock(ctrlLock);
    return PauseEventLocked(in);
}

bool MotionEngine::PauseEventLocked(const PauseState::Input& in)
{
    const PauseState now = GetPause();
    const int c = ctrl.load();
    const PauseState::Outcome out = PauseState::Next(now, in, c);
    if (!out.accepted)
        return false;
    // The job's state stands still from its first hold: what is switched
    // from now on is counted for the resume.
    if (!now.jobStill && out.next.jobStill)
        switches.MarkHeld();
    pauseWord.store(out.next.Pack());
    if (out.ctrl != c) {
        // The operator (or the engine) now owns the control value; a
        // setter's change says itself whose it is.
        if (!PauseState::IsCtrlChange(in.event))
            stopFromController = false;
        ctrl.store(out.ctrl);
        NoteCtrlChange(c, out.ctrl);
        NotifyCtrlChanged();
    } else if (out.next != now) {
        Wake();
        NotifySwitchesChanged();
    }
    return true;
}

bool MotionEngine::SetCtrlLocked(int from, int to)
{
    return PauseEventLocked(PauseState::CtrlEvent(from, to));
}

// ---------------------------------------------------------------- the operator's pause and resume

bool MotionEngine::OperatorPause()
{
    std::lock_guard<PiMutex> lock(ctrlLock);
    if (GetPause().stage != PauseState::Stage::None)
        return PauseEventLocked({PauseState::Event::Pause});
    // A jog's pause: nothing of the switches is the jog's.
    if (state.load() == StateIdle)
        return false;
    const int c = ctrl.load();
    const int next = c == CtrlNone ? CtrlPauseBegin : c == CtrlPause ? CtrlPauseEnd : c;
    if (next == c || !SetCtrlLocked(c, next))
        return false;
    stopFromController = false;
    return true;
}

bool MotionEngine::OperatorHold()
{
    std::lock_guard<PiMutex> lock(ctrlLock);
    if (GetPause().stage != PauseState::Stage::None)
        return PauseEventLocked({PauseState::Event::Hold});
    // A jog holds; one already paused stays so.
    const int c = ctrl.load();
    if (state.load() == StateIdle || c != CtrlNone || !SetCtrlLocked(c, CtrlPauseBegin))
        return false;
    stopFromController = false;
    return true;
}

bool MotionEngine::ResumePause()
{
    std::lock_guard<PiMutex> lock(ctrlLock);
    if (GetPause().stage != PauseState::Stage::None) {
        PauseState::Input in;
        in.event = PauseState::Event::Resume;
        return PauseEventLocked(in);
    }
    // A jog's pause (or a headless planner's) goes on at once.
    if (ctrl.load() != CtrlPause || !SetCtrlLocked(CtrlPause, CtrlPauseEnd))
        return false;
    stopFromController = false;
    return true;
}

bool MotionEngine::IsPaused() const
{
    const PauseState s = GetPause();
    if (s.stage != PauseState::Stage::None)
        return s.Paused();
    const int c = ctrl.load();
    return state.load() != StateIdle && (c == CtrlPauseBegin || c == CtrlPause);
}

// ---------------------------------------------------------------- the pause's work

bool MotionEngine::SyncMoveUnderWay()
{
    if (lastOutputSlot < 0)
        return false;
    const MotionCmd::Data* r = buffer.Peek(lastOutputSlot);
    return r != nullptr && (r->type == MoveLine || r->type == MoveArc) && r->move.feedMode == 4;
}

void MotionEngine::NoteAtRest()
{
    if (state.load() != StateRunning || ctrl.load() != CtrlPause)
        return;
    const PauseState s = GetPause();
    const bool waits = s.stage == PauseState::Stage::Pausing ||
                       (s.stage == PauseState::Stage::Resuming && s.wait == PauseState::Wait::Rest);
    if (!waits)
        return;
    const int p = PlannerState();
    if ((p == InterpPaused || p == InterpPausedMidway) && ControllerEmpty())
        PauseEvent(PauseState::Event::AtRest);
}

void MotionEngine::PauseWork()
{
    using Stage = PauseState::Stage;
    using Wait = PauseState::Wait;
    PauseState s = GetPause();

    // A resume the state has left (taken back by a Pause, a stop, an
    // emergency stop, a host's go on): nothing more of it goes out.
    if (resume.takenUp && !s.ResumeUnderWay())
        DropResume(s);

    // A tap holds a pause or a soft stop back until it is out of its hole.
    const int c = ctrl.load();
    const bool tapHolds = ((s.stage == Stage::Pausing && c == CtrlPauseBegin) ||
                           (s.stage == Stage::Stopping && c == CtrlStopSoftBegin)) &&
                          SyncMoveUnderWay();
    if (tapHolds != (s.wait == Wait::Tap)) {
        PauseState::Input in;
        in.event = PauseState::Event::TapHold;
        in.hold = tapHolds;
        PauseEvent(in);
        s = GetPause();
    }

    // A resume asked is taken up once the job stands at rest.
    if (s.stage == Stage::Resuming && s.wait == Wait::TakeUp && c == CtrlPause)
        TakeResume();
    s = GetPause();
    if (!resume.takenUp || !s.ResumeUnderWay()) {
        ShowWait(s);
        return;
    }

    // One record at a time, as the job's own would go: a dwell that waits,
    // an input wait or a dialog holds the next. Each goes only while the
    // resume is still on its way.
    while (!resume.records.empty() && !waitSync.load() && !dialogOpen.load() && waitInput.load() == 0) {
        if (!GetPause().ResumeUnderWay())
            return;   // the next pass drops the rest
        MotionCmd::Data r = resume.records.front();
        resume.records.pop_front();
        if (r.type == Delay && r.delay.seconds > 0)
            resume.dwell += r.delay.seconds;
        if (!InterpolatorOutputCB(-1, &r, nullptr, false)) {
            // The controller went away: the loop ends the job.
            resume.records.clear();
            return;
        }
    }
    Wait wait = Wait::None;
    if (dialogOpen.load())
        wait = Wait::Dialog;
    else if (waitInput.load() > 0)
        wait = Wait::Input;
    else if (!resume.records.empty() || waitSync.load() || !ControllerEmpty())
        wait = resume.dwell > 0.0 ? Wait::StartTime : Wait::Controller;
    if (wait != Wait::None) {
        if (wait != s.wait) {
            PauseState::Input in;
            in.event = PauseState::Event::ResumeWaits;
            in.wait = wait;
            PauseEvent(in);
        }
        ShowWait(GetPause());
        return;
    }

    // Everything is carried out: the machine has the job's spindle and
    // coolant again, and the planner goes on, unless a Pause or a stop came
    // first (the state then says where the job is, and the next pass drops
    // what is left of the resume).
    AtMoment(*this, Moment::BeforeResumeDone);
    if (!PauseEvent(PauseState::Event::ResumeDone))
        return;
    resume = ResumeData();
    AtMoment(*this, Moment::AfterResumeDone);
    ShowWait(GetPause());
}

void MotionEngine::TakeResume()
{
    // What the operator switched just before the resume goes first; no
    // switch of the operator's is queued from the resume on.
    SendImmediate();
    if (!PauseEvent(PauseState::Event::ResumeTaken))
        return;   // taken back meanwhile
    resume = ResumeData();
    resume.takenUp = true;
    // Code or a jog given at the program's stop is the operator's: its
    // resume only lets its motion go on; the program's own resume comes
    // once the program stands at its stop again.
    if (GetPause().code == PauseState::Code::Given)
        return;
    double rpm = 0.0;
    const std::vector<std::string> code = switches.ResumeCode(&rpm);
    if (code.empty())
        return;   // nothing to bring back: done once the controller is at rest
    if (!RunResumeCode(code, rpm)) {
        resume.records.clear();
        if (!GetPause().ResumeUnderWay()) {
            // Stopped or taken back while its code ran (a script's dialog
            // answered by the Stop): nothing of it goes out, and the job
            // ends or stays paused as that said.
            Report::Log("The resume was left before its code had run: nothing of it was sent", true);
            return;
        }
        // The spindle or coolant could not be brought back: the job does not
        // go on without them.
        ShowAlertWindowAsync(ErrorTitle(), "Resume: the spindle and coolant could not be set back; the job stops.");
        SetCtrlStopSoftBegin();
        return;
    }
    Report::Log("Resume: the spindle and coolant are set back as the program had them at the pause", true);
}

void MotionEngine::DropResume(const PauseState& now)
{
    // What the resume had still to send goes. Left any way but by a stop
    // (taken back, taken back and asked again before this pass, a host's go
    // on), its waits end with it (a dwell already queued in the controller
    // runs out there); stopped, the stop ends its input wait and its dialog,
    // and the job ends once the controller has run out what it holds.
    const bool takenBack = now.stage != PauseState::Stage::Stopping && now.stage != PauseState::Stage::None;
    const bool unsent = !resume.records.empty();
    resume = ResumeData();
    if (takenBack) {
        const bool goesOn = now.stage == PauseState::Stage::Running;
        waitInput.store(0);
        waitSync.store(false);
        if (dialogOpen.load()) {
            WithdrawProgramDialogs();
            dialogOpen.store(false);
            Report::Log(goesOn ? "The resume's dialog was closed: the job goes on"
                               : "The resume's dialog was closed: the job stays paused",
                        true);
        }
        Report::Log(goesOn ? "Resume left: the job goes on as it stands" : "Resume taken back: the job stays paused",
                    true);
    } else if (unsent) {
        Report::Log("The resume was stopped: the rest of it was not sent", true);
    }
    NotifySwitchesChanged();
}

bool MotionEngine::RunResumeCode(const std::vector<std::string>& lines, double rpm)
{
    InterpHold hold;
    Interpreter::InterpCls& I = gInterpreter;
    // What the program has read ahead stays as it is: its modal spindle and
    // coolant, its position (a script's motion is not run), the O-word it
    // skips to, its generated lines and the single step.
    const ReadAhead readAhead = SetReadAheadAside(rpm);
    I.state.modal.spindleMode = 0;   // G97: the speed the job's spindle turned at
    const Position9 controller = I.state.controllerPosition;
    const Position9 machine = I.state.machinePosition;
    const Position9 work = I.state.workPosition;
    Interpreter::TextCls skipLabel;
    skipLabel.Copy(I.skipLabel);
    const double skipValue = I.skipValue;
    const int skipToNumber = I.skipToNumber;
    const bool stepPaused = I.stepPaused;
    const bool engineRun = I.tables.engineRun;
    void* const processUser = I.processUser;
    const Interpreter::ProcessCallbackFn processCallback = I.processCallback;
    const bool scriptOutputHeld = I.scriptOutputHeld;

    ResumeRecords collected;
    collected.records = &resume.records;
    I.SetProcessCallback(&collected, &CollectResumeRecord);
    I.tables.engineRun = false;
    // Lines the program's script generated and the program has not run yet
    // wait for it (a script of the resume's own would drop them, and is
    // refused then).
    if (I.script != nullptr && I.script->HasOutputLine())
        I.scriptOutputHeld = true;

    bool done = false;
    int r = 0;
    Interpreter::ProgramFrameCls* frame = I.exec.PushSubCall(&ResumeCodeEnd, nullptr);
    if (frame == nullptr || frame->frameProgram == nullptr) {
        r = 1;
    } else {
        Interpreter::LineListCls* t = frame->frameProgram;
        const std::string name = frame->frameName.Text();
        t->Clear();
        t->AppendFormat("O<%s>sub", name.c_str());
        for (const std::string& line : lines)
            t->AppendLine(static_cast<int>(line.size()), line.c_str());
        t->AppendFormat("O<%s>endsub", name.c_str());
        t->BuildIndex();
        tResumeCodeDone = &done;
        // A runaway script gives up: far more lines than any M-code script.
        for (int n = 0; !done && r == 0; ++n) {
            if (threadShouldExit() || n > 1000000) {
                r = 1;
                break;
            }
            r = I.ProcessLine();
            if (r == -1 && !done)
                r = 1;   // the program's end inside the resume's code
        }
        tResumeCodeDone = nullptr;
    }
    const std::string error = r != 0 && !done ? I.GetErrorText().toStdString() : std::string();

    I.SetProcessCallback(processUser, processCallback);
    I.tables.engineRun = engineRun;
    I.scriptOutputHeld = scriptOutputHeld;
    I.state.controllerPosition = controller;
    I.state.machinePosition = machine;
    I.state.workPosition = work;
    I.skipLabel.Copy(skipLabel);
    I.skipValue = skipValue;
    I.skipToNumber = skipToNumber;
    I.stepPaused = stepPaused;
    PutReadAheadBack(readAhead);

    if (!done) {
        Report::Log("Resume: the spindle and coolant could not be set back: " +
                        (error.empty() ? std::string("unknown error") : error),
                    true);
        return false;
    }
    if (collected.moves > 0)
        Report::Log("Resume: the motion of the spindle and coolant scripts is not run at a resume", true);
    return true;
}

std::string MotionEngine::WaitText(const PauseState& s) const
{
    using Wait = PauseState::Wait;
    switch (s.wait) {
    case Wait::Dialog:
        return "Resume: waiting for the dialog to be answered";
    case Wait::Input:
        return "Resume: waiting for input " + std::to_string(waitInput.load());
    case Wait::StartTime: {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", resume.dwell);
        return std::string("Resume: waiting for the spindle's start time (") + seconds + " s)";
    }
    case Wait::Controller:
        return "Resume: waiting for the spindle and coolant";
    case Wait::Tap:
        return s.stage == PauseState::Stage::Stopping ? "Stop: the tap comes out of its hole first"
                                                       : "Pause: the tap comes out of its hole first";
    case Wait::None:
    case Wait::Rest:
    case Wait::TakeUp:
        break;
    }
    return std::string();
}

void MotionEngine::ShowWait(const PauseState& s)
{
    const std::string text = WaitText(s);
    if (text == waitShown)
        return;
    waitShown = text;
    Report::SetStatus(text.empty() ? GetStatusText() : text);
}

// The job's pause and the spindle and coolant around it: the hold once the
// job stands at rest, the resume that brings the spindle and coolant back to
// the job's state as its own codes would (run in the job, sent one record at
// a time, waited for before the planner goes on), taking a resume back, and
// the interpreter's read-ahead kept aside while code runs at a pause.
//
// The phases (SwitchRecord::Phase) against the events are tabled in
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

// ---------------------------------------------------------------- the interpreter's spindle and coolant

void MotionEngine::InterpreterTakesTold(const SwitchState& told)
{
    InterpHold hold;
    auto& modal = gInterpreter.state.modal;
    if (told.spindleKnown) {
        modal.spindle = told.ModalSpindle();
        // The speed that turns; a stopped spindle keeps the S given last.
        if (told.spindle != 0 && modal.spindleMode == 0)
            modal.spindleRpm = told.rpm;
    }
    if (told.mistKnown)
        modal.mist = told.mist;
    if (told.floodKnown)
        modal.flood = told.flood;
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
    InterpreterTakesTold(switches.MachineView());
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
    if (!resumeWaitShown.empty()) {
        resumeWaitShown.clear();
        Report::SetStatus("");
    }
    // The next program, manual data input, the state tab and the program's
    // parameters start from what the machine was told.
    InterpreterTakesTold(switches.EndJob());
    NotifySwitchesChanged();
}

bool MotionEngine::ReadMachineSwitches(const Interpreter::ProgramStateCls* state,
                                       Interpreter::MachineSwitchesView* view)
{
    const MotionEngine* e = gMotionEngine;
    // Inside the job the program reads its own state, read ahead.
    if (e == nullptr || state != &gInterpreter.state || InJobCall())
        return false;
    const SwitchState s = e->switches.MachineView();
    view->spindle = s.ModalSpindle();
    view->mist = s.mist;
    view->flood = s.flood;
    view->spindleKnown = s.spindleKnown;
    view->mistKnown = s.mistKnown;
    view->floodKnown = s.floodKnown;
    return true;
}

// ---------------------------------------------------------------- the hold

void MotionEngine::HoldSwitchesAtPause()
{
    {
        // Under ctrlLock while the value is 2: an operator's resume on
        // another thread finds the job one way or the other.
        std::lock_guard<std::mutex> lock(ctrlLock);
        if (ctrl.load() != CtrlPause)
            return;
        switches.Hold();
    }
    NotifySwitchesChanged();
}

// ---------------------------------------------------------------- the resume

void MotionEngine::PauseWork()
{
    const SwitchRecord::Phase phase = switches.GetPhase();
    if (phase == SwitchRecord::Phase::ResumeAsked) {
        // Taken up once the job stands at rest (held), never before.
        if (switches.Frozen() && ctrl.load() == CtrlPause)
            TakeResume();
        return;
    }
    if (phase != SwitchRecord::Phase::Resuming)
        return;
    if (stayPausedWanted.exchange(false)) {
        BackToHold();
        return;
    }
    // One record at a time, as the job's own would go: a dwell that waits,
    // an input wait or a dialog holds the next.
    while (!resumeRecords.empty() && !waitSync.load() && !dialogOpen.load() && waitInput.load() == 0) {
        MotionCmd::Data r = resumeRecords.front();
        resumeRecords.pop_front();
        if (r.type == Delay && r.delay.seconds > 0)
            resumeDwell += r.delay.seconds;
        if (!InterpolatorOutputCB(-1, &r, nullptr, false)) {
            // The controller went away: the loop ends the job.
            resumeRecords.clear();
            return;
        }
    }
    if (!resumeRecords.empty() || waitSync.load() || dialogOpen.load() || waitInput.load() > 0 ||
        !ControllerEmpty()) {
        ShowResumeWait();
        return;
    }
    // Everything is carried out: the machine has the job's spindle and
    // coolant again.
    FinishResume();
}

void MotionEngine::TakeResume()
{
    // What the operator switched just before the resume goes first; the
    // switches are closed from here on (ResumeAsked refuses new ones).
    SendImmediate();
    double rpm = 0.0;
    const std::vector<std::string> code = switches.TakeResume(&rpm);
    NotifySwitchesChanged();
    resumeRecords.clear();
    resumeDwell = 0.0;
    if (code.empty()) {
        FinishResume();
        return;
    }
    if (!RunResumeCode(code, rpm)) {
        // The spindle or coolant could not be brought back: the job does not
        // go on without them.
        resumeRecords.clear();
        ShowAlertWindowAsync(ErrorTitle(), "Resume: the spindle and coolant could not be set back; the job stops.");
        SetCtrlStopSoftBegin();
        return;
    }
    Report::Log("Resume: the spindle and coolant are set back as the program had them at the pause", true);
    ShowResumeWait();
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
    collected.records = &resumeRecords;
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

void MotionEngine::ShowResumeWait()
{
    std::string text;
    if (dialogOpen.load()) {
        text = "Resume: waiting for the dialog to be answered";
    } else if (waitInput.load() > 0) {
        text = "Resume: waiting for input " + std::to_string(waitInput.load());
    } else if (resumeDwell > 0.0) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", resumeDwell);
        text = std::string("Resume: waiting for the spindle's start time (") + seconds + " s)";
    } else {
        text = "Resume: waiting for the spindle and coolant";
    }
    if (text == resumeWaitShown)
        return;
    resumeWaitShown = text;
    Report::SetStatus(text);
}

void MotionEngine::FinishResume()
{
    {
        std::lock_guard<std::mutex> lock(ctrlLock);
        switches.Resumed();
        const int c = ctrl.load();
        if (c == CtrlPause) {
            stopFromController = false;
            ctrl.store(CtrlPauseEnd);
            NoteCtrlChange(c, CtrlPauseEnd);
            NotifyCtrlChanged();
        }
    }
    resumeDwell = 0.0;
    if (!resumeWaitShown.empty()) {
        resumeWaitShown.clear();
        Report::SetStatus(GetStatusText());
    }
    NotifySwitchesChanged();
}

void MotionEngine::BackToHold()
{
    // What the resume had still to send goes; its waits end. A dwell already
    // queued in the controller runs out there; the switches are free again
    // at once.
    resumeRecords.clear();
    resumeDwell = 0.0;
    waitInput.store(0);
    waitSync.store(false);
    if (dialogOpen.load()) {
        WithdrawProgramDialogs();
        dialogOpen.store(false);
        Report::Log("The resume's dialog was closed: the job stays paused", true);
    }
    switches.BackToHeld();
    if (!resumeWaitShown.empty()) {
        resumeWaitShown.clear();
        Report::SetStatus(GetStatusText());
    }
    Report::Log("Resume taken back: the job stays paused", true);
    NotifySwitchesChanged();
}

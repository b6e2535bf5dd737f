// The engine's loop: one pass polls the controller, checks the connection and
// does the work of the job state (idle, starting, running, finishing); the
// end of a job, controller events, the probe log and the re-synchronisation
// after a position change.

#include "motion/MotionEngine.h"

#include <chrono>
#include <cmath>
#include <memory>

#include "controller/MachineState.h"
#include "core/Published.h"
#include "core/RelaxedAtomic.h"
#include "interp/Interp.h"
#include "motion/EngineEvents.h"
#include "motion/InterpolatorOutput.h"
#include "motion/MotionInterp.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "core/Report.h"

using namespace MotionCmd;

namespace
{
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The fields of the machine state the loop reads, taken under its lock.
struct MachineView
{
    int64_t connectTime = 0;
    int32_t bufferAvailable = 0;
    bool bufferEmpty = false;
    bool firmwareOk = false;
    bool isValid = false;
    uint16_t input = 0;
    int32_t sourceIndex = -1;
};

MachineView ReadMachine()
{
    MachineView v;
    MachineState* ms = gMachineState;
    if (ms == nullptr)
        return v;
    std::lock_guard<PiRecursiveMutex> guard(ms->lock);
    v.connectTime = ms->connectTime;
    v.bufferAvailable = ms->bufferAvailable;
    v.bufferEmpty = ms->bufferEmpty != 0;
    v.firmwareOk = ms->firmwareOk != 0;
    v.isValid = ms->isValid != 0;
    v.input = ms->input;
    v.sourceIndex = ms->sourceIndex;
    return v;
}

std::string ErrorTitle()
{
    return Translate("Error").toStdString();
}

} // namespace

const char* MotionEngine::PlannerErrorText(int plannerState)
{
    switch (plannerState) {
    case InterpErrZeroSpeed: return "Can not move with zero speed.";
    case InterpErrLimit: return "Machine limit reached.";
    case InterpErrSync: return "Synchronization failed.";
    case InterpErrConnection: return "Connection with controller failed.";
    case InterpErrNoPosition: return "Can not move without initial position.";
    case InterpErrProbe: return "Probe was expected to trip.";
    default: return "";
    }
}

// ---------------------------------------------------------------- one pass

void MotionEngine::RunPass()
{
    if (MachineState* ms = gMachineState)
        ms->Update();

    // The job state is read before the connection: a job started after that
    // (on a connection made meanwhile) is not taken for one whose controller
    // went away.
    const bool jobBefore = state.load() != StateIdle;
    const int64_t s = ReadMachine().connectTime;
    const int64_t seen = connectionStamp.load();
    if (s != seen) {
        // A controller of its own state: the interpreter takes what it
        // reports once no job of the old connection is left (the job's end
        // does it otherwise).
        if (jobBefore)
            switches.Forget();
        else
            ConnectionReplaced();
    }
    if (s == 0) {
        if (jobBefore)
            HandleDisconnection(true);
        connectionStamp.store(0);
    } else if (seen == 0) {
        // The first connection seen. A job started on it before this pass
        // (Start needs the connection's firmware) goes on.
        connectionStamp.store(s);
        if (state.load() == StateIdle) {
            IdleWork();
            return;
        }
    } else if (s != seen) {
        // A job goes with the connection it started on. One started on this
        // connection goes on: the controller may have been reconnected and
        // the job started before any pass saw the old connection go.
        if (jobBefore && jobConnection.load() != s)
            HandleDisconnection(true);
        connectionStamp.store(s);
    }

    ReleaseExecuted();
    ReapChildren();
    switch (state.load()) {
    case StateIdle: IdleWork(); break;
    case StateStarting: StartingWork(); break;
    case StateManual:
    case StateRunning:
    case StateStopping: RunningWork(); break;
    case StateFinishing: FinishingWork(); break;
    default: Sleep(1); break;
    }
}

// ---------------------------------------------------------------- connection

void MotionEngine::RecordJobEnd(int plannerState)
{
    int none = InterpIdle;
    jobEndState.compare_exchange_strong(none, plannerState);
}

void MotionEngine::HandleDisconnection(bool withAlert)
{
    RecordJobEnd(InterpErrConnection);
    ClearImmediate();
    repeatCount.store(0);
    // The job's records and files go as at the end of a job; the ring keeps
    // nothing of it, and nobody will report its records as executed.
    {
        InterpHold hold;
        gInterpreter.exec.Cmd_Clear(-1);
        if (gInterpreter.programEndSavesPending)
            gInterpreter.SaveProgramEndTables();
    }
    DropUnread();
    buffer.Free(buffer.GetReadIdx());
    lastOutputSlot = -1;
    EndJobSwitches();
    SetPlannerState(InterpStopped);
    std::string shown;
    {
        std::lock_guard<PiMutex> guard(statusTextLock);
        shown.swap(statusText);
    }
    if (!shown.empty())
        Report::SetStatus("");
    JobReset();
    state.store(StateIdle);
    if (withAlert)
        ShowAlertWindowAsync(ErrorTitle(), "Controller disconnected!");
    if (CompletionCallback cb = completionCallback.load())
        cb();
    else if (const EngineEvents* events = GetEngineEvents(); events != nullptr && events->stateChanged != nullptr)
        events->stateChanged();
}

// ---------------------------------------------------------------- job reset

void MotionEngine::JobReset()
{
    if (userFile != nullptr) {
        std::fclose(userFile);
        userFile = nullptr;
    }
    if (probeLog != nullptr) {
        std::fclose(probeLog);
        probeLog = nullptr;
    }
    {
        std::lock_guard<PiMutex> guard(statusTextLock);
        statusText.clear();
    }
    stepTextShown.store(false);
    std::lock_guard<PiRecursiveMutex> guard(codeLock);
    dialogOpen.store(false);
    waitSync.store(false);
    resync.store(false);
    beginPending.store(false);
    linesHeldAtPause.store(false);
    stepReadPast.store(false);
    stepSeenOn = false;
    waitInput.store(0);
    eventCode.store(0);
    probeMode.store(0);
    injectionEnded.store(false);
    codeInjected.store(false);
    pendingCode.clear();
    ownProgram.Clear();
    pauseAfterResync.store(false);
    jogResyncPending.store(false);
    stepFaultMessage.clear();
    outputLostConnection.store(false);
    resume = ResumeData();
    readAheadAside = false;
}

// ---------------------------------------------------------------- idle

void MotionEngine::IdleWork()
{
    if (hardStopUnseen.load()) {
        // A stop of a job that ended without its planner seeing it is no
        // stop of the next one (a job begun meanwhile keeps its own).
        std::lock_guard<PiMutex> lock(ctrlLock);
        if (state.load() == StateIdle)
            hardStopUnseen.store(false);
    }
    const int c = ctrl.load();
    if (c != CtrlNone) {
        ClearPauseAndSoftStop();
        if (c == CtrlStopHardBegin) {
            // Only while it still stands: a hard stop released meanwhile
            // stays released.
            std::lock_guard<PiMutex> lock(ctrlLock);
            if (ctrl.load() == CtrlStopHardBegin)
                SetCtrlLocked(CtrlStopHardBegin, CtrlStopHard);
        }
    }
    SetPlannerState(InterpIdle);
    SendImmediate();
    JogIdleWork();
    // At the end of the pass, so that the next one starts with a fresh
    // status (a real controller's inputs start their jogs at once).
    IdleWait();
}

// ---------------------------------------------------------------- starting

void MotionEngine::StartingWork()
{
    if (!ReadMachine().firmwareOk) {
        state.store(StateIdle);
        return;
    }
    // The planner waits for the job's Begin record. A job started before an
    // idle pass followed the last one (the moment that job ended, or from
    // its completion) would find the planner still at that job's end, and
    // would end at once without running a line.
    SetPlannerState(InterpIdle);
    Sleep(1);
    int r = 0;
    while (r == 0 && !threadShouldExit()) {
        InterpHold hold;
        r = gInterpreter.ScanSubs();
    }
    if (r == -1 && !threadShouldExit()) {
        state.store(StateRunning);
        int begin;
        // What the operator switched before the start goes out first; the
        // job then begins with what the machine was told.
        SendImmediate();
        {
            InterpHold hold;
            gInterpreter.StartProgram();
            // The job begins with what the machine was told, and for a switch
            // the record does not know, with what the controller reports.
            const bool spindleKnown = switches.Told().spindleKnown;
            InterpreterTakes(switches.BeginJob(ReportedSwitches()), spindleKnown);
            begin = gInterpreter.exec.Cmd_Program_Begin(-1);
        }
        NotifySwitchesChanged();
        if (begin != 0) {
            // The machine position could not be taken over: the job ends with
            // the interpreter's error.
            {
                InterpHold hold;
                gInterpreter.exec.Cmd_Program_End(-1, 1);
            }
            StopPlanner(true);
            return;
        }
        if (jobFirstLine == 0 && !runsText.load())
            RunStartScript();
        return;
    }
    repeatCount.store(0);
    EndJobSwitches();
    state.store(StateIdle);
    ShowAlertWindowAsync(ErrorTitle(), ErrorTitle() + "!");
    if (CompletionCallback cb = completionCallback.load())
        cb();
}

// ---------------------------------------------------------------- running

void MotionEngine::StopPlanner(bool clearRepeat)
{
    if (clearRepeat)
        repeatCount.store(0);
    SetPlannerState(InterpStopped);
    state.store(StateStopping);
}

void MotionEngine::PlannerErrorAlert(int p)
{
    if (p == InterpErrConnection && !stepFaultMessage.empty()) {
        ShowAlertWindowAsync(ErrorTitle(), stepFaultMessage);
        stepFaultMessage.clear();
        return;
    }
    ShowAlertWindowAsync(ErrorTitle(), PlannerErrorText(p));
}

void MotionEngine::CancelProgramDialog()
{
    WithdrawProgramDialogs();
    dialogOpen.store(false);
    Report::Log("The program's dialog was cancelled by the stop", true);
}

namespace
{
// The planner states in which a planner reacts to the control value.
bool PlannerRunsAJob(int p)
{
    return p == InterpAnalyze || p == InterpRun || p == InterpPaused || p == InterpPausedMidway;
}
} // namespace

void MotionEngine::StepPlanner(MotionInterp& planner)
{
    if (hardStopUnseen.load() && PlannerRunsAJob(PlannerState()) && !IsHardStopValue(ctrl.load())) {
        // The emergency stop came and was released before the planner
        // looked: the job still ends here, as the stop would have ended it
        // (the controller dropped what it held).
        hardStopUnseen.store(false);
        Report::Log("The job ends: an emergency stop was engaged", true);
        SetPlannerState(InterpStopHard);
        return;
    }
    plannerCallOf = this;
    releasesAtPlannerCall = hardStopReleases.load();
    planner.SwitchState();
    plannerCallOf = nullptr;
}

void MotionEngine::RunningWork()
{
    AtMoment(*this, Moment::PassBegins);
    // 0. A stop answers the program's dialog as Cancel.
    if (dialogOpen.load() && ctrl.load() > CtrlPauseEnd)
        CancelProgramDialog();


    // 1. Waiting for an input.
    bool inputWait = false;
    if (waitInput.load() > 0) {
        const MachineView m = ReadMachine();
        const int bit = waitInput.load() - 1;
        if ((m.input >> bit) & 1) {
            waitSync.store(true);
            waitInput.store(0);
        } else if (ctrl.load() > (resume.takenUp ? CtrlPauseEnd : CtrlNone)) {
            // A pause or a stop ends the wait; the resume's own wait (its
            // spindle script waiting for an input) ends only with a stop, or
            // when the resume is taken back.
            waitInput.store(0);
            waitSync.store(true);
        } else {
            inputWait = true;
        }
    }

    // 2. The pause's own work, also while a wait holds (a resume taken back
    // ends the resume's waits): a resume brings the spindle and coolant back
    // as the job had them before the planner goes on.
    PauseWork();

    // 3. Planner stepping.
    auto holding = [this] { return waitSync.load() || dialogOpen.load() || waitInput.load() > 0; };
    if (!inputWait && !holding()) {
        SendImmediate();
        FlushOverflow();
        if (!holding()) {
            MotionInterp* planner = interp.load();
            do {
                const int p = PlannerState();
                if (p == InterpIdle && beginPending.load()) {
                    beginPending.store(false);
                    waitSync.store(true);
                    std::lock_guard<PiMutex> lock(ctrlLock);
                    ctrlAbort.store(0);
                } else if (p == InterpAnalyze && beginPending.load()) {
                    waitSync.store(true);
                    beginPending.store(false);
                    SetPlannerState(InterpIdle);
                }
                // Single step switched off: no step's stop ahead stops the
                // job (also while the planner runs on through a window).
                const bool stepOn = RelaxedLoad(gSettings.singleStepEnabled) != 0;
                if (stepSeenOn && !stepOn)
                    PassStepStops();
                stepSeenOn = stepOn;
                if (planner != nullptr)
                    StepPlanner(*planner);
                if (state.load() == StateManual)
                    JogManualWork();
            } while (PlannerState() == InterpRun && !holding() && switches.QueuedCount() == 0 &&
                     !threadShouldExit());
        }
    }

    // 4. The planner's state.
    const int unread = buffer.GetUnread();
    const int p = PlannerState();
    switch (p) {
    case InterpSignal:
        if (state.load() != StateManual)
            ShowAlertWindowAsync(ErrorTitle(), "Signal received but not expected.");
        StopPlanner(true);
        break;
    case InterpWaitEvent:
        if (eventCode.load() == 0) {
            if (!ReadMachine().bufferEmpty) {
                Sleep(1);
                return;
            }
            int code;
            {
                std::lock_guard<PiMutex> lock(ctrlLock);
                code = ctrlAbort.load();
                ctrlAbort.store(0);
            }
            code &= 0x0FFFFFFF;
            eventCode.store(code != 0 ? code : -1);
            waitSync.store(true);
        }
        break;
    case InterpPaused:
        // Standing at a program's pause: the pass looks again in 1 ms (a
        // resume, code given or a stop wakes it at once).
        Sleep(1);
        break;
    case InterpPausedMidway:
        Sleep(5);
        break;
    case InterpStopSoft:
    case InterpStopHard:
        RecordJobEnd(p);
        SetPlannerState(InterpStopped);
        state.store(StateStopping);
        break;
    case InterpStopped:
        RecordJobEnd(InterpStopped);
        EndOfJob();
        return;
    case InterpErrZeroSpeed:
    case InterpErrLimit:
    case InterpErrSync:
    case InterpErrConnection:
    case InterpErrNoPosition:
    case InterpErrProbe:
        if (p == InterpErrConnection && outputLostConnection.load()) {
            // The controller went away while the output waited for room: the
            // next pass reports the disconnection.
            outputLostConnection.store(false);
            if (ReadMachine().connectTime != connectionStamp.load())
                return;
        }
        RecordJobEnd(p);
        PlannerErrorAlert(p);
        StopPlanner(true);
        break;
    default:
        break;
    }

    // The job stands paused and the machine at rest: the spindle and
    // coolant are the operator's until the resume.
    NoteAtRest();

    // 5. Synchronisation with the controller.
    if (waitSync.load()) {
        if (!ReadMachine().bufferEmpty) {
            Sleep(1);
            return;
        }
        if (state.load() == StateManual || probeMode.load() > 0 || resume.takenUp || IsResuming() ||
            stepReadPast.load()) {
            // A resume's wait (its dwell, input or dialog) moved nothing: the
            // paused motion and what the interpreter read ahead stay. At a
            // step's stop the program had read past, the interpreter stands
            // where its lines took it, beyond the machine.
            resync.store(false);
        } else {
            bool changed = false;
            {
                InterpHold hold;
                gInterpreter.UpdateStatePositions(&changed);
            }
            const bool pauseAgain = JogPauseAgain();
            if (changed || pauseAgain)
                resync.store(true);
        }
        beginPending.store(false);
        waitSync.store(false);
    }

    // 6. A controller event, once the controller has executed everything.
    if (eventCode.load() != 0 && ReadMachine().bufferEmpty) {
        HandleEvent();
        return;
    }

    // 7. Code injected at a stopping pause. Code the program left the pause
    // without is not kept for a later one.
    TakeInjectionEnd();
    if (const PauseState pause = GetPause(); pause.atStop) {
        if (PlannerState() != InterpPaused) {
            {
                // Not in the midst of a jog's claim and its going in (a
                // host's go on then leaves its claim standing until it is in).
                std::lock_guard<PiRecursiveMutex> claims(stateLock);
                stepReadPast.store(false);
                PauseEvent(PauseState::Event::LeftStop);
            }
            DropUninjectedCode();
        } else if (pause.stage == PauseState::Stage::Held && pause.code == PauseState::Code::Claimed &&
                   ReadMachine().bufferEmpty) {
            Inject();
        }
    }

    // 8. Re-synchronisation with the machine position.
    if (resync.load()) {
        resync.store(false);
        DropUnread();
        {
            InterpHold hold;
            gInterpreter.exec.Cmd_Program_Begin(-1);
            // The end of a jog (given at a program's stop, or a manual one).
            if (pauseAfterResync.exchange(false))
                EmitCodeEnd(gInterpreter, -1);
        }
        beginPending.store(true);
    }

    // 9. Records still to plan, or a wait (a single step's pause not yet
    // decided holds no line back).
    if ((unread > 0 && buffer.GetUnreadToPlan() > 0) || !OverflowEmpty())
        return;
    if (dialogOpen.load() || waitInput.load() > 0) {
        // The program's dialog or its input: looked at again in 1 ms (an
        // answer or a stop wakes the thread at once).
        Sleep(1);
        return;
    }

    // 10. A manual job ends when its motion is planned and done; a jog the
    // stepping left for an immediate command goes on.
    if (state.load() == StateManual) {
        if (PlannerState() <= InterpAnalyze)
            StopPlanner(false);
        return;
    }

    // 11. The next line; none past a stopping pause the planner has not
    // reached yet.
    if (PlannerState() > InterpAnalyze || beginPending.load() || linesHeldAtPause.load())
        return;
    if (state.load() != StateRunning)
        return;
    int r;
    {
        InterpHold hold;
        r = gInterpreter.ProcessLine();
    }
    // The injected code has run: nothing of it is kept.
    TakeInjectionEnd();
    if (r == 0)
        return;
    {
        InterpHold hold;
        gInterpreter.exec.Cmd_Program_End(-1, r);
    }
    // An error ends a looped run too; so does a cancelled operator dialog,
    // whose program still works off its end record.
    if (r == 1)
        StopPlanner(true);
    else if (r == 2)
        repeatCount.store(0);
}

// ---------------------------------------------------------------- end of a job

void MotionEngine::EndOfJob()
{
    if (MachineState* ms = gMachineState) {
        ms->End();
        ms->Discard();
    }
    std::string shown;
    {
        std::lock_guard<PiMutex> guard(statusTextLock);
        shown.swap(statusText);
    }
    if (!shown.empty())
        Report::SetStatus("");
    {
        InterpHold hold;
        gInterpreter.exec.Cmd_Clear(-1);
        if (gInterpreter.programEndSavesPending)
            gInterpreter.SaveProgramEndTables();
    }
    DropUnread();
    dialogOpen.store(false);
    waitInput.store(0);
    ClearImmediate();
    EndJobSwitches();
    {
        std::lock_guard<PiMutex> lock(ctrlLock);
        ctrlAbort.store(0);
    }
    ClearPauseAndSoftStop();
    JobReset();
    hardStopUnseen.store(false);
    finishStart = NowMs();
    if (repeatCount.load() > 0)
        repeatCount.fetch_sub(1);
    state.store(StateFinishing);
}

void MotionEngine::FinishingWork()
{
    const MachineView m = ReadMachine();
    if (m.isValid && !m.bufferEmpty && NowMs() - finishStart < 1000) {
        Sleep(1);
        return;
    }
    juce::String error;
    {
        InterpHold hold;
        error = gInterpreter.GetErrorText();
    }
    if (error.isNotEmpty())
        ShowAlertWindowAsync(ErrorTitle(), error.toStdString());
    // Idle before the callback: its follow-up may start the next run at once.
    CompletionCallback cb = completionCallback.exchange(nullptr);
    completing.store(true);
    state.store(StateIdle);
    if (cb != nullptr)
        cb();
    else
        NotifySwitchesChanged();   // a job without a follow-up: the command states once idle
    completing.store(false);
}

// ---------------------------------------------------------------- ring upkeep

void MotionEngine::ReleaseExecuted()
{
    const MachineView m = ReadMachine();
    if (m.sourceIndex >= 0 && m.sourceIndex < buffer.GetSize()) {
        buffer.GetExecutedLine(m.sourceIndex);
        return;
    }
    // Records sent without their slot (given text): once the controller has
    // executed everything, release what was sent, keeping the slot before
    // the last one.
    if (runsText.load() && m.bufferEmpty && lastOutputSlot >= 0) {
        const int size = buffer.GetSize();
        buffer.Free((lastOutputSlot - 1 + size) % size);
    }
}

void MotionEngine::DropUnread()
{
    std::lock_guard<PiMutex> guard(ringWriteLock);
    overflow.clear();
    buffer.FreeUnread();
    // A pause dropped unread holds no line back.
    if (linesHeldAtPause.load() && !StoppingPauseUnsent())
        linesHeldAtPause.store(false);
}

bool MotionEngine::StoppingPauseUnsent() const
{
    const int size = buffer.GetSize();
    if (size <= 0)
        return false;
    // The held records, oldest first; those after the last one handed to the
    // controller are still to go.
    bool after = lastOutputSlot < 0;
    for (int i = buffer.GetFreeIdx(); i != buffer.GetWriteIdx(); i = (i + 1) % size) {
        const MotionCmd::Data* r = buffer.Peek(i);
        if (after && r != nullptr && r->type == MotionCmd::Pause && r->IsSpeedZero())
            return true;
        if (i == lastOutputSlot)
            after = true;
    }
    return false;
}

void MotionEngine::PassStepStops()
{
    std::lock_guard<PiMutex> guard(ringWriteLock);
    const int size = buffer.GetSize();
    // The held records, oldest first; those after the last one handed to the
    // controller are still to go. A stop the planner planned to come to
    // rest at is passed at rest; one it has not read yet, as planned anew.
    bool after = lastOutputSlot < 0;
    for (int i = buffer.GetFreeIdx(); size > 0 && i != buffer.GetWriteIdx(); i = (i + 1) % size) {
        MotionCmd::Data* r = buffer.Peek(i);
        if (after && r != nullptr && r->IsStepPause() && r->pause.step == MotionCmd::StepStops)
            r->pause.step = MotionCmd::StepPasses;
        if (i == lastOutputSlot)
            after = true;
    }
    for (const std::unique_ptr<MotionCmd::Data>& r : overflow)
        if (r->IsStepPause() && r->pause.step == MotionCmd::StepStops)
            r->pause.step = MotionCmd::StepPasses;
    if (linesHeldAtPause.load() && !StoppingPauseUnsent())
        linesHeldAtPause.store(false);
}

// ---------------------------------------------------------------- events

void MotionEngine::HandleEvent()
{
    const int code = eventCode.load();
    auto resume = [this](bool paused) {
        resync.store(false);
        SetPlannerState(InterpIdle);
        state.store(StateRunning);
        DropUnread();
        InterpHold hold;
        gInterpreter.exec.Cmd_Program_Begin(-1);
        beginPending.store(true);
        if (paused) {
            MotionCmd::Data pause;
            pause.type = MotionCmd::Pause;
            pause.lineIndex = gInterpreter.GetFrameLineIndex();
            pause.pause.optional = 0;
            gInterpreter.exec.Cmd_Raw(pause.lineIndex, &pause);
        }
    };
    auto stop = [this](int plannerValue) {
        SetPlannerState(plannerValue);
        resync.store(false);
        beginPending.store(false);
        state.store(StateStopping);
    };

    const int mode = probeMode.load();
    switch (code) {
    case 102: resume(true); break;
    case 121: stop(InterpStopped); break;
    case 122: resume(false); break;
    case 201:
        WriteProbeLog(true);
        resume(false);
        break;
    case -1:
        if (mode == 3 || mode == 5) {
            WriteProbeLog(false);
            resume(false);
        } else if (mode == 1 || mode == 2 || mode == 4) {
            stop(InterpErrProbe);
        } else {
            stop(InterpStopped);
        }
        break;
    default:
        Report::Log("Unknown controller event " + std::to_string(code) + ": the job stops", true);
        stop(InterpStopped);
        break;
    }
    eventCode.store(0);
    probeMode.store(0);
}

void MotionEngine::WriteProbeLog(bool eventForm)
{
    if (probeLog == nullptr)
        return;
    Position9 values;
    bool tripped = false;
    if (MachineState* ms = gMachineState) {
        std::lock_guard<PiRecursiveMutex> guard(ms->lock);
        tripped = ms->probeTriggered != 0;
        if (!tripped)
            ms->probePosition = ms->machinePosition;
        values = ms->probePosition;
    }
    for (int i = 0; i < 9; ++i) {
        double v = values.axis[i];
        if (!Position9::IsSetValue(v) || std::fabs(v) < 1e-7 || (eventForm && !tripped))
            v = 0.0;
        std::fprintf(probeLog, "%lf ", v);
    }
    if (!tripped)
        std::fputs(";INVALID", probeLog);
    std::fputs("\n", probeLog);
    std::fflush(probeLog);
}

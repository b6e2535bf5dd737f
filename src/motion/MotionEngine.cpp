// The engine object: construction and destruction, its thread, the control
// value, the planner registration, the immediate commands and the alerts.

#include "motion/MotionEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "controller/MachineState.h"
#include "core/Published.h"
#include "core/RealtimeThread.h"
#include "interp/Interp.h"
#include "interp/SystemParams.h"
#include "motion/EngineEvents.h"
#include "motion/InterpolatorOutput.h"
#include "motion/MotionInterp.h"
#include "settings/SettingsStruct.h"
#include "core/Report.h"
#include "settings/Translations.h"

MotionEngine* gMotionEngine = nullptr;

namespace
{
std::atomic<MotionEngine::CtrlChangedCallback> gCtrlChanged{nullptr};

} // namespace

MotionEngine::MotionEngine() : juce::Thread("MotionEngine"), buffer(gSettings.motionEngineBuffer)
{
    interp.store(new MotionInterpTrivial());
    interpExternal = false;
    connectionStamp.store(0);
    ControllerEvents::Subscribe(this);
    Interpreter::SetMachineSwitchesReader(&MotionEngine::ReadMachineSwitches);
}

MotionEngine::~MotionEngine()
{
    // No driver reaches the engine from here on.
    ControllerEvents::Unsubscribe(this);
    if (gMotionEngine == this || gMotionEngine == nullptr)
        Interpreter::SetMachineSwitchesReader(nullptr);
    StopEngineThread();
    JobReset();
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        if (gInterpreter.processUser == this) {
            if (gInterpreter.programEndSavesPending)
                gInterpreter.SaveProgramEndTables();
            gInterpreter.deferProgramEndSaves = false;
            gInterpreter.SetProcessCallback(nullptr, nullptr);
            gInterpreter.SetOperatorWaitCallback(nullptr, nullptr);
        }
    }
    if (!interpExternal)
        delete interp.load();
    interp.store(nullptr);
    ClearImmediate();
    // Programs started without waiting run on; their handles are dropped.
    children.clear();
}

void MotionEngine::StartThread()
{
    if (isThreadRunning())
        return;
    // The start of the thread body, done here so that a job started right
    // after this call is not reset by a thread that has not run yet.
    JobReset();
    connectionStamp.store(0);
    SetPlannerState(InterpIdle);
    threadDone.store(false);
    // The real-time class at the highest priority the system grants: on a
    // busy machine an ordinary thread is held back for milliseconds, and a
    // spindle-synchronised move keeps only a few controller cycles queued.
    RealtimeThread::Start(*this, RealtimeThread::kEngine, juce::Thread::Priority::highest);
}

void MotionEngine::StopEngineThread()
{
    // Every wait of the thread ends on its exit request (its sleeps, the
    // wait for controller room, the driver's exchanges and its wait for
    // buffer space, a program's operator dialog, a program it waits for), so
    // the thread is waited for until it has ended, never killed.
    if (isThreadRunning())
        stopThread(-1);
    (void)threadDone.load(std::memory_order_acquire);
}

void MotionEngine::run()
{
    using Clock = std::chrono::steady_clock;
    uint32_t waitsSeen = waitCount.load(std::memory_order_relaxed);
    Clock::time_point lastWait = Clock::now();
    while (!threadShouldExit()) {
        // Held only with no job: a job (a jog from the inputs included) runs
        // on, and the caller's wait for the hold runs out.
        if (holdWanted.load() && state.load() == StateIdle) {
            StayHeld();
            continue;
        }
        RunPass();
        // Passes that keep finding work without ever waiting (a program's own
        // loop, long work) give way as long as they worked: a real-time
        // thread that never sleeps would take a whole core, and this one
        // takes half of one at most.
        const uint32_t waits = waitCount.load(std::memory_order_relaxed);
        const Clock::time_point now = Clock::now();
        if (waits != waitsSeen) {
            waitsSeen = waits;
            lastWait = now;
        } else if (now - lastWait > std::chrono::milliseconds(kMaxRunWithoutWaitMs)) {
            const auto worked = std::chrono::ceil<std::chrono::milliseconds>(now - lastWait).count();
            const MachineState* machine = gMachineState;
            const int queued = machine != nullptr ? machine->ReadStatus().bufferQueued : 0;
            if (const int ms = GiveWayMs(worked, queued, gSettings.cycleTime * 1000.0); ms > 0)
                Sleep(ms);
            waitsSeen = waitCount.load(std::memory_order_relaxed);
            lastWait = Clock::now();
        }
    }
    threadDone.store(true, std::memory_order_release);
}

int MotionEngine::GiveWayMs(int64_t workedMs, int queued, double cycleMs)
{
    int64_t ms = std::min<int64_t>(std::max<int64_t>(workedMs, 1), kMaxGiveWayMs);
    // A dense program keeps this thread busy while the machine runs what it
    // made: a sleep longer than the motion queued would starve the machine
    // in the middle of its path.
    if (queued > 0 && cycleMs > 0.0)
        ms = std::min<int64_t>(ms, static_cast<int64_t>(queued * cycleMs / 4.0));
    return static_cast<int>(ms);
}

void MotionEngine::StayHeld()
{
    std::unique_lock<std::mutex> lock(holdLock);
    if (holdRequests == 0)
        return;
    holding = true;
    waitCount.fetch_add(1, std::memory_order_relaxed);
    holdChanged.notify_all();
    // The exit request is no notification of holdChanged: it is checked
    // every few milliseconds.
    while (holdRequests > 0 && !threadShouldExit())
        holdChanged.wait_for(lock, std::chrono::milliseconds(5));
    holding = false;
}

bool MotionEngine::HoldIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(holdLock);
    ++holdRequests;
    holdWanted.store(true);
    Wake();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    // A thread that has ended (or never ran) reads nothing; one that ends
    // while it is waited for does not notify, hence the short slices.
    while (!holding && isThreadRunning()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (--holdRequests == 0)
                holdWanted.store(false);
            return false;
        }
        holdChanged.wait_for(lock, std::chrono::milliseconds(1));
    }
    return true;
}

void MotionEngine::ReleaseIdle()
{
    std::lock_guard<std::mutex> lock(holdLock);
    if (holdRequests > 0 && --holdRequests == 0) {
        holdWanted.store(false);
        holdChanged.notify_all();
    }
}

void MotionEngine::Sleep(int ms)
{
    if (ms > 0 && !threadShouldExit()) {
        waitCount.fetch_add(1, std::memory_order_relaxed);
        wakeEvent.Wait(ms);
    }
}

bool MotionEngine::HasIdleWork() const
{
    // A hard stop to take up, immediate commands, jog bindings to rebuild,
    // a jog from the inputs or the hand wheel (its release and time-outs are
    // watched), a hold, programs to reap.
    return state.load() != StateIdle || holdWanted.load() || switches.QueuedCount() != 0 ||
           ctrl.load() == MotionCmd::CtrlStopHardBegin || jogBindingsDirty.load() || jogInputActive.load() ||
           jogMPGActive.load() || !children.empty();
}

void MotionEngine::IdleWait()
{
    if (threadShouldExit())
        return;
    // A stepped engine (its owner calls RunPass) keeps its 1 ms.
    int ms = 1;
    if (juce::Thread::getCurrentThreadId() == getThreadId() && !HasIdleWork()) {
        if (MachineState* m = gMachineState)
            ms = m->StatusWaitMs();
        else
            ms = MachineState::kStatusIntervalMs;
    }
    // A request made after the look above has notified the event already,
    // so the wait returns at once.
    resting.store(ms > 1);
    waitCount.fetch_add(1, std::memory_order_relaxed);
    wakeEvent.Wait(ms);
    resting.store(false);
}

// ---------------------------------------------------------------- planner

int MotionEngine::PlannerState()
{
    MotionInterp* p = interp.load();
    const int s = p != nullptr ? p->GetState() : InterpIdle;
    plannerState.store(s);
    return s;
}

void MotionEngine::SetPlannerState(int value)
{
    if (MotionInterp* p = interp.load())
        p->SetState(static_cast<StateEnum>(value));
    plannerState.store(value);
}

void MotionEngine::StopThread()
{
    std::lock_guard<std::mutex> registering(registerLock);
    StopEngineThread();
}

void MotionEngine::RegisterInterpolator(MotionInterp* planner)
{
    // Two hosts registering at once would both delete the planner they found.
    std::lock_guard<std::mutex> registering(registerLock);
    const bool wasRunning = isThreadRunning();
    StopEngineThread();
    // A job that was running cannot go on with another planner.
    if (state.load() != StateIdle)
        HandleDisconnection(false);
    JobReset();
    ClearImmediate();
    MotionInterp* old = interp.load();
    if (!interpExternal)
        delete old;
    if (planner != nullptr) {
        interp.store(planner);
        interpExternal = true;
    } else {
        interp.store(new MotionInterpTrivial());
        interpExternal = false;
    }
    plannerState.store(InterpIdle);
    if (wasRunning)
        StartThread();
}

// ---------------------------------------------------------------- controls

void MotionEngine::SetCtrlChangedCallback(CtrlChangedCallback cb)
{
    gCtrlChanged.store(cb);
}

void MotionEngine::NotifyCtrlChanged()
{
    Wake();
    if (CtrlChangedCallback cb = gCtrlChanged.load())
        cb();
    // Called on host threads too: the subscriber only posts a refresh.
    if (const EngineEvents* events = GetEngineEvents())
        if (events->stateChanged != nullptr)
            events->stateChanged();
}

template <typename Allowed>
bool MotionEngine::Transition(Allowed allowed, int next)
{
    std::lock_guard<PiMutex> lock(ctrlLock);
    const int current = ctrl.load();
    if (!allowed(current))
        return false;
    // Whoever sets the control value now owns it: a hard stop the
    // controller's stop flag raised is no longer only the controller's.
    if (current != next && !SetCtrlLocked(current, next))
        return false;
    stopFromController = false;
    return true;
}

thread_local const MotionEngine* MotionEngine::plannerCallOf = nullptr;

void MotionEngine::NoteCtrlChange(int from, int to)
{
    const bool wasHard = IsHardStopValue(from);
    const bool isHard = IsHardStopValue(to);
    if (!wasHard && isHard && state.load() != StateIdle)
        hardStopUnseen.store(true);
    // The controller switches the spindle and the coolant off on its own
    // terms.
    if (!wasHard && isHard)
        switches.Forget();
    if (wasHard && !isHard)
        hardStopReleases.fetch_add(1);
    // A pause or a stop asked: not the planner taking one up (1 -> 2, 6 -> 7,
    // 8 -> 9), nor a resume or a release.
    const bool pauseAsked =
        to == MotionCmd::CtrlPauseBegin && (from == MotionCmd::CtrlNone || from == MotionCmd::CtrlPauseEnd);
    const bool softAsked = (to == MotionCmd::CtrlStopSoftBegin || to == MotionCmd::CtrlStopSoft) &&
                           from < MotionCmd::CtrlStopSoftBegin;
    if (pauseAsked || softAsked || (!wasHard && isHard))
        haltsAsked.fetch_add(1);
}

using namespace MotionCmd;

void MotionEngine::SetCtrlAbort(int value)
{
    {
        std::lock_guard<PiMutex> lock(ctrlLock);
        ctrlAbort.store(value);
    }
    Wake();
}

bool MotionEngine::SetCtrlPauseBegin()
{
    return Transition([](int c) { return c <= CtrlNone; }, CtrlPauseBegin);
}

bool MotionEngine::SetCtrlPause()
{
    return Transition([](int c) { return c <= CtrlPauseBegin; }, CtrlPause);
}

bool MotionEngine::SetCtrlPauseEnd()
{
    return Transition([](int c) { return c == CtrlPause; }, CtrlPauseEnd);
}

bool MotionEngine::SetCtrlPauseNone()
{
    std::lock_guard<PiMutex> lock(ctrlLock);
    const int c = ctrl.load();
    if (c > CtrlPauseEnd)
        return false;
    // The planner going on from a pause: a Pause that came as it was about
    // to (the resume had completed) lands here, and it pauses again at once.
    const int next = c == CtrlPauseEnd ? PauseState::AfterPauseEnd(GetPause()) : CtrlNone;
    if (next != c && !SetCtrlLocked(c, next))
        return false;
    stopFromController = false;
    return true;
}

bool MotionEngine::SetCtrlStopSoftBegin()
{
    return Transition([](int c) { return c <= CtrlStopSoftBegin; }, CtrlStopSoftBegin);
}

bool MotionEngine::SetCtrlStopSoft()
{
    return Transition([](int c) { return c <= CtrlStopSoftBegin; }, CtrlStopSoft);
}

bool MotionEngine::SetCtrlStopSoftNone()
{
    return Transition([](int c) { return c == CtrlStopSoftBegin || c == CtrlStopSoft; }, CtrlNone);
}

bool MotionEngine::SetCtrlStopHardBegin()
{
    return Transition([](int c) { return c <= CtrlStopHardBegin; }, CtrlStopHardBegin);
}

bool MotionEngine::SetCtrlStopHard()
{
    // A planner confirms the hard stop it saw; when the operator released it
    // after the planner looked, the release stands (the planner stops the
    // job all the same).
    // (Releases are counted under ctrlLock, which the rule runs under.)
    const bool confirming = plannerCallOf == this;
    return Transition(
        [this, confirming](int c) {
            const bool releasedSince = confirming && hardStopReleases.load() != releasesAtPlannerCall;
            return c <= CtrlStopHardBegin && !(releasedSince && c < CtrlStopHardBegin);
        },
        CtrlStopHard);
}

bool MotionEngine::SetCtrlStopHardNone()
{
    return Transition([](int c) { return c == CtrlNone || c == CtrlStopHardBegin || c == CtrlStopHard; },
                      CtrlNone);
}

bool MotionEngine::RaiseControllerStop()
{
    std::lock_guard<PiMutex> lock(ctrlLock);
    // A hard stop already under way (8 or 9) is not raised again, and it
    // stays the stop of whoever raised it.
    const int c = ctrl.load();
    if (c > CtrlStopSoft)
        return false;
    if (!SetCtrlLocked(c, CtrlStopHardBegin))
        return false;
    stopFromController = true;
    return true;
}

bool MotionEngine::ReleaseControllerStop()
{
    std::lock_guard<PiMutex> lock(ctrlLock);
    const int c = ctrl.load();
    if (!stopFromController || (c != CtrlStopHardBegin && c != CtrlStopHard))
        return false;
    stopFromController = false;
    return SetCtrlLocked(c, CtrlNone);
}

// ---------------------------------------------------------------- controller events

void MotionEngine::ControllerStopRaised()
{
    RaiseControllerStop();
}

void MotionEngine::ControllerStopWithdrawn()
{
    ReleaseControllerStop();
}

void MotionEngine::ControllerStopCommanded()
{
    if (GetCtrl() <= CtrlStopSoft)
        SetCtrlStopHardBegin();
}

void MotionEngine::ControllerStopReleased()
{
    SetCtrlStopHardNone();
}

void MotionEngine::ControllerInputsChanged()
{
    // The idle pass looks at the inputs at once (jogs from them).
    Wake();
}

void MotionEngine::ControllerEventReported(int code)
{
    if (GetEngineState() != StateIdle && GetCtrlAbort() == 0)
        SetCtrlAbort(code);
}

bool MotionEngine::IsHardStopInForce() const
{
    return GetCtrl() == CtrlStopHard;
}

void MotionEngine::ClearPauseAndSoftStop()
{
    std::lock_guard<PiMutex> lock(ctrlLock);
    const int c = ctrl.load();
    if ((c >= CtrlPauseBegin && c <= CtrlPauseEnd) || c == CtrlStopSoftBegin || c == CtrlStopSoft)
        SetCtrlLocked(c, CtrlNone);
}


// ---------------------------------------------------------------- immediate commands

bool MotionEngine::AddImmediate(MotionCmd::Data* record, SwitchRecord::Source source)
{
    if (record == nullptr)
        return false;
    std::unique_ptr<MotionCmd::Data> owned(record);
    bool refused = false;
    {
        // Under the control lock, as every change of the pause state: an
        // operator's switch goes in only while the pause state says it is the
        // operator's turn, and no resume taken up meanwhile misses it.
        std::lock_guard<PiMutex> lock(ctrlLock);
        const int c = ctrl.load();
        // A planner's stop while a pause is asked for or standing is the pause's.
        const bool forPause = source == SwitchRecord::Source::Planner && record->type == SpindleCmd &&
                              record->spindleCmd.command == 1 && (c == CtrlPauseBegin || c == CtrlPause);
        refused = source == SwitchRecord::Source::Operator && GetPause().OwnsSwitches();
        // Queued at once: the caller (the window, a host) never waits for the
        // machine-state lock, which the engine thread may hold while the
        // driver waits for its controller. The firmware is checked on the
        // engine thread when the records are sent.
        if (!refused)
            switches.Queue(std::move(owned), source, forPause);
    }
    if (refused) {
        LogSwitchesRefused();
        return false;
    }
    Wake();
    return true;
}

void MotionEngine::SendImmediate()
{
    // One record at a time, left in the switch record's queue until it is
    // out, so that what the machine turns counts it all along; records queued
    // meanwhile wait for the next pass. No lock is held while a record waits
    // for controller room.
    const int count = switches.QueuedCount();
    if (count == 0)
        return;
    bool accepted = false;
    if (MachineState* ms = gMachineState) {
        std::lock_guard<PiRecursiveMutex> guard(ms->lock);
        accepted = ms->firmwareOk != 0;
    }
    for (int i = 0; i < count; ++i) {
        const MotionCmd::Data* front = switches.Front();
        if (front == nullptr)
            break;
        MotionCmd::Data r = *front;
        const int t = r.type;
        bool sent = false;
        if (accepted && t != MoveTraverse && t != MoveLine && t != MoveArc && t != Probe) {
            // Through the output entry point, so that a stand-in for the
            // controller (headless planner runs) sees them as well. A record
            // the output swallowed (an emergency stop during the job) did not
            // reach the controller.
            sendingImmediate = true;
            outputSwallowed = false;
            sent = InterpolatorOutputCB(-1, &r, nullptr, false) && !outputSwallowed;
            sendingImmediate = false;
        }
        switches.PopFront(sent, GetPause().JobFollows());
    }
    // No program runs: the interpreter, whose modal state is the next job's
    // start, follows what the machine was told.
    if (GetPause().stage == PauseState::Stage::None)
        InterpreterTakesMachine();
    NotifySwitchesChanged();
}

void MotionEngine::LogSwitchesRefused()
{
    Report::Log(Translate("The spindle and coolant follow the running program: pause it to switch them.").toStdString(),
                true);
}

bool MotionEngine::RefusesSwitches() const
{
    if (!JobOwnsSwitches())
        return false;
    LogSwitchesRefused();
    return true;
}

bool MotionEngine::IsSwitchOutput(int pin)
{
    const SettingsStruct& s = gSettings;
    return pin >= 1 && pin <= 8 &&
           (pin == s.ioOutputSpindlePin || pin == s.ioOutputMistPin || pin == s.ioOutputFloodPin);
}

void MotionEngine::ClearImmediate()
{
    if (switches.DropQueued())
        NotifySwitchesChanged();
}

// ---------------------------------------------------------------- status text

std::string MotionEngine::GetStatusText()
{
    std::lock_guard<PiMutex> guard(statusTextLock);
    return statusText;
}

// ---------------------------------------------------------------- alerts

namespace
{
struct AlertQueue
{
    PiMutex lock;
    std::vector<MotionEngine::Alert> waiting;
    MotionEngine::AlertPresenter presenter;
    int nextId = 1;
};

AlertQueue& Alerts()
{
    static AlertQueue queue;
    return queue;
}
} // namespace

void MotionEngine::ShowAlertWindowAsync(AlertIcon icon, const std::string& title, const std::string& message)
{
    QueueAlert(icon, title, message, false);
}

void MotionEngine::QueueAlert(AlertIcon icon, const std::string& title, const std::string& message,
                              bool programDialog)
{
    Report::Log(title.empty() ? message : title + ": " + message, true);
    AlertQueue& q = Alerts();
    Alert alert;
    AlertPresenter presenter;
    {
        std::lock_guard<PiMutex> guard(q.lock);
        alert.id = q.nextId++;
        alert.icon = icon;
        alert.title = title;
        alert.message = message;
        alert.programDialog = programDialog;
        q.waiting.push_back(alert);
        presenter = q.presenter;
    }
    if (presenter)
        presenter(alert);
}

void MotionEngine::ShowAlertWindowAsync(const std::string& title, const std::string& message)
{
    ShowAlertWindowAsync(AlertIcon::Warning, title, message);
}

std::vector<MotionEngine::Alert> MotionEngine::GetPendingAlerts()
{
    AlertQueue& q = Alerts();
    std::lock_guard<PiMutex> guard(q.lock);
    return q.waiting;
}

bool MotionEngine::AnswerAlert(int id, bool escape)
{
    AlertQueue& q = Alerts();
    bool programDialog = false;
    {
        std::lock_guard<PiMutex> guard(q.lock);
        auto it = std::find_if(q.waiting.begin(), q.waiting.end(), [id](const Alert& a) { return a.id == id; });
        if (it == q.waiting.end())
            return false;
        programDialog = it->programDialog;
        q.waiting.erase(it);
    }
    MotionEngine* e = gMotionEngine;
    // Escape raises the emergency stop; it never releases one that stands
    // (the stop command itself toggles).
    if (escape && (e == nullptr || e->GetCtrl() <= CtrlStopSoft)) {
        if (MachineState* ms = gMachineState)
            ms->SetStop(true);
    }
    // Only the answer to a program's dialog lets that program go on.
    if (programDialog && e != nullptr)
        e->dialogOpen.store(false);
    return true;
}

void MotionEngine::WithdrawProgramDialogs()
{
    AlertQueue& q = Alerts();
    std::lock_guard<PiMutex> guard(q.lock);
    q.waiting.erase(std::remove_if(q.waiting.begin(), q.waiting.end(),
                                   [](const Alert& a) { return a.programDialog; }),
                    q.waiting.end());
}

void MotionEngine::SetAlertPresenter(AlertPresenter presenter)
{
    AlertQueue& q = Alerts();
    std::lock_guard<PiMutex> guard(q.lock);
    q.presenter = std::move(presenter);
}

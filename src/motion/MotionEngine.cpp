// The engine object: construction and destruction, its thread, the control
// value, the planner registration, the immediate commands and the alerts.

#include "motion/MotionEngine.h"

#include <algorithm>

#include "app/Command.h"
#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "machinecmds/MachineCommands.h"
#include "motion/InterpolatorOutput.h"
#include "motion/MotionInterp.h"
#include "settings/SettingsStruct.h"
#include "ui/mainwindow/MainForm.h"

MotionEngine* gMotionEngine = nullptr;

namespace
{
std::atomic<MotionEngine::CtrlChangedCallback> gCtrlChanged{nullptr};

// Waits for the thread's stop this long (construction, destruction,
// planner registration).
constexpr int kStopWaitMs = 1000;
} // namespace

MotionEngine::MotionEngine() : juce::Thread("MotionEngine"), buffer(gSettings.motionEngineBuffer)
{
    interp.store(new MotionInterpTrivial());
    interpExternal = false;
    connectionStamp.store(0);
}

MotionEngine::~MotionEngine()
{
    StopEngineThread();
    JobReset();
    {
        std::lock_guard<std::recursive_mutex> guard(gInterpreter.sharedLock);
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
    startThread(juce::Thread::Priority::highest);
}

void MotionEngine::StopEngineThread()
{
    if (isThreadRunning())
        stopThread(kStopWaitMs);
    (void)threadDone.load(std::memory_order_acquire);
}

void MotionEngine::run()
{
    while (!threadShouldExit())
        RunPass();
    threadDone.store(true, std::memory_order_release);
}

void MotionEngine::Sleep(int ms)
{
    if (ms > 0 && !threadShouldExit())
        wait(ms);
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

void MotionEngine::RegisterInterpolator(MotionInterp* planner)
{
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
    if (CtrlChangedCallback cb = gCtrlChanged.load())
        cb();
    if (Command* c = gCommand)
        c->RefreshASync();
}

template <typename Allowed>
bool MotionEngine::Transition(Allowed allowed, int next)
{
    std::lock_guard<std::mutex> lock(ctrlLock);
    const int current = ctrl.load();
    if (!allowed(current))
        return false;
    if (current != next) {
        ctrl.store(next);
        NotifyCtrlChanged();
    }
    return true;
}

using namespace MotionCmd;

void MotionEngine::SetCtrlAbort(int value)
{
    std::lock_guard<std::mutex> lock(ctrlLock);
    ctrlAbort.store(value);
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
    return Transition([](int c) { return c <= CtrlPauseEnd; }, CtrlNone);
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
    return Transition([](int c) { return c <= CtrlStopHardBegin; }, CtrlStopHard);
}

bool MotionEngine::SetCtrlStopHardNone()
{
    return Transition([](int c) { return c == CtrlNone || c == CtrlStopHardBegin || c == CtrlStopHard; },
                      CtrlNone);
}

void MotionEngine::ClearPauseAndSoftStop()
{
    std::lock_guard<std::mutex> lock(ctrlLock);
    const int c = ctrl.load();
    if ((c >= CtrlPauseBegin && c <= CtrlPauseEnd) || c == CtrlStopSoftBegin || c == CtrlStopSoft) {
        ctrl.store(CtrlNone);
        NotifyCtrlChanged();
    }
}


// ---------------------------------------------------------------- immediate commands

void MotionEngine::AddImmediate(MotionCmd::Data* record)
{
    if (record == nullptr)
        return;
    bool accepted = false;
    if (MachineState* ms = gMachineState) {
        std::lock_guard<PiRecursiveMutex> guard(ms->lock);
        accepted = ms->firmwareOk != 0;
    }
    std::lock_guard<PiRecursiveMutex> guard(immediateLock);
    if (!accepted) {
        delete record;
        return;
    }
    immediate.push_back(record);
    immediateCount.fetch_add(1);
}

void MotionEngine::SendImmediate()
{
    std::lock_guard<PiRecursiveMutex> guard(immediateLock);
    if (immediate.empty())
        return;
    for (MotionCmd::Data* r : immediate) {
        const int t = r->type;
        if (t == MoveTraverse || t == MoveLine || t == MoveArc || t == Probe)
            continue;
        // Through the output entry point, so that a stand-in for the
        // controller (headless planner runs) sees them as well.
        InterpolatorOutputCB(-1, r, nullptr, false);
    }
    for (MotionCmd::Data* r : immediate)
        delete r;
    immediate.clear();
    immediateCount.store(0);
}

void MotionEngine::ClearImmediate()
{
    std::lock_guard<PiRecursiveMutex> guard(immediateLock);
    for (MotionCmd::Data* r : immediate)
        delete r;
    immediate.clear();
    immediateCount.store(0);
}

// ---------------------------------------------------------------- status text

std::string MotionEngine::GetStatusText()
{
    std::lock_guard<std::mutex> guard(statusTextLock);
    return statusText;
}

// ---------------------------------------------------------------- alerts

namespace
{
struct AlertQueue
{
    std::mutex lock;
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
    MainForm::LogAdd(title.empty() ? message : title + ": " + message, true);
    AlertQueue& q = Alerts();
    Alert alert;
    AlertPresenter presenter;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        alert.id = q.nextId++;
        alert.icon = icon;
        alert.title = title;
        alert.message = message;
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
    std::lock_guard<std::mutex> guard(q.lock);
    return q.waiting;
}

bool MotionEngine::AnswerAlert(int id, bool escape)
{
    AlertQueue& q = Alerts();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        auto it = std::find_if(q.waiting.begin(), q.waiting.end(), [id](const Alert& a) { return a.id == id; });
        if (it == q.waiting.end())
            return false;
        q.waiting.erase(it);
    }
    if (escape)
        On_Machine_EmergencyStop();
    if (MotionEngine* e = gMotionEngine)
        e->dialogOpen.store(false);
    return true;
}

void MotionEngine::SetAlertPresenter(AlertPresenter presenter)
{
    AlertQueue& q = Alerts();
    std::lock_guard<std::mutex> guard(q.lock);
    q.presenter = std::move(presenter);
}

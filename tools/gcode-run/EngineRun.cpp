#include "EngineRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/RelaxedAtomic.h"
#include "DriverRecorder.h"
#include "SimRecorder.h"
#include "controller/SimWorkshop.h"
#include "app/Command.h"
#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "interp/OperatorDialog.h"
#include "kinematics/KinematicsBase.h"
#include "machinecmds/MachineCommands.h"
#include "motion/PlannerApi.h"
#include "motion/MotionEngine.h"
#include "motion/MotionInterp.h"
#include "motion/InterpolatorOutput.h"
#include "settings/SettingsStruct.h"

namespace EngineRun
{

namespace
{
using Clock = std::chrono::steady_clock;
using PlannerDriver::PeakMeter;
using PlannerDriver::RunResult;
using EngineDriver::DriverRecorder;

std::atomic<bool> gJobDone{false};
void JobDone()
{
    gJobDone = true;
}

// SIGUSR1 and SIGINT during the job: the emergency stop.
volatile std::sig_atomic_t gStopSignal = 0;
extern "C" void OnStopSignal(int)
{
    gStopSignal = 1;
}

// Installs the stop signals' handler for the job and puts the old ones back.
class StopSignals
{
public:
    StopSignals()
    {
        gStopSignal = 0;
        struct sigaction a = {};
        a.sa_handler = &OnStopSignal;
        sigemptyset(&a.sa_mask);
        sigaction(SIGUSR1, &a, &oldUser);
        // A second interrupt ends the tool the ordinary way.
        a.sa_flags = SA_RESETHAND;
        sigaction(SIGINT, &a, &oldInterrupt);
    }
    ~StopSignals()
    {
        sigaction(SIGUSR1, &oldUser, nullptr);
        sigaction(SIGINT, &oldInterrupt, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldUser = {};
    struct sigaction oldInterrupt = {};
};

// The planner's state behind one of its error messages; 0 for other texts.
// The driver's message for a lost controller stands for the connection error.
int StateOfMessage(const std::string& message)
{
    if (message == "Controller disconnected!")
        return InterpErrConnection;
    for (int state = InterpErrZeroSpeed; state <= InterpErrProbe; ++state)
        if (message == MotionEngine::PlannerErrorText(state))
            return state;
    return 0;
}

// The summary's numbers from the executed commands, in the planner run's
// terms: a move is one period, a dwell its seconds; velocities are the change
// per period / cycleTime, the machine at rest before the first and after the
// last period and across dwells and pauses.
class Summary
{
public:
    explicit Summary(RunResult& r) : result(r), cycle(gSettings.cycleTime), meter(r, cycle)
    {
        result.cycleTime = cycle;
    }

    double Time() const { return result.steps * cycle + result.dwells + result.pauses; }

    void Take(const DriverRecorder::Entry& e)
    {
        double p[9];
        for (int i = 0; i < 9; ++i)
            p[i] = e.steps[i] / gSettings.motorStepsPerUnit[i];
        switch (e.kind) {
        case DriverRecorder::KindBegin:
            meter.Start(e.hasPosition ? e.position : p);
            break;
        case DriverRecorder::KindMove:
            result.steps += 1;
            meter.Sample(e.hasPosition ? e.position : p);
            break;
        case DriverRecorder::KindDelay:
            if (e.seconds > 0) {
                Settle();
                result.dwells += e.seconds;
            }
            break;
        case DriverRecorder::KindEnd:
            Settle();
            break;
        default:
            break;
        }
    }

    void Rest(double seconds)
    {
        Settle();
        if (seconds > 0)
            result.pauses += seconds;
    }

    void Settle() { meter.Settle(); }

private:
    RunResult& result;
    double cycle;
    PeakMeter meter;
};

// The planner's output on its way to the engine's: each call names the
// positions its steps are rounded from to the recording driver.
bool ForwardOutput(void*, int slot, MotionCmd::Data* record, const double* position, bool backlashChanged)
{
    const DriverRecorder::CommandedPosition commanded(position);
    MotionEngine* engine = gMotionEngine;
    return engine != nullptr && engine->InterpolatorOutput(slot, record, position, backlashChanged);
}

bool ControllerEmpty(MachineState& ms)
{
    std::lock_guard<PiRecursiveMutex> guard(ms.lock);
    return ms.bufferEmpty != 0;
}

// What the controller reported last: its motor positions in axis units (its
// steps / motorStepsPerUnit) and the ring slot of the record it executes.
class ControllerReport
{
public:
    // Takes the report when a status was decoded; with wait false only when
    // the lock is free now (a driver that waits for its controller is not
    // waited for). True when the controller has moved on since the report
    // taken before: another record executing or another position.
    bool Take(MachineState& ms, bool wait)
    {
        std::unique_lock<PiRecursiveMutex> guard(ms.lock, std::defer_lock);
        if (wait)
            guard.lock();
        else if (!guard.try_lock())
            return false;
        if (ms.isOpen == 0 || ms.isValid == 0)
            return false;
        bool moved = known && ms.sourceIndex != sourceIndex;
        for (int i = 0; i < 9 && known && !moved; ++i)
            moved = ms.motorPosition.axis[i] != position.axis[i] &&
                    !(std::isnan(ms.motorPosition.axis[i]) && std::isnan(position.axis[i]));
        position = ms.motorPosition;
        sourceIndex = ms.sourceIndex;
        known = true;
        return moved;
    }
    bool known = false;
    Position9 position;
    int32_t sourceIndex = -1;
};

// The time without progress after which the job is stopped hard: 60 s; the
// tests shorten it through BREV_GCODE_RUN_NO_PROGRESS (seconds).
double NoProgressLimit()
{
    const char* text = std::getenv("BREV_GCODE_RUN_NO_PROGRESS");
    if (text != nullptr) {
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        if (end != text && *end == '\0' && std::isfinite(v) && v > 0)
            return v;
    }
    return 60.0;
}

// The watchdog of a job that makes no progress. Progress is counted by the
// caller (the driver took commands, the planner changed its state, the
// controller moved on); the time a dwell the driver took may still be running
// is not idle time: its seconds from when the driver took it, and from when
// the controller reported reaching it.
class Watchdog
{
public:
    explicit Watchdog(double seconds) : limit(seconds), quietFrom(Clock::now()) {}

    void Progress() { Until(Clock::now()); }
    void Dwell(Clock::time_point start, double seconds)
    {
        if (seconds > 0)
            Until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    }
    // Seconds without progress, dwells not counted.
    double Quiet() const
    {
        const double q = std::chrono::duration<double>(Clock::now() - quietFrom).count();
        return q > 0 ? q : 0;
    }
    double Limit() const { return limit; }

private:
    void Until(Clock::time_point t)
    {
        if (t > quietFrom)
            quietFrom = t;
    }

    double limit;
    Clock::time_point quietFrom;
};

// The configured controller as the settings name it; for the messages.
std::string DescribeController()
{
    const SettingsStruct& g = gSettings;
    std::string text = MachineState::GetDescription(g.connectionPrimaryDevice, g.connectionPrimarySerial,
                                                    g.connectionPrimaryIP);
    const int type = static_cast<int16_t>(static_cast<uint32_t>(g.connectionPrimaryDevice) >> 16);
    if (type == 4097)
        text += ", port " + std::to_string(g.connectionPrimaryPort);
    return text;
}
} // namespace

RunResult Run(Interpreter::LineListCls& program, const PlannerDriver::RunOptions& options, Extras* extras)
{
    Extras none;
    Extras& extra = extras != nullptr ? *extras : none;
    extra.carriage.SetUnset();
    RunResult result;
    Summary summary(result);
    const Clock::time_point begin = Clock::now();

    MachineState* savedState = gMachineState;
    MotionEngine* savedEngine = gMotionEngine;
    auto machine = std::make_unique<MachineState>();
    gMachineState = machine.get();
    ApplyCurrentKinematics(true);
    auto engine = std::make_unique<MotionEngine>();
    gMotionEngine = engine.get();
    // A planner of the caller's is registered as a host registers its own.
    if (options.planner != nullptr)
        eng_RegisterInterpolator(options.planner);

    // Alerts: errors to standard error; every alert is answered OK.
    std::mutex alertLock;
    std::string firstError;
    int errorState = 0;
    MotionEngine::SetAlertPresenter([&](const MotionEngine::Alert& a) {
        if (a.icon == MotionEngine::AlertIcon::Info && extra.printEvents) {
            const std::string text = a.title.empty() ? a.message : a.title + "|" + a.message;
            std::printf("dialog %s\n", text.c_str());
            std::fflush(stdout);
        }
        if (a.icon == MotionEngine::AlertIcon::Warning) {
            std::fprintf(stderr, "%s\n", a.title.empty() ? a.message.c_str() : (a.title + ": " + a.message).c_str());
            std::lock_guard<std::mutex> guard(alertLock);
            if (firstError.empty())
                firstError = a.message;
            if (errorState == 0)
                errorState = StateOfMessage(a.message);
        }
        MotionEngine::AnswerAlert(a.id, false);
    });
    // A value outside its field's range is refused as the form's field
    // refuses it: the dialog is cancelled and the run fails with the reason.
    // The labels of --dialog that met a field: one that never does is a
    // mistyped or foreign label, and the run fails naming it.
    std::vector<bool> labelMet(extra.dialogValues.size(), false);
    Interpreter::SetOperatorDialogPresenter([&](std::shared_ptr<Interpreter::OperatorDialogCls> d) {
        for (Interpreter::OperatorDialogForm::Slider& s : d->GetForm().getSliders())
            for (size_t k = 0; k < extra.dialogValues.size(); ++k) {
                const auto& v = extra.dialogValues[k];
                if (s.label.toStdString() != v.first)
                    continue;
                {
                    std::lock_guard<std::mutex> guard(alertLock);
                    labelMet[k] = true;
                }
                if (!(v.second >= s.minimum && v.second <= s.maximum)) {
                    char text[512];
                    std::snprintf(text, sizeof text, "--dialog %s=%g: outside the field's range %g to %g",
                                  v.first.c_str(), v.second, s.minimum, s.maximum);
                    std::fprintf(stderr, "%s\n", text);
                    {
                        std::lock_guard<std::mutex> guard(alertLock);
                        if (firstError.empty())
                            firstError = text;
                    }
                    d->Answer(false);
                    return;
                }
                s.value = v.second;
            }
        d->Answer(true);
    });

    auto finish = [&]() {
        MotionEngine::SetAlertPresenter({});
        Interpreter::SetOperatorDialogPresenter({});
        engine.reset();
        // The engine thread is gone: nothing runs through the sink.
        SetInterpolatorOutputSink(nullptr, nullptr);
        gMotionEngine = savedEngine;
        machine->Disconnect();
        machine.reset();
        gMachineState = savedState;
        result.wall = std::chrono::duration<double>(Clock::now() - begin).count();
    };

    // The controller the settings name, connected as the program connects at
    // start-up: the type in the high half of connectionPrimaryDevice (with
    // its sign), the model in the low half.
    const uint32_t device = static_cast<uint32_t>(gSettings.connectionPrimaryDevice);
    DriverRecorder* recorder = EngineDriver::ConnectRecording(
        *machine, static_cast<int16_t>(device >> 16), static_cast<int32_t>(device & 0xFFFFu),
        gSettings.connectionPrimarySerial, gSettings.connectionPrimaryIP, gSettings.connectionPrimaryPort);
    if (recorder == nullptr) {
        result.exitCode = 1;
        result.error = "The controller could not be connected: " + DescribeController();
        finish();
        return result;
    }
    auto* simulator = dynamic_cast<EngineDriver::SimRecorder*>(recorder);
    if (simulator != nullptr && extra.workshop != nullptr)
        simulator->Sim().SetWorkshop(extra.workshop);
    if (simulator != nullptr && extra.printEvents)
        simulator->Sim().SetProbeListener([](bool tripped, const double p[9]) {
            std::string line = tripped ? "probe tripped" : "probe missed";
            char value[48];
            for (int i = 0; i < 9; ++i) {
                std::snprintf(value, sizeof value, " %.6f", p[i]);
                line += value;
            }
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
    ControllerReport reported;
    reported.Take(*machine, true);
    StopSignals stopSignals;
    SetInterpolatorOutputSink(&ForwardOutput, nullptr);
    engine->StartThread();
    gProgram.CopyFrom(program);
    gJobDone = false;
    if (!engine->Start(&JobDone, 0, 0, 1, juce::String())) {
        result.exitCode = 1;
        result.error = firstError.empty() ? "The job was not started" : firstError;
        finish();
        return result;
    }

    size_t taken = 0;
    bool pauseSent = false, pauseHeld = false, stopSent = false, overrideSent = false, emergencySent = false;
    bool hardStopSent = false, abortSent = false;
    Clock::time_point standstill{};
    Watchdog watchdog(NoProgressLimit());
    int lastState = -1;
    int32_t lastSource = reported.sourceIndex;
    bool outOfTime = false, stuck = false;
    // The dwell seconds of each record the driver took, in order (0 for
    // other records), and the last one taken for each ring slot.
    std::vector<double> dwells;
    std::map<int, size_t> lastInSlot;
    auto takeEntries = [&]() {
        // Only the entries recorded since the last call are copied.
        for (const DriverRecorder::Entry& e : recorder->EntriesFrom(taken)) {
            ++taken;
            summary.Take(e);
            const bool dwell = e.kind == DriverRecorder::KindDelay;
            if (e.slot >= 0)
                lastInSlot[e.slot] = dwells.size();
            dwells.push_back(dwell ? e.seconds : 0.0);
            // A dwell does not start before the driver took it.
            if (dwell)
                watchdog.Dwell(Clock::time_point(std::chrono::milliseconds(e.wallMs)), e.seconds);
        }
    };
    // The simulator takes the job's end on its next cycle, and only then
    // tells of a probe move that ended without a trip.
    auto endTaken = [&]() { return simulator == nullptr || !simulator->Sim().IsEndPending(); };
    while (!(gJobDone.load() && engine->GetEngineState() == MotionEngine::StateIdle && endTaken())) {
        RunPostedCalls();
        if (gStopSignal != 0 && !emergencySent) {
            // The emergency stop as the operator gives it; once only, since
            // the same command releases a stop that stands.
            emergencySent = true;
            if (engine->GetCtrl() <= MotionCmd::CtrlStopSoft)
                On_Machine_EmergencyStop();
        }
        const bool moved = reported.Take(*machine, false);
        const size_t before = taken;
        takeEntries();
        const double t = summary.Time();
        const int state = engine->GetInterpState();
        if (moved || taken != before || state != lastState) {
            watchdog.Progress();
            lastState = state;
        }
        if (reported.sourceIndex != lastSource) {
            // The controller reports the record it has reached (controllers
            // differ: the one it runs or the one it finished last), taken
            // before it was reported; a dwell that is this record or the
            // next runs its seconds from now at most.
            lastSource = reported.sourceIndex;
            const auto slot = lastInSlot.find(lastSource);
            if (slot != lastInSlot.end()) {
                const size_t i = slot->second;
                const double next = i + 1 < dwells.size() ? dwells[i + 1] : 0.0;
                watchdog.Dwell(Clock::now(), std::max(dwells[i], next));
            }
        }

        if (options.overrideAt >= 0 && !overrideSent && t >= options.overrideAt) {
            RelaxedStore(gSettings.speedFeedOverride, options.overrideValue);
            overrideSent = true;
        }
        if (options.stopAt >= 0 && !stopSent && t >= options.stopAt) {
            engine->SetCtrlStopSoftBegin();
            stopSent = true;
        }
        if (options.hardStopAt >= 0 && !hardStopSent && t >= options.hardStopAt) {
            engine->SetCtrlStopHardBegin();
            hardStopSent = true;
        }
        if (options.abortAt >= 0 && !abortSent && t >= options.abortAt) {
            eng_SetCtrlAbort(options.abortCode);
            abortSent = true;
        }
        if (options.pauseAt >= 0 && !pauseSent && t >= options.pauseAt) {
            pauseSent = engine->SetCtrlPauseBegin() || engine->GetCtrl() == MotionCmd::CtrlPause;
            pauseHeld = pauseSent;
        }
        const bool paused = state == InterpPaused || state == InterpPausedMidway;
        if (pauseHeld) {
            if (paused && ControllerEmpty(*machine)) {
                if (standstill == Clock::time_point{})
                    standstill = Clock::now();
                // Waiting for the resume is ours, not a stalled job.
                watchdog.Progress();
                if (std::chrono::duration<double>(Clock::now() - standstill).count() >= options.pauseResume) {
                    takeEntries();
                    summary.Rest(options.pauseResume);
                    engine->SetCtrlPauseEnd();
                    pauseHeld = false;
                }
            }
        } else if (state == InterpPaused && engine->IsAtProgramStop() &&
                   engine->GetCtrl() == MotionCmd::CtrlPause && ControllerEmpty(*machine)) {
            // A program pause: resume at once.
            takeEntries();
            summary.Settle();
            engine->SetCtrlPauseEnd();
        }

        // The job runs in real time: its wall time bounds it too, so a job
        // whose machine time stands still (a script that never ends) still
        // ends at the limit.
        const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        if (!outOfTime && (t > options.maxTime || wall > options.maxTime)) {
            outOfTime = true;
            engine->SetCtrlStopSoftBegin();
        }
        if (!stuck && watchdog.Quiet() > watchdog.Limit()) {
            stuck = true;
            // The emergency stop reaches the controller too, so that nothing
            // it still holds runs after the tool has given up.
            machine->SetStop(true);
            engine->SetCtrlStopHardBegin();
            engine->SetCtrlStopHard();
        }
        if (stuck && watchdog.Quiet() > 2 * watchdog.Limit())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    RunPostedCalls();
    takeEntries();
    summary.Settle();

    // The end position is the one the controller reports once it has
    // executed what it holds (a few seconds at most are waited for).
    const Clock::time_point drainEnd = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        machine->UpdateNow();
        {
            std::lock_guard<PiRecursiveMutex> guard(machine->lock);
            if (machine->isOpen == 0 || machine->bufferEmpty != 0)
                break;
        }
        if (Clock::now() > drainEnd)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reported.Take(*machine, true);
    if (simulator != nullptr) {
        double c[9];
        simulator->Sim().CarriagePosition(c);
        extra.carriage.CopyRaw(c);
    }
    if (reported.known)
        result.end = reported.position;
    else
        std::fprintf(stderr, "The controller reported no position: end is the position last sent to it\n");
    // A hard stop (the emergency stop, ours or the controller's) stands
    // until it is released.
    const bool hardStopped = engine->GetCtrl() >= MotionCmd::CtrlStopHardBegin && !stuck;

    result.endReached = gJobDone.load();
    result.time = summary.Time();
    {
        std::lock_guard<std::mutex> guard(alertLock);
        // The planner's state at the end of the job (the engine puts it back
        // to idle afterwards): an error's, a hard stop's (also the one the
        // watchdog gave), a completed soft stop's, or stopped.
        // A stop asked for counts only when the job really stopped by it:
        // a job that reached its end before the stop took hold ended
        // stopped.
        const int ended = engine->GetJobEndState();
        if (errorState != 0)
            result.state = errorState;
        else if (stuck)
            result.state = InterpStopHard;
        else if (ended == InterpStopHard || ended == InterpStopSoft || ended == InterpStopped)
            result.state = ended;
        else if (hardStopped)
            result.state = InterpStopHard;
        else
            result.state = InterpStopped;
        // The alert is on standard error already.
        if (!firstError.empty())
            result.exitCode = 1;
    }
    if (result.exitCode == 0) {
        std::lock_guard<std::mutex> guard(alertLock);
        for (size_t k = 0; k < extra.dialogValues.size() && result.exitCode == 0; ++k)
            if (!labelMet[k]) {
                result.exitCode = 1;
                result.error = "--dialog " + extra.dialogValues[k].first + ": no dialog of the program has that field";
            }
    }
    if (result.exitCode == 0 && hardStopped && !hardStopSent) {
        result.exitCode = 1;
        result.error = "Emergency stop";
    }
    if (result.exitCode == 0 && (outOfTime || stuck)) {
        result.exitCode = 3;
        char text[64];
        std::snprintf(text, sizeof text, "No progress for %g s", watchdog.Limit());
        result.error = outOfTime ? "Machine time over the limit" : text;
    }
    finish();
    return result;
}

} // namespace EngineRun

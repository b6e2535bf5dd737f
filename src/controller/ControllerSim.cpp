#include "controller/ControllerSim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/RelaxedAtomic.h"
#include "controller/MachineState.h"
#include "controller/ControllerEvents.h"
#include "controller/ControllerStatus.h"
#include "controller/SimWorkshop.h"
#include "core/MotionCmd.h"
#include "core/RealtimeThread.h"
#include "core/SysHelpers.h"
#include "interp/Interp.h"
#include "interp/IntRounding.h"
#include "kinematics/KinematicsBase.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "core/Report.h"

using Interpreter::RoundClampToInt;

namespace
{
enum Kind
{
    kMarker = 1,
    kMove = 2,
    kMoveBacklash = 3,
    kSetPosition = 4,
    kDelay = 5,
    kSpindle = 6,
    kSpindleCmd = 7,
    kOutput = 8,
    kOutputPWM = 9,
    kExtOut = 10,
    kProbe = 11,
};

std::atomic<int> gRestWaitMs{ControllerSim::kRestWaitMs};

// The open simulator whose position the settings take (CopyPositionTo), and
// the outputs handed from a closing simulator to the next one
// (OutputsHandover); a leaf but for that simulator's keptLock, taken inside it.
std::mutex gOpenLock;
ControllerSim* gOpenSim = nullptr;

// What a simulator switched on that its outputs handover carries.
struct HandedOutputs
{
    int spindleDir = 0;
    double spindleValue = 0.0;
    double spindleRpm = 0.0;
    uint32_t outputs = 0;
    int32_t pwmFreq[3] = {};
    int32_t pwmDuty[3] = {};
    uint32_t extOut[2] = {};
};
bool gHandoverArmed = false; // an OutputsHandover exists
bool gHandoverHeld = false;  // a closed simulator left its outputs in gHanded
bool gHandoverTaken = false; // an Open took them
HandedOutputs gHanded;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Index into the three PWM outputs of a PWM channel number (1, 2 or 6); -1
// for any other channel.
int PwmIndex(int channel)
{
    switch (channel) {
    case 1: return 0;
    case 2: return 1;
    case 6: return 2;
    default: return -1;
    }
}

// Output numbers the output word can hold.
bool IsPin(int pin) { return pin >= 1 && pin <= 32; }

// gMachineState's lock for the lifetime of the guard (nothing without one).
class StateLock
{
public:
    StateLock() : ms(gMachineState)
    {
        if (ms != nullptr)
            ms->lock.lock();
    }
    ~StateLock()
    {
        if (ms != nullptr)
            ms->lock.unlock();
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    MachineState* Get() const { return ms; }

private:
    MachineState* ms;
};

// The spindle's output values for a requested speed and direction.
struct SpindleOutputs
{
    double speed;     // the speed after the override
    double frequency; // Hz
    double duty;      // percent
};

SpindleOutputs ComputeSpindleOutputs(double s, int direction)
{
    const SettingsStruct& g = gSettings;
    double c = 0.0;
    const double lo = g.ioOutputSpindleSpeedMin;
    const double hi = g.ioOutputSpindleSpeedMax;
    const double override = RelaxedLoad(g.speedSpindleOverride);
    if (hi > 0.0 && hi > lo) {
        const double v = std::min(std::max(std::fabs(s), lo), hi);
        c = (v - lo) / (hi - lo);
        if (c > 0.0)
            c = std::min(c * override, 1.0);
    }
    // The simulated spindle turns at the speed it was told times the
    // override, also outside the output's range (a slow thread's S below the
    // range's lowest speed): what follows the spindle follows the override.
    s *= override;
    const bool on = direction != 0;
    SpindleOutputs out{s, 0.0, 0.0};
    if (g.ioOutputSpindleUsePWM > 0) {
        if (on) {
            out.frequency = g.ioOutputSpindleUsePWMFreq;
            out.duty = c * 100.0;
        }
    } else if (g.ioOutputSpindleUseRC > 0) {
        out.frequency = 50.0;
        out.duty = (g.ioOutputRCServoLo + c * (g.ioOutputRCServoHi - g.ioOutputRCServoLo)) / 200.0;
    } else if (on) {
        out.frequency = c * 3000.0;
        out.duty = 50.0;
    }
    return out;
}

double StepsToUnits(double steps, double stepsPerUnit)
{
    return stepsPerUnit > 0.0 ? steps / stepsPerUnit : Position9::kUnset;
}
} // namespace

struct ControllerSim::Entry
{
    Entry(int entryKind, int32_t slot) : kind(entryKind), index(slot) {}

    int kind = 0;
    int index = 0;
    int32_t steps[9] = {};    // Move, SetPosition
    int16_t backlash[9] = {}; // Move (0 when none), MoveBacklash
    float speed = 0.0f;       // Move
    float acceleration = 0.0f;
    int mask = 0;             // SetPosition
    double seconds = 0.0;     // Delay
    double spindleSpeed = 0.0; // Spindle
    int direction = 0;
    double frequency = 0.0;   // Spindle, OutputPWM
    double duty = 0.0;
    int command = 0;          // SpindleCmd
    int pin = 0;              // Output, ExtOut
    int value = 0;            // Output
    uint32_t word = 0;        // ExtOut
    int channel = 0;          // OutputPWM
    int bank = 0;             // ExtOut
    int probeMode = 0;        // Probe
};

ControllerSim::ControllerSim(bool runThreadFlag) : juce::Thread("Sim"), runThread(runThreadFlag)
{
    type = kType;
    version = kVersion;
    requiredVersion = kVersion;
    serial = kSerial;
    for (int i = 0; i < 9; ++i) {
        actualSteps[i].store(0.0);
        slackSteps[i].store(0.0);
        carriageOffset[i].store(0.0);
        tripSteps[i].store(0.0);
    }
    for (int i = 0; i < 3; ++i) {
        pwmFreq[i].store(0);
        pwmDuty[i].store(0);
    }
    extOut[0].store(0);
    extOut[1].store(0);
    for (auto& slot : slots)
        slot.store(nullptr);
}

ControllerSim::~ControllerSim()
{
    StopSimThread();
    Retire();
    FreeQueue();
    StateLock ms;
    if (ms.Get() != nullptr)
        ms.Get()->SetCleared();
}

void ControllerSim::StopSimThread()
{
    // A pass's waits end on the exit request (a Delay included), so the
    // thread is waited for until it has ended, never killed.
    if (isThreadRunning())
        stopThread(-1);
    // Pairs with the store at the end of run(): everything the thread did
    // happens before what the caller does next.
    (void)threadDone.load(std::memory_order_acquire);
}

void ControllerSim::run()
{
    bool rest = false;
    while (!threadShouldExit()) {
        // Whatever brings work notifies the thread after it is in place, so
        // the sleep at rest ends at once (a notification that came before
        // the sleep is kept by the event).
        resting.store(rest);
        wakeEvent.Wait(rest ? gRestWaitMs.load() : 1);
        resting.store(false);
        if (threadShouldExit())
            break;
        const int64_t now = NowMs();
        if (rest)
            SkipRestCycles(now);
        RunPass(now);
        rest = AtRest();
    }
    threadDone.store(true, std::memory_order_release);
}

void ControllerSim::SetRestWaitMs(int ms)
{
    gRestWaitMs.store(std::max(ms, 1));
}

int ControllerSim::GetRestWaitMs()
{
    return gRestWaitMs.load();
}

bool ControllerSim::AtRest() const
{
    // The last move's speed stays reported until a cycle finds the queue
    // empty; a sleep at rest skips its cycles, so it comes first.
    const double target = std::fabs(spindleValue.load()) * spindleDir.load();
    return readIndex.load() == writeIndex.load() && speed.load() == 0.0 && acceleration.load() == 0.0 &&
           spindleRpm.load() == target && !tripPending.load() && !endPending.load();
}

void ControllerSim::SkipRestCycles(int64_t nowMs)
{
    if (lastPeriod > 0)
        consumed = std::max(consumed, nowMs - timeBase - lastPeriod);
}

int32_t ControllerSim::StatusWaitMs(int32_t)
{
    return runThread && AtRest() ? gRestWaitMs.load() : 1;
}

void ControllerSim::FreeQueue()
{
    std::lock_guard<PiMutex> q(queueLock);
    std::lock_guard<PiMutex> r(runLock);
    for (auto& slot : slots)
        delete slot.exchange(nullptr);
    writeIndex.store(0);
    readIndex.store(0);
    probeMode = 0;
    probeMoveIndex = -1;
    dropping = false;
}

void ControllerSim::SetWorkshop(std::shared_ptr<const SimWorkshop> w)
{
    std::lock_guard<PiMutex> r(runLock);
    workshop = std::move(w);
}

void ControllerSim::SetProbeListener(ProbeListener listener)
{
    std::lock_guard<PiMutex> r(runLock);
    probeListener = std::move(listener);
}

void ControllerSim::TellProbe(bool tripped, const double counterSteps[9])
{
    if (!probeListener)
        return;
    double position[9];
    for (int i = 0; i < 9; ++i)
        position[i] = StepsToUnits(counterSteps[i], gSettings.motorStepsPerUnit[i]);
    probeListener(tripped, position);
}

void ControllerSim::ProbeMissed()
{
    probeMode = 0;
    double at[9];
    for (int i = 0; i < 9; ++i)
        at[i] = actualSteps[i].load();
    TellProbe(false, at);
}

void ControllerSim::CarriagePosition(double out[9]) const
{
    for (int i = 0; i < 9; ++i)
        out[i] = StepsToUnits(actualSteps[i].load() + carriageOffset[i].load(), gSettings.motorStepsPerUnit[i]);
}

void ControllerSim::CopyPositionTo(SettingsStruct& record)
{
    std::lock_guard<std::mutex> open(gOpenLock);
    if (gOpenSim != nullptr)
        gOpenSim->CopyKeptTo(record);
}

void ControllerSim::KeepPosition()
{
    std::lock_guard<PiMutex> kept(keptLock);
    for (int i = 0; i < 9; ++i) {
        keptPosition[i] = actualSteps[i].load();
        keptSlack[i] = slackSteps[i].load();
    }
}

void ControllerSim::CopyKeptTo(SettingsStruct& record)
{
    std::lock_guard<PiMutex> kept(keptLock);
    for (int i = 0; i < 9; ++i) {
        record.simPosition[i] = keptPosition[i];
        record.simBacklash[i] = keptSlack[i];
    }
}

void ControllerSim::InstallLiveSettingsSource()
{
    SetLiveSettingsSource(&ControllerSim::CopyPositionTo);
}

void ControllerSim::Retire()
{
    std::lock_guard<std::mutex> open(gOpenLock);
    if (gOpenSim != this)
        return;
    CopyKeptTo(gSettings);
    gOpenSim = nullptr;
    if (!gHandoverArmed)
        return;
    // The thread has stopped: what it switched on is final.
    HandedOutputs& h = gHanded;
    h.spindleDir = spindleDir.load();
    h.spindleValue = spindleValue.load();
    h.spindleRpm = spindleRpm.load();
    h.outputs = outputs.load();
    for (int i = 0; i < 3; ++i) {
        h.pwmFreq[i] = pwmFreq[i].load();
        h.pwmDuty[i] = pwmDuty[i].load();
    }
    h.extOut[0] = extOut[0].load();
    h.extOut[1] = extOut[1].load();
    gHandoverHeld = true;
}

bool ControllerSim::TakeHandedOutputs()
{
    std::lock_guard<std::mutex> open(gOpenLock);
    if (!gHandoverArmed || !gHandoverHeld)
        return false;
    const HandedOutputs& h = gHanded;
    spindleDir.store(h.spindleDir);
    spindleValue.store(h.spindleValue);
    spindleRpm.store(h.spindleRpm);
    outputs.store(h.outputs);
    for (int i = 0; i < 3; ++i) {
        pwmFreq[i].store(h.pwmFreq[i]);
        pwmDuty[i].store(h.pwmDuty[i]);
    }
    extOut[0].store(h.extOut[0]);
    extOut[1].store(h.extOut[1]);
    gHandoverHeld = false;
    gHandoverTaken = true;
    return true;
}

ControllerSim::OutputsHandover::OutputsHandover()
{
    std::lock_guard<std::mutex> open(gOpenLock);
    gHandoverArmed = true;
    gHandoverHeld = false;
    gHandoverTaken = false;
}

ControllerSim::OutputsHandover::~OutputsHandover()
{
    std::lock_guard<std::mutex> open(gOpenLock);
    gHandoverArmed = false;
    gHandoverHeld = false;
    gHandoverTaken = false;
}

bool ControllerSim::OutputsHandover::Taken() const
{
    std::lock_guard<std::mutex> open(gOpenLock);
    return gHandoverTaken;
}

bool ControllerSim::Open()
{
    StopSimThread();
    // Opened again: the settings first take where it stands.
    Retire();
    StateLock ms;
    SettingsStruct& g = gSettings;
    depth.store(QueueDepthFor(g.deviceBuffer));
    const bool withSlack = g.simBacklashEnabled > 0;
    for (int i = 0; i < 9; ++i) {
        const double position = std::isfinite(g.simPosition[i]) ? g.simPosition[i] : 0.0;
        actualSteps[i].store(position);
        const double most = g.motorStepsPerUnit[i] * g.motorBacklash[i];
        slackMax[i] = most > 0.0 && std::isfinite(most) ? most : 0.0;
        double slack = 0.0;
        if (withSlack) {
            slack = g.simBacklash[i] > 0.0 ? std::min(g.simBacklash[i], slackMax[i]) : 0.0;
            g.simBacklash[i] = slack;
        } else {
            g.simBacklash[i] = 0.0;
        }
        slackSteps[i].store(slack);
        commandedSteps[i] = position - slack;
        carriageOffset[i].store(0.0);
    }
    KeepPosition();
    {
        std::lock_guard<std::mutex> open(gOpenLock);
        gOpenSim = this;
    }
    {
        std::lock_guard<PiMutex> r(runLock);
        probeMode = 0;
        probeMoveIndex = -1;
        dropping = false;
    }
    tripPending.store(false);
    endPending.store(false);
    // Everything off, unless the simulator closed before hands on what it
    // switched on (a settings apply).
    if (!TakeHandedOutputs()) {
        spindleDir.store(0);
        spindleValue.store(0.0);
        spindleRpm.store(0.0);
        outputs.store(0);
        for (int i = 0; i < 3; ++i) {
            pwmFreq[i].store(0);
            pwmDuty[i].store(0);
        }
        extOut[0].store(0);
        extOut[1].store(0);
    }
    speed.store(0.0);
    acceleration.store(0.0);
    lastPeriod = 0;
    lastRampMs = -1;

    if (MachineState* state = ms.Get()) {
        state->controllerType = type;
        state->serial = serial;
        state->firmwareVersion = version;
        state->firmwareOk = version == requiredVersion ? 1 : 0;
    }
    Update(0);
    if (runThread) {
        threadDone.store(false);
        // Real-time where the system grants it, below the engine, which
        // feeds it, as a controller's own cycle would run.
        RealtimeThread::Start(*this, RealtimeThread::kSimulator, juce::Thread::Priority::high);
    }
    return true;
}

bool ControllerSim::Close()
{
    StopSimThread();
    Retire();
    StateLock ms;
    if (ms.Get() != nullptr)
        ms.Get()->SetCleared();
    return true;
}

void ControllerSim::SetTestInputs(uint16_t jog, uint16_t jogPot, double mpgRpm, int8_t mpgDir, uint32_t ctrl,
                                 uint16_t input, uint16_t limit, const uint16_t aux[4])
{
    testInput.store(input);
    testLimit.store(limit);
    for (int i = 0; i < 4; ++i)
        testAux[i].store(aux != nullptr ? aux[i] : 0);
    testJog.store(jog);
    testJogPot.store(jogPot);
    testMpgRpm.store(mpgRpm);
    testMpgDir.store(mpgDir);
    testCtrl.store(ctrl);
    // The engine's idle pass looks at the inputs at once (jogs from them).
    ControllerEvents::InputsChanged();
}

bool ControllerSim::Update(int32_t)
{
    StateLock ms;
    const SettingsStruct& g = gSettings;

    // A hard stop switches the spindle and the coolant off.
    if (ControllerEvents::IsHardStopInForce()) {
        spindleDir.store(0);
        spindleValue.store(0.0);
        SetPwmChannel(PwmIndex(g.ioOutputSpindleSpeedPin), 0.0, 0.0);
        SetOutputBit(g.ioOutputSpindlePin, false);
        SetOutputBit(g.ioOutputFloodPin, false);
        SetOutputBit(g.ioOutputMistPin, false);
        if (spindleRpm.load() != 0.0)
            wakeEvent.Signal(); // the displayed speed ramps down
    }

    MachineState* state = ms.Get();
    if (state == nullptr)
        return true;
    // The queue first, then what "Sim" wrote before it advanced the queue:
    // an empty buffer always comes with the position of its last entry (read
    // the other way round, the last cycle's move could still be missing).
    PublishBufferStatus();
    state->sourceIndex = executingIndex.load();
    double motor[9];
    for (int i = 0; i < 9; ++i) {
        motor[i] = StepsToUnits(actualSteps[i].load(), g.motorStepsPerUnit[i]);
        state->motorPosition.axis[i] = motor[i];
        state->motorBacklashOffset[i] = StepsToUnits(slackSteps[i].load(), g.motorStepsPerUnit[i]);
        state->thcOffset[i] = 0.0;
    }
    double axis[9];
    if (KinematicsForward(motor, axis))
        state->machinePosition.CopyRaw(axis);
    else
        state->machinePosition.SetUnset();

    state->speed = speed.load();
    state->acceleration = acceleration.load();
    const int dir = spindleDir.load();
    state->spindleSpeed = spindleValue.load() * dir;
    state->output = outputs.load();
    state->outputFreq1 = static_cast<uint32_t>(pwmFreq[0].load());
    state->outputDuty1 = static_cast<uint32_t>(pwmDuty[0].load());
    state->outputFreq2 = static_cast<uint32_t>(pwmFreq[1].load());
    state->outputDuty2 = static_cast<uint32_t>(pwmDuty[1].load());
    state->outputFreq3 = static_cast<uint32_t>(pwmFreq[2].load());
    state->outputDuty3 = static_cast<uint32_t>(pwmDuty[2].load());
    state->extOut1 = extOut[0].load();
    state->extOut2 = extOut[1].load();
    state->extIn1 = state->extIn2 = 0;
    state->input = testInput.load();
    state->limit = testLimit.load();
    state->jog = testJog.load();
    state->jogPot = testJogPot.load();
    state->ctrl = testCtrl.load();
    state->aux1 = testAux[0].load();
    state->aux2 = testAux[1].load();
    state->aux3 = testAux[2].load();
    state->aux4 = testAux[3].load();
    state->error = 0;
    double rpm = spindleRpm.load();
    if (rpm > 20.0)
        rpm += ((RandomInt() % 1000) - 500) / 100.0;
    state->spindleIdxRpm = std::fabs(rpm);
    state->spindleRpm = std::fabs(rpm);
    const double shown = spindleRpm.load();
    state->spindleDir = static_cast<int8_t>(shown > 0.0 ? 1 : (shown < 0.0 ? -1 : 0));
    state->spindleIdxVal = state->spindleVal = 0;
    state->mpgRpm = testMpgRpm.load();
    state->mpgDir = testMpgDir.load();
    state->encRpm = 0.0;
    state->encDir = 0;
    state->mpgVal = state->encVal = 0;
    state->isValid = 1;

    // A probe trip, reported as a controller reports its probe event.
    if (tripPending.exchange(false)) {
        for (int i = 0; i < 9; ++i)
            state->probePosition.axis[i] = StepsToUnits(tripSteps[i].load(), g.motorStepsPerUnit[i]);
        state->probeTriggered = 1;
        ControllerEvents::EventReported(ControllerEventProbe);
    }
    return true;
}

int ControllerSim::QueueDepthFor(int deviceBuffer)
{
    return std::min(std::max(deviceBuffer, kMinDepth), kMaxDepth);
}

int ControllerSim::Queued() const
{
    return (writeIndex.load() - readIndex.load() + kSlots) % kSlots;
}

void ControllerSim::PublishBufferStatus()
{
    MachineState* state = gMachineState;
    if (state == nullptr)
        return;
    const int queued = Queued();
    const int d = depth.load();
    state->bufferAvailable = std::max(d - queued, 0);
    state->bufferEmpty = queued == 0 ? 1 : 0;
    state->bufferQueued = queued;
    state->bufferUtil = static_cast<double>(queued) / d;
}

bool ControllerSim::SetStop(bool on)
{
    if (on) {
        stopped.store(true);
        wakeEvent.Signal(); // a Delay in progress ends at once
        FreeQueue();
        {
            StateLock ms;
            PublishBufferStatus();
        }
        ControllerEvents::StopCommanded();
    } else {
        stopped.store(false);
        ControllerEvents::StopReleased();
    }
    return true;
}

bool ControllerSim::Push(Entry* raw)
{
    std::unique_ptr<Entry> entry(raw);
    if (stopped.load())
        return true; // dropped while stopped
    StateLock ms; // the machine-state lock comes before the queue's
    std::lock_guard<PiMutex> q(queueLock);
    if (stopped.load())
        return true;
    const int w = writeIndex.load();
    if (slots[w].load() != nullptr) {
        Report::Log("WARNING!!! --- SIMULATOR BUFFER FAILURE ---");
        return false;
    }
    if (Queued() >= depth.load() + 2)
        return false;
    slots[w].store(entry.release());
    writeIndex.store((w + 1) % kSlots);
    PublishBufferStatus();
    wakeEvent.Signal(); // a thread at rest runs it at the next cycle
    return true;
}

bool ControllerSim::SetPosition(int32_t index, int32_t axisMask, const int32_t steps[9])
{
    if (steps == nullptr)
        return false;
    auto* e = new Entry(kSetPosition, index);
    e->mask = axisMask;
    std::memcpy(e->steps, steps, sizeof e->steps);
    return Push(e);
}

bool ControllerSim::Probe(int32_t index, int32_t value)
{
    auto* e = new Entry(kProbe, index);
    e->probeMode = value;
    return Push(e);
}

bool ControllerSim::End()
{
    // Without the queue's lock (a Delay may hold it): "Sim" looks at it.
    endPending.store(true);
    executingIndex.store(-1);
    wakeEvent.Signal();
    return true;
}

bool ControllerSim::Move(int32_t index, const int32_t steps[9], const int16_t backlash[9], float speedValue,
                         float accelerationValue, uint8_t)
{
    if (steps == nullptr)
        return false;
    auto* e = new Entry(kMove, index);
    std::memcpy(e->steps, steps, sizeof e->steps);
    if (backlash != nullptr)
        std::memcpy(e->backlash, backlash, sizeof e->backlash);
    e->speed = speedValue;
    e->acceleration = accelerationValue;
    return Push(e);
}

bool ControllerSim::MoveBacklash(int32_t index, const int16_t backlash[9])
{
    if (backlash == nullptr)
        return false;
    auto* e = new Entry(kMoveBacklash, index);
    std::memcpy(e->backlash, backlash, sizeof e->backlash);
    return Push(e);
}

bool ControllerSim::Marker(int32_t index)
{
    return Push(new Entry(kMarker, index));
}

bool ControllerSim::Delay(int32_t index, double seconds)
{
    auto* e = new Entry(kDelay, index);
    e->seconds = seconds;
    return Push(e);
}

bool ControllerSim::Spindle(int32_t index, int32_t direction, bool immediate, float speedValue)
{
    const SpindleOutputs out = ComputeSpindleOutputs(speedValue, direction);
    if (immediate) {
        if (std::isfinite(speedValue))
            ApplySpindle(direction, out.speed, out.frequency, out.duty);
        wakeEvent.Signal(); // the displayed speed ramps
        return true;
    }
    auto* e = new Entry(kSpindle, index);
    e->direction = direction;
    e->spindleSpeed = out.speed;
    e->frequency = out.frequency;
    e->duty = out.duty;
    return Push(e);
}

bool ControllerSim::SpindleCmd(int32_t index, int32_t command, bool immediate)
{
    if (immediate) {
        ApplySpindleCmd(command);
        wakeEvent.Signal(); // the displayed speed ramps
        return true;
    }
    auto* e = new Entry(kSpindleCmd, index);
    e->command = command;
    return Push(e);
}

bool ControllerSim::Output(int32_t index, int32_t pin, int32_t value, uint8_t immediate)
{
    if (immediate != 0) {
        ApplyOutput(pin, value);
        return true;
    }
    auto* e = new Entry(kOutput, index);
    e->pin = pin;
    e->value = value;
    return Push(e);
}

bool ControllerSim::OutputPWM(int32_t index, int32_t channel, bool immediate, double frequency, double duty)
{
    if (immediate) {
        ApplyOutputPWM(channel, frequency, duty);
        return true;
    }
    auto* e = new Entry(kOutputPWM, index);
    e->channel = channel;
    e->frequency = frequency;
    e->duty = duty;
    return Push(e);
}

bool ControllerSim::ExtOut(int32_t index, int32_t bank, int32_t pin, const uint8_t* bytes, uint32_t count)
{
    // The value is the first 32-bit word of the bytes, low byte first; bytes
    // that were not given count as 0.
    uint32_t value = 0;
    if (bytes != nullptr)
        for (uint32_t i = 0; i < count && i < 4; ++i)
            value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    auto* e = new Entry(kExtOut, index);
    e->bank = bank;
    e->pin = pin;
    e->word = value;
    return Push(e);
}

int ControllerSim::CyclePeriodMs(double cycleTime)
{
    const double ms = cycleTime * 1000.0;
    if (!(ms >= 1.0))
        return 1; // also NaN
    if (ms >= 1000000.0)
        return 1000000;
    return static_cast<int>(ms);
}

int64_t ControllerSim::DelayMilliseconds(double seconds)
{
    if (!(seconds > 0.0))
        return 0; // also NaN
    if (seconds > 2000000.0)
        return 2000000000;
    return std::llround(seconds * 1000.0);
}

void ControllerSim::RunPass(int64_t nowMs)
{
    // The displayed spindle speed ramps towards the command, 10 per
    // millisecond since the previous pass (the first pass counts as one):
    // passes that come late under load do not slow the spindle down.
    const int64_t rampMs = lastRampMs < 0 ? 1 : std::max<int64_t>(0, nowMs - lastRampMs);
    lastRampMs = nowMs;
    const double step = 10.0 * static_cast<double>(std::min<int64_t>(rampMs, 1000000));
    const double target = std::fabs(spindleValue.load()) * spindleDir.load();
    const double rpm = spindleRpm.load();
    spindleRpm.store(rpm < target ? std::min(rpm + step, target) : std::max(rpm - step, target));

    const int p = CyclePeriodMs(gSettings.cycleTime);
    if (p != lastPeriod) {
        lastPeriod = p;
        timeBase = nowMs;
        consumed = 0;
    }
    passDryCycles = 0;
    const int64_t elapsed = nowMs - timeBase - consumed;
    if (elapsed <= p)
        return;
    const int64_t n = elapsed / p;
    // The thread wakes every millisecond, so a pass on time runs the cycles
    // of at most p + 1 ms. A later pass catches up the cycles its thread
    // missed; the engine, which ran on time, could not top the queue up in
    // between. When such a pass finds the queue empty, its remaining cycles
    // are counted as run dry, but the report stays that of the last cycle
    // that ran: the machine stood only because this thread came late, and
    // the next pass runs what the engine queued meanwhile (or finds the
    // queue still empty and reports the machine at rest). A stop runs its
    // cycles as always.
    const bool late = n > (p + 1) / p;
    int64_t run = 0;
    while (run < n) {
        if (late && !stopped.load() && readIndex.load() == writeIndex.load()) {
            passDryCycles = n - run;
            run = n;
            break;
        }
        ++run;
        // Once nothing is left, the remaining cycles would only report no
        // motion again.
        if (!ExecuteCycle()) {
            passDryCycles = n - run + 1;
            run = n;
            break;
        }
    }
    // A dwell's wait was the controller's cycles, not cycles owed.
    consumed += run * p + dwellMs;
    dwellMs = 0;
}

bool ControllerSim::ExecuteCycle()
{
    std::lock_guard<PiMutex> r(runLock);
    const int ri = readIndex.load();
    if (ri == writeIndex.load() && endPending.exchange(false) && probeMode > 0 && probeMoveIndex >= 0)
        ProbeMissed();
    Entry* e = nullptr;
    if (!stopped.load() && ri != writeIndex.load())
        e = slots[ri].load();
    if (e == nullptr) {
        speed.store(0.0);
        acceleration.store(0.0);
        return false;
    }
    Execute(*e);
    executingIndex.store(e->index);
    slots[ri].store(nullptr);
    delete e;
    readIndex.store((ri + 1) % kSlots);
    return true;
}

void ControllerSim::Execute(const Entry& e)
{
    // The rest of a probe move that tripped is dropped; its steps carry the
    // slot of the probe move.
    if (dropping && (e.kind == kMove || e.kind == kMoveBacklash) && e.index == dropIndex)
        return;
    dropping = false;
    if (probeMode > 0 && probeMoveIndex >= 0 && (e.kind != kMove || e.index != probeMoveIndex))
        ProbeMissed(); // the probe move ended without a trip
    else if (e.kind == kMove && probeMode > 0 && probeMoveIndex < 0)
        probeMoveIndex = e.index;
    switch (e.kind) {
    case kMove:
        if (probeMode > 0 && workshop != nullptr)
            ProbeMove(e);
        else
            ExecuteMove(e);
        break;
    case kProbe:
        probeMode = e.probeMode > 0 ? e.probeMode : 0;
        probeMoveIndex = -1;
        endPending.store(false); // an earlier job's end is no end of this probe
        break;
    case kMoveBacklash:
        for (int i = 0; i < 9; ++i) {
            const double b = e.backlash[i];
            commandedSteps[i] -= b - slackSteps[i].load();
            slackSteps[i].store(b);
        }
        break;
    case kSetPosition:
        for (int i = 0; i < 9; ++i) {
            if ((e.mask & (1 << i)) == 0)
                continue;
            // The counter changes; the carriage stays where it is.
            carriageOffset[i].store(carriageOffset[i].load() + actualSteps[i].load() - e.steps[i]);
            actualSteps[i].store(e.steps[i]);
            commandedSteps[i] = e.steps[i];
            slackSteps[i].store(0.0);
        }
        break;
    case kDelay:
        // The machine stands while it dwells.
        speed.store(0.0);
        acceleration.store(0.0);
        WaitDelay(e.seconds);
        break;
    case kSpindle: ApplySpindle(e.direction, e.spindleSpeed, e.frequency, e.duty); break;
    case kSpindleCmd: ApplySpindleCmd(e.command); break;
    case kOutput: ApplyOutput(e.pin, e.value); break;
    case kOutputPWM: ApplyOutputPWM(e.channel, e.frequency, e.duty); break;
    case kExtOut: ApplyExtOut(e.bank, e.pin, e.word); break;
    default: break; // Marker: nothing besides the executing index
    }
    if (e.kind == kMove || e.kind == kMoveBacklash || e.kind == kSetPosition)
        KeepPosition();
}

void ControllerSim::ExecuteMove(const Entry& e)
{
    const SettingsStruct& g = gSettings;
    const bool withSlack = g.simBacklashEnabled > 0;
    for (int i = 0; i < 9; ++i) {
        double actual = e.steps[i];
        double slack = slackSteps[i].load();
        if (withSlack) {
            double target = e.steps[i];
            if (g.motorBacklashType == 1)
                target -= slack;
            else if (g.motorBacklashType == 2)
                target -= e.backlash[i];
            double d = target - commandedSteps[i];
            commandedSteps[i] = target;
            // The slack is taken up before the load moves.
            if (d > 0.0) {
                const double l = std::min(slack, d);
                d -= l;
                slack -= l;
            } else if (d < 0.0) {
                const double l = std::max(0.0, std::min(slackMax[i] - slack, -d));
                d += l;
                slack += l;
            }
            actual = actualSteps[i].load() + d;
        } else {
            commandedSteps[i] = actual;
        }
        actualSteps[i].store(actual);
        slackSteps[i].store(slack);
    }
    speed.store(e.speed);
    acceleration.store(e.acceleration);
}

bool ControllerSim::ProbeTrips(const double counterSteps[9], const int moving[9]) const
{
    const SettingsStruct& g = gSettings;
    double carriage[9];
    for (int i = 0; i < 9; ++i)
        carriage[i] = StepsToUnits(counterSteps[i] + carriageOffset[i].load(), g.motorStepsPerUnit[i]);
    switch (probeMode) {
    case 1:
        for (int i = 0; i < 9; ++i)
            if (moving[i] != 0 && workshop->SwitchOn(i, moving[i], carriage))
                return true;
        return false;
    case 2:
    case 3: return workshop->Contact(carriage);
    case 4:
    case 5: return !workshop->Contact(carriage);
    default: return false;
    }
}

bool ControllerSim::ProbeMove(const Entry& e)
{
    double start[9], end[9], delta[9];
    int moving[9];
    for (int i = 0; i < 9; ++i)
        start[i] = actualSteps[i].load();
    ExecuteMove(e);
    double most = 0.0;
    for (int i = 0; i < 9; ++i) {
        end[i] = actualSteps[i].load();
        delta[i] = end[i] - start[i];
        moving[i] = delta[i] > 0.0 ? 1 : (delta[i] < 0.0 ? -1 : 0);
        most = std::max(most, std::fabs(delta[i]));
    }
    // The crossing at motor-step resolution along the move, its start
    // included: a probe that starts tripped trips at once.
    const int64_t n = static_cast<int64_t>(std::ceil(most));
    double at[9];
    for (int64_t k = 0; k <= n; ++k) {
        const double f = n > 0 ? static_cast<double>(k) / static_cast<double>(n) : 1.0;
        for (int i = 0; i < 9; ++i)
            at[i] = k == n ? end[i] : start[i] + std::round(delta[i] * f);
        if (!ProbeTrips(at, moving))
            continue;
        for (int i = 0; i < 9; ++i) {
            commandedSteps[i] -= end[i] - at[i];
            actualSteps[i].store(at[i]);
            tripSteps[i].store(at[i]);
        }
        speed.store(0.0);
        acceleration.store(0.0);
        probeMode = 0;
        dropping = true;
        dropIndex = e.index;
        tripPending.store(true);
        TellProbe(true, at);
        return true;
    }
    return false;
}

void ControllerSim::WaitDelay(double seconds)
{
    const int64_t ms = DelayMilliseconds(seconds);
    if (ms <= 0)
        return;
    const int64_t start = NowMs();
    const int64_t end = start + ms;
    while (NowMs() < end && !stopped.load() && !threadShouldExit())
        wakeEvent.Wait(1);
    // The cycles of the dwell: its time, or as much as it waited when a stop
    // cut it short.
    dwellMs += std::min(ms, NowMs() - start);
}

void ControllerSim::SetOutputBit(int pin, bool on)
{
    if (!IsPin(pin))
        return;
    const uint32_t bit = 1u << (pin - 1);
    if (on)
        outputs.fetch_or(bit);
    else
        outputs.fetch_and(~bit);
}

void ControllerSim::SetPwmChannel(int pwmIndex, double frequency, double duty)
{
    if (pwmIndex < 0 || !std::isfinite(frequency) || !std::isfinite(duty))
        return;
    pwmFreq[pwmIndex].store(RoundClampToInt(frequency * 10.0));
    pwmDuty[pwmIndex].store(RoundClampToInt(duty * 1000.0));
}

void ControllerSim::ApplySpindle(int direction, double speedValue, double frequency, double duty)
{
    // A speed that is not a number changes nothing.
    if (!std::isfinite(speedValue))
        return;
    const SettingsStruct& g = gSettings;
    spindleDir.store(direction);
    spindleValue.store(speedValue);
    SetOutputBit(g.ioOutputSpindlePin, direction != 0);
    if (direction != 0)
        SetOutputBit(g.ioOutputSpindleDirPin, direction < 0);
    SetPwmChannel(PwmIndex(g.ioOutputSpindleSpeedPin), frequency, duty);
}

void ControllerSim::ApplySpindleCmd(int command)
{
    const SettingsStruct& g = gSettings;
    if (command == 1) {
        spindleDir.store(0);
        SetOutputBit(g.ioOutputSpindlePin, false);
        SetPwmChannel(PwmIndex(g.ioOutputSpindleSpeedPin), 0.0, 0.0);
    } else if (command == 2) {
        const int dir = -spindleDir.load();
        spindleDir.store(dir);
        if (dir != 0)
            SetOutputBit(g.ioOutputSpindleDirPin, dir < 0);
    }
}

void ControllerSim::ApplyOutput(int pin, int value)
{
    if (pin < 1)
        outputs.store(static_cast<uint32_t>(value));
    else
        SetOutputBit(pin, value != 0);
}

void ControllerSim::ApplyOutputPWM(int channel, double frequency, double duty)
{
    SetPwmChannel(PwmIndex(channel), frequency, duty);
}

void ControllerSim::ApplyExtOut(int bank, int pin, uint32_t value)
{
    if (bank != 1 && bank != 2)
        return;
    std::atomic<uint32_t>& w = extOut[bank - 1];
    if (pin < 1)
        w.store(value);
    else if (IsPin(pin) && value != 0)
        w.fetch_or(1u << (pin - 1));
    else if (IsPin(pin))
        w.fetch_and(~(1u << (pin - 1)));
}

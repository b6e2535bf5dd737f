#pragma once
// The simulated controller: runs programs without hardware.
//
// Every queued operation becomes an entry of a command queue that holds as
// many entries ahead as a real controller's buffer (QueueDepth, from the
// deviceBuffer setting, never fewer than 7) and two more; the "Sim" thread
// executes one entry per controller cycle in real time and catches up
// cycles it missed (a dwell's wait counts as its own cycles, so the moves
// after it are not run at once); with nothing to do it sleeps until work
// arrives. The
// simulated machine has mechanical slack of motorBacklash per axis (when
// simBacklashEnabled is on); position and slack are kept in the settings
// simPosition and simBacklash so that they survive a restart: Open takes
// them from there, and the record takes them back (CopyPositionTo) when it
// is saved or copied and when the simulator closes. The spindle and the outputs start off, but
// across a settings apply or a settings-file load (OutputsHandover). Status goes into gMachineState
// like a real controller's.
//
// Threads and locks: operations are called with the MachineState lock held
// (the engine thread, or the message thread for immediate commands); the
// "Sim" thread is the only consumer of the queue and never takes the
// MachineState lock. Producer side under queueLock, consumer side under
// runLock; emptying the queue takes queueLock, then runLock. The fields the
// "Sim" thread writes and Update reads are atomics: a reading may mix two
// cycles but never holds a torn value. "Sim" writes an entry's effects before
// it advances the queue and Update reads the queue first, so a reading that
// shows the buffer empty shows the position its last entry left. "Sim" never
// writes gSettings: the position and slack an entry left are handed over
// under keptLock (a leaf), from where CopyPositionTo takes them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <juce_core/juce_core.h>

#include "controller/ControllerBase.h"
#include "core/PiMutex.h"
#include "core/WakeEvent.h"

class SimWorkshop;
struct SettingsStruct;

class ControllerSim : public ControllerBase, private juce::Thread
{
    // The tests' look at the types of the locks the engine thread shares.
    friend struct EngineLockProbe;

public:
    static constexpr int32_t kType = 1;
    static constexpr int32_t kVersion = 20180110;
    static constexpr int32_t kSerial = 65535;
    // The entries the queue holds ahead (bufferAvailable counts down from
    // there): deviceBuffer, as the engine fills a real controller's buffer,
    // held to kMinDepth..kMaxDepth. A loaded machine keeps the engine thread
    // (or "Sim") off the processor for tens of milliseconds at times; the
    // moves queued ahead carry the motion over such a gap.
    static constexpr int kMinDepth = 7;
    static constexpr int kMaxDepth = 128;
    static int QueueDepthFor(int deviceBuffer);
    // The depth Open took from the settings.
    int QueueDepth() const { return depth.load(); }

    // runThread false (tests only): Open does not start the "Sim" thread; the
    // caller drives the simulation with RunPass.
    explicit ControllerSim(bool runThread = true);
    ~ControllerSim() override;

    bool Open() override;
    bool Close() override;
    bool Update(int32_t intervalMs) override;
    // At rest (nothing queued, the speed reported back to 0, no display
    // ramp, no probe news): the rest wait
    // (SetRestWaitMs); otherwise 1. Always 1 without the thread.
    int32_t StatusWaitMs(int32_t intervalMs) override;
    bool IsOpen() override { return true; }
    bool SetStop(bool on) override;
    bool SetPosition(int32_t index, int32_t axisMask, const int32_t steps[9]) override;
    bool Begin(int32_t index, const int32_t steps[9], int32_t value) override { return true; }
    // Arms the following moves (queued like a move): 1 watches the switches
    // of the moving axes in their direction, 2 and 3 the contact coming on,
    // 4 and 5 going off. A trip stops the carriage at the nearest step,
    // drops the rest of the probe move and latches the counter for Update,
    // which reports it like a controller's probe event.
    bool Probe(int32_t index, int32_t value) override;
    // Also ends a probe move that is still armed once the queue is empty
    // (reported to the probe listener as missed).
    bool End() override;
    bool Move(int32_t index, const int32_t steps[9], const int16_t backlash[9], float speed, float acceleration,
              uint8_t flags) override;
    bool MoveBacklash(int32_t index, const int16_t backlash[9]) override;
    bool Marker(int32_t index) override;
    bool Delay(int32_t index, double seconds) override;
    bool Spindle(int32_t index, int32_t direction, bool immediate, float speed) override;
    bool SpindleCmd(int32_t index, int32_t command, bool immediate) override;
    bool Output(int32_t index, int32_t pin, int32_t value, uint8_t immediate) override;
    bool OutputPWM(int32_t index, int32_t channel, bool immediate, double frequency, double duty) override;
    bool ExtOut(int32_t index, int32_t bank, int32_t pin, const uint8_t* bytes, uint32_t count) override;

    // One pass of the "Sim" thread at the given millisecond time: the spindle
    // display ramp, the controller period, and the cycles due since the time
    // base (one queue entry each). The thread calls it with the steady clock
    // after every 1 ms sleep, or after a sleep at rest (its cycles skipped).
    void RunPass(int64_t nowMs);
    // The cycles of the last pass that found nothing queued: the simulated
    // machine stood (a late pass's counted, though its report stays the last
    // cycle's that ran).
    int64_t LastPassDryCycles() const { return passDryCycles; }

    // Test inputs: the words Update reports (all 0 until set): the jog word
    // (input bits 0..7 with the group flags 0x400, 0x200, 0x100), the jog
    // potentiometer, the hand wheel's rpm and direction, the control word,
    // the 16-bit input word (inputs 1 to 16 in bits 0 to 15), the limit word
    // (switches 1 to 16 in bits 0 to 15) and the four aux values (null: 0).
    void SetTestInputs(uint16_t jog, uint16_t jogPot, double mpgRpm, int8_t mpgDir, uint32_t ctrl,
                       uint16_t input = 0, uint16_t limit = 0, const uint16_t aux[4] = nullptr);

    // Test setter: the switches and surfaces the probe moves meet (null:
    // none). Without a workshop the simulator never trips.
    void SetWorkshop(std::shared_ptr<const SimWorkshop> workshop);
    // Tool hook: called on the "Sim" thread once per probe move with its
    // outcome, tripped or missed, and the counter's position then (axis
    // units, as probePosition). Null: none.
    using ProbeListener = std::function<void(bool tripped, const double position[9])>;
    void SetProbeListener(ProbeListener listener);
    // The carriage position in axis units (X Y Z ... of the motors). The
    // counter that G10 L9 sets (simPosition) may differ from it; Open makes
    // both the same.
    void CarriagePosition(double out[9]) const;

    // The position and slack (steps) of the open simulator, the last one
    // opened, as its last executed entry left them, into the record's
    // simPosition and simBacklash; nothing while none is open. The settings
    // take them through here at a save (RefreshLiveSettings); Close and the
    // destructor put them into gSettings for the next Open. Any thread.
    static void CopyPositionTo(SettingsStruct& record);
    // Makes CopyPositionTo the settings' live source (SetLiveSettingsSource).
    // Called at start-up by whoever makes the long-lived machine objects (the
    // main window; tools and tests whose saves must take the position).
    static void InstallLiveSettingsSource();

    // While one exists, what a simulator switched on goes over to the next
    // one opened: the simulator that closes (Close, the destructor, or Open
    // again) leaves its spindle (direction, speed, displayed speed), output
    // word, PWM outputs and extension outputs here, and the next Open starts
    // with them instead of with everything off, as it starts where the last
    // one stood. A settings apply and a settings-file load hold one across
    // their disconnect and connect (app/SettingsReconnect.h), so the spindle
    // and the coolant turn on as before when the simulator is connected
    // again; what no Open took is dropped with it.
    // One at a time, on the thread that connects.
    class OutputsHandover
    {
    public:
        OutputsHandover();
        ~OutputsHandover();
        OutputsHandover(const OutputsHandover&) = delete;
        OutputsHandover& operator=(const OutputsHandover&) = delete;
        // An Open took what a closed simulator left.
        bool Taken() const;
    };

    // How long the "Sim" thread sleeps at rest, and how long the status
    // poller may wait then (StatusWaitMs): kRestWaitMs unless a test sets
    // another (process-wide). Work that arrives (a queued command, an
    // immediate spindle command, End, a stop, the test inputs) wakes the
    // sleepers at once.
    static constexpr int kRestWaitMs = 100;
    static void SetRestWaitMs(int ms);
    static int GetRestWaitMs();
    // The "Sim" thread sleeps at rest (for tests).
    bool IsResting() const { return resting.load(); }

    // The controller cycle in whole milliseconds from cycleTime (seconds):
    // truncated, at least 1.
    static int CyclePeriodMs(double cycleTime);
    // How long a Delay waits, in milliseconds: 0 for NaN or a time of 0 or
    // less, the time rounded, at most 2 000 000 000 (above 2 000 000 s).
    static int64_t DelayMilliseconds(double seconds);

    // The job's end was called and the simulator's thread has not yet taken
    // it (a probe still armed then reports its miss).
    bool IsEndPending() const { return endPending.load(); }

private:
    struct Entry;

    void run() override;
    void StopSimThread();
    // Nothing queued, speed and acceleration 0 (an empty cycle has run
    // since the last move), the displayed spindle speed at its command, no
    // probe news for Update.
    bool AtRest() const;
    // After a sleep at rest: the cycles slept through executed nothing, so
    // an entry queued meanwhile runs at the next cycle, not in a burst of
    // catch-up cycles ("Sim" thread only).
    void SkipRestCycles(int64_t nowMs);
    void FreeQueue();
    bool Push(Entry* entry);
    // One controller cycle: executes the entry at the read index. False when
    // nothing was executed (queue empty or stopped).
    bool ExecuteCycle();
    void Execute(const Entry& e);
    void ExecuteMove(const Entry& e);
    void WaitDelay(double seconds);
    // A move while a probe is armed: walks the steps to the target and
    // stops at the first one where the probe trips. True when it tripped.
    bool ProbeMove(const Entry& e);
    bool ProbeTrips(const double counterSteps[9], const int moving[9]) const;
    // The armed probe move ended without a trip: disarms and tells the
    // listener.
    void ProbeMissed();
    void TellProbe(bool tripped, const double counterSteps[9]);
    void ApplySpindle(int direction, double speed, double frequency, double duty);
    void ApplySpindleCmd(int command);
    void ApplyOutput(int pin, int value);
    void ApplyOutputPWM(int channel, double frequency, double duty);
    void ApplyExtOut(int bank, int pin, uint32_t value);
    void SetOutputBit(int pin, bool on);
    void SetPwmChannel(int pwmIndex, double frequency, double duty);
    // Buffer status into gMachineState (its lock held by the caller).
    void PublishBufferStatus();
    // Hands the position and slack over under keptLock ("Sim" thread, or
    // Open while it is stopped).
    void KeepPosition();
    // The kept position and slack into the record's simPosition and
    // simBacklash.
    void CopyKeptTo(SettingsStruct& record);
    // No longer the open simulator: its kept position goes into gSettings
    // and, while an OutputsHandover exists, what it switched on into the
    // handover (the thread stopped).
    void Retire();
    // Open: what a closed simulator left in the handover, taken; false when
    // there is nothing (no handover, or nothing left).
    bool TakeHandedOutputs();

    const bool runThread;

    // Written by the "Sim" thread (and by the immediate commands, End, SetStop
    // and Update's hard-stop rule), read by Update.
    std::atomic<bool> stopped{false};
    std::atomic<int> executingIndex{-1};
    std::atomic<double> actualSteps[9];  // simulated load position, steps
    std::atomic<double> slackSteps[9];   // backlash take-up, 0..slackMax
    std::atomic<double> speed{0.0};
    std::atomic<double> acceleration{0.0};
    std::atomic<int> spindleDir{0};
    std::atomic<double> spindleValue{0.0};
    std::atomic<double> spindleRpm{0.0}; // displayed; ramps towards the command
    std::atomic<uint32_t> outputs{0};    // bit n-1 is output n
    std::atomic<int32_t> pwmFreq[3];     // Hz x 10 of the PWM outputs 1, 2 and 6
    std::atomic<int32_t> pwmDuty[3];     // percent x 1000
    std::atomic<uint32_t> extOut[2];
    // Test inputs reported by Update.
    std::atomic<uint16_t> testJog{0};
    std::atomic<uint16_t> testJogPot{0};
    std::atomic<double> testMpgRpm{0.0};
    std::atomic<int8_t> testMpgDir{0};
    std::atomic<uint32_t> testCtrl{0};
    std::atomic<uint16_t> testInput{0};
    std::atomic<uint16_t> testLimit{0};
    std::atomic<uint16_t> testAux[4] = {};

    // The workshop (under runLock) and the probe state of the "Sim" thread.
    std::shared_ptr<const SimWorkshop> workshop;
    int probeMode = 0;          // armed mode; 0 none
    int probeMoveIndex = -1;    // slot of the watched move; -1 before its first step
    bool dropping = false;      // a trip ended the probe move: its rest is dropped
    int dropIndex = -1;
    ProbeListener probeListener;
    std::atomic<bool> endPending{false}; // End was called: a probe still armed has missed
    std::atomic<double> carriageOffset[9]; // carriage minus counter, steps
    // A trip for Update to report: the latched counter steps.
    std::atomic<bool> tripPending{false};
    std::atomic<double> tripSteps[9];

    PiMutex queueLock; // producer side
    PiMutex runLock;   // consumer side
    PiMutex keptLock;  // the kept position below; a leaf
    // What the thread sleeps on between passes and in a Delay: every push,
    // immediate command and stop signals it, the exit request too; no lock.
    ThreadWakeEvent wakeEvent{*this};
    double keptPosition[9] = {};
    double keptSlack[9] = {};
    // The ring: up to depth + 2 entries (one slot stays free).
    static constexpr int kSlots = kMaxDepth + 3;
    std::atomic<Entry*> slots[kSlots];
    std::atomic<int> writeIndex{0};
    std::atomic<int> readIndex{0};
    std::atomic<int> depth{kMinDepth}; // set by Open
    // Entries queued now.
    int Queued() const;

    // Set by Open while the thread is stopped; then only the "Sim" thread
    // (or the RunPass caller) uses them.
    double slackMax[9] = {};       // motorStepsPerUnit x motorBacklash
    double commandedSteps[9] = {}; // where the motors were commanded to
    int lastPeriod = 0;            // period of the previous pass, ms
    int64_t timeBase = 0;          // ms time the cycles count from
    int64_t consumed = 0;          // ms of cycles executed since timeBase
    int64_t dwellMs = 0;           // ms a Delay of the current pass waited
    int64_t passDryCycles = 0;     // cycles of the last pass run with nothing queued
    int64_t lastRampMs = -1;       // time of the previous pass's spindle ramp, ms; -1 none yet

    // Set by the thread when its loop has ended; read after stopping it.
    std::atomic<bool> threadDone{true};
    // The thread sleeps at rest.
    std::atomic<bool> resting{false};
};

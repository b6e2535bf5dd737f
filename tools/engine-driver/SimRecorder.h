#pragma once
// A controller driver that wraps the simulated controller and records what
// it accepts: the tests of the engine, gcode-run --engine and the engine
// benchmark connect it in place of the simulator to see the commands the
// engine sent in the order the simulator executes them.
//
// Every operation is forwarded to the owned simulator (ControllerSim); moves,
// backlash take-ups, position sets and dwells the simulator accepted are
// recorded with their ring slot, their steps and the wall time, and so are
// the begin and the end of each job (DriverRecorder).
//
// Without the simulator's own thread (the benchmark), the owner drives the
// simulation with Pass, which also counts the controller cycles that found
// nothing to execute, or lets every status poll drive it in made-up time
// (UsePollClock).
//
// Threads: operations run with the MachineState lock held (as every driver's);
// Entries and the counters may be read from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "DriverRecorder.h"
#include "controller/ControllerSim.h"

class MachineState;

namespace EngineDriver
{

class SimRecorder : public DriverRecorder
{
public:
    // One Pass: the wall time and the cycles that were due but found the
    // simulator's queue empty.
    struct IdleSample
    {
        int64_t wallMs;
        int64_t idleCycles;
        int64_t sinceLastPassMs;   // how late this pass came
        int queuedAfterLastPass;   // what the simulator had to execute meanwhile
    };

    explicit SimRecorder(bool simThread);
    ~SimRecorder() override;

    // The record and the idle samples.
    void Clear();

    // Drives the simulation without its thread: one pass at nowMs (the
    // steady clock in milliseconds), with the MachineState lock held so
    // that nothing is queued meanwhile.
    void Pass(int64_t nowMs);
    std::vector<IdleSample> IdleSamples() const;

    // Made-up time, without the simulator's thread: from now on every status
    // poll (Update) first runs the simulator one controller cycle on from the
    // last poll, so a stepped engine sees the controller execute an entry
    // for each look it takes, however fast it runs in real time. onCycle,
    // when given, is called with the new time (milliseconds from 0) before
    // that cycle runs, on the polling thread with the MachineState lock held.
    // A dwell still waits its time in real time. The cycles a poll finds
    // the queue empty for are counted in IdleSamples as Pass counts them.
    void UsePollClock(std::function<void(int64_t nowMs)> onCycle = {});
    // The made-up time of the last poll.
    int64_t PollClockMs() const { return pollClockMs; }
    // The next poll comes ms later than one cycle on: the engine was held
    // up that long (the simulator executes the cycles meanwhile).
    void HoldUpNextPoll(int64_t ms) { pollHoldUpMs = ms; }

    bool Update(int32_t intervalMs) override;

    ControllerSim& Sim() { return *sim; }

private:
    // Entries in the simulator's queue, from its published fill ratio.
    int Occupancy();

    ControllerSim* sim; // owned by the base
    mutable std::mutex idleLock;
    std::vector<IdleSample> idle;
    int64_t lastPass = 0;
    int lastOccupancy = 0;
    // The made-up clock (polling thread only).
    bool pollClock = false;
    int64_t pollClockMs = 0;
    int64_t pollHoldUpMs = 0;
    std::function<void(int64_t)> onPollCycle;
};

// Connects ms to a new SimRecorder (in place of the simulator) and returns
// it; null when the connection failed.
SimRecorder* ConnectRecorder(MachineState& ms, bool simThread);

} // namespace EngineDriver

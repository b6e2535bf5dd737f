#pragma once
// A controller driver that wraps the simulated controller and records what
// it accepts: the tests of the engine, gcode-run --engine and the engine
// benchmark connect it in place of the simulator to see the commands the
// engine sent in the order the simulator executes them.
//
// Every operation is forwarded to the owned simulator (ControllerSim); moves,
// backlash take-ups, position sets and dwells the simulator accepted are
// recorded with their ring slot, their steps and the wall time, and so are
// the begin and the end of each job.
//
// Without the simulator's own thread (the benchmark), the owner drives the
// simulation with Pass, which also counts the controller cycles that found
// nothing to execute.
//
// Threads: operations run with the MachineState lock held (as every driver's);
// Entries and the counters may be read from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "controller/ControllerBase.h"
#include "controller/ControllerSim.h"

class MachineState;

namespace EngineDriver
{

class SimRecorder : public ControllerBase
{
public:
    enum Kind
    {
        KindMove = 1,
        KindBacklash = 2,
        KindSetPosition = 3,
        KindDelay = 4,
        KindBegin = 5,
        KindEnd = 6,
    };

    struct Entry
    {
        int kind = 0;
        int slot = -1;
        int32_t steps[9] = {};   // moves: the target; begin: the start; set position: the values
        int16_t backlash[9] = {};
        uint8_t flags = 0;
        double seconds = 0;      // dwells
        int64_t wallMs = 0;      // when the simulator took it
    };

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

    std::vector<Entry> Entries() const;
    size_t MoveCount() const;
    void Clear();

    // Drives the simulation without its thread: one pass at nowMs (the
    // steady clock in milliseconds), with the MachineState lock held so
    // that nothing is queued meanwhile.
    void Pass(int64_t nowMs);
    std::vector<IdleSample> IdleSamples() const;

    ControllerSim& Sim() { return *sim; }

    bool Open() override;
    bool Close() override;
    bool Update(int32_t intervalMs) override;
    bool IsOpen() override;
    bool SetStop(bool on) override;
    bool SetPosition(int32_t index, int32_t axisMask, const int32_t steps[9]) override;
    bool Begin(int32_t index, const int32_t steps[9], int32_t value) override;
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

private:
    void Record(const Entry& e);
    // Entries in the simulator's queue, from its published fill ratio.
    int Occupancy();

    std::unique_ptr<ControllerSim> sim;
    mutable std::mutex lock;
    std::vector<Entry> entries;
    size_t moves = 0;
    std::vector<IdleSample> idle;
    // The simulator's cycle count, as its pass computes it.
    int lastPeriod = 0;
    int64_t timeBase = 0;
    int64_t consumed = 0;
    int64_t lastPass = 0;
    int lastOccupancy = 0;
};

// Connects ms to a new SimRecorder (in place of the simulator) and returns
// it; null when the connection failed.
SimRecorder* ConnectRecorder(MachineState& ms, bool simThread);

} // namespace EngineDriver

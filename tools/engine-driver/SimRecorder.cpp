/*
 * Records what the simulated controller accepts and counts the cycles in which it had nothing to
 * execute. The simulation is advanced by its own thread, by the owner calling Pass or, after
 * UsePollClock, by each Update; the last two also store the idle samples. ConnectRecorder swaps
 * the hardware factory during Connect so that MachineState receives the recorder.
 */
#include "SimRecorder.h"

#include <cmath>

#include "controller/MachineState.h"
#include "settings/SettingsStruct.h"

namespace EngineDriver
{

namespace
{
// The recorder the factory hands to MachineState::Connect.
bool gNextWithThread = true;

ControllerBase* MakeRecorder(int32_t, int32_t, int32_t, int32_t)
{
    return new SimRecorder(gNextWithThread);
}
} // namespace

SimRecorder::SimRecorder(bool simThread)
    : DriverRecorder(std::make_unique<ControllerSim>(simThread)), sim(static_cast<ControllerSim*>(&Driver()))
{
}

SimRecorder::~SimRecorder() = default;

// Only the records are emptied; the clocks and the last occupancy carry on.
void SimRecorder::Clear()
{
    DriverRecorder::Clear();
    std::lock_guard<std::mutex> guard(idleLock);
    idle.clear();
}

std::vector<SimRecorder::IdleSample> SimRecorder::IdleSamples() const
{
    std::lock_guard<std::mutex> guard(idleLock);
    return idle;
}

int SimRecorder::Occupancy()
{
    // Asks the simulator directly, since this class's own Update would step the poll clock again.
    // The ratio times the depth is rounded: 0.3 of 10 slots is 3 even if the product comes out
    // just below.
    sim->Update(0);
    MachineState* ms = gMachineState;
    return ms != nullptr ? static_cast<int>(std::lround(ms->bufferUtil * sim->QueueDepth())) : 0;
}

void SimRecorder::Pass(int64_t nowMs)
{
    MachineState* ms = gMachineState;
    if (ms == nullptr)
        return;
    std::lock_guard<PiRecursiveMutex> guard(ms->lock);
    sim->RunPass(nowMs);
    const int after = Occupancy();
    // The cycles the simulator ran dry in the pass, as it counts them (a
    // dwell's wait included in its cycles).
    const int64_t dry = sim->LastPassDryCycles();
    if (dry > 0) {
        std::lock_guard<std::mutex> g(idleLock);
        idle.push_back({nowMs, dry, nowMs - lastPass, lastOccupancy});
    }
    lastPass = nowMs;
    lastOccupancy = after;
}

void SimRecorder::UsePollClock(std::function<void(int64_t)> onCycle)
{
    onPollCycle = std::move(onCycle);
    pollClockMs = 0;
    sim->RunPass(0); // the simulator's time base
    pollClock = true;
}

bool SimRecorder::Update(int32_t intervalMs)
{
    if (pollClock) {
        const int p = ControllerSim::CyclePeriodMs(gSettings.cycleTime);
        const int64_t since = p + pollHoldUpMs;
        pollClockMs += since;
        pollHoldUpMs = 0;
        if (onPollCycle)
            onPollCycle(pollClockMs);
        const int before = Occupancy();
        sim->RunPass(pollClockMs);
        const int after = Occupancy();
        // The simulator may run two cycles' entries in one pass: a cycle
        // found nothing only when the queue ran empty.
        const int64_t due = since / p;
        // With a 10 ms cycle and a 25 ms hold-up, since is 35 and due is 3; if 2 entries were
        // queued and none is left, 1 cycle was idle.
        if (after == 0 && due > before - after) {
            std::lock_guard<std::mutex> g(idleLock);
            idle.push_back({pollClockMs, due - (before - after), since, before});
        }
    }
    return DriverRecorder::Update(intervalMs);
}

SimRecorder* ConnectRecorder(MachineState& ms, bool simThread)
{
    const MachineState::HardwareFactory saved = MachineState::hardwareFactory;
    MachineState::hardwareFactory = &MakeRecorder;
    // Must be set before Connect, during which MakeRecorder reads it.
    gNextWithThread = simThread;
    ms.Connect(4097, 0, 0, 0, 0);
    MachineState::hardwareFactory = saved;
    std::lock_guard<PiRecursiveMutex> guard(ms.lock);
    return dynamic_cast<SimRecorder*>(ms.controller);
}

} // namespace EngineDriver

#include "SimRecorder.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "controller/MachineState.h"
#include "settings/SettingsStruct.h"

namespace EngineDriver
{

namespace
{
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The recorder the factory hands to MachineState::Connect.
bool gNextWithThread = true;

ControllerBase* MakeRecorder(int32_t, int32_t, int32_t, int32_t)
{
    return new SimRecorder(gNextWithThread);
}
} // namespace

SimRecorder::SimRecorder(bool simThread) : sim(std::make_unique<ControllerSim>(simThread))
{
    type = ControllerSim::kType;
    version = ControllerSim::kVersion;
    requiredVersion = ControllerSim::kVersion;
    serial = ControllerSim::kSerial;
}

SimRecorder::~SimRecorder() = default;

void SimRecorder::Record(const Entry& e)
{
    std::lock_guard<std::mutex> guard(lock);
    entries.push_back(e);
    if (e.kind == KindMove)
        ++moves;
}

std::vector<SimRecorder::Entry> SimRecorder::Entries() const
{
    std::lock_guard<std::mutex> guard(lock);
    return entries;
}

size_t SimRecorder::MoveCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return moves;
}

void SimRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    entries.clear();
    moves = 0;
    idle.clear();
}

std::vector<SimRecorder::IdleSample> SimRecorder::IdleSamples() const
{
    std::lock_guard<std::mutex> guard(lock);
    return idle;
}

int SimRecorder::Occupancy()
{
    sim->Update(0);
    MachineState* ms = gMachineState;
    return ms != nullptr ? static_cast<int>(std::lround(ms->bufferUtil * 7.0)) : 0;
}

void SimRecorder::Pass(int64_t nowMs)
{
    MachineState* ms = gMachineState;
    if (ms == nullptr)
        return;
    std::lock_guard<PiRecursiveMutex> guard(ms->lock);
    // The cycles due in this pass, counted as the simulator counts them.
    const int p = ControllerSim::CyclePeriodMs(gSettings.cycleTime);
    int64_t due = 0;
    if (p != lastPeriod) {
        lastPeriod = p;
        timeBase = nowMs;
        consumed = 0;
    } else {
        const int64_t elapsed = nowMs - timeBase - consumed;
        if (elapsed > p) {
            due = elapsed / p;
            consumed += due * p;
        }
    }
    const int before = Occupancy();
    sim->RunPass(nowMs);
    const int after = Occupancy();
    const int64_t executed = before - after;
    if (due > executed) {
        std::lock_guard<std::mutex> g(lock);
        idle.push_back({nowMs, due - executed, nowMs - lastPass, lastOccupancy});
    }
    lastPass = nowMs;
    lastOccupancy = after;
}

bool SimRecorder::Open()
{
    return sim->Open();
}

bool SimRecorder::Close()
{
    return sim->Close();
}

bool SimRecorder::Update(int32_t intervalMs)
{
    return sim->Update(intervalMs);
}

bool SimRecorder::IsOpen()
{
    return sim->IsOpen();
}

bool SimRecorder::SetStop(bool on)
{
    return sim->SetStop(on);
}

bool SimRecorder::SetPosition(int32_t index, int32_t axisMask, const int32_t steps[9])
{
    if (!sim->SetPosition(index, axisMask, steps))
        return false;
    Entry e;
    e.kind = KindSetPosition;
    e.slot = index;
    std::memcpy(e.steps, steps, sizeof e.steps);
    e.wallMs = NowMs();
    Record(e);
    return true;
}

bool SimRecorder::Begin(int32_t index, const int32_t steps[9], int32_t value)
{
    if (!sim->Begin(index, steps, value))
        return false;
    Entry e;
    e.kind = KindBegin;
    e.slot = index;
    std::memcpy(e.steps, steps, sizeof e.steps);
    e.wallMs = NowMs();
    Record(e);
    return true;
}

bool SimRecorder::End()
{
    if (!sim->End())
        return false;
    Entry e;
    e.kind = KindEnd;
    e.wallMs = NowMs();
    Record(e);
    return true;
}

bool SimRecorder::Move(int32_t index, const int32_t steps[9], const int16_t backlash[9], float speed,
                       float acceleration, uint8_t flags)
{
    if (!sim->Move(index, steps, backlash, speed, acceleration, flags))
        return false;
    Entry e;
    e.kind = KindMove;
    e.slot = index;
    std::memcpy(e.steps, steps, sizeof e.steps);
    if (backlash != nullptr)
        std::memcpy(e.backlash, backlash, sizeof e.backlash);
    e.flags = flags;
    e.wallMs = NowMs();
    Record(e);
    return true;
}

bool SimRecorder::MoveBacklash(int32_t index, const int16_t backlash[9])
{
    if (!sim->MoveBacklash(index, backlash))
        return false;
    Entry e;
    e.kind = KindBacklash;
    e.slot = index;
    std::memcpy(e.backlash, backlash, sizeof e.backlash);
    e.wallMs = NowMs();
    Record(e);
    return true;
}

bool SimRecorder::Marker(int32_t index)
{
    return sim->Marker(index);
}

bool SimRecorder::Delay(int32_t index, double seconds)
{
    if (!sim->Delay(index, seconds))
        return false;
    Entry e;
    e.kind = KindDelay;
    e.slot = index;
    e.seconds = seconds;
    e.wallMs = NowMs();
    Record(e);
    return true;
}

bool SimRecorder::Spindle(int32_t index, int32_t direction, bool immediate, float speed)
{
    return sim->Spindle(index, direction, immediate, speed);
}

bool SimRecorder::SpindleCmd(int32_t index, int32_t command, bool immediate)
{
    return sim->SpindleCmd(index, command, immediate);
}

bool SimRecorder::Output(int32_t index, int32_t pin, int32_t value, uint8_t immediate)
{
    return sim->Output(index, pin, value, immediate);
}

bool SimRecorder::OutputPWM(int32_t index, int32_t channel, bool immediate, double frequency, double duty)
{
    return sim->OutputPWM(index, channel, immediate, frequency, duty);
}

bool SimRecorder::ExtOut(int32_t index, int32_t bank, int32_t pin, const uint8_t* bytes, uint32_t count)
{
    return sim->ExtOut(index, bank, pin, bytes, count);
}

SimRecorder* ConnectRecorder(MachineState& ms, bool simThread)
{
    const MachineState::HardwareFactory saved = MachineState::hardwareFactory;
    MachineState::hardwareFactory = &MakeRecorder;
    gNextWithThread = simThread;
    ms.Connect(4097, 0, 0, 0, 0);
    MachineState::hardwareFactory = saved;
    std::lock_guard<PiRecursiveMutex> guard(ms.lock);
    return dynamic_cast<SimRecorder*>(ms.controller);
}

} // namespace EngineDriver

/*
 * Puts a recording layer between the engine and a controller driver. Each operation goes to the
 * owned driver first; for the kinds that are recorded, an entry is added only after that driver
 * has returned true, so a refused command leaves no trace. MakeEntry fills the entry and Record
 * stamps and stores it under the lock the readers also take. ConnectRecording gets the layer in
 * place by swapping MachineState's static hardware factory for the length of one Connect.
 */
#include "DriverRecorder.h"

#include <chrono>
#include <cstring>

#include "SimRecorder.h"
#include "controller/MachineState.h"

namespace EngineDriver
{

namespace
{
// Steady-clock milliseconds: they do not run backwards, so differences between entries can be
// relied on, but a single value says nothing about the time of day.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The factory ConnectRecording wraps while it connects.
MachineState::HardwareFactory gWrapped = nullptr;

ControllerBase* MakeRecording(int32_t connectionType, int32_t serial, int32_t ip, int32_t port)
{
    ControllerBase* driver = gWrapped != nullptr ? gWrapped(connectionType, serial, ip, port) : nullptr;
    // The recorder's constructor reads the driver's identity at once, so a null driver must not be
    // wrapped.
    if (driver == nullptr)
        return nullptr;
    return new DriverRecorder(std::unique_ptr<ControllerBase>(driver));
}

constexpr int32_t kTypeUsb = 1;
constexpr int32_t kTypeNetwork = 4097;

// The positions named on this thread (CommandedPosition).
thread_local const double* tCommanded = nullptr;

// An entry of a kind for a ring slot (-1: none) with the steps (if any).
DriverRecorder::Entry MakeEntry(int kind, int32_t slot, const int32_t* steps = nullptr)
{
    DriverRecorder::Entry e;
    e.kind = kind;
    e.slot = slot;
    if (steps != nullptr)
        std::memcpy(e.steps, steps, sizeof e.steps);
    // Backlash, dwell and other entries made while a CommandedPosition lives keep hasPosition
    // false. The nine doubles are copied, so the entry does not depend on the caller's array
    // afterwards.
    if ((kind == DriverRecorder::KindMove || kind == DriverRecorder::KindBegin) && tCommanded != nullptr) {
        e.hasPosition = true;
        std::memcpy(e.position, tCommanded, sizeof e.position);
    }
    return e;
}
} // namespace

// Keeping the previous pointer lets these objects nest: an inner one hides the outer position
// until its destructor brings it back. p itself is not copied, so its nine values must stay valid
// while the object lives, and calls made on other threads do not see them.
DriverRecorder::CommandedPosition::CommandedPosition(const double* p) : previous(tCommanded)
{
    tCommanded = p;
}

DriverRecorder::CommandedPosition::~CommandedPosition()
{
    tCommanded = previous;
}

DriverRecorder::DriverRecorder(std::unique_ptr<ControllerBase> driver) : inner(std::move(driver))
{
    TakeIdentity();
}

DriverRecorder::~DriverRecorder() = default;

// These fields are copies and would go stale when the driver's own values change, which is why
// Open and Close call this again whether or not they succeeded.
void DriverRecorder::TakeIdentity()
{
    type = inner->GetType();
    version = inner->GetVersion();
    requiredVersion = inner->GetRequiredVersion();
    serial = inner->GetSerial();
}

void DriverRecorder::Record(Entry e)
{
    // Stamped before the lock is taken, so waiting for a reader does not shift the time. The move
    // counter changes under the same lock as the entries, which keeps MoveCount right without a
    // scan.
    e.wallMs = NowMs();
    std::lock_guard<std::mutex> guard(lock);
    entries.push_back(e);
    if (e.kind == KindMove)
        ++moves;
}

std::vector<DriverRecorder::Entry> DriverRecorder::Entries() const
{
    std::lock_guard<std::mutex> guard(lock);
    return entries;
}

// With five entries, first 3 returns entries 3 and 4, and first 5 returns none, so a reader can
// pass the number it has already seen to fetch just the new ones. Clear restarts the numbering at
// 0.
std::vector<DriverRecorder::Entry> DriverRecorder::EntriesFrom(size_t first) const
{
    std::lock_guard<std::mutex> guard(lock);
    if (first >= entries.size())
        return {};
    return std::vector<Entry>(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end());
}

size_t DriverRecorder::MoveCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return moves;
}

void DriverRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    entries.clear();
    moves = 0;
}

DeviceLink* DriverRecorder::GetDeviceLink()
{
    return inner->GetDeviceLink();
}

bool DriverRecorder::Open()
{
    const bool ok = inner->Open();
    TakeIdentity();
    return ok;
}

bool DriverRecorder::Close()
{
    const bool ok = inner->Close();
    TakeIdentity();
    return ok;
}

bool DriverRecorder::Update(int32_t intervalMs)
{
    return inner->Update(intervalMs);
}

bool DriverRecorder::IsOpen()
{
    return inner->IsOpen();
}

bool DriverRecorder::Configure()
{
    return inner->Configure();
}

bool DriverRecorder::Transfer(const uint8_t* request, uint8_t* reply)
{
    return inner->Transfer(request, reply);
}

bool DriverRecorder::Marker(int32_t index)
{
    return inner->Marker(index);
}

bool DriverRecorder::SetStop(bool on)
{
    return inner->SetStop(on);
}

bool DriverRecorder::SetPosition(int32_t index, int32_t axisMask, const int32_t steps[9])
{
    if (!inner->SetPosition(index, axisMask, steps))
        return false;
    // The entry keeps all nine step values, but not axisMask.
    Record(MakeEntry(KindSetPosition, index, steps));
    return true;
}

bool DriverRecorder::Begin(int32_t index, const int32_t steps[9], int32_t value)
{
    if (!inner->Begin(index, steps, value))
        return false;
    Record(MakeEntry(KindBegin, index, steps));
    return true;
}

bool DriverRecorder::End()
{
    if (!inner->End())
        return false;
    Record(MakeEntry(KindEnd, -1));
    return true;
}

bool DriverRecorder::Flush(int32_t index)
{
    return inner->Flush(index);
}

bool DriverRecorder::Discard()
{
    return inner->Discard();
}

bool DriverRecorder::Move(int32_t index, const int32_t steps[9], const int16_t backlash[9], float speed,
                          float acceleration, uint8_t flags)
{
    if (!inner->Move(index, steps, backlash, speed, acceleration, flags))
        return false;
    // With a null backlash the entry's nine values stay zero. The speed and acceleration are
    // passed on but not kept.
    Entry e = MakeEntry(KindMove, index, steps);
    if (backlash != nullptr)
        std::memcpy(e.backlash, backlash, sizeof e.backlash);
    e.flags = flags;
    Record(e);
    return true;
}

bool DriverRecorder::MoveBacklash(int32_t index, const int16_t backlash[9])
{
    if (!inner->MoveBacklash(index, backlash))
        return false;
    Entry e = MakeEntry(KindBacklash, index);
    std::memcpy(e.backlash, backlash, sizeof e.backlash);
    Record(e);
    return true;
}

bool DriverRecorder::Probe(int32_t index, int32_t value)
{
    return inner->Probe(index, value);
}

bool DriverRecorder::Delay(int32_t index, double seconds)
{
    if (!inner->Delay(index, seconds))
        return false;
    Entry e = MakeEntry(KindDelay, index);
    e.seconds = seconds;
    Record(e);
    return true;
}

bool DriverRecorder::Spindle(int32_t index, int32_t on, bool variant, float speed)
{
    return inner->Spindle(index, on, variant, speed);
}

bool DriverRecorder::SpindleCmd(int32_t index, int32_t value, bool variant)
{
    return inner->SpindleCmd(index, value, variant);
}

bool DriverRecorder::Output(int32_t index, int32_t pin, int32_t value, uint8_t variant)
{
    return inner->Output(index, pin, value, variant);
}

bool DriverRecorder::OutputPWM(int32_t index, int32_t channel, bool variant, double frequency, double duty)
{
    return inner->OutputPWM(index, channel, variant, frequency, duty);
}

bool DriverRecorder::ExtOut(int32_t index, int32_t word, int32_t single, const uint8_t* bytes, uint32_t count)
{
    return inner->ExtOut(index, word, single, bytes, count);
}

bool DriverRecorder::TXOut(int32_t index, const uint8_t* bytes, uint32_t count)
{
    return inner->TXOut(index, bytes, count);
}

bool DriverRecorder::I2C(int32_t index, int32_t address, const uint8_t* bytes, uint32_t count, int32_t readCount,
                         uint32_t timeout)
{
    return inner->I2C(index, address, bytes, count, readCount, timeout);
}

bool DriverRecorder::Input(int32_t index, int32_t a, int32_t b, uint32_t count)
{
    return inner->Input(index, a, b, count);
}

bool DriverRecorder::ExtIn(int32_t index, int32_t a, int32_t b, int32_t c, uint32_t count)
{
    return inner->ExtIn(index, a, b, c, count);
}

bool DriverRecorder::Aux(int32_t index, int32_t a, int32_t b, uint32_t count)
{
    return inner->Aux(index, a, b, count);
}

bool DriverRecorder::THC(int32_t index, int32_t value)
{
    return inner->THC(index, value);
}

DriverRecorder* ConnectRecording(MachineState& ms, int32_t type, int32_t model, int32_t serial, int32_t ip,
                                 int32_t port)
{
    // On this path model, serial, ip and port are not used.
    if (type != kTypeUsb && type != kTypeNetwork)
        return ConnectRecorder(ms, true);
    const MachineState::HardwareFactory saved = MachineState::hardwareFactory;
    // gWrapped has to be set before Connect, because MakeRecording calls it from there. Both
    // statics are put back afterwards so that later connections make plain drivers; being shared
    // by the whole process, they allow only one such connection at a time.
    gWrapped = saved;
    MachineState::hardwareFactory = &MakeRecording;
    ms.Connect(type, model, serial, ip, port);
    MachineState::hardwareFactory = saved;
    gWrapped = nullptr;
    std::lock_guard<PiRecursiveMutex> guard(ms.lock);
    // The cast also gives null when ms holds some other controller or none.
    return ms.isOpen != 0 ? dynamic_cast<DriverRecorder*>(ms.controller) : nullptr;
}

} // namespace EngineDriver

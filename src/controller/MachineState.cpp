#include "controller/MachineState.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <type_traits>

#include <juce_core/juce_core.h>

#include "controller/ControllerInfo.h"
#include "core/RealtimeThread.h"
#include "core/Report.h"
#include "controller/NetEnum.h"

#include "controller/ControllerBase.h"
#include "controller/ControllerBrevantic.h"
#include "controller/ControllerSim.h"
#include "settings/SettingsStruct.h"

MachineState* gMachineState = nullptr;

// The hardware driver for USB and network controllers.
MachineState::HardwareFactory MachineState::hardwareFactory = &ControllerBrevantic::Create;

namespace
{
constexpr int32_t kTypeUsb = 1;
constexpr int32_t kTypeNetwork = 4097;

// A millisecond stamp that increases with every connection, so that two
// connections within one millisecond still differ; never 0.
int64_t NextConnectStamp()
{
    static std::atomic<int64_t> last{0};
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int64_t prev = last.load();
    int64_t next;
    do {
        next = now > prev ? now : prev + 1;
    } while (!last.compare_exchange_weak(prev, next));
    return next;
}
} // namespace

MachineState::MachineState() : stopWorker(std::make_unique<StopWorker>()) { SetCleared(); }

MachineState::~MachineState()
{
    // The stop thread's exchange gives up (IsClosing), then the thread ends.
    closing.store(true);
    {
        std::lock_guard<std::mutex> g(stopWorker->lock);
        stopWorker->exit = true;
    }
    stopWorker->wake.notify_all();
    if (stopWorker->thread.joinable())
        stopWorker->thread.join();
    std::lock_guard<PiRecursiveMutex> guard(lock);
    SetCleared();
    DeleteController();
}

void MachineState::SetCleared()
{
    std::lock_guard<PiRecursiveMutex> guard(lock);
    isOpen = 0;
    connectTime = 0;
    controllerType = 0;
    serial = 0;
    firmwareVersion = 0;
    firmwareOk = 0;
    isValid = 0;
    motorPosition.SetUnset();
    machinePosition.SetUnset();
    for (int i = 0; i < 9; ++i)
        motorBacklashOffset[i] = thcOffset[i] = 0.0;
    probePosition.SetZero();
    speed = acceleration = spindleSpeed = bufferUtil = 0.0;
    bufferAvailable = 0;
    bufferEmpty = 0;
    bufferQueued = 0;
    sourceIndex = -1;
    probeTriggered = 0;
    output = outputFreq1 = outputDuty1 = outputFreq2 = outputDuty2 = outputFreq3 = outputDuty3 = 0;
    extIn1 = extIn2 = extOut1 = extOut2 = 0;
    input = limit = jog = jogPot = 0;
    ctrl = 0;
    aux1 = aux2 = aux3 = aux4 = 0;
    error = 0;
    spindleIdxRpm = spindleRpm = mpgRpm = encRpm = 0.0;
    spindleIdxVal = spindleVal = mpgVal = encVal = 0;
    spindleDir = mpgDir = encDir = 0;
    PublishStatus();
}

static_assert(std::is_trivially_copyable<MachineState::Status>::value, "published as bytes");

void MachineState::PublishStatus()
{
    Status s;
    s.machinePosition = machinePosition;
    s.speed = speed;
    s.acceleration = acceleration;
    s.spindleSpeed = spindleSpeed;
    s.spindleIdxRpm = spindleIdxRpm;
    s.spindleRpm = spindleRpm;
    s.spindleDir = spindleDir;
    s.input = input;
    s.jog = jog;
    s.jogPot = jogPot;
    s.limit = limit;
    s.output = output;
    s.aux[0] = aux1;
    s.aux[1] = aux2;
    s.aux[2] = aux3;
    s.aux[3] = aux4;
    s.bufferAvailable = bufferAvailable;
    s.bufferQueued = bufferQueued;
    s.bufferUtil = bufferUtil;
    s.sourceIndex = sourceIndex;
    uint64_t words[kStatusWords] = {};
    std::memcpy(words, &s, sizeof s);
    // One writer at a time (the lock is held). The odd count goes first; a
    // reader that took any of the new words with acquire sees it, or the
    // even count after them, and reads again.
    const uint32_t n = statusSequence.load(std::memory_order_relaxed);
    statusSequence.store(n + 1, std::memory_order_relaxed);
    for (int i = 0; i < kStatusWords; ++i)
        statusWords[i].store(words[i], std::memory_order_release);
    statusSequence.store(n + 2, std::memory_order_release);
}

MachineState::Status MachineState::ReadStatus() const
{
    uint64_t words[kStatusWords];
    for (;;) {
        const uint32_t before = statusSequence.load(std::memory_order_acquire);
        if ((before & 1u) == 0) {
            for (int i = 0; i < kStatusWords; ++i)
                words[i] = statusWords[i].load(std::memory_order_acquire);
            if (statusSequence.load(std::memory_order_relaxed) == before)
                break;
        }
        // A publication is being written (its writer may be descheduled).
        std::this_thread::yield();
    }
    Status s;
    std::memcpy(&s, words, sizeof s);
    return s;
}

void MachineState::DeleteController()
{
    // Called with the lock held. The pointer is cleared first so that the
    // driver's Close, which may clear the state, sees no driver.
    ControllerBase* old = controller;
    controller = nullptr;
    if (old != nullptr) {
        old->Close();
        delete old;
    }
}

void MachineState::Connect(int32_t type, int32_t model, int32_t serialNumber, int32_t ip, int32_t port)
{
    std::lock_guard<PiRecursiveMutex> guard(lock);
    Disconnect();

    ControllerBase* driver = nullptr;
    if (type == kTypeUsb) {
        if (model < '1' || model > '4')
            return;
        if (hardwareFactory != nullptr)
            driver = hardwareFactory(kTypeUsb, serialNumber, 0, 0);
    } else if (type == kTypeNetwork) {
        if (hardwareFactory != nullptr)
            driver = hardwareFactory(kTypeNetwork, serialNumber, ip, port);
    } else {
        driver = new ControllerSim();
    }
    if (driver == nullptr)
        return;

    controller = driver;
    // A driver may report success after its first status poll failed and
    // closed it again; that counts as a failed open.
    if (!controller->Open() || !controller->IsOpen()) {
        Disconnect();
        return;
    }
    connectTime = NextConnectStamp();
    gSettings.firmware = controller->GetVersion();
    gSettings.serial = controller->GetSerial();
    isOpen = 1;
    // The driver's Open polled its first status.
    PublishStatus();
}

void MachineState::Disconnect()
{
    std::lock_guard<PiRecursiveMutex> guard(lock);
    SetCleared();
    DeleteController();
}

void MachineState::Update()
{
    std::lock_guard<PiRecursiveMutex> guard(lock);
    if (controller != nullptr && controller->IsOpen()) {
        controller->Update(kStatusIntervalMs);
        PublishStatus();
    } else {
        SetCleared();
    }
}

int32_t MachineState::StatusWaitMs()
{
    std::lock_guard<PiRecursiveMutex> guard(lock);
    if (controller == nullptr || !controller->IsOpen())
        return kStatusIntervalMs;
    const int32_t ms = controller->StatusWaitMs(kStatusIntervalMs);
    return ms < 1 ? 1 : ms;
}

void MachineState::UpdateNow()
{
    std::lock_guard<PiRecursiveMutex> guard(lock);
    if (controller != nullptr && controller->IsOpen()) {
        controller->Update(0);
        PublishStatus();
    } else {
        SetCleared();
    }
}

DeviceLink* MachineState::GetDeviceLink()
{
    std::lock_guard<PiRecursiveMutex> guard(lock);
    return controller != nullptr ? controller->GetDeviceLink() : nullptr;
}

template <typename Op>
bool MachineState::CallOpen(Op op)
{
    std::lock_guard<PiRecursiveMutex> guard(lock);
    return controller != nullptr && controller->IsOpen() && op(*controller);
}

bool MachineState::Configure()
{
    return CallOpen([&](ControllerBase& c) { return c.Configure(); });
}

bool MachineState::Transfer(const uint8_t* request, uint8_t* reply)
{
    return CallOpen([&](ControllerBase& c) { return c.Transfer(request, reply); });
}

bool MachineState::Marker(int32_t index)
{
    return CallOpen([&](ControllerBase& c) { return c.Marker(index); });
}

bool MachineState::SetStop(bool on)
{
    // A stop is announced before the lock is taken: the engine thread may hold
    // the lock while its driver waits for buffer space or for a reply that
    // does not come, and both waits give up when they see the request. The
    // request is withdrawn once the driver's own SetStop has returned; from
    // then on the controller's stop flag (and the engine's hard stop it
    // raises) keeps the machine stopped, so later commands are not refused on
    // account of an old request. A counter keeps the request raised while any
    // SetStop(true) is still on its way.
    //
    // The driver's stop runs on the stop thread: the caller waits for it at
    // most kStopCallerWaitMs. A controller that stopped answering keeps the
    // stop thread in the stop's exchange until its repetitions are used up
    // (the driver then closes and the engine reports the lost controller);
    // the caller (the message thread, a host) is back at once.
    if (!on)
        return CallOpen([&](ControllerBase& c) { return c.SetStop(false); });
    stopRequests.fetch_add(1);
    StopWorker& w = *stopWorker;
    std::unique_lock<std::mutex> g(w.lock);
    if (!w.thread.joinable())
        w.thread = std::thread([this] { StopWorkerLoop(); });
    const uint64_t ticket = ++w.asked;
    w.wake.notify_all();
    const bool finished =
        w.done.wait_for(g, std::chrono::milliseconds(kStopCallerWaitMs), [&] { return w.finished >= ticket; });
    return finished && w.lastResult;
}

void MachineState::StopWorkerLoop()
{
    juce::Thread::setCurrentThreadName("MachineStop");
    // Ordinary, also when the engine's real-time thread asked the first stop.
    RealtimeThread::EnterOrdinaryClass();
    StopWorker& w = *stopWorker;
    std::unique_lock<std::mutex> g(w.lock);
    for (;;) {
        w.wake.wait(g, [&] { return w.exit || w.asked > w.finished; });
        if (w.asked == w.finished)
            return; // told to exit with nothing asked
        const uint64_t upTo = w.asked;
        g.unlock();
        bool sent = false;
        const bool result = CallOpen([&](ControllerBase& c) {
            sent = true;
            return c.SetStop(true);
        });
        // The caller is long back: the operator learns it from the log.
        if (sent && !result)
            Report::Log("The controller did not confirm the emergency stop", true);
        g.lock();
        // The requests this call covered are withdrawn once the driver's
        // stop has returned.
        stopRequests.fetch_sub(static_cast<int>(upTo - w.finished));
        w.finished = upTo;
        w.lastResult = result;
        w.done.notify_all();
    }
}

bool MachineState::SetPosition(int32_t index, int32_t axisMask, const int32_t steps[9])
{
    return CallOpen([&](ControllerBase& c) { return c.SetPosition(index, axisMask, steps); });
}

bool MachineState::Begin(int32_t index, const int32_t steps[9], int32_t value)
{
    return CallOpen([&](ControllerBase& c) { return c.Begin(index, steps, value); });
}

bool MachineState::WaitForRoomUnlocked()
{
    const double cycle = gSettings.cycleTime;
    const int periodMs = std::isfinite(cycle) ? std::clamp(static_cast<int>(std::lround(cycle * 1000.0)), 1, 100) : 1;
    for (;;) {
        {
            std::lock_guard<PiRecursiveMutex> guard(lock);
            if (controller == nullptr || !controller->IsOpen())
                return false;
            // Without a decoded status there is no buffer figure to wait
            // for: the driver's own wait decides.
            if (isValid == 0 || bufferAvailable > 0 || IsStopRequested())
                return true;
        }
        if (juce::Thread::currentThreadShouldExit() || IsClosing())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
        // A stop on its way goes first: no poll of ours competes with it.
        if (!IsStopRequested())
            UpdateNow();
    }
}

bool MachineState::End()
{
    // The end of a job behind a full buffer: the lock is not held while the
    // controller works its buffer down, and it is polled once per cycle.
    if (!WaitForRoomUnlocked())
        return false;
    return CallOpen([&](ControllerBase& c) { return c.End(); });
}

bool MachineState::Flush(int32_t index)
{
    return CallOpen([&](ControllerBase& c) { return c.Flush(index); });
}

bool MachineState::Discard()
{
    return CallOpen([&](ControllerBase& c) { return c.Discard(); });
}

bool MachineState::Move(int32_t index, const int32_t steps[9], const int16_t backlash[9], float speedValue,
                        float accelerationValue, uint8_t flags)
{
    return CallOpen(
        [&](ControllerBase& c) { return c.Move(index, steps, backlash, speedValue, accelerationValue, flags); });
}

bool MachineState::MoveBacklash(int32_t index, const int16_t backlash[9])
{
    return CallOpen([&](ControllerBase& c) { return c.MoveBacklash(index, backlash); });
}

bool MachineState::Probe(int32_t index, int32_t value)
{
    return CallOpen([&](ControllerBase& c) { return c.Probe(index, value); });
}

bool MachineState::Delay(int32_t index, double seconds)
{
    return CallOpen([&](ControllerBase& c) { return c.Delay(index, seconds); });
}

bool MachineState::Spindle(int32_t index, int32_t on, bool variant, float speedValue)
{
    return CallOpen([&](ControllerBase& c) { return c.Spindle(index, on, variant, speedValue); });
}

bool MachineState::SpindleCmd(int32_t index, int32_t value, bool variant)
{
    return CallOpen([&](ControllerBase& c) { return c.SpindleCmd(index, value, variant); });
}

bool MachineState::Output(int32_t index, int32_t pin, int32_t value, uint8_t variant)
{
    return CallOpen([&](ControllerBase& c) { return c.Output(index, pin, value, variant); });
}

bool MachineState::OutputPWM(int32_t index, int32_t channel, bool variant, double frequency, double duty)
{
    return CallOpen([&](ControllerBase& c) { return c.OutputPWM(index, channel, variant, frequency, duty); });
}

bool MachineState::ExtOut(int32_t index, int32_t word, int32_t single, const uint8_t* bytes, uint32_t count)
{
    return CallOpen([&](ControllerBase& c) { return c.ExtOut(index, word, single, bytes, count); });
}

bool MachineState::TXOut(int32_t index, const uint8_t* bytes, uint32_t count)
{
    return CallOpen([&](ControllerBase& c) { return c.TXOut(index, bytes, count); });
}

bool MachineState::I2C(int32_t index, int32_t address, const uint8_t* bytes, uint32_t count, int32_t readCount,
                       uint32_t timeout)
{
    return CallOpen([&](ControllerBase& c) { return c.I2C(index, address, bytes, count, readCount, timeout); });
}

bool MachineState::Input(int32_t index, int32_t a, int32_t b, uint32_t count)
{
    return CallOpen([&](ControllerBase& c) { return c.Input(index, a, b, count); });
}

bool MachineState::ExtIn(int32_t index, int32_t a, int32_t b, int32_t c3, uint32_t count)
{
    return CallOpen([&](ControllerBase& c) { return c.ExtIn(index, a, b, c3, count); });
}

bool MachineState::Aux(int32_t index, int32_t a, int32_t b, uint32_t count)
{
    return CallOpen([&](ControllerBase& c) { return c.Aux(index, a, b, count); });
}

bool MachineState::THC(int32_t index, int32_t value)
{
    return CallOpen([&](ControllerBase& c) { return c.THC(index, value); });
}

std::string MachineState::GetDescription(int32_t typeAndModel, int32_t serialNumber, int32_t ip)
{
    const int32_t type = static_cast<int32_t>(static_cast<uint32_t>(typeAndModel) >> 16);
    const int32_t model = typeAndModel & 0xFFFF;
    std::string text;
    if (type == ControllerTypeUsb || type == ControllerTypePoKeysUsb)
        text = "USB";
    else if (type == ControllerTypeNet || type == ControllerTypePoKeysNet)
        text = "NET";
    else
        text = "Simulation";
    if (model != 0)
    {
        text += ", ";
        text += GetControllerModelName(model);
        if (serialNumber > 0)
            text += ", Serial: " + std::to_string(serialNumber);
    }
    // Any address but 0 is shown, also those whose last octet is 128 or more
    // (negative as a signed number).
    if (type == ControllerTypeNet && ip != 0)
        text += ", IP:" + IpToString(static_cast<uint32_t>(ip));
    return text;
}

bool WaitForEmptyControllerBuffer(MachineState& m, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;)
    {
        {
            std::unique_lock<PiRecursiveMutex> hold(m.lock, std::try_to_lock);
            if (hold.owns_lock() && (m.isOpen == 0 || m.bufferEmpty != 0))
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

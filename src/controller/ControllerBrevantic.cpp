/*
 * Drives the hardware controller over a DeviceLink, by USB or UDP, and publishes the status that
 * comes back with the replies. Most commands go through SendWithStatus: wait for a free buffer
 * slot, send, then let Finish judge the result and decode the status. A failed exchange closes the
 * driver, while one given up for a stop or a thread's end leaves the link open. Short moves
 * collect in a batch that Flush sends; other commands do not flush it, so the caller must do so to
 * keep the order. Begin must precede moves, because it reads the position their deltas start from.
 */
#include "controller/ControllerBrevantic.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include <juce_core/juce_core.h>

#include "core/RelaxedAtomic.h"
#include "core/Report.h"
#include "controller/ControllerEvents.h"
#include "controller/ControllerStatus.h"
#include "controller/DeviceCommands.h"
#include "controller/DeviceLink.h"
#include "controller/MachineState.h"
#include "settings/SettingsStruct.h"

namespace
{
constexpr uint32_t kClockHz = 204000000;
constexpr uint8_t kFormBacklash = 1; // batch of 44-byte segments
constexpr uint8_t kFormPlain = 2;    // batch of 24-byte segments

int64_t NowMs()
{
    // The steady clock does not jump when the system time is set, so poll intervals stay right.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ClearMachineState()
{
    if (gMachineState != nullptr)
        gMachineState->SetCleared();
}

// True when round(v) is a finite value that fits an int32 field.
bool FitsInt32(double v)
{
    if (!std::isfinite(v))
        return false;
    const double r = std::round(v);
    // Tested after rounding: 2147483647.4 rounds down and fits, 2147483647.5 rounds up to
    // 2147483648 and does not.
    return r >= -2147483648.0 && r <= 2147483647.0;
}

void PutFloat(uint8_t* p, float v)
{
    uint32_t bits;
    // Copies the bit pattern of the float; reading it through a cast pointer would break the
    // aliasing rules.
    std::memcpy(&bits, &v, sizeof bits);
    DevPut32(p, bits);
}
} // namespace

// Address and port 0 make Open choose USB.
ControllerBrevantic::ControllerBrevantic(int32_t serialNumber) : ControllerBrevantic(serialNumber, 0, 0) {}

ControllerBrevantic::ControllerBrevantic(int32_t serialNumber, int32_t ip, int32_t portNumber)
    : ipAddress(ip), port(portNumber), requestedSerial(serialNumber)
{
    type = kType;
    requiredVersion = kRequiredVersion;
    // Brings the fields and the batch to their starting values. It also clears the published
    // machine state, so merely constructing a driver resets that.
    Close();
}

ControllerBrevantic::~ControllerBrevantic()
{
    Close();
}

// The driver comes back unopened and belongs to the caller; an unknown connection type gives null.
ControllerBase* ControllerBrevantic::Create(int32_t connectionType, int32_t serialNumber, int32_t ip,
                                            int32_t portNumber)
{
    if (connectionType == kConnectionUsb)
        return new ControllerBrevantic(serialNumber);
    if (connectionType == kConnectionNetwork)
        return new ControllerBrevantic(serialNumber, ip, portNumber);
    return nullptr;
}

void ControllerBrevantic::DecodeStatus()
{
    DecodeControllerStatus(link);
}

// ---------------------------------------------------------------------------
// Opening, closing, polling and configuring.

bool ControllerBrevantic::Open()
{
    if (link != nullptr) {
        DevClose(link);
        link = nullptr;
        ClearMachineState();
    }
    // Both parts are needed for the network: an address with port 0 opens USB.
    const bool network = ipAddress != 0 && port != 0;
    link = DevOpen(network ? DevTransportUdp : DevTransportUsb, requestedSerial, ipAddress, port);
    if (link == nullptr) {
        Close();
        return false;
    }
    connectionType = network ? kConnectionNetwork : kConnectionUsb;
    if (link->subType < 6 || link->subType > 9) {
        Close();
        return false;
    }
    // Gives the characters '1' to '4' for the sub types 6 to 9 let through above.
    model = '1' + (link->subType - 6);

    // Identification, then the configuration the controller holds. Neither
    // reply is kept, so a duplicate reply (the first reply was lost and the
    // controller recognised the repetition) counts as done.
    if (DevPacketBegin(link, 1, 0, 255) != DevOk || DevTransfer(link) < 0) {
        Close();
        return false;
    }
    if (DevConfigRead(link) < 0) {
        Close();
        return false;
    }
    if (!Configure()) {
        Close();
        return false;
    }
    // From here on an emergency stop need not wait for an exchange of ours.
    link->cancel = &ControllerBrevantic::CancelForStop;
    // The link keeps a plain pointer to this object, so it must not outlive the driver; the
    // destructor closes it.
    link->cancelArgument = this;

    serial = link->serial;
    version = link->versionMain;
    requiredVersion = kRequiredVersion;
    if (MachineState* ms = gMachineState) {
        // MachineState calls the driver with this lock already held, so it has to be a recursive
        // one.
        std::lock_guard<PiRecursiveMutex> guard(ms->lock);
        ms->controllerType = kType;
        ms->serial = serial;
        ms->firmwareVersion = version;
        // Another firmware version is only recorded here; the opening goes on.
        ms->firmwareOk = version == requiredVersion ? 1 : 0;
    }

    // The first status at once. When this poll fails the driver has closed
    // itself; the caller sees that through IsOpen.
    lastStatusTime = 0;
    Update(0);
    return true;
}

// Also the way out of every failed exchange, so it may run with the link already gone and then
// just resets the fields. The requested serial number, address and port are kept, so Open can be
// called again.
bool ControllerBrevantic::Close()
{
    ClearMachineState();
    if (link != nullptr) {
        DevClose(link);
        link = nullptr;
        ClearMachineState();
    }
    requiredVersion = kRequiredVersion;
    serial = 0;
    version = 0;
    connectionType = 0;
    model = 0;
    ClearBatch();
    std::fill(std::begin(lastSteps), std::end(lastSteps), 0);
    std::fill(std::begin(lastBacklash), std::end(lastBacklash), 0);
    return true;
}

// False means nothing new: the interval has not passed or a stop cut the poll short. True means a
// new status or no link any more, so the caller has to ask IsOpen. The comparison is strict: with
// an interval of 10 ms, a poll goes out after 11 ms, not after 10.
bool ControllerBrevantic::Update(int32_t intervalMs)
{
    if (NowMs() - lastStatusTime <= intervalMs)
        return false;
    if (link == nullptr)
        return true;
    const int result = DevStatus(link);
    if (result == DevCancelled)
        return false; // a stop goes first; the controller is polled again later
    if (result < 0) {
        Close();
        return true;
    }
    DecodeStatus();
    lastStatusTime = NowMs();
    return true;
}

int32_t ControllerBrevantic::StatusWaitMs(int32_t intervalMs)
{
    if (link == nullptr)
        return std::max<int32_t>(intervalMs, 1);
    // Update polls once more than intervalMs have passed since the last status.
    const int64_t due = lastStatusTime + intervalMs + 1 - NowMs();
    // Kept between 1 and the interval. With an interval of 20 ms and a status 5 ms old, due is 16;
    // with one 30 ms old it is -9 and the answer is 1.
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(due, 1), std::max<int32_t>(intervalMs, 1)));
}

bool ControllerBrevantic::Configure()
{
    if (link == nullptr)
        return false;
    using Step = int (*)(DeviceLink*);
    // Sent in this order, and the first failure ends the run. The lambda without captures fits the
    // function pointer type and fills in the extra arguments: 69 is the form that acts at once, -1
    // marks a command outside the ring.
    static const Step steps[] = {
        DevConfigMotors,
        DevConfigOutputInvert,
        DevConfigInputInvert,
        DevConfigLimitInvert,
        DevConfigJogInvert,
        DevConfigIo,
        DevConfigCommit,
        DevConfigExt,
        DevConfigRefPins,
        DevConfigSpindlePins,
        [](DeviceLink* l) { return DevSpindleCmd(l, 69, -1, 1); },
        DevConfigThc,
        DevConfigDriver,
    };
    for (const Step step : steps) {
        const int result = step(link);
        // The link stays open but the remaining steps are not sent; another call starts again from
        // the first one.
        if (result == DevCancelled)
            return false;
        if (result < 0) {
            Close();
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Sending.

bool ControllerBrevantic::ExitRequested()
{
    // The calling thread is told to end (the engine's thread when its owner
    // stops it): it must not sit in an exchange with a silent controller or
    // in the wait for buffer space, or its owner would have to kill it.
    if (juce::Thread::currentThreadShouldExit())
        return true;
    // On a thread that JUCE did not start the test above is false, so only the closing of the
    // machine state counts there.
    const MachineState* ms = gMachineState;
    return ms != nullptr && ms->IsClosing();
}

// Called by the link during an exchange; 1 gives the exchange up. A thread's end or the closing of
// the program also cuts off a stop that is being sent, whereas a stop request spares it.
int ControllerBrevantic::CancelForStop(void* driver)
{
    const auto* self = static_cast<const ControllerBrevantic*>(driver);
    if (ExitRequested())
        return 1;
    const MachineState* ms = gMachineState;
    return !self->sendingStop && ms != nullptr && ms->IsStopRequested() ? 1 : 0;
}

int ControllerBrevantic::SendStop()
{
    // The stop's own exchange runs with all its repetitions, although the
    // stop request that the cancel hook sees is still raised.
    sendingStop = true;
    const int result = DevSetStop(link, true);
    // Left set, it would make the hook ignore later stop requests during ordinary exchanges.
    sendingStop = false;
    return result;
}

// Works from the last decoded status: if that shows a free slot, it returns at once without an
// exchange. Otherwise it polls until a slot is free. False means that the caller must not send,
// and the link may be closed by then.
bool ControllerBrevantic::WaitForSpace()
{
    while (link != nullptr && StatusFreeSlots(link->status) == 0) {
        // An emergency stop must not wait behind a full buffer: it is sent
        // over this link at once and the waiting operation is given up.
        if (gMachineState != nullptr && gMachineState->IsStopRequested()) {
            Finish(SendStop());
            return false;
        }
        if (ExitRequested())
            return false;
        std::this_thread::yield();
        const int result = DevStatus(link);
        if (result == DevCancelled)
            continue; // a stop or the thread's end was requested during the poll: see above
        if (result < 0) {
            Close();
            return false;
        }
        DecodeStatus();
        lastStatusTime = NowMs();
    }
    return link != nullptr;
}

// Any result that is neither cancelled nor negative counts as done, a duplicate reply included.
bool ControllerBrevantic::Finish(int result)
{
    // A stop request gave the exchange up: the operation fails, the
    // controller is not taken for dead.
    if (result == DevCancelled)
        return false;
    if (result < 0) {
        Close();
        return false;
    }
    DecodeStatus();
    lastStatusTime = NowMs();
    return true;
}

template <typename Send>
bool ControllerBrevantic::SendWithStatus(Send send)
{
    // The link is handed to send only after the wait, because the wait may have closed it.
    if (link == nullptr || !WaitForSpace())
        return false;
    return Finish(send(link));
}

// A raw exchange that neither waits for buffer space nor decodes a status. The lengths come from
// the link and are clamped to 0 to DevPacketSize; reply must have room for the link's reply
// length.
bool ControllerBrevantic::Transfer(const uint8_t* request, uint8_t* reply)
{
    if (request == nullptr || link == nullptr)
        return false;
    const int requestLength = std::min(std::max(link->requestLength, 0), DevPacketSize);
    std::memcpy(link->request, request, static_cast<size_t>(requestLength));
    const int result = DevTransfer(link);
    if (result == DevCancelled)
        return false;
    if (result < 0) {
        Close();
        return false;
    }
    // A duplicate carries no usable reply: the call succeeds and the caller's buffer stays as it
    // was.
    if (result == DevDuplicate || reply == nullptr)
        return true;
    const int replyLength = std::min(std::max(link->replyLength, 0), DevPacketSize);
    std::memcpy(reply, link->reply, static_cast<size_t>(replyLength));
    return true;
}

bool ControllerBrevantic::Marker(int32_t index)
{
    return SendWithStatus([&](DeviceLink* l) { return DevMarker(l, index); });
}

// Goes out without WaitForSpace in both directions, since a full buffer must not hold up a stop or
// its release.
bool ControllerBrevantic::SetStop(bool on)
{
    if (link == nullptr)
        return false;
    // Releasing the stop is an ordinary exchange: a stop requested meanwhile
    // gives it up. The stop itself is never given up on account of a stop.
    if (on)
        return Finish(SendStop());
    if (!Finish(DevSetStop(link, false)))
        return false;
    // The release ends the engine's hard stop too, also one that the
    // operator or a host raised (the status only withdraws the stop its
    // flag raised).
    ControllerEvents::StopReleased();
    return true;
}

bool ControllerBrevantic::SetPosition(int32_t index, int32_t axisMask, const int32_t steps[9])
{
    if (steps == nullptr)
        return false;
    // lastSteps is left alone, so deltas count from the new position only after the next Begin.
    return SendWithStatus([&](DeviceLink* l) { return DevSetPosition(l, index, axisMask, steps); });
}

bool ControllerBrevantic::Begin(int32_t index, const int32_t steps[9], int32_t value)
{
    if (link == nullptr || steps == nullptr)
        return false;
    // Moves collected but not yet sent are dropped here.
    ClearBatch();
    if (!SendWithStatus([&](DeviceLink* l) { return DevBegin(l, index, steps, value); }))
        return false;
    // Moves continue from where the controller stands.
    for (int i = 0; i < 9; ++i) {
        // Taken from the status in the reply, not from the steps passed in.
        lastSteps[i] = static_cast<int32_t>(DevGet32(link->status + StatusBlock::Steps + 4 * i));
        lastBacklash[i] = static_cast<int16_t>(DevGet16(link->status + StatusBlock::Backlash + 2 * i));
    }
    return true;
}

bool ControllerBrevantic::End()
{
    return SendWithStatus([](DeviceLink* l) { return DevEnd(l); });
}

bool ControllerBrevantic::Probe(int32_t index, int32_t value)
{
    return SendWithStatus([&](DeviceLink* l) { return DevProbe(l, index, value); });
}

bool ControllerBrevantic::Delay(int32_t index, double seconds)
{
    if (link == nullptr)
        return false;
    // Written as a negation so that a NaN also ends here.
    if (!(seconds > 0.0))
        return true; // nothing to wait for: nothing is sent
    return SendWithStatus([&](DeviceLink* l) { return DevDelay(l, index, seconds); });
}

// Maps the speed onto the output's range as a fraction f and turns that into a signal. With a
// range of 6000 to 24000 rpm, 15000 rpm gives f = 0.5, and an override of 1.2 makes it 0.6. That
// is a 60 % duty for PWM, or 1800 Hz at 50 % duty for the plain frequency output.
ControllerBrevantic::SpindleOutput ControllerBrevantic::ComputeSpindle(bool on, float speed)
{
    const SettingsStruct& g = gSettings;
    const double s = std::fabs(static_cast<double>(speed));
    // Read once, so the limit test, the fraction and the reported value agree.
    const double override = RelaxedLoad(g.speedSpindleOverride);
    double f = 0.0;
    int limit = 0;
    const double lo = g.ioOutputSpindleSpeedMin;
    const double hi = g.ioOutputSpindleSpeedMax;
    if (hi > 0.0 && hi > lo) {
        const double v = std::min(std::max(s, lo), hi);
        f = (v - lo) / (hi - lo);
        // At or below the minimum f is 0, and multiplying 0 by the override changes nothing: limit
        // -1. At the other end 0.9 times 1.2 is 1.08, which is cut to 1: limit 1.
        if (on && s > 0.0 && s <= lo)
            limit = -1;
        else if (on && f > 0.0 && f * override > 1.0)
            limit = 1;
        if (f > 0.0)
            f = std::min(f * override, 1.0);
    }
    SpindleOutput out{static_cast<float>(s), static_cast<float>(f), 0.0, 0.0, override, limit};
    if (g.ioOutputSpindleUsePWM > 0) {
        if (on) {
            out.frequency = g.ioOutputSpindleUsePWMFreq;
            out.duty = f * 100.0;
        }
    } else if (g.ioOutputSpindleUseRC > 0) {
        out.frequency = 50.0;
        // The period at 50 Hz is 20000 microseconds, so a pulse length divided by 200 is the duty
        // in percent: 1600 gives 8 %. This branch does not look at on, so the servo signal goes on
        // while the spindle is off.
        out.duty = (g.ioOutputRCServoLo + f * (g.ioOutputRCServoHi - g.ioOutputRCServoLo)) / 200.0;
    } else if (on) {
        out.frequency = f * 3000.0;
        out.duty = 50.0;
    }
    return out;
}

void ControllerBrevantic::TellOverrideLimit(bool on, const SpindleOutput& out)
{
    // A stopped spindle changes nothing: the pair is compared again when it
    // turns.
    if (!on)
        return;
    // A pair of speed and override is reported once, not at each repeated command. It is stored
    // before the tests below, so a pair that needed no message counts as seen too.
    const bool changed = out.speed != spindleSpeedSeen || out.override != spindleOverrideSeen;
    spindleSpeedSeen = out.speed;
    spindleOverrideSeen = out.override;
    // At an override of exactly 1 a speed below the range is not the override's doing, so nothing
    // is said.
    if (!changed || out.overrideLimit == 0 || out.override == 1.0)
        return;
    const SettingsStruct& g = gSettings;
    const std::string percent = std::to_string(std::lround(out.override * 100.0));
    const std::string rpm = std::to_string(std::lround(out.speed));
    const std::string text =
        out.overrideLimit < 0
            ? "The spindle override of " + percent + " % does not act at " + rpm +
                  " rpm: the spindle output's range starts at " +
                  std::to_string(std::lround(g.ioOutputSpindleSpeedMin)) + " rpm, the output stays at its lowest speed"
            : "The spindle override of " + percent + " % is cut short at " + rpm +
                  " rpm: the spindle output's range ends at " +
                  std::to_string(std::lround(g.ioOutputSpindleSpeedMax)) + " rpm, the output stays at its top speed";
    Report::Log(text, true);
    Report::SetStatus(text);
}

bool ControllerBrevantic::Spindle(int32_t index, int32_t on, bool variant, float speed)
{
    if (link == nullptr || !std::isfinite(speed))
        return false;
    const SpindleOutput out = ComputeSpindle(on != 0, speed);
    // Checked at the scales of 10 and 1000: 3000 Hz becomes 30000 and 50 % becomes 50000. A value
    // too large fails before anything is sent.
    if (!FitsInt32(out.frequency * 10.0) || !FitsInt32(out.duty * 1000.0))
        return false;
    const bool sent = SendWithStatus([&](DeviceLink* l) {
        return DevSpindle(l, variant ? 67 : 66, index, static_cast<uint8_t>(on), out.speed, out.fraction,
                          out.frequency, out.duty);
    });
    // Only after success: a failed command would otherwise mark the pair as seen, and a repetition
    // would stay silent.
    if (sent)
        TellOverrideLimit(on != 0, out);
    return sent;
}

bool ControllerBrevantic::SpindleCmd(int32_t index, int32_t value, bool variant)
{
    return SendWithStatus([&](DeviceLink* l) { return DevSpindleCmd(l, variant ? 69 : 68, index, value & 0xFF); });
}

bool ControllerBrevantic::Output(int32_t index, int32_t pin, int32_t value, uint8_t variant)
{
    return SendWithStatus([&](DeviceLink* l) { return DevOutput(l, variant != 0 ? 65 : 64, index, pin, value); });
}

bool ControllerBrevantic::OutputPWM(int32_t index, int32_t channel, bool variant, double frequency, double duty)
{
    if (!FitsInt32(frequency * 10.0) || !FitsInt32(duty * 1000.0))
        return false;
    return SendWithStatus(
        [&](DeviceLink* l) { return DevOutputPWM(l, variant ? 65 : 64, index, channel, frequency, duty); });
}

bool ControllerBrevantic::ExtOut(int32_t index, int32_t word, int32_t single, const uint8_t* bytes, uint32_t count)
{
    // A count of 0 is accepted here, unlike in TXOut and I2C, but bytes must still not be null.
    if ((word != 1 && word != 2) || bytes == nullptr || count > DevDataMax)
        return false;
    return SendWithStatus([&](DeviceLink* l) {
        return DevExtOut(l, index, word, single, bytes, static_cast<int32_t>(count));
    });
}

bool ControllerBrevantic::TXOut(int32_t index, const uint8_t* bytes, uint32_t count)
{
    if (bytes == nullptr || count < 1 || count > DevDataMax)
        return false;
    return SendWithStatus([&](DeviceLink* l) { return DevTXOut(l, index, bytes, static_cast<int32_t>(count)); });
}

bool ControllerBrevantic::I2C(int32_t index, int32_t address, const uint8_t* bytes, uint32_t count,
                              int32_t readCount, uint32_t timeout)
{
    if (bytes == nullptr || count < 1 || count > DevDataMax || timeout > DevDataMax)
        return false;
    return SendWithStatus([&](DeviceLink* l) {
        return DevI2C(l, index, address, bytes, static_cast<int32_t>(count), readCount,
                      static_cast<int32_t>(timeout));
    });
}

bool ControllerBrevantic::Input(int32_t index, int32_t a, int32_t b, uint32_t count)
{
    if (count > DevDataMax)
        return false;
    return SendWithStatus([&](DeviceLink* l) { return DevInput(l, index, a, b, static_cast<int32_t>(count)); });
}

bool ControllerBrevantic::ExtIn(int32_t index, int32_t a, int32_t b, int32_t c, uint32_t count)
{
    if (count > DevDataMax)
        return false;
    return SendWithStatus(
        [&](DeviceLink* l) { return DevExtIn(l, index, a, b, c, static_cast<int32_t>(count)); });
}

bool ControllerBrevantic::Aux(int32_t index, int32_t a, int32_t b, uint32_t count)
{
    if (count > DevDataMax)
        return false;
    return SendWithStatus([&](DeviceLink* l) { return DevAux(l, index, a, b, static_cast<int32_t>(count)); });
}

bool ControllerBrevantic::THC(int32_t index, int32_t value)
{
    return SendWithStatus([&](DeviceLink* l) { return DevTHC(l, index, static_cast<uint8_t>(value)); });
}

// ---------------------------------------------------------------------------
// Moves and batches.

uint32_t ControllerBrevantic::StepPeriod(uint32_t cycleTicks, int64_t maxSteps)
{
    // Cycles per second. With 204000 ticks per cycle c is 1000, and a move of 100 steps gets
    // 1000000 / 100000 = 10 microseconds, times 204 ticks, so 2040. From 1001 steps on the finer
    // unit of 20 ticks is used: 5000 steps give 10000000 / 5000000 = 2, so 40. Above 10000 steps
    // the period stays at 20. The divisions truncate, and a cycle length of 0 gives 0 in the
    // branches that divide.
    const uint64_t c = cycleTicks != 0 ? kClockHz / cycleTicks : 0;
    auto divide = [](uint64_t a, uint64_t b) -> uint64_t { return b != 0 ? a / b : 0; };
    uint64_t period;
    if (maxSteps <= 0)
        period = divide(1000000, c) * 204;
    else if (maxSteps <= 1000)
        period = divide(1000000, c * static_cast<uint64_t>(maxSteps)) * 204;
    else if (maxSteps <= 10000)
        period = divide(10000000, c * static_cast<uint64_t>(maxSteps)) * 20;
    else
        period = 20;
    return static_cast<uint32_t>(period);
}

void ControllerBrevantic::ClearBatch()
{
    // The zeros matter because Flush sends the whole block. The last index, flags and form may
    // stay: a mismatch on an empty batch only leads to a Flush that sends nothing.
    std::memset(batch, 0, sizeof batch);
    batchCount = 0;
}

bool ControllerBrevantic::Discard()
{
    // lastSteps already counts the dropped moves, so Begin has to read the position again before
    // the next Move.
    ClearBatch();
    return true;
}

bool ControllerBrevantic::Flush(int32_t)
{
    if (batchCount == 0) {
        ClearBatch();
        return true;
    }
    if (link == nullptr || !WaitForSpace())
        return false;
    // The index parameter is not needed, as the batch header carries its own. The batch is emptied
    // once the controller has taken it, before Finish looks at the status.
    const int result = DevCommand(link, 32, 0, 0, batch, kBatchSize);
    if (result >= 0)
        ClearBatch();
    return Finish(result);
}

bool ControllerBrevantic::Batch(int32_t index, uint8_t flags, const uint8_t* segment, float speed,
                                float acceleration, bool withBacklash)
{
    const uint8_t form = withBacklash ? kFormBacklash : kFormPlain;
    const int segmentSize = withBacklash ? kSegmentBacklashSize : kSegmentSize;
    const int limit = std::min(gSettings.deviceMaxPacket, withBacklash ? kMaxBacklashSegments : kMaxSegments);
    // One header serves the whole batch, so a segment with another index, flags or form must start
    // a new one. Speed and acceleration are not compared: those of the first segment hold for all
    // that share its index.
    if (index != lastBatchIndex || flags != lastBatchFlags || form != lastBatchForm || batchCount >= limit) {
        if (!Flush(index))
            return false;
    }
    if (batchCount == 0) {
        DevPut32(batch, static_cast<uint32_t>(index));
        batch[4] = flags;
        batch[5] = form;
        PutFloat(batch + 8, speed);
        PutFloat(batch + 12, acceleration);
    }
    // Kept up to date with each segment, so the batch can be sent at any moment.
    batch[6] = batch[7] = static_cast<uint8_t>(batchCount + 1);
    // Segments lie one after the other: the third plain one starts 48 bytes after the header.
    std::memcpy(batch + kBatchHeader + batchCount * segmentSize, segment, static_cast<size_t>(segmentSize));
    ++batchCount;
    lastBatchIndex = index;
    lastBatchFlags = flags;
    lastBatchForm = form;
    return true;
}

bool ControllerBrevantic::Move(int32_t index, const int32_t steps[9], const int16_t backlash[9], float speed,
                               float acceleration, uint8_t flags)
{
    if (link == nullptr)
        return false;
    // Moves need the cycle length the controller accepted.
    if (!DevIsConfigured(link)) {
        Close();
        return false;
    }
    if (steps == nullptr)
        return false;

    // Deltas in 64 bits: positions far apart must not wrap into a short move.
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    int64_t delta[9];
    int64_t maxSteps = 0;
    for (int i = 0; i < 9; ++i) {
        int64_t d = static_cast<int64_t>(steps[i]) - lastSteps[i];
        // The change in backlash is taken out of the delta, because the backlash values travel in
        // fields of their own. From 1000 to 1200 steps with the backlash going from 0 to 10, d is
        // 190.
        if (backlash != nullptr)
            d -= static_cast<int64_t>(backlash[i]) - lastBacklash[i];
        // The limit is symmetric, so the sign can be turned and the value narrowed to 32 bits. A
        // refused move leaves lastSteps as it was.
        if (d > kLimit || d < -kLimit)
            return false;
        delta[i] = d;
        maxSteps = std::max(maxSteps, d < 0 ? -d : d);
    }
    const uint32_t period = StepPeriod(DevGet32(link->configEcho), maxSteps);

    // Only deltas small enough for the 16-bit fields are batched; the rest go out singly in 32
    // bits.
    if (gSettings.deviceMaxPacket > 1 && flags <= kShortFlagsMax && maxSteps <= kShortDeltaMax) {
        // Layout: period at 0, nine deltas from 4, the largest delta at 22, nine backlash values
        // from 24. A plain segment ends before the backlash, so Batch copies only its first 24
        // bytes.
        uint8_t segment[kSegmentBacklashSize] = {};
        DevPut32(segment, period);
        for (int i = 0; i < 9; ++i)
            DevPut16(segment + 4 + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(delta[i])));
        DevPut16(segment + 22, static_cast<uint16_t>(maxSteps));
        if (backlash != nullptr)
            for (int i = 0; i < 9; ++i)
                DevPut16(segment + 24 + 2 * i, static_cast<uint16_t>(backlash[i]));
        if (!Batch(index, flags, segment, speed, acceleration, backlash != nullptr))
            return false;
    } else {
        // Collected moves go first to keep the order, and they may take the last free slot, hence
        // the second wait.
        if (!Flush(index) || !WaitForSpace())
            return false;
        int32_t delta32[9];
        for (int i = 0; i < 9; ++i)
            delta32[i] = static_cast<int32_t>(delta[i]);
        const int result = DevMove(link, index, delta32, period, speed, acceleration,
                                   static_cast<int32_t>(maxSteps), backlash, flags);
        if (result < 0)
            return Finish(result);
    }

    // A segment that is only collected counts as moved already, so the next delta starts from its
    // end.
    for (int i = 0; i < 9; ++i) {
        lastSteps[i] = steps[i];
        lastBacklash[i] = backlash != nullptr ? backlash[i] : 0;
    }
    // After a single move this is the status from its reply; after a collected one it is that of
    // the last exchange, decoded again.
    DecodeStatus();
    lastStatusTime = NowMs();
    return true;
}

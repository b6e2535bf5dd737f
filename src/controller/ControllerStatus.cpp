#include "controller/ControllerStatus.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "controller/ControllerEvents.h"
#include "controller/DeviceLink.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "kinematics/KinematicsBase.h"
#include "settings/SettingsStruct.h"

namespace
{
using namespace StatusBlock;

int32_t I32(const uint8_t* p)
{
    return static_cast<int32_t>(DevGet32(p));
}

int16_t I16(const uint8_t* p)
{
    return static_cast<int16_t>(DevGet16(p));
}

float F32(const uint8_t* p)
{
    const uint32_t bits = DevGet32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A position in steps as axis units; unset when the scale is not usable.
double StepsToUnits(double steps, double stepsPerUnit)
{
    return stepsPerUnit > 0.0 ? steps / stepsPerUnit : Position9::kUnset;
}

// An offset in steps as axis units; 0 when the scale is not usable.
double OffsetToUnits(double steps, double stepsPerUnit)
{
    return stepsPerUnit > 0.0 ? steps / stepsPerUnit : 0.0;
}

// True when the extended block carries nine probe positions that lie inside
// it: int32 values (at least 4 bytes each), nine of them, all within the
// 204 bytes. Anything else (unknown codes, sizes of 0, values that would
// reach past the block) is not applied.
bool IsUsableProbeBlock(const uint8_t* ext)
{
    using namespace ExtStatusBlock;
    const uint32_t code = DevGet32(ext + Code);
    const int total = DevGet16(ext + TotalSize);
    const int size = DevGet16(ext + ValueSize);
    return code == ProbeCode && size >= 4 && total >= 9 * size && Values + 8 * size + 4 <= DevStatusSize;
}

void DecodeFields(MachineState& ms, const DeviceLink& link)
{
    const uint8_t* s = link.status;
    const SettingsStruct& g = gSettings;

    double motor[9];
    const int32_t thc = I32(s + ThcOffset);
    for (int i = 0; i < 9; ++i) {
        const double spu = g.motorStepsPerUnit[i];
        motor[i] = StepsToUnits(I32(s + Steps + 4 * i), spu);
        ms.motorPosition.axis[i] = motor[i];
        ms.motorBacklashOffset[i] = OffsetToUnits(I16(s + Backlash + 2 * i), spu);
        ms.thcOffset[i] = i == g.thcAxis ? OffsetToUnits(thc, spu) : 0.0;
    }
    double axis[9];
    if (KinematicsForward(motor, axis))
        ms.machinePosition.CopyRaw(axis);
    else
        ms.machinePosition.SetUnset();

    const int64_t free = DevGet16(s + FreeSlots);
    const int64_t slots = link.info[8];
    ms.bufferAvailable = static_cast<int32_t>(g.deviceBuffer + free - ReferenceSlots);
    ms.bufferEmpty = free == slots - 1 ? 1 : 0;
    // The buffer holds one slot free when empty; a controller that did not
    // give its size is counted against the device buffer.
    const int64_t queued = slots > 0 ? slots - 1 - free : g.deviceBuffer - ms.bufferAvailable;
    ms.bufferQueued = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(queued, 0x7fffffff)));
    const double span = static_cast<double>(g.deviceBuffer) - 1.0;
    ms.bufferUtil = span > 0.0 ? (span - ms.bufferAvailable) / span : 0.0;

    // The block may still carry the speed of the last move once the buffer
    // has run empty; with nothing left to execute the machine stands.
    ms.speed = ms.bufferEmpty != 0 ? 0.0 : F32(s + Speed);
    ms.acceleration = F32(s + Acceleration);
    ms.spindleSpeed = F32(s + Spindle);

    ms.sourceIndex = I32(s + SourceIndex);
    ms.output = DevGet32(s + Output);
    ms.outputFreq1 = DevGet32(s + PwmFreq);
    ms.outputFreq2 = DevGet32(s + PwmFreq + 4);
    ms.outputFreq3 = DevGet32(s + PwmFreq + 8);
    ms.outputDuty1 = DevGet32(s + PwmDuty);
    ms.outputDuty2 = DevGet32(s + PwmDuty + 4);
    ms.outputDuty3 = DevGet32(s + PwmDuty + 8);
    ms.extOut1 = DevGet32(s + ExtOut);
    ms.extOut2 = DevGet32(s + ExtOut + 4);
    ms.extIn1 = DevGet32(s + ExtIn);
    ms.extIn2 = DevGet32(s + ExtIn + 4);
    ms.limit = DevGet16(s + Limit);
    ms.input = DevGet16(s + Input);
    ms.jog = DevGet16(s + Jog);
    ms.jogPot = DevGet16(s + JogPot);
    ms.ctrl = DevGet32(s + Ctrl);
    ms.aux1 = static_cast<uint16_t>((ms.ctrl >> 14) & 1u);
    ms.aux3 = static_cast<uint16_t>((ms.ctrl >> 15) & 1u);
    ms.error = static_cast<uint8_t>((ms.ctrl >> 16) & 1u);
    ms.aux2 = DevGet16(s + Aux2);
    ms.aux4 = DevGet16(s + Aux4);
    ms.spindleIdxRpm = I32(s + SpindleIdxRpm) / 100.0;
    ms.spindleIdxVal = DevGet32(s + SpindleIdxVal);
    ms.spindleRpm = I32(s + SpindleRpm) / 100.0;
    ms.spindleDir = static_cast<int8_t>(s[SpindleDir]);
    ms.spindleVal = DevGet32(s + SpindleVal);
    ms.mpgRpm = I32(s + MpgRpm) / 100.0;
    ms.mpgDir = static_cast<int8_t>(s[MpgDir]);
    ms.mpgVal = DevGet32(s + MpgVal);
    ms.encRpm = I32(s + EncRpm) / 100.0;
    ms.encDir = static_cast<int8_t>(s[EncDir]);
    ms.encVal = DevGet32(s + EncVal);
    ms.isValid = 1;
}

} // namespace

uint16_t StatusFreeSlots(const uint8_t* status)
{
    return DevGet16(status + FreeSlots);
}

void DecodeControllerStatus(DeviceLink* link)
{
    MachineState* ms = gMachineState;
    std::unique_lock<PiRecursiveMutex> guard;
    if (ms != nullptr)
        guard = std::unique_lock<PiRecursiveMutex>(ms->lock);

    if (link == nullptr) {
        if (ms != nullptr)
            ms->SetCleared();
        return;
    }

    const uint32_t flags = DevGet32(link->status + Flags);
    if ((flags & FlagStop) != 0) {
        // A hard stop already under way (8 or 9) is not raised again.
        ControllerEvents::StopRaised();
    } else {
        // Only the hard stop this flag raised ends with it: a stop the
        // operator or a host asked for stays until the job has stopped and
        // the stop is released.
        ControllerEvents::StopWithdrawn();
    }

    if (ms != nullptr)
        DecodeFields(*ms, *link);

    bool probeLatched = false;
    if (link->extStatusPending != 0) {
        const uint8_t* ext = link->extStatus;
        if (IsUsableProbeBlock(ext)) {
            const int size = DevGet16(ext + ExtStatusBlock::ValueSize);
            if (ms != nullptr) {
                for (int i = 0; i < 9; ++i) {
                    const int32_t steps = I32(ext + ExtStatusBlock::Values + i * size);
                    ms->probePosition.axis[i] = StepsToUnits(steps, gSettings.motorStepsPerUnit[i]);
                }
                ms->probeTriggered = 1;
            }
            probeLatched = true;
        }
        link->extStatusPending = 0;
    }

    if ((flags & FlagEvent) != 0)
        ControllerEvents::EventReported(probeLatched ? ControllerEventProbe : ControllerEventAwaited);
}

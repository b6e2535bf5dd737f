// The controller's status block: the fuzzer's bytes as a series of status
// (and extended-status) blocks decoded one after another into the machine
// state, with settings at their defaults, the trivial kinematics model and a
// motion engine that receives the stop and the events.
//
// Each step of the input is 8 bytes of surroundings, then the 204-byte status
// block and, when the surroundings say one is waiting, the 204-byte extended
// block (zeros where the input ends):
//   0: bits 0-2 the engine's job state (0..5), bit 3 an extended block
//      waiting, bits 4-7 the engine's control value to drive to
//   1: bits 0-2 the event code already pending, bit 3 no kinematics model,
//      bits 4-7 the torch-height axis (-1..8)
//   2: the buffer size setting (4..128)
//   3: steps per unit of the even and the odd axes (two table indexes)
//   4-7: the controller's motion slots from the information block
//
// Checks: motor, axis and probe positions are finite or unset (NaN); offsets,
// buffer figures and rpm values are finite; flags are 0 or 1; the waiting
// block is consumed; the stop flag leaves the engine in a hard stop and a
// clear flag releases only a hard stop the flag raised, changing nothing
// else; events go only to a busy engine with nothing pending.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "SettableEngine.h"
#include "controller/ControllerStatus.h"
#include "controller/DeviceLink.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "interp/Interp.h"
#include "kinematics/KinematicsBase.h"
#include "kinematics/Kinematics_Trivial.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"

namespace
{

// Steps per unit within the setting's range (0.00001 .. 20000000).
const double kStepsPerUnit[8] = {0.00001, 0.001, 1.0, 3.3333333, 100.0, 1000.0, 12800.5, 20000000.0};
const int kPending[8] = {0, 0, 0, 102, 121, 122, 201, 0};

bool FiniteOrUnset(double v)
{
    return std::isfinite(v) || std::isnan(v);
}

struct Globals
{
    MachineState state;
    SettableEngine engine;
    SettingsStruct defaults;
    Globals()
    {
        FuzzSupport::LoadDefaultSettings();
        defaults = gSettings;
        gMachineState = &state;
        gMotionEngine = &engine;
    }
};

constexpr size_t kHead = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Globals* globals = new Globals;
    MachineState& ms = globals->state;
    SettableEngine& engine = globals->engine;
    gSettings = globals->defaults;
    ms.SetCleared();

    auto* link = static_cast<DeviceLink*>(std::calloc(1, sizeof(DeviceLink)));
    for (size_t at = 0; at < size;)
    {
        uint8_t head[kHead] = {};
        const size_t h = std::min(kHead, size - at);
        std::memcpy(head, data + at, h);
        at += h;
        const bool ext = (head[0] & 8) != 0;
        std::memset(link->status, 0, sizeof link->status);
        std::memset(link->extStatus, 0, sizeof link->extStatus);
        const size_t s = std::min<size_t>(DevStatusSize, size - at);
        std::memcpy(link->status, data + at, s);
        at += s;
        if (ext)
        {
            const size_t e = std::min<size_t>(DevStatusSize, size - at);
            std::memcpy(link->extStatus, data + at, e);
            at += e;
        }
        link->extStatusPending = ext ? 1 : 0;
        link->info[8] = DevGet32(head + 4);

        const int jobState = (head[0] & 7) % 6;
        engine.SetState(jobState);
        engine.SetCtrlTo((head[0] >> 4) % 10);
        const int pending = kPending[head[1] & 7];
        engine.SetCtrlAbort(pending);
        const int ctrlBefore = engine.GetCtrl();
        ReplaceKinematics((head[1] & 8) != 0 ? nullptr : new Kinematics_Trivial);
        gSettings.thcAxis = (head[1] >> 4) % 10 - 1;
        gSettings.deviceBuffer = 4 + head[2] % 125;
        for (int i = 0; i < 9; ++i)
            gSettings.motorStepsPerUnit[i] = kStepsPerUnit[(i % 2 == 0 ? head[3] : head[3] >> 4) & 7];

        DecodeControllerStatus(link);

        CHECK(ms.isValid == 1);
        for (int i = 0; i < 9; ++i)
        {
            CHECK(FiniteOrUnset(ms.motorPosition.axis[i]));
            CHECK(FiniteOrUnset(ms.machinePosition.axis[i]));
            CHECK(FiniteOrUnset(ms.probePosition.axis[i]));
            CHECK(std::isfinite(ms.motorBacklashOffset[i]));
            CHECK(std::isfinite(ms.thcOffset[i]));
        }
        CHECK(std::isfinite(ms.bufferUtil));
        CHECK(ms.bufferEmpty == 0 || ms.bufferEmpty == 1);
        CHECK(std::isfinite(ms.spindleIdxRpm) && std::isfinite(ms.spindleRpm) && std::isfinite(ms.mpgRpm) &&
              std::isfinite(ms.encRpm));
        CHECK(ms.aux1 <= 1 && ms.aux3 <= 1 && ms.error <= 1);
        CHECK(link->extStatusPending == 0);

        const uint32_t flags = DevGet32(link->status + StatusBlock::Flags);
        const int ctrl = engine.GetCtrl();
        if ((flags & StatusBlock::FlagStop) != 0)
            CHECK(ctrl == MotionCmd::CtrlStopHardBegin || ctrl == MotionCmd::CtrlStopHard);
        else
            // A clear flag ends only a hard stop the flag raised itself (one
            // the operator asked for stays); nothing else changes.
            CHECK(ctrl == ctrlBefore || (ctrlBefore >= MotionCmd::CtrlStopHardBegin && ctrl == MotionCmd::CtrlNone));
        const int abort = engine.GetCtrlAbort();
        if ((flags & StatusBlock::FlagEvent) != 0 && jobState != 0 && pending == 0)
            CHECK(abort == ControllerEventAwaited || abort == ControllerEventProbe);
        else
            CHECK(abort == pending);
    }
    std::free(link);
    return 0;
}

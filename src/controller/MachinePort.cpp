/*
 * Gives the interpreter a snapshot of the machine. Read looks up gMachineState on each call, so
 * the port can be installed before a holder exists. It then takes the holder's lock and copies
 * field by field into the caller's struct. The port keeps no state of its own.
 */
#include "controller/MachinePort.h"

#include <mutex>

#include "controller/MachineState.h"

namespace
{
class MachineStatePortImpl final : public Interpreter::MachinePort
{
public:
    bool Read(Interpreter::MachineReadings& out) override
    {
        // True means only that a holder exists: with no controller connected the copy still
        // succeeds and delivers the cleared values, such as isOpen 0 and sourceIndex -1. On false,
        // out is left untouched.
        MachineState* ms = gMachineState;
        if (ms == nullptr)
            return false;
        // One guard spans the whole copy, so the fields cannot mix two status updates. A driver
        // call holds this same lock, so Read can block until that call ends.
        std::lock_guard<PiRecursiveMutex> guard(ms->lock);
        const MachineState& s = *ms;
        out.isOpen = s.isOpen;
        out.isValid = s.isValid;
        out.controllerType = s.controllerType;
        out.serial = s.serial;
        out.firmwareVersion = s.firmwareVersion;
        out.motorPosition = s.motorPosition;
        out.machinePosition = s.machinePosition;
        for (int i = 0; i < 9; ++i)
            out.motorBacklashOffset[i] = s.motorBacklashOffset[i];
        out.probePosition = s.probePosition;
        out.probeTriggered = s.probeTriggered;
        out.speed = s.speed;
        out.acceleration = s.acceleration;
        out.spindleSpeed = s.spindleSpeed;
        out.bufferAvailable = s.bufferAvailable;
        out.bufferEmpty = s.bufferEmpty;
        out.bufferUtil = s.bufferUtil;
        out.sourceIndex = s.sourceIndex;
        out.output = s.output;
        out.outputFreq1 = s.outputFreq1;
        out.outputDuty1 = s.outputDuty1;
        out.outputFreq2 = s.outputFreq2;
        out.outputDuty2 = s.outputDuty2;
        out.outputFreq3 = s.outputFreq3;
        out.outputDuty3 = s.outputDuty3;
        out.extIn1 = s.extIn1;
        out.extIn2 = s.extIn2;
        out.extOut1 = s.extOut1;
        out.extOut2 = s.extOut2;
        out.input = s.input;
        out.limit = s.limit;
        out.jog = s.jog;
        out.jogPot = s.jogPot;
        out.ctrl = s.ctrl;
        out.aux1 = s.aux1;
        out.aux2 = s.aux2;
        out.aux3 = s.aux3;
        out.aux4 = s.aux4;
        out.error = s.error;
        out.spindleIdxRpm = s.spindleIdxRpm;
        out.spindleIdxVal = s.spindleIdxVal;
        out.spindleRpm = s.spindleRpm;
        out.spindleDir = s.spindleDir;
        out.spindleVal = s.spindleVal;
        out.mpgRpm = s.mpgRpm;
        out.mpgDir = s.mpgDir;
        out.mpgVal = s.mpgVal;
        out.encRpm = s.encRpm;
        out.encDir = s.encDir;
        out.encVal = s.encVal;
        return true;
    }
};
} // namespace

namespace
{
// Installed when the library loads, before anything runs a program: every
// interpreter of a program that has the machine-state holder reads it.
struct InstallAtLoad
{
    // Going through the function builds the port on this first call, so installation does not
    // depend on the initialization order of globals.
    InstallAtLoad() { Interpreter::SetMachinePort(&MachineStatePort()); }
} gInstallAtLoad;
} // namespace

Interpreter::MachinePort& MachineStatePort()
{
    // Never destroyed: a thread may still read through it while the process ends.
    static MachineStatePortImpl* port = new MachineStatePortImpl();
    return *port;
}


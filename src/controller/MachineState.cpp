#include "controller/MachineState.h"

MachineState* gMachineState = nullptr;

MachineState::MachineState() { SetCleared(); }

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
}

#include "controller/MachineState.h"

MachineState* gMachineState = nullptr;

MachineState::MachineState() { SetCleared(); }

void MachineState::SetCleared()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    isOpen = 0;
    isValid = 0;
    motorPosition.SetUnset();
    machinePosition.SetUnset();
    probePosition.SetZero();
    spindleSpeed = 0.0;
    spindleIdxRpm = 0.0;
    spindleRpm = 0.0;
    spindleDir = 0;
}

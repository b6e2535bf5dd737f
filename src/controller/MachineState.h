// The machine-state holder: the last known state of the connected controller.
// This is the part the interpreter reads: the connection flags, the positions
// and the spindle values, each read under the holder's lock. The driver, the
// forwarders and the status decoding live with the controller drivers.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/Position9.h"

class MachineState {
public:
    MachineState();
    MachineState(const MachineState&) = delete;
    MachineState& operator=(const MachineState&) = delete;

    // Back to the state of no connection: flags 0, positions unset, the
    // spindle values 0.
    void SetCleared();

    // Guards every field; recursive because the drivers nest their calls.
    std::recursive_mutex lock;

    uint8_t isOpen;             // a driver is connected and open (_hw_isinit)
    uint8_t isValid;            // a status block was decoded since the connection
    Position9 motorPosition;    // motor positions in axis units; unset until reported
    Position9 machinePosition;  // axis positions; unset until reported
    Position9 probePosition;    // motor positions latched by the last probe
    double spindleSpeed;        // spindle value reported (_hw_spindle)
    double spindleIdxRpm;       // spindle index sensor speed in rpm
    double spindleRpm;          // spindle encoder speed in rpm
    int8_t spindleDir;          // spindle encoder direction
};

// The one machine-state holder; null until the main window creates it, and in
// headless use.
extern MachineState* gMachineState;

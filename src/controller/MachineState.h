// The machine-state holder: the last known state of the connected controller.
// Every field is read and written under the holder's lock. The driver, the
// forwarders and the status decoding come with the controller drivers.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/PiMutex.h"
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
    PiRecursiveMutex lock;

    uint8_t isOpen;             // a driver is connected and open (_hw_isinit)
    int64_t connectTime;        // ms time of the last successful connection; 0 when none
    int32_t controllerType;     // 258 hardware, 1 simulator, 0 none
    int32_t serial;             // serial number of the open controller (_hw_serial)
    int32_t firmwareVersion;    // firmware version (_hw_version)
    uint8_t firmwareOk;         // the firmware is the version the driver needs
    uint8_t isValid;            // a status block was decoded since the connection
    Position9 motorPosition;    // motor positions in axis units; unset until reported
    Position9 machinePosition;  // axis positions; unset until reported
    double motorBacklashOffset[9]; // backlash offset applied per motor, axis units
    double thcOffset[9];        // torch-height offset per motor, axis units
    Position9 probePosition;    // motor positions latched by the last probe
    double speed;               // path speed reported (_hw_speed)
    double acceleration;        // acceleration reported (_hw_accel)
    double spindleSpeed;        // spindle value reported (_hw_spindle)
    int32_t bufferAvailable;    // free motion slots (_hw_bufferavail)
    uint8_t bufferEmpty;        // the controller's motion buffer is empty
    double bufferUtil;          // fill ratio of the buffer, 0 to 1
    int32_t sourceIndex;        // ring index of the record being executed; -1 none
    uint8_t probeTriggered;     // probePosition was latched since last cleared
    uint32_t output;            // output bits
    uint32_t outputFreq1, outputDuty1, outputFreq2, outputDuty2, outputFreq3, outputDuty3;
    uint32_t extIn1, extIn2, extOut1, extOut2;
    uint16_t input;             // input bits
    uint16_t limit;             // limit switch bits
    uint16_t jog;               // jog input bits
    uint16_t jogPot;            // jog potentiometer value
    uint32_t ctrl;              // control input bits
    uint16_t aux1, aux2, aux3, aux4;
    uint8_t error;              // controller error input
    double spindleIdxRpm;       // spindle index sensor speed in rpm
    uint32_t spindleIdxVal;     // spindle index counter
    double spindleRpm;          // spindle encoder speed in rpm
    int8_t spindleDir;          // spindle encoder direction
    uint32_t spindleVal;        // spindle encoder counter
    double mpgRpm;              // hand wheel speed, direction and counter
    int8_t mpgDir;
    uint32_t mpgVal;
    double encRpm;              // encoder speed, direction and counter
    int8_t encDir;
    uint32_t encVal;
};

// The one machine-state holder; null until the main window creates it, and in
// headless use.
extern MachineState* gMachineState;

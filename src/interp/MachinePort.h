#pragma once
// What the interpreter reads of the machine: the controller's link state,
// its reported positions, inputs and outputs, spindle and probe. The
// interpreter asks one port for a copy of them; the machine side installs
// its port when the library loads (tests install a fake, and put back what
// was installed before).
// While no port is installed, or the port has no machine to read, every
// reading is "no machine": the system parameters read their defaults and the
// machine interpreter starts from the origin.
//
// SetMachinePort and ReadMachine may be called from any thread. The installed
// port must stay valid until it has been removed and no reader still uses it
// (the machine side's port is a static object; a test removes its fake
// before the fake goes and while no run thread reads).

#include <cstdint>

#include "core/Position9.h"

namespace Interpreter
{

// One consistent copy of the machine's last known state (the fields and
// their meaning are those of the machine-state holder).
struct MachineReadings
{
    uint8_t isOpen = 0;            // a controller is connected and open
    uint8_t isValid = 0;           // a status block was decoded since the connection
    int32_t controllerType = 0;    // 258 hardware, 1 simulator, 0 none
    int32_t serial = 0;
    int32_t firmwareVersion = 0;
    Position9 motorPosition;       // motor positions in axis units
    Position9 machinePosition;     // axis positions
    double motorBacklashOffset[9] = {};  // backlash offset in force per motor
    Position9 probePosition;       // motor positions latched by the last probe
    uint8_t probeTriggered = 0;    // probePosition was latched since last cleared
    double speed = 0;
    double acceleration = 0;
    double spindleSpeed = 0;
    int32_t bufferAvailable = 0;
    uint8_t bufferEmpty = 0;
    double bufferUtil = 0;
    int32_t sourceIndex = 0;
    uint32_t output = 0;
    uint32_t outputFreq1 = 0, outputDuty1 = 0, outputFreq2 = 0, outputDuty2 = 0, outputFreq3 = 0, outputDuty3 = 0;
    uint32_t extIn1 = 0, extIn2 = 0, extOut1 = 0, extOut2 = 0;
    uint16_t input = 0;
    uint16_t limit = 0;
    uint16_t jog = 0;
    uint16_t jogPot = 0;
    uint32_t ctrl = 0;
    uint16_t aux1 = 0, aux2 = 0, aux3 = 0, aux4 = 0;
    uint8_t error = 0;
    double spindleIdxRpm = 0;
    uint32_t spindleIdxVal = 0;
    double spindleRpm = 0;
    int8_t spindleDir = 0;
    uint32_t spindleVal = 0;
    double mpgRpm = 0;
    int8_t mpgDir = 0;
    uint32_t mpgVal = 0;
    double encRpm = 0;
    int8_t encDir = 0;
    uint32_t encVal = 0;
};

class MachinePort
{
public:
    virtual ~MachinePort() = default;
    // Copies the machine's state into out in one piece; false when there is
    // no machine to read (out is then left as it was).
    virtual bool Read(MachineReadings& out) = 0;
};

// Installs the port (null removes it).
void SetMachinePort(MachinePort* port);
MachinePort* GetMachinePort();

// Reads through the installed port; false without a port or a machine.
bool ReadMachine(MachineReadings& out);

} // namespace Interpreter

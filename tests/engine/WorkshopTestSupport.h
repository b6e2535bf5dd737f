#pragma once
// Shared pieces of the tests that run the engine on the simulated controller
// against a simulated workshop: a quick machine, the workshop installed on the
// connected simulator, the simulator's carriage, and a homing configuration.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "EngineTestSupport.h"
#include "controller/ControllerSim.h"
#include "controller/SimWorkshop.h"

namespace WorkshopTest
{

constexpr double kStep = 0.001; // one motor step at 1000 steps per unit

// Short runs: rapids at 6000 mm/min, quick ramps, homing and probing at 1200.
// The path limits too: their defaults (40 mm/s, 25 mm/s²) keep a move of a
// few millimetres near 8 mm/s whatever the motors allow.
inline void FastMachine()
{
    gSettings.speedTraverse = 6000.0;
    gSettings.speedHome = 1200.0;
    gSettings.speedProbe = 1200.0;
    for (int i = 0; i < 9; ++i) {
        gSettings.motorMaxSpeed[i] = 100.0;
        gSettings.motorMaxAcceleration[i] = 2000.0;
        gSettings.motorMaxDeceleration[i] = 2000.0;
    }
    gSettings.motionMaxSpeed = 100.0;
    gSettings.motionMaxAcceleration = 2000.0;
    gSettings.motionMaxDeceleration = 2000.0;
}

// The built-in macros' machine: feed 600, no homing order and no limit
// switches, the reference sensor on input 1, and the probe sensor's sizes
// and distances the macro tests count on.
inline void MacroMachine()
{
    gSettings.speedFeed = 600.0;
    for (int i = 0; i < 9; ++i) {
        gSettings.homeOrder[i] = 0;
        gSettings.motorLimitPosAct[i] = 0;
        gSettings.motorLimitNegAct[i] = 0;
    }
    gSettings.refSensorPin[0] = 1;
    gSettings.probeSensorSizeZ = 3.0;
    gSettings.probeSensorSizeXY = 0.0;
    gSettings.probeSensorDistZ = 1.0;
    gSettings.probeSensorDistXY = 1.0;
}

// The simulator the machine state has connected.
inline ControllerSim& Sim(MachineState& machine)
{
    std::lock_guard<PiRecursiveMutex> guard(machine.lock);
    return dynamic_cast<ControllerSim&>(*machine.controller);
}

// Installs the workshop of the text on the connected simulator.
inline void InstallWorkshop(MachineState& machine, const std::string& text)
{
    auto w = std::make_shared<SimWorkshop>();
    std::string error;
    ASSERT_TRUE(w->Parse(text, &error)) << error;
    Sim(machine).SetWorkshop(w);
}

inline double Carriage(MachineState& machine, int axis)
{
    double c[9];
    Sim(machine).CarriagePosition(c);
    return c[axis];
}

inline bool HasAlert(const std::string& text)
{
    for (const std::string& m : EngineTest::AlertMessages())
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

// Homing Z up to its switch first, then X and Y down to theirs in one pass;
// the machine limits with a hysteresis of 0.5 and home positions 1 inside
// them. With the switches of kHomeSwitches the carriage ends at
// kHomeCarriage.
inline void ConfigureHome()
{
    const int order[3] = {2, 2, 1};
    const int dir[3] = {-1, -1, 1};
    for (int i = 0; i < 9; ++i)
        gSettings.homeOrder[i] = i < 3 ? order[i] : 0;
    for (int i = 0; i < 3; ++i) {
        gSettings.homeDir[i] = dir[i];
        gSettings.refLimitNegPin[i] = 3 + i;
        gSettings.refLimitPosPin[i] = 6 + i;
    }
    gSettings.motorLimitNeg[0] = -100.0;
    gSettings.motorLimitNeg[1] = -50.0;
    gSettings.motorLimitPos[2] = 0.0;
    gSettings.homeSwitchHysteresis = 0.5;
    gSettings.homePos[0] = -99.0;
    gSettings.homePos[1] = -49.0;
    gSettings.homePos[2] = -1.0;
}
constexpr const char* kHomeSwitches = "switch X- -2\nswitch Y- -1.5\nswitch Z+ 1.25\n";
// A switch's place plus the way from the position set there to home.
constexpr double kHomeCarriage[3] = {-2.0 + (-99.0 - -100.5), -1.5 + (-49.0 - -50.5), 1.25 + (-1.0 - 0.5)};
constexpr double kHomeMachine[3] = {-99.0, -49.0, -1.0};

} // namespace WorkshopTest

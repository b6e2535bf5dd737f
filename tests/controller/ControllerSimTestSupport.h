#pragma once
// Shared set-up of the machine-state and simulator tests: the globals the
// drivers write (gMachineState, gMotionEngine, the current kinematics model)
// and settings with 1000 steps per unit and a 1 ms cycle; waits with a
// deadline for the tests that run real threads.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "MachineFixture.h"
#include "TestSupport.h"
#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "kinematics/KinematicsBase.h"
#include "kinematics/Kinematics_Trivial.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"

class MachineEnvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gSettings = SettingsStruct{};
        MachineFixture::SetTestMotors();
        gSettings.speedSpindleOverride = 1.0;
        gSettings.ioOutputSpindleSpeedMax = 24000.0;
        gSettings.ioOutputSpindleUsePWMFreq = 12000;
        gSettings.ioOutputRCServoLo = 800;
        gSettings.ioOutputRCServoHi = 2400;
        gMachineState = &state;
        gMotionEngine = &engine;
        ReplaceKinematics(new Kinematics_Trivial);
        ResetInterpreterCoolant();
    }
    void TearDown() override
    {
        state.Disconnect();
        saved.Restore();
        ReplaceKinematics(nullptr);
        ResetInterpreterCoolant();
        gSettings = SettingsStruct{}; // the tests after start from fresh settings
    }
    static void ResetInterpreterCoolant()
    {
        gInterpreter.state.modal.spindle = 0;
        gInterpreter.state.modal.mist = 0;
        gInterpreter.state.modal.flood = 0;
    }

    MachineFixture::SavedMachinePointers saved;
    MotionEngine engine;
    MachineState state;
};

// Polls the condition until it holds or the deadline passes; true when it held.
template <typename Pred>
bool WaitFor(Pred pred, double seconds = 30.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using TestSupport::Watchdog;

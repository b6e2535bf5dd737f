#pragma once
// Shared set-up of the hardware driver and status decoding tests: the machine
// environment with a motion engine whose job state the test sets, and the
// engine's control value driven to any value through its own transitions.

#include <gtest/gtest.h>

#include "ControllerSimTestSupport.h"
#include "core/MotionCmd.h"
#include "motion/MotionEngine.h"

// A motion engine whose job state a test sets.
class TestEngine : public MotionEngine
{
public:
    void SetState(int value) { state = value; }

    // Drives the control value to one of 0, 1, 2, 3, 6, 7, 8, 9.
    void SetCtrlTo(int value)
    {
        SetCtrlStopHardNone();
        SetCtrlStopSoftNone();
        SetCtrlPauseNone();
        switch (value) {
        case MotionCmd::CtrlPauseBegin: SetCtrlPauseBegin(); break;
        case MotionCmd::CtrlPause: SetCtrlPause(); break;
        case MotionCmd::CtrlPauseEnd:
            SetCtrlPause();
            SetCtrlPauseEnd();
            break;
        case MotionCmd::CtrlStopSoftBegin: SetCtrlStopSoftBegin(); break;
        case MotionCmd::CtrlStopSoft: SetCtrlStopSoft(); break;
        case MotionCmd::CtrlStopHardBegin: SetCtrlStopHardBegin(); break;
        case MotionCmd::CtrlStopHard: SetCtrlStopHard(); break;
        default: break;
        }
    }
};

class DriverEnvTest : public MachineEnvTest
{
protected:
    void SetUp() override
    {
        MachineEnvTest::SetUp();
        gSettings.deviceBuffer = 128;
        gSettings.deviceMaxPacket = 5;
        gSettings.motorStepWidth = 12;
        gSettings.driverMicrostepping = 4;
        gSettings.driverCurrent = 0.5;
        gSettings.thcAxis = -1;
        gMotionEngine = &testEngine;
    }

    TestEngine testEngine;
};

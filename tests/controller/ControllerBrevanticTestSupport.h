#pragma once
// Shared set-up of the hardware driver and status decoding tests: the machine
// environment with a motion engine whose job state the test sets (its control
// value driven to any value through its own transitions), and the driver
// connected to the fake controller over UDP.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControllerSimTestSupport.h"
#include "FakeController.h"
#include "SettableEngine.h"
#include "controller/ControllerBrevantic.h"
#include "core/MotionCmd.h"
#include "motion/MotionEngine.h"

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

    SettableEngine testEngine;
};

// The hardware driver connected through MachineState to the fake controller's
// UDP server on 127.0.0.1.
class NetDriverTest : public DriverEnvTest
{
protected:
    void SetUp() override
    {
        DriverEnvTest::SetUp();
        port = fake.StartUdp();
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        DriverEnvTest::TearDown();
        fake.StopServers();
    }

    void Connect(int32_t serial = 1234)
    {
        fake.ForgetSequence(); // a new link starts its sequence again
        state.Connect(4097, 0, serial, FakeController::LoopbackIp(), port);
    }
    // Connects and forgets the requests of the connection.
    void ConnectAndClear()
    {
        Connect();
        ASSERT_NE(Driver(), nullptr);
        ASSERT_EQ(state.isOpen, 1);
        fake.ClearRecord();
    }
    ControllerBrevantic* Driver() const { return dynamic_cast<ControllerBrevantic*>(state.controller); }
    bool DriverOpen() const { return Driver() != nullptr && Driver()->IsOpen(); }

    // "command/sub" of every executed request, in order.
    std::vector<std::string> Executed() const { return Names(fake.Executed()); }
    static std::vector<std::string> Names(const std::vector<FakeRequest>& requests)
    {
        std::vector<std::string> out;
        for (const FakeRequest& r : requests)
            out.push_back(std::to_string(r.Command()) + "/" + std::to_string(r.Sub()));
        return out;
    }

    FakeController fake;
    int port = 0;
};

#pragma once
// The engine with its thread on the network test controller, in this
// process: the job's settings, the fake controller on a loopback UDP port
// running what it executes, and the connection to it.

#include <string>

#include "EngineTestSupport.h"
#include "FakeController.h"
#include "NetJobTestSupport.h"

namespace NetJob
{

inline bool IsPoll(const FakeRequest& r)
{
    return r.Command() == 1 && r.Sub() == 1;
}

class EngineEnv : public EngineTest::EngineEnv
{
protected:
    void SetUp() override
    {
        EngineTest::EngineEnv::SetUp();
        ApplyJobSettings(gSettings);
        fake.SetRunMotion(true);
        port = fake.StartUdp();
        ASSERT_NE(port, 0);
        MakeEngine();
    }

    void TearDown() override
    {
        fake.SetHook(nullptr);
        fake.SetSilent(false);
        EngineTest::EngineEnv::TearDown();
        fake.StopServers();
    }

    void Connect()
    {
        fake.ForgetSequence();
        machine.Connect(4097, '1', kSerial, FakeController::LoopbackIp(), port);
        ASSERT_EQ(MachineOpen(), 1);
    }

    // The job has ended that many times and the engine is idle.
    bool JobEnded(int completions, double seconds)
    {
        return EngineTest::WaitFor(
            [&] { return EngineTest::gCompletions.load() >= completions && engine->GetEngineState() == 0; },
            seconds);
    }

    FakeController fake;
    int port = 0;
};

} // namespace NetJob

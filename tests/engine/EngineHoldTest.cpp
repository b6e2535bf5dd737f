// The idle hold of the engine thread: the thread stands between two passes
// while a caller replaces the settings it reads, and is not held while it
// works on a job.

#include "EngineTestSupport.h"

using namespace EngineTest;

TEST_F(EngineEnv, HeldThreadRunsNoPassUntilEveryHoldEnds)
{
    MakeEngine();
    ConnectSim();
    LoadProgram("G0 X1\nM2\n");

    ASSERT_TRUE(engine->HoldIdle(5000));
    ASSERT_TRUE(engine->HoldIdle(0)); // already held: no wait
    // The settings record is replaced while the thread stands and the
    // controller is away, as a settings load does (the thread's idle work and
    // the simulator read it without a lock).
    machine.Disconnect();
    {
        const SettingsStruct copy = gSettings;
        gSettings = copy;
        gSettings.ioMPGEnabled = 1 - gSettings.ioMPGEnabled;
        gSettings.ioMPGEnabled = copy.ioMPGEnabled;
    }
    ConnectSim();
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    // A job started meanwhile waits for the thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(gCompletions.load(), 0);
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateStarting);

    engine->ReleaseIdle(); // one hold is left
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(gCompletions.load(), 0);

    engine->ReleaseIdle();
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    EXPECT_NEAR(MachinePosition().axis[0], 1.0, 1e-9);
}

TEST_F(EngineEnv, NoHoldWhileAJobRuns)
{
    MakeEngine();
    ConnectSim();
    LoadProgram("G4 P1\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return engine->GetEngineState() != MotionEngine::StateStarting; }));

    EXPECT_FALSE(engine->HoldIdle(50));
    EXPECT_FALSE(EngineIdleHold(50).Held());
    // The refused holds left nothing behind: the job runs to its end.
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    {
        EngineIdleHold hold(5000);
        EXPECT_TRUE(hold.Held());
    }
    // The scope's end released it: the next job runs.
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, "G0 X1"));
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 2 && engine->GetEngineState() == 0; }));
}

TEST_F(EngineEnv, HoldWithoutThreadIsImmediate)
{
    MakeEngine(false);
    EXPECT_TRUE(engine->HoldIdle(0));
    engine->ReleaseIdle();
    engine->ReleaseIdle(); // one release too many changes nothing
    EXPECT_TRUE(engine->HoldIdle(0));
    engine->ReleaseIdle();
}

TEST_F(EngineEnv, ThreadStopsWhileHeld)
{
    MakeEngine();
    ASSERT_TRUE(engine->HoldIdle(5000));
    // The exit request ends the hold's wait; the stop does not hang.
    engine->StopThread();
    EXPECT_TRUE(engine->HoldIdle(0));
    engine->ReleaseIdle();
    engine->ReleaseIdle();
}

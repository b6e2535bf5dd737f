// The engine on a network controller, in this process: a controller that
// falls silent mid-job ends the job with the driver's failure and leaves the
// ring empty, and the next job on a new connection runs clean; an emergency
// stop behind a full buffer follows at most the status poll in flight.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "NetJobEngineEnv.h"
#include "machinecmds/MachineCommands.h"

namespace
{
using namespace EngineTest;

using NetJob::IsPoll;

class NetJobEngine : public NetJob::EngineEnv
{
protected:
    void SetUp() override
    {
        NetJob::EngineEnv::SetUp();
        const std::string text = TestSupport::ReadAll(NetJob::JobPath());
        ASSERT_FALSE(text.empty());
        LoadProgram(text);
    }

    // Waits for the end of the job, resuming its program pauses (M0) as the
    // operator would.
    bool RunsToItsEnd(int completions, double seconds)
    {
        auto ended = [&] { return gCompletions.load() >= completions && engine->GetEngineState() == 0; };
        auto pausedAtPause = [&] {
            return engine->GetInterpState() == InterpPaused && engine->IsAtProgramStop() &&
                   engine->GetCtrl() == MotionCmd::CtrlPause;
        };
        while (WaitFor([&] { return ended() || pausedAtPause(); }, seconds)) {
            if (ended())
                return true;
            engine->SetCtrlPauseEnd();
        }
        return false;
    }
};
} // namespace

TEST_F(NetJobEngine, SilentControllerEndsTheJobAndTheNextJobRunsClean)
{
    Connect();
    // Silent from the dwell on: the driver's next exchange is given up.
    fake.SetHook([&](const FakeRequest& r) {
        if (r.Command() == 48)
            fake.SetSilent(true);
    });
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(JobEnded(1, 120));
    fake.SetHook(nullptr);

    EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Controller disconnected!"});
    EXPECT_EQ(MachineOpen(), 0);
    EXPECT_EQ(MachineConnectTime(), 0);
    // The job's records are gone: nothing held, unread or waiting.
    MotionCmdBuffer& ring = engine->GetBuffer();
    EXPECT_EQ(ring.GetFull(), 0);
    EXPECT_EQ(ring.GetUnread(), 0);
    EXPECT_EQ(ring.GetPendingCount(), 0);
    const std::array<int64_t, 9> partWay = fake.ExecutedSteps();
    EXPECT_NE(partWay, NetJob::EndSteps()) << "stopped part-way";
    AnswerAllAlerts();

    // The controller answers again; a new connection and the same job.
    fake.SetSilent(false);
    Connect();
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(RunsToItsEnd(2, 60));
    EXPECT_TRUE(AlertMessages().empty());
    EXPECT_EQ(fake.Steps()[0], NetJob::EndSteps()[0]);
    EXPECT_EQ(fake.Steps()[1], NetJob::EndSteps()[1]);
    EXPECT_EQ(fake.Steps()[2], NetJob::EndSteps()[2]);
    EXPECT_EQ(fake.Executed(64, 0).size(), 1u) << "the second job's output; the first fell silent before its own";
    EXPECT_EQ(ring.GetUnread(), 0);
}

TEST_F(NetJobEngine, EmergencyStopFollowsAtMostThePollInFlight)
{
    Connect();
    // From the output on, the controller holds its buffer full; polls it
    // answers while the stop is on its way are counted.
    std::atomic<bool> held{false};
    std::atomic<int> polls{0};
    std::atomic<int> pollsAfterRequest{0};
    fake.SetHook([&](const FakeRequest& r) {
        if (r.Command() == 64 && !held) {
            fake.SetFreeSlots(0);
            held = true;
        } else if (held && IsPoll(r)) {
            ++polls;
            if (machine.IsStopRequested())
                ++pollsAfterRequest;
        }
    });
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return polls >= 5; }, 60));
    const std::array<int32_t, 9> heldAt = fake.Steps();

    On_Machine_EmergencyStop();
    ASSERT_TRUE(JobEnded(1, 60));
    fake.SetHook(nullptr);

    EXPECT_LE(pollsAfterRequest, 1);
    EXPECT_FALSE(fake.Executed(3, 1).empty());
    EXPECT_GE(engine->GetCtrl(), MotionCmd::CtrlStopHardBegin);
    EXPECT_EQ(fake.Steps(), heldAt) << "nothing moved after the stop";
    EXPECT_TRUE(AlertMessages().empty());
}

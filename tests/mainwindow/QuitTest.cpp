// The quit while a job runs on the network test controller: the job is
// stopped on the controller before its link closes.

#include "FakeController.h"
#include "MainWindowTestSupport.h"

#include <cstdint>
#include <vector>

using namespace MainWindowTest;

class Quit : public WindowEnv
{
};

// The controller gets the hard stop (3/1) before the window has gone, and
// executes no move after it: the engine stopped sending before the stop.
TEST_F(Quit, DuringAJobStopsItOnTheController)
{
    FakeController fake;
    fake.SetRunMotion(true);
    const int port = fake.StartUdp();
    ASSERT_NE(0, port);
    gSettings.connectionPrimaryDevice = (4097 << 16) | '1';
    gSettings.connectionPrimarySerial = 1234;
    gSettings.connectionPrimaryIP = FakeController::LoopbackIp();
    gSettings.connectionPrimaryPort = port;
    OpenWindow();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().IsAllSet(); }));
    // Long enough to be running at the quit.
    ASSERT_TRUE(gMotionEngine->Start(nullptr, 0, 0, 1, "G1 X500 F60\nG1 X0\n"));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return fake.ExecutedSegments() > 0; }));
    ASSERT_NE(MotionEngine::StateIdle, gMotionEngine->GetEngineState());
    CloseWindow();
    fake.StopServers();

    const std::vector<FakeRequest> requests = fake.Requests();
    size_t stop = requests.size();
    for (size_t i = 0; i < requests.size(); ++i)
        if (requests[i].outcome == FakeRequest::Outcome::Executed && requests[i].Command() == 3
            && requests[i].Sub() == 1)
        {
            stop = i;
            break;
        }
    ASSERT_LT(stop, requests.size()) << "the controller was left running the job";
    for (size_t i = stop + 1; i < requests.size(); ++i)
        EXPECT_FALSE(requests[i].outcome == FakeRequest::Outcome::Executed && requests[i].Command() == 32)
            << "a move went out after the stop, request " << i;
    const int64_t segments = fake.ExecutedSegments();
    EXPECT_GT(segments, 0);
}

// "mdi " text commands through the manual-data-input line: an alias runs its
// command, G-code moves the simulated machine or gives one of the alerts.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "core/Published.h"
#include "EngineTestSupport.h"
#include "app/Command.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/mainwindow/AppSeams.h"

namespace
{
// -1 stands for no command run; the tests set it back before each line whose effect they check.
std::atomic<int> gLastId{-1};
void RecordId(int id)
{
    gLastId = id;
}

class MdiTest : public EngineTest::EngineEnv
{
protected:
    void SetUp() override
    {
        EngineTest::EngineEnv::SetUp();
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        chmod(runtime.path.c_str(), 0700);
        // Gives Help/About the alias that AliasRunsItsCommand calls as /about. The file is in
        // place before the Command is made.
        juce::File(ProfileFolder().string()).getChildFile("Keys.txt").replaceWithText("Help/About ...=0/\"about\"/0\n");
        Publish(gCommand, new Command()); // the engine's thread looks it up
        gCommand->SetCallback(RecordId);
        gCompGCode = new Comp_GCode();
        // No main form here: the commands reach the panel through the seam.
        InstallAppWindowSeam();
        gLastId = -1;
    }
    void TearDown() override
    {
        delete gCompGCode;
        gCompGCode = nullptr;
        EngineTest::EngineEnv::TearDown();
        unsetenv("XDG_RUNTIME_DIR");
    }
    // The message of the newest alert after the command ran; "" for none.
    std::string Mdi(const juce::String& line)
    {
        // Clears older alerts, so that the newest one below can only come from this line.
        EngineTest::AnswerAllAlerts();
        gCommand->ProcessCommandLine("mdi " + line, false);
        // The command line only posts its work; it runs here, and its alert is pending when the
        // next line looks.
        RunPostedCalls();
        const auto alerts = MotionEngine::GetPendingAlerts();
        return alerts.empty() ? std::string() : alerts.back().title + ": " + alerts.back().message;
    }
    double MachineX()
    {
        std::lock_guard<PiRecursiveMutex> g(machine.lock);
        return machine.machinePosition.x;
    }

    TestSupport::TempDir runtime{"brev-mdi"};
};

TEST_F(MdiTest, AliasRunsItsCommand)
{
    EXPECT_EQ(Mdi("/about"), "");
    EXPECT_EQ(gLastId.load(), 1141);
    gLastId = -1;
    EXPECT_EQ(Mdi("/ABOUT"), "");   // aliases ignore letter case
    EXPECT_EQ(gLastId.load(), 1141);
    gLastId = -1;
    // An unknown alias runs nothing and gives no alert either.
    EXPECT_EQ(Mdi("/nothing"), "");
    EXPECT_EQ(gLastId.load(), -1);
}

TEST_F(MdiTest, GCodeAlertsAndMove)
{
    // The refusals are met one by one: no controller, wrong firmware, faulty G-code and, at the
    // end, a running machine.
    EXPECT_EQ(Mdi("G0 X5"), "Error: Controller is not connected!");
    MakeEngine();
    ConnectSim();
    {
        std::lock_guard<PiRecursiveMutex> g(machine.lock);
        machine.firmwareOk = 0;
    }
    EXPECT_EQ(Mdi("G0 X5"), "Error: Firmware version is not correct!");
    {
        std::lock_guard<PiRecursiveMutex> g(machine.lock);
        machine.firmwareOk = 1;
    }
    // The engine may need a moment before it can execute; a line sent earlier could meet another
    // refusal than the one tested.
    ASSERT_TRUE(EngineTest::WaitFor([&] { return engine->CanExecute(); }, 10.0));
    const std::string bad = Mdi("G0 X5 Y");
    EXPECT_EQ(bad.rfind("Error in G-Code: ", 0), 0u) << bad;
    // Longer than the bare prefix of 17 characters, so the alert also says what is wrong.
    EXPECT_GT(bad.size(), std::string("Error in G-Code: ").size());
    // None of the three refused lines has entered the history; the accepted one below does.
    EXPECT_EQ(gCompGCode->GetMDI()->GetHistory().size(), 0);

    EXPECT_EQ(Mdi("G0 X5"), "");
    EXPECT_TRUE(EngineTest::WaitFor([&] { return std::fabs(MachineX() - 5.0) < 1e-6; }, 20.0)) << MachineX();
    EXPECT_EQ(gCompGCode->GetMDI()->GetHistory(), juce::StringArray("G0 X5"));
    ASSERT_TRUE(WaitIdle());

    // From X5 to X500 at 60 units a minute is 495 / 60, over eight minutes by its feed, so the job
    // is still running when the next line comes.
    LoadProgram("G1 X500 F60\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    EXPECT_EQ(Mdi("G0 X1"), "Machine is running!: Can not execute MDI if machine is running.");
    // Ends the long move, which the test does not wait for.
    engine->SetCtrlStopHard();
}
} // namespace

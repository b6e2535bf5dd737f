// The job's pause on the simulated controller: a program stopped at its own
// pause after the operator had paused and resumed it earlier goes on.

#include "MachineIOSupport.h"

#include <string>

#include "machinecmds/MachineCommands.h"

using EngineTest::WaitFor;
using MachineIOTest::SimMachineEnv;

class PauseResume : public SimMachineEnv
{
protected:
    void TearDown() override
    {
        gSettings.pauseOptionalEnabled = 0;
        SimMachineEnv::TearDown();
    }
};

// The lines after a program's stopping pause are read only once the program
// goes on: read ahead, they put the interpreter past the machine, the pause's
// synchronisation took that for a moved machine, and the planner went on
// from a begin record written behind them ("Can not move without initial
// position.").
TEST_F(PauseResume, AProgramsPauseAfterAnEarlierResumeGoesOn)
{
    struct Case
    {
        const char* stop;
        bool optionalEnabled;
    };
    for (const Case& c : {Case{"M0", false}, Case{"M1", true}})
    {
        SCOPED_TRACE(c.stop);
        gSettings.pauseOptionalEnabled = c.optionalEnabled ? 1 : 0;
        Code("G0 X0 Y0 Z0");
        LoadProgram(std::string("G21 G90\nG0 X0 Y0 Z5\nS8000 M3\nM8\nG1 Z-1 F600\nG1 X30 F1200\n") + c.stop +
                    "\nG1 X60\nG1 X90\nG0 Z5\nM5 M9\nM2\n");
        EngineTest::gCompletions = 0;
        ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
        ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 10.0; }, 30));
        On_Machine_Pause();
        ASSERT_TRUE(WaitFor([&] { return engine->IsHeldAtPause(); }));
        On_Machine_Pause();
        // On to the program's own pause, and on from there.
        ASSERT_TRUE(WaitFor([&] { return engine->IsHeldAtPause() && MachinePosition().axis[0] > 29.9; }, 30));
        EXPECT_NEAR(MachinePosition().axis[0], 30.0, 1e-6);
        On_Machine_Pause();
        ASSERT_TRUE(WaitIdle(60));
        EXPECT_TRUE(EngineTest::AlertMessages().empty()) << ::testing::PrintToString(EngineTest::AlertMessages());
        EXPECT_NEAR(MachinePosition().axis[0], 90.0, 1e-6);
        EXPECT_NEAR(MachinePosition().axis[2], 5.0, 1e-6);
        EXPECT_EQ(EngineTest::gCompletions, 1);
    }
}

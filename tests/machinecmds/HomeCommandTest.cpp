// The Home command on the real command table runs its macro on the simulated
// controller against a simulated workshop of home switches.

#include "MachineScriptSupport.h"

#include "controller/ControllerSim.h"
#include "controller/SimWorkshop.h"

using namespace MachineScriptTest;
using EngineTest::WaitFor;

TEST_F(ScriptEnv, HomeCommandEndsAtTheHomePositions)
{
    gSettings.speedTraverse = 6000.0;
    gSettings.speedHome = 1200.0;
    for (int i = 0; i < 9; ++i) {
        gSettings.motorMaxSpeed[i] = 100.0;
        gSettings.motorMaxAcceleration[i] = 2000.0;
        gSettings.motorMaxDeceleration[i] = 2000.0;
        gSettings.homeOrder[i] = 0;
    }
    // Z up to its switch first, then X and Y down to theirs.
    const int order[3] = {2, 2, 1};
    const int dir[3] = {-1, -1, 1};
    for (int i = 0; i < 3; ++i) {
        gSettings.homeOrder[i] = order[i];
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

    MakeEngine();
    ConnectSim();
    ASSERT_TRUE(WaitFor([] { return IsControllerConnected(); }));
    auto workshop = std::make_shared<SimWorkshop>();
    std::string error;
    ASSERT_TRUE(workshop->Parse("switch X- -2\nswitch Y- -1.5\nswitch Z+ 1.25\n", &error)) << error;
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        dynamic_cast<ControllerSim&>(*machine.controller).SetWorkshop(workshop);
    }
    Cmd().Refresh();
    ASSERT_TRUE(Cmd().Execute(1004));
    auto atHome = [this] {
        const Position9 p = MachinePosition();
        return std::fabs(p.axis[0] + 99.0) < 0.001 && std::fabs(p.axis[1] + 49.0) < 0.001 &&
               std::fabs(p.axis[2] + 1.0) < 0.001;
    };
    ASSERT_TRUE(WaitFor([&] { return atHome() && engine->GetEngineState() == MotionEngine::StateIdle; }, 60.0));
    EXPECT_TRUE(EngineTest::AlertMessages().empty());
    EXPECT_EQ(ScriptBytes(1004), WithCrLf(BuiltInMacroText(1004))) << "the macro was written to its script file";
}

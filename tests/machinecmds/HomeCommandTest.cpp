// The Home command on the real command table runs its macro on the simulated
// controller against a simulated workshop of home switches.

#include "MachineScriptSupport.h"
#include "WorkshopTestSupport.h"

using namespace MachineScriptTest;
using namespace WorkshopTest;
using EngineTest::WaitFor;

TEST_F(ScriptEnv, HomeCommandEndsAtTheHomePositions)
{
    FastMachine();
    ConfigureHome();
    MakeEngine();
    ConnectSim();
    ASSERT_TRUE(WaitFor([] { return IsControllerConnected(); }));
    InstallWorkshop(machine, kHomeSwitches);
    Cmd().Refresh();
    ASSERT_TRUE(Cmd().Execute(1004));
    auto atHome = [this] {
        const Position9 p = MachinePosition();
        for (int i = 0; i < 3; ++i)
            if (std::fabs(p.axis[i] - kHomeMachine[i]) > kStep)
                return false;
        return true;
    };
    ASSERT_TRUE(WaitFor([&] { return atHome() && engine->GetEngineState() == MotionEngine::StateIdle; }, 60.0));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(Carriage(machine, i), kHomeCarriage[i], kStep) << i;
    EXPECT_TRUE(EngineTest::AlertMessages().empty());
    EXPECT_EQ(ScriptBytes(1004), WithCrLf(BuiltInMacroText(1004))) << "the macro was written to its script file";
}

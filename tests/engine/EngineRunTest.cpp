// Jobs of the real engine thread against the simulated controller.

#include "EngineTestSupport.h"

using namespace EngineTest;

TEST_F(EngineEnv, RunsAProgramToItsEnd)
{
    MakeEngine();
    ConnectSim();
    LoadProgram("G0 X1 Y2\nG1 X3 F600\nM2\n");
    ASSERT_TRUE(RunToEnd());
    const Position9 p = MachinePosition();
    EXPECT_NEAR(p.axis[0], 3.0, 1e-9);
    EXPECT_NEAR(p.axis[1], 2.0, 1e-9);
    EXPECT_TRUE(AlertMessages().empty());
}

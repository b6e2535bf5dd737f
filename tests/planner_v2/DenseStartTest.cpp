// A dense program as a machine run has it starts moving after a few hundred
// records and runs as fast as its joined line, also when the braking
// distance's pieces take more than half the ring.

#include "DenseRunCases.h"
#include "V2TestSupport.h"

using namespace V2Test;

class V2DenseStart : public V2TestBase
{
};

TEST_F(V2DenseStart, ADenseRunStartsAtOnceAndRunsAtItsJoinedSpeed)
{
    DenseRunCases::CheckThatADenseRunStartsAtOnceAndRunsAtItsJoinedSpeed(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); });
}

// The End record after a window of many thousand records is planned in parts
// between the periods of a committed stretch: no part walks the window, and
// the run ends where and as fast as the whole plan does.
TEST_F(V2DenseStart, TheEndOfALongDenseWindowIsPlannedInParts)
{
    const int savedRing = gSettings.motionEngineBuffer;
    gSettings.motionEngineBuffer = 16384;
    const std::string program = "G21 G90 G1 F3000\n" + DenseRunCases::PiecesAlongX(8000, 0.01) + "M2\n";
    PlannerDriver::RunOptions options;
    options.stepPauses = true;
    P().LongestWalk = 0;
    const PlannerDriver::RunResult result = Run(program, options);
    gSettings.motionEngineBuffer = savedRing;
    ASSERT_EQ(result.exitCode, 0) << result.error;
    EXPECT_NEAR(result.end.axis[0], 80.0, 1e-9);
    EXPECT_LE(P().LongestWalk, 2100);
    // 80 mm at 40 mm/s with ramps of 1.6 s each way.
    EXPECT_LT(result.time, (80.0 / 40 + 1.6) * 1.01);
}

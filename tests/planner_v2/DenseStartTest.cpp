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

// The end of a run of pieces far shorter than a cycle's path (a braking
// distance of many thousand records after a stretch of a few periods): the
// stage outputs the plan to the End as the plan hands it over rather than
// after taking all of it, and the walk back from the End is shared out over
// the periods of that stretch, so that neither the planner steps between two
// periods of motion nor one part of a walk grows with the window. The run
// ends where and as fast as the time-optimal, within the path limits.
TEST_F(V2DenseStart, TheEndOfAFineDenseRunGoesOutWhileItIsPlanned)
{
    const int savedReadAhead = gSettings.readAhead;
    gSettings.readAhead = 128;
    // 20 mm at F1200 in pieces of 0.8 um: 8 mm (20,000 records with the
    // pauses) to stop from 20 mm/s, 25 pieces a cycle.
    const std::string program = "G21 G90 G1 F1200\n" + DenseRunCases::PiecesAlongX(25000, 0.0008) + "M2\n";
    PlannerDriver::RunOptions options;
    options.stepPauses = true;
    // The work between two periods of motion while moving: the planner
    // steps (each takes or passes a record or two, or hands a piece) and the
    // most records one part of a walk took.
    int steps = 0, mostSteps = 0, mostWalk = 0;
    double last = -1;
    options.onStep = [&](PlannerDriver::StepControl& control) {
        if (control.Time() != last) {
            last = control.Time();
            mostSteps = std::max(mostSteps, steps);
            mostWalk = std::max(mostWalk, P().LongestWalk);
            steps = 0;
            P().LongestWalk = 0;
        } else if (P().PathVelocity > 1e-9) {
            ++steps;
        }
    };
    const PlannerDriver::RunResult result = Run(program, options);
    gSettings.readAhead = savedReadAhead;
    ASSERT_EQ(result.exitCode, 0) << result.error;
    EXPECT_NEAR(result.end.axis[0], 20.0, 1e-9);
    EXPECT_LT(mostSteps, 2000);
    // A quarter of the 20,000 records to stop.
    EXPECT_LT(mostWalk, 5000);
    // 20 mm at 20 mm/s with ramps of 0.8 s each way.
    EXPECT_LT(result.time, (20.0 / 20 + 0.8) * 1.001);
    EXPECT_LE(result.path.a, Allowed(gSettings.motionMaxAcceleration));
    EXPECT_LE(result.path.d, Allowed(gSettings.motionMaxDeceleration));
}

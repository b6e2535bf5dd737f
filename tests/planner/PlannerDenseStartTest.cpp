// A dense program as a machine run has it starts moving after a few hundred
// records and runs as fast as its joined line, also when the stopping
// distance's pieces take more than half the ring, and the end of a long
// window is planned in parts while the motion runs.

#include <algorithm>
#include <string>
#include <vector>

#include "DenseRunCases.h"
#include "PlannerTestSupport.h"
#include "StepPauseCases.h"

using namespace PlannerTest;

class PlannerDenseStart : public PlannerTestBase
{
};

TEST_F(PlannerDenseStart, ADenseRunStartsAtOnceAndRunsAtItsJoinedSpeed)
{
    DenseRunCases::CheckThatADenseRunStartsAtOnceAndRunsAtItsJoinedSpeed(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); });
}

// The End record after a window of many thousand records (8,000 lines of
// 0.01 mm, each followed by a single step's pause: 6,400 records to stop in
// from 40 mm/s) is planned in parts between the periods of the stretch
// committed before it: no call walks more than a part, and the run moves as
// the same lines without the pauses do, whose window is planned whole, cycle
// for cycle; also when the override changes or the operator pauses while
// the stretch runs.
TEST_F(PlannerDenseStart, TheEndOfALongDenseWindowIsPlannedInParts)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    const int savedRing = gSettings.motionEngineBuffer;
    gSettings.motionEngineBuffer = 16384;
    const std::string program = "G21 G90 G1 F3000\n" + DenseRunCases::PiecesAlongX(8000, 0.01) + "M2\n";
    // Where the walk in parts begins: the machine time when the End was read.
    double endRead = -1;
    long longestWalk = 0;
    PlannerDriver::RunOptions options;
    options.keepOutputs = true;
    options.stepPauses = true;
    options.onStep = [&endRead, &longestWalk](PlannerDriver::StepControl& control) {
        const Interpolator_v1& p = control.Planner();
        if (endRead < 0 && p.endWalk && p.endWalkValid)
            endRead = control.Time();
        longestWalk = std::max(longestWalk, p.longestWalk);
    };
    const PlannerDriver::RunResult straight = Run(program, options);
    ASSERT_EQ(straight.exitCode, 0) << straight.error;
    EXPECT_LE(longestWalk, Interpolator_v1::kEndWalkRecords);
    ASSERT_GT(endRead, 1.0);
    EXPECT_NEAR(straight.end.axis[0], 80.0, 1e-9);
    // 80 mm at 40 mm/s with ramps of 1.6 s each way.
    EXPECT_NEAR(straight.time, 80.0 / 40 + 1.6, 0.002);

    struct Case
    {
        const char* name;
        double overrideAt;
        double pauseAt;
    };
    // Two periods into the stretch.
    const double inStretch = endRead + 2 * gSettings.cycleTime;
    const Case cases[] = {
        {"straight on", -1, -1},
        {"an override change", inStretch, -1},
        {"a pause and its resume", -1, inStretch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerDriver::RunOptions marked = options;
        marked.onStep = nullptr;
        marked.overrideAt = c.overrideAt;
        marked.overrideValue = 0.6;
        marked.pauseAt = c.pauseAt;
        marked.pauseResume = 0.2;
        StepPauseCases::ExpectThePausesChangeNothing(
            [](const std::string& p, PlannerDriver::RunOptions o) { return Run(p, o); }, program, marked, 80.0);
    }
    gSettings.motionEngineBuffer = savedRing;
}

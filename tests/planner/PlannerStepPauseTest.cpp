// The single step's pauses a machine run follows its lines with cost the
// motion nothing while single step is off: with them and without, the
// planner outputs the same motion, cycle for cycle, whatever joins, blends or
// stops between the lines.

#include "PlannerTestSupport.h"
#include "StepPauseCases.h"

using namespace PlannerTest;

class PlannerStepPause : public PlannerTestBase
{
};

TEST_F(PlannerStepPause, StepPausesThatPassCostTheMotionNothing)
{
    StepPauseCases::CheckThatPassingStepPausesCostNothing(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); });
}

TEST_F(PlannerStepPause, ASwitchedOnStepStopsAtTheLineEndInABlendedCorner)
{
    StepPauseCases::CheckThatAStepStopStandsAtTheLineEnd(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); });
}

TEST_F(PlannerStepPause, ADenseRunOfCollinearLinesRunsAtItsJoinedSpeed)
{
    StepPauseCases::CheckThatADenseRunRunsAtItsJoinedSpeed(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); });
}

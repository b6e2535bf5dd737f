// The single step's pauses a machine run follows its lines with cost the
// second planner's motion nothing while single step is off: with them and
// without, it outputs the same motor positions, cycle for cycle, whatever
// joins, blends or stops between the lines.

#include "V2TestSupport.h"
#include "StepPauseCases.h"

using namespace V2Test;

class V2StepPause : public V2TestBase
{
};

TEST_F(V2StepPause, StepPausesThatPassCostTheMotionNothing)
{
    StepPauseCases::CheckThatPassingStepPausesCostNothing(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); });
}

TEST_F(V2StepPause, ASwitchedOnStepStopsAtTheLineEndInABlendedCorner)
{
    StepPauseCases::CheckThatAStepStopStandsAtTheLineEnd(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); });
}

TEST_F(V2StepPause, ADenseRunOfCollinearLinesRunsAtItsJoinedSpeed)
{
    StepPauseCases::CheckThatADenseRunRunsAtItsJoinedSpeed(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); });
}

TEST_F(V2StepPause, ACornerAfterALongDenseRunIsBlendedAsTheJoinedLinesCorner)
{
    StepPauseCases::CheckThatACornerAfterADenseRunIsBlendedAsTheJoinedLines(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); }, 1e-9);
}

TEST_F(V2StepPause, AStepStopBeforeACornerBlendedOverARunStandsAtALineEnd)
{
    StepPauseCases::CheckThatAStepStopBeforeACornerBlendedOverARunStandsAtALineEnd(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [this](PlannerDriver::StepControl&) { return static_cast<int>(P().State); });
}

TEST_F(V2StepPause, ACornerIntoALongDenseRunIsBlendedAsTheJoinedLinesCorner)
{
    // This planner sums its way over the pieces the blend moved forward:
    // the positions agree to rounding.
    StepPauseCases::CheckThatACornerIntoADenseRunIsBlendedAsTheJoinedLines(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); }, 1e-7);
}

TEST_F(V2StepPause, AStepStopAroundACornerIntoARunStandsAtALineEnd)
{
    StepPauseCases::CheckThatAStepStopAroundACornerIntoARunStandsAtALineEnd(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [this](PlannerDriver::StepControl&) { return static_cast<int>(P().State); });
}

TEST_F(V2StepPause, AStepSwitchedOnInAPauseStopsAtTheNextLineEnd)
{
    StepPauseCases::CheckThatAStepSwitchedOnInAPauseStopsAtTheNextLineEnd(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [this](PlannerDriver::StepControl&) { return static_cast<int>(P().State); });
}

TEST_F(V2StepPause, AStepSwitchedOnWithAnOverrideChangeStops)
{
    StepPauseCases::CheckThatAStepSwitchedOnWithAnOverrideChangeStops(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [this](PlannerDriver::StepControl&) { return static_cast<int>(P().State); });
}

// The stage takes the backlash up in motor space: the motors stand 0.003 mm
// below the programmed X, and the records read again after each stop are
// no further off.
TEST_F(V2StepPause, StepStopsWithTheProgramsTakeUpStandAtLineEnds)
{
    StepPauseCases::CheckThatStepStopsWithTheProgramsTakeUpStandAtLineEnds(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [this](PlannerDriver::StepControl&) { return static_cast<int>(P().State); }, 0.003);
}

TEST_F(V2StepPause, StopsBeforeAReversalOrAnArcTakeTheBacklashUpOnce)
{
    StepPauseCases::CheckThatStopsBeforeAReversalOrAnArcTakeTheBacklashUpOnce(
        [this](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [this](PlannerDriver::StepControl&) { return static_cast<int>(P().State); }, 1e-4);
}

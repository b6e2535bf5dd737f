// The single step's pauses a machine run follows its lines with cost the
// motion nothing while single step is off: with them and without, the
// planner outputs the same motion, cycle for cycle, whatever joins, blends or
// stops between the lines.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

namespace
{
// What a run's planner did while the machine moved: the longest backward
// pass begun then (records planned) and the most records analysed between
// two periods of motion (the controller gets nothing new meanwhile).
struct MovingWork
{
    long passRecords = 0;
    long analysedBetweenPeriods = 0;
};

PlannerDriver::RunOptions Measuring(MovingWork& work)
{
    PlannerDriver::RunOptions options;
    options.keepOutputs = true;
    options.stepPauses = true;
    struct Seen
    {
        long passes = 0;
        double time = -1;
        long calls = 0;
        int analysed = -1;
        bool moving = false;
    };
    auto seen = std::make_shared<Seen>();
    options.onStep = [&work, seen](PlannerDriver::StepControl& control) {
        Interpolator_v1& p = control.Planner();
        if (p.planPasses != seen->passes && seen->moving)
            work.passRecords = std::max(work.passRecords, p.lastPassRecords);
        seen->passes = p.planPasses;
        if (control.Time() != seen->time) {
            seen->time = control.Time();
            seen->calls = 0;
        } else if (seen->moving && p.analyzeCursor.slot != seen->analysed) {
            work.analysedBetweenPeriods = std::max(work.analysedBetweenPeriods, ++seen->calls);
        }
        seen->analysed = p.analyzeCursor.slot;
        seen->moving = p.velocity > 1e-9;
    };
    return options;
}
} // namespace

// A dense run longer than the read-ahead is planned again while it moves in
// short passes (the window slides on behind the analysis and a pass ends
// where the speeds come out as the last plan left them), and still moves as
// the joined line does, cycle for cycle: up to a turn the planner learns of
// only near its end, through an override change and a pause in the middle
// of the run.
TEST_F(PlannerStepPause, ALongDenseRunIsPlannedInShortPassesWhileItMoves)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    gSettings.readAhead = 50;
    // 60 mm in lines of 0.01 mm at 10 mm/s, then back 5 mm: 2 mm to brake
    // in before the turn, some 400 records of pieces and pauses.
    const std::string program = "G21 G90 G1 F600\n" + StepPauseCases::LinesAlongX(6000, 0.01) + "X55\nM2\n";
    struct Case
    {
        const char* name;
        double overrideAt;
        double pauseAt;
    };
    const Case cases[] = {
        {"straight on", -1, -1},
        {"an override change", 2.5, -1},
        {"a pause and its resume", -1, 3.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovingWork work;
        PlannerDriver::RunOptions options = Measuring(work);
        options.overrideAt = c.overrideAt;
        options.overrideValue = 0.6;
        options.pauseAt = c.pauseAt;
        options.pauseResume = 0.2;
        StepPauseCases::ExpectThePausesChangeNothing(
            [](const std::string& p, PlannerDriver::RunOptions o) { return Run(p, o); }, program, options, 55);
        // A window of the run spans some 800 records; while moving a pass
        // plans the braking distance at most (an override's plans the
        // window), and the analysis goes on a slide's records at a time.
        EXPECT_LE(work.passRecords, c.overrideAt > 0 ? 900 : 450);
        EXPECT_LT(work.analysedBetweenPeriods, 300);
    }
    gSettings.readAhead = 500;
}

TEST_F(PlannerStepPause, ACornerAfterALongDenseRunIsBlendedAsTheJoinedLinesCorner)
{
    StepPauseCases::CheckThatACornerAfterADenseRunIsBlendedAsTheJoinedLines(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); }, 1e-9);
}

TEST_F(PlannerStepPause, AStepStopBeforeACornerBlendedOverARunStandsAtALineEnd)
{
    StepPauseCases::CheckThatAStepStopBeforeACornerBlendedOverARunStandsAtALineEnd(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [](PlannerDriver::StepControl& control) { return static_cast<int>(control.Planner().state); });
}

TEST_F(PlannerStepPause, ACornerIntoALongDenseRunIsBlendedAsTheJoinedLinesCorner)
{
    StepPauseCases::CheckThatACornerIntoADenseRunIsBlendedAsTheJoinedLines(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); }, 1e-9);
}

TEST_F(PlannerStepPause, AStepStopAroundACornerIntoARunStandsAtALineEnd)
{
    StepPauseCases::CheckThatAStepStopAroundACornerIntoARunStandsAtALineEnd(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [](PlannerDriver::StepControl& control) { return static_cast<int>(control.Planner().state); });
}

TEST_F(PlannerStepPause, AStepSwitchedOnInAPauseStopsAtTheNextLineEnd)
{
    StepPauseCases::CheckThatAStepSwitchedOnInAPauseStopsAtTheNextLineEnd(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [](PlannerDriver::StepControl& control) { return static_cast<int>(control.Planner().state); });
}

TEST_F(PlannerStepPause, AStepSwitchedOnWithAnOverrideChangeStops)
{
    StepPauseCases::CheckThatAStepSwitchedOnWithAnOverrideChangeStops(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [](PlannerDriver::StepControl& control) { return static_cast<int>(control.Planner().state); });
}

// With the backlash taken up by the controller (type 1) or by the program
// (type 2), a path that reverses no axis runs as without compensation: a
// corner into a run of short lines and one after it are blended as the
// joined lines' corners, taken at the speed their arcs allow, cycle for
// cycle as without compensation.
TEST_F(PlannerStepPause, CornersNextToARunAreBlendedAsTheJoinedLinesWithBacklashCompensation)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    // 5 mm along Y, 6 mm in lines of 0.01 mm along X, 5 mm along Y, at
    // 10 mm/s: every axis moves positive only.
    const std::string program = "G21 G90 G64 P0.5\nG0 X0 Y0\nG1 F600\nY5\n" +
                                StepPauseCases::LinesAlong(0, 5, 1, 0, 600, 0.01) + "Y10\nM2\n";
    PlannerDriver::RunOptions options;
    options.keepOutputs = true;
    options.stepPauses = true;
    gSettings.motorBacklashType = 0;
    const PlannerDriver::RunResult plain = Run(program, options);
    ASSERT_EQ(plain.exitCode, 0) << plain.error;
    const std::vector<PlannerDriver::OutputEntry> a = StepPauseCases::Moves(plain);
    for (const int type : {1, 2}) {
        SCOPED_TRACE("backlash type " + std::to_string(type));
        gSettings.motorBacklashType = type;
        gSettings.motorBacklash[0] = gSettings.motorBacklash[1] = 0.05;
        const PlannerDriver::RunResult taken = Run(program, options);
        gSettings.motorBacklash[0] = gSettings.motorBacklash[1] = 0;
        ASSERT_EQ(taken.exitCode, 0) << taken.error;
        EXPECT_NEAR(taken.end.axis[0], 6, 1e-9);
        EXPECT_NEAR(taken.end.axis[1], 10, 1e-9);
        EXPECT_EQ(taken.steps, plain.steps);
        const std::vector<PlannerDriver::OutputEntry> b = StepPauseCases::Moves(taken);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_LT(StepPauseCases::WorstDifference(a, b), 1e-9);
        // The slowest speed between Y 4 and Y 6, through both corners:
        // their arcs allow some 4 mm/s at 25 mm/s^2.
        double slowest = HUGE_VAL;
        for (size_t i = 1; i < b.size(); ++i) {
            const double* p = b[i - 1].position.axis;
            const double* q = b[i].position.axis;
            if (p[1] > 4 && q[1] < 6 && b[i].time > b[i - 1].time)
                slowest = std::fmin(slowest, std::hypot(q[0] - p[0], q[1] - p[1]) / (b[i].time - b[i - 1].time));
        }
        EXPECT_GT(slowest, 3.0);
    }
}

// With the program taking the backlash up, single step switched on near a
// corner blended over a run stops the run at a line's end where the axes'
// offsets move it: X last moved negative, so every point along X lies
// 0.003 mm below the programmed one, also for the records read again after
// each stop, up to the job's end.
TEST_F(PlannerStepPause, AStepStopBeforeACornerBlendedOverARunStandsAtALineEndWithTheProgramsTakeUp)
{
    StepPauseCases::CheckThatStepStopsWithTheProgramsTakeUpStandAtLineEnds(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [](PlannerDriver::StepControl& control) { return static_cast<int>(control.Planner().state); }, 0.003);
}

// With backlash compensation a step stop or M0 right before an axis
// reverses or before an arc split at its quadrant points takes the
// backlash up once and runs the whole arc, as the run without stops does.
TEST_F(PlannerStepPause, StopsBeforeAReversalOrAnArcTakeTheBacklashUpOnce)
{
    StepPauseCases::CheckThatStopsBeforeAReversalOrAnArcTakeTheBacklashUpOnce(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [](PlannerDriver::StepControl& control) { return static_cast<int>(control.Planner().state); }, 1e-6);
}

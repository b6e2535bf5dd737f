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
        const PlannerDriver::RunResult marked = Run(program, options);
        RelaxedStore(gSettings.speedFeedOverride, 1.0);
        PlannerDriver::RunOptions plainOptions = options;
        plainOptions.stepPauses = false;
        plainOptions.onStep = nullptr;
        const PlannerDriver::RunResult plain = Run(program, plainOptions);
        RelaxedStore(gSettings.speedFeedOverride, 1.0);
        ASSERT_EQ(marked.exitCode, 0) << marked.error;
        ASSERT_EQ(plain.exitCode, 0) << plain.error;
        EXPECT_NEAR(marked.end.axis[0], 55, 1e-9);
        EXPECT_EQ(marked.steps, plain.steps);
        const std::vector<PlannerDriver::OutputEntry> a = StepPauseCases::Moves(plain);
        const std::vector<PlannerDriver::OutputEntry> b = StepPauseCases::Moves(marked);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_LT(StepPauseCases::WorstDifference(a, b), 1e-9);
        // A window of the run spans some 800 records; while moving a pass
        // plans the braking distance at most (an override's plans the
        // window), and the analysis goes on a slide's records at a time.
        EXPECT_LE(work.passRecords, c.overrideAt > 0 ? 900 : 450);
        EXPECT_LT(work.analysedBetweenPeriods, 300);
    }
    gSettings.readAhead = 500;
}

namespace
{
// The largest distance of a run's positions from the two lines of a corner:
// along X from the origin to (corner, 0), then along Y to (corner, side).
double WorstOffTheCorner(const std::vector<PlannerDriver::OutputEntry>& moves, double corner, double side)
{
    double worst = 0;
    for (const PlannerDriver::OutputEntry& e : moves) {
        const double x = e.position.axis[0], y = e.position.axis[1];
        const double toX = std::hypot(x - std::fmin(std::fmax(x, 0.0), corner), y);
        const double toY = std::hypot(x - corner, y - std::fmin(std::fmax(y, 0.0), side));
        worst = std::fmax(worst, std::fmin(toX, toY));
    }
    return worst;
}
} // namespace

// A corner at the end of a long run of short collinear lines is rounded as
// the joined line's corner is: the pieces the pauses leave of the last
// joined line give the blend that line's length, so the machine takes the
// corner at the speed its arc allows, not nearly at rest, cycle for cycle
// as without the pauses.
TEST_F(PlannerStepPause, ACornerAfterALongDenseRunIsBlendedAsTheJoinedLinesCorner)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    struct Case
    {
        const char* name;
        const char* tolerance;   // the program's, or empty: the settings'
        double within;
        int count;
    };
    // Lines of 0.01 mm at 10 mm/s, then 5 mm along Y: arcs that reach back
    // over some lines, over more than the last joined line allows, and a
    // run shorter than one joined line.
    const Case cases[] = {
        {"60 mm, tolerance 0.05", "P0.05", 0.05, 6000},
        {"60 mm, tolerance 0.5", "P0.5", 0.5, 6000},
        {"60 mm, the settings' tolerance", "", 1.5, 6000},
        {"0.4 mm, tolerance 0.5", "P0.5", 0.5, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double corner = c.count * 0.01;
        const std::string program = std::string("G21 G90 G64 ") + c.tolerance + " G1 F600\n" +
                                    StepPauseCases::LinesAlongX(c.count, 0.01) + "Y5\nM2\n";
        PlannerDriver::RunOptions options;
        options.keepOutputs = true;
        const PlannerDriver::RunResult plain = Run(program, options);
        options.stepPauses = true;
        const PlannerDriver::RunResult marked = Run(program, options);
        ASSERT_EQ(plain.exitCode, 0) << plain.error;
        ASSERT_EQ(marked.exitCode, 0) << marked.error;
        EXPECT_NEAR(marked.end.axis[0], corner, 1e-9);
        EXPECT_NEAR(marked.end.axis[1], 5, 1e-9);
        EXPECT_EQ(marked.steps, plain.steps);
        EXPECT_NEAR(marked.time, plain.time, 1e-9);
        const std::vector<PlannerDriver::OutputEntry> a = StepPauseCases::Moves(plain);
        const std::vector<PlannerDriver::OutputEntry> b = StepPauseCases::Moves(marked);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_LT(StepPauseCases::WorstDifference(a, b), 1e-9);
        EXPECT_LE(WorstOffTheCorner(b, corner, 5), c.within + 1e-9);
    }
}

// Single step switched on while the motion nears such a corner stops the
// run at a line's end also on the lines whose pieces the corner's blend had
// moved back along the run: on the programmed points, the corner sharp.
TEST_F(PlannerStepPause, AStepStopBeforeACornerBlendedOverARunStandsAtALineEnd)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    // The arc takes 0.84 mm off the last joined line (58.88 mm to 60 mm,
    // all of whose pieces it moves back); the motion needs 2 mm to come to
    // rest, and comes to rest before the corner, in the corner and after
    // it.
    const std::string program = "G21 G90 G64 P0.5 G1 F600\n" + StepPauseCases::LinesAlongX(6000, 0.01) + "Y5\nM2\n";
    for (const double on : {5.5, 5.6, 5.7, 5.75, 5.8, 5.85, 5.9, 6.0}) {
        SCOPED_TRACE("on at " + std::to_string(on) + " s");
        PlannerDriver::RunOptions options;
        options.keepOutputs = true;
        options.stepPauses = true;
        // Where the planner stands at each program stop.
        auto stops = std::make_shared<std::vector<Position9>>();
        options.onStep = [on, stops](PlannerDriver::StepControl& control) {
            if (control.Time() >= on)
                RelaxedStore(gSettings.singleStepEnabled, 1);
            const Interpolator_v1& p = control.Planner();
            if (p.state != InterpPaused)
                return;
            if (stops->empty() || stops->back().x != p.position.x || stops->back().y != p.position.y)
                stops->push_back(p.position);
        };
        const PlannerDriver::RunResult r = Run(program, options);
        RelaxedStore(gSettings.singleStepEnabled, 0);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        EXPECT_NEAR(r.end.axis[0], 60, 1e-9);
        EXPECT_NEAR(r.end.axis[1], 5, 1e-9);
        int wrong = 0;
        for (const Position9& at : *stops) {
            const double x = at.axis[0], y = at.axis[1];
            // A line's end along X, the corner, or the end along Y.
            const bool alongX = std::fabs(y) < 1e-9 && std::fabs(x - 0.01 * std::round(x / 0.01)) < 1e-9;
            const bool alongY = std::fabs(x - 60) < 1e-9 && (std::fabs(y) < 1e-9 || std::fabs(y - 5) < 1e-9);
            if (!(alongX || alongY) && ++wrong <= 3)
                ADD_FAILURE() << "a stop at X " << x << " Y " << y;
        }
        EXPECT_GE(stops->size(), 2u);
        // The path never leaves the programmed lines by more than the arc.
        EXPECT_LE(WorstOffTheCorner(StepPauseCases::Moves(r), 60, 5), 0.5 + 1e-9);
    }
}

#pragma once
// The single step's pauses a machine run follows its lines with cost a
// planner's motion nothing while single step is off: with them and without,
// it outputs the same motion, cycle for cycle, whatever joins, blends or
// stops between the lines; switched on, they stop the run. The cases and the
// check, for each planner's suite.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/MotionCmd.h"
#include "core/RelaxedAtomic.h"
#include "PlannerDriver.h"
#include "settings/SettingsStruct.h"

namespace StepPauseCases
{
// The outputs that move (one per cycle), in order.
inline std::vector<PlannerDriver::OutputEntry> Moves(const PlannerDriver::RunResult& r)
{
    std::vector<PlannerDriver::OutputEntry> out;
    for (const PlannerDriver::OutputEntry& e : r.outputs)
        if (e.type == MotionCmd::MoveTraverse || e.type == MotionCmd::MoveLine || e.type == MotionCmd::MoveArc)
            out.push_back(e);
    return out;
}

// A circle of the radius in chords of the length, counter-clockwise from
// (radius, 0) about the origin, as G1 lines.
inline std::string Chords(double radius, double chord, int count)
{
    std::string text;
    char line[96];
    for (int i = 1; i <= count; ++i) {
        const double a = i * chord / radius;
        std::snprintf(line, sizeof line, "X%.6f Y%.6f\n", radius * std::cos(a), radius * std::sin(a));
        text += line;
    }
    return text;
}

// Lines along X, one of the step each, up to count steps, with two
// decimals.
inline std::string LinesAlongX(int count, double step)
{
    std::string text;
    char line[32];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(line, sizeof line, "X%.2f\n", i * step);
        text += line;
    }
    return text;
}

// The largest difference of two runs' positions, cycle for cycle (runs of
// as many cycles).
inline double WorstDifference(const std::vector<PlannerDriver::OutputEntry>& a,
                              const std::vector<PlannerDriver::OutputEntry>& b)
{
    double worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int k = 0; k < 9; ++k)
            worst = std::fmax(worst, std::fabs(a[i].position.axis[k] - b[i].position.axis[k]));
    return worst;
}

using Runner = std::function<PlannerDriver::RunResult(const std::string& program, PlannerDriver::RunOptions options)>;

// Each program run without the step's pauses, with them (single step off)
// and with single step on.
inline void CheckThatPassingStepPausesCostNothing(const Runner& run)
{
    struct Case
    {
        const char* name;
        std::string program;
        int readAhead;   // 0: the default
    };
    RelaxedStore(gSettings.singleStepEnabled, 0);
    std::string collinear = "G21 G90\nG1 F1200 X0.75\n";
    for (int i = 2; i <= 12; ++i)
        collinear += "X" + std::to_string(i * 0.75) + "\n";
    const std::vector<Case> cases = {
        {"collinear lines joined into one", collinear + "M2\n", 0},
        {"corners blended", "G21 G90 G64 P0.05 G1 F1500\nX5\nX10 Y1\nX15 Y0.5\nX20 Y2\nX25 Y2\nM2\n", 0},
        {"arcs and lines", "G21 G90 G1 F1200 X5\nG2 X10 Y5 R5\nG1 Y10\nG3 X5 Y15 R5\nG1 X0\nM2\n", 0},
        {"rapids, a sharp corner and records between the lines",
         "G21 G90 G0 X10\nM8\nG1 X20 F600\nS1000 M3\nG1 Y5\nM9\nM5\nG0 X0 Y0\nM2\n", 0},
        {"rapids one after the other", "G21 G90\nG0 X8 Y-5 Z2\nG0 X1.125 Y0.5 Z-0.75\nG0 X3\nM30\n", 0},
        {"short blended chords at the read-ahead",
         "G21 G90 G0 X2 Y0\nG64 P0.01 G1 F3000\n" + Chords(2.0, 0.2, 120) + "M2\n", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readAhead > 0)
            gSettings.readAhead = c.readAhead;
        PlannerDriver::RunOptions options;
        options.keepOutputs = true;
        const PlannerDriver::RunResult plain = run(c.program, options);
        options.stepPauses = true;
        const PlannerDriver::RunResult marked = run(c.program, options);
        ASSERT_EQ(plain.exitCode, 0) << plain.error;
        ASSERT_EQ(marked.exitCode, 0) << marked.error;
        // Switched on, they stop the run at every line's end.
        RelaxedStore(gSettings.singleStepEnabled, 1);
        const PlannerDriver::RunResult stepped = run(c.program, options);
        RelaxedStore(gSettings.singleStepEnabled, 0);
        ASSERT_EQ(stepped.exitCode, 0) << stepped.error;
        int stops = 0;
        for (const PlannerDriver::OutputEntry& e : stepped.outputs)
            stops += e.type == MotionCmd::Pause ? 1 : 0;
        EXPECT_GE(stops, 3) << "the step's pauses reached the planner";
        EXPECT_EQ(marked.steps, plain.steps);
        EXPECT_NEAR(marked.time, plain.time, 1e-9);
        const std::vector<PlannerDriver::OutputEntry> a = Moves(plain), b = Moves(marked);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_LT(WorstDifference(a, b), 1e-9);
        gSettings.readAhead = 500;
    }
}
// A dense run of collinear lines (as a CAM program writes them) takes with
// the step's pauses the time it takes without them, at the same peak speed:
// the planner looks as far ahead over the pieces the pauses leave of the
// joined line as over the joined line. 4,000 lines of 0.01 mm at 40 mm/s,
// where a window of the planner's read-ahead records of one line each
// would span 5 mm.
inline void CheckThatADenseRunRunsAtItsJoinedSpeed(const Runner& run)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    const std::string program = "G21 G90 G1 F2400\n" + LinesAlongX(4000, 0.01) + "M2\n";
    PlannerDriver::RunOptions options;
    const PlannerDriver::RunResult plain = run(program, options);
    options.stepPauses = true;
    const PlannerDriver::RunResult marked = run(program, options);
    ASSERT_EQ(plain.exitCode, 0) << plain.error;
    ASSERT_EQ(marked.exitCode, 0) << marked.error;
    // 40 mm ramped at 25 mm/s^2 up and down: 2 sqrt(40 / 25) s, 31.6 mm/s.
    const double bound = 2 * std::sqrt(40.0 / 25.0);
    EXPECT_LT(plain.time, bound * 1.01);
    EXPECT_LT(marked.time, plain.time * 1.005) << "peak " << marked.path.v << " mm/s";
    EXPECT_GT(marked.path.v, plain.path.v * 0.99);
}

// Switched on while a blended run goes, single step stops it at the end of
// a line, on the corner as programmed: also at the pauses the planner had
// read with the corners already rounded (the middle of the arc lies inside
// the corner).
inline void CheckThatAStepStopStandsAtTheLineEnd(const Runner& run)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    // A zigzag of 14.1 mm lines at 25 mm/s, each corner rounded by an arc
    // that stays within 0.5 mm of it.
    std::vector<std::pair<double, double>> corners;
    std::string program = "G21 G90 G64 P0.5 G1 F1500\n";
    for (int i = 1; i <= 10; ++i) {
        corners.emplace_back(10.0 * i, i % 2 == 1 ? 10.0 : 0.0);
        program += "X" + std::to_string(10 * i) + (i % 2 == 1 ? " Y10\n" : " Y0\n");
    }
    program += "M2\n";
    PlannerDriver::RunOptions options;
    options.keepOutputs = true;
    options.stepPauses = true;
    // On in the middle of the second line, the planner's plan reaching far
    // past it.
    options.onStep = [](PlannerDriver::StepControl& control) {
        if (control.Time() >= 0.9)
            RelaxedStore(gSettings.singleStepEnabled, 1);
    };
    const PlannerDriver::RunResult r = run(program, options);
    RelaxedStore(gSettings.singleStepEnabled, 0);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    int stops = 0;
    for (const PlannerDriver::OutputEntry& e : r.outputs) {
        if (e.type != MotionCmd::Pause || e.time < 0.9)
            continue;
        ++stops;
        double nearest = HUGE_VAL;
        for (const auto& c : corners)
            nearest = std::fmin(nearest, std::hypot(e.position.axis[0] - c.first, e.position.axis[1] - c.second));
        EXPECT_LT(nearest, 1e-9) << "stop " << stops << " at X " << e.position.axis[0] << " Y "
                                 << e.position.axis[1];
    }
    // The end of the second or the third line, and every line's after it.
    EXPECT_GE(stops, 7);
}

// The largest distance of a run's positions from the two lines of a corner:
// along X from the origin to (corner, 0), then along Y to (corner, side).
inline double WorstOffTheCorner(const std::vector<PlannerDriver::OutputEntry>& moves, double corner, double side)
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

// The program run without the step's pauses and with them (single step off):
// both end at (endX, endY) in as many cycles, with positions within same of
// each other, cycle for cycle; the moves of the run with them in marked.
inline void ExpectTheSameMotionWithThePauses(const Runner& run, const std::string& program, double endX, double endY,
                                             double same, std::vector<PlannerDriver::OutputEntry>* marked)
{
    PlannerDriver::RunOptions options;
    options.keepOutputs = true;
    const PlannerDriver::RunResult plain = run(program, options);
    options.stepPauses = true;
    const PlannerDriver::RunResult withPauses = run(program, options);
    ASSERT_EQ(plain.exitCode, 0) << plain.error;
    ASSERT_EQ(withPauses.exitCode, 0) << withPauses.error;
    EXPECT_NEAR(withPauses.end.axis[0], endX, 1e-9);
    EXPECT_NEAR(withPauses.end.axis[1], endY, 1e-9);
    EXPECT_EQ(withPauses.steps, plain.steps);
    EXPECT_NEAR(withPauses.time, plain.time, 1e-9);
    const std::vector<PlannerDriver::OutputEntry> a = Moves(plain);
    *marked = Moves(withPauses);
    ASSERT_EQ(a.size(), marked->size());
    EXPECT_LT(WorstDifference(a, *marked), same);
}

// The program run with the options (its single step's pauses, and the
// override change or the pause and resume they ask for) and again without
// the pauses: both end at endX in as many cycles, cycle for cycle within
// 1e-9. The feed override is put back to 1 after each run.
inline void ExpectThePausesChangeNothing(const Runner& run, const std::string& program,
                                         const PlannerDriver::RunOptions& options, double endX)
{
    const PlannerDriver::RunResult marked = run(program, options);
    RelaxedStore(gSettings.speedFeedOverride, 1.0);
    PlannerDriver::RunOptions plainOptions = options;
    plainOptions.stepPauses = false;
    plainOptions.onStep = nullptr;
    const PlannerDriver::RunResult plain = run(program, plainOptions);
    RelaxedStore(gSettings.speedFeedOverride, 1.0);
    ASSERT_EQ(marked.exitCode, 0) << marked.error;
    ASSERT_EQ(plain.exitCode, 0) << plain.error;
    EXPECT_NEAR(marked.end.axis[0], endX, 1e-9);
    EXPECT_EQ(marked.steps, plain.steps);
    const std::vector<PlannerDriver::OutputEntry> a = Moves(plain), b = Moves(marked);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_LT(WorstDifference(a, b), 1e-9);
}

// A corner at the end of a long run of short collinear lines is rounded as
// the joined line's corner is: the pieces the pauses leave of the last
// joined line give the blend that line's length, so the machine takes the
// corner at the speed its arc allows, not nearly at rest, cycle for cycle
// as without the pauses (positions within same).
inline void CheckThatACornerAfterADenseRunIsBlendedAsTheJoinedLines(const Runner& run, double same)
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
        const std::string program =
            std::string("G21 G90 G64 ") + c.tolerance + " G1 F600\n" + LinesAlongX(c.count, 0.01) + "Y5\nM2\n";
        std::vector<PlannerDriver::OutputEntry> b;
        ExpectTheSameMotionWithThePauses(run, program, corner, 5, same, &b);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_LE(WorstOffTheCorner(b, corner, 5), c.within + 1e-9);
    }
}

// Whether an X is the end of one of the 0.01 mm lines the cases run along X.
inline bool AtALineEndAlongX(double x)
{
    return std::fabs(x - 0.01 * std::round(x / 0.01)) < 1e-9;
}

// The program run with single step switched on at the machine time on:
// the run, and the X and Y where the motion stood at each program stop
// (where the last move before it ended). stateOf gives the planner's state
// after a step.
// With pauseAt >= 0 the operator pauses the run at that time instead and
// switches single step on while it rests; rest is where it came to rest.
struct StepStops
{
    PlannerDriver::RunResult run;
    std::vector<PlannerDriver::OutputEntry> moves;
    std::vector<std::pair<double, double>> at;
    std::pair<double, double> rest{NAN, NAN};
};
inline StepStops StopsWithStepOnAt(const Runner& run, const std::string& program, double on,
                                   const std::function<int(PlannerDriver::StepControl&)>& stateOf,
                                   double pauseAt = -1)
{
    PlannerDriver::RunOptions options;
    options.keepOutputs = true;
    options.stepPauses = true;
    options.pauseAt = pauseAt;
    options.pauseResume = 0.2;
    // The machine times of the program stops and of the operator's pause.
    auto stops = std::make_shared<std::vector<double>>();
    auto rested = std::make_shared<double>(NAN);
    auto paused = std::make_shared<bool>(false);
    options.onStep = [on, pauseAt, stops, rested, paused, stateOf](PlannerDriver::StepControl& control) {
        const int state = stateOf(control);
        if (pauseAt < 0 ? control.Time() >= on : state == InterpPausedSync) {
            if (std::isnan(*rested) && pauseAt >= 0)
                *rested = control.Time();
            RelaxedStore(gSettings.singleStepEnabled, 1);
        }
        const bool now = state == InterpPaused;
        if (now && !*paused)
            stops->push_back(control.Time());
        *paused = now;
    };
    StepStops result;
    result.run = run(program, options);
    RelaxedStore(gSettings.singleStepEnabled, 0);
    result.moves = Moves(result.run);
    // Where the last move before the time ended.
    auto where = [&result](double t) {
        size_t i = 0;
        while (i + 1 < result.moves.size() && result.moves[i + 1].time <= t + 1e-12)
            ++i;
        return i < result.moves.size()
                   ? std::make_pair(result.moves[i].position.axis[0], result.moves[i].position.axis[1])
                   : std::make_pair(double(NAN), double(NAN));
    };
    for (const double t : *stops)
        result.at.push_back(where(t));
    if (!std::isnan(*rested))
        result.rest = where(*rested);
    return result;
}

// The run ended at (endX, endY) and stopped at least twice, each stop where
// isLineEnd says a line ends.
inline void ExpectStopsAtLineEndsOnly(const StepStops& r, double endX, double endY,
                                      const std::function<bool(double, double)>& isLineEnd)
{
    ASSERT_EQ(r.run.exitCode, 0) << r.run.error;
    EXPECT_NEAR(r.run.end.axis[0], endX, 1e-9);
    EXPECT_NEAR(r.run.end.axis[1], endY, 1e-9);
    int wrong = 0;
    for (const auto& [x, y] : r.at)
        if (!isLineEnd(x, y) && ++wrong <= 3)
            ADD_FAILURE() << "a stop at X " << x << " Y " << y;
    EXPECT_GE(r.at.size(), 2u);
}

// Single step switched on while the motion nears such a corner stops the
// run at a line's end also on the lines whose pieces the corner's blend had
// moved back along the run: on the programmed points, the corner sharp.
// stateOf gives the planner's state after a step.
inline void CheckThatAStepStopBeforeACornerBlendedOverARunStandsAtALineEnd(
    const Runner& run, const std::function<int(PlannerDriver::StepControl&)>& stateOf)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    // The arc takes 0.84 mm off the last joined line (58.88 mm to 60 mm,
    // all of whose pieces it moves back); the motion needs 2 mm to come to
    // rest, and comes to rest before the corner, in the corner and after
    // it.
    const std::string program = "G21 G90 G64 P0.5 G1 F600\n" + LinesAlongX(6000, 0.01) + "Y5\nM2\n";
    for (const double on : {5.5, 5.6, 5.7, 5.75, 5.8, 5.85, 5.9, 6.0}) {
        SCOPED_TRACE("on at " + std::to_string(on) + " s");
        const StepStops r = StopsWithStepOnAt(run, program, on, stateOf);
        // A line's end along X, the corner, or the end along Y.
        ExpectStopsAtLineEndsOnly(r, 60, 5, [](double x, double y) {
            const bool alongX = std::fabs(y) < 1e-9 && AtALineEndAlongX(x);
            const bool alongY = std::fabs(x - 60) < 1e-9 && (std::fabs(y) < 1e-9 || std::fabs(y - 5) < 1e-9);
            return alongX || alongY;
        });
        // The path never leaves the programmed lines by more than the arc.
        EXPECT_LE(WorstOffTheCorner(r.moves, 60, 5), 0.5 + 1e-9);
    }
}
// Lines of the step each from (x0, y0) to (x0 + count step dx, y0 + count
// step dy), with two decimals.
inline std::string LinesAlong(double x0, double y0, double dx, double dy, int count, double step)
{
    std::string text;
    char line[64];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(line, sizeof line, "X%.2f Y%.2f\n", x0 + i * step * dx, y0 + i * step * dy);
        text += line;
    }
    return text;
}

// The largest distance of a run's positions from a path of straight lines
// through the points.
inline double WorstOffThePath(const std::vector<PlannerDriver::OutputEntry>& moves,
                              const std::vector<std::pair<double, double>>& points)
{
    double worst = 0;
    for (const PlannerDriver::OutputEntry& e : moves) {
        const double x = e.position.axis[0], y = e.position.axis[1];
        double nearest = HUGE_VAL;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const double ax = points[i].first, ay = points[i].second;
            const double bx = points[i + 1].first - ax, by = points[i + 1].second - ay;
            const double l2 = bx * bx + by * by;
            const double t = l2 > 0 ? std::fmin(1.0, std::fmax(0.0, ((x - ax) * bx + (y - ay) * by) / l2)) : 0.0;
            nearest = std::fmin(nearest, std::hypot(x - ax - t * bx, y - ay - t * by));
        }
        worst = std::fmax(worst, nearest);
    }
    return worst;
}

// A corner into a long run of short collinear lines, and one between two
// such runs, is rounded as the joined lines' corner is: the pieces the
// pauses leave of the joined line after it give the blend that line's
// length, cycle for cycle as without the pauses (positions within same).
inline void CheckThatACornerIntoADenseRunIsBlendedAsTheJoinedLines(const Runner& run, double same)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    struct Case
    {
        const char* name;
        std::string program;
        std::vector<std::pair<double, double>> path;
        double within;
    };
    // 5 mm along Y, then lines of 0.01 mm along X at 10 mm/s; 30 mm of such
    // lines along X, then 30 mm along Y.
    const std::string into = "G0 X0 Y0\nG1 F600\nY5\n" + LinesAlong(0, 5, 1, 0, 6000, 0.01) + "M2\n";
    const std::string between = "G1 F600\n" + LinesAlong(0, 0, 1, 0, 3000, 0.01) +
                                LinesAlong(30, 0, 0, 1, 3000, 0.01) + "M2\n";
    const Case cases[] = {
        {"into a run, tolerance 0.05", "G21 G90 G64 P0.05\n" + into, {{0, 0}, {0, 5}, {60, 5}}, 0.05},
        {"into a run, tolerance 0.5", "G21 G90 G64 P0.5\n" + into, {{0, 0}, {0, 5}, {60, 5}}, 0.5},
        {"into a run, the settings' tolerance", "G21 G90 G64\n" + into, {{0, 0}, {0, 5}, {60, 5}}, 1.5},
        {"between two runs, tolerance 0.5", "G21 G90 G64 P0.5\n" + between, {{0, 0}, {30, 0}, {30, 30}}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PlannerDriver::OutputEntry> b;
        ExpectTheSameMotionWithThePauses(run, c.program, c.path.back().first, c.path.back().second, same, &b);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_LE(WorstOffThePath(b, c.path), c.within + 1e-9);
    }
}

// Single step switched on while the motion nears a corner into such a run,
// is on its arc or on the pieces the blend moved forward, stops the run
// only at a line's end.
inline void CheckThatAStepStopAroundACornerIntoARunStandsAtALineEnd(
    const Runner& run, const std::function<int(PlannerDriver::StepControl&)>& stateOf)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    const std::string program =
        "G21 G90 G64 P0.5\nG0 X0 Y0\nG1 F600\nY5\n" + LinesAlong(0, 5, 1, 0, 600, 0.01) + "M2\n";
    for (const double on : {0.2, 0.3, 0.4, 0.45, 0.5, 0.55, 0.6, 0.65, 0.7, 0.8}) {
        SCOPED_TRACE("on at " + std::to_string(on) + " s");
        const StepStops r = StopsWithStepOnAt(run, program, on, stateOf);
        // The corner, the start, or a line's end along X.
        ExpectStopsAtLineEndsOnly(r, 6, 5, [](double x, double y) {
            const bool alongY = std::fabs(x) < 1e-9 && (std::fabs(y) < 1e-9 || std::fabs(y - 5) < 1e-9);
            const bool alongX = std::fabs(y - 5) < 1e-9 && AtALineEndAlongX(x);
            return alongX || alongY;
        });
        EXPECT_LE(WorstOffThePath(r.moves, {{0, 0}, {0, 5}, {6, 5}}), 0.5 + 1e-9);
    }
}
// Single step switched on while an operator's pause rests: the resume stops
// at the first line end after the rest point, along a straight run of short
// lines and around a corner into one (where the blend moved pieces forward,
// at the first line end as programmed past them).
inline void CheckThatAStepSwitchedOnInAPauseStopsAtTheNextLineEnd(
    const Runner& run, const std::function<int(PlannerDriver::StepControl&)>& stateOf)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    struct Case
    {
        const char* name;
        std::string program;
        std::vector<double> pauses;
        double movedUpTo; // the pieces a blend moved forward end before this X
    };
    const Case cases[] = {
        {"a straight run", "G21 G90 G64 P0.5\nG0 X0 Y5\nG1 F600\n" + LinesAlong(0, 5, 1, 0, 600, 0.01) + "M2\n",
         {1.2, 1.25, 1.3, 1.35, 1.4, 1.45}, 0},
        {"a corner into a run",
         "G21 G90 G64 P0.5\nG0 X0 Y0\nG1 F600\nY5\n" + LinesAlong(0, 5, 1, 0, 600, 0.01) + "M2\n",
         {0.3, 0.5, 0.55, 0.6, 0.65, 0.7, 0.75, 0.9}, 2.5},
    };
    for (const Case& c : cases) {
        for (const double at : c.pauses) {
            SCOPED_TRACE(std::string(c.name) + ", paused at " + std::to_string(at) + " s");
            const StepStops r = StopsWithStepOnAt(run, c.program, -1, stateOf, at);
            ASSERT_EQ(r.run.exitCode, 0) << r.run.error;
            EXPECT_NEAR(r.run.end.axis[0], 6, 1e-9);
            EXPECT_NEAR(r.run.end.axis[1], 5, 1e-9);
            ASSERT_FALSE(std::isnan(r.rest.first)) << "the pause never came to rest";
            if (r.at.empty()) {
                ADD_FAILURE() << "no stop after the rest point X " << r.rest.first << " Y " << r.rest.second;
                continue;
            }
            // Both runs go on in X and Y: X + Y grows along the path.
            const auto [rx, ry] = r.rest;
            const auto [x, y] = r.at.front();
            EXPECT_GE(x + y, rx + ry - 1e-9) << "stopped behind the rest point X " << rx << " Y " << ry;
            // Nor does any move turn back on the way.
            for (size_t i = 1; i < r.moves.size(); ++i) {
                const double* p = r.moves[i - 1].position.axis;
                const double* q = r.moves[i].position.axis;
                if (q[0] < p[0] - 1e-9 || q[1] < p[1] - 1e-9) {
                    ADD_FAILURE() << "turned back from X " << p[0] << " Y " << p[1] << " to X " << q[0] << " Y " << q[1]
                                  << " (rest X " << rx << " Y " << ry << ")";
                    break;
                }
            }
            const bool onTheLine = std::fabs(y - 5) < 1e-9 && AtALineEndAlongX(x);
            EXPECT_TRUE(onTheLine || (std::fabs(x) < 1e-9 && std::fabs(y - 5) < 1e-9))
                << "the first stop at X " << x << " Y " << y << " is no line's end";
            if (ry < 3.5) // before the arc: the corner's line ends there
                EXPECT_NEAR(x, 0, 1e-9) << "rest at Y " << ry;
            else // the next line end, or past the pieces a blend moved forward
                EXPECT_LE(x, std::fmax(rx, c.movedUpTo) + 0.01 + 1e-9) << "rest at X " << rx << " Y " << ry;
        }
    }
}
// Single step switched on in the same planner call as a feed override
// change, or while the motion's speed still follows one, is never lost: the
// run of 2 mm lines at 10 mm/s stops at line ends from the next one it can
// reach at rest on, as it does switched on alone. stateOf gives the
// planner's state after a step.
inline void CheckThatAStepSwitchedOnWithAnOverrideChangeStops(
    const Runner& run, const std::function<int(PlannerDriver::StepControl&)>& stateOf)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    RelaxedStore(gSettings.speedFeedOverride, 1.0);
    const std::string program = "G21 G90 G1 F600\n" + LinesAlongX(20, 2) + "M2\n";
    struct Case
    {
        const char* name;
        double overrideAt; // < 0: no change
        double factor;
        double on;
    };
    // A change of the speed by 2 or 5 mm/s takes 0.08 or 0.2 s at
    // 25 mm/s^2: on 0.04 s after it, the speed is still changing.
    const Case cases[] = {
        {"alone", -1, 1.0, 1.0},
        {"with the override set to 0.8", 1.0, 0.8, 1.0},
        {"with the override set to 1.2", 1.0, 1.2, 1.0},
        {"while the speed falls to the override 0.5", 1.0, 0.5, 1.04},
        {"while the speed rises to the override 1.2", 1.0, 1.2, 1.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerDriver::RunOptions options;
        options.keepOutputs = true;
        options.stepPauses = true;
        auto stops = std::make_shared<std::vector<double>>();
        auto paused = std::make_shared<bool>(false);
        options.onStep = [c, stops, paused, stateOf](PlannerDriver::StepControl& control) {
            // Both in the hook of one step: the planner's next call sees both.
            if (c.overrideAt >= 0 && control.Time() >= c.overrideAt)
                RelaxedStore(gSettings.speedFeedOverride, c.factor);
            if (control.Time() >= c.on)
                RelaxedStore(gSettings.singleStepEnabled, 1);
            const bool now = stateOf(control) == InterpPaused;
            if (now && !*paused)
                stops->push_back(control.Time());
            *paused = now;
        };
        const PlannerDriver::RunResult r = run(program, options);
        RelaxedStore(gSettings.singleStepEnabled, 0);
        RelaxedStore(gSettings.speedFeedOverride, 1.0);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        EXPECT_NEAR(r.end.axis[0], 40, 1e-9);
        // Where the last move before each stop ended: a line's end.
        const std::vector<PlannerDriver::OutputEntry> moves = Moves(r);
        for (const double t : *stops) {
            size_t i = 0;
            while (i + 1 < moves.size() && moves[i + 1].time <= t + 1e-12)
                ++i;
            ASSERT_LT(i, moves.size());
            const double x = moves[i].position.axis[0];
            EXPECT_NEAR(x, 2 * std::round(x / 2), 1e-9) << "a stop at X " << x;
        }
        // The motion is near X 8 at the switch and comes to rest within
        // 3 mm: every line end from X 12 on stops.
        EXPECT_GE(stops->size(), 13u);
    }
}
// With the program taking the backlash up (0.003 mm on X), single step
// switched on along a run of 0.01 mm lines along -X into a corner blended
// over it stops at line ends, each stop and the job's end where the
// offsets move the programmed points: below them by shift along X (X last
// moved negative), also for the records read again after each stop.
inline void CheckThatStepStopsWithTheProgramsTakeUpStandAtLineEnds(
    const Runner& run, const std::function<int(PlannerDriver::StepControl&)>& stateOf, double shift)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    gSettings.motorBacklashType = 2;
    gSettings.motorBacklash[0] = 0.003;
    // 6 mm of 0.01 mm lines along -X, then 5 mm along Y.
    const std::string program =
        "G21 G90 G64 P0.5\nG0 X7 Y0\nG1 F600 X6\n" + LinesAlong(6, 0, -1, 0, 600, 0.01) + "Y5\nM2\n";
    // The rapid takes 0.75 s, the run along X from about 1 s to 1.6 s; the
    // motion needs 2 mm to come to rest.
    for (const double on : {1.1, 1.2, 1.3, 1.35, 1.4, 1.45, 1.5, 1.6}) {
        SCOPED_TRACE("on at " + std::to_string(on) + " s");
        const StepStops r = StopsWithStepOnAt(run, program, on, stateOf);
        ASSERT_EQ(r.run.exitCode, 0) << r.run.error;
        ASSERT_FALSE(r.at.empty());
        for (size_t i = 0; i < r.at.size(); ++i) {
            const auto [x, y] = r.at[i];
            const double programmed = x + shift;
            const bool alongX = std::fabs(y) < 1e-9 && AtALineEndAlongX(programmed);
            const bool end = std::fabs(programmed) < 1e-9 && std::fabs(y - 5) < 1e-9;
            EXPECT_TRUE(alongX || end) << "stop " << i << " at X " << x << " Y " << y;
        }
        EXPECT_NEAR(r.run.end.axis[0], -shift, 1e-9);
        EXPECT_NEAR(r.run.end.axis[1], 5, 1e-9);
    }
    gSettings.motorBacklash[0] = 0;
    gSettings.motorBacklashType = 0;
}

// The distance each axis travelled over a run's moves, from rest at the
// first.
inline Position9 Travel(const std::vector<PlannerDriver::OutputEntry>& moves)
{
    Position9 t;
    for (size_t i = 1; i < moves.size(); ++i)
        for (int k = 0; k < 9; ++k)
            t.axis[k] += std::fabs(moves[i].position.axis[k] - moves[i - 1].position.axis[k]);
    return t;
}

// With backlash compensation (0.05 mm on X and Y, taken up by the
// controller or by the program), the records read again after a program
// stop take the backlash up where the run without the stop does, once: a
// stop right before an axis reverses, and one before an arc split at its
// quadrant points (or an operator's pause on it, single step switched on
// while it rests) runs the whole arc to its programmed end. Each stopped
// run ends where the run without stops does, every axis travels as far
// (a take-up made twice or lost, or a piece of the arc lost, changes it),
// and the controller takes up as often. In exact path mode the corners are
// the same with the stops and without: the travels agree within same; a
// stop before a blended corner rounds it less (within the case's own).
inline void CheckThatStopsBeforeAReversalOrAnArcTakeTheBacklashUpOnce(
    const Runner& run, const std::function<int(PlannerDriver::StepControl&)>& stateOf, double same)
{
    RelaxedStore(gSettings.singleStepEnabled, 0);
    struct Case
    {
        const char* name;
        std::string program;
        std::vector<double> ons;    // single step on at these times (0: from the start)
        std::vector<double> pauses; // an operator's pause at these times, single step on while it rests
        double within;              // the travels' difference (0: same)
        int blendBacklash;          // motionBlendBacklash
    };
    // Along +X, back along -X, up Y, back to X 0, down Y, at 10 mm/s.
    const std::string reversal = "G21 G90 G61\nG0 X0 Y0\nG1 F600\nX2\nX4\nX6\nX3\nY2\nX0\nY0\nM2\n";
    // Along +X into three quarters of a circle of radius 3 counter-clockwise
    // from (5, 0) about (5, 3): X reverses at (8, 3), Y at (5, 6), and X
    // again at the end (2, 3) into the line back along +X.
    const std::string arc = "G21 G90 G61\nG0 X0 Y0\nG1 F600\nX2\nX5\nG3 X2 Y3 I0 J3\nG1 Y0\nX5\nM2\n";
    const std::string arcAfterM0 = "G21 G90 G61\nG0 X0 Y0\nG1 F600\nX2\nX5\nM0\nG3 X2 Y3 I0 J3\nG1 Y0\nX5\nM2\n";
    // A sixth of a circle of radius 2 about (5, 2), no quadrant point on it,
    // into a blended corner where X reverses (the program's take-up is a
    // piece of the arc's record, blended with it).
    const std::string blended = "G21 G90 G64 P0.001\nG0 X0 Y0\nG1 F600\nX2\nX5\nG3 X6.732051 Y1 I0 J2\nG1 X3\nY3\nM2\n";
    const Case cases[] = {
        {"a reversal after a stop", reversal, {0, 0.3, 0.45, 0.6, 0.75, 0.9, 1.1}, {0.5, 0.8}, 0, 0},
        {"an arc over quadrant points after a stop", arc, {0, 0.15, 0.3, 0.4, 0.5, 0.6, 1.0, 1.5}, {0.8, 1.2, 1.8},
         0, 0},
        {"an arc over quadrant points after M0", arcAfterM0, {1e9}, {}, 0, 0},
        {"a blended reversal after an arc after a stop", blended, {0.15, 0.3, 0.4, 0.5, 0.6}, {}, 0.01, 1},
    };
    for (const int type : {1, 2}) {
        gSettings.motorBacklashType = type;
        gSettings.motorBacklash[0] = gSettings.motorBacklash[1] = 0.05;
        for (const Case& c : cases) {
            gSettings.motionBlendBacklash = c.blendBacklash;
            PlannerDriver::RunOptions options;
            options.keepOutputs = true;
            options.stepPauses = true;
            const PlannerDriver::RunResult plain = run(c.program, options);
            ASSERT_EQ(plain.exitCode, 0) << plain.error;
            const Position9 travel = Travel(Moves(plain));
            auto takeUps = [](const PlannerDriver::RunResult& r) {
                int n = 0;
                for (const PlannerDriver::OutputEntry& e : r.outputs)
                    n += e.backlash ? 1 : 0;
                return n;
            };
            std::vector<std::pair<std::string, StepStops>> runs;
            for (const double on : c.ons)
                runs.emplace_back("single step on at " + std::to_string(on) + " s",
                                  StopsWithStepOnAt(run, c.program, on, stateOf));
            for (const double at : c.pauses)
                runs.emplace_back("paused at " + std::to_string(at) + " s",
                                  StopsWithStepOnAt(run, c.program, -1, stateOf, at));
            for (const auto& [how, r] : runs) {
                SCOPED_TRACE("backlash type " + std::to_string(type) + ", " + c.name + ", " + how);
                ASSERT_EQ(r.run.exitCode, 0) << r.run.error;
                EXPECT_FALSE(r.at.empty()) << "no program stop";
                for (int k = 0; k < 2; ++k) {
                    EXPECT_NEAR(r.run.end.axis[k], plain.end.axis[k], 1e-9) << "axis " << k;
                    EXPECT_NEAR(Travel(r.moves).axis[k], travel.axis[k], std::fmax(same, c.within)) << "axis " << k;
                }
                EXPECT_EQ(takeUps(r.run), takeUps(plain));
            }
        }
    }
    gSettings.motorBacklash[0] = gSettings.motorBacklash[1] = 0;
    gSettings.motorBacklashType = 0;
    gSettings.motionBlendBacklash = 0;
}
} // namespace StepPauseCases

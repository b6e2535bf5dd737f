// dense_bench: does a machine run of a dense program take the time the
// limits allow?
//
// Three programs of many short lines, as a CAM system writes them, under
// the default limits (40 mm/s, 25 mm/s^2 along the path and per axis):
//   - collinear: 20,000 G1 lines of 0.01 mm along X at F3000 (200 mm);
//   - diagonal: 4,000 pieces of 0.05 mm on a diagonal of XY, each end point
//     off the diagonal by up to 0.3 um (a CAM program's rounding), at F2400
//     (200 mm);
//   - long collinear: 70,000 of those collinear lines (700 mm), more than
//     the planner looks ahead at once, so that it plans again while moving;
//   - fine collinear: 150 mm along X at F3000 in 40,000 pieces (0.00375 mm)
//     and in 80,000 (0.001875 mm), pieces far shorter than the path a
//     controller cycle covers at speed and a stopping distance of many
//     thousand records.
// Each runs through the interpreter, the ring and the default planner in
// simulated time (tools/planner-driver) twice: as the planner alone (the
// program's records only) and as a machine run has it, every line followed
// by a single step's pause (single step off, so that none stops). Printed
// per program: the time-optimal (the path at the speed limit with a ramp of
// the acceleration limit at either end, or only the ramps on a short
// path), both runs' machine time, peak path speed, move periods, longest
// planner call (SwitchState, wall time), longest call begun while the
// machine moves and longest work between two periods of motion while it
// moves (the calls that analyse records and plan, in which the controller
// gets nothing new), the machine run's time against the time-optimal, whose
// target is 1 % over it, the machine run's longest work between two
// periods, whose target is 5 ms: a device buffer of a few controller cycles
// runs dry during longer work, and the wall time from the job's start to its
// first period of motion (the interpreter's and the planner's work before
// the machine moves), whose target is 0.2 s: a machinist who presses Start
// sees the machine move at once, whatever the program's length. Measure in
// an optimised build. The exit code is 1 when a program misses a target.
//
//   dense_bench [--planner v2] [--lines N] [--pieces N] [--long-lines N] [--fine-pieces N] [--target-scale F]
//
// --planner v2 runs the motor-space planner through the default kinematics
// model in place of the default planner;
// --lines, --pieces and --long-lines shorten the programs (their length and
// the time-optimal with them); --fine-pieces N gives the fine programs N and
// 2N pieces over 150 mm x N / 40,000 (the same piece lengths); --target-scale
// multiplies the targets (0: no run meets them).

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchOptions.h"
#include "ForwardingPlanner.h"
#include "PlannerDriver.h"
#include "core/RelaxedAtomic.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "kinematics/KinematicsBase.h"
#include "motion/MotionInterp.h"
#include "motion/MotionInterpKin.h"
#include "settings/SettingsStruct.h"

namespace
{
// The first planner, owned ahead of the forwarding base that reaches it.
struct OwnsFirstPlanner
{
    MotionInterpTrivial first;
};

// --planner v2: the motor-space planner, through the profile's kinematics
// model, as gcode-run runs it.
bool gSecondPlanner = false;

// The planner interface over the first planner, keeping the longest
// SwitchState call.
class TimingPlanner : private OwnsFirstPlanner, public PlannerDriver::ForwardingPlanner
{
public:
    TimingPlanner() : ForwardingPlanner(first) {}
    explicit TimingPlanner(MotionInterp& planner) : ForwardingPlanner(planner) {}
    int SwitchState() override
    {
        const bool moving = inner.GetVelocity() > 1e-9;
        const auto t0 = std::chrono::steady_clock::now();
        const int s = inner.SwitchState();
        const double d = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (d > longest)
            longest = d;
        if (moving && d > longestMoving)
            longestMoving = d;
        // The calls between two periods of motion: the controller gets
        // nothing new while they run.
        if (moving || gap > 0)
            gap += d;
        return s;
    }

    // After every planner call: a period of motion went out when the
    // machine time moved on.
    void AfterCall(double machineTime)
    {
        if (machineTime != lastTime) {
            lastTime = machineTime;
            if (gap > longestGap)
                longestGap = gap;
            gap = 0;
        }
    }

    double longest = 0;
    double longestMoving = 0;   // of the calls begun while moving
    double longestGap = 0;      // the longest work between two periods, the machine moving
    double gap = 0;
    double lastTime = -1;
};

// A small deterministic generator (the same noise on every run).
unsigned Next(unsigned& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

std::string Collinear(int lines, double length)
{
    std::string text = "G21 G90 G17\nG1 F3000\n";
    char line[64];
    for (int i = 1; i <= lines; ++i) {
        std::snprintf(line, sizeof line, "X%.6f\n", i * length);
        text += line;
    }
    return text + "M2\n";
}

std::string Diagonal(int pieces, double length, double noise)
{
    std::string text = "G21 G90 G17\nG1 F2400\n";
    const double s = 1 / std::sqrt(2.0);
    unsigned seed = 4711;
    char line[96];
    for (int i = 1; i <= pieces; ++i) {
        // Off the diagonal at right angles, by -noise .. +noise.
        const double off = i == pieces ? 0.0 : noise * ((Next(seed) % 2001) / 1000.0 - 1.0);
        const double t = i * length;
        std::snprintf(line, sizeof line, "X%.7f Y%.7f\n", t * s - off * s, t * s + off * s);
        text += line;
    }
    return text + "M2\n";
}

// The longest planner work between two periods of motion while the machine
// moves, in milliseconds: a few controller cycles of 1 ms, the least a device
// buffer holds, with room for a loaded machine.
constexpr double kMovingGapTargetMs = 5;
// From the job's start to the first period of motion, in seconds.
constexpr double kFirstMotionTarget = 0.2;

struct Run
{
    PlannerDriver::RunResult result;
    double longest = 0;
    double longestMoving = 0;
    double longestGap = 0;
};

Run RunOnce(const std::string& program, bool stepPauses)
{
    std::unique_ptr<MotionInterpKin> kin;
    if (gSecondPlanner) {
        ApplyCurrentKinematics(true);
        kin = std::make_unique<MotionInterpKin>();
    }
    std::unique_ptr<TimingPlanner> timing = kin ? std::make_unique<TimingPlanner>(*kin) : std::make_unique<TimingPlanner>();
    TimingPlanner& planner = *timing;
    PlannerDriver::RunOptions options;
    options.planner = &planner;
    options.stepPauses = stepPauses;
    options.onStep = [&planner](PlannerDriver::StepControl& c) { planner.AfterCall(c.Time()); };
    Run run;
    run.result = PlannerDriver::RunText(program, options);
    run.longest = planner.longest;
    run.longestMoving = planner.longestMoving;
    run.longestGap = planner.longestGap;
    timing.reset();
    if (kin) {
        kin.reset();
        DeleteKinematics();
    }
    return run;
}

void Print(const char* title, const Run& run)
{
    std::printf("%-18s %.3f s, peak %.2f mm/s, %ld periods, longest planner call %.3f ms, while moving %.3f ms, "
                "between two periods %.3f ms\n",
                title, run.result.time, run.result.path.v, run.result.steps, run.longest * 1000,
                run.longestMoving * 1000, run.longestGap * 1000);
}

// One program: true when it met its target.
bool Measure(const char* name, const std::string& program, double length, double scale, bool* failed)
{
    // At the speed limit between the two ramps, or a ramp up and down
    // where the path is too short to reach it.
    const double A = gSettings.motionMaxAcceleration, D = gSettings.motionMaxDeceleration;
    double v = gSettings.motionMaxSpeed;
    if (length < v * v / (2 * A) + v * v / (2 * D))
        v = std::sqrt(2 * length * A * D / (A + D));
    const double optimal = length / v + v / (2 * A) + v / (2 * D);
    const Run alone = RunOnce(program, false);
    const Run machine = RunOnce(program, true);
    std::printf("\n%s, %.1f mm\n", name, length);
    if (alone.result.exitCode != 0 || machine.result.exitCode != 0) {
        std::fprintf(stderr, "run failed: %s%s\n", alone.result.error.c_str(), machine.result.error.c_str());
        *failed = true;
        return false;
    }
    std::printf("time-optimal       %.3f s\n", optimal);
    Print("planner alone", alone);
    Print("machine run", machine);
    const double ratio = machine.result.time / optimal;
    const bool met = ratio <= 1.01 * scale;
    std::printf("machine vs optimal %.4f (target 1.01)%s\n", ratio, MissedMark(met));
    std::printf("planner vs optimal %.4f\n", alone.result.time / optimal);
    const bool callMet = machine.longestGap * 1000 <= kMovingGapTargetMs * scale;
    std::printf("machine run's longest work between two periods while moving %.3f ms (target %.0f ms)%s\n",
                machine.longestGap * 1000, kMovingGapTargetMs, MissedMark(callMet));
    const double start = machine.result.firstMotionWall;
    const bool startMet = start >= 0 && start <= kFirstMotionTarget * scale;
    std::printf("machine run's start to the first motion %.3f s (target %.1f s)%s\n", start, kFirstMotionTarget,
                MissedMark(startMet));
    return met && callMet && startMet;
}
} // namespace

int main(int argc, char** argv)
{
    int lines = 20000;
    int pieces = 4000;
    int longLines = 70000;
    int finePieces = 40000;
    double scale = 1;
    BenchOptions options;
    options.Count("--lines", 10, 10000000, lines).Count("--pieces", 10, 10000000, pieces)
        .Count("--long-lines", 10, 10000000, longLines).Count("--fine-pieces", 10, 5000000, finePieces)
        .Scale("--target-scale", scale);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--planner" && std::string(argv[i + 1]) == "v2") {
            gSecondPlanner = true;
            for (int k = i; k + 2 < argc + 1; ++k)
                argv[k] = k + 2 < argc ? argv[k + 2] : nullptr;
            argc -= 2;
            break;
        }
    }
    if (!options.Parse(argc, argv,
                       "dense_bench [--planner v2] [--lines N] [--pieces N] [--long-lines N] [--fine-pieces N] [--target-scale F]"))
        return 2;

    PlannerDriver::LoadDefaultSettings();
    for (int i = 0; i < 9; ++i) {
        gSettings.motionLimitNegAct[i] = gSettings.motionLimitPosAct[i] = 0;
        gSettings.motorLimitNegAct[i] = gSettings.motorLimitPosAct[i] = 0;
    }
    RelaxedStore(gSettings.singleStepEnabled, 0);
    Interpreter::InitCodeTables();
    gInterpreter.Setup(nullptr, nullptr, nullptr);
    Interpreter::ApplyRunOptions(gInterpreter.tables, 0);

    bool failed = false;
    bool met = Measure("collinear lines of 0.01 mm along X at F3000", Collinear(lines, 0.01), lines * 0.01, scale,
                       &failed);
    met = Measure("diagonal pieces of 0.05 mm, 0.3 um off, at F2400", Diagonal(pieces, 0.05, 0.0003), pieces * 0.05,
                  scale, &failed) &&
          met;
    met = Measure("long collinear lines of 0.01 mm along X at F3000", Collinear(longLines, 0.01), longLines * 0.01,
                  scale, &failed) &&
          met;
    const double fineLength = 150.0 * finePieces / 40000;
    met = Measure("fine collinear pieces of 0.00375 mm along X at F3000", Collinear(finePieces, fineLength / finePieces),
                  fineLength, scale, &failed) &&
          met;
    met = Measure("fine collinear pieces of 0.001875 mm along X at F3000",
                  Collinear(2 * finePieces, fineLength / (2 * finePieces)), fineLength, scale, &failed) &&
          met;
    return failed || !met ? 1 : 0;
}

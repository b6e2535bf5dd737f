// Planner speed against the machine: generates a program of (by default)
// 200000 moves of 0.5 to 5 mm - blended lines, arcs, runs of collinear lines
// and rapids - runs it through interpreter, ring and planner in simulated
// time and prints the machine time, the wall time spent in the planner's
// SwitchState and their ratio (how many times faster than the machine the
// planner is on one core).
//
// The same program, and a line of 200 s at 1/s, then run through the
// motor-space planner, directly and under an H-bot coupling (motor limits
// equal to the path limits); the program also through both planners without
// path limits (the motors' limits only). Every run also prints each motor's peak speed,
// acceleration and deceleration over its limit (the largest of the nine, and
// which motor it is),
// how far the end lies from the programmed end, the allocations made inside
// SwitchState and the process's peak memory; the second planner's runs
// their time against the first planner's, the line its time against the
// shortest time the limits allow.
//
// With --step-pauses every line is followed by a single step's pause (single
// step off, so that none stops), as the lines of a machine run are.
//
//   planner_bench [--moves N] [--cycle SECONDS] [--step-pauses]

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "AllocationCount.h"
#include "GeneratedProgram.h"
#include "PlannerDriver.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "kinematics/KinematicsBase.h"
#include "kinematics/KinematicsModels.h"
#include "kinematics/Kinematics_Trivial.h"
#include "motion/MotionInterpKin.h"
#include "settings/SettingsStruct.h"

namespace
{
// Every line followed by a single step's pause (--step-pauses).
bool gStepPauses = false;

double PeakMemoryMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// The checks every run prints after its figures: motor peaks over their
// limits, the distance of the end from the programmed end (in axis
// coordinates), the allocations inside SwitchState and the peak memory.
void PrintChecks(const PlannerDriver::RunResult& r, double endX, double endY, long allocations)
{
    double v = 0, a = 0, d = 0;
    int worstV = 0, worstA = 0, worstD = 0;
    auto keep = [](double ratio, int k, double* best, int* worst) {
        if (ratio > *best) {
            *best = ratio;
            *worst = k;
        }
    };
    for (int k = 0; k < 9; ++k) {
        const PlannerDriver::Peaks& p = r.axis[k];
        if (gSettings.motorMaxSpeed[k] > 0)
            keep(p.v / gSettings.motorMaxSpeed[k], k, &v, &worstV);
        if (gSettings.motorMaxAcceleration[k] > 0)
            keep(p.a / gSettings.motorMaxAcceleration[k], k, &a, &worstA);
        if (gSettings.motorMaxDeceleration[k] > 0)
            keep(p.d / gSettings.motorMaxDeceleration[k], k, &d, &worstD);
    }
    double axes[9];
    if (!KinematicsForward(r.end.axis, axes))
        std::memcpy(axes, r.end.axis, sizeof axes);
    double error = std::hypot(axes[0] - endX, axes[1] - endY);
    for (int k = 2; k < 9; ++k)
        error = std::fmax(error, std::fabs(axes[k]));
    std::printf("motor peaks      v %.6f a %.6f d %.6f of their limits\n", v, a, d);
    std::printf("worst motors     v %d a %d d %d\n", worstV, worstA, worstD);
    std::printf("end error        %.3g\n", error);
    std::printf("allocations      %ld inside SwitchState\n", allocations);
    std::printf("peak memory      %.1f MB\n", PeakMemoryMB());
}

// One run of a planner over a program, with the figures of the first run.
PlannerDriver::RunResult RunAndPrint(const char* title, const std::string& program, int moves, MotionInterp& planner,
                                     double endX, double endY, bool header)
{
    AllocationCount::CountingPlanner counting(planner);
    PlannerDriver::RunOptions options;
    options.planner = &counting;
    options.stepPauses = gStepPauses;
    AllocationCount::allocations = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const PlannerDriver::RunResult r = PlannerDriver::RunText(program, options);
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long allocations = AllocationCount::allocations.load();
    if (header)
        std::printf("\n%s\n", title);
    if (r.exitCode != 0) {
        std::fprintf(stderr, "run failed: %s\n", r.error.c_str());
        return r;
    }
    std::printf("moves            %d\n", moves);
    std::printf("cycle time       %.6f s\n", r.cycleTime);
    std::printf("periods          %ld\n", r.steps);
    std::printf("machine time     %.3f s\n", r.time);
    std::printf("planner wall     %.3f s (%ld SwitchState calls)\n", r.wall, r.switchCalls);
    std::printf("per period       %.1f ns\n", r.steps > 0 ? r.wall / r.steps * 1e9 : 0.0);
    std::printf("ratio            %.0f\n", r.wall > 0 ? r.time / r.wall : 0.0);
    std::printf("whole run        %.3f s (interpreter and recording included)\n", total);
    PrintChecks(r, endX, endY, allocations);
    return r;
}
} // namespace

int main(int argc, char** argv)
{
    int moves = 200000;
    double cycle = 0.001;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--moves") == 0 && i + 1 < argc)
            moves = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--cycle") == 0 && i + 1 < argc)
            cycle = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--step-pauses") == 0)
            gStepPauses = true;
        else {
            std::fprintf(stderr, "usage: planner_bench [--moves N] [--cycle SECONDS] [--step-pauses]\n");
            return 2;
        }
    }

    PlannerDriver::LoadDefaultSettings();
    gSettings.cycleTime = cycle;
    for (int i = 0; i < 9; ++i) {
        gSettings.motionLimitNegAct[i] = gSettings.motionLimitPosAct[i] = 0;
        gSettings.motorLimitNegAct[i] = gSettings.motorLimitPosAct[i] = 0;
    }
    Interpreter::InitCodeTables();
    gInterpreter.Setup(nullptr, nullptr, nullptr);
    Interpreter::ApplyRunOptions(gInterpreter.tables, 0);

    // The same program on every run.
    PlannerDriver::GeneratedProgram generated(4711);
    const std::string program = generated.Make(moves);
    const double endX = generated.endX, endY = generated.endY;
    ReplaceKinematics(new Kinematics_Trivial);
    int failed = 0;

    // The first planner.
    double firstTime = 0;
    {
        MotionInterpTrivial v1;
        const PlannerDriver::RunResult r =
            RunAndPrint("first planner, generated program", program, moves, v1, endX, endY, false);
        if (r.exitCode != 0)
            return 1;
        firstTime = r.time;
    }

    const std::string line = "G21 G90 G17\nG1 X200 F60\nM30\n";
    // The shortest time of the line: 200 at 1/s with both ramps.
    const double A = gSettings.motionMaxAcceleration, Dd = gSettings.motionMaxDeceleration;
    const double lineBound = 200.0 / 1.0 + 1.0 / (2 * A) + 1.0 / (2 * Dd);
    {
        MotionInterpTrivial v1;
        const PlannerDriver::RunResult r = RunAndPrint("first planner, line of 200 s", line, 1, v1, 200, 0, true);
        failed |= r.exitCode;
        std::printf("time vs bound    %.6f (bound %.3f s)\n", r.time / lineBound, lineBound);
    }

    // The second planner; one heap object serves every run.
    auto v2 = std::make_unique<MotionInterpKin>();
    PlannerDriver::RunResult r =
        RunAndPrint("motor-space planner, generated program", program, moves, *v2, endX, endY, true);
    failed |= r.exitCode;
    std::printf("time vs first    %.6f\n", r.time / firstTime);
    r = RunAndPrint("motor-space planner, line of 200 s", line, 1, *v2, 200, 0, true);
    failed |= r.exitCode;
    std::printf("time vs bound    %.6f (bound %.3f s)\n", r.time / lineBound, lineBound);

    // Without path limits (0: none) the axes' limits alone bound both
    // planners.
    {
        const double a = gSettings.motionMaxAcceleration, d = gSettings.motionMaxDeceleration;
        gSettings.motionMaxAcceleration = gSettings.motionMaxDeceleration = 0;
        MotionInterpTrivial v1;
        const PlannerDriver::RunResult first = RunAndPrint("first planner without path limits, generated program",
                                                           program, moves, v1, endX, endY, true);
        failed |= first.exitCode;
        r = RunAndPrint("motor-space planner without path limits, generated program", program, moves, *v2, endX,
                        endY, true);
        failed |= r.exitCode;
        std::printf("time vs first    %.6f (the first without path limits)\n",
                    first.time > 0 ? r.time / first.time : 0.0);
        gSettings.motionMaxAcceleration = a;
        gSettings.motionMaxDeceleration = d;
    }

    // The same under an H-bot coupling: motors 0 and 1 drive X and Y
    // together, each within its own limits (those of the path).
    ReplaceKinematics(new Kinematics_HBot);
    r = RunAndPrint("motor-space planner under an H-bot, generated program", program, moves, *v2, endX, endY, true);
    failed |= r.exitCode;
    std::printf("time vs first    %.6f\n", r.time / firstTime);
    r = RunAndPrint("motor-space planner under an H-bot, line of 200 s", line, 1, *v2, 200, 0, true);
    failed |= r.exitCode;
    std::printf("time vs bound    %.6f (bound %.3f s)\n", r.time / lineBound, lineBound);
    v2.reset();
    ReplaceKinematics(nullptr);
    if (failed != 0)
        return 1;
    return 0;
}

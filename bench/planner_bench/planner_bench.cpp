// Planner speed against the machine: generates a program of (by default)
// 200000 moves of 0.5 to 5 mm - blended lines, arcs, runs of collinear lines
// and rapids - runs it through interpreter, ring and planner in simulated
// time and prints the machine time, the wall time spent in the planner's
// SwitchState and their ratio (how many times faster than the machine the
// planner is on one core).
//
//   planner_bench [--moves N] [--cycle SECONDS]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PlannerDriver.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "settings/SettingsStruct.h"

namespace
{
// A small deterministic generator (the same program on every run).
unsigned Next(unsigned& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

double Unit(unsigned& state)
{
    return (Next(state) % 1000000) / 1000000.0;
}

std::string Generate(int moves)
{
    std::string text = "G21 G90 G64 G17\n";
    text.reserve(static_cast<size_t>(moves) * 40);
    unsigned seed = 4711;
    double x = 0, y = 0, heading = 0;
    char line[160];
    int made = 0;
    while (made < moves) {
        const double pick = Unit(seed);
        const double len = 0.5 + 4.5 * Unit(seed);
        heading += (Unit(seed) - 0.5) * 1.2;
        // Stay within a 200 mm square: turn back towards the middle.
        if (std::hypot(x, y) > 80)
            heading = std::atan2(-y, -x);
        const int feed = 600 + static_cast<int>(Unit(seed) * 2400);
        if (pick < 0.05) {
            x += len * std::cos(heading);
            y += len * std::sin(heading);
            std::snprintf(line, sizeof(line), "G0 X%.4f Y%.4f\n", x, y);
            text += line;
            ++made;
        } else if (pick < 0.3) {
            // An arc of 0.5 to 5 mm length, turning left or right.
            const double r = 1 + 4 * Unit(seed);
            const double sweep = std::fmin(len / r, 2.5) * (Unit(seed) < 0.5 ? 1 : -1);
            const double side = sweep > 0 ? 1 : -1;
            const double cx = x - side * r * std::sin(heading), cy = y + side * r * std::cos(heading);
            const double a0 = std::atan2(y - cy, x - cx);
            const double ex = cx + r * std::cos(a0 + sweep), ey = cy + r * std::sin(a0 + sweep);
            std::snprintf(line, sizeof(line), "G%d X%.4f Y%.4f I%.4f J%.4f F%d\n", sweep > 0 ? 3 : 2, ex, ey,
                          cx - x, cy - y, feed);
            text += line;
            x = ex;
            y = ey;
            heading += sweep;
            ++made;
        } else if (pick < 0.45) {
            // A run of collinear lines.
            const int n = 2 + static_cast<int>(Unit(seed) * 6);
            for (int k = 0; k < n && made < moves; ++k, ++made) {
                x += len * std::cos(heading);
                y += len * std::sin(heading);
                std::snprintf(line, sizeof(line), "G1 X%.4f Y%.4f F%d\n", x, y, feed);
                text += line;
            }
        } else {
            x += len * std::cos(heading);
            y += len * std::sin(heading);
            std::snprintf(line, sizeof(line), "G1 X%.4f Y%.4f F%d\n", x, y, feed);
            text += line;
            ++made;
        }
    }
    return text + "M30\n";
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
        else {
            std::fprintf(stderr, "usage: planner_bench [--moves N] [--cycle SECONDS]\n");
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

    const std::string program = Generate(moves);
    const auto t0 = std::chrono::steady_clock::now();
    const PlannerDriver::RunResult r = PlannerDriver::RunText(program, PlannerDriver::RunOptions());
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r.exitCode != 0) {
        std::fprintf(stderr, "run failed: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("moves            %d\n", moves);
    std::printf("cycle time       %.6f s\n", cycle);
    std::printf("periods          %ld\n", r.steps);
    std::printf("machine time     %.3f s\n", r.time);
    std::printf("planner wall     %.3f s (%ld SwitchState calls)\n", r.wall, r.switchCalls);
    std::printf("per period       %.1f ns\n", r.steps > 0 ? r.wall / r.steps * 1e9 : 0.0);
    std::printf("ratio            %.0f\n", r.wall > 0 ? r.time / r.wall : 0.0);
    std::printf("whole run        %.3f s (interpreter and recording included)\n", total);
    return 0;
}

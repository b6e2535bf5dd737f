#pragma once
// The benchmark programs: a deterministic generator of long G-code programs,
// shared by the interpreter and the preview benchmarks.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace BenchProgram
{

// A small deterministic generator (the same program on every run).
inline unsigned Next(unsigned& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// `lines` lines: mostly G1 moves with changing X and Y, arcPercent of them G2
// half circles, paramPercent numbered-parameter assignments.
inline std::string Generate(int lines, int arcPercent, int paramPercent)
{
    std::string text;
    text.reserve((size_t)lines * 24);
    text += "G21 G90 G17 F1000\n";
    unsigned seed = 12345;
    double x = 0, y = 0;
    char buffer[128];
    for (int i = 1; i < lines - 1; ++i) {
        const unsigned pick = Next(seed) % 100;
        if ((int)pick < paramPercent) {
            std::snprintf(buffer, sizeof(buffer), "#%u=%u.%03u\n", 100 + pick, Next(seed) % 1000,
                          Next(seed) % 1000);
        } else if ((int)pick < paramPercent + arcPercent) {
            // A half circle of radius 1 to the point 2 further along X.
            std::snprintf(buffer, sizeof(buffer), "G2 X%.3f Y%.3f I1 J0\n", x + 2, y);
            x += 2;
        } else {
            x += (double)(Next(seed) % 2000) / 1000.0 - 0.9;
            y += (double)(Next(seed) % 2000) / 1000.0 - 1.0;
            std::snprintf(buffer, sizeof(buffer), "G1 X%.3f Y%.3f\n", x, y);
        }
        text += buffer;
    }
    text += "M2\n";
    return text;
}

// The program's shape from the command line: --lines N, --arcs PERCENT,
// --params PERCENT (defaults one million lines, 10 % arcs, 5 % parameters).
struct Options
{
    int lines = 1000000;
    int arcs = 10;
    int params = 5;

    // Takes the option and its value; false when the name is none of these.
    bool Take(const char* name, const char* value)
    {
        if (std::strcmp(name, "--lines") == 0)
            lines = std::atoi(value) < 3 ? 3 : std::atoi(value);
        else if (std::strcmp(name, "--arcs") == 0)
            arcs = std::atoi(value);
        else if (std::strcmp(name, "--params") == 0)
            params = std::atoi(value);
        else
            return false;
        return true;
    }
    std::string Generate() const { return BenchProgram::Generate(lines, arcs, params); }
};

} // namespace BenchProgram

// Gerber files made to be slow: macro arithmetic on many variables and
// modifiers, and regions of very many vertices.
//
//   gerber_bench [--runs N] [--vertices N] [--comb N] [--target-scale F]
//
// --runs sets the runs of each case (3); --target-scale multiplies the
// targets (0: targets no run meets). Prints per case the best and the mean
// time of the runs; a mean that misses its target is marked "MISSED", and
// the exit code is 1 when a target is missed or a case fails; 2 for a
// command line it does not take.
//
// macro_variable_10000: a macro that assigns $10000 and then evaluates 40
//   statements of circles from expressions, parsed from text; target below
//   0.05 s.
// macro_statements_2000: the same with 2,000 statements; target below 0.5 s.
// macro_modifiers_9999: one AD with 9,999 modifiers and a macro of 40
//   statements naming the last of them; target below 0.1 s.
// region_circle: one region of --vertices (default 1,000,000) points on a
//   circle of 100 mm radius with a radial ripple of 0.01 mm, parsed and
//   grown by 0.1 mm into its outline; target below 5 s.
// region_comb: one region of --comb (default 100,000; 0 leaves it out)
//   points, a comb of teeth 1 mm high that no thinning can simplify, grown
//   into its outline; printed for reference.
//
// Run it in an optimised build without sanitizers (see bench/CMakeLists.txt).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "BenchOptions.h"
#include "import/Gerber2GCode.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

std::string MacroText(int statements, const char* variable, const std::string& modifiers)
{
    std::string text = "%FSLAX46Y46*%%MOMM*%%AMSLOW*";
    if (std::strcmp(variable, "$10000") == 0)
        text += "$10000=1*";
    for (int k = 0; k < statements; ++k)
        text += "1,1," + std::string(variable) + "x0.5+" + std::to_string(k % 7) + ",0,0*";
    return text + "%%ADD10SLOW" + modifiers + "*%M02*";
}

std::string RegionText(int vertices, bool comb)
{
    std::string text = "%FSLAX46Y46*%%MOMM*%G36*";
    char block[64];
    for (int k = 0; k <= vertices; ++k) {
        double x, y;
        if (comb) {
            // teeth of 0.02 mm wide, 1 mm high, along X; closed below
            const int tooth = k / 4, corner = k % 4;
            x = tooth * 0.04 + (corner >= 2 ? 0.02 : 0);
            y = corner == 1 || corner == 2 ? 1 : 0;
            if (k == vertices) {
                x = 0;
                y = -1;
            }
        } else {
            const double a = 2 * 3.141592653589793 * k / vertices;
            const double r = 100 + 0.01 * std::sin(a * 5000);
            x = r * std::cos(a);
            y = r * std::sin(a);
        }
        std::snprintf(block, sizeof block, "X%lldY%lldD0%d*\n", std::llround(x * 1e6), std::llround(y * 1e6),
                      k == 0 ? 2 : 1);
        text += block;
    }
    return text + "G37*M02*";
}

// False when a run fails or the mean misses the target (target times scale;
// a target of 0 is none).
bool Measure(const char* name, int runs, double target, double scale, const std::function<bool()>& run)
{
    double best = 1e9, sum = 0;
    for (int k = 0; k < runs; ++k) {
        const auto t0 = Clock::now();
        if (!run()) {
            std::printf("%s: FAILED\n", name);
            return false;
        }
        const double s = Seconds(t0, Clock::now());
        best = std::min(best, s);
        sum += s;
    }
    if (target <= 0) {
        std::printf("%s: best %.3f s, mean %.3f s\n", name, best, sum / runs);
        return true;
    }
    const bool met = sum / runs < target * scale;
    std::printf("%s: best %.3f s, mean %.3f s (target below %.2f s)%s\n", name, best, sum / runs, target * scale,
                MissedMark(met));
    return met;
}

bool Parse(const std::string& text)
{
    Interpreter::LineListCls program;
    Gerber2GCode gerber;
    gerber.SetOutput(&program);
    return gerber.ParseFileBytes(text.data(), text.size()) && !gerber.apertures.empty();
}

bool Outline(const std::string& text)
{
    Interpreter::LineListCls program;
    Gerber2GCode gerber;
    gerber.SetOutput(&program);
    if (!gerber.ParseFileBytes(text.data(), text.size()))
        return false;
    ClipperLib::Paths out;
    return gerber.BuildOutline(true, true, true, 0.1, true, 0, 1, out) && !out.empty();
}
} // namespace

int main(int argc, char** argv)
{
    int runs = 3, vertices = 1000000, combVertices = 100000;
    double scale = 1.0;
    BenchOptions options;
    options.Count("--runs", 1, 1000, runs)
        .Count("--vertices", 4, 5000000, vertices)
        .Count("--comb", 0, 5000000, combVertices)
        .Scale("--target-scale", scale);
    if (!options.Parse(argc, argv,
                       "gerber_bench [--runs 1..1000] [--vertices 4..5000000] [--comb 0..5000000] [--target-scale F]"))
        return 2;
    gSettings.curveTolerance = 0.05;
    const std::string variable = MacroText(40, "$10000", ""), statements = MacroText(2000, "$10000", "");
    std::string modifiers = ",";
    for (int k = 1; k <= 9999; ++k)
        modifiers += (k > 1 ? "X" : "") + std::to_string(k % 10) + ".5";
    const std::string many = MacroText(40, "$9999", modifiers);
    bool ok = Measure("macro_variable_10000", runs, 0.05, scale, [&] { return Parse(variable); });
    ok = Measure("macro_statements_2000", runs, 0.5, scale, [&] { return Parse(statements); }) && ok;
    ok = Measure("macro_modifiers_9999", runs, 0.1, scale, [&] { return Parse(many); }) && ok;
    const std::string circle = RegionText(vertices, false);
    ok = Measure("region_circle", runs, 5, scale, [&] { return Outline(circle); }) && ok;
    if (combVertices > 0) {
        const std::string comb = RegionText(combVertices, true);
        ok = Measure("region_comb", 1, 0, scale, [&] { return Outline(comb); }) && ok;
    }
    return ok ? 0 : 1;
}

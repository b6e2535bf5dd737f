// The import writer's placement and emission of many paths.
//
//   import_bench [--runs N] [--paths N] [--dxf N] [--hpgl N] [--boards 0|1] [--target-scale F]
//
// order_100k: 100,000 random two-point paths in one layer (a square of
// 1000 mm, seeded) through Prepare (nearest-neighbour ordering with reversal,
// joining), then the header, the layer and the footer into a program text.
// Prints the best and mean times of the runs for Prepare and for the whole
// road to program text. Targets: Prepare below 0.3 s, program text below
// 1.5 s.
//
// gerber_protel: the top copper of a real two-layer board (the Gerber viewer
// package's example SE_SG_IF_V2.GTL, 9,362 objects) converted with one
// isolation pass and copper clearing (tools 0.2 mm, border 1 mm) into a
// program text; gerber_protel_bottom the same board's bottom copper
// (SE_SG_IF_V2.GBL). Prints wall and processor times; target: below 1 s of
// processor time (best run).
//
// dxf_100k: a generated DXF text of 100,000 LINEs in random places (about
// 7 MB) read and written as a program text; target below 2 s.
// hpgl_2mb: 80,000 pen-down strokes on one line of about 2 MB read and
// written as a program text; target below 1.5 s.
//
// Each time target holds the mean of the runs (--runs, 5), except where
// said. --paths, --dxf and --hpgl set the paths, LINEs and strokes (the
// names of the cases are those of the default sizes), --boards 0 leaves the
// two boards out, and --target-scale multiplies the targets (0: targets no
// run meets). A figure that misses its target is marked "MISSED"; the exit
// code is 1 when a target is missed or a board does not convert, 2 for a
// command line it does not take.
//
// Run it in an optimised build without sanitizers (see
// bench/CMakeLists.txt).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

#include "BenchOptions.h"
#include "import/Dxf2GCode.h"
#include "import/GCodeImportWriter.h"
#include "import/Gerber2GCode.h"
#include "import/HPGL2GCode.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

std::string DxfText(int count)
{
    std::mt19937 random(100000);
    std::uniform_real_distribution<double> coord(0, 1000);
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    char entity[256];
    for (int i = 0; i < count; ++i) {
        std::snprintf(entity, sizeof entity,
                      "0\nLINE\n8\nLayer%d\n10\n%.6f\n20\n%.6f\n30\n0.0\n11\n%.6f\n21\n%.6f\n31\n0.0\n",
                      i % 4, coord(random), coord(random), coord(random), coord(random));
        text += entity;
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

std::string HpglText(int count)
{
    std::mt19937 random(80000);
    std::uniform_int_distribution<int> coord(0, 40000);
    std::string text = "IN;SP1;";
    char stroke[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(stroke, sizeof stroke, "PU%d,%d;PD%d,%d;", coord(random), coord(random), coord(random),
                      coord(random));
        text += stroke;
    }
    return text;
}

// Reads text with read and writes the program, runs times; prints the times.
// False when the mean misses the target.
template <typename Read>
bool Measure(const char* name, const std::string& text, int runs, double target, Read read)
{
    double best = 1e9, sum = 0;
    size_t lines = 0;
    for (int run = 0; run < runs; ++run) {
        ImportCADOptions options;
        options.Mode = 0;
        options.CutHeight = -1;
        options.FeedSpeed = 1000;
        options.PlungeSpeed = 100;
        Interpreter::LineListCls program;
        const auto t0 = Clock::now();
        read(text, options, program);
        program.BuildIndex();
        const auto t1 = Clock::now();
        lines = (size_t)program.GetLineCount();
        best = std::min(best, Seconds(t0, t1));
        sum += Seconds(t0, t1);
    }
    const bool met = sum / runs < target;
    std::printf("%s (%.1f MB) program text: best %.3f s, mean %.3f s (target below %.1f s), %zu lines%s\n", name,
                (double)text.size() / 1e6, best, sum / runs, target, lines, MissedMark(met));
    return met;
}
// Processor time of the whole process (the conversion runs on this thread).
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// False when the board does not convert or the best processor time misses
// the target.
bool GerberProtel(const char* name, const char* file, int runs, double target)
{
    ImportGerberOptions options;
    options.FileName = file;
    options.CutModeIsolation = true;
    options.CutModeToolDiameter = 0.2;
    options.ClearCopperEnabled = true;
    options.ClearCopperToolDiameter = 0.2;
    options.ClearCopperBorder = 1;
    double best = 1e9, sum = 0, cpuBest = 1e9, cpuSum = 0;
    size_t lines = 0;
    for (int run = 0; run < runs; ++run) {
        Interpreter::LineListCls program;
        const auto t0 = Clock::now();
        const double c0 = CpuSeconds();
        Gerber2GCode gerber;
        if (gerber.Generate(options, program) != 1) {
            std::printf("%s: %s did not convert\n", name, file);
            return false;
        }
        program.BuildIndex();
        const double c1 = CpuSeconds();
        const auto t1 = Clock::now();
        lines = (size_t)program.GetLineCount();
        best = std::min(best, Seconds(t0, t1));
        sum += Seconds(t0, t1);
        cpuBest = std::min(cpuBest, c1 - c0);
        cpuSum += c1 - c0;
    }
    const bool met = cpuBest < target;
    std::printf("%s: best %.3f s, mean %.3f s; processor best %.3f s, mean %.3f s (target below %g s), %zu lines%s\n",
                name, best, sum / runs, cpuBest, cpuSum / runs, target, lines, MissedMark(met));
    return met;
}
} // namespace

int main(int argc, char** argv)
{
    int runs = 5, paths = 100000, dxfLines = 100000, hpglStrokes = 80000, boards = 1;
    double scale = 1.0;
    BenchOptions options;
    options.Count("--runs", 1, 1000, runs)
        .Count("--paths", 1, 10000000, paths)
        .Count("--dxf", 1, 10000000, dxfLines)
        .Count("--hpgl", 1, 10000000, hpglStrokes)
        .Count("--boards", 0, 1, boards)
        .Scale("--target-scale", scale);
    if (!options.Parse(argc, argv,
                       "import_bench [--runs 1..1000] [--paths N] [--dxf N] [--hpgl N] [--boards 0|1] "
                       "[--target-scale F]"))
        return 2;
    gSettings.curveTolerance = 0.05;
    double prepareBest = 1e9, prepareSum = 0, totalBest = 1e9, totalSum = 0;
    size_t lines = 0;
    for (int run = 0; run < runs; ++run) {
        std::mt19937 random(100000);
        std::uniform_real_distribution<double> coord(0, 1000);
        GCode_ImportWriter writer;
        ImportLayer* layer = writer.GetLayer("bench");
        for (int i = 0; i < paths; ++i) {
            auto* path = new ImportPath();
            path->AddPoint(coord(random), coord(random), 0, 0);
            path->AddPoint(coord(random), coord(random), 0, 0);
            layer->AddPath(path);
        }
        writer.Mode = 1;
        writer.SafeHeight = 5;
        Interpreter::LineListCls program;
        const auto t0 = Clock::now();
        writer.Prepare();
        const auto t1 = Clock::now();
        writer.SetOutput(&program);
        writer.Header();
        writer.WriteLayer("bench", 0);
        writer.Footer();
        program.BuildIndex();
        const auto t2 = Clock::now();
        lines = (size_t)program.GetLineCount();
        prepareBest = std::min(prepareBest, Seconds(t0, t1));
        prepareSum += Seconds(t0, t1);
        totalBest = std::min(totalBest, Seconds(t0, t2));
        totalSum += Seconds(t0, t2);
    }
    const double prepareTarget = 0.3 * scale, textTarget = 1.5 * scale;
    bool ok = prepareSum / runs < prepareTarget;
    std::printf("order_100k prepare: best %.3f s, mean %.3f s (target below %g s)%s\n", prepareBest,
                prepareSum / runs, prepareTarget, MissedMark(ok));
    const bool textMet = totalSum / runs < textTarget;
    ok = ok && textMet;
    std::printf("order_100k program text: best %.3f s, mean %.3f s (target below %g s), %zu lines%s\n", totalBest,
                totalSum / runs, textTarget, lines, MissedMark(textMet));
    if (boards != 0) {
        ok = GerberProtel("gerber_protel", "/usr/share/doc/gerbv/examples/protel-pnp/SE_SG_IF_V2.GTL", runs,
                          1.0 * scale) && ok;
        ok = GerberProtel("gerber_protel_bottom", "/usr/share/doc/gerbv/examples/protel-pnp/SE_SG_IF_V2.GBL", runs,
                          1.0 * scale) && ok;
    }
    const auto dxf = [](const std::string& t, const ImportCADOptions& o, Interpreter::LineListCls& p) {
        Dxf2GCode reader;
        reader.ReadText(t.data(), t.size());
        reader.Generate(o, p);
    };
    ok = Measure("dxf_100k", DxfText(dxfLines), runs, 2.0 * scale, dxf) && ok;
    const auto hpgl = [](const std::string& t, const ImportCADOptions& o, Interpreter::LineListCls& p) {
        HPGL2GCode reader;
        reader.ParseText(t.data(), t.size());
        reader.Generate(o, p);
    };
    ok = Measure("hpgl_2mb", HpglText(hpglStrokes), runs, 1.5 * scale, hpgl) && ok;
    return ok ? 0 : 1;
}

// The import writer's placement and emission of many paths.
//
//   import_bench [--runs N]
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
// Run it in an optimised build without sanitizers (see
// bench/CMakeLists.txt).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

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

std::string DxfText()
{
    std::mt19937 random(100000);
    std::uniform_real_distribution<double> coord(0, 1000);
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    char entity[256];
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(entity, sizeof entity,
                      "0\nLINE\n8\nLayer%d\n10\n%.6f\n20\n%.6f\n30\n0.0\n11\n%.6f\n21\n%.6f\n31\n0.0\n",
                      i % 4, coord(random), coord(random), coord(random), coord(random));
        text += entity;
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

std::string HpglText()
{
    std::mt19937 random(80000);
    std::uniform_int_distribution<int> coord(0, 40000);
    std::string text = "IN;SP1;";
    char stroke[64];
    for (int i = 0; i < 80000; ++i) {
        std::snprintf(stroke, sizeof stroke, "PU%d,%d;PD%d,%d;", coord(random), coord(random), coord(random),
                      coord(random));
        text += stroke;
    }
    return text;
}

// Reads text with read and writes the program, runs times; prints the times.
template <typename Read>
void Measure(const char* name, const std::string& text, int runs, double target, Read read)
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
    std::printf("%s (%.1f MB) program text: best %.3f s, mean %.3f s (target below %.1f s), %zu lines\n", name,
                (double)text.size() / 1e6, best, sum / runs, target, lines);
}
// Processor time of the whole process (the conversion runs on this thread).
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

void GerberProtel(const char* name, const char* file, int runs)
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
            return;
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
    std::printf("%s: best %.3f s, mean %.3f s; processor best %.3f s, mean %.3f s (target below 1 s), %zu lines\n",
                name, best, sum / runs, cpuBest, cpuSum / runs, lines);
}
} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1 || runs > 1000) {
                std::fprintf(stderr, "import_bench: --runs needs 1 to 1000\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: import_bench [--runs N]\n");
            return 2;
        }
    }
    gSettings.curveTolerance = 0.05;
    double prepareBest = 1e9, prepareSum = 0, totalBest = 1e9, totalSum = 0;
    size_t lines = 0;
    for (int run = 0; run < runs; ++run) {
        std::mt19937 random(100000);
        std::uniform_real_distribution<double> coord(0, 1000);
        GCode_ImportWriter writer;
        ImportLayer* layer = writer.GetLayer("bench");
        for (int i = 0; i < 100000; ++i) {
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
    std::printf("order_100k prepare: best %.3f s, mean %.3f s (target below 0.3 s)\n", prepareBest,
                prepareSum / runs);
    std::printf("order_100k program text: best %.3f s, mean %.3f s (target below 1.5 s), %zu lines\n", totalBest,
                totalSum / runs, lines);
    GerberProtel("gerber_protel", "/usr/share/doc/gerbv/examples/protel-pnp/SE_SG_IF_V2.GTL", runs);
    GerberProtel("gerber_protel_bottom", "/usr/share/doc/gerbv/examples/protel-pnp/SE_SG_IF_V2.GBL", runs);
    Measure("dxf_100k", DxfText(), runs, 2.0, [](const std::string& t, const ImportCADOptions& o, Interpreter::LineListCls& p) {
        Dxf2GCode dxf;
        dxf.ReadText(t.data(), t.size());
        dxf.Generate(o, p);
    });
    Measure("hpgl_2mb", HpglText(), runs, 1.5, [](const std::string& t, const ImportCADOptions& o, Interpreter::LineListCls& p) {
        HPGL2GCode hpgl;
        hpgl.ParseText(t.data(), t.size());
        hpgl.Generate(o, p);
    });
    return 0;
}

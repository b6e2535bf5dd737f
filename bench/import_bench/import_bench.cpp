// The import writer's placement and emission of many paths.
//
//   import_bench [--runs N]
//
// order_100k: 100,000 random two-point paths in one layer (a square of
// 1000 mm, seeded) through Prepare (nearest-neighbour ordering with reversal,
// joining), then the header, the layer and the footer into a program text.
// Prints the best and mean times of the runs for Prepare and for the whole
// road to program text. Targets: Prepare below 0.3 s, program text below
// 1.5 s. Run it in an optimised build without sanitizers (see
// bench/CMakeLists.txt).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "import/GCodeImportWriter.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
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
    return 0;
}

// Programs of many O-words: the preview pass (the subroutine scan and the
// run, as loading a program runs it) over
// - a program that defines N subroutines (by default 100,000) and then calls
//   each once, and
// - a program of N control blocks nested in one another ("if" inside "if").
// Prints the wall and thread CPU time of each pass, the CPU time against its
// target, and exits 1 when a target is missed (or a pass fails).
//
//   subs_bench [--subs N] [--nested N]
//
// Targets (optimised build, one core): each pass under 1.0 s of thread CPU
// time (on a quiet machine the wall time is the same; on a busy one it
// counts the waits for a core too).

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "BenchSettings.h"
#include "interp/LineList.h"
#include "preview/GCodeLoader.h"
#include "settings/SettingsStruct.h"

namespace
{
constexpr double kTargetSeconds = 1.0;

// CPU time of the calling thread, in seconds.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// N subroutines of one move each, then a call of each.
std::string Subroutines(int n)
{
    std::string text = "G21 G90 G17 F1000\n";
    text.reserve((size_t)n * 48);
    char line[96];
    for (int i = 1; i <= n; ++i) {
        std::snprintf(line, sizeof line, "O%d sub\nG1 X[#1] Y%d\nO%d endsub\n", i, i % 100, i);
        text += line;
    }
    for (int i = 1; i <= n; ++i) {
        std::snprintf(line, sizeof line, "O%d call [%d]\n", i, i % 50);
        text += line;
    }
    text += "M2\n";
    return text;
}

// N "if" blocks, each inside the one before, around one move.
std::string NestedBlocks(int n)
{
    std::string text = "G21 G90 G17 F1000\n";
    text.reserve((size_t)n * 28);
    char line[64];
    for (int i = 1; i <= n; ++i) {
        std::snprintf(line, sizeof line, "O%d if [1]\n", i);
        text += line;
    }
    text += "G1 X10 Y10\n";
    for (int i = n; i >= 1; --i) {
        std::snprintf(line, sizeof line, "O%d endif\n", i);
        text += line;
    }
    text += "M2\n";
    return text;
}

// One preview pass over the text; false when it fails or misses the target.
bool Measure(const char* name, const std::string& text)
{
    gProgram.Clear();
    gProgram.LoadFromMemory(text.c_str(), (int)text.size());
    auto loader = std::make_unique<GCode_Loader>();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    loader->RunPass();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool finished = loader->GetEndState() == 1;
    std::printf("%s: %d lines, preview pass %.3f s, thread CPU %.3f s (target < %.2f s)", name,
                gProgram.GetLineCount(), wall, cpu, kTargetSeconds);
    if (finished)
        std::printf(", %d vertices\n", loader->GetVertexCount());
    else
        std::printf(", ended with state %d: %s\n", loader->GetEndState(), loader->GetErrorText().toRawUTF8());
    loader.reset();
    gProgram.Clear();
    return finished && cpu < kTargetSeconds;
}
} // namespace

int main(int argc, char** argv)
{
    int subs = 100000;
    int nested = 100000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--subs") == 0 && value > 0)
            subs = value;
        else if (std::strcmp(argv[i], "--nested") == 0 && value > 0)
            nested = value;
        else {
            std::fprintf(stderr, "usage: subs_bench [--subs N] [--nested N]\n");
            return 2;
        }
    }
    BenchProgram::SetUpDefaults();
    gSettings.displayLineLimit = 0;
    gSettings.displayLoopLimit = 0;

    bool ok = Measure((std::to_string(subs) + " subroutines, each called once").c_str(), Subroutines(subs));
    ok = Measure((std::to_string(nested) + " nested blocks").c_str(), NestedBlocks(nested)) && ok;
    std::printf("%s\n", ok ? "all targets met" : "a target was missed");
    return ok ? 0 : 1;
}

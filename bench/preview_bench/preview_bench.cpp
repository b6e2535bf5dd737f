// Preview throughput: one preview pass over the generated program of the
// interpreter benchmark (by default one million lines, 10 % arcs), from the
// index rebuild to the finished state, against the same interpreter run with
// a path callback that only counts; then the same pass again with the same
// loader (the toolpath chunks of the first pass are kept); then the same for
// two move lines that nested repeat loops run 500,000 times each. Prints the
// wall and thread CPU times, the difference and the memory growth per vertex
// (heap, toolpath chunks and run blocks, allocator overhead included).
//
//   preview_bench [--lines N] [--arcs PERCENT] [--params PERCENT] [--busy THREADS]
//
// --busy starts that many threads that only spin while the passes run: the
// pass on a machine whose other cores are busy.
//
// Targets (optimised build, one core): the pass under 1.0 s of wall and of
// thread CPU time (also with four busy threads beside it), and under 0.35 s
// more than the counting run, with a memory growth under 64 bytes a vertex;
// the looped lines (a run a visit) under 0.5 s more than their counting run.

#include <malloc.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

#include "BenchSettings.h"
#include "ProgramGenerator.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/view3d/Comp_Sim.h"
#include "preview/GCodeLoader.h"

namespace
{
int CountPoint(void* user, int, const Position9*, int, double)
{
    ++*static_cast<long long*>(user);
    return 1;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of the calling thread, in seconds.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Threads that spin until stopped.
class BusyThreads
{
public:
    explicit BusyThreads(int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyThreads()
    {
        stop.store(true);
        for (std::thread& t : threads)
            t.join();
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The interpreter run of the preview with a path callback that only counts.
double CountingRun(long long* points)
{
    gProgram.BuildIndex();
    auto interp = std::make_unique<Interpreter::InterpCls>();
    interp->SetupFrom(&gProgram, gInterpreter);
    interp->SetRunContext(points, &CountPoint, std::max(gSettings.displayResolution, 0.001));
    Interpreter::ApplyRunOptions(interp->tables, 3);
    const auto start = std::chrono::steady_clock::now();
    const int result = Interpreter::RunProgram(*interp);
    const double seconds = Seconds(start);
    if (result != -1) {
        std::printf("counting run ended with code %d: %s\n", result, interp->GetErrorText().toRawUTF8());
        std::exit(1);
    }
    return seconds;
}

// One case: the counting run, then the preview pass. False when a target is
// missed (a target of 0 is none).
bool Measure(const char* name, const std::string& text, double passTarget, double overTarget, double heapTarget,
             bool walk = false)
{
    gProgram.Clear();
    gProgram.LoadFromMemory(text.c_str(), (int)text.size());
    long long points = 0;
    const double counting = CountingRun(&points);

    auto loader = std::make_unique<GCode_Loader>();
    const size_t before = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    loader->RunPass();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double pass = Seconds(start);
    const size_t after = HeapInUse();
    if (loader->GetEndState() != 1) {
        std::printf("%s: the pass ended with state %d: %s\n", name, loader->GetEndState(),
                    loader->GetErrorText().toRawUTF8());
        return false;
    }
    const int vertices = loader->GetVertexCount();
    // The vertex chunks and the run blocks are mapped outside the heap.
    const double chunkBytes = (double)loader->GetHeldBlockBytes();
    const double perVertex = vertices > 0 ? ((double)after - (double)before + chunkBytes) / vertices : 0;
    std::printf("%s: %d lines, %lld points, %d vertices\n", name, gProgram.GetLineCount(), points, vertices);
    std::printf("  counting run %.3f s, preview pass %.3f s (thread CPU %.3f s)", counting, pass, cpu);
    if (passTarget > 0)
        std::printf(" (target < %.2f s)", passTarget);
    std::printf(", %.3f s more (target < %.2f s)\n", pass - counting, overTarget);
    std::printf("  memory growth %.1f bytes a vertex", perVertex);
    if (heapTarget > 0)
        std::printf(" (target < %.0f)", heapTarget);
    std::printf("\n");

    // The same pass again: the chunks of the first are filled anew.
    const auto againStart = std::chrono::steady_clock::now();
    const double againCpuStart = ThreadCpuSeconds();
    loader->RunPass();
    const double againCpu = ThreadCpuSeconds() - againCpuStart;
    const double again = Seconds(againStart);
    std::printf("  the pass again %.3f s (thread CPU %.3f s)\n", again, againCpu);
    if (loader->GetEndState() != 1 || loader->GetVertexCount() != vertices) {
        std::printf("%s: the second pass ended with state %d and %d vertices\n", name, loader->GetEndState(),
                    loader->GetVertexCount());
        return false;
    }

    bool ok = (passTarget <= 0 || (pass < passTarget && cpu < passTarget && again < passTarget &&
                                   againCpu < passTarget)) &&
              pass - counting < overTarget && (heapTarget <= 0 || perVertex < heapTarget);
    if (walk) {
        // The simulation slider: 1000 evenly spaced values, without repaints.
        const int lines = gProgram.GetLineCount();
        int shown = 0;
        const auto walkStart = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i)
            shown += FindSimPlace(loader.get(), i / 999.0, lines).shown ? 1 : 0;
        const double walkMs = Seconds(walkStart) * 1000;
        std::printf("  slider walk: 1000 values %.2f ms (target < 10 ms), %d with a marker\n", walkMs, shown);
        ok = ok && walkMs < 10;
    }
    loader.reset();
    gProgram.Clear();
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    BenchProgram::Options options;
    int busy = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--busy") == 0)
            busy = std::max(0, std::atoi(argv[i + 1]));
        else
            options.Take(argv[i], argv[i + 1]);
    }

    BenchProgram::SetUpDefaults();
    const std::string program = options.Generate();
    if (busy > 0)
        std::printf("%d busy threads beside the passes\n", busy);
    BusyThreads spinning(busy);

    bool ok = Measure("generated program", program, 1.0, 0.35, 64, true);

    gSettings.displayLoopLimit = 0;
    ok = Measure("looped lines",
                 "G21 G90 F1000\no1 repeat [1000]\no2 repeat [500]\nG1 X1 Y1\nG1 X0 Y0\no2 endrepeat\n"
                 "o1 endrepeat\nM2\n",
                 0, 0.5, 0) && ok;
    std::printf("%s\n", ok ? "all targets met" : "a target was missed");
    return ok ? 0 : 1;
}

// Interpreter throughput: generates a program (by default one million lines)
// and runs it through an interpreter instance into a process callback that
// only counts. Prints lines per second and the peak memory of the process.
//
//   interp_bench [--lines N] [--arcs PERCENT] [--params PERCENT] [--repeat N]
//
// The mix: mostly G1 moves with changing X and Y; --arcs makes that share of
// the lines G2 arcs, --params that share numbered-parameter assignments.
// Defaults: 10 % arcs and 5 % parameter assignments.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ProgramGenerator.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineList.h"

namespace
{
struct Counter
{
    long long records = 0;
};

int Count(void* user, MotionCmd::Data*)
{
    static_cast<Counter*>(user)->records++;
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    BenchProgram::Options options;
    int repeat = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!options.Take(argv[i], argv[i + 1]) && std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::atoi(argv[i + 1]);
    }

    Interpreter::InitCodeTables();
    gInterpreter.Setup(nullptr, nullptr, nullptr);
    Interpreter::ApplyRunOptions(gInterpreter.tables, 0);

    const std::string text = options.Generate();
    Interpreter::LineListCls program;
    program.LoadFromMemory(text.c_str(), (int)text.size());
    const int count = program.BuildIndex();
    std::printf("program: %d lines (%d%% arcs, %d%% parameter assignments)\n", count, options.arcs, options.params);

    for (int run = 0; run < repeat; ++run) {
        auto interp = std::make_unique<Interpreter::InterpCls>();
        interp->SetupFrom(&program, gInterpreter);
        Interpreter::ApplyRunOptions(interp->tables, 3);
        Counter counter;
        interp->SetProcessCallback(&counter, &Count);

        const auto start = std::chrono::steady_clock::now();
        const int result = Interpreter::RunProgram(*interp);
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        if (result != -1) {
            std::printf("run ended with code %d: %s\n", result, interp->GetErrorText().toRawUTF8());
            return 1;
        }
        std::printf("run %d: %.3f s, %.0f lines/s, %lld records\n", run + 1, seconds, count / seconds,
                    counter.records);
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}

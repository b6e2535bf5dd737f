// toolbar_bench: how long does reading a large toolbar file take?
//
// A toolbar file of 100,000 lines, 1,000 of them naming a command (the rest
// comments, separators, unknown names and indented lines), read with the
// real command table. The target is a mean below 100 ms in an optimised
// build:
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_BENCH=ON
//   cmake --build build/release --target toolbar_bench && build/release/bench/toolbar_bench
//
//   toolbar_bench [--lines N] [--runs N] [--target-scale F]
//
// --lines sets the file's lines (100,000), --runs the reads (10), and
// --target-scale multiplies the target (0: a target no run meets).
// Prints the runs, the entries read, mean and largest time in milliseconds;
// the exit code is 1 when the mean misses the target.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <juce_core/juce_core.h>

#include "BenchOptions.h"
#include "BenchProfile.h"
#include "app/Command.h"
#include "ui/mainwindow/Toolbar.h"

int main(int argc, char** argv)
{
    int lines = 100000;
    int runs = 10;
    double scale = 1.0;
    BenchOptions options;
    options.Count("--lines", 1, 10000000, lines).Count("--runs", 1, 1000, runs).Scale("--target-scale", scale);
    if (!options.Parse(argc, argv, "toolbar_bench [--lines N] [--runs N] [--target-scale F]"))
        return 2;
    const double target = 100.0 * scale;
    const juce::File folder = MakeBenchProfile("toolbar-bench");
    Command command;
    gCommand = &command;
    // Built as bytes: appending to one juce::String reallocates it each time.
    std::string text;
    for (int i = 0; i < lines; ++i)
    {
        const std::string n = std::to_string(i);
        switch (i % 100)
        {
        case 0: text += "Machine.Start \"Go " + n + "\"\n"; break;
        case 1: text += "---\n"; break;
        case 2: text += " Machine.Stop indented\n"; break;
        default: text += (i % 2 == 0 ? "; comment line " : "Unknown.Command_") + n + " text\n"; break;
        }
    }
    const juce::File file = folder.getChildFile("Bench/BtnTop.txt");
    file.getParentDirectory().createDirectory();
    file.replaceWithData(text.data(), text.size());

    double total = 0.0, largest = 0.0;
    size_t entries = 0;
    for (int r = 0; r < runs; ++r)
    {
        const auto t0 = std::chrono::steady_clock::now();
        entries = MyToolbarItemFactory::ReadItems(file).size();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        total += ms;
        largest = std::max(largest, ms);
    }
    const double mean = total / runs;
    const bool ok = mean < target;
    std::printf("runs %d entries %zu mean %.2f ms largest %.2f ms (target: mean < %g ms)%s\n", runs, entries, mean,
                largest, target, MissedMark(ok));
    gCommand = nullptr;
    folder.deleteRecursively();
    return ok ? 0 : 1;
}

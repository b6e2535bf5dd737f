// toolbar_bench: how long does reading a large toolbar file take?
//
// A toolbar file of 100,000 lines, 1,000 of them naming a command (the rest
// comments, separators, unknown names and indented lines), read with the
// real command table. The target is below 100 ms in an optimised build:
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_BENCH=ON
//   cmake --build build/release --target toolbar_bench && build/release/bench/toolbar_bench
//
// Prints the runs, the entries read, mean and largest time in milliseconds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <juce_core/juce_core.h>

#include "BenchProfile.h"
#include "app/Command.h"
#include "ui/mainwindow/Toolbar.h"

int main()
{
    const juce::File folder = MakeBenchProfile("toolbar-bench");
    Command command;
    gCommand = &command;
    // Built as bytes: appending to one juce::String reallocates it each time.
    std::string text;
    for (int i = 0; i < 100000; ++i)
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

    constexpr int kRuns = 10;
    double total = 0.0, largest = 0.0;
    size_t entries = 0;
    for (int r = 0; r < kRuns; ++r)
    {
        const auto t0 = std::chrono::steady_clock::now();
        entries = MyToolbarItemFactory::ReadItems(file).size();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        total += ms;
        largest = std::max(largest, ms);
    }
    std::printf("runs %d entries %zu mean %.2f ms largest %.2f ms (target < 100 ms)\n", kRuns, entries,
                total / kRuns, largest);
    gCommand = nullptr;
    folder.deleteRecursively();
    return 0;
}

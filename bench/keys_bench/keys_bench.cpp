// keys_bench: how long does reading "Keys.txt" take when a line is long?
//
// The reader runs at start-up before the main window shows, so its time
// must grow with the file's size, never with the square of a line's length.
// Measured: a file of the largest size read (1 MiB) made of lines of the
// longest length read (4096 characters, quoted pieces holding both
// separators), the same size as one line (skipped as too long), and a 4 MiB
// line handed to the parser directly. The target is below 50 ms for each in
// an optimised build:
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_BENCH=ON
//   cmake --build build/release --target keys_bench && build/release/bench/keys_bench
//
//   keys_bench [--target-scale F]
//
// --target-scale multiplies the target (0: a target no run meets).
// Prints per case: bytes, keys read, lines skipped and milliseconds; the
// exit code is 1 when a case misses the target.

#include <chrono>
#include <cstdio>
#include <string>

#include <juce_core/juce_core.h>

#include "BenchOptions.h"
#include "app/Command.h"

namespace
{
// False when the case misses the target.
bool Measure(const char* name, const std::string& text, double target)
{
    const juce::String decoded = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    const auto t0 = std::chrono::steady_clock::now();
    juce::StringArray problems;
    const std::vector<CommandKeyEntry> keys = Command::ParseKeys(decoded, &problems);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const bool ok = ms < target;
    std::printf("%-28s %9zu bytes %5zu keys %5d skipped %9.2f ms (target < %g ms)%s\n", name, text.size(),
                keys.size(), problems.size(), ms, target, MissedMark(ok));
    return ok;
}

// One line of exactly length characters: a path and quoted pieces of "/" and "=".
std::string KeyLine(int number, size_t length)
{
    std::string line = "Path " + std::to_string(number) + "=0/\"";
    while (line.size() + 2 < length)
        line += "a/=b"[line.size() % 4];
    return line + "\"\n";
}
} // namespace

int main(int argc, char** argv)
{
    double scale = 1.0;
    BenchOptions options;
    options.Scale("--target-scale", scale);
    if (!options.Parse(argc, argv, "keys_bench [--target-scale F]"))
        return 2;
    const double target = 50.0 * scale;
    const size_t fileLimit = static_cast<size_t>(Command::kMaxKeysFileBytes);
    std::string longestLines;
    for (int n = 0; longestLines.size() + Command::kMaxKeyLine + 1 <= fileLimit; ++n)
        longestLines += KeyLine(n, static_cast<size_t>(Command::kMaxKeyLine) + 1);
    bool ok = Measure("1 MiB of 4096-character lines", longestLines, target);
    ok = Measure("one 1 MiB line", KeyLine(0, fileLimit), target) && ok;
    ok = Measure("one 4 MiB line", KeyLine(0, 4 * fileLimit), target) && ok;
    return ok ? 0 : 1;
}

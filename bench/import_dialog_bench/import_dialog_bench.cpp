// The drill option dialog reads its file before it shows (on the message
// thread): the time to build it on a large drill file.
//
//   import_dialog_bench [--runs N] [--holes N] [--target-scale F]
//
// drill_dialog: a generated Excellon file of --holes (default 200,000)
//   holes over 8 tools, inches with leading zeros suppressed (about 3 MB);
//   the dialog built on it, detection included; target below 0.3 s.
// detect_alone: the converter's detection on the same file, for reference.
// The median of --runs (default 5) is printed with the file's size.
// --target-scale multiplies the target (0: a target no run meets). A missed
// target is marked "MISSED" and the exit code is 1; 2 for a command line it
// does not take.
//
// Run it in an optimised build without sanitizers (see bench/CMakeLists.txt).
// It needs no X display: the dialog is built but not shown.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchOptions.h"
#include "core/SafeFile.h"
#include "import/ImportOptions.h"
#include "import/NCDrill2GCode.h"
#include "ui/dialogs/Form_DlgNCDrill.h"

namespace
{
using Clock = std::chrono::steady_clock;

std::string DrillText(int holes)
{
    std::string text = "M48\nINCH,TZ\n";
    for (int t = 1; t <= 8; ++t)
        text += "T" + std::to_string(t) + "C0." + std::to_string(100 + 25 * t) + "\n";
    text += "%\nG05\n";
    char line[64];
    for (int k = 0; k < holes; ++k) {
        if (k % (holes / 8 + 1) == 0)
            text += "T" + std::to_string(k / (holes / 8 + 1) + 1) + "\n";
        // 2:4, leading zeros suppressed: up to 99.9999 inches.
        std::snprintf(line, sizeof line, "X%dY%d\n", 1000 + static_cast<int>((k * 7919LL) % 180000), 1000 + static_cast<int>((k * 104729LL) % 120000));
        text += line;
    }
    return text + "M30\n";
}

double MedianSeconds(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto a = Clock::now();
        work();
        times.push_back(std::chrono::duration<double>(Clock::now() - a).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    int holes = 200000;
    double scale = 1.0;
    BenchOptions options;
    options.Count("--runs", 1, 1000, runs).Count("--holes", 1, 10000000, holes).Scale("--target-scale", scale);
    if (!options.Parse(argc, argv, "import_dialog_bench [--runs N] [--holes N] [--target-scale F]"))
        return 2;
    const double target = 0.3 * scale;
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder = juce::File::createTempFile("import-dialog-bench");
    folder.createDirectory();
    const juce::File file = folder.getChildFile("holes.drl");
    const std::string text = DrillText(holes);
    if (!ReplaceFileSafely(file.getFullPathName().toStdString(), text.data(), text.size())) {
        std::fprintf(stderr, "import_dialog_bench: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }

    ImportNCDrillOptions shown;
    const double dialog = MedianSeconds(runs, [&] {
        ImportNCDrillOptions record;
        record.FileName = file.getFullPathName();
        Form_DlgNCDrill d(&record);
        shown = record;
    });
    const double alone = MedianSeconds(runs, [&] {
        NCDrill2GCode detector;
        detector.SetDetectFormat(true);
        detector.Convert(file.getFullPathName());
    });
    folder.deleteRecursively();

    std::printf("file: %d holes, %.2f MB, detected %s %d:%d\n", holes, text.size() / 1e6,
                shown.Metric ? "mm" : "in", shown.FormatInteger, shown.FormatDecimal);
    const bool met = dialog < target;
    std::printf("drill_dialog: %.3f s (target below %g s)%s\n", dialog, target, MissedMark(met));
    std::printf("detect_alone: %.3f s\n", alone);
    return met ? 0 : 1;
}

// The drill option dialog reads its file before it shows (on the message
// thread): the time to build it on a large drill file.
//
//   import_dialog_bench [--runs N] [--holes N]
//
// drill_dialog: a generated Excellon file of --holes (default 200,000)
//   holes over 8 tools, inches with leading zeros suppressed (about 3 MB);
//   the dialog built on it, detection included; target below 0.3 s.
// detect_alone: the converter's detection on the same file, for reference.
// The median of --runs (default 5) is printed with the file's size.
//
// Run it in an optimised build without sanitizers (see bench/CMakeLists.txt).
// It needs no X display: the dialog is built but not shown.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--holes") == 0 && i + 1 < argc)
            holes = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: import_dialog_bench [--runs N] [--holes N]\n");
            return 2;
        }
    }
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
    std::printf("drill_dialog: %.3f s (target below 0.3 s)%s\n", dialog, dialog < 0.3 ? "" : "  SLOW");
    std::printf("detect_alone: %.3f s\n", alone);
    return 0;
}

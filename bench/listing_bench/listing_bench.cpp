// listing_bench: the program listing on long programs, painted as the
// screen would show it. Run it optimised, on an X display (xvfb-run):
//
//   listing_bench [--lines N] [--arcs PERCENT] [--params PERCENT] [--frames N] [--paste N]
//
// 1. interp_bench's program (one million lines by default) in a 260 x 900
//    panel: 1,000 scroll positions (--frames) over the whole program, each
//    painted into an image; every frame after the first must take under
//    16 ms.
// 2. The same with rows of 200,000 characters (only what fits is converted).
// 3. Select All Bookmarks over 100,000 bookmarks, the Tool Block bookmarks of
//    500,000 lines and Find Comment over the whole program: each under
//    200 ms (one selection update each).
// 4. 100,000 lines (--paste) with CR LF pasted into the input line, with the
//    handling of the changed text (a figure, no goal).
// Prints one line per figure; the exit code is 1 when a goal was missed.

#include "BenchOptions.h"
#include "BenchSettings.h"
#include "ProgramGenerator.h"

#include "interp/LineList.h"
#include "preview/GCodeLoader.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_MDI.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Reports the program loaded without a preview pass.
class ListingOnlyLoader : public GCode_Loader
{
public:
    ListingOnlyLoader() { loaded = true; }
};

double Ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

bool Load(const std::string& text)
{
    gProgram.Clear();
    if (gProgram.LoadFromMemory(text.data(), (int) text.size()) <= 0)
        return false;
    return gProgram.BuildIndex() > 0;
}

// Paints the panel at `frames` scroll positions spread over the program;
// returns the slowest frame after the first, in milliseconds.
double PaintFrames(Comp_GCode& panel, int frames, double* first)
{
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::Viewport& viewport = *panel.GetListBox().getViewport();
    const int range = std::max(0, viewport.getViewedComponent()->getHeight() - viewport.getViewHeight());
    double worst = 0.0;
    for (int k = 0; k < frames; ++k)
    {
        const auto start = std::chrono::steady_clock::now();
        viewport.setViewPosition(0, (int) ((double) range * k / std::max(frames - 1, 1)));
        juce::Graphics g(image);
        panel.paintEntireComponent(g, true);
        const double ms = Ms(start);
        if (k == 0)
            *first = ms;
        else
            worst = std::max(worst, ms);
    }
    return worst;
}

bool Report(const char* what, double ms, double goal)
{
    const bool ok = ms < goal;
    std::printf("%-44s %9.2f ms  (goal < %.0f ms)%s\n", what, ms, goal, MissedMark(ok));
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    BenchProgram::Options options;
    int frames = 1000;
    int pasteLines = 100000;
    BenchOptions counts;
    counts.Count("--frames", 2, 1000000, frames).Count("--paste", 1, 10000000, pasteLines);
    for (int i = 1; i + 1 < argc; i += 2)
        if (!options.Take(argv[i], argv[i + 1]) && !counts.Take(argv[i], argv[i + 1]))
        {
            std::fprintf(stderr, "usage: listing_bench [--lines N] [--arcs PERCENT] [--params PERCENT] [--frames N] "
                                 "[--paste N]\n");
            return 2;
        }
    juce::ScopedJuceInitialiser_GUI gui;
    BenchProgram::SetUpDefaults();
    ListingOnlyLoader loader;
    gGCodeLoader = &loader;
    bool ok = true;
    {
        auto panel = std::make_unique<Comp_GCode>();
        gCompGCode = panel.get();
        panel->setSize(260, 900);

        // 1. The long program.
        std::string text = options.Generate();
        // Tool changes at rows 1 and 500,001 for the Tool Block.
        {
            std::vector<size_t> starts{0};
            for (size_t i = 0; i < text.size() && starts.size() < 500003; ++i)
                if (text[i] == '\n')
                    starts.push_back(i + 1);
            if (starts.size() > 500002)
                text.replace(starts[500001], starts[500002] - starts[500001] - 1, "T2 M6");
            text.replace(starts[1], starts[2] - starts[1] - 1, "T1 M6");
        }
        if (!Load(text))
        {
            std::fprintf(stderr, "listing_bench: the program did not load\n");
            return 1;
        }
        panel->UpdateContent(0);
        const int count = panel->getNumRows();
        std::printf("program: %d lines, panel %d x %d, %d rows on screen\n", count, panel->getWidth(),
                    panel->getHeight(), panel->GetRowsOnScreen());
        double first = 0.0;
        double worst = PaintFrames(*panel, frames, &first);
        std::printf("%-44s %9.2f ms\n", "first frame", first);
        ok &= Report(("slowest later frame of " + std::to_string(frames)).c_str(), worst, 16.0);

        // 3. Bookmarks and searches.
        for (int row = 0; row < count && row < 1000000; row += std::max(count / 100000, 1))
            panel->AddBookmarkRange(row, row + 1);
        panel->GetListBox().deselectAllRows();
        auto start = std::chrono::steady_clock::now();
        panel->SelectAllBookmarks();
        ok &= Report(("Select All Bookmarks (" + std::to_string(panel->GetBookmarks().size()) + ")").c_str(), Ms(start),
                     200.0);
        panel->ClearBookmarks();
        panel->SelectLine(std::min(1000, count - 1));
        start = std::chrono::steady_clock::now();
        double searches = 0.0;
        {
            // What Program/Bookmarks/Tool Block does.
            const int selected = std::max(panel->GetSelectedLine(), 0);
            panel->ClearBookmarks();
            const int begin = panel->FindToolchangeBackward(selected);
            int end = panel->FindToolchangeForward(selected);
            if (end < 0)
                end = count;
            searches = Ms(start);
            panel->AddBookmarkRange(std::max(begin - 1, 0), end);
        }
        ok &= Report(("Tool Block (" + std::to_string(panel->GetBookmarks().size()) + " lines)").c_str(), Ms(start),
                     200.0);
        std::printf("%-44s %9.2f ms\n", "  of which the two searches", searches);
        panel->SetSelection(-1, {});
        start = std::chrono::steady_clock::now();
        panel->FindComment();
        ok &= Report("Find Comment over the program", Ms(start), 200.0);

        // 2. Rows of 200,000 characters.
        std::string wide;
        const std::string row = "G1 X1.5 Y-2 (" + std::string(200000 - 15, 'c') + ")";
        for (int i = 0; i < 300; ++i)
            wide += row + "\n";
        if (!Load(wide))
        {
            std::fprintf(stderr, "listing_bench: the long rows did not load\n");
            return 1;
        }
        panel->UpdateContent(0);
        worst = PaintFrames(*panel, frames, &first);
        ok &= Report("slowest later frame, 200,000-character rows", worst, 16.0);

        // 4. A pasted program in the input line.
        std::string pasted;
        for (int i = 0; i < pasteLines; ++i)
            pasted += "G1 X" + std::to_string(i) + ",5 Y-2,25\r\n";
        const juce::String clip(pasted);
        Comp_MDI& mdi = *panel->GetMDI();
        start = std::chrono::steady_clock::now();
        mdi.insertTextAtCaret(clip);
        const double insert = Ms(start);
        mdi.textEditorTextChanged(mdi);
        std::printf("%-44s %9.2f ms  (of which the editor's insert %.2f ms; %d lines)\n",
                    ("paste of " + std::to_string(pasteLines) + " CR LF lines").c_str(), Ms(start), insert,
                    mdi.GetLineCount());
        gCompGCode = nullptr;
    }
    gGCodeLoader = nullptr;
    gProgram.Clear();
    return ok ? 0 : 1;
}

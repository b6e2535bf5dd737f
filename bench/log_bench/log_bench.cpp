// log_bench: the open log window under a flood of log lines.
//
// The main form in a window with its log window open takes 100,000 lines
// through MainForm::LogAdd (in bursts of 5,000, each delivered before the
// next), from the first call until the window shows the last line (target:
// under 1 s in all); then the window, holding 100,000 lines, is painted at
// 200 scroll positions (target: every frame after the first, which also
// fills the glyph cache, under 16 ms). Run in an
// optimised build on an X display (xvfb-run):
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_BENCH=ON
//   cmake --build build/release --target log_bench && xvfb-run -a build/release/bench/log_bench
//
// Prints the times; exit code 1 when a target is missed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchProfile.h"
#include "core/MessagePost.h"
#include "core/Report.h"
#include "ui/dialogs/Form_Log.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainFormComponent.h"
#include "ui/toolkit/MyDocumentWindow.h"

// Last: Xlib's macros (None, Bool, Status, ...) clash with names above.
#include <X11/Xlib.h>

namespace
{
// JUCE's window set-up asks for atoms Xvfb may not know; those errors are harmless here.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

constexpr int kLines = 100000;
constexpr int kBurst = 5000;
constexpr int kFrames = 200;

double Ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}
} // namespace

int main()
{
    XSetErrorHandler(IgnoreXError);
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder = MakeBenchProfile("log-bench");
    gSettings.displayLogW = 800;
    gSettings.displayLogH = 600;
    gSettings.displayLogX = gSettings.displayLogY = -1;

    auto* form = new MainForm(static_cast<MainWindow*>(nullptr));
    gMainForm = form;
    auto* holder = new juce::Component();
    holder->setSize(400, 300);
    form->GetFormComponent()->setSize(400, 300);
    holder->addAndMakeVisible(*form->GetFormComponent());
    auto* window = new MyDocumentWindow(nullptr, holder, false, true, true, true, 400, 300, false);
    window->setVisible(true);
    Report::ClearLog();
    form->ShowLog();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    Form_Log* log = form->GetLogForm();
    if (log == nullptr)
    {
        std::printf("the log window did not open\n");
        return 1;
    }
    Form_LogView& view = log->GetView();
    const int startLines = view.GetNumLines();

    const auto t0 = std::chrono::steady_clock::now();
    char line[96];
    for (int done = 0; done < kLines; done += kBurst)
    {
        for (int i = done; i < done + kBurst; ++i)
        {
            std::snprintf(line, sizeof line, "Line %d: G1 X%d.125 Y%d.5 done in %d ms", i, i % 977, i % 613, i % 97);
            MainForm::LogAdd(line);
        }
        RunPostedCalls();
        while (view.GetNumLines() < startLines + done + kBurst && view.GetNumLines() < static_cast<int>(Form_LogView::kMaxLines))
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    const double takeMs = Ms(t0);
    std::printf("%d lines from LogAdd to the window: %.1f ms (target 1000 ms), %d lines kept\n", kLines, takeMs,
                view.GetNumLines());
    bool ok = takeMs < 1000.0 && view.GetLine(view.GetNumLines() - 2).startsWith("Line 99999:");

    juce::Image image(juce::Image::ARGB, log->getWidth(), log->getHeight(), true);
    double largest = 0.0, total = 0.0, first = 0.0;
    for (int f = 0; f < kFrames; ++f)
    {
        view.ScrollToLine((view.GetNumLines() - 40) * f / (kFrames - 1));
        const auto p0 = std::chrono::steady_clock::now();
        {
            juce::Graphics g(image);
            log->paintEntireComponent(g, true);
        }
        const double ms = Ms(p0);
        // The first frame also fills the font's glyph cache.
        if (f == 0)
            first = ms;
        else
            largest = std::max(largest, ms);
        total += ms;
    }
    std::printf("paint with %d lines: first %.2f ms, then mean %.2f ms, largest %.2f ms (target 16 ms)\n",
                view.GetNumLines(), first, (total - first) / (kFrames - 1), largest);
    ok = ok && largest < 16.0;

    holder->removeAllChildren();
    delete window;
    gMainForm = nullptr;
    delete form;
    RunPostedCalls();
    folder.deleteRecursively();
    return ok ? 0 : 1;
}

// 3D view speed: the real view (1000 x 700, seen from the top and fitted to
// the part) on the generated program of the interpreter benchmark (by
// default one million lines, 10 % arcs). Needs an X display; run it under
// xvfb-run with LP_NUM_THREADS=2 in an optimised build without sanitizers.
//
//   view_bench [--lines N] [--arcs PERCENT] [--params PERCENT]
//
// Prints, for the program and for one of 100,000 lines:
//   loaded and drawn: from the preview's start to the end (glFinish) of the
//     first frame showing the whole toolpath (target < 1 s), and its two
//     parts: the preview's pass, then the upload and the frame;
//   memory growth a vertex of the loaded preview (heap, toolpath chunks and
//     run blocks, which are mapped outside the heap), and apart the heap
//     growth the upload adds (the driver's copy) (target < 64 bytes);
//   the median frame (target < 250 ms; < 150 ms without multisampling) and
//   how many chunks it drew from their coarse strips (the view fitted to the
//   part puts many segments on a pixel),
//   what a hover pick adds (< 150 ms) and the frame with every line
//   selected (< twice the frame), for comparison the frame drawing every
//   vertex; the 100,000-line frame (< 50 ms).

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchSettings.h"
#include "ProgramGenerator.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "preview/GCodeLoader.h"

// Last: Xlib's macros (None, Bool, Status, ...) clash with names above.
#include <X11/Xlib.h>

namespace SceneTest
{
// Keeps the GL driver libraries loaded until the process ends, so that the
// leak checker can tell their allocations apart (GLDriverLeaks.cpp).
void KeepGLDriversLoaded();
} // namespace SceneTest

namespace
{
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double Now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Runs the message loop until done or 120 s passed.
bool Pump(const std::function<bool()>& done)
{
    const double end = Now() + 120000;
    while (!done())
    {
        if (Now() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return true;
}

// One more frame; its duration in ms (negative when none came).
double Frame(Comp_OpenGL& view)
{
    OpenGL_Context& c = view.GetContext();
    const int start = c.GetFrameCount();
    view.RepaintNow();
    if (!Pump([&] { return c.GetFrameCount() > start; }))
        return -1;
    return c.GetLastFrameMs();
}

double MedianFrame(Comp_OpenGL& view, int n, const std::function<void()>& before = nullptr)
{
    std::vector<double> times;
    for (int i = 0; i < n; ++i)
    {
        if (before)
            before();
        times.push_back(Frame(view));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A top view with the part's extents filling the view.
void FitToPart(Comp_OpenGL& view, const GCode_Loader& loader)
{
    const Position9 lo = loader.GetExtentsMin(), hi = loader.GetExtentsMax();
    const double w = hi.axis[0] - lo.axis[0], h = hi.axis[1] - lo.axis[1];
    const double aspect = (double) view.getWidth() / view.getHeight();
    const double need = std::max({h, w / aspect, 1.0}) * 1.05;
    view.SetCameraAngle(0, 0, 0);
    view.SetCameraPan((float) ((lo.axis[0] + hi.axis[0]) / 2), (float) ((lo.axis[1] + hi.axis[1]) / 2));
    view.SetFieldOfView((float) (2 * std::atan(need / 20000)));
}

bool Measure(Comp_OpenGL& view, const char* name, const std::string& text, bool full)
{
    gProgram.Clear();
    gProgram.LoadFromMemory(text.c_str(), (int) text.size());
    auto loader = std::make_unique<GCode_Loader>();
    gGCodeLoader = loader.get();
    OpenGL_Context& c = view.GetContext();

    // The program's line index is the program's own, not the preview's.
    gProgram.BuildIndex();
    const size_t heap0 = HeapInUse();
    const double start = Now();
    loader->Start();
    Pump([&] { return !loader->IsRunning(); });
    const double passEnd = Now();
    if (loader->GetEndState() != 1)
    {
        std::printf("%s: the preview ended with state %d: %s\n", name, loader->GetEndState(),
                    loader->GetErrorText().toRawUTF8());
        gGCodeLoader = nullptr;
        return false;
    }
    const size_t heap1 = HeapInUse();
    FitToPart(view, *loader);
    view.ReloadToolpath();
    const int chunks = loader->GetChunkCount();
    const bool drawn = Pump([&] {
        if (c.GetLastFrameChunks() == chunks && c.GetLastFrameEnd() > start)
            return true;
        view.RepaintNow();
        juce::Thread::sleep(1);
        return false;
    });
    const double drawnEnd = c.GetLastFrameEnd();
    const double loadedAndDrawn = (drawnEnd - start) / 1000;
    const size_t heap2 = HeapInUse();
    const int vertices = loader->GetVertexCount();
    std::printf("%s: %d lines, %d vertices, %d chunks, renderer %s\n", name, gProgram.GetLineCount(), vertices,
                chunks, c.GetGLRenderer().toRawUTF8());
    bool ok = drawn;
    const double frame = MedianFrame(view, 11);
    if (full)
    {
        // The vertex chunks and the run blocks are mapped outside the heap.
        const double held = (double) loader->GetHeldBlockBytes();
        const double perVertex = vertices > 0 ? ((double) heap1 - (double) heap0 + held) / vertices : 0;
        const double driver = vertices > 0 ? ((double) heap2 - (double) heap1) / vertices : 0;
        std::printf("  loaded and drawn %.3f s (target < 1 s): the preview pass %.3f s, then upload and frame %.3f s\n",
                    loadedAndDrawn, (passEnd - start) / 1000, (drawnEnd - passEnd) / 1000);
        std::printf("  memory growth %.1f bytes a vertex (target < 64); the upload adds %.1f\n", perVertex, driver);
        std::printf("  median frame %.1f ms (target < 250), %d of %d chunks from coarse strips\n", frame,
                    c.GetLastFrameCoarseChunks(), chunks);
        const int h = view.getHeight(), w = view.getWidth();
        const double hover = MedianFrame(view, 5, [&] { c.RequestHover(w / 2, h / 2); });
        std::printf("  hover pick adds %.1f ms (target < 150)\n", hover - frame);
        loader->SelectionEnterWrite();
        for (int i = 0; i < gProgram.GetLineCount(); ++i)
            loader->AddSelection(i + 1);
        loader->SelectionExitWrite();
        const double selected = MedianFrame(view, 5);
        loader->SelectionEnterWrite();
        loader->ClearSelection();
        loader->SelectionExitWrite();
        std::printf("  all lines selected %.1f ms (target < %.1f)\n", selected, 2 * frame);
        const int multisample = gSettings.displayMultisample;
        gSettings.displayMultisample = 0;
        const double single = MedianFrame(view, 11);
        gSettings.displayMultisample = multisample;
        std::printf("  median frame without multisampling %.1f ms (target < 150)\n", single);
        c.SetDetailLevelsUsed(false);
        const double everyVertex = MedianFrame(view, 5);
        c.SetDetailLevelsUsed(true);
        std::printf("  (for comparison: the frame drawing every vertex %.1f ms)\n", everyVertex);
        ok = ok && loadedAndDrawn < 1 && perVertex < 64 && frame < 250 && hover - frame < 150 &&
             selected < 2 * frame && single < 150;
    }
    else
    {
        std::printf("  median frame %.1f ms (target < 50), %d of %d chunks from coarse strips\n", frame,
                    c.GetLastFrameCoarseChunks(), chunks);
        ok = ok && frame < 50;
    }
    gGCodeLoader = nullptr;
    loader.reset();
    view.ReloadToolpath();
    gProgram.Clear();
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    BenchProgram::Options options;
    for (int i = 1; i + 1 < argc; i += 2)
        options.Take(argv[i], argv[i + 1]);
    XInitThreads();
    XSetErrorHandler(IgnoreXError);
    juce::ScopedJuceInitialiser_GUI gui;

    BenchProgram::SetUpDefaults();

    bool ok = true;
    {
        Comp_OpenGL view;
        view.GetContext().SetMeasureFrames(true);
        view.setSize(1000, 700);
        view.addToDesktop(0);
        view.setTopLeftPosition(0, 0);
        view.setVisible(true);
        if (Frame(view) < 0 || Frame(view) < 0)
        {
            std::printf("the view drew no frame\n");
            return 1;
        }
        SceneTest::KeepGLDriversLoaded();
        ok = Measure(view, "generated program", options.Generate(), true);
        BenchProgram::Options small = options;
        small.lines = 100000;
        ok = Measure(view, "100,000 lines", small.Generate(), false) && ok;
    }
    std::printf("%s\n", ok ? "all targets met" : "a target was missed");
    return ok ? 0 : 1;
}

// panels_bench: what does one display refresh tick cost the left column's
// position tab?
//
// The tab with nine rows a page, the work page showing, on a window of the
// X server (run it under xvfb-run). Two runs of ticks, each tick being the
// refresh manager's tick and then the painting of what the tick asked to be
// repainted into an image, as the window would paint it:
// - moving: every axis moves on every tick, so every row shows a new number;
//   target below 1 ms a tick;
// - still: nothing changes; target below 0.1 ms a tick, and no tick asks for
//   any repaint.
// Measure in an optimised build without the sanitizers:
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_BENCH=ON
//   cmake --build build/release --target panels_bench
//   xvfb-run -a build/release/bench/panels_bench
//
// Prints per run: ticks, mean and largest time in microseconds, and the
// ticks that asked for a repaint.
//
// Then the whole left column, the position tab above the state tab, the
// state tab showing in turn its "Speed" page, its "IO" page (about 100
// lamps) and a user page of 50 expression rows (param(n)*2+1), with the positions, the
// status words and the parameters changing on every tick and everything
// asked for painted: target below 2 ms a tick (4 % of a core at the
// 50 ms refresh).
//
//   panels_bench [--ticks N] [--target-scale F]
//
// --ticks sets the ticks of each tab run (5,000; the column's runs take a
// fifth of them each), --target-scale multiplies the time targets (0:
// targets no run meets). A mean that misses its target, or a still run that
// asked for a repaint, is marked "MISSED" and the exit code is 1; 2 for a
// command line it does not take.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchOptions.h"
#include "BenchProfile.h"
#include "controller/MachineState.h"
#include "core/MessagePost.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "settings/SettingsStruct.h"
#include "ui/panels/Comp_PositionTab.h"
#include "ui/panels/Comp_StateTab.h"
#include "ui/panels/UIState.h"

// Last: Xlib's macros (None, Bool, Status, ...) clash with names above.
#include <X11/Xlib.h>

namespace
{
// No window manager runs on the bench's X server: errors about window
// properties are expected and ignored.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Notes what the tab (and everything in it) asks to repaint; the window's
// own painting goes on as usual.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        all = true;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        dirty.addWithoutMerging(area);
        return true;
    }
    void releaseResources() override {}
    bool Take(juce::RectangleList<int>& out, juce::Rectangle<int> whole)
    {
        out = all ? juce::RectangleList<int>(whole) : dirty;
        const bool asked = all || !dirty.isEmpty();
        all = false;
        dirty.clear();
        return asked;
    }

private:
    bool all = false;
    juce::RectangleList<int> dirty;
};

struct Run
{
    double total = 0.0;
    double largest = 0.0;
    int repaints = 0;
};

// One tick: the refresh, then the asked-for area painted into the image.
void Tick(Comp_PositionTab& tab, RepaintRecorder& recorder, juce::Image& image, Run& run)
{
    const auto t0 = std::chrono::steady_clock::now();
    gUIStateManager.OnTick();
    juce::RectangleList<int> area;
    if (recorder.Take(area, tab.getLocalBounds()))
    {
        ++run.repaints;
        juce::Graphics g(image);
        g.reduceClipRegion(area);
        tab.paintEntireComponent(g, true);
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    run.total += us;
    run.largest = std::max(run.largest, us);
}
// The column's ticks with the state tab on one page; every tick changes
// what each page shows.
Run ColumnRun(juce::Component& column, Comp_StateTab& state, int page, int ticks, MachineState& machine,
              RepaintRecorder& recorder, juce::Image& image)
{
    state.setCurrentTabIndex(page);
    for (int i = 0; i < 5; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    juce::RectangleList<int> ignored;
    recorder.Take(ignored, column.getLocalBounds());
    Run run;
    for (int i = 0; i < ticks; ++i)
    {
        {
            std::lock_guard<PiRecursiveMutex> guard(machine.lock);
            for (double& a : machine.machinePosition.axis)
                a += 0.001;
            machine.motorPosition = machine.machinePosition;
            machine.speed = i * 0.1;
            machine.spindleSpeed = i;
            machine.output = machine.input = machine.limit = machine.jog = static_cast<uint16_t>(i);
            machine.ctrl = machine.extIn1 = machine.extIn2 = machine.extOut1 = machine.extOut2 =
                static_cast<uint32_t>(i * 2654435761u);
            machine.jogPot = static_cast<uint16_t>(i % 1024);
            machine.aux2 = machine.aux4 = static_cast<uint16_t>((i * 7) % 1024);
        }
        {
            std::lock_guard<PiRecursiveMutex> hold(gInterpreter.sharedLock);
            for (int n = 1; n <= 50; ++n)
                gInterpreter.state.numbered[n] = i + n * 0.5;
        }
        const auto t0 = std::chrono::steady_clock::now();
        gUIStateManager.OnTick();
        juce::RectangleList<int> area;
        if (recorder.Take(area, column.getLocalBounds()))
        {
            ++run.repaints;
            juce::Graphics g(image);
            g.reduceClipRegion(area);
            column.paintEntireComponent(g, true);
        }
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        run.total += us;
        run.largest = std::max(run.largest, us);
    }
    return run;
}
} // namespace

int main(int argc, char** argv)
{
    int ticks = 5000;
    double scale = 1.0;
    BenchOptions options;
    options.Count("--ticks", 5, 10000000, ticks).Scale("--target-scale", scale);
    if (!options.Parse(argc, argv, "panels_bench [--ticks N] [--target-scale F]"))
        return 2;
    const double movingTarget = 1000.0 * scale, stillTarget = 100.0 * scale, columnTarget = 2000.0 * scale;
    XInitThreads();
    XSetErrorHandler(IgnoreXError);
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder = MakeBenchProfile("panels-bench");
    gSettings.displayNumberOfPosRows = 9;
    gSettings.displayTabPos = 0;
    for (int i = 0; i < 9; ++i)
    {
        gSettings.displayAxisOrder[i] = i;
        gSettings.motionLimitNeg[i] = -1000.0;
        gSettings.motionLimitPos[i] = 1000.0;
    }
    Interpreter::InitCodeTables();
    gInterpreter.Setup(nullptr, nullptr, nullptr);

    auto machine = std::make_unique<MachineState>();
    machine->isValid = 1;
    machine->machinePosition.SetZero();
    machine->motorPosition.SetZero();
    gMachineState = machine.get();

    juce::Component window;
    window.setOpaque(true);
    window.setBounds(20, 20, 260, 9 * 44 + 33);
    Comp_PositionTab tab;
    tab.setBounds(window.getLocalBounds());
    window.addAndMakeVisible(tab);
    window.addToDesktop(0);
    window.setVisible(true);
    auto* recorder = new RepaintRecorder;
    tab.setCachedComponentImage(recorder);
    juce::Image image(juce::Image::ARGB, tab.getWidth(), tab.getHeight(), true);
    for (int i = 0; i < 20; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        gUIStateManager.OnTick();
    }
    if (!tab.GetWorkPage().GetRow(0).isShowing())
    {
        std::printf("the position rows are not showing (no X server? run under xvfb-run)\n");
        return 1;
    }
    juce::RectangleList<int> ignored;
    recorder->Take(ignored, tab.getLocalBounds());

    Run moving;
    for (int i = 0; i < ticks; ++i)
    {
        {
            std::lock_guard<PiRecursiveMutex> guard(machine->lock);
            for (double& a : machine->machinePosition.axis)
                a += 0.001;
            machine->motorPosition = machine->machinePosition;
        }
        Tick(tab, *recorder, image, moving);
    }
    Run still;
    for (int i = 0; i < ticks; ++i)
        Tick(tab, *recorder, image, still);

    const bool movingMet = moving.total / ticks < movingTarget;
    const bool stillMet = still.total / ticks < stillTarget && still.repaints == 0;
    std::printf("moving: ticks %d, mean %.1f us, largest %.1f us, repainted %d (target below %g us)%s\n", ticks,
                moving.total / ticks, moving.largest, moving.repaints, movingTarget, MissedMark(movingMet));
    std::printf("still:  ticks %d, mean %.2f us, largest %.1f us, repainted %d (target below %g us, none)%s\n",
                ticks, still.total / ticks, still.largest, still.repaints, stillTarget, MissedMark(stillMet));

    tab.setCachedComponentImage(nullptr);
    window.removeFromDesktop();

    // The whole column: a user page of 50 expressions over #1 to #50.
    {
        juce::String rows = "name Expressions\n";
        for (int n = 1; n <= 50; ++n)
            rows << "expr param(" << n << ")*2+1 3 E" << n << "\n";
        folder.getChildFile("Bench").getChildFile("State1.txt").replaceWithText(rows);
    }
    gSettings.displayStateGCodes = gSettings.displayStateMCodes = gSettings.displayStateOtherCodes = 1;
    machine->isValid = 1;
    juce::Component columnWindow;
    columnWindow.setOpaque(true);
    columnWindow.setBounds(20, 20, 300, 9 * 44 + 33 + 600);
    juce::Component column;
    column.setBounds(columnWindow.getLocalBounds());
    columnWindow.addAndMakeVisible(column);
    Comp_PositionTab positions;
    positions.setBounds(0, 0, 300, 9 * 44 + 33);
    column.addAndMakeVisible(positions);
    Comp_StateTab state;
    state.setBounds(0, positions.getBottom(), 300, 600);
    column.addAndMakeVisible(state);
    columnWindow.addToDesktop(0);
    columnWindow.setVisible(true);
    auto* columnRecorder = new RepaintRecorder;
    column.setCachedComponentImage(columnRecorder);
    juce::Image columnImage(juce::Image::ARGB, column.getWidth(), column.getHeight(), true);
    const char* const pageNames[3] = {"speed", "io", "user"};
    bool columnOk = state.GetUserPageCount() == 1;
    if (!columnOk)
        std::printf("the user page was not read\n");
    for (int page = 0; page < 3 && state.GetUserPageCount() == 1; ++page)
    {
        const int columnTicks = ticks / 5;
        const Run r = ColumnRun(column, state, page, columnTicks, *machine, *columnRecorder, columnImage);
        const bool met = r.total / columnTicks < columnTarget;
        std::printf("column, %-5s page: ticks %d, mean %.1f us, largest %.1f us, repainted %d (target below %g us)%s\n",
                    pageNames[page], columnTicks, r.total / columnTicks, r.largest, r.repaints, columnTarget,
                    MissedMark(met));
        columnOk = columnOk && met;
    }
    column.setCachedComponentImage(nullptr);
    columnWindow.removeFromDesktop();
    gUIStateManager.Clear();
    RunPostedCalls();
    gMachineState = nullptr;
    machine.reset();
    folder.deleteRecursively();
    return movingMet && stillMet && columnOk ? 0 : 1;
}

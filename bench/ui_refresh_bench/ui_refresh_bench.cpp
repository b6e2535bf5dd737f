// ui_refresh_bench: how long does one tick of the display refresh take when
// nothing changes?
//
// The refresh manager ticks up to 20 times a second on the message thread;
// a tick where nothing changed should cost little more than comparing a few
// fields. Here it runs with the main form, 50 registered displays that each
// compare a machine field with their last value, and 40 commands bound to
// the controller's inputs, the controller connected and its status valid,
// nothing changing: 100,000 ticks. The target is below 20 us per tick in an
// optimised build:
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_BENCH=ON
//   cmake --build build/release --target ui_refresh_bench && build/release/bench/ui_refresh_bench
//
//   ui_refresh_bench [--target-scale F]
//
// --target-scale multiplies the target (0: a target no run meets).
// Prints: ticks run, mean and largest time in microseconds. A mean that
// misses the target is marked "MISSED" and the exit code is 1; 2 for a
// command line it does not take.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchOptions.h"
#include "BenchProfile.h"
#include "app/Command.h"
#include "controller/MachineState.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/UIState.h"

namespace
{
constexpr int kTicks = 100000;
constexpr int kDisplays = 50;
constexpr int kBound = 40;

// A display that repaints only when the machine position it shows changed.
class FieldDisplay : public UIState
{
public:
    void Refresh() override
    {
        const MachineState* m = gMachineState;
        const double v = m != nullptr ? m->speed : 0.0;
        if (v != last)
        {
            last = v;
            ++changes;
        }
    }
    double last = -1.0;
    int changes = 0;
};
} // namespace

int main(int argc, char** argv)
{
    double scale = 1.0;
    BenchOptions options;
    options.Scale("--target-scale", scale);
    if (!options.Parse(argc, argv, "ui_refresh_bench [--target-scale F]"))
        return 2;
    const double target = 20.0 * scale;
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder = MakeBenchProfile("ui-refresh-bench");

    // A controller's status as the driver leaves it: open, valid, idle.
    auto machine = std::make_unique<MachineState>();
    machine->isOpen = 1;
    machine->firmwareOk = 1;
    machine->isValid = 1;
    machine->controllerType = 258;
    machine->input = 0x5;
    gMachineState = machine.get();

    gCommand = new Command();
    gCommand->RebuildKeyList();
    for (int i = 0; i < kBound; ++i)
    {
        CommandItem* item = gCommand->GetItem(277 + i);
        item->keyFlags = 0x101 + i % 8;
        item->enabled.store(true);
    }
    gUIStateManager.InvalidateBindings();

    auto form = std::make_unique<MainForm>(static_cast<MainWindow*>(nullptr));
    gMainForm = form.get();
    std::vector<FieldDisplay> displays(kDisplays);
    for (FieldDisplay& d : displays)
        gUIStateManager.Register(&d);

    // The start-up countdown and the first LED update.
    for (int i = 0; i < 20; ++i)
        gUIStateManager.OnTick();
    const int refreshes = gCommand->GetRefreshCount();

    double total = 0.0;
    double largest = 0.0;
    for (int i = 0; i < kTicks; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        gUIStateManager.OnTick();
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        total += us;
        largest = std::max(largest, us);
    }
    const bool met = total / kTicks < target;
    std::printf("ticks %d (%d displays, %d bound commands), mean %.3f us, largest %.2f us%s\n", kTicks, kDisplays,
                static_cast<int>(gUIStateManager.GetBoundList().size()), total / kTicks, largest, MissedMark(met));
    if (gCommand->GetRefreshCount() != refreshes)
        std::printf("command states recomputed %d times while nothing changed\n",
                    gCommand->GetRefreshCount() - refreshes);

    for (FieldDisplay& d : displays)
        gUIStateManager.Unregister(&d);
    gUIStateManager.Clear();
    gMainForm = nullptr;
    form.reset();
    delete gCommand;
    gCommand = nullptr;
    RunPostedCalls();
    gMachineState = nullptr;
    machine.reset();
    folder.deleteRecursively();
    return met ? 0 : 1;
}

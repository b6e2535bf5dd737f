// command_bench: how long does Command::Refresh take?
//
// Refresh recomputes the enabled and ticked states of all 1203 commands
// after every command and every control change, on the message thread. It
// runs here with the real objects: default settings, the machine
// interpreter, the simulated controller connected, the engine's thread, a
// loaded program in the headless preview and program panel; first with the
// machine idle, then while a program runs (the rules then also ask the
// engine whether it can take code). The target is below 100 us per Refresh
// in an optimised build:
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_BENCH=ON
//   cmake --build build/release --target command_bench && build/release/bench/command_bench
//
//   command_bench [--target-scale F]
//
// --target-scale multiplies the target (0: a target no run meets).
// Prints per phase: refreshes run, mean and largest time in microseconds. A
// phase whose mean misses the target is marked "MISSED" and the exit code is
// 1; 2 for a command line it does not take.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <juce_core/juce_core.h>

#include "BenchOptions.h"
#include "BenchProfile.h"
#include "app/Command.h"
#include "controller/MachineState.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "kinematics/KinematicsBase.h"
#include "motion/MotionEngine.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/panels/Comp_GCode.h"
#include "preview/GCodeLoader.h"

namespace
{
constexpr int kRefreshes = 20000;

std::atomic<bool> gDone{false};
void Done()
{
    gDone = true;
}

// False when the mean misses the target.
bool Measure(const char* phase, Command& command, double target)
{
    double total = 0.0;
    double largest = 0.0;
    for (int i = 0; i < kRefreshes; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        command.Refresh();
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        total += us;
        largest = std::max(largest, us);
    }
    const bool met = total / kRefreshes < target;
    std::printf("%-8s refreshes %d, mean %.2f us, largest %.2f us%s\n", phase, kRefreshes, total / kRefreshes, largest,
                MissedMark(met));
    return met;
}
} // namespace

int main(int argc, char** argv)
{
    double scale = 1.0;
    BenchOptions options;
    options.Scale("--target-scale", scale);
    if (!options.Parse(argc, argv, "command_bench [--target-scale F]"))
        return 2;
    const double target = 100.0 * scale;
    const juce::File folder = MakeBenchProfile("command-bench");
    gSettings.cycleTime = 0.001;
    for (int i = 0; i < 9; ++i)
        gSettings.motorStepsPerUnit[i] = 1000;
    Interpreter::InitCodeTables();
    Interpreter::SetupMachineInterpreter(gInterpreter, folder.getChildFile("Bench"));

    auto machine = std::make_unique<MachineState>();
    gMachineState = machine.get();
    ApplyCurrentKinematics(true);
    auto engine = std::make_unique<MotionEngine>();
    gMotionEngine = engine.get();
    engine->StartThread();
    machine->Connect(0, 0, 0, 0, 0);

    MainForm form;
    gMainForm = &form;
    GCode_Loader loader;
    gGCodeLoader = &loader;
    Comp_GCode panel;
    Position9 all;
    all.SetZero();
    panel.SetSelection(0, all);
    gCompGCode = &panel;
    gCommand = new Command();
    gCommand->RebuildKeyList();

    // A slow program, so the job outlasts the busy phase.
    std::string text = "G21 G90 G1 F30\n";
    for (int i = 1; i <= 200; ++i)
        text += "X" + std::to_string(i % 2 == 0 ? 0 : 10) + "\n";
    text += "M2\n";
    gCommand->LoadProgramText(juce::String(text));
    // The controller connects and the preview's thread ends its pass on
    // their own time.
    const auto ready = [&] { return IsControllerConnected() && loader.IsLoaded(); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ready() && std::chrono::steady_clock::now() < deadline)
    {
        RunPostedCalls();
        juce::Thread::sleep(10);
    }
    if (!ready())
    {
        std::fprintf(stderr, "The simulated controller or the program is not ready\n");
        return 1;
    }

    bool met = Measure("idle", *gCommand, target);
    if (!engine->Start(&Done, 0, 0, 1, juce::String()))
    {
        std::fprintf(stderr, "The job was not started\n");
        return 1;
    }
    for (int i = 0; i < 200 && !IsMachineBusy(); ++i)
        juce::Thread::sleep(5);
    met = Measure("running", *gCommand, target) && met;
    std::printf("machine busy at the end: %s\n", IsMachineBusy() ? "yes" : "no");

    engine->SetCtrlStopHardBegin();
    for (int i = 0; i < 500 && engine->GetEngineState() != MotionEngine::StateIdle; ++i)
    {
        RunPostedCalls();
        juce::Thread::sleep(10);
    }
    delete gCommand;
    gCommand = nullptr;
    RunPostedCalls();
    gCompGCode = nullptr;
    gGCodeLoader = nullptr;
    gMainForm = nullptr;
    engine.reset();
    gMotionEngine = nullptr;
    machine->Disconnect();
    gMachineState = nullptr;
    folder.deleteRecursively();
    return met ? 0 : 1;
}

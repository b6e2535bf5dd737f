// engine_bench: does the engine keep the controller fed in real time?
//
// A program of 10,000 line segments of 0.05 mm at 50 mm/s (one segment per
// 1 ms controller cycle, along an arc so gentle that the planner never slows
// for a corner) runs as a job of the real engine thread against the
// simulated controller, whose cycles this program drives in real time. It
// counts the cycles between the first and the last move in which the
// controller had nothing to execute; the target is zero. Measure in an
// optimised build:
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_BENCH=ON
//   cmake --build build/release --target engine_bench && build/release/bench/engine_bench
//
// Prints: segments, moves executed, idle cycles mid-motion (and how many of
// them fell in passes where the simulator's own thread came later than the
// moves it held could cover), the motion's span and the job's wall time.
// Both threads sleep 1 ms at a time; on a loaded machine a late wake-up of
// more than the cycles the simulator holds queued (the device buffer, 128 by
// default) shows as idle cycles. The exit code is 1 when more idle cycles
// than the target fell mid-motion.
//
//   engine_bench [--segments N] [--line MM] [--stall MS] [--idle-target N]
//
// --segments sets the program's segments (10,000); --line MM makes them
// collinear pieces of MM along X in place of the arc (0.001 gives 50 pieces
// per cycle, a dense program that keeps the engine's thread busy for much
// of each cycle); --stall holds the
// simulator's thread once, halfway through the moves, for that many
// milliseconds: the controller runs dry, a miss on purpose; --idle-target
// sets the idle cycles a run may have and meet its target (0), so that a
// run that meets it can be checked on a loaded machine.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <juce_core/juce_core.h>

#include "BenchOptions.h"
#include "BenchSimThread.h"
#include "SimRecorder.h"
#include "core/SafeFile.h"
#include "app/Command.h"
#include "controller/MachineState.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "kinematics/KinematicsBase.h"
#include "motion/MotionEngine.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

namespace
{
constexpr double kSegment = 0.05;   // mm
constexpr double kFeed = 3000.0;    // mm/min = 50 mm/s
constexpr double kRadius = 200.0;   // mm: corners of 0.00025 rad

using BenchSim::JobDone;
using BenchSim::NowMs;
using BenchSim::SimThread;

// line: the length of collinear pieces along X, 0 for the arc.
std::string Program(int segments, double line)
{
    std::string text = "G21 G90 G61\nG1 F" + std::to_string(static_cast<int>(kFeed)) + "\n";
    char row[96];
    for (int i = 1; i <= segments; ++i) {
        const double a = i * kSegment / kRadius;
        if (line > 0.0)
            std::snprintf(row, sizeof(row), "X%.6f\n", i * line);
        else
            std::snprintf(row, sizeof(row), "X%.6f Y%.6f\n", kRadius * std::sin(a), kRadius * std::cos(a) - kRadius);
        text += row;
    }
    return text + "M2\n";
}
} // namespace

int main(int argc, char** argv)
{
    int segments = 10000;
    int stallMs = 0;
    int idleTarget = 0;
    double line = 0.0;
    BenchOptions options;
    options.Count("--segments", 1, 10000000, segments)
        .Scale("--line", line)
        .Count("--stall", 0, 60000, stallMs)
        .Count("--idle-target", 0, 1000000000, idleTarget);
    if (!options.Parse(argc, argv, "engine_bench [--segments N] [--line MM] [--stall MS] [--idle-target N]"))
        return 2;
    const juce::File folder =
        CreateFreshFolder("engine-bench");
    folder.createDirectory();
    {
        MySettings store(folder.getChildFile("Settings.settings"), "Settings");
        store.readOnly = true;
        gMySettings = &store;
        LoadSettings();
        gMySettings = nullptr;
    }
    gSettings.cycleTime = 0.001;
    gSettings.ignoreLimits = 3; // the arc leaves the default work area
    gSettings.motionMaxSpeed = 100;
    gSettings.motionMaxAcceleration = 500;
    gSettings.motionMaxDeceleration = 500;
    for (int i = 0; i < 9; ++i) {
        gSettings.motorStepsPerUnit[i] = 1000;
        gSettings.motorMaxSpeed[i] = 100;
        gSettings.motorMaxAcceleration[i] = 500;
        gSettings.motorMaxDeceleration[i] = 500;
    }
    Interpreter::InitCodeTables();
    Interpreter::SetupMachineInterpreter(gInterpreter, folder);
    const std::string text = Program(segments, line);
    gProgram.LoadFromMemory(text.c_str(), static_cast<int>(text.size()));
    gProgram.BuildIndex();

    auto machine = std::make_unique<MachineState>();
    gMachineState = machine.get();
    ApplyCurrentKinematics(true);
    auto engine = std::make_unique<MotionEngine>();
    gMotionEngine = engine.get();
    EngineDriver::SimRecorder* recorder = EngineDriver::ConnectRecorder(*machine, false);
    if (recorder == nullptr) {
        std::fprintf(stderr, "The simulated controller could not be connected\n");
        return 1;
    }
    SimThread sim(*recorder, static_cast<size_t>(segments / 2), stallMs);
    sim.startThread(juce::Thread::Priority::high);
    engine->StartThread();

    const int64_t start = NowMs();
    if (!engine->Start(&JobDone, 0, 0, 1, juce::String())) {
        std::fprintf(stderr, "The job was not started\n");
        return 1;
    }
    while (!(BenchSim::gJobDone.load() && engine->GetEngineState() == MotionEngine::StateIdle)) {
        RunPostedCalls();
        juce::Thread::sleep(5);
    }
    const int64_t end = NowMs();
    engine.reset();
    gMotionEngine = nullptr;
    sim.stopThread(-1);

    // The motion's span: from the first move the controller took to the last.
    int64_t firstMove = -1, lastMove = -1;
    long moves = 0;
    for (const EngineDriver::SimRecorder::Entry& e : recorder->Entries()) {
        if (e.kind != EngineDriver::SimRecorder::KindMove)
            continue;
        if (firstMove < 0)
            firstMove = e.wallMs;
        lastMove = e.wallMs;
        ++moves;
    }
    // Idle cycles of a pass that came later than the moves the simulator
    // held: its own thread was late, not the engine.
    int64_t idle = 0, simLate = 0;
    for (const EngineDriver::SimRecorder::IdleSample& s : recorder->IdleSamples()) {
        if (s.wallMs <= firstMove || s.wallMs > lastMove)
            continue;
        idle += s.idleCycles;
        if (s.sinceLastPassMs > s.queuedAfterLastPass + 1)
            simLate += s.idleCycles;
    }

    const bool ok = idle <= idleTarget;
    if (line > 0.0)
        std::printf("segments %d of %g mm along X at %.0f mm/s\n", segments, line, kFeed / 60.0);
    else
        std::printf("segments %d of %.2f mm at %.0f mm/s\n", segments, kSegment, kFeed / 60.0);
    std::printf("moves executed %ld\n", moves);
    std::printf("idle cycles mid-motion %lld (in passes of a late simulator thread %lld) (target %d)%s\n",
                static_cast<long long>(idle), static_cast<long long>(simLate), idleTarget, MissedMark(ok));
    std::printf("motion span %.3f s\n", (lastMove - firstMove) / 1000.0);
    std::printf("job wall time %.3f s\n", (end - start) / 1000.0);
    for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
        std::printf("alert: %s\n", a.message.c_str());

    machine->Disconnect();
    gMachineState = nullptr;
    folder.deleteRecursively();
    return ok ? 0 : 1;
}

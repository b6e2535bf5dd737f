// tap_bench: how far does a rigid tap run past its depth, against the device
// buffer?
//
// A rigid tap (G33.1 from Z30 to Z20 at 600 rpm and a pitch of 1.5: 15 mm/s)
// runs as a job of the real engine thread against the simulated controller,
// whose cycles this program drives in real time (1 ms), on a Z that
// accelerates and brakes at 500 mm/s². The spindle reverses at the depth in
// motion order; the tap goes on until the planner sees it reversed, then
// brakes. The first line gives Z's braking from the tap's speed; each device
// buffer then runs the tap --runs times and prints the lowest Z and how far
// that is past the depth, the controller cycles that found nothing to
// execute while the tap's steps went out (the price of keeping its queue
// short; those in passes where this program's simulator thread came later
// than the moves it held could cover are its own lateness), and what is past
// the depth beyond the braking (the motion queued ahead of the spindle
// reading). Measure in an optimised build:
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_BENCH=ON
//   cmake --build build/release --target tap_bench && build/release/bench/tap_bench
//
//   tap_bench [--runs N] [--from BUFFER] [--target-scale F] [--idle-target N] [--load N] [--refresh MS]
//
// The buffers are --from (4), twice that, and so on up to 128, and 128. The
// target of what is past the depth beyond the braking is what the engine
// keeps queued ahead of a synchronised move and two cycles more, at the
// tap's speed, times --target-scale (1); the target of the idle cycles the
// engine caused (those not in passes of a late simulator thread) is
// --idle-target per tap (0). Exit code 1 when a run misses either. --load N
// keeps N busy processes running beside the taps (as many as cores: a
// loaded machine); they are killed at the end, and die with this program.
// --refresh MS plays the window's display refresh beside the taps: an
// ordinary thread that every MS milliseconds holds the interpreter's shared
// lock (the engine's lock for each line) for 0.5 ms of work, as the refresh
// does while it evaluates the command rules. The last line counts the taps
// and the idle cycles the engine caused over all of them.
// The engine's thread and this program's simulator thread start in the
// real-time class where the system grants it, as the machine's do.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

#include "BenchOptions.h"
#include "BenchSimThread.h"
#include "SimRecorder.h"
#include "app/Command.h"
#include "controller/MachineState.h"
#include "core/RealtimeThread.h"
#include "core/SafeFile.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "kinematics/KinematicsBase.h"
#include "motion/MotionEngine.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

namespace
{
constexpr double kDepth = 20.0;                // mm
constexpr double kSpeed = 600.0 * 1.5 / 60.0;  // mm/s
constexpr double kZAccel = 500.0;              // mm/s²

const char* const kProgram =
    "G21 G90\nG0 X0 Y0 Z30\nS600 M3\nG4 P0.2\nG33.1 Z20 K1.5\nG4 P0.1\nG0 Z35\nM5\nM2\n";

using BenchSim::JobDone;
using BenchSim::NowMs;
using BenchSim::SimThread;

struct Tap
{
    double deepest = HUGE_VAL;
    int64_t idle = 0;
    int64_t simLate = 0;
    bool ok = false;
};

// Busy processes beside the taps: each spins until it is killed, its parent
// dies, or ten minutes pass.
class Load
{
public:
    explicit Load(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                alarm(600);
                for (volatile unsigned long n = 0;; n = n + 1) {
                }
            }
            if (pid > 0)
                pids.push_back(pid);
        }
    }
    ~Load()
    {
        for (pid_t pid : pids)
            kill(pid, SIGKILL);
        for (pid_t pid : pids)
            waitpid(pid, nullptr, 0);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    std::vector<pid_t> pids;
};

// The window's refresh, played: an ordinary thread that every periodMs holds
// the interpreter's shared lock for kHoldUs of work.
class Refresh
{
public:
    explicit Refresh(int periodMs)
    {
        if (periodMs > 0)
            thread = std::thread([this, periodMs] { Run(periodMs); });
    }
    ~Refresh()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    Refresh(const Refresh&) = delete;
    Refresh& operator=(const Refresh&) = delete;

private:
    static constexpr int kHoldUs = 500;
    void Run(int periodMs)
    {
        using Clock = std::chrono::steady_clock;
        while (!stop.load()) {
            {
                std::lock_guard hold(gInterpreter.sharedLock);
                const Clock::time_point end = Clock::now() + std::chrono::microseconds(kHoldUs);
                while (Clock::now() < end) {
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
        }
    }
    std::atomic<bool> stop{false};
    std::thread thread;
};

// One run of the program on a connection with the device buffer.
Tap RunTap(MachineState& machine, int buffer)
{
    Tap tap;
    gSettings.deviceBuffer = buffer;
    EngineDriver::SimRecorder* recorder = EngineDriver::ConnectRecorder(machine, false);
    if (recorder == nullptr) {
        std::fprintf(stderr, "The simulated controller could not be connected\n");
        return tap;
    }
    SimThread sim(*recorder);
    RealtimeThread::Start(sim, RealtimeThread::kSimulator, juce::Thread::Priority::high);
    auto engine = std::make_unique<MotionEngine>();
    gMotionEngine = engine.get();
    engine->StartThread();

    BenchSim::gJobDone = false;
    if (engine->Start(&JobDone, 0, 0, 1, juce::String())) {
        while (!(BenchSim::gJobDone.load() && engine->GetEngineState() == MotionEngine::StateIdle)) {
            RunPostedCalls();
            juce::Thread::sleep(5);
        }
        tap.ok = MotionEngine::GetPendingAlerts().empty();
    }
    for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts()) {
        std::printf("alert: %s\n", a.message.c_str());
        MotionEngine::AnswerAlert(a.id, false);
    }
    engine.reset();
    gMotionEngine = nullptr;
    sim.stopThread(-1);

    // The tap: its synchronised steps (move flags 0x80), from the first to
    // the last; the deepest once Z stood at its start.
    int64_t first = -1, last = -1;
    bool up = false;
    for (const EngineDriver::SimRecorder::Entry& e : recorder->Entries()) {
        if (e.kind != EngineDriver::SimRecorder::KindMove)
            continue;
        const double z = e.steps[2] / gSettings.motorStepsPerUnit[2];
        up = up || z >= 30.0 - 1e-9;
        if (up)
            tap.deepest = std::min(tap.deepest, z);
        if ((e.flags & 0x80) != 0) {
            if (first < 0)
                first = e.wallMs;
            last = e.wallMs;
        }
    }
    // Passes begun once the tap's first step was queued (the one that ends
    // the dwell before it counts the dwell's cycles).
    for (const EngineDriver::SimRecorder::IdleSample& s : recorder->IdleSamples())
        if (s.wallMs - s.sinceLastPassMs >= first && s.wallMs <= last) {
            tap.idle += s.idleCycles;
            // The simulator's thread came later than the moves it held could
            // cover: its lateness, not the engine's.
            if (s.sinceLastPassMs > s.queuedAfterLastPass + 1)
                tap.simLate += s.idleCycles;
        }
    machine.Disconnect();
    return tap;
}
} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    int from = 4;
    int idleTarget = 0;
    int load = 0;
    int refreshMs = 0;
    double targetScale = 1.0;
    BenchOptions options;
    options.Count("--runs", 1, 1000, runs)
        .Count("--from", 4, 128, from)
        .Scale("--target-scale", targetScale)
        .Count("--idle-target", 0, 1000000000, idleTarget)
        .Count("--load", 0, 256, load)
        .Count("--refresh", 0, 10000, refreshMs);
    if (!options.Parse(argc, argv,
                       "tap_bench [--runs N] [--from BUFFER] [--target-scale F] [--idle-target N] [--load N] "
                       "[--refresh MS]"))
        return 2;
    const juce::File folder = CreateFreshFolder("tap-bench");
    folder.createDirectory();
    {
        MySettings store(folder.getChildFile("Settings.settings"), "Settings");
        store.readOnly = true;
        gMySettings = &store;
        LoadSettings();
        gMySettings = nullptr;
    }
    gSettings.cycleTime = 0.001;
    gSettings.ignoreLimits = 3;
    gSettings.motionMaxSpeed = 100;
    gSettings.motionMaxAcceleration = kZAccel;
    gSettings.motionMaxDeceleration = kZAccel;
    for (int i = 0; i < 9; ++i) {
        gSettings.motorStepsPerUnit[i] = 1000;
        gSettings.motorMaxSpeed[i] = 100;
        gSettings.motorMaxAcceleration[i] = kZAccel;
        gSettings.motorMaxDeceleration[i] = kZAccel;
    }
    Interpreter::InitCodeTables();
    Interpreter::SetupMachineInterpreter(gInterpreter, folder);
    gProgram.LoadFromMemory(kProgram, static_cast<int>(std::char_traits<char>::length(kProgram)));
    gProgram.BuildIndex();

    auto machine = std::make_unique<MachineState>();
    gMachineState = machine.get();
    ApplyCurrentKinematics(true);

    const double braking = kSpeed * kSpeed / (2 * kZAccel);
    const double target = (MotionEngine::SpindleSyncAhead() + 2) * gSettings.cycleTime * kSpeed * targetScale;
    std::printf("G33.1 from Z30 to Z%.0f at %.0f mm/s, Z braking %.3f mm at %.0f mm/s²\n", kDepth, kSpeed, braking,
                kZAccel);
    std::vector<int> buffers;
    for (int b = from; b < 128; b *= 2)
        buffers.push_back(b);
    buffers.push_back(128);
    bool allOk = true;
    const Load busy(load);
    if (load > 0)
        std::printf("beside %d busy processes\n", load);
    const Refresh refresh(refreshMs);
    if (refreshMs > 0)
        std::printf("with the refresh played every %d ms\n", refreshMs);
    int taps = 0, tapsWithIdle = 0;
    int64_t idleByEngine = 0;
    for (int buffer : buffers) {
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        Tap most;
        bool ran = true;
        for (int i = 0; i < runs; ++i) {
            const Tap tap = RunTap(*machine, buffer);
            ran = ran && tap.ok;
            lo = std::min(lo, tap.deepest);
            hi = std::max(hi, tap.deepest);
            ++taps;
            tapsWithIdle += tap.idle - tap.simLate > 0 ? 1 : 0;
            idleByEngine += tap.idle - tap.simLate;
            if (tap.idle - tap.simLate >= most.idle - most.simLate)
                most = tap;
        }
        const double beyond = kDepth - lo - braking;
        const int64_t byEngine = most.idle - most.simLate;
        const bool met = ran && beyond <= target + 1e-9 && byEngine <= idleTarget;
        allOk = allOk && met;
        std::printf("buffer %3d: deepest Z %.3f..%.3f, past the depth %.3f..%.3f mm; idle cycles in the tap at "
                    "most %lld (in passes of a late simulator thread %lld; by the engine %lld, target %d); beyond "
                    "the braking %.3f mm (target %.3f)%s\n",
                    buffer, lo, hi, kDepth - hi, kDepth - lo, static_cast<long long>(most.idle),
                    static_cast<long long>(most.simLate), static_cast<long long>(byEngine), idleTarget, beyond,
                    target, MissedMark(met));
    }

    std::printf("%d taps: idle cycles by the engine in %d of them, %lld in all\n", taps, tapsWithIdle,
                static_cast<long long>(idleByEngine));

    gMachineState = nullptr;
    machine.reset();
    folder.deleteRecursively();
    return allOk ? 0 : 1;
}

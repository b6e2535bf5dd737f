// idle_bench: how much CPU does the program take at rest?
//
// On the simulated controller with no job, no jog and nothing queued, the
// engine's thread, the simulator's thread and the message thread's display
// refresh should sleep until something happens. Without --pid this process
// runs them: the engine thread, the simulator connected with its thread, the
// headless main form registered with the display refresh, whose timer ticks
// at the setting displayRefresh in a running message loop. With --pid it
// measures that process instead, e.g. the launcher started on the simulator.
//
// JUCE runs a timer per window at the display's refresh rate, or at 100 Hz
// when the display reports none, as Xvfb does. --refresh HZ gives the X
// display a rate of HZ (a RandR mode of the screen's size with that rate on
// its output, and the work-area hint without which JUCE does not read the
// modes), and ends; start the launcher after it. The X server must keep
// them after its last client leaves (Xvfb's -noreset):
//
//   Xvfb :5 -screen 0 1280x1024x24 -noreset & export DISPLAY=:5
//   build/release/bench/idle_bench --refresh 60
//   build/release/brevantic &   (its profile on the simulator)
//   build/release/bench/idle_bench --pid $!
//
// --empty-window measures one empty JUCE window in this process instead,
// nothing of the program: what JUCE itself keeps running for a window, to
// hold the launcher's figures against.
//
// Measures --seconds (default 10) of CPU time after a settling second and
// prints it per thread and in all, as a share of one core, with each
// thread's wake-ups a second (the times it went to sleep and was woken: its
// voluntary context switches), which do not depend on what else the machine
// runs. The target is under 2 % of one core in an optimised build:
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_BENCH=ON -DBREV_TESTS=OFF
//   cmake --build build/release --target idle_bench && build/release/bench/idle_bench

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchProfile.h"
#include "DisplayRate.h"
#include "app/Command.h"
#include "controller/MachineState.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "kinematics/KinematicsBase.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/UIState.h"

namespace
{
struct ThreadTime
{
    std::string name;
    long long ticks = 0;   // user and system time, clock ticks
    long long wakes = 0;   // voluntary context switches: sleeps ended by a wake-up
};

std::string ReadText(const juce::File& file)
{
    std::ifstream in(file.getFullPathName().toStdString());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The number after "key:" in a /proc status text, 0 without one.
long long StatusField(const std::string& text, const std::string& key)
{
    const size_t at = text.find("\n" + key + ":");
    return at == std::string::npos ? 0 : std::atoll(text.c_str() + at + key.size() + 2);
}

// The CPU time and the wake-ups of every thread of the process, by thread id.
std::map<int, ThreadTime> ReadThreads(int pid)
{
    std::map<int, ThreadTime> out;
    const juce::File tasks("/proc/" + juce::String(pid) + "/task");
    for (const juce::File& task : tasks.findChildFiles(juce::File::findDirectories, false)) {
        const std::string text = ReadText(task.getChildFile("stat"));
        const size_t open = text.find('(');
        const size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        ThreadTime t;
        t.name = text.substr(open + 1, close - open - 1);
        // After the name: state (3), ... utime (14), stime (15).
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::atoll(field.c_str());
            else if (i == 15)
                stime = std::atoll(field.c_str());
        }
        t.ticks = utime + stime;
        t.wakes = StatusField(ReadText(task.getChildFile("status")), "voluntary_ctxt_switches");
        out[task.getFileName().getIntValue()] = t;
    }
    return out;
}

// The CPU time of a process from one look to the next.
class Sample
{
public:
    explicit Sample(int processId) : pid(processId), self(processId == (int)getpid())
    {
        before = ReadThreads(pid);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        start = std::chrono::steady_clock::now();
    }

    // Prints the table, with the target when there is one; returns the share
    // of one core.
    double Report(bool target = true) const
    {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        timespec cpu1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
        const std::map<int, ThreadTime> after = ReadThreads(pid);
        const double tick = (double)sysconf(_SC_CLK_TCK);
        long long total = 0, totalWakes = 0;
        std::printf("%-8s %-18s %10s %8s %10s\n", "tid", "thread", "CPU s", "% core", "wakes/s");
        for (const auto& [tid, t] : after) {
            auto it = before.find(tid);
            const bool seen = it != before.end();
            const long long used = t.ticks - (seen ? it->second.ticks : 0);
            const long long wakes = t.wakes - (seen ? it->second.wakes : 0);
            total += used;
            totalWakes += wakes;
            if (used > 0 || wakes > 0)
                std::printf("%-8d %-18s %10.3f %8.2f %10.1f\n", tid, t.name.c_str(), used / tick,
                            100.0 * used / tick / wall, wakes / wall);
        }
        std::printf("wake-ups of all threads: %.1f a second\n", totalWakes / wall);
        // The process clock of this process counts finer than the ticks.
        const double used = self ? (double)(cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) * 1e-9
                                 : total / tick;
        const double share = 100.0 * used / wall;
        std::printf("process CPU %.3f s over %.1f s: %.2f %% of one core%s\n", used, wall, share,
                    target ? " (target < 2 %)" : "");
        return share;
    }

private:
    int pid;
    bool self;
    std::map<int, ThreadTime> before;
    timespec cpu0{};
    std::chrono::steady_clock::time_point start;
};

// In the message loop: after a settling second starts the sample, after the
// measured time reports it and ends the loop.
class Measurement : private juce::Timer
{
public:
    Measurement(double s, bool t) : seconds(s), target(t) { startTimer(1000); }
    double share = 100.0;

private:
    void timerCallback() override
    {
        if (sample == nullptr) {
            sample = std::make_unique<Sample>((int)getpid());
            startTimer((int)(seconds * 1000));
            return;
        }
        stopTimer();
        share = sample->Report(target);
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    double seconds;
    bool target;
    std::unique_ptr<Sample> sample;
};

// What JUCE keeps for any window: one empty window on the display and
// nothing of the program. A figure to hold the program's against, no target.
int RunEmptyWindow(double seconds)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    IgnoreXProtocolErrors();
    juce::ScopedJuceInitialiser_GUI gui;
    {
        juce::DocumentWindow window("idle_bench", juce::Colours::darkgrey, juce::DocumentWindow::allButtons);
        window.setSize(800, 600);
        window.setVisible(true);
        std::printf("in this process: one empty JUCE window, nothing else\n");
        Measurement measurement(seconds, false);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }
    return 0;
}

int RunInProcess(double seconds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder = MakeBenchProfile("idle-bench");
    Interpreter::InitCodeTables();
    Interpreter::SetupMachineInterpreter(gInterpreter, folder.getChildFile("Bench"));

    auto machine = std::make_unique<MachineState>();
    gMachineState = machine.get();
    ApplyCurrentKinematics(true);
    auto engine = std::make_unique<MotionEngine>();
    gMotionEngine = engine.get();
    engine->StartThread();
    machine->Connect(0, 0, 0, 0, 0);
    if (machine->isOpen == 0) {
        std::fprintf(stderr, "The simulated controller could not be connected\n");
        return 1;
    }
    gCommand = new Command();
    auto form = std::make_unique<MainForm>(static_cast<MainWindow*>(nullptr));
    gMainForm = form.get();
    gUIStateManager.Start(gSettings.displayRefresh);

    std::printf("in this process: engine and simulator threads, display refresh every %d ms\n",
                gSettings.displayRefresh);
    Measurement measurement(seconds, true);
    juce::MessageManager::getInstance()->runDispatchLoop();
    const double share = measurement.share;

    gUIStateManager.Stop();
    gUIStateManager.Clear();
    engine->StopThread();
    gMainForm = nullptr;
    form.reset();
    machine->Disconnect();
    engine.reset();
    gMotionEngine = nullptr;
    delete gCommand;
    gCommand = nullptr;
    RunPostedCalls();
    gMachineState = nullptr;
    machine.reset();
    folder.deleteRecursively();
    return share < 2.0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    double seconds = 10.0;
    int pid = 0, refresh = 0;
    bool emptyWindow = false, usage = false;
    for (int i = 1; i < argc && !usage; ++i) {
        const bool valued = i + 1 < argc;
        if (std::strcmp(argv[i], "--empty-window") == 0)
            emptyWindow = true;
        else if (valued && std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1.0, std::atof(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--pid") == 0)
            usage = (pid = std::atoi(argv[++i])) <= 0;
        else if (valued && std::strcmp(argv[i], "--refresh") == 0)
            usage = (refresh = std::atoi(argv[++i])) <= 0;
        else
            usage = true;
    }
    if (usage || (pid > 0 && emptyWindow)) {
        std::fprintf(stderr, "usage: idle_bench [--seconds S] [--pid PID | --empty-window] | --refresh HZ\n");
        return 2;
    }
    if (refresh > 0)
        return GiveDisplayRefreshRate(refresh) ? 0 : 1;
    if (emptyWindow)
        return RunEmptyWindow(seconds);
    if (pid == 0)
        return RunInProcess(seconds);
    if (ReadThreads(pid).empty()) {
        std::fprintf(stderr, "no process %d\n", pid);
        return 2;
    }
    std::printf("process %d\n", pid);
    const Sample sample(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double share = sample.Report();
    return share < 2.0 ? 0 : 1;
}

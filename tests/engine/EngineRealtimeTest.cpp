// The engine's thread and the simulator's in the system's real-time class:
// the highest priority the system allows up to the one asked, the engine
// above the simulator, one log line for what each got (a system played
// through the start's seam, and the system's own answer on this machine);
// the threads the engine starts (a script block's) run in the ordinary
// class; and the engine sleeps through a program's waits and takes half a
// core at most in a program's own loop (its thread's CPU time over about a
// second).

#include "EngineTestSupport.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "controller/ControllerSim.h"
#include "core/RealtimeThread.h"

using namespace EngineTest;

namespace
{
// What the starts asked of the system and what it granted, by thread name.
struct Asked
{
    juce::Thread* thread = nullptr;
    std::vector<int> tried;   // the priorities asked, in order
    int granted = 0;          // 0: none
};
std::mutex gAskedLock;
std::map<std::string, Asked> gAsked;

Asked AskedFor(const std::string& name)
{
    std::lock_guard<std::mutex> guard(gAskedLock);
    return gAsked[name];
}

void Note(juce::Thread& thread, int priority, bool granted)
{
    std::lock_guard<std::mutex> guard(gAskedLock);
    Asked& a = gAsked[thread.getThreadName().toStdString()];
    a.thread = &thread;
    a.tried.push_back(priority);
    if (granted)
        a.granted = priority;
}

// The system itself, watched.
bool GrantWatched(juce::Thread& thread, int priority)
{
    const bool granted = RealtimeThread::SystemItself().grant(thread, priority);
    Note(thread, priority, granted);
    return granted;
}
int LimitItself()
{
    return RealtimeThread::SystemItself().limit();
}
const RealtimeThread::System kWatched{&GrantWatched, &LimitItself};

// A system played: it grants priorities up to gGrantsUpTo (the threads stay
// where they are) and reports gLimit as the unprivileged limit.
std::atomic<int> gGrantsUpTo{0};
std::atomic<int> gLimit{0};
bool GrantPlayed(juce::Thread& thread, int priority)
{
    const bool granted = priority <= gGrantsUpTo.load();
    Note(thread, priority, granted);
    return granted;
}
int LimitPlayed()
{
    return gLimit.load();
}
const RealtimeThread::System kPlayed{&GrantPlayed, &LimitPlayed};

// The scheduling class of a running thread (without the reset-on-fork flag)
// and its priority in it.
struct Sched
{
    int policy = -1;
    int priority = -1;
};

Sched SchedOf(const juce::Thread& thread)
{
    Sched s;
    if (!WaitFor([&] { return thread.getThreadId() != nullptr; }, 10))
        return s;
    sched_param param{};
    if (pthread_getschedparam(reinterpret_cast<pthread_t>(thread.getThreadId()), &s.policy, &param) == 0) {
        s.policy &= ~SCHED_RESET_ON_FORK;
        s.priority = param.sched_priority;
    }
    return s;
}

// The log lines that say how the thread runs.
std::vector<std::string> ClassLines(const std::string& thread)
{
    const std::string head = "The thread \"" + thread + "\" runs in the ";
    std::vector<std::string> found;
    for (const std::string& l : Report::LogLines())
        if (l.rfind(head, 0) == 0)
            found.push_back(l.substr(head.size()));
    return found;
}

// A task of this process with the name that the scheduler is running or
// could run now (a script that computes), 0 when there is none.
pid_t RunningTaskNamed(const std::string& name)
{
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return 0;
    pid_t found = 0;
    while (dirent* e = readdir(dir)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
        if (tid <= 0)
            continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::string comm;
        std::getline(std::ifstream(base + "/comm"), comm);
        if (comm != name)
            continue;
        std::string stat;
        std::getline(std::ifstream(base + "/stat"), stat);
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'R') {
            found = tid;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The share of the wall time the thread spent on a processor over about
// seconds.
double CpuShare(const juce::Thread& thread, double seconds)
{
    clockid_t clock{};
    if (pthread_getcpuclockid(reinterpret_cast<pthread_t>(thread.getThreadId()), &clock) != 0)
        return -1.0;
    auto cpuNow = [clock] {
        timespec t{};
        clock_gettime(clock, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double cpu0 = cpuNow();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = cpuNow() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    return cpu / wall;
}
} // namespace

class EngineRealtime : public EngineEnv
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        RealtimeThread::SetSystemForTests(&kWatched);
    }

    void TearDown() override
    {
        machine.Disconnect();
        engine.reset();
        gMotionEngine = nullptr;
        RealtimeThread::SetSystemForTests(nullptr);
        ForgetAsked();
        EngineEnv::TearDown();
    }

    static void ForgetAsked()
    {
        std::lock_guard<std::mutex> guard(gAskedLock);
        gAsked.clear();
    }

    ControllerSim* Sim() { return dynamic_cast<ControllerSim*>(machine.controller); }

    // The engine's thread, which the starts have seen.
    const juce::Thread& EngineThread()
    {
        const Asked a = AskedFor("MotionEngine");
        EXPECT_NE(a.thread, nullptr);
        return *a.thread;
    }

    // Empty when the system granted the engine the real-time class, else the
    // reason it did not.
    std::string EngineRefusal()
    {
        if (SchedOf(EngineThread()).policy == SCHED_RR)
            return {};
        const std::vector<std::string> lines = ClassLines("MotionEngine");
        return "the system grants no real-time class here: " + (lines.empty() ? std::string("?") : lines[0]);
    }
};

// A system played through the start's seam: what each thread is granted
// where the system grants the class up to a priority and reports a limit,
// and the one log line of each. The engine gets the highest allowed, the
// simulator 59 or less, always below the engine; a limit of 1 leaves the
// simulator in the ordinary class. Refused, both still run a job.
TEST_F(EngineRealtime, EachThreadGetsTheHighestPriorityTheSystemAllows)
{
    const std::string refused = "ordinary time-sharing class: the system refused it a real-time class";
    auto rt = [](int p) { return "real-time class (round-robin) at priority " + std::to_string(p); };
    auto clamped = [&](int p, int asked, int limit) {
        return rt(p) + " (" + std::to_string(asked) + " asked; the system allows real-time priorities up to " +
               std::to_string(limit) + ")";
    };
    struct Case
    {
        const char* name;
        int grantsUpTo;
        int limit;
        int engine;   // 0: the ordinary class
        int sim;
        std::string engineLine;
        std::string simLine;
    };
    const Case cases[] = {
        {"refused", 0, 0, 0, 0, refused, refused},
        {"privileged (the limit does not bind)", 99, 0, 99, 59, rt(99), rt(59)},
        {"no limit", 99, 99, 99, 59, rt(99), rt(59)},
        {"limit 95", 95, 95, 95, 59, clamped(95, 99, 95), rt(59)},
        {"limit 50", 50, 50, 50, 49, clamped(50, 99, 50), clamped(49, 59, 50)},
        {"limit 1", 1, 1, 1, 0, clamped(1, 99, 1),
         "ordinary time-sharing class: the system allows real-time priorities up to 1 only, none left below the "
         "highest for it"},
        {"a limit the system does not keep (refused anyway)", 0, 95, 0, 0, refused, refused},
    };
    RealtimeThread::SetSystemForTests(&kPlayed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGrantsUpTo = c.grantsUpTo;
        gLimit = c.limit;
        ForgetAsked();
        Report::ClearLog();
        MakeEngine(true);
        ASSERT_NO_FATAL_FAILURE(ConnectSim());
        const Asked e = AskedFor("MotionEngine");
        const Asked s = AskedFor("Sim");
        ASSERT_NE(e.thread, nullptr);
        ASSERT_NE(s.thread, nullptr);
        EXPECT_TRUE(e.thread->isThreadRunning());
        EXPECT_TRUE(s.thread->isThreadRunning());
        EXPECT_EQ(e.granted, c.engine);
        EXPECT_EQ(s.granted, c.sim);
        EXPECT_EQ(ClassLines("MotionEngine"), std::vector<std::string>{c.engineLine});
        EXPECT_EQ(ClassLines("Sim"), std::vector<std::string>{c.simLine});
        if (c.grantsUpTo == 0 && c.limit == 0) {
            LoadProgram("G21 G90\nG0 X5\nM2\n");
            const int before = gCompletions.load();
            ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
            EXPECT_TRUE(WaitFor([&] { return gCompletions.load() > before && engine->GetEngineState() == 0; }));
            EXPECT_NEAR(MachinePosition().axis[0], 5.0, 1e-9);
        }
        machine.Disconnect();
        engine.reset();
        gMotionEngine = nullptr;
    }
}

// The system's own answer: a thread in the real-time class (the engine above
// the simulator it feeds) at the priority the log names, or an ordinary one
// and the log line that says so.
TEST_F(EngineRealtime, TheMachineThreadsRunRealtimeWhereTheSystemGrantsIt)
{
    Report::ClearLog();
    MakeEngine(true);
    ASSERT_NO_FATAL_FAILURE(ConnectSim());
    for (const char* name : {"MotionEngine", "Sim"}) {
        SCOPED_TRACE(name);
        const Asked a = AskedFor(name);
        ASSERT_NE(a.thread, nullptr);
        const Sched s = SchedOf(*a.thread);
        const std::vector<std::string> lines = ClassLines(name);
        ASSERT_EQ(lines.size(), 1u);
        if (a.granted != 0) {
            EXPECT_EQ(s.policy, SCHED_RR);
            EXPECT_EQ(s.priority, a.granted);
            EXPECT_EQ(lines[0].rfind("real-time class (round-robin) at priority " + std::to_string(a.granted), 0), 0u)
                << lines[0];
        } else {
            EXPECT_NE(s.policy, SCHED_RR);
            EXPECT_EQ(lines[0].rfind("ordinary time-sharing class", 0), 0u) << lines[0];
        }
    }
    const Asked e = AskedFor("MotionEngine");
    const Asked s = AskedFor("Sim");
    if (s.granted != 0) {
        EXPECT_GT(e.granted, s.granted);
    }
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &limit), 0);
    if (e.granted != 0 && limit.rlim_cur != RLIM_INFINITY && e.granted > static_cast<int>(limit.rlim_cur)) {
        EXPECT_EQ(e.granted, RealtimeThread::Top()) << "above the limit only where privileged: all of it";
    }
}

// A script block is no real-time work: its thread runs in the ordinary class
// while it computes, with the engine that waits for it in the real-time
// class.
TEST_F(EngineRealtime, AScriptBlockRunsInTheOrdinaryClass)
{
    MakeEngine(true);
    ASSERT_NO_FATAL_FAILURE(ConnectSim());
    if (const std::string why = EngineRefusal(); !why.empty())
        GTEST_SKIP() << why;
    LoadProgram("G21 G90\n!var t = Date.now(); while (Date.now() - t < 1500) {}\nG0 X1\nM2\n");
    const int before = gCompletions.load();
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    pid_t script = 0;
    ASSERT_TRUE(WaitFor([&] { return (script = RunningTaskNamed("Script")) != 0; }, 10)) << "the script computes";
    EXPECT_EQ(sched_getscheduler(script) & ~SCHED_RESET_ON_FORK, SCHED_OTHER);
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(script));
    EXPECT_EQ(errno, 0);
    EXPECT_GE(nice, 0);
    EXPECT_EQ(SchedOf(EngineThread()).policy, SCHED_RR) << "the engine keeps its class";
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() > before && engine->GetEngineState() == 0; }));
    EXPECT_NEAR(MachinePosition().axis[0], 1.0, 1e-9);
    EXPECT_TRUE(AlertMessages().empty());
}

// A job that waits (at a program's pause, for a program's dialog, for an
// operator dialog, for an input) keeps its engine thread asleep: its CPU time
// over a second of the wait stays well below the wall time.
TEST_F(EngineRealtime, TheEngineSleepsWhileAJobWaits)
{
    struct Case
    {
        const char* name;
        const char* program;
        std::function<bool()> waiting;   // the job waits now
        std::function<void()> release;   // it goes on
    };
    std::shared_ptr<Interpreter::OperatorDialogCls> dialog;
    const Case cases[] = {
        {"a program's pause (M0)", "G0 X1\nM0\nG0 X2\nM2\n", [this] { return engine->CanExecute(); },
         [this] { EXPECT_TRUE(engine->SetCtrlPauseEnd()); }},
        {"a program's dialog", "G0 X1\n(msgdlg,Check|the part)\nG0 X2\nM2\n",
         [this] { return engine->IsDialogOpen() && !MotionEngine::GetPendingAlerts().empty(); },
         [] { AnswerAllAlerts(); }},
        {"an operator dialog", "G0 X1\n(name,Depth)\n(dlg,Depth,2,-5,-50,0)\nG0 X2\nM2\n",
         [&dialog] { return (dialog = Interpreter::TakeOperatorDialog(1)) != nullptr; },
         [&dialog] { dialog->Answer(true); }},
        {"an input (M59)", "G0 X1\nM59 P2\nG0 X2\nM2\n", [this] { return engine->GetWaitInput() > 0; },
         [this] { Sim()->SetTestInputs(0, 0, 0, 0, 0, 0x2); }},
    };
    // A controller a few cycles behind, as a program's dialog shows once its
    // record is sent.
    gSettings.deviceBuffer = ControllerSim::kMinDepth;
    MakeEngine(true);
    ASSERT_NO_FATAL_FAILURE(ConnectSim());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim()->SetTestInputs(0, 0, 0, 0, 0, 0);
        LoadProgram(c.program);
        const int before = gCompletions.load();
        ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
        ASSERT_TRUE(WaitFor([&] { return c.waiting(); }));
        const double share = CpuShare(EngineThread(), 1.0);
        EXPECT_GE(share, 0.0);
        EXPECT_LT(share, 0.3) << "the engine thread spins while the job waits";
        EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateRunning) << "still waiting";
        c.release();
        ASSERT_TRUE(WaitFor([&] { return gCompletions.load() > before && engine->GetEngineState() == 0; }));
        EXPECT_NEAR(MachinePosition().axis[0], 2.0, 1e-9);
        EXPECT_TRUE(AlertMessages().empty());
    }
}

// A give-way lasts as long as the work, at most 100 ms, and while the
// controller holds motion a quarter of it at most: a dense program keeps
// the thread busy while the machine runs what it made, and a longer sleep
// starved the machine in the middle of its path (idle cycles at speed).
TEST(EngineGiveWay, NeverLongerThanAQuarterOfTheMotionQueued)
{
    const struct
    {
        int64_t worked;
        int queued;
        double cycleMs;
        int sleep;
    } cases[] = {
        {6, 0, 1.0, 6},        // no motion queued: as long as it worked
        {300, 0, 1.0, 100},    // at most 100 ms
        {8, 128, 1.0, 8},      // a full controller: as long as it worked
        {40, 40, 1.0, 10},     // a quarter of the 40 ms queued
        {40, 40, 0.5, 5},      // entries of half a millisecond
        {8, 3, 1.0, 0},        // under a millisecond's share: none
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.sleep, MotionEngine::GiveWayMs(c.worked, c.queued, c.cycleMs))
            << c.worked << " ms worked, " << c.queued << " queued of " << c.cycleMs << " ms";
}

// A program's own loop never waits: the engine gives way as long as it
// works, so its thread takes half a core at most (a bound between that and
// the 5 of 6 ms it took before).
TEST_F(EngineRealtime, AProgramsOwnLoopTakesHalfACoreAtMost)
{
    MakeEngine(true);
    ASSERT_NO_FATAL_FAILURE(ConnectSim());
    LoadProgram("#1=0\nO1 while [#1 LT 1000000000]\n#1=[#1+1]\n#2=[#1*2]\nO1 endwhile\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return engine->GetEngineState() == MotionEngine::StateRunning; }));
    const double share = CpuShare(EngineThread(), 1.0);
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateRunning) << "the loop still runs";
    EXPECT_GT(share, 0.05) << "the loop runs";
    EXPECT_LT(share, 0.7);
    ASSERT_TRUE(engine->SetCtrlStopHard());
    EXPECT_TRUE(WaitIdle());
}

// The engine's thread and the simulator's start in the system's real-time
// class where the system grants one, and as ordinary threads with one log
// line where it refuses: a refusal played through the start's seam, and the
// system's own answer on this machine.

#include "EngineTestSupport.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "controller/ControllerSim.h"
#include "core/RealtimeThread.h"

using namespace EngineTest;

namespace
{
// The threads the starts asked for, by name, with their priority.
struct Asked
{
    juce::Thread* thread = nullptr;
    int priority = -1;
};
std::mutex gAskedLock;
std::map<std::string, Asked> gAsked;

Asked AskedFor(const std::string& name)
{
    std::lock_guard<std::mutex> guard(gAskedLock);
    return gAsked[name];
}

void Note(juce::Thread& thread, int priority)
{
    std::lock_guard<std::mutex> guard(gAskedLock);
    gAsked[thread.getThreadName().toStdString()] = {&thread, priority};
}

bool Refuse(juce::Thread& thread, int priority)
{
    Note(thread, priority);
    return false;
}

bool AskTheSystem(juce::Thread& thread, int priority)
{
    Note(thread, priority);
    return RealtimeThread::SystemStart(thread, priority);
}

// The scheduling class of a running thread and its priority in it.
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
    if (pthread_getschedparam(reinterpret_cast<pthread_t>(thread.getThreadId()), &s.policy, &param) == 0)
        s.priority = param.sched_priority;
    return s;
}

int LogLinesWith(const std::string& text)
{
    const std::vector<std::string> lines = Report::LogLines();
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

std::string RefusalOf(const char* thread)
{
    return std::string("\"") + thread + "\" runs in the ordinary time-sharing class";
}
} // namespace

class EngineRealtime : public EngineEnv
{
protected:
    void TearDown() override
    {
        machine.Disconnect();
        engine.reset();
        gMotionEngine = nullptr;
        RealtimeThread::SetStarterForTests(nullptr);
        {
            std::lock_guard<std::mutex> guard(gAskedLock);
            gAsked.clear();
        }
        EngineEnv::TearDown();
    }
};

// Refused: each thread still runs, as an ordinary thread, and the log says
// so once per start; the engine then runs a job on the simulator.
TEST_F(EngineRealtime, ARefusedRealtimeClassStartsAnOrdinaryThreadWithOneLogLine)
{
    RealtimeThread::SetStarterForTests(&Refuse);
    Report::ClearLog();
    // The thread asked for its priority, runs as an ordinary thread, and the
    // log says so once.
    auto ranOrdinary = [](const char* name, int priority) {
        const Asked a = AskedFor(name);
        ASSERT_NE(a.thread, nullptr);
        EXPECT_EQ(a.priority, priority);
        ASSERT_TRUE(a.thread->isThreadRunning());
        EXPECT_NE(SchedOf(*a.thread).policy, SCHED_RR);
        EXPECT_EQ(LogLinesWith(RefusalOf(name)), 1);
    };
    MakeEngine(true);
    ASSERT_NO_FATAL_FAILURE(ranOrdinary("MotionEngine", 10));

    ASSERT_NO_FATAL_FAILURE(ConnectSim());
    ASSERT_NO_FATAL_FAILURE(ranOrdinary("Sim", 6));
    EXPECT_EQ(LogLinesWith(RefusalOf("MotionEngine")), 1);

    LoadProgram("G21 G90\nG0 X5\nM2\n");
    const int before = gCompletions.load();
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    EXPECT_TRUE(WaitFor([&] { return gCompletions.load() > before && engine->GetEngineState() == 0; }));
    EXPECT_NEAR(MachinePosition().axis[0], 5.0, 1e-9);
}

// The system's own answer: a thread in the real-time class (the engine above
// the simulator it feeds), or an ordinary one and the log line that says so.
TEST_F(EngineRealtime, TheMachineThreadsRunRealtimeWhereTheSystemGrantsIt)
{
    RealtimeThread::SetStarterForTests(&AskTheSystem);
    Report::ClearLog();
    MakeEngine(true);
    ASSERT_NO_FATAL_FAILURE(ConnectSim());
    const Asked engineThread = AskedFor("MotionEngine");
    const Asked simThread = AskedFor("Sim");
    ASSERT_NE(engineThread.thread, nullptr);
    ASSERT_NE(simThread.thread, nullptr);
    const Sched e = SchedOf(*engineThread.thread);
    const Sched s = SchedOf(*simThread.thread);
    const bool engineRefused = LogLinesWith(RefusalOf("MotionEngine")) == 1;
    const bool simRefused = LogLinesWith(RefusalOf("Sim")) == 1;
    EXPECT_EQ(e.policy == SCHED_RR, !engineRefused) << "policy " << e.policy;
    EXPECT_EQ(s.policy == SCHED_RR, !simRefused) << "policy " << s.policy;
    if (!engineRefused && !simRefused) {
        EXPECT_GT(e.priority, s.priority);
    }
}

// Blocks on the context's script thread: the Program functions carried out by
// the waiting thread, a script that never ends given up by the stop question
// (the context goes on with a fresh heap, the stuck script never reaches the
// context or its interpreter again), and a context destroyed while a stuck
// script still runs.

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "ScriptTestSupport.h"
#include "script/ScriptAccess.h"
#include "script/ScriptThread.h"

using Interpreter::ScriptCls;
using namespace ScriptTest;

namespace {

// Counts the calls and notes the threads they come from.
class ThreadAccess : public Interpreter::ScriptProgramAccess {
public:
    double GetParam(int n) override
    {
        Note();
        return n;
    }
    void SetParam(int, double) override { Note(); }
    double GetNamedParam(const char*) override
    {
        Note();
        return 1;
    }
    void SetNamedParam(const char*, double) override { Note(); }

    std::set<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> hold(lock);
        return threads;
    }
    std::atomic<int> calls{0};

private:
    void Note()
    {
        std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
        ++calls;
    }
    std::mutex lock;
    std::set<std::thread::id> threads;
};

// The stop question of the tests: true once the flag is set.
bool FlagStop(void* user)
{
    return static_cast<std::atomic<bool>*>(user)->load();
}

// Runs fn on a thread of its own and waits at most the given seconds for it;
// false when it has not returned by then (the thread is left to itself).
bool Within(double seconds, std::function<void()> fn)
{
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread([fn, finished] {
        fn();
        finished->store(true);
    }).detach();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!finished->load()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

template <typename Pred>
bool WaitFor(Pred pred, double seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void AddLines(ScriptCls& script, std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
        script.block.AppendLine((int)std::strlen(line), line);
}

TEST(ScriptThread, ProgramFunctionsRunOnTheWaitingThread)
{
    ThreadAccess access;
    std::unique_ptr<ScriptCls> script{MakeFull()};
    script->SetProgramAccess(&access);
    ASSERT_TRUE(RunLines(*script, {"var s = 0;", "for (var i = 0; i < 200; i++) s += Program.GetParam(i);",
                                   "Program.SetNamedParam('a', s); GCode.Add('#1=' + Utils.IntToStr(s));"}))
        << script->GetError();
    EXPECT_EQ(access.calls.load(), 201);
    EXPECT_EQ(access.Threads(), (std::set<std::thread::id>{std::this_thread::get_id()}));
    EXPECT_EQ(TakeAll(*script), (std::vector<std::string>{"#1=19900"}));
    EXPECT_FALSE(script->WasStopped());
}

// Each way a block ends on the script thread, with what the context keeps.
TEST(ScriptThread, ResultsOfBlocksOnTheScriptThread)
{
    struct Case {
        const char* text;
        bool ok;
        const char* error;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"GCode.Add('G0 X1'); GCode.Add('G1 X2');", true, nullptr, {"G0 X1", "G1 X2"}},
        {"GCode.Add('G0 X1'); throw new Error('bad');", false, "Error: bad", {}},
        {"GCode.Add('G0 X1'); GCode.Clear();", true, nullptr, {}},
        {"var x = ;", false, "SyntaxError", {}},
    };
    std::unique_ptr<ScriptCls> script{MakeFull()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RunLines(*script, {c.text}), c.ok);
        if (c.error != nullptr) {
            ASSERT_NE(script->GetError(), nullptr);
            EXPECT_NE(std::string(script->GetError()).find(c.error), std::string::npos) << script->GetError();
        }
        EXPECT_EQ(TakeAll(*script), c.lines);
        EXPECT_FALSE(script->WasStopped());
    }
}

TEST(ScriptThread, AScriptThatNeverEndsIsGivenUpAndTheContextGoesOn)
{
    ThreadAccess access;
    std::unique_ptr<ScriptCls> script{MakeFull()};
    script->SetProgramAccess(&access);
    const int stoppedBefore = ScriptCls::StoppedScriptCount();
    std::atomic<bool> stop{false};
    std::atomic<bool> result{true};
    AddLines(*script, {"GCode.Add('G0 X1');", "Program.SetParam(1, 2);", "for (;;) {}"});
    std::thread setter([&] {
        // The script has begun: its Program call came through.
        WaitFor([&] { return access.calls.load() >= 1; });
        stop.store(true);
    });
    const bool returned = Within(10.0, [&] { result.store(script->RunBlock(&FlagStop, &stop)); });
    setter.join();
    ASSERT_TRUE(returned) << "the wait for the script did not end on the stop";
    EXPECT_FALSE(result.load());
    EXPECT_TRUE(script->WasStopped());
    ASSERT_NE(script->GetError(), nullptr);
    EXPECT_STREQ(script->GetError(), "Script stopped");
    EXPECT_FALSE(script->HasOutputLine());  // the lines of a stopped block are dropped
    EXPECT_EQ(ScriptCls::StoppedScriptCount(), stoppedBefore + 1);

    // A fresh heap: the next block runs, on a new script thread.
    ASSERT_NE(script->GetContext(), nullptr);
    ASSERT_TRUE(RunLines(*script, {"GCode.Add('G1 X' + Utils.IntToStr(Program.GetParam(3)));"}))
        << script->GetError();
    EXPECT_EQ(TakeAll(*script), (std::vector<std::string>{"G1 X3"}));
    EXPECT_FALSE(script->WasStopped());
}

// Given up, a script that goes on calling the Program and GCode functions
// and Print reaches nothing: the context and its access are destroyed while
// it still runs (the sanitizers see any touch of them).
TEST(ScriptThread, AStoppedScriptNeverReachesTheContextAgain)
{
    auto access = std::make_unique<ThreadAccess>();
    std::unique_ptr<ScriptCls> script{MakeFull()};
    script->SetProgramAccess(access.get());
    std::atomic<bool> stop{false};
    AddLines(*script, {"var n = 0;",
                       "for (;;) { try { Program.SetParam(1, n); GCode.Add('G0 X1'); Print('x' + n); Include('');",
                       "  Program.SetNamedParam('a', Program.GetNamedParam('b')); } catch (e) {} n++; }"});
    std::thread setter([&] {
        WaitFor([&] { return access->calls.load() >= 50; });
        stop.store(true);
    });
    bool result = true;
    ASSERT_TRUE(Within(10.0, [&] { result = script->RunBlock(&FlagStop, &stop); }));
    setter.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(script->WasStopped());
    const int calls = access->calls.load();
    script.reset();
    access.reset();
    // The stuck script goes on around its loop on its own thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SUCCEED() << calls << " calls before the stop";
}

// A context whose script thread is idle ends it when destroyed; one given up
// leaves its thread alone: destroying the context does not wait for it.
TEST(ScriptThread, DestroyingAContextNeverWaitsForAStuckScript)
{
    std::atomic<bool> stop{false};
    auto script = std::shared_ptr<ScriptCls>(MakeFull());
    AddLines(*script, {"while (true) {}"});
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.store(true);
    });
    ASSERT_TRUE(Within(10.0, [script, &stop] { script->RunBlock(&FlagStop, &stop); }));
    setter.join();
    EXPECT_TRUE(script->WasStopped());
    ASSERT_TRUE(RunLines(*script, {"GCode.Add('M2');"}));  // a new script thread, idle afterwards
    ASSERT_TRUE(Within(10.0, [&script] { script.reset(); }));
}

// A call given up runs in the idle scheduling class, and the process's end
// raises it to the normal class again: the kernel ends a process only once
// each thread has had time to take its kill, which a busy computer never
// gives an idle-class thread. Once the call ends, its thread leaves the list.
namespace Spin {
std::atomic<bool> release{false};
std::atomic<pid_t> tid{0};
std::atomic<bool> disposed{false};

duk_ret_t Loop(duk_context*, void*)
{
    tid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
    while (!release.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

void Dispose(duk_context* ctx, void*)
{
    duk_destroy_heap(ctx);
    disposed.store(true);
}
}  // namespace Spin

TEST(ScriptThread, AGivenUpThreadIsIdleUntilTheProcessEnds)
{
    std::shared_ptr<Interpreter::ScriptThread> worker = Interpreter::ScriptThread::Start();
    ASSERT_NE(worker, nullptr);
    duk_context* heap = duk_create_heap_default();
    ASSERT_NE(heap, nullptr);
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        WaitFor([] { return Spin::tid.load() != 0; });
        stop.store(true);
    });
    duk_int_t rc = 0;
    EXPECT_FALSE(worker->Run(heap, &Spin::Loop, nullptr, &FlagStop, &stop, &Spin::Dispose, nullptr, rc));
    setter.join();
    const pid_t tid = Spin::tid.load();
    ASSERT_NE(tid, 0);
    EXPECT_EQ(sched_getscheduler(tid), SCHED_IDLE);

    Interpreter::ScriptThread::RaiseGivenUp();
    EXPECT_EQ(sched_getscheduler(tid), SCHED_OTHER);

    // The call ends: the thread frees the heap and ends.
    Spin::release.store(true);
    ASSERT_TRUE(WaitFor([] { return Spin::disposed.load(); }));
    worker.reset();
    EXPECT_TRUE(WaitFor([tid] { return ::kill(tid, 0) != 0 || sched_getscheduler(tid) < 0; }));
    Interpreter::ScriptThread::RaiseGivenUp();   // an empty list
}

// A script is no real-time work: a script thread started by a thread of the
// real-time class (the engine's) runs its calls in the ordinary class, at a
// nice of 0 or above.
namespace Class {
struct Seen {
    int policy = -1;
    int nice = -100;
};

duk_ret_t Look(duk_context*, void* user)
{
    Seen& seen = *static_cast<Seen*>(user);
    seen.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    if (errno == 0)
        seen.nice = nice;
    return 0;
}
}  // namespace Class

TEST(ScriptThread, StartedByARealtimeThreadItRunsInTheOrdinaryClass)
{
    std::shared_ptr<Interpreter::ScriptThread> worker;
    bool realtime = false;
    std::thread starter([&] {
        // Without the reset on fork the kernel hands the class on.
        sched_param param{};
        param.sched_priority = 10;
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0)
            return;
        realtime = true;
        worker = Interpreter::ScriptThread::Start();
    });
    starter.join();
    if (!realtime)
        GTEST_SKIP() << "the system grants no real-time class here";
    ASSERT_NE(worker, nullptr);
    duk_context* heap = duk_create_heap_default();
    ASSERT_NE(heap, nullptr);
    Class::Seen seen;
    duk_int_t rc = -1;
    ASSERT_TRUE(worker->Run(heap, &Class::Look, &seen, nullptr, nullptr, nullptr, nullptr, rc));
    EXPECT_EQ(rc, DUK_EXEC_SUCCESS);
    EXPECT_EQ(seen.policy, SCHED_OTHER);
    EXPECT_GE(seen.nice, 0);
    worker->Quit();
    duk_destroy_heap(heap);
}

}  // namespace

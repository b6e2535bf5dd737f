#include "script/ScriptThread.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "core/RealtimeThread.h"

namespace Interpreter {

namespace {

// How often the waiting side asks its stop question.
constexpr auto kStopPoll = std::chrono::milliseconds(10);

std::atomic<int> gGivenUp{0};

// The threads given up that still run. The kernel ends a process only once
// each of its threads has run to take its kill, and a thread of the lowest
// class gets no time at all on a busy computer: at the process's end they
// are raised to the normal class again, so the end is not held up. A thread
// leaves the list under its lock on its way out, so a handle in the list is
// one of a live thread. Never destroyed: given-up threads may outlive the
// static objects.
struct GivenUpThreads {
    std::mutex lock;
    std::vector<pthread_t> running;
};

GivenUpThreads& GivenUp()
{
    static GivenUpThreads* const threads = new GivenUpThreads;
    return *threads;
}

void ForgetGivenUp(pthread_t self)
{
    GivenUpThreads& g = GivenUp();
    std::lock_guard<std::mutex> hold(g.lock);
    for (auto it = g.running.begin(); it != g.running.end(); ++it) {
        if (pthread_equal(*it, self)) {
            g.running.erase(it);
            return;
        }
    }
}

// The calling thread's hold hooks (see WaitingScope).
thread_local ScriptThread::HoldFn tHold = nullptr;
thread_local void* tHoldUser = nullptr;

void Waiting(ScriptThread::HoldFn hold, void* user, bool waiting)
{
    if (hold != nullptr)
        hold(user, waiting);
}

}  // namespace

ScriptThread::WaitingScope::WaitingScope(HoldFn hold, void* user) : savedHold(tHold), savedUser(tHoldUser)
{
    tHold = hold;
    tHoldUser = user;
}

ScriptThread::WaitingScope::~WaitingScope()
{
    tHold = savedHold;
    tHoldUser = savedUser;
}

std::shared_ptr<ScriptThread> ScriptThread::Start()
{
    auto worker = std::make_shared<ScriptThread>();
    try {
        // The thread keeps its own reference: given up, it outlives its owner.
        worker->thread = std::thread([keep = worker] {
            // A script is no real-time work: started by the engine's thread
            // (or any other in the real-time class), it still runs in the
            // ordinary class, so a block that computes for long never keeps
            // a core from the rest.
            RealtimeThread::EnterOrdinaryClass();
            keep->Loop();
            ForgetGivenUp(pthread_self());
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return worker;
}

int ScriptThread::GivenUpCount()
{
    return gGivenUp.load();
}

void ScriptThread::RaiseGivenUp()
{
    GivenUpThreads& g = GivenUp();
    std::lock_guard<std::mutex> hold(g.lock);
    for (pthread_t t : g.running) {
        sched_param normal{};
        pthread_setschedparam(t, SCHED_OTHER, &normal);
    }
}

void ScriptThread::Loop()
{
    pthread_setname_np(pthread_self(), "Script");
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [this] { return pending || quit; });
        if (!pending)
            return;
        pending = false;
        duk_context* heap = ctx;
        duk_safe_call_function fn = function;
        void* data = functionData;
        hold.unlock();

        const duk_int_t rc = duk_safe_call(heap, fn, data, 0, 1);

        hold.lock();
        if (givenUp.load()) {
            // Nobody waits for this call any more: what it leaves is ours.
            Disposer dispose = disposer;
            void* disposeData = disposerData;
            hold.unlock();
            if (dispose != nullptr)
                dispose(heap, disposeData);
            return;
        }
        result = rc;
        done = true;
        changed.notify_all();
    }
}

bool ScriptThread::Run(duk_context* heap, duk_safe_call_function fn, void* udata, ScriptStopFn stop, void* stopUser,
                       Disposer dispose, void* disposeUser, duk_int_t& rc)
{
    const HoldFn holdFn = tHold;
    void* const holdUser = tHoldUser;
    std::unique_lock<std::mutex> hold(lock);
    ctx = heap;
    function = fn;
    functionData = udata;
    disposer = dispose;
    disposerData = disposeUser;
    done = false;
    forwarded = nullptr;
    forwardDone = false;
    pending = true;
    changed.notify_all();
    hold.unlock();
    Waiting(holdFn, holdUser, true);
    hold.lock();
    for (;;) {
        changed.wait_for(hold, kStopPoll, [this] { return done || (forwarded != nullptr && !forwardDone); });
        if (done)
            break;
        if (forwarded != nullptr && !forwardDone) {
            CallFn f = forwarded;
            void* data = forwardedData;
            hold.unlock();
            Waiting(holdFn, holdUser, false);
            f(data);
            Waiting(holdFn, holdUser, true);
            hold.lock();
            forwardDone = true;
            changed.notify_all();
            // A script that keeps calling into the program is asked about
            // its stop as well.
        }
        if (stop == nullptr)
            continue;
        hold.unlock();
        const bool stopAsked = stop(stopUser);
        if (stopAsked) {
            // A native inside the gate finishes its touch first.
            std::lock_guard<std::mutex> closing(gate);
            hold.lock();
            if (done)
                break;   // it ended meanwhile: nothing to give up
            {
                // Listed before it can end: its way out takes it off again.
                static const bool raisedAtExit = std::atexit(&ScriptThread::RaiseGivenUp) == 0;
                (void)raisedAtExit;
                GivenUpThreads& g = GivenUp();
                std::lock_guard<std::mutex> listed(g.lock);
                g.running.push_back(thread.native_handle());
            }
            givenUp.store(true);
            changed.notify_all();
            hold.unlock();
            // A script that never ends keeps its thread busy for good: it
            // gets only the time nothing else wants.
            sched_param lowest{};
            pthread_setschedparam(thread.native_handle(), SCHED_IDLE, &lowest);
            thread.detach();
            gGivenUp.fetch_add(1);
            Waiting(holdFn, holdUser, false);
            return false;
        }
        hold.lock();
    }
    done = false;
    rc = result;
    ctx = nullptr;
    function = nullptr;
    functionData = nullptr;
    disposer = nullptr;
    disposerData = nullptr;
    hold.unlock();
    Waiting(holdFn, holdUser, false);
    return true;
}

void ScriptThread::Quit()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        quit = true;
        changed.notify_all();
    }
    if (thread.joinable())
        thread.join();
}

bool ScriptThread::Forward(CallFn fn, void* user)
{
    std::unique_lock<std::mutex> hold(lock);
    if (givenUp.load())
        return false;
    forwarded = fn;
    forwardedData = user;
    forwardDone = false;
    changed.notify_all();
    changed.wait(hold, [this] { return forwardDone || givenUp.load(); });
    const bool carried = forwardDone;
    forwarded = nullptr;
    forwardedData = nullptr;
    forwardDone = false;
    return carried;
}

bool ScriptThread::Enter()
{
    gate.lock();
    if (givenUp.load()) {
        gate.unlock();
        return false;
    }
    return true;
}

void ScriptThread::Leave()
{
    gate.unlock();
}

}  // namespace Interpreter

#pragma once
// A thread that runs the script engine's calls of one owner while the
// owner's thread waits for them.
//
// The engine has no interrupt check: a script that never ends cannot be
// stopped from inside. So the owner hands each call to this thread and waits,
// asking its stop question every few milliseconds; when the question answers
// true, the owner gives the call up and goes on at once. The heap then
// belongs to this thread alone: the owner never touches it again, and if the
// call ever ends, the thread frees it (the owner's disposer) and ends. The
// thread runs in the ordinary scheduling class whatever its starter's (the
// engine's thread is real-time): a script is no real-time work. A thread
// given up is detached, runs at the lowest scheduling class and is
// never joined, so nothing waits for it, the process's end included (which
// raises it to the normal class first, see RaiseGivenUp).
//
// While a call runs, its native functions must not reach the owner's objects
// directly: they either have the waiting thread carry a function out
// (Forward), or hold the gate (Enter/Leave) around a short touch of them.
// Giving up takes the gate, so a native inside it finishes first; after that
// Forward and Enter answer false and the native raises an error instead.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <duktape.h>

#include "interp/ScriptBlocks.h"  // ScriptStopFn, ScriptHoldFn

namespace Interpreter {

class ScriptThread {
public:
    // Frees what a given-up call leaves behind (on the script thread, once
    // the call ends).
    using Disposer = void (*)(duk_context* ctx, void* user);
    using CallFn = void (*)(void* user);

    // Null when no thread can be started.
    static std::shared_ptr<ScriptThread> Start();

    // Waiting side. Runs duk_safe_call(ctx, fn, udata, 0, 1) on the script
    // thread. Whatever udata leads to must live until the disposer runs: a
    // call given up may still read it. True when the call ended: rc is its result, its value or
    // error is on top of ctx's stack, and ctx is the owner's again. False
    // when the stop question gave it up (see above). Stop may be null (never).
    bool Run(duk_context* ctx, duk_safe_call_function fn, void* udata, ScriptStopFn stop, void* stopUser,
             Disposer dispose, void* disposeUser, duk_int_t& rc);
    // Ends an idle thread and waits for it (never one given up).
    void Quit();

    // Script side, inside a native function of a running call: has the
    // waiting thread call fn(user) and waits for it. False when the call was
    // given up (fn was not called).
    bool Forward(CallFn fn, void* user);
    // Script side: false when the call was given up; otherwise the gate is
    // held until Leave, and giving up waits for it.
    bool Enter();
    void Leave();
    bool IsGivenUp() const { return givenUp.load(); }

    // Calls given up since the process started (all threads).
    static int GivenUpCount();
    // Puts the given-up threads that still run back in the normal scheduling
    // class. Runs at the process's end (the kernel ends a process only once
    // each thread has had time to take its kill).
    static void RaiseGivenUp();

    // What the calling thread lets go of while Run only waits: hold(user,
    // true) when the wait begins and after each forwarded function,
    // hold(user, false) before each forwarded function and when Run returns.
    // Set for the calling thread until the scope ends; a lock the waiting
    // thread holds (the interpreter's) so never stops other threads while a
    // script runs or never ends.
    using HoldFn = ScriptHoldFn;
    class WaitingScope {
    public:
        WaitingScope(HoldFn hold, void* user);
        ~WaitingScope();
        WaitingScope(const WaitingScope&) = delete;
        WaitingScope& operator=(const WaitingScope&) = delete;

    private:
        HoldFn savedHold;
        void* savedUser;
    };

private:
    void Loop();

    std::mutex lock;                  // a leaf: held only to hand values over
    std::condition_variable changed;
    std::mutex gate;                  // a leaf: natives hold it for a short touch
    std::thread thread;
    std::atomic<bool> givenUp{false};
    // Under lock.
    duk_context* ctx = nullptr;
    duk_safe_call_function function = nullptr;
    void* functionData = nullptr;
    Disposer disposer = nullptr;
    void* disposerData = nullptr;
    bool pending = false;   // a call waits for the thread
    bool done = false;      // the call ended: result is set
    bool quit = false;
    duk_int_t result = DUK_EXEC_SUCCESS;
    CallFn forwarded = nullptr;   // a function waiting for the waiting thread
    void* forwardedData = nullptr;
    bool forwardDone = false;
};

}  // namespace Interpreter

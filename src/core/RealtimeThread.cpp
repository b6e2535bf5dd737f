/*
 * Starts a thread at an ordinary priority, then tries to move it into the round-robin real-time
 * class and logs the outcome. Start works through a System pair of functions, either the real
 * calls or a substitute held in gSystem. It first tries the priority asked, then one that fits the
 * reported limit. EnterOrdinaryClass goes the other way for the calling thread.
 */
#include "core/RealtimeThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "core/Report.h"

namespace RealtimeThread
{
namespace
{
// Null means that the real system calls are used. The pointer is not owned.
std::atomic<const System*> gSystem{nullptr};

bool GrantItself(juce::Thread& thread, int priority)
{
    // The JUCE thread id is used as the pthread handle; a null one counts as a refusal.
    const auto handle = reinterpret_cast<pthread_t>(thread.getThreadId());
    if (handle == pthread_t{})
        return false;
    sched_param param{};
    param.sched_priority = priority;
    // The reset on fork: every thread this one starts (a script's, a helper
    // of a library) begins in the ordinary class at nice 0.
    return pthread_setschedparam(handle, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

int LimitItself()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0)
        return 0;
    if (limit.rlim_cur == RLIM_INFINITY)
        return Top();
    // The minimum is taken in rlim_t before narrowing, so a huge limit cannot wrap when cast to
    // int.
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(Top())));
}

std::string Named(const juce::Thread& thread)
{
    return "The thread \"" + thread.getThreadName().toStdString() + "\" runs in the ";
}
} // namespace

int Top()
{
    const int top = sched_get_priority_max(SCHED_RR);
    return top > 0 ? top : 99;
}

System SystemItself()
{
    return {&GrantItself, &LimitItself};
}

// The thread must be started first, because the grant acts on its handle; it may therefore run
// briefly at fallback.
bool Start(juce::Thread& thread, Ask ask, juce::Thread::Priority fallback)
{
    if (!thread.startThread(fallback))
        return thread.isThreadRunning();
    const System* played = gSystem.load();
    // Copied once, so both grant attempts and the limit query use the same system even if the test
    // hook changes meanwhile.
    const System system = played != nullptr ? *played : SystemItself();
    const int top = Top();
    const int asked = std::clamp(ask.priority, 1, top);
    // A privileged process is granted what it asks; otherwise the limit
    // says how high it may go.
    const int first = std::min(asked, top - ask.belowHighest);
    int granted = 0;
    int limit = top;
    if (first >= 1 && system.grant(thread, first)) {
        granted = first;
    } else {
        limit = std::clamp(system.limit(), 0, top);
        // With a limit of 50, an ask of {59, 1} gives min(59, 49) = 49. The test below skips a
        // second try at a priority already refused.
        const int within = std::min(asked, limit - ask.belowHighest);
        if (within >= 1 && within < first && system.grant(thread, within))
            granted = within;
        else if (limit >= 1 && within < 1) {
            Report::Log(Named(thread) + "ordinary time-sharing class: the system allows real-time priorities up to " +
                            std::to_string(limit) + " only, none left below the highest for it",
                        true);
            // Returns here so that the general refusal line is not logged as well.
            return true;
        }
    }
    if (granted == 0)
        Report::Log(Named(thread) + "ordinary time-sharing class: the system refused it a real-time class", true);
    else if (granted == asked)
        Report::Log(Named(thread) + "real-time class (round-robin) at priority " + std::to_string(granted), true);
    else
        Report::Log(Named(thread) + "real-time class (round-robin) at priority " + std::to_string(granted) + " (" +
                        std::to_string(asked) + " asked; the system allows real-time priorities up to " +
                        std::to_string(limit) + ")",
                    true);
    return true;
}

void EnterOrdinaryClass()
{
    sched_param ordinary{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &ordinary);
    // A nice below 0 (a favoured starter's) goes back to 0; one above stays.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // getpriority can return -1 as a real nice value, so only errno, cleared beforehand, tells an
    // error apart.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && nice < 0)
        setpriority(PRIO_PROCESS, tid, 0);
}

void SetSystemForTests(const System* system)
{
    gSystem.store(system);
}
} // namespace RealtimeThread

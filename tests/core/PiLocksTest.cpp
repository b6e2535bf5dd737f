// The locks a real-time thread shares with ordinary threads: mutexes with
// priority inheritance, and the wake event that takes no lock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <juce_core/juce_core.h>

#include "core/PiMutex.h"
#include "core/WakeEvent.h"

namespace
{
// True when another thread can take the mutex now (and lets it go again).
template <typename M>
bool FreeForOthers(M& m)
{
    return std::async(std::launch::async, [&m] {
               if (!m.try_lock())
                   return false;
               m.unlock();
               return true;
           })
        .get();
}

constexpr int kLongMs = 20000; // a wait that only a wake ends in a passing run
} // namespace

TEST(PiLocks, MutexesInheritPriorityAndExcludeOtherThreads)
{
    PiMutex plain;
    PiRecursiveMutex recursive;
    EXPECT_EQ(plain.Protocol(), PTHREAD_PRIO_INHERIT);
    EXPECT_EQ(recursive.Protocol(), PTHREAD_PRIO_INHERIT);

    plain.lock();
    EXPECT_FALSE(FreeForOthers(plain));
    plain.unlock();
    EXPECT_TRUE(FreeForOthers(plain));

    // The holder takes the recursive one again; others get it only after the
    // last unlock.
    recursive.lock();
    ASSERT_TRUE(recursive.try_lock());
    recursive.unlock();
    EXPECT_FALSE(FreeForOthers(recursive));
    recursive.unlock();
    EXPECT_TRUE(FreeForOthers(recursive));
}

TEST(PiLocks, EventKeepsOneSignalAndTimesOut)
{
    WakeEvent event;
    EXPECT_FALSE(event.Wait(0));
    EXPECT_FALSE(event.Wait(5));
    // A signal with nobody waiting is kept for the next wait, once: two
    // signals are one.
    event.Signal();
    event.Signal();
    EXPECT_TRUE(event.Wait(kLongMs));
    EXPECT_FALSE(event.Wait(1));
    event.Signal();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(PiLocks, EventWakesAWaiter)
{
    WakeEvent event;
    std::atomic<bool> waiting{false};
    auto woken = std::async(std::launch::async, [&] {
        waiting = true;
        return event.Wait(kLongMs);
    });
    while (!waiting)
        std::this_thread::yield();
    event.Signal();
    ASSERT_EQ(woken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(woken.get());
}

TEST(PiLocks, ThreadEventEndsTheSleepAtTheExitRequest)
{
    // A thread that sleeps on its event only: the exit request must end the
    // sleep, or stopping it waits the whole long sleep.
    struct Sleeper : juce::Thread
    {
        Sleeper() : juce::Thread("Sleeper") {}
        void run() override
        {
            sleeping = true;
            while (!threadShouldExit())
                if (!event.Wait(kLongMs))
                    timedOut = true;
        }
        ThreadWakeEvent event{*this};
        std::atomic<bool> sleeping{false};
        std::atomic<bool> timedOut{false};
    } sleeper;
    ASSERT_TRUE(sleeper.startThread());
    while (!sleeper.sleeping)
        std::this_thread::yield();
    sleeper.signalThreadShouldExit();
    ASSERT_TRUE(sleeper.waitForThreadToExit(10000));
    EXPECT_FALSE(sleeper.timedOut.load());
}

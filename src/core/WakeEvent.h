#pragma once
// An auto-reset event that takes no lock: a thread's sleep that any thread
// ends at once.
//
// The engine and the simulator sleep on it between passes, and every request
// wakes them. The toolkit's own thread event guards its flag with a plain
// mutex that each wake takes, so a waking thread that a busy machine keeps
// off the processor while it holds that mutex would hold the real-time
// sleeper back when its sleep ends. Here the flag is an atomic word and the
// sleep a wait on it in the kernel (Linux futex): Signal never blocks, and
// Wait never waits behind another thread.
//
// ThreadWakeEvent is the event of a juce::Thread: the thread's exit request
// (signalThreadShouldExit, stopThread) signals it too.

#include <atomic>

#include <juce_core/juce_core.h>

class WakeEvent
{
public:
    WakeEvent() = default;
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // Sets the event and wakes its waiter. Never blocks; a signal with
    // nobody waiting is kept for the next Wait.
    void Signal();
    // Waits until the event is set or ms milliseconds have passed (0: only
    // looks); true when it was set, which resets it.
    bool Wait(int ms);
    // Clears a kept signal.
    void Reset() { state.store(0, std::memory_order_relaxed); }

private:
    // 1 while set; the futex word.
    std::atomic<int> state{0};
};

class ThreadWakeEvent : public WakeEvent, private juce::Thread::Listener
{
public:
    explicit ThreadWakeEvent(juce::Thread& owner) : thread(owner) { thread.addListener(this); }
    ~ThreadWakeEvent() override { thread.removeListener(this); }

private:
    void exitSignalSent() override { Signal(); }
    juce::Thread& thread;
};

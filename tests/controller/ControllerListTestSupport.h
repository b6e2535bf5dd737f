#pragma once
// Shared set-up of the discovery tests: JUCE's message loop (no display
// needed) run until a condition holds or a deadline passes, a listener that
// counts notifications, and a settable clock for the controller list.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "JuceTestEnvironment.h"
#include "controller/ControllerList.h"

// Makes sure this test process has JUCE's message manager, with the thread
// that runs the tests as its message thread. It is kept until the last test
// has run; then the process's JUCE environment shuts JUCE down.
struct MessageLoopUser
{
    MessageLoopUser() { juce::MessageManager::getInstance(); }
};

// Waits for a condition, polling; false when the deadline passed first.
inline bool WaitFor(const std::function<bool()>& condition, int deadlineMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs the message loop of this thread until the condition holds; false when
// the deadline passed first.
inline bool RunLoopUntil(const std::function<bool()>& condition, int deadlineMs = 10000)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        mm->runDispatchLoopUntil(10);
    }
    return true;
}

// Counts the list's notifications; may be called on any thread. It reads the
// list while it is told, as the scan row does.
class CountingListener : public ControllerList::Listener
{
public:
    explicit CountingListener(ControllerList* watched = nullptr) : list(watched) {}
    void ControllerListChange() override
    {
        if (list != nullptr)
            lastCount.store(list->GetCount());
        calls.fetch_add(1);
    }
    std::atomic<int> calls{0};
    std::atomic<int> lastCount{-1};

private:
    ControllerList* list;
};

// The clock the tests set: milliseconds, starting at a wall-clock-like value.
inline std::atomic<int64_t>& TestClockValue()
{
    static std::atomic<int64_t> value{1700000000000};
    return value;
}

inline int64_t TestClock()
{
    return TestClockValue().load();
}

#include "core/WakeEvent.h"

#include <chrono>
#include <cstdint>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static_assert(std::atomic<int>::is_always_lock_free && sizeof(std::atomic<int>) == sizeof(int),
              "the event's word is waited on in the kernel as a plain int");

namespace
{
int* Word(std::atomic<int>& state)
{
    return reinterpret_cast<int*>(&state);
}
} // namespace

void WakeEvent::Signal()
{
    // Only the change from clear to set wakes: a waiter that has not begun
    // its kernel wait yet finds the word set and returns at once.
    if (state.exchange(1, std::memory_order_release) == 0)
        syscall(SYS_futex, Word(state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool WakeEvent::Wait(int ms)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    for (;;) {
        if (state.load(std::memory_order_relaxed) != 0 && state.exchange(0, std::memory_order_acquire) != 0)
            return true;
        const int64_t left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        timespec relative{};
        relative.tv_sec = static_cast<time_t>(left / 1000000000);
        relative.tv_nsec = static_cast<long>(left % 1000000000);
        // Returns at once when the word is no longer 0 (a signal came in
        // between), on a wake, at the time-out or on a signal handler.
        syscall(SYS_futex, Word(state), FUTEX_WAIT_PRIVATE, 0, &relative, nullptr, 0);
    }
}

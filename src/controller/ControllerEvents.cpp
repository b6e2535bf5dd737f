#include "controller/ControllerEvents.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// The subscribers in the order they came (under listLock); the last one is
// also in current, where the events find it without a lock.
std::mutex& ListLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<ControllerEventListener*>& Listeners()
{
    static std::vector<ControllerEventListener*> list;
    return list;
}

std::atomic<ControllerEventListener*> gCurrent{nullptr};
// Events between finding the listener and returning from it.
std::atomic<int> gInFlight{0};

template <typename R, typename F>
R Raise(R none, F f)
{
    // Counted before the listener is looked at: an Unsubscribe that cleared
    // it either is seen here or sees this count (both sequentially
    // consistent).
    gInFlight.fetch_add(1, std::memory_order_seq_cst);
    ControllerEventListener* listener = gCurrent.load(std::memory_order_seq_cst);
    const R result = listener != nullptr ? f(*listener) : none;
    gInFlight.fetch_sub(1, std::memory_order_release);
    return result;
}
} // namespace

namespace ControllerEvents
{
void Subscribe(ControllerEventListener* listener)
{
    if (listener == nullptr)
        return;
    std::lock_guard<std::mutex> guard(ListLock());
    std::vector<ControllerEventListener*>& list = Listeners();
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
    list.push_back(listener);
    gCurrent.store(listener, std::memory_order_seq_cst);
}

void Unsubscribe(ControllerEventListener* listener)
{
    if (listener == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(ListLock());
        std::vector<ControllerEventListener*>& list = Listeners();
        list.erase(std::remove(list.begin(), list.end(), listener), list.end());
        gCurrent.store(list.empty() ? nullptr : list.back(), std::memory_order_seq_cst);
    }
    // An event that found the listener before the change (also while it was
    // the current one before a later Subscribe) returns soon: the listener's
    // operations take only its own short locks. New events find the next
    // listener or none.
    while (gInFlight.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

void StopRaised()
{
    Raise(0, [](ControllerEventListener& l) { l.ControllerStopRaised(); return 0; });
}

void StopWithdrawn()
{
    Raise(0, [](ControllerEventListener& l) { l.ControllerStopWithdrawn(); return 0; });
}

void StopCommanded()
{
    Raise(0, [](ControllerEventListener& l) { l.ControllerStopCommanded(); return 0; });
}

void StopReleased()
{
    Raise(0, [](ControllerEventListener& l) { l.ControllerStopReleased(); return 0; });
}

void InputsChanged()
{
    Raise(0, [](ControllerEventListener& l) { l.ControllerInputsChanged(); return 0; });
}

void EventReported(int code)
{
    Raise(0, [code](ControllerEventListener& l) { l.ControllerEventReported(code); return 0; });
}

bool IsHardStopInForce()
{
    return Raise(false, [](ControllerEventListener& l) { return l.IsHardStopInForce(); });
}
} // namespace ControllerEvents

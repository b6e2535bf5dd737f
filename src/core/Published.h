// The long-lived objects' pointers (gMotionEngine, gMachineState, ...) are set
// and cleared on the message thread while other threads look at them: the
// engine's, the text commands', a host calling the exported functions. Each
// is one aligned word, stored with release and loaded with acquire.
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>

template <typename T, typename V>
inline void Publish(T*& global, V value)
{
    __atomic_store_n(&global, static_cast<T*>(value), __ATOMIC_RELEASE);
}

template <typename T>
inline T* Published(T* const& global)
{
    return __atomic_load_n(&global, __ATOMIC_ACQUIRE);
}

// Clears the pointer and gives back what it held: an object is deleted only
// after no new reader can find it.
template <typename T>
inline T* Withdraw(T*& global)
{
    return __atomic_exchange_n(&global, static_cast<T*>(nullptr), __ATOMIC_ACQ_REL);
}

// The exported functions hold the read side while they use an object they
// found through its pointer; the pointers they use are withdrawn under the
// write side (WithdrawExported) before the objects are deleted.
inline std::shared_mutex& ExportedObjectsLock()
{
    static std::shared_mutex lock;
    return lock;
}

// Raised while a withdrawal waits for the write side or holds it. The lock
// lets new readers in while a writer waits, so host threads that keep
// calling the exports would hold the withdrawal off for ever; a new hold that
// sees this flag takes no read side and finds no object.
inline std::atomic<int>& ExportedWithdrawals()
{
    static std::atomic<int> count{0};
    return count;
}

// Clears a pointer the exported functions use: once this returns, no call
// still works with the object, and none finds it again. Waits only for the
// calls that found the object before it began.
template <typename T>
inline T* WithdrawExported(T*& global)
{
    ExportedWithdrawals().fetch_add(1);
    T* object;
    {
        std::unique_lock<std::shared_mutex> hold(ExportedObjectsLock());
        object = Withdraw(global);
    }
    ExportedWithdrawals().fetch_sub(1);
    return object;
}

// How many exported calls this thread is inside (a planner step the engine
// runs from one export may call another), and whether the outermost of them
// holds the read side.
struct ExportedHoldNesting
{
    int depth = 0;
    bool locked = false;
};

inline ExportedHoldNesting& ExportedHoldState()
{
    thread_local ExportedHoldNesting state;
    return state;
}

// One exported call's hold on a long-lived object: the object, or null when
// there is none or a withdrawal is under way, stays alive while the hold
// lasts. Holds nested on one thread share the outermost one's read side (and
// find nothing when it found nothing).
template <typename T>
class ExportedHold
{
public:
    explicit ExportedHold(T* const& global)
    {
        ExportedHoldNesting& state = ExportedHoldState();
        if (state.depth++ == 0)
        {
            state.locked = ExportedWithdrawals().load() == 0;
            if (state.locked)
                ExportedObjectsLock().lock_shared();
        }
        if (state.locked)
            object = Published(global);
    }
    ~ExportedHold()
    {
        ExportedHoldNesting& state = ExportedHoldState();
        if (--state.depth == 0 && state.locked)
        {
            state.locked = false;
            ExportedObjectsLock().unlock_shared();
        }
    }
    ExportedHold(const ExportedHold&) = delete;
    ExportedHold& operator=(const ExportedHold&) = delete;

    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    T* object = nullptr;
};

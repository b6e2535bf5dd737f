// The long-lived objects' pointers (gMotionEngine, gMachineState, ...) are set
// and cleared on the message thread while other threads look at them: the
// engine's, the text commands', a host calling the exported functions. Each
// is one aligned word, stored with release and loaded with acquire.
#pragma once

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

// Clears a pointer the exported functions use: once this returns, no call
// still works with the object, and none finds it again.
template <typename T>
inline T* WithdrawExported(T*& global)
{
    std::unique_lock<std::shared_mutex> hold(ExportedObjectsLock());
    return Withdraw(global);
}

// How many exported calls this thread is inside (a planner step the engine
// runs from one export may call another).
inline int& ExportedHoldDepth()
{
    thread_local int depth = 0;
    return depth;
}

// One exported call's hold on a long-lived object: the object, or null when
// there is none, stays alive while the hold lasts. Holds nested on one thread
// share the outermost one's read side.
template <typename T>
class ExportedHold
{
public:
    explicit ExportedHold(T* const& global)
    {
        if (ExportedHoldDepth()++ == 0)
            ExportedObjectsLock().lock_shared();
        object = Published(global);
    }
    ~ExportedHold()
    {
        if (--ExportedHoldDepth() == 0)
            ExportedObjectsLock().unlock_shared();
    }
    ExportedHold(const ExportedHold&) = delete;
    ExportedHold& operator=(const ExportedHold&) = delete;

    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    T* object = nullptr;
};

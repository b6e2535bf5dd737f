#pragma once
// Mutexes with priority inheritance where the platform grants it.
//
// The engine thread runs in the real-time class and shares its locks with
// ordinary threads (the message thread, the command pipe, the simulator's
// callers). With priority inheritance an ordinary holder that a busy machine
// keeps off the processor is lifted to the waiter's priority while the
// engine waits for it, so it lets go at once. Both types meet the standard
// Lockable requirements, so std::lock_guard / std::unique_lock work with
// them; std::condition_variable needs std::mutex, so a lock that is waited
// on with a condition uses std::condition_variable_any (or no condition).

#include <pthread.h>

namespace PiMutexDetail
{
// Initialises mutex as type with the inheritance protocol; returns the
// protocol it got (PTHREAD_PRIO_INHERIT, or PTHREAD_PRIO_NONE where the
// platform refuses it).
inline int Init(pthread_mutex_t& mutex, int type)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, type);
    int protocol = PTHREAD_PRIO_INHERIT;
    if (pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) != 0 ||
        pthread_mutex_init(&mutex, &attr) != 0) {
        protocol = PTHREAD_PRIO_NONE;
        pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
        pthread_mutex_init(&mutex, &attr);
    }
    pthread_mutexattr_destroy(&attr);
    return protocol;
}
} // namespace PiMutexDetail

template <int Type>
class PiMutexOf
{
public:
    PiMutexOf() : protocol(PiMutexDetail::Init(mutex, Type)) {}
    ~PiMutexOf() { pthread_mutex_destroy(&mutex); }
    PiMutexOf(const PiMutexOf&) = delete;
    PiMutexOf& operator=(const PiMutexOf&) = delete;

    void lock() { pthread_mutex_lock(&mutex); }
    bool try_lock() { return pthread_mutex_trylock(&mutex) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex); }

    // PTHREAD_PRIO_INHERIT, or PTHREAD_PRIO_NONE where the platform refused
    // it at construction.
    int Protocol() const { return protocol; }

private:
    pthread_mutex_t mutex;
    const int protocol;
};

// Recursive: the holder may take it again.
using PiRecursiveMutex = PiMutexOf<PTHREAD_MUTEX_RECURSIVE>;
// Not recursive, as std::mutex.
using PiMutex = PiMutexOf<PTHREAD_MUTEX_NORMAL>;

#pragma once
// A recursive mutex with priority inheritance where the platform grants it.
//
// The machine-state holder and the motion engine share their locks between
// the engine thread (high priority), the message thread and the simulator's
// thread; with priority inheritance a low-priority holder is lifted while a
// high-priority thread waits for it. Meets the standard Lockable requirements,
// so std::lock_guard / std::unique_lock work with it.

#include <pthread.h>

class PiRecursiveMutex
{
public:
    PiRecursiveMutex()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        // Not every platform (or sanitizer runtime) grants the protocol; a
        // plain recursive mutex is the fallback.
        if (pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) != 0 ||
            pthread_mutex_init(&mutex, &attr) != 0) {
            pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
            pthread_mutex_init(&mutex, &attr);
        }
        pthread_mutexattr_destroy(&attr);
    }
    ~PiRecursiveMutex() { pthread_mutex_destroy(&mutex); }
    PiRecursiveMutex(const PiRecursiveMutex&) = delete;
    PiRecursiveMutex& operator=(const PiRecursiveMutex&) = delete;

    void lock() { pthread_mutex_lock(&mutex); }
    bool try_lock() { return pthread_mutex_trylock(&mutex) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex); }

private:
    pthread_mutex_t mutex;
};

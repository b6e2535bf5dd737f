// pthread_create wrapped: the new thread first sleeps the set delay, then
// runs the routine it was made for. The real function is the next one in the
// lookup order (a sanitizer's wrapper, then the C library's).

#include "LateThreadStart.h"

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace
{
int DelayFromEnvironment()
{
    const char* text = std::getenv("BREV_LATE_THREAD_START_MS");
    return text != nullptr ? std::atoi(text) : 0;
}

std::atomic<int>& Delay()
{
    static std::atomic<int> ms{DelayFromEnvironment()};
    return ms;
}

struct Start
{
    void* (*routine)(void*);
    void* argument;
    int delayMs;
};

void* LateStart(void* raw)
{
    const Start start = *static_cast<Start*>(raw);
    delete static_cast<Start*>(raw);
    timespec left{start.delayMs / 1000, (start.delayMs % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR)
    {
    }
    return start.routine(start.argument);
}

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFn RealCreate()
{
    static const CreateFn real = reinterpret_cast<CreateFn>(::dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}
} // namespace

void LateThreadStart::SetDelayMs(int ms)
{
    Delay().store(ms);
}

int LateThreadStart::DelayMs()
{
    return Delay().load();
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument)
{
    const CreateFn real = RealCreate();
    if (real == nullptr)
        return EAGAIN;
    const int ms = Delay().load();
    if (ms <= 0)
        return real(thread, attributes, routine, argument);
    auto* start = new Start{routine, argument, ms};
    const int result = real(thread, attributes, &LateStart, start);
    if (result != 0)
        delete start;
    return result;
}

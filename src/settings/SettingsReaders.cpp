#include "settings/SettingsReaders.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace
{
std::mutex gStartedLock;
std::vector<const void*> gStarted; // started, body not begun yet
std::atomic<int> gBodies{0};
std::atomic<void (*)()> gBetweenLooks{nullptr};

void Unmark(const void* thread)
{
    const std::lock_guard<std::mutex> lock(gStartedLock);
    auto it = std::find(gStarted.begin(), gStarted.end(), thread);
    if (it != gStarted.end())
        gStarted.erase(it);
}
} // namespace

namespace SettingsReaders
{
void Starting(const void* thread)
{
    const std::lock_guard<std::mutex> lock(gStartedLock);
    gStarted.push_back(thread);
}

void Cancel(const void* thread)
{
    Unmark(thread);
}

Scope::Scope(const void* thread)
{
    gBodies.fetch_add(1);
    Unmark(thread);
}

Scope::~Scope()
{
    gBodies.fetch_sub(1);
}

// The marks first, then the bodies, both under the marks' lock. A body
// counts itself before it drops its mark, and drops it under the lock: a mark
// gone when the lock is taken was dropped by a body already counted (or by a
// start that failed), and no mark comes or goes until the bodies are read.
// The answer so holds at the moment the bodies are read.
bool AnyRunning()
{
    const std::lock_guard<std::mutex> lock(gStartedLock);
    if (!gStarted.empty())
        return true;
    if (void (*hook)() = gBetweenLooks.load())
        hook();
    return gBodies.load() > 0;
}

void SetBetweenLooksHookForTest(void (*hook)())
{
    gBetweenLooks.store(hook);
}
} // namespace SettingsReaders

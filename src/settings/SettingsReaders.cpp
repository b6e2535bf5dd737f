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

bool AnyRunning()
{
    if (gBodies.load() > 0)
        return true;
    const std::lock_guard<std::mutex> lock(gStartedLock);
    return !gStarted.empty();
}
} // namespace SettingsReaders

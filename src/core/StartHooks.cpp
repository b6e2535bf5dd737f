/*
 * Keeps the hooks in a list built on first use, so static registrars may add to it in any order.
 */
#include "core/StartHooks.h"

#include <vector>

namespace
{
std::vector<void (*)()>& StartHooks()
{
    static std::vector<void (*)()> hooks;
    return hooks;
}
} // namespace

void AddStartHook(void (*hook)())
{
    if (hook != nullptr)
        StartHooks().push_back(hook);
}

void RunStartHooks()
{
    for (void (*hook)() : StartHooks())
        hook();
}

/*
 * Holds the installed event table in one atomic pointer; release and acquire make its filled
 * contents visible to readers.
 */
#include "motion/EngineEvents.h"

#include <atomic>

namespace
{
std::atomic<const EngineEvents*> gEngineEvents{nullptr};
} // namespace

void SetEngineEvents(const EngineEvents* events)
{
    gEngineEvents.store(events, std::memory_order_release);
}

const EngineEvents* GetEngineEvents()
{
    return gEngineEvents.load(std::memory_order_acquire);
}

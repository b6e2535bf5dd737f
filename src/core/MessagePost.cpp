#include "core/MessagePost.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <mutex>

namespace
{
std::mutex gPostedLock;
std::deque<std::function<void()>> gPosted;
} // namespace

void PostToMessageThread(std::function<void()> fn)
{
    if (!fn)
        return;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr) {
        juce::MessageManager::callAsync(std::move(fn));
        return;
    }
    std::lock_guard<std::mutex> guard(gPostedLock);
    gPosted.push_back(std::move(fn));
}

int RunPostedCalls()
{
    int count = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> guard(gPostedLock);
            if (gPosted.empty())
                return count;
            fn = std::move(gPosted.front());
            gPosted.pop_front();
        }
        fn();
        ++count;
    }
}

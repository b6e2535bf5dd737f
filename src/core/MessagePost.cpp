#include "core/MessagePost.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <mutex>

namespace
{
struct PostedCalls
{
    std::mutex lock;
    std::deque<std::function<void()>> calls;
};

// Never destroyed: a thread the process never joins may still post (a log
// line's delivery) while the process ends, after the static objects are gone.
PostedCalls& Posted()
{
    static PostedCalls* const posted = new PostedCalls;
    return *posted;
}
} // namespace

void PostToMessageThread(std::function<void()> fn)
{
    if (!fn)
        return;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr) {
        juce::MessageManager::callAsync(std::move(fn));
        return;
    }
    PostedCalls& p = Posted();
    std::lock_guard<std::mutex> guard(p.lock);
    p.calls.push_back(std::move(fn));
}

int RunPostedCalls()
{
    PostedCalls& p = Posted();
    int count = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> guard(p.lock);
            if (p.calls.empty())
                return count;
            fn = std::move(p.calls.front());
            p.calls.pop_front();
        }
        fn();
        ++count;
    }
}

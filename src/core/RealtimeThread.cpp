#include "core/RealtimeThread.h"

#include <atomic>

#include "core/Report.h"

namespace RealtimeThread
{
namespace
{
std::atomic<Starter> gStarter{nullptr};
} // namespace

bool SystemStart(juce::Thread& thread, int priority)
{
    juce::Thread::RealtimeOptions options;
    options.priority = juce::jlimit(0, 10, priority);
    return thread.startRealtimeThread(options);
}

bool Start(juce::Thread& thread, int priority, juce::Thread::Priority fallback)
{
    const Starter starter = gStarter.load();
    if ((starter != nullptr ? starter : &SystemStart)(thread, priority))
        return true;
    // A thread already running was not refused anything.
    if (thread.isThreadRunning())
        return true;
    const bool started = thread.startThread(fallback);
    if (started)
        Report::Log("The thread \"" + thread.getThreadName().toStdString() +
                        "\" runs in the ordinary time-sharing class: the system refused it a real-time class",
                    true);
    return started;
}

void SetStarterForTests(Starter starter)
{
    gStarter.store(starter);
}
} // namespace RealtimeThread

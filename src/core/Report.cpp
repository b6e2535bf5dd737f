#include "core/Report.h"

#include "core/MessagePost.h"
#include "core/PiMutex.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>

namespace
{
// Bounds of what is kept while nobody reads it (a tool without a message
// loop): lines beyond these drop the oldest.
const size_t kMaxKeptLines = 100000;
const size_t kMaxPosted = 10000;

struct KeptLog
{
    PiMutex lock;
    std::deque<std::string> lines;
    std::string status;
    // Records for the listeners, delivered together by one posted call.
    std::deque<Report::Record> toShow;
    bool deliveryPosted = false;
};

// Never destroyed: a thread the process never joins (a script given up
// because it never ended) may still log while the process ends, after the
// static objects are gone. It holds nothing but memory.
KeptLog& Kept()
{
    static KeptLog* const log = new KeptLog;
    return *log;
}

// Touched on the message thread only.
std::vector<Report::Listener*>& Listeners()
{
    static std::vector<Report::Listener*> listeners;
    return listeners;
}

std::atomic<double> gProgress{0.0};
std::atomic<bool> gAudience{false};
std::atomic<juce::int64> gStartTicks{juce::Time::getHighResolutionTicks()};

void Deliver()
{
    std::deque<Report::Record> batch;
    {
        KeptLog& k = Kept();
        std::lock_guard<PiMutex> guard(k.lock);
        batch.swap(k.toShow);
        k.deliveryPosted = false;
    }
    // The listeners that exist now, asked again for every record: a record
    // may run code that deletes one.
    for (const Report::Record& r : batch) {
        std::vector<Report::Listener*> now = Listeners();
        for (Report::Listener* l : now)
            if (std::find(Listeners().begin(), Listeners().end(), l) != Listeners().end())
                l->ShowReport(r);
    }
}

void Post(Report::Record record)
{
    KeptLog& k = Kept();
    bool postNow = false;
    {
        std::lock_guard<PiMutex> guard(k.lock);
        k.toShow.push_back(std::move(record));
        while (k.toShow.size() > kMaxPosted)
            k.toShow.pop_front();
        postNow = !k.deliveryPosted;
        k.deliveryPosted = true;
    }
    if (postNow)
        PostToMessageThread(&Deliver);
}

bool OnMessageThread()
{
    juce::MessageManager* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

namespace Report
{
void Log(const std::string& text, bool withTime)
{
    Record r;
    r.kind = Kind::Log;
    r.text = text;
    r.withTime = withTime;
    if (withTime)
        r.ms = (juce::Time::getHighResolutionTicks() - gStartTicks.load()) * 1000 /
               juce::Time::getHighResolutionTicksPerSecond();
    {
        KeptLog& k = Kept();
        std::lock_guard<PiMutex> guard(k.lock);
        k.lines.push_back(text);
        while (k.lines.size() > kMaxKeptLines)
            k.lines.pop_front();
    }
    Post(std::move(r));
}

void SetStatus(const std::string& text)
{
    {
        KeptLog& k = Kept();
        std::lock_guard<PiMutex> guard(k.lock);
        k.status = text;
    }
    Record r;
    r.kind = Kind::Status;
    r.text = text;
    Post(std::move(r));
}

void ClearLog()
{
    {
        KeptLog& k = Kept();
        std::lock_guard<PiMutex> guard(k.lock);
        k.lines.clear();
    }
    Record r;
    r.kind = Kind::Clear;
    Post(std::move(r));
}

void Progress(double fraction)
{
    if (std::isnan(fraction))
        fraction = 0.0;
    gProgress.store(fraction);
    if (OnMessageThread()) {
        std::vector<Listener*> now = Listeners();
        for (Listener* l : now)
            l->ShowProgress(fraction);
    }
}

double ProgressValue()
{
    return gProgress.load();
}

std::vector<std::string> LogLines()
{
    KeptLog& k = Kept();
    std::lock_guard<PiMutex> guard(k.lock);
    return std::vector<std::string>(k.lines.begin(), k.lines.end());
}

std::string StatusText()
{
    KeptLog& k = Kept();
    std::lock_guard<PiMutex> guard(k.lock);
    return k.status;
}

bool LogContains(const std::string& text)
{
    KeptLog& k = Kept();
    std::lock_guard<PiMutex> guard(k.lock);
    for (const auto& l : k.lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> LinesForNewView()
{
    KeptLog& k = Kept();
    std::lock_guard<PiMutex> guard(k.lock);
    size_t pending = 0;
    for (const Record& r : k.toShow) {
        if (r.kind == Kind::Clear)
            pending = 0;
        else if (r.kind == Kind::Log)
            ++pending;
    }
    const size_t shown = k.lines.size() > pending ? k.lines.size() - pending : 0;
    return std::vector<std::string>(k.lines.begin(), k.lines.begin() + static_cast<std::ptrdiff_t>(shown));
}

void SetAudience(bool present)
{
    gAudience.store(present);
}

bool HasAudience()
{
    return gAudience.load();
}

void Subscribe(Listener* listener)
{
    if (listener != nullptr && std::find(Listeners().begin(), Listeners().end(), listener) == Listeners().end())
        Listeners().push_back(listener);
}

void Unsubscribe(Listener* listener)
{
    Listeners().erase(std::remove(Listeners().begin(), Listeners().end(), listener), Listeners().end());
}

void RestartClock()
{
    gStartTicks.store(juce::Time::getHighResolutionTicks());
    // A delivery queued without a message manager waits for RunPostedCalls,
    // which a program with a message loop never calls.
    KeptLog& k = Kept();
    {
        std::lock_guard<PiMutex> guard(k.lock);
        if (k.toShow.empty())
            return;
        k.deliveryPosted = true;
    }
    PostToMessageThread(&Deliver);
}
} // namespace Report

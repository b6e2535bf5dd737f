// The main form's reporting services: the kept log, the status text and the
// progress value, and the part of them the form shows, posted to the
// message thread.

#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainFormPosted.h"

#include "app/Command.h"

#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>

MainForm* gMainForm = nullptr;

namespace
{
// Bounds of what is kept while nobody reads it (a tool without a message
// loop): lines beyond these drop the oldest.
const size_t kMaxKeptLines = 100000;
const size_t kMaxPosted = 10000;

struct KeptLog
{
    std::mutex lock;
    std::deque<std::string> lines;
    std::string status;
    // Records for the form, delivered together by one posted call.
    std::deque<MainFormPosted::Record> toShow;
    bool deliveryPosted = false;
};

KeptLog& Kept()
{
    static KeptLog log;
    return log;
}

std::atomic<double> gProgress{0.0};
std::atomic<juce::int64> gStartTicks{juce::Time::getHighResolutionTicks()};

void Deliver()
{
    std::deque<MainFormPosted::Record> batch;
    {
        KeptLog& k = Kept();
        std::lock_guard<std::mutex> guard(k.lock);
        batch.swap(k.toShow);
        k.deliveryPosted = false;
    }
    // The form that exists now, asked again for every record: a record may
    // run code that deletes it.
    for (const MainFormPosted::Record& r : batch)
        if (MainForm* form = gMainForm)
            MainFormPosted::Show(*form, r);
}

void Post(MainFormPosted::Record record)
{
    KeptLog& k = Kept();
    bool postNow = false;
    {
        std::lock_guard<std::mutex> guard(k.lock);
        k.toShow.push_back(std::move(record));
        while (k.toShow.size() > kMaxPosted)
            k.toShow.pop_front();
        postNow = !k.deliveryPosted;
        k.deliveryPosted = true;
    }
    if (postNow)
        PostToMessageThread(&Deliver);
}
} // namespace

void MainFormPosted::FormBuilt()
{
    gStartTicks.store(juce::Time::getHighResolutionTicks());
    // A delivery queued without a message manager waits for RunPostedCalls,
    // which a program with a message loop never calls.
    KeptLog& k = Kept();
    {
        std::lock_guard<std::mutex> guard(k.lock);
        if (k.toShow.empty())
            return;
        k.deliveryPosted = true;
    }
    PostToMessageThread(&Deliver);
}

void MainForm::LogAdd(const std::string& text, bool withTime)
{
    MainFormPosted::Record r;
    r.kind = MainFormPosted::Kind::Log;
    r.text = text;
    r.withTime = withTime;
    if (withTime)
        r.ms = (juce::Time::getHighResolutionTicks() - gStartTicks.load()) * 1000 /
               juce::Time::getHighResolutionTicksPerSecond();
    {
        KeptLog& k = Kept();
        std::lock_guard<std::mutex> guard(k.lock);
        k.lines.push_back(text);
        while (k.lines.size() > kMaxKeptLines)
            k.lines.pop_front();
    }
    Post(std::move(r));
}

void MainForm::SetStatusText(const std::string& text)
{
    {
        KeptLog& k = Kept();
        std::lock_guard<std::mutex> guard(k.lock);
        k.status = text;
    }
    MainFormPosted::Record r;
    r.kind = MainFormPosted::Kind::Status;
    r.text = text;
    Post(std::move(r));
}

void MainForm::LogClear()
{
    {
        KeptLog& k = Kept();
        std::lock_guard<std::mutex> guard(k.lock);
        k.lines.clear();
    }
    MainFormPosted::Record r;
    r.kind = MainFormPosted::Kind::Clear;
    Post(std::move(r));
}

void MainForm::SetProgress(double fraction)
{
    if (std::isnan(fraction))
        fraction = 0.0;
    gProgress.store(fraction);
    if (juce::MessageManager* mm = juce::MessageManager::getInstanceWithoutCreating();
        mm != nullptr && mm->isThisTheMessageThread())
        if (MainForm* form = gMainForm)
            MainFormPosted::ShowProgress(*form, fraction);
}

double MainForm::GetProgress()
{
    return gProgress.load();
}

std::vector<std::string> MainForm::GetLogLines()
{
    KeptLog& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    return std::vector<std::string>(k.lines.begin(), k.lines.end());
}

std::string MainForm::GetStatusText()
{
    KeptLog& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    return k.status;
}

bool MainForm::LogContains(const std::string& text)
{
    KeptLog& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    for (const auto& l : k.lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> MainForm::LogLinesForNewWindow()
{
    KeptLog& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    // Lines still on their way to the form reach the window with their
    // delivery (after a pending clear, which empties the window first).
    size_t pending = 0;
    for (const MainFormPosted::Record& r : k.toShow)
    {
        if (r.kind == MainFormPosted::Kind::Clear)
            pending = 0;
        else if (r.kind == MainFormPosted::Kind::Log)
            ++pending;
    }
    const size_t shown = k.lines.size() > pending ? k.lines.size() - pending : 0;
    return std::vector<std::string>(k.lines.begin(), k.lines.begin() + static_cast<std::ptrdiff_t>(shown));
}

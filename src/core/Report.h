#pragma once
// The reporting service: log lines, the status text and the progress value,
// from any thread. Everything below the window reports here; the window (or
// any other listener) subscribes and shows the records on the message thread.
// The log is kept whether or not anybody listens, so tools and tests read it
// back.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace Report
{
enum class Kind
{
    Log,
    Status,
    Clear,
};

struct Record
{
    Kind kind = Kind::Log;
    std::string text;
    bool withTime = false;
    juce::int64 ms = 0;   // since the clock was last restarted, for timed lines
};

// Any thread. withTime adds the elapsed time to the line a listener shows
// (the kept line has none).
void Log(const std::string& text, bool withTime = false);
void SetStatus(const std::string& text);
void ClearLog();
// Any thread: the main progress, a fraction 0 to 1 (not a number counts as
// 0). Listeners hear of it at once when it is set on the message thread;
// otherwise they read ProgressValue when they refresh.
void Progress(double fraction);

// The kept log, oldest line first; the last status text; the progress.
std::vector<std::string> LogLines();
std::string StatusText();
double ProgressValue();
// True when any kept log line contains the text.
bool LogContains(const std::string& text);
// The kept lines a newly opened log view starts with: those whose record has
// not been delivered yet come with the delivery.
std::vector<std::string> LinesForNewView();

// Receives the records on the message thread, batched: a burst of lines from
// a worker costs one posted call.
class Listener
{
public:
    virtual ~Listener() = default;
    virtual void ShowReport(const Record& record) = 0;
    virtual void ShowProgress(double fraction) = 0;
};

// Whether an operator's window that shows the log exists (set by the window
// while it lives). Reports meant only for an operator at the window (the USB
// arrivals) are left out without one.
void SetAudience(bool present);
bool HasAudience();

// Message thread. A listener that unsubscribes while records are delivered
// receives none of the rest.
void Subscribe(Listener* listener);
void Unsubscribe(Listener* listener);
// Message thread, when a listener that shows timed lines is built: timed
// lines count from now, and records waiting for a delivery that was queued
// before the message manager existed are posted again through it.
void RestartClock();
} // namespace Report

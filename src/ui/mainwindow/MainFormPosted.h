#pragma once
// Between the reporting services (any thread) and the form (message thread):
// the records of what the form shows, delivered to the form that exists when
// they arrive.

#include <juce_core/juce_core.h>

#include <string>

class MainForm;

namespace MainFormPosted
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
    juce::int64 ms = 0;   // since the form was built, for timed lines
};

// Message thread: shows one record on the form.
void Show(MainForm& form, const Record& record);
// Message thread: the progress bar's value.
void ShowProgress(MainForm& form, double value);
// A form with a component was built (message thread): timed lines count
// from now, and records waiting for a delivery that was queued before the
// message manager existed are posted again through it.
void FormBuilt();
} // namespace MainFormPosted

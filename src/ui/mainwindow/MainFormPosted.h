#pragma once
// Between the reporting service (core/Report.h) and the form (message
// thread): the records it delivers, shown on the form that exists when they
// arrive.

#include "core/Report.h"

class MainForm;

namespace MainFormPosted
{
using Kind = Report::Kind;
using Record = Report::Record;

// Message thread: shows one record on the form.
void Show(MainForm& form, const Record& record);
// Message thread: the progress bar's value.
void ShowProgress(MainForm& form, double value);
// A form with a component was built (message thread): it listens to the
// reporting service, and timed lines count from now.
void FormBuilt();
// The last form with a component is gone (message thread).
void FormsGone();
} // namespace MainFormPosted

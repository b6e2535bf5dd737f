// The main form's side of the reporting service (core/Report.h): its
// LogAdd, SetStatusText and SetProgress report there, and the form shows
// what is delivered.

#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainFormPosted.h"

#include "core/Report.h"

// Holds no log, status text or progress itself: the static calls forward to Report, so they need
// no form. What Report delivers comes back through one listener, which reads this pointer anew at
// each delivery. FormBuilt and FormsGone connect and disconnect that listener.
MainForm* gMainForm = nullptr;

namespace
{
// Shows the delivered records on the form that exists when they arrive.
class FormReportView : public Report::Listener
{
public:
    void ShowReport(const Report::Record& record) override
    {
        // With no form the record is dropped here; GetLogLines still asks Report, not the view.
        if (MainForm* form = gMainForm)
            MainFormPosted::Show(*form, record);
    }
    void ShowProgress(double fraction) override
    {
        if (MainForm* form = gMainForm)
            MainFormPosted::ShowProgress(*form, fraction);
    }
};

// Static lifetime, independent of any form, so Subscribe and Unsubscribe are given the same
// address.
FormReportView gFormReportView;
} // namespace

void MainFormPosted::FormBuilt()
{
    Report::Subscribe(&gFormReportView);
    Report::RestartClock();
}

void MainFormPosted::FormsGone()
{
    Report::Unsubscribe(&gFormReportView);
}

void MainForm::LogAdd(const std::string& text, bool withTime)
{
    Report::Log(text, withTime);
}

void MainForm::SetStatusText(const std::string& text)
{
    Report::SetStatus(text);
}

void MainForm::LogClear()
{
    Report::ClearLog();
}

void MainForm::SetProgress(double fraction)
{
    Report::Progress(fraction);
}

double MainForm::GetProgress()
{
    return Report::ProgressValue();
}

std::vector<std::string> MainForm::GetLogLines()
{
    return Report::LogLines();
}

std::string MainForm::GetStatusText()
{
    return Report::StatusText();
}

bool MainForm::LogContains(const std::string& text)
{
    return Report::LogContains(text);
}

std::vector<std::string> MainForm::LogLinesForNewWindow()
{
    return Report::LinesForNewView();
}

bool MainForm::CurrentIsBusy()
{
    const MainForm* form = gMainForm;
    // The null test must stay first: it keeps the virtual call off a null pointer.
    return form != nullptr && form->IsBusy();
}

void MainForm::CurrentSetBusy(bool on)
{
    // Runs directly, without posting, so the caller must already be on the message thread, unlike
    // with LogAdd.
    if (MainForm* form = gMainForm)
        form->SetBusy(on);
}

bool MainForm::CurrentIsDialogOpen()
{
    const MainForm* form = gMainForm;
    return form != nullptr && form->IsDialogOpen();
}

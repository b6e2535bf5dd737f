#pragma once
// The main form's reporting services: the log window and the status line.
//
// LogAdd, SetStatusText and LogClear may be called from any thread. Until the
// window exists (and in tests, which run without one) the lines are kept in a
// bounded in-memory log that GetLogLines() and GetStatusText() read back.

#include <string>
#include <vector>

class MainForm
{
public:
    virtual ~MainForm() = default;

    // True while a dialog opened by the main form is open, and while its
    // busy overlay is shown; the headless form shows neither.
    virtual bool IsDialogOpen() const { return false; }
    virtual bool IsBusy() const { return false; }
    // Shows or removes the busy overlay; the headless form has none.
    virtual void SetBusy(bool busy) { (void)busy; }
    // Opens the settings window; the headless form has none.
    virtual void ShowSettings() {}

    static void LogAdd(const std::string& text, bool withTime = false);
    static void SetStatusText(const std::string& text);
    static void LogClear();
    // Sets the main progress bar (0..1); callable from any thread. Until the
    // window exists the last value is kept for GetProgress().
    static void SetProgress(double fraction);

    // The kept log, oldest line first, and the last status text.
    static std::vector<std::string> GetLogLines();
    static std::string GetStatusText();
    static double GetProgress();
    // True when any kept log line contains the text.
    static bool LogContains(const std::string& text);
};

// The main form; null while no window exists.
extern MainForm* gMainForm;

#pragma once
// The main form: the main window's content and the one reporting service of
// the whole program.
//
// LogAdd, SetStatusText and LogClear may be called from any thread. The kept
// log (GetLogLines, LogContains), the last status text (GetStatusText) and
// the progress value (GetProgress) change at once, on the calling thread;
// what the form shows of them is posted to the message thread and acts on
// the form that exists when it is delivered (gMainForm). Without a message
// manager the posted part waits for RunPostedCalls (app/Command.h).
//
// The preview and the imports report progress and the end of their work to
// the receivers the first form with a component installs (and the last one
// gone removes): they arrive as a MainForm_Progress_CB or a MainForm_State_CB,
// which act on gMainForm when they are delivered on the message thread.
//
// A MainForm built without a window pointer argument is headless: it shows
// nothing and is not registered for refreshes (command-line tools, tests).
// The form built with MainForm(window) (the main window passes itself; null
// runs it without one) is the tabbed component: GetComponent() is what the
// window shows as its content (not owned by the window).

#include "ui/mainwindow/UIState.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
class Component;
class Toolbar;
}
class MainWindow;
class MainFormComponent;
class Layout_Main;
class MyDocumentWindow;
class Form_Log;
struct SettingsStruct;
struct SettingsEdits;
struct LiveSettingsFields;

// The kinds of dialog MainForm::ShowDialog opens.
enum FormDlgEnum
{
    kFormDlgTrans = 0,
    kFormDlgShift = 1,
    kFormDlgScale = 2,
    kFormDlgRotate = 3,
    kFormDlgMirror = 4,
    kFormDlgPoints = 5,
    kFormDlgWarp = 6,
    kFormDlgToolTable = 7,
};

class MainForm : public UIState, private juce::ComponentListener
{
public:
    // Headless.
    MainForm();
    // The component: built, registered with gUIStateManager, and the engine's
    // alerts shown as modal windows. Message thread only.
    explicit MainForm(MainWindow* window);
    ~MainForm() override;
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // True while the dialog window (ShowDialog) is open.
    virtual bool IsDialogOpen() const { return dialogWindow != nullptr; }
    // True while the busy overlay is shown.
    virtual bool IsBusy() const { return busy; }

    // The form's tool windows (message thread); headless they do nothing.
    // ShowDialog opens the dialog of a FormDlgEnum kind (modal as the kind
    // and displayDialogOptionModal say); nothing while one is open or for
    // any other kind.
    virtual void ShowDialog(int kind);
    // Asks for the settings password when one is set and not yet given,
    // then opens the settings window on a copy of gSettings; nothing while
    // it is open. OK applies the copy (ApplySettingsCopy) and closes the
    // window only when it was applied.
    virtual void ShowSettings();
    // Opens the editor window (or takes the open one) and loads the program
    // text into it.
    virtual void ShowEditor();
    // Opens the log window on the lines logged so far; while it is open,
    // adds an empty log line.
    virtual void ShowLog();

    // The open windows; null while closed.
    MyDocumentWindow* GetSettingsWindow() const { return settingsWindow; }
    MyDocumentWindow* GetEditorWindow() const { return editorWindow; }
    MyDocumentWindow* GetLogWindow() const { return logWindow; }
    MyDocumentWindow* GetDialogWindow() const { return dialogWindow; }
    // The open log window's content; null while closed.
    Form_Log* GetLogForm() const;

    // A settings result given without the window (message thread; takes the
    // copy): 2 (OK) applies it as ApplySettingsCopy does, every live field
    // taken from the running machine; anything else, or a refused apply,
    // drops it.
    static void OnSettingsResult(int result, SettingsStruct* copy);
    // The same with the window's other edits (keys, kinematics parameters):
    // they are written only when the copy is taken, after the busy checks.
    static void OnSettingsResult(int result, SettingsStruct* copy, std::shared_ptr<SettingsEdits> edits);
    // Applies an edited copy of the settings to the running system (message
    // thread); the settings window's OK calls it before the window closes.
    // A machine busy (a job, a full controller buffer, an engine that does
    // not stand still within 500 ms) or a running import or export gets
    // nothing: the operator is told and false is returned, so the window
    // stays open with its edits. Otherwise the edits (keys, kinematics
    // parameters) are written, the controller is connected anew on the
    // copy and true is returned. The live fields (settings/Settings.h: where
    // the simulator stands, the override factors, the jog speed, the menus'
    // switches, the camera, the windows' places, ...) the copy still holds
    // as `taken` (null: as the copy holds them) take what the record holds
    // at the apply, where the machine stands then. The loaded program (with its
    // edits), the interpreter's modal state and the tool in the spindle
    // stay; a simulator connected again keeps its spindle, coolant and
    // outputs, and where the new connection stops the spindle or reports a
    // coolant output off, the interpreter says so too.
    static bool ApplySettingsCopy(const SettingsStruct& copy, const SettingsEdits* edits,
                                  const LiveSettingsFields* taken);
    // True when the two records differ in a field that shapes the fixed 3D
    // scene; kinematicsChanged (may be null) tells whether motionKinematics
    // differs.
    static bool SceneSettingsDiffer(const SettingsStruct& a, const SettingsStruct& b, bool* kinematicsChanged);
    // True when the fields the preview pass bakes into the toolpath differ
    // (its colours and alpha, the axis origins, resolution and limits) or
    // its interpreter reads: a loaded program is previewed again after the
    // apply.
    static bool PreviewSettingsDiffer(const SettingsStruct& a, const SettingsStruct& b);
    // The settings window's height for a display whose usable area is
    // displayHeight pixels high (0: no display known).
    static int SettingsWindowHeight(int displayHeight);

    // File drop onto the form: interested exactly in one file; a dropped
    // file is opened as File/Open does. A folder or a missing file is
    // refused with a warning and the loaded program stays.
    bool IsInterestedInFileDrag(const juce::StringArray& files) const;
    void FilesDropped(const juce::StringArray& files);

    // Shows or hides a pane of the main layout: the position column, the 3D
    // view, the program panel.
    void ShowPanelPosition(bool show);
    void ShowPanel3D(bool show);
    void ShowPanelGCode(bool show);

    // Message thread. Nothing when the flag already has the value; true puts
    // the busy overlay over every child, false takes it away.
    virtual void SetBusy(bool busy);
    // Message thread. A non-empty text is shown on the main progress bar
    // instead of the percentage; empty shows the percentage again.
    void SetProgressText(const std::string& text);
    // Message thread: the bubble pointing at (x, y) in the form for 1500 ms;
    // placement as juce::BubbleComponent's placement flags.
    void ShowHint(const std::string& text, int x, int y, int placement);
    // Re-applies the display settings to the main window, the open windows,
    // the layout and the 3D view (the form's own colours follow the colour
    // set at each repaint).
    void ApplyDisplaySettings();

    MainWindow* GetMainWindow() const { return mainWindow; }
    // The tabbed component; null for a headless form.
    juce::Component* GetComponent() const;
    MainFormComponent* GetFormComponent() const { return component.get(); }
    // The main layout shown in the tab; null for a headless form.
    Layout_Main* GetLayout() const;
    // The layout's toolbars: 0 top, 1 left, 2 bottom, 3 right; none (0, null)
    // for a headless form, null for any other index.
    int GetToolbarCount() const;
    juce::Toolbar* GetToolbar(int index) const;
    // Message thread: every toolbar button of the layout takes the enabled
    // and ticked states of its command (nothing for a headless form).
    void UpdateToolbarButtons();

    // The periodic refresh (gUIStateManager's tick): the LED, the buffer
    // bar, the command states on a change of connection or outputs, the
    // executing program line; once, on the tenth tick, the computer checks.
    void Refresh() override;

    // Any thread. withTime adds the elapsed time to the line shown in an
    // open log window (the kept line has none).
    static void LogAdd(const std::string& text, bool withTime = false);
    // The form that exists now (gMainForm), for the seams of the folders
    // below: not busy, no dialog and nothing done while there is none.
    static bool CurrentIsBusy();
    static void CurrentSetBusy(bool on);
    static bool CurrentIsDialogOpen();
    static void SetStatusText(const std::string& text);
    static void LogClear();
    // Any thread: stores the main progress (a fraction 0 to 1; not a number
    // counts as 0; other values show as the look-and-feel shows an
    // out-of-range progress). The bar takes it up at once on the message
    // thread, from other threads at the next refresh.
    static void SetProgress(double fraction);

    // The kept log, oldest line first, and the last status text.
    static std::vector<std::string> GetLogLines();
    static std::string GetStatusText();
    static double GetProgress();
    // True when any kept log line contains the text.
    static bool LogContains(const std::string& text);

    // Records the computer's description in the settings (os, cpu, mem,
    // gfx), each text cut to its field; the one-time check passes what the
    // system reports.
    static void StoreComputerDescription(const juce::String& os, const juce::String& cpu, int memMegabytes,
                                         const juce::String& gfx);
    // The processor count the one-time check reads; 0 (the default) asks the
    // system. For tests of the single-core advice.
    static void SetCpuCountOverride(int count);

private:
    friend class MainFormComponent;
    void RefreshStatusRow();
    void OneTimeChecks();
    void OpenSettingsWindow();
    // The kept lines a newly opened log window starts with: those whose
    // posted record has not been delivered yet come with the delivery.
    static std::vector<std::string> LogLinesForNewWindow();
    void componentBeingDeleted(juce::Component& component) override;
    void DeleteWindows();

    MainWindow* mainWindow = nullptr;
    bool busy = false;
    std::unique_ptr<MainFormComponent> component;
    MyDocumentWindow* settingsWindow = nullptr;
    MyDocumentWindow* editorWindow = nullptr;
    MyDocumentWindow* dialogWindow = nullptr;
    MyDocumentWindow* logWindow = nullptr;
    // A password prompt is open (its answer opens the settings).
    bool passwordAsked = false;
};

// The main form; null while no window exists.
extern MainForm* gMainForm;

// Progress of a worker, delivered on the message thread to gMainForm:
// SetProgress (value), SetProgressText (text), SetBusy (busy), in this order.
// Post with (new MainForm_Progress_CB(...))->post().
class MainForm_Progress_CB : public juce::CallbackMessage
{
public:
    // busy = value != 0, no text.
    explicit MainForm_Progress_CB(double value);
    MainForm_Progress_CB(const std::string& text, bool busy, double value);
    void messageCallback() override;

    double value = 0.0;
    std::string text;
    bool busy = false;
};

// The end of a worker's pass, delivered on the message thread to gMainForm.
// Codes: 0 preview reset, 1 preview finished (program loaded), 2 error in the
// program (text: the error), 3 aborted, 4 toolpath store changed (nothing),
// 5 import finished, 6 import error; any other code does nothing.
class MainForm_State_CB : public juce::CallbackMessage
{
public:
    explicit MainForm_State_CB(int code);
    MainForm_State_CB(int code, const std::string& text);
    void messageCallback() override;

    int code = 0;
    std::string text;
};

#pragma once
// What the commands ask of the window: its dialogs and busy overlay, the
// program panel, the 3D view's menu, the layout after a settings load and the
// drawing imports' option dialogs. The main window fills the table when it is
// built (InstallAppWindowSeam in ui/mainwindow/AppSeams.cpp); until then, and
// in a program without a window, each call below does nothing and each
// question answers no. The entries themselves find their window parts through
// the window's globals and skip a part that does not exist.
//
// Threads: the table is set once and never changed afterwards; any thread may
// read it. The entries run on the message thread unless one says otherwise.

#include <juce_core/juce_core.h>

#include <functional>

class Command;

// What a command asks of the program panel.
enum class ProgramPanelAction
{
    NextLine,
    NextPage,
    PreviousLine,
    PreviousPage,
    MoveSimulation,   // by the fraction of the toolpath's length given
    FindComment,
    FindToolchange,
    FindSpindle,
    FocusMDI,
    ShowMDIHistory,
    ClearMDIHistory,
    SelectNextBookmark,
    SelectPreviousBookmark,
    SelectAllBookmarks,
    ToggleBookmarks,
    ClearBookmarks,
    // The bookmarks of the block around the selected row: from its tool
    // change (spindle command) at or above the row to the row before the
    // next one.
    BookmarkToolBlock,
    BookmarkSpindleBlock,
};

struct WindowServices
{
    // The View menu's work (ids 155 to 182) on the 3D view, the panels and
    // the window.
    void (*viewCommand)(Command& command, int id) = nullptr;
    void (*programPanel)(ProgramPanelAction action, double value) = nullptr;
    // Whether the program panel's selected row has a simulated position on
    // every axis.
    bool (*isSelectedLineSimulated)() = nullptr;
    // A dialog is shown; the busy overlay is shown (any thread).
    bool (*isDialogOpen)() = nullptr;
    bool (*isBusy)() = nullptr;
    // A window of the program stands above the main one now: a box, a
    // dialog, a menu or a pop-up holds the modal state, or another window of
    // the program has the keyboard (StopRule.h). Message thread.
    bool (*isWindowAboveMain)() = nullptr;
    void (*setBusy)(bool on) = nullptr;
    void (*showSettings)() = nullptr;
    // The transformation dialogs, kinds 0 to 6 (MainForm::ShowDialog).
    void (*showDialog)(int kind) = nullptr;
    void (*showEditor)() = nullptr;
    void (*updateToolbarButtons)() = nullptr;
    void (*setWindowVisible)(bool visible) = nullptr;
    // Runs a line as the manual data input does.
    void (*executeMdiLine)(const juce::String& line) = nullptr;
    // Holds (true) or lets go of (false) the window's refresh timer, whose
    // input-bound commands then wait; recursive, on the message thread.
    void (*holdRefresh)(bool hold) = nullptr;
    // After a settings load: the 3D scene (built anew when sceneChanged), the
    // refresh timers, the custom colour set and the window's title follow the
    // settings.
    void (*settingsLoaded)(bool sceneChanged) = nullptr;
    // The layout follows the settings.
    void (*applyDisplaySettings)() = nullptr;
    // The command names changed (a language switch): the toolbar buttons'
    // tooltips and the layout follow.
    void (*commandNamesChanged)(Command& command) = nullptr;
    // Opens the option dialog of a drawing import (kImportDxf, kImportHpgl:
    // an ImportCADOptions; kImportGerber: ImportGerberOptions; kImportDrill:
    // ImportNCDrillOptions) on the record and returns at once; done gets the
    // dialog's result when it closes (kImportOptionsOk, or another value),
    // also when it cannot open. The record stays the caller's.
    void (*openImportOptions)(int importType, void* record, std::function<void(int result)> done) = nullptr;
};

// The import option dialogs' results.
constexpr int kImportOptionsClosed = 0;
constexpr int kImportOptionsCancel = 1;
constexpr int kImportOptionsOk = 2;

// Sets the table (the pointer is kept: it must outlive the program).
void SetWindowServices(const WindowServices* services);
// The table; null while unset.
const WindowServices* GetWindowServices();

// The calls through the table.
namespace Window
{
void ViewCommand(Command& command, int id);
void ProgramPanel(ProgramPanelAction action, double value = 0.0);
bool IsSelectedLineSimulated();
bool IsDialogOpen();
bool IsBusy();
// False without the entry, and off the message thread.
bool IsAboveMain();
void SetBusy(bool on);
void ShowSettings();
void ShowDialog(int kind);
void ShowEditor();
void UpdateToolbarButtons();
void SetVisible(bool visible);
void ExecuteMdiLine(const juce::String& line);
void SettingsLoaded(bool sceneChanged);
void ApplyDisplaySettings();
void CommandNamesChanged(Command& command);
// Without a window the dialog cannot open: done gets kImportOptionsClosed at
// once (and the log says why).
void OpenImportOptions(int importType, void* record, std::function<void(int result)> done);

// Holds the window's refresh timer while it lives.
class RefreshHold
{
public:
    RefreshHold();
    ~RefreshHold();
    RefreshHold(const RefreshHold&) = delete;
    RefreshHold& operator=(const RefreshHold&) = delete;

private:
    void (*release)(bool) = nullptr;
};
} // namespace Window

#pragma once
// What the machine commands ask of the window: the busy overlay, whether a
// dialog is open, the windows some commands open and the program listing's
// selection and bookmarks. The window fills the seam when the library loads
// (ui/mainwindow/MachineCmdSeams.cpp), before any thread starts; a program
// without a window leaves it empty and every call below does nothing (or
// answers "no", 0, false). Message thread only.

#include <string>

// The selected row and the bookmarks of the program listing.
struct ProgramListingMarks
{
    int selectedLine = -1;   // -1 when nothing is selected
    int firstBookmark = 0;   // 0 when there is none
    int lastBookmark = 0;
};

struct MachineWindowSeam
{
    // The main form's busy overlay; false (and nothing set) without a form.
    bool (*isBusy)() = nullptr;
    void (*setBusy)(bool busy) = nullptr;
    // True while the main form's dialog window is open.
    bool (*isDialogOpen)() = nullptr;
    // Opens the tool-table editor of the main form.
    void (*showToolTable)() = nullptr;
    // Shows or hides the override row of the feed (true) or spindle panel of
    // the state tab's "Speed" page.
    void (*toggleOverrideRow)(bool feed) = nullptr;
    // The controller-parameter dialog and the camera offset dialog: each
    // opens modally under the busy overlay; its end, any result, calls
    // OnControllerParamsDone / OnCameraOffsetDlgDone (ControllerCommands.h).
    // Nothing when no window can be shown.
    void (*openControllerParameters)() = nullptr;
    void (*openCameraOffsetDialog)() = nullptr;
    // The firmware update's result in a plain message box (not an engine
    // alert: Escape only closes it).
    void (*showFirmwareResult)(bool ok, const std::string& message) = nullptr;
    // Asks the operator for the number of runs of a loop: 0 when cancelled.
    int (*askLoopCount)() = nullptr;
    // The program listing's marks; false without a listing.
    bool (*programListingMarks)(ProgramListingMarks& marks) = nullptr;
};

// Replaces the whole seam (an empty one clears it).
void SetMachineWindowSeam(const MachineWindowSeam& seam);

// The calls of the machine commands, each skipped while its entry is unset.
namespace MachineWindow
{
bool IsBusy();
void SetBusy(bool busy);
bool IsDialogOpen();
void ShowToolTable();
void ToggleOverrideRow(bool feed);
void OpenControllerParameters();
void OpenCameraOffsetDialog();
void ShowFirmwareResult(bool ok, const std::string& message);
int AskLoopCount();
bool GetProgramListingMarks(ProgramListingMarks& marks);
} // namespace MachineWindow

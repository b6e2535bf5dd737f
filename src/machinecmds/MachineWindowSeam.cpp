/*
 * Forwards the machine commands' requests to the window through one table of function pointers
 * kept here. SetMachineWindowSeam replaces the table as a whole, and each wrapper tests its own
 * entry before calling it, so a partly filled table works too. The table has no lock, which is why
 * filling it must come before other threads start.
 */
#include "machinecmds/MachineWindowSeam.h"

namespace
{
// Constant-initialised (all entries null) before any start-up code runs, so
// the window may fill it while the library's static objects are built.
MachineWindowSeam gSeam;
} // namespace

void SetMachineWindowSeam(const MachineWindowSeam& seam)
{
    gSeam = seam;
}

namespace MachineWindow
{
bool IsBusy()
{
    return gSeam.isBusy != nullptr && gSeam.isBusy();
}

void SetBusy(bool busy)
{
    if (gSeam.setBusy != nullptr)
        gSeam.setBusy(busy);
}

bool IsDialogOpen()
{
    return gSeam.isDialogOpen != nullptr && gSeam.isDialogOpen();
}

void ShowToolTable()
{
    if (gSeam.showToolTable != nullptr)
        gSeam.showToolTable();
}

void ToggleOverrideRow(bool feed)
{
    if (gSeam.toggleOverrideRow != nullptr)
        gSeam.toggleOverrideRow(feed);
}

void OpenControllerParameters()
{
    if (gSeam.openControllerParameters != nullptr)
        gSeam.openControllerParameters();
}

void OpenCameraOffsetDialog()
{
    if (gSeam.openCameraOffsetDialog != nullptr)
        gSeam.openCameraOffsetDialog();
}

void ShowFirmwareResult(bool ok, const std::string& message)
{
    if (gSeam.showFirmwareResult != nullptr)
        gSeam.showFirmwareResult(ok, message);
}

int AskLoopCount()
{
    // A result of 0 covers both a cancelled question and an unset entry.
    return gSeam.askLoopCount != nullptr ? gSeam.askLoopCount() : 0;
}

bool GetProgramListingMarks(ProgramListingMarks& marks)
{
    // While the entry is unset, marks keeps the caller's values.
    return gSeam.programListingMarks != nullptr && gSeam.programListingMarks(marks);
}
} // namespace MachineWindow

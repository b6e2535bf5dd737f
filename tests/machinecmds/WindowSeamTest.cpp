// The machine commands' window seam: empty, nothing reaches a form and the
// questions answer "no"; filled by the window, the same calls reach the form.

#include "MachineScriptSupport.h"

#include "machinecmds/ControllerCommands.h"
#include "machinecmds/MachineCommands.h"
#include "machinecmds/MachineIOCommands.h"
#include "machinecmds/MachineWindowSeam.h"
#include "ui/mainwindow/MachineCmdSeams.h"
#include "ui/mainwindow/MainForm.h"

#include <vector>

using namespace MachineScriptTest;

namespace
{
// Gives the same controller completions and tool-table command twice, first with the window seam
// emptied, then with it installed, and compares what a recording main form received. The form
// answers yes to both questions, so a "no" can come only from the empty seam. gMainForm points at
// the form in both passes, which leaves the seam as the one difference between them.
struct RecordingForm : MainForm
{
    bool IsBusy() const override { return true; }
    bool IsDialogOpen() const override { return true; }
    void SetBusy(bool busy) override { busyCalls.push_back(busy); }
    void ShowDialog(int kind) override { dialogs.push_back(kind); }
    std::vector<bool> busyCalls;
    std::vector<int> dialogs;
};
} // namespace

class WindowSeam : public ScriptEnv
{
protected:
    void TearDown() override
    {
        // The form was a local of the test body and is gone by now, so the pointer goes before the
        // base teardown runs. The seam is filled again for whatever test comes next.
        gMainForm = nullptr;
        InstallMachineCmdSeams();
        ScriptEnv::TearDown();
    }
};

TEST_F(WindowSeam, EmptyReachesNothingFilledReachesTheForm)
{
    RecordingForm form;
    gMainForm = &form;
    for (bool filled : {false, true})
    {
        SCOPED_TRACE(filled ? "filled" : "empty");
        if (filled)
            InstallMachineCmdSeams();
        else
            SetMachineWindowSeam({});
        form.busyCalls.clear();
        form.dialogs.clear();

        OnControllerParamsDone(0, 0);
        OnCameraOffsetDlgDone(0, 0);
        On_Machine_Tools_EditToolTable(Cmd());
        // Filled, the two completions together lower the overlay twice and the edit command opens
        // one dialog.
        const std::vector<bool> busyCalls = filled ? std::vector<bool>{false, false} : std::vector<bool>();
        const std::vector<int> dialogs = filled ? std::vector<int>{kFormDlgToolTable} : std::vector<int>();
        EXPECT_EQ(form.busyCalls, busyCalls);
        EXPECT_EQ(form.dialogs, dialogs);
        EXPECT_EQ(MachineWindow::IsBusy(), filled);
        EXPECT_EQ(MachineWindow::IsDialogOpen(), filled);
        ProgramListingMarks marks;
        EXPECT_FALSE(MachineWindow::GetProgramListingMarks(marks)) << "no program listing either way";
        if (!filled) {
            EXPECT_EQ(AskLoopCount(), 0) << "no window to ask: no runs";
        }
    }
}

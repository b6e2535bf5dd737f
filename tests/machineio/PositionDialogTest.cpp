// The "To ..." commands: the preset and title their dialog gets, and when no
// dialog opens.

#include "MachineIOSupport.h"

#include "machinecmds/PositionDialogs.h"
#include "ui/dialogs/Form_DlgCoord.h"
#include "ui/mainwindow/MachineCmdSeams.h"
#include "ui/mainwindow/MainForm.h"

using namespace MachineScriptTest;
using EngineTest::WaitFor;

// Runs the position commands through the command table with a presenter that records each request
// instead of opening a window, so a test can check the preset, title and units, or count how many
// dialogs were asked for. The record accumulates within a test until it is cleared.
class PositionDialogs : public MachineIOTest::SimMachineEnv
{
protected:
    void SetUp() override
    {
        SimMachineEnv::SetUp();
        SetPositionDialogPresenter([this](const PositionDialogRequest& r) {
            shown.push_back(r);
            // True reports the dialog as shown; the last test installs a presenter returning false
            // for the opposite case.
            return true;
        });
    }
    void TearDown() override
    {
        // The presenter captures this fixture, so it must go before the fixture is destroyed.
        SetPositionDialogPresenter({});
        SimMachineEnv::TearDown();
    }
    std::vector<PositionDialogRequest> shown;
};

TEST_F(PositionDialogs, PresetsAndTitles)
{
    // G92 makes the point X25.4 Y10 the work zero: the work position reads 0, 0 while the absolute
    // position and the work offset read 25.4 and 10 mm, shown as 1 and about 0.3937 inches.
    Code("G53 G0 X25.4 Y10\nG92 X0 Y0");
    gSettings.units = 1;
    struct Case
    {
        int id;
        int dialog;
        const char* title;
        double x, y;
    };
    const Case cases[] = {
        {881, 1, "Move", 0, 0},
        {904, 2, "Absolute Position", 1, 10 / 25.4},
        {925, 3, "Work Position", 0, 0},
        {945, 4, "Work Offset", 1, 10 / 25.4},
        {961, 5, "Tool Offset", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        shown.clear();
        Cmd().Execute(c.id);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].dialog, c.dialog);
        EXPECT_EQ(shown[0].title, juce::String(c.title));
        EXPECT_TRUE(shown[0].inches);
        EXPECT_NEAR(shown[0].values[0], c.x, 1e-9);
        EXPECT_NEAR(shown[0].values[1], c.y, 1e-9);
    }
}

TEST_F(PositionDialogs, CoordinateSystemOutsideTheTableGivesZeros)
{
    // Nonzero offsets in the first system, so falling back to it would show 7 and 8 instead of
    // zeros.
    Code("G10 L2 P1 X7 Y8");
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.state.modal.coordSystem = 0;
    }
    Cmd().Execute(990);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, juce::String("Coordinate System"));
    for (double v : shown[0].values)
        EXPECT_EQ(v, 0.0);
}

TEST_F(PositionDialogs, CtrlAltWithAScriptOpensItInstead)
{
    RecordingOpener opener;
    gHeldKeys = 2 | 4;
    Cmd().Execute(961);
    EXPECT_EQ(shown.size(), 1u) << "no script file: the dialog opens";
    WriteBytes(ScriptPath(961), "G0 X0\r\n");
    Cmd().Execute(961);
    EXPECT_EQ(shown.size(), 1u) << "the file opened, no dialog";
    EXPECT_EQ(opener.Wait(1), (std::vector<std::string>{ScriptPath(961).string(), "end"}));
    // With the keys released, only the disabled state can keep the dialog from opening.
    gHeldKeys = 0;
    Cmd().GetItem(961)->enabled = false;
    Cmd().Execute(961);
    EXPECT_EQ(shown.size(), 1u) << "disabled: nothing";
}

// No window can be shown (no message loop here): nothing opens and the busy
// overlay is left as it was.
TEST_F(PositionDialogs, NoWindowLeavesTheOverlayAsItWas)
{
    struct Form : MainForm
    {
        void SetBusy(bool busy) override
        {
            calls.push_back(busy);
            MainForm::SetBusy(busy);
        }
        std::vector<bool> calls;
    } form;
    gMainForm = &form;
    // Replaces the recording presenter, so the command takes the real dialog's path and the record
    // stays empty.
    InstallPositionDialog();
    Cmd().Execute(904);
    EXPECT_FALSE(form.IsBusy());
    // The overlay goes up before the attempt and comes down again when no window shows.
    EXPECT_EQ(form.calls, (std::vector<bool>{true, false}));
    form.SetBusy(true);
    SetPositionDialogPresenter([](const PositionDialogRequest&) { return false; });
    Cmd().Execute(904);
    EXPECT_TRUE(form.IsBusy());
    EXPECT_TRUE(shown.empty());
    // The form is a local, so the global pointer must not outlive it.
    gMainForm = nullptr;
}

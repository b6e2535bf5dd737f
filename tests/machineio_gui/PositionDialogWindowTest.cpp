// The "To ..." commands' coordinate dialog as the operator meets it: its
// window, preset, toggles, OK, Cancel and the close button, and what reaches
// the interpreter and the machine.

#include "DialogTestSupport.h"

#include "machinecmds/PositionDialogs.h"
#include "ui/dialogs/Form_DlgCoord.h"
#include "ui/mainwindow/MachineCmdSeams.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/toolkit/MyWidgets.h"

using namespace MachineIODialogTest;
using GuiTest::ClickCentre;
using GuiTest::WaitFor;

namespace
{
const char* const kValueParams[9] = {"_coord_x_dlg", "_coord_y_dlg", "_coord_z_dlg", "_coord_a_dlg", "_coord_b_dlg",
                                     "_coord_c_dlg", "_coord_u_dlg", "_coord_v_dlg", "_coord_w_dlg"};
const char* const kEnableParams[9] = {"_coord_x_en_dlg", "_coord_y_en_dlg", "_coord_z_en_dlg",
                                      "_coord_a_en_dlg", "_coord_b_en_dlg", "_coord_c_en_dlg",
                                      "_coord_u_en_dlg", "_coord_v_en_dlg", "_coord_w_en_dlg"};
} // namespace

class PositionDialogWindow : public DialogEnv
{
protected:
    void SetUp() override
    {
        DialogEnv::SetUp();
        InstallPositionDialog();
    }
    void TearDown() override
    {
        SetPositionDialogPresenter({});
        DialogEnv::TearDown();
    }

    // Gives the command and returns its dialog, checking the window and the overlay.
    Form_DlgCoord* Open(int id, const char* windowTitle)
    {
        Cmd().Refresh();
        Cmd().Execute(id);
        MyDocumentWindow* w = FindDialog<Form_DlgCoord>();
        EXPECT_NE(w, nullptr) << id;
        if (w == nullptr)
            return nullptr;
        EXPECT_EQ(w->getName(), juce::String(windowTitle));
        EXPECT_TRUE(w->isCurrentlyModal());
        EXPECT_TRUE(w->isAlwaysOnTop());
        EXPECT_FALSE(w->isResizable());
        EXPECT_TRUE(form->IsBusy()) << "the overlay covers the form while the dialog is open";
        return dynamic_cast<Form_DlgCoord*>(w->GetContent());
    }

    bool Closed() { return DialogGone<Form_DlgCoord>() && WaitFor([this] { return !form->IsBusy(); }); }
};

TEST_F(PositionDialogWindow, InchesShownOkWritesMillimetresAndTheTicks)
{
    Code("G53 G0 X25.4 Y10 A30");
    gSettings.units = 1;
    Form_DlgCoord* dlg = Open(904, "Brevantic Absolute Position");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetTitle(), juce::String("Absolute Position"));
    EXPECT_NEAR(dlg->GetAxisSlider(0)->GetValue(), 1.0, 1e-12);
    EXPECT_EQ(ValueBox(*dlg->GetAxisSlider(0)).getText(), juce::String("1.0000"));
    EXPECT_NEAR(dlg->GetAxisSlider(1)->GetValue(), 0.3937, 1e-12) << "10 mm to four decimals";
    EXPECT_NEAR(dlg->GetAxisSlider(3)->GetValue(), 30.0, 1e-12) << "A is an angle: never scaled";
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(dlg->GetAxisToggle(i)->getToggleState()) << "no axis ticked at first";
    EXPECT_EQ(dlg->GetCopyFrom().GetSelectedId(), 0);

    ClickCentre(*dlg->GetAxisToggle(0));
    ASSERT_TRUE(WaitFor([&] { return dlg->GetAxisToggle(0)->getToggleState(); }));
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(Closed());
    EXPECT_NEAR(Param("_coord_x_dlg"), 25.4, 1e-9);
    EXPECT_NEAR(Param("_coord_y_dlg"), 0.3937 * 25.4, 1e-9);
    EXPECT_NEAR(Param("_coord_a_dlg"), 30.0, 1e-9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Param(kEnableParams[i]), i == 0 ? 1.0 : 0.0) << kEnableParams[i];
    ASSERT_TRUE(WaitUntilReady());
    EXPECT_NEAR(MachinePosition().axis[0], 25.4, 1e-6) << "Absolute Position/To ran with X 25.4";
}

TEST_F(PositionDialogWindow, TypedTargetMovesTheMachine)
{
    Form_DlgCoord* dlg = Open(881, "Brevantic Move");
    ASSERT_NE(dlg, nullptr);
    MySlider& x = *dlg->GetAxisSlider(0);
    // What the operator may type: text that is no number, values beyond the
    // range, more decimals than kept.
    struct Case
    {
        const char* typed;
        double value;
    };
    const Case cases[] = {{"abc", 0.0}, {"nan", 0.0}, {"999999", 100000.0}, {"-250000", -100000.0}, {"12.34567", 12.3457}, {"12.5", 12.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        Enter(x, c.typed);
        EXPECT_NEAR(x.GetValue(), c.value, 1e-9);
    }
    ClickCentre(*dlg->GetAxisToggle(0));
    ASSERT_TRUE(WaitFor([&] { return dlg->GetAxisToggle(0)->getToggleState(); }));
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(Closed());
    ASSERT_TRUE(WaitFor([this] { return std::abs(MachinePosition().axis[0] - 12.5) < 1e-6; }));
    ASSERT_TRUE(WaitUntilReady());
    EXPECT_NEAR(MachinePosition().axis[1], 0.0, 1e-9) << "Y was not ticked";
}

TEST_F(PositionDialogWindow, CancelAndCloseWriteNothing)
{
    for (int i = 0; i < 9; ++i)
    {
        SetParam(kValueParams[i], 7.0 + i);
        SetParam(kEnableParams[i], 1.0);
    }
    const Position9 before = MachinePosition();
    for (bool closeButton : {false, true})
    {
        SCOPED_TRACE(closeButton ? "close button" : "Cancel");
        Form_DlgCoord* dlg = Open(945, "Brevantic Work Offset");
        ASSERT_NE(dlg, nullptr);
        Enter(*dlg->GetAxisSlider(0), "3");
        ClickCentre(*dlg->GetAxisToggle(1));
        if (closeButton)
            ClickCentre(*dlg->findParentComponentOfClass<MyDocumentWindow>()->getCloseButton());
        else
            ClickCentre(dlg->GetCancelButton());
        ASSERT_TRUE(Closed());
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_EQ(Param(kValueParams[i]), 7.0 + i);
            EXPECT_EQ(Param(kEnableParams[i]), 1.0);
        }
    }
    ASSERT_TRUE(WaitUntilReady());
    EXPECT_NEAR(MachinePosition().axis[0], before.axis[0], 1e-9) << "nothing ran";
}

TEST_F(PositionDialogWindow, TitlesPresetsAndCopyFrom)
{
    Code("G53 G0 X30 Y-4\nG10 L2 P1 X5 Y6");
    Form_DlgCoord* dlg = Open(961, "Brevantic Tool Offset");
    ASSERT_NE(dlg, nullptr);
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(Closed());

    // The coordinate system's own offsets; none for number 0.
    dlg = Open(990, "Brevantic Coordinate System");
    ASSERT_NE(dlg, nullptr);
    if (auto* w = dlg->findParentComponentOfClass<MyDocumentWindow>())
        KeepPicture(*w, "coordinate-dialog");
    EXPECT_NEAR(dlg->GetAxisSlider(0)->GetValue(), 5.0, 1e-9);
    EXPECT_NEAR(dlg->GetAxisSlider(1)->GetValue(), 6.0, 1e-9);
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(Closed());
    {
        std::lock_guard<std::recursive_mutex> guard(gInterpreter.sharedLock);
        gInterpreter.state.modal.coordSystem = 0;
    }
    dlg = Open(990, "Brevantic Coordinate System");
    ASSERT_NE(dlg, nullptr);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(dlg->GetAxisSlider(i)->GetValue(), 0.0);

    // Copy From refills the values, keeps the ticks; a typed value clears the choice.
    MyComboBox& copy = dlg->GetCopyFrom();
    EXPECT_EQ(copy.getNumItems(), 4) << "no program previewed: no program sources";
    ClickCentre(*dlg->GetAxisToggle(2));
    copy.setSelectedId(Form_DlgCoord::kAbsolutePosition, juce::sendNotificationSync);
    EXPECT_NEAR(dlg->GetAxisSlider(0)->GetValue(), 30.0, 1e-9);
    EXPECT_NEAR(dlg->GetAxisSlider(1)->GetValue(), -4.0, 1e-9);
    EXPECT_TRUE(dlg->GetAxisToggle(2)->getToggleState());
    EXPECT_EQ(copy.GetSelectedId(), Form_DlgCoord::kAbsolutePosition);
    Enter(*dlg->GetAxisSlider(1), "2");
    EXPECT_EQ(copy.GetSelectedId(), 0);
    copy.setSelectedId(Form_DlgCoord::kZero, juce::sendNotificationSync);
    EXPECT_EQ(dlg->GetAxisSlider(0)->GetValue(), 0.0);
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(Closed());
}

TEST_F(PositionDialogWindow, CtrlAltWithAScriptOpensItNoDialog)
{
    MachineScriptTest::RecordingOpener opener;
    MachineScriptTest::WriteBytes(ScriptPath(961), "G0 X0\r\n");
    MachineScriptTest::gHeldKeys = 2 | 4;
    Cmd().Refresh();
    Cmd().Execute(961);
    EXPECT_EQ(opener.Wait(1), (std::vector<std::string>{ScriptPath(961).string(), "end"}));
    GuiTest::Settle();
    EXPECT_TRUE(GuiTest::OpenDialogWindows().size() == 1u) << "only the form's own window";
    EXPECT_FALSE(form->IsBusy());
    MachineScriptTest::gHeldKeys = 0;
}

TEST_F(PositionDialogWindow, AnswerAfterTheFormIsGoneRunsNothing)
{
    Form_DlgCoord* dlg = Open(881, "Brevantic Move");
    ASSERT_NE(dlg, nullptr);
    Enter(*dlg->GetAxisSlider(0), "8");
    ClickCentre(*dlg->GetAxisToggle(0));
    CloseForm();   // the main form goes while the dialog is open
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_DlgCoord>());
    EXPECT_NEAR(Param("_coord_x_dlg"), 8.0, 1e-9) << "the dialog still wrote its values";
    GuiTest::RunLoop(300);
    ASSERT_TRUE(WaitUntilReady());
    EXPECT_NEAR(MachinePosition().axis[0], 0.0, 1e-9) << "no move without the form";
}

// The program panel's simulated position is a source once all nine axes are
// set; lengths shown in inches as the rest.
TEST_F(PositionDialogWindow, CopyFromTheSimulatedLine)
{
    Comp_GCode panel;
    gCompGCode = &panel;
    Position9 partly;
    partly.InitUnset();
    partly.axis[0] = 1.0;
    panel.SetSelection(2, partly);
    Form_DlgCoord* dlg = Open(881, "Brevantic Move");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetCopyFrom().indexOfItemId(Form_DlgCoord::kProgramLine), -1) << "an unset axis: no such source";
    EXPECT_FALSE(dlg->CopyFrom(Form_DlgCoord::kProgramLine));
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(Closed());

    Position9 line;
    for (int i = 0; i < 9; ++i)
        line.axis[i] = 25.4 * (i + 1);
    panel.SetSelection(2, line);
    gSettings.units = 1;
    dlg = Open(881, "Brevantic Move");
    ASSERT_NE(dlg, nullptr);
    MyComboBox& copy = dlg->GetCopyFrom();
    EXPECT_GE(copy.indexOfItemId(Form_DlgCoord::kProgramLine), 0);
    EXPECT_EQ(copy.indexOfItemId(Form_DlgCoord::kProgramExtents), -1) << "no program previewed";
    copy.setSelectedId(Form_DlgCoord::kProgramLine, juce::sendNotificationSync);
    for (int i = 0; i < 9; ++i)
    {
        const bool linear = i < 3 || i > 5;
        EXPECT_NEAR(dlg->GetAxisSlider(i)->GetValue(), linear ? i + 1.0 : 25.4 * (i + 1), 1e-9) << i;
    }
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(Closed());
    gCompGCode = nullptr;
}

// A value typed and left without Return counts when OK is clicked.
TEST_F(PositionDialogWindow, TypedValueWithoutReturnCounts)
{
    Form_DlgCoord* dlg = Open(961, "Brevantic Tool Offset");
    ASSERT_NE(dlg, nullptr);
    juce::Label& box = ValueBox(*dlg->GetAxisSlider(2));
    ClickCentre(box);
    ASSERT_TRUE(WaitFor([&] { return box.isBeingEdited(); }));
    juce::ComponentPeer& peer = *dlg->getTopLevelComponent()->getPeer();
    GuiTest::Ctrl(peer, 'a');
    GuiTest::Type(peer, "-6.5");
    GuiTest::Settle();
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(Closed());
    EXPECT_NEAR(Param("_coord_z_dlg"), -6.5, 1e-9);
    EXPECT_EQ(Param("_coord_z_en_dlg"), 0.0);
}

// OK at once: no axis ticked, all nine enable flags 0, and the "To ..."
// script still runs (here one of the profile's that records what it read).
TEST_F(PositionDialogWindow, OkAtOnceWritesNoTicksAndStillRuns)
{
    for (const char* name : kEnableParams)
        SetParam(name, 1.0);
    SetParam("_to_ran", 0.0);
    MachineScriptTest::WriteBytes(ScriptPath(925), "#<_to_ran> = [#<_coord_x_en_dlg> + #<_coord_w_en_dlg> + 5]\r\n");
    Form_DlgCoord* dlg = Open(925, "Brevantic Work Position");
    ASSERT_NE(dlg, nullptr);
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(Closed());
    for (const char* name : kEnableParams)
        EXPECT_EQ(Param(name), 0.0) << name;
    EXPECT_TRUE(WaitFor([this] { return Param("_to_ran") == 5.0; })) << Param("_to_ran");
    ASSERT_TRUE(WaitUntilReady());
}

// The "To ..." commands' coordinate dialog as the operator meets it: its
// window, preset, toggles, OK, Cancel and the close button, and what reaches
// the interpreter and the machine.

#include "DialogTestSupport.h"

#include "machinecmds/PositionDialogs.h"
#include "ui/dialogs/Form_DlgCoord.h"
#include "ui/mainwindow/MachineCmdSeams.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/toolkit/MyWidgets.h"
#include "preview/GCodeLoader.h"
#include "interp/LineList.h"

#include <cstring>

using namespace MachineIODialogTest;
using GuiTest::ClickCentre;
using GuiTest::WaitFor;

namespace
{
// The index is the axis number used throughout: 0 to 2 are X Y Z, 3 to 5 are the angles A B C, 6
// to 8 are U V W. Sliders, toggles and Position9 use the same order.
const char* const kValueParams[9] = {"_coord_x_dlg", "_coord_y_dlg", "_coord_z_dlg", "_coord_a_dlg", "_coord_b_dlg",
                                     "_coord_c_dlg", "_coord_u_dlg", "_coord_v_dlg", "_coord_w_dlg"};
// Holds 1.0 for a ticked axis and 0.0 for an unticked one, in the same order as the values above.
const char* const kEnableParams[9] = {"_coord_x_en_dlg", "_coord_y_en_dlg", "_coord_z_en_dlg",
                                      "_coord_a_en_dlg", "_coord_b_en_dlg", "_coord_c_en_dlg",
                                      "_coord_u_en_dlg", "_coord_v_en_dlg", "_coord_w_en_dlg"};
} // namespace

// Fixture for the dialog tests. A test sets up parameters or machine state, calls Open() with a
// command id, works the controls with real clicks and keys, and uses Closed() before it reads the
// results back.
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
        // Setting an empty presenter undoes InstallPositionDialog(), and does so before the base
        // class takes its environment down, in the reverse order of SetUp().
        SetPositionDialogPresenter({});
        DialogEnv::TearDown();
    }

    // Gives the command and returns its dialog, checking the window and the overlay.
    Form_DlgCoord* Open(int id, const char* windowTitle)
    {
        Cmd().Refresh();
        Cmd().Execute(id);
        MyDocumentWindow* w = FindDialog<Form_DlgCoord>();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A missing window is reported here and returned as nullptr, so each
        // caller must assert on the result before using it.
        EXPECT_NE(w, nullptr) << id;
        if (w == nullptr)
            return nullptr;
        EXPECT_EQ(w->getName(), juce::String(windowTitle));
        EXPECT_TRUE(w->isCurrentlyModal());
        EXPECT_TRUE(w->isAlwaysOnTop());
        EXPECT_FALSE(w->isResizable());
        EXPECT_TRUE(form->IsBusy()) << "the overlay covers the form while the dialog is open";
        // The cast also gives nullptr if the window holds some other content, which the caller's
        // ASSERT then catches.
        return dynamic_cast<Form_DlgCoord*>(w->GetContent());
    }

    // The window has to be gone first, then the overlay is polled until it lifts. This reads the
    // form, so it must not be called once the form has been closed.
    bool Closed() { return DialogGone<Form_DlgCoord>() && WaitFor([this] { return !form->IsBusy(); }); }
};

TEST_F(PositionDialogWindow, InchesShownOkWritesMillimetresAndTheTicks)
{
    Code("G53 G0 X25.4 Y10 A30");
    // 1 shows inches. The parameters and the machine position stay in millimetres, so the checks
    // after OK are in millimetres again.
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
    // What is written is the rounded value the slider holds, not the original preset: 10 mm is
    // shown as 0.3937 in, which goes back as 9.99998 mm.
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
    // What the operator may type: text that is no number and values beyond
    // the range (refused: never a move to the range's end), more decimals
    // than kept.
    struct Case
    {
        const char* typed;
        double value;
        bool refused;
    };
    // The order matters, since all cases go into one slider and a refused text leaves the last
    // accepted value. The first four keep the initial 0, "100001" keeps the 12.3457 of the case
    // before it, and "12.5" comes last because it is the target that OK sends.
    const Case cases[] = {{"abc", 0.0, true},        {"nan", 0.0, true},         {"999999", 0.0, true},
                          {"-250000", 0.0, true},    {"12.34567", 12.3457, false}, {"100001", 12.3457, true},
                          {"12.5", 12.5, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        Enter(x, c.typed);
        EXPECT_NEAR(x.GetValue(), c.value, 1e-9);
        // The mark follows the latest entry: a refused text sets it and the next accepted one
        // takes it away.
        EXPECT_EQ(x.IsMarked(), c.refused);
    }
    ClickCentre(*dlg->GetAxisToggle(0));
    ASSERT_TRUE(WaitFor([&] { return dlg->GetAxisToggle(0)->getToggleState(); }));
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(Closed());
    // The move goes on after the dialog has closed, so the position is polled. Y is checked after
    // the machine is ready again, when a stray move would have shown.
    ASSERT_TRUE(WaitFor([this] { return std::abs(MachinePosition().axis[0] - 12.5) < 1e-6; }));
    ASSERT_TRUE(WaitUntilReady());
    EXPECT_NEAR(MachinePosition().axis[1], 0.0, 1e-9) << "Y was not ticked";
}

TEST_F(PositionDialogWindow, CancelAndCloseWriteNothing)
{
    // Seeds that the dialog would not write itself: the values run from 7 to 15, and all flags are
    // 1. If Cancel wrote anything, X would become 3 and the unticked axes would drop to 0.
    for (int i = 0; i < 9; ++i)
    {
        SetParam(kValueParams[i], 7.0 + i);
        SetParam(kEnableParams[i], 1.0);
    }
    const Position9 before = MachinePosition();
    // Both ways out get the same edits. The seeds need no renewal for the second round, because
    // the first one has just been checked to leave them alone.
    for (bool closeButton : {false, true})
    {
        SCOPED_TRACE(closeButton ? "close button" : "Cancel");
        Form_DlgCoord* dlg = Open(945, "Brevantic Work Offset");
        ASSERT_NE(dlg, nullptr);
        Enter(*dlg->GetAxisSlider(0), "3");
        ClickCentre(*dlg->GetAxisToggle(1));
        // The close button belongs to the window around the dialog, so it is reached through the
        // parent.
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
    // The machine position (30, -4) and the offsets of coordinate system 1 (5, 6) differ on both
    // axes, so a preset taken from the wrong source cannot pass.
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
        // The modal state is written directly, under the interpreter's lock. The block ends before
        // Open(), so the lock is not held while the command runs.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.state.modal.coordSystem = 0;
    }
    dlg = Open(990, "Brevantic Coordinate System");
    ASSERT_NE(dlg, nullptr);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(dlg->GetAxisSlider(i)->GetValue(), 0.0);

    // Copy From refills the values, keeps the ticks; a typed value clears the choice.
    MyComboBox& copy = dlg->GetCopyFrom();
    EXPECT_EQ(copy.getNumItems(), 4) << "no program previewed: no program sources";
    // Z is ticked before a source is chosen, so that the check further down can show the tick
    // surviving the refill.
    ClickCentre(*dlg->GetAxisToggle(2));
    // The synchronous notification runs the change handler before this call returns, so the
    // sliders can be read on the next line without waiting.
    copy.setSelectedId(Form_DlgCoord::kAbsolutePosition, juce::sendNotificationSync);
    EXPECT_NEAR(dlg->GetAxisSlider(0)->GetValue(), 30.0, 1e-9);
    EXPECT_NEAR(dlg->GetAxisSlider(1)->GetValue(), -4.0, 1e-9);
    EXPECT_TRUE(dlg->GetAxisToggle(2)->getToggleState());
    EXPECT_EQ(copy.GetSelectedId(), Form_DlgCoord::kAbsolutePosition);
    Enter(*dlg->GetAxisSlider(1), "2");
    EXPECT_EQ(copy.GetSelectedId(), 0);
    // X still holds 30 from the earlier copy, so reading 0 afterwards proves that the choice
    // refilled it.
    copy.setSelectedId(Form_DlgCoord::kZero, juce::sendNotificationSync);
    EXPECT_EQ(dlg->GetAxisSlider(0)->GetValue(), 0.0);
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(Closed());
}

TEST_F(PositionDialogWindow, CtrlAltWithAScriptOpensItNoDialog)
{
    MachineScriptTest::RecordingOpener opener;
    MachineScriptTest::WriteBytes(ScriptPath(961), "G0 X0\r\n");
    // Simulates the held keys through a global that the command code sees in place of the
    // keyboard.
    MachineScriptTest::gHeldKeys = 2 | 4;
    Cmd().Refresh();
    Cmd().Execute(961);
    EXPECT_EQ(opener.Wait(1), (std::vector<std::string>{ScriptPath(961).string(), "end"}));
    // Pending events are handled before the windows are counted, so a dialog that opened late
    // would be counted too.
    GuiTest::Settle();
    EXPECT_TRUE(GuiTest::OpenDialogWindows().size() == 1u) << "only the form's own window";
    EXPECT_FALSE(form->IsBusy());
    // The global outlives this test, so it is put back for the next one. The checks above are
    // EXPECTs, which do not leave the test early, so this line is still reached when one fails.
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
    // DialogGone rather than Closed(), because Closed() also asks the form, which is no longer
    // there.
    ASSERT_TRUE(DialogGone<Form_DlgCoord>());
    EXPECT_NEAR(Param("_coord_x_dlg"), 8.0, 1e-9) << "the dialog still wrote its values";
    // That nothing happens cannot be waited for, so the event loop runs for a fixed time to let a
    // wrongly started move show itself.
    GuiTest::RunLoop(300);
    ASSERT_TRUE(WaitUntilReady());
    EXPECT_NEAR(MachinePosition().axis[0], 0.0, 1e-9) << "no move without the form";
}

// The Copy From items offered and the values they give, for every
// combination of a previewed program and a set simulated position, with a
// work offset and a transformation in force, shown in millimetres and in
// inches.
TEST_F(PositionDialogWindow, CopyFromTable)
{
    Code("G53 G0 X10 Y20 Z-5");
    SetParam("_workoff_x", 1);
    SetParam("_workoff_y", 2);
    SetParam("_workoff_z", 3);
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        ASSERT_TRUE(gInterpreter.transform.SetAffine(1, 0, 5, 0, 1, 0));   // x' = x + 5
        gInterpreter.state.modal.transEnabled = 1;
    }
    // Read back from the interpreter, so the expected values below are built from the offsets
    // actually in force.
    const double offset[3] = {Param("_workoff_x"), Param("_workoff_y"), Param("_workoff_z")};
    ASSERT_EQ(offset[0], 1.0);

    Comp_GCode panel;
    gCompGCode = &panel;
    Position9 line;
    // Each axis gets its own value, from 2.54 to 22.86, so mixed-up axes show. In inches the
    // linear ones come out as round tenths: X 0.1, U 0.7.
    for (int i = 0; i < 9; ++i)
        line.axis[i] = 2.54 * (i + 1);
    Position9 unset;
    unset.InitUnset();

    // Declared outside the loops because the program is loaded once, in the first previewed pass,
    // and the same loader serves the remaining ones.
    std::unique_ptr<GCode_Loader> loader;
    struct Expect
    {
        int id;
        double x, y, z;   // millimetres; the other six axes 0 unless said
    };
    // Machine 10 20 -5; work = machine less the transformation's 5 in X, less
    // the offset. The program's feed moves span X 10..30, Y -20..40 in work
    // coordinates.
    const Expect always[] = {
        {Form_DlgCoord::kZero, 0, 0, 0},
        {Form_DlgCoord::kAbsolutePosition, 10, 20, -5},
        {Form_DlgCoord::kWorkPosition, 10 - 5 - offset[0], 20 - offset[1], -5 - offset[2]},
        {Form_DlgCoord::kWorkOffset, offset[0], offset[1], offset[2]},
    };
    // The extents source gives the lower corner (10, -20). The centre is the middle of the spans:
    // (10 + 30) / 2 = 20 and (-20 + 40) / 2 = 10.
    const Expect program[] = {
        {Form_DlgCoord::kProgramExtents, 10, -20, 0},
        {Form_DlgCoord::kProgramCenter, 20, 10, 0},
    };
    for (bool previewed : {false, true})
        for (bool selected : {false, true})
            for (int units : {0, 1})
            {
                SCOPED_TRACE(juce::String("previewed ") + (previewed ? "yes" : "no") + ", selected " +
                             (selected ? "yes" : "no") + ", units " + juce::String(units));
                // The pass before may have left inches on. The program and the selection are set
                // up under millimetres, and this pass's unit is applied just before the dialog
                // opens.
                gSettings.units = 0;
                if (previewed && loader == nullptr)
                {
                    const char* text = "G0 X10 Y-20 Z0\nG1 X30 Y40 F100\nG1 X10 Y-20\n";
                    gProgram.Clear();
                    gProgram.LoadFromMemory(text, static_cast<int>(std::strlen(text)));
                    gProgram.BuildIndex();
                    loader = std::make_unique<GCode_Loader>();
                    loader->RunPass();
                    ASSERT_EQ(loader->GetEndState(), 1) << loader->GetErrorText();
                }
                gGCodeLoader = previewed ? loader.get() : nullptr;
                panel.SetSelection(2, selected ? line : unset);
                gSettings.units = units;
                Form_DlgCoord* dlg = Open(881, "Brevantic Move");
                ASSERT_NE(dlg, nullptr);
                MyComboBox& copy = dlg->GetCopyFrom();
                // Four sources need no program. A preview adds extents and centre, making six, and
                // a selected line adds the seventh. A selection without a preview adds nothing.
                const int offered = !previewed ? 4 : selected ? 7 : 6;
                ASSERT_EQ(copy.getNumItems(), offered);
                for (int k = 0; k < offered; ++k)
                    EXPECT_EQ(copy.getItemId(k), k + 1) << "the items in their order";

                const double scale = units == 1 ? 25.4 : 1.0;
                auto check = [&](int id, const double (&mm)[9]) {
                    SCOPED_TRACE(id);
                    // 77 is none of the expected values, so an axis that the source fails to fill
                    // is noticed, even where 0 is expected.
                    for (int i = 0; i < 9; ++i)
                        dlg->GetAxisSlider(i)->SetValue(77.0);
                    copy.setSelectedId(id, juce::sendNotificationSync);
                    for (int i = 0; i < 9; ++i)
                    {
                        // A, B and C (3 to 5) are angles and keep their value in both units.
                        const bool linear = i < 3 || i > 5;
                        // The sliders hold four decimals.
                        EXPECT_NEAR(dlg->GetAxisSlider(i)->GetValue(), linear ? mm[i] / scale : mm[i], 6e-5) << i;
                    }
                };
                // The work position, for example, is X 10 - 5 - 1 = 4, Y 18, Z -8. In inches X is
                // 4 / 25.4, held as 0.1575.
                for (const Expect& e : always)
                    check(e.id, {e.x, e.y, e.z, 0, 0, 0, 0, 0, 0});
                if (previewed)
                {
                    for (const Expect& e : program)
                        check(e.id, {e.x, e.y, e.z, 0, 0, 0, 0, 0, 0});
                }
                if (offered == 7)
                {
                    double mm[9];
                    for (int i = 0; i < 9; ++i)
                        mm[i] = line.axis[i];
                    // The one source here with values on the last six axes, so it tests the
                    // scaling of each kind: in inches A stays 10.16 while U goes from 17.78 to
                    // 0.7.
                    check(Form_DlgCoord::kProgramLine, mm);
                }
                // A source that is not offered changes nothing.
                if (!previewed)
                {
                    // Called directly, since the box has no such item to select.
                    EXPECT_FALSE(dlg->CopyFrom(Form_DlgCoord::kProgramLine));
                }
                ClickCentre(dlg->GetCancelButton());
                ASSERT_TRUE(Closed());
            }
    // These globals point to the local loader and panel, so they are cleared before those are
    // destroyed at the end of the test.
    gGCodeLoader = nullptr;
    gCompGCode = nullptr;
    gSettings.units = 0;
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    gInterpreter.state.modal.transEnabled = 0;
    gInterpreter.transform.Clear();
}

// The rows stand where the operator expects them: heading and rows at x 80,
// 11 pixels apart, the buttons 6 below the lower separator.
TEST_F(PositionDialogWindow, Layout)
{
    Form_DlgCoord* dlg = Open(881, "Brevantic Move");
    ASSERT_NE(dlg, nullptr);
    // The dialog's size is its window's (the title bar is part of it).
    auto* w = dlg->findParentComponentOfClass<MyDocumentWindow>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getWidth(), 270);
    EXPECT_EQ(dlg->GetHeading().getBounds(), juce::Rectangle<int>(80, 0, 190, 22));
    EXPECT_EQ(dlg->GetUpperSeparator().getBounds(), juce::Rectangle<int>(80, 33, 160, 6));
    // y runs down the dialog as the expected top of the next row. A row takes 33 pixels, 22 for
    // the slider and 11 for the gap, so after nine rows the Copy From box is due at 50 + 297 =
    // 347.
    int y = 50;
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        const MySlider& s = *dlg->GetAxisSlider(i);
        EXPECT_EQ(s.getBounds(), juce::Rectangle<int>(80, y, 150, 22));
        EXPECT_EQ(s.GetLabelText(), juce::String::charToString("XYZABCUVW"[i]) + ":");
        const juce::ToggleButton& t = *dlg->GetAxisToggle(i);
        EXPECT_EQ(t.getX(), 233);
        EXPECT_EQ(t.getWidth(), 25);
        EXPECT_EQ(t.getHeight(), 25);
        // The toggle is 25 high and the slider 22, so their whole-pixel centres may differ by one.
        EXPECT_LE(std::abs(t.getBounds().getCentreY() - s.getBounds().getCentreY()), 1);
        y += 33;
    }
    MyComboBox& copy = dlg->GetCopyFrom();
    // The box's own height is used here, so that only its place and width are fixed. The next
    // check limits the height.
    EXPECT_EQ(copy.getBounds(), juce::Rectangle<int>(80, y, 150, copy.getHeight()));
    EXPECT_LE(copy.getHeight(), 26);
    y = copy.getBottom() + 11;
    EXPECT_EQ(dlg->GetLowerSeparator().getBounds(), juce::Rectangle<int>(80, y, 160, 6));
    // 12 is the separator's height of 6 plus the gap of 6 below it.
    EXPECT_EQ(dlg->GetOkButton().getBounds(), juce::Rectangle<int>(90, y + 12, 70, 26));
    EXPECT_EQ(dlg->GetCancelButton().getBounds(), juce::Rectangle<int>(170, y + 12, 70, 26));
    EXPECT_EQ(w->getHeight(), y + 12 + 26 + 11 + gSettings.displayMenuDlgSize);
    // Every name label fits left of the rows.
    for (int i = 0; i < 9; ++i)
        EXPECT_LE(dlg->GetAxisSlider(i)->GetLabel()->getRight(), 80);
    EXPECT_GE(copy.GetLabel()->getX(), 0);
    KeepPicture(*w, "coordinate-layout");
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(Closed());
}

// A value typed and left without Return counts when OK is clicked.
TEST_F(PositionDialogWindow, TypedValueWithoutReturnCounts)
{
    Form_DlgCoord* dlg = Open(961, "Brevantic Tool Offset");
    ASSERT_NE(dlg, nullptr);
    juce::Label& box = ValueBox(*dlg->GetAxisSlider(2));
    ClickCentre(box);
    // The keys go to whatever has the focus, so typing must wait until the editor is open.
    ASSERT_TRUE(WaitFor([&] { return box.isBeingEdited(); }));
    juce::ComponentPeer& peer = *dlg->getTopLevelComponent()->getPeer();
    // Selects the old text, so that the typed value replaces it instead of being added to it.
    GuiTest::Ctrl(peer, 'a');
    GuiTest::Type(peer, "-6.5");
    GuiTest::Settle();
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(Closed());
    EXPECT_NEAR(Param("_coord_z_dlg"), -6.5, 1e-9);
    // Typing a value does not tick its axis.
    EXPECT_EQ(Param("_coord_z_en_dlg"), 0.0);
}

// OK at once: no axis ticked, all nine enable flags 0, and the "To ..."
// script still runs (here one of the profile's that records what it read).
TEST_F(PositionDialogWindow, OkAtOnceWritesNoTicksAndStillRuns)
{
    // Starting from 1, the zeros checked later can only come from OK having written them.
    for (const char* name : kEnableParams)
        SetParam(name, 1.0);
    SetParam("_to_ran", 0.0);
    // The sum tells whether the script ran after the flags were written: with both cleared it
    // gives 0 + 0 + 5 = 5, with the old flags it would give 7.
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

// The shift dialog's values and "Copy From" choices, and the coefficients
// dialog's fields, clipboard line, switch, Reset and refused sets, driven
// through their windows.

#include "TransformDialogSupport.h"
#include "XInputSupport.h"

#include "core/Report.h"
#include "ui/dialogs/Form_DlgShift.h"
#include "ui/dialogs/Form_DlgTrans.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

using namespace TransformDialogTest;
using GuiTest::ClickCentre;
using GuiTest::WaitFor;

class ShiftTransDialogs : public TransformEnv
{
protected:
    void Choose(MyComboBox& combo, int id)
    {
        combo.setSelectedId(id, juce::sendNotificationSync);
        GuiTest::Settle();
    }
};

// Copy From over the fixture (feed X 10 to 50, Y -5 to 20, Z -2 to -1) with
// the machine at X 100 Y 50 Z 0 and the line point at X 60 Y 30 Z 1 (machine
// coordinates, as the preview has it): plain, with a G92 offset, with a
// quarter turn in force and in inches. Each choice makes the shift that moves
// the previewed corner or centre onto its target, whatever the offsets and
// the transformation.
TEST_F(ShiftTransDialogs, CopyFromTable)
{
    struct Setting
    {
        const char* name;
        const char* code;
        bool inches;
        bool turned;
    };
    const Setting settings[] = {
        {"plain", "G92.1", false, false},
        {"G92 offset", "G53 G0 X0 Y0 Z0\nG92 X-7 Y3 Z1", false, false},
        {"quarter turn", "G92.1", false, true},
        {"inches", "G92.1", true, false},
    };
    struct Row
    {
        int item;
        bool centre;
        int target;   // 0 work zero, 1 machine position, 2 line point
    };
    const Row rows[] = {
        {Form_DlgShift::kExtentsToZero, false, 0},  {Form_DlgShift::kExtentsToPosition, false, 1},
        {Form_DlgShift::kExtentsToLine, false, 2},  {Form_DlgShift::kCenterToZero, true, 0},
        {Form_DlgShift::kCenterToPosition, true, 1}, {Form_DlgShift::kCenterToLine, true, 2},
    };
    const double position[3] = {100, 50, 0};
    const double linePoint[3] = {60, 30, 1};
    const auto corner = [this](bool centre) {
        const Position9 lo = loader->GetFeedExtentsMin();
        const Position9 hi = loader->GetFeedExtentsMax();
        Position9 c = lo;
        if (centre)
            for (int a = 0; a < 9; ++a)
                c.axis[a] = (lo.axis[a] + hi.axis[a]) / 2.0;
        return c;
    };
    for (const Setting& s : settings)
    {
        SCOPED_TRACE(s.name);
        Code("G92.1");
        Code(s.code);
        Code("G53 G0 X100 Y50 Z0");
        gSettings.units = s.inches ? 1 : 0;
        panel.SetSelection(3, Position9::FromXYZ(linePoint[0], linePoint[1], linePoint[2]));
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.item);
            ClearTransform();
            if (s.turned)
            {
                std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
                ASSERT_TRUE(gInterpreter.transform.Rotate(0, 0, -90));
            }
            Preview();
            // A new preview moves the panel's marker to its own toolpath: the
            // line's point is chosen once the preview stands.
            panel.SetSelection(3, Position9::FromXYZ(linePoint[0], linePoint[1], linePoint[2]));
            const Position9 before = corner(row.centre);
            // Work zero in machine coordinates: the fixture's low corner lies
            // at work X 10, Y -5, Z -2; the quarter turn is about the origin.
            const Position9 low = corner(false);
            const double zero[3] = {s.turned ? 0.0 : low.axis[0] - 10, s.turned ? 0.0 : low.axis[1] + 5,
                                    s.turned ? 0.0 : low.axis[2] + 2};
            if (!s.turned) {
                EXPECT_NEAR(loader->GetFeedExtentsMax().axis[0] - low.axis[0], 40.0, 1e-9) << "the fixture's extents";
            }
            auto* dlg = Open<Form_DlgShift>(1);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->GetAxisRow(0)->GetUnitText(), s.inches ? "in" : "mm");
            Choose(dlg->GetCopyFrom(), row.item);
            EXPECT_EQ(dlg->GetCopyFrom().GetSelectedId(), row.item) << "the choice stays shown";
            double target[3];
            for (int a = 0; a < 3; ++a)
            {
                target[a] = row.target == 0 ? zero[a] : row.target == 1 ? position[a] : linePoint[a];
                const double want = target[a] - before.axis[a];
                EXPECT_NEAR(dlg->GetShift(a), want, 1e-9) << a;
                EXPECT_NEAR(dlg->GetAxisRow(a)->GetValue(), s.inches ? want / 25.4 : want, 1e-4) << a;
            }
            ClickCentre(dlg->GetOkButton());
            ASSERT_TRUE(DialogGone<Form_DlgShift>());
            ASSERT_TRUE(PreviewIdle());
            const Position9 after = corner(row.centre);
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(after.axis[a], target[a], 1e-4) << "lands on the target, axis " << a;
        }
    }
    Code("G92.1");
    gSettings.units = 0;
    ClearTransform();
    Preview();
    auto* dlg = Open<Form_DlgShift>(1);
    ASSERT_NE(dlg, nullptr);
    Choose(dlg->GetCopyFrom(), Form_DlgShift::kCenterToZero);
    EXPECT_NEAR(dlg->GetShift(0), -30, 1e-9);
    EXPECT_NEAR(dlg->GetShift(1), -7.5, 1e-9);
    EXPECT_NEAR(dlg->GetShift(2), 1.5, 1e-9);
    Choose(dlg->GetCopyFrom(), Form_DlgShift::kZero);
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(dlg->GetShift(a), 0.0);
    Choose(dlg->GetCopyFrom(), Form_DlgShift::kExtentsToZero);
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_DlgShift>());
    EXPECT_NEAR(Coefficient(2), -10, 1e-9) << "_trans_c0";
    EXPECT_NEAR(Coefficient(5), 5, 1e-9) << "_trans_c1";
}

// A contour cut after a rapid without a plunge (a laser's or a knife's
// program): "Extents To Zero" moves the start of the first cut, the low
// corner of the feed moves, onto work zero.
TEST_F(ShiftTransDialogs, ExtentsToZeroTakesTheStartOfTheCut)
{
    Code("G92.1");
    ClearTransform();
    Preview("G21 G90 G0 X10 Y-5 Z-1\nG1 X50 Y20 F1000\nG1 X30 Y20 Z0\nM30\n");
    const Position9 low = loader->GetFeedExtentsMin();
    auto* dlg = Open<Form_DlgShift>(1);
    ASSERT_NE(dlg, nullptr);
    Choose(dlg->GetCopyFrom(), Form_DlgShift::kExtentsToZero);
    const double shift[3] = {-10, 5, 1};
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(dlg->GetShift(a), shift[a], 1e-9) << a;
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_DlgShift>());
    ASSERT_TRUE(PreviewIdle());
    EXPECT_NEAR(Coefficient(2), -10, 1e-9) << "_trans_c0";
    EXPECT_NEAR(Coefficient(5), 5, 1e-9) << "_trans_c1";
    const Position9 after = loader->GetFeedExtentsMin();
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(after.axis[a], low.axis[a] + shift[a], 1e-4) << "the cut starts at work zero, axis " << a;
}

// Typing clears the choice and keeps the other values; inches are stored as
// millimetres; unset points change nothing; "Zero" then OK adds nothing.
TEST_F(ShiftTransDialogs, TypedValuesAndMissingPoints)
{
    Preview();
    gSettings.units = 1;
    auto* dlg = Open<Form_DlgShift>(1);
    ASSERT_NE(dlg, nullptr);
    Choose(dlg->GetCopyFrom(), Form_DlgShift::kExtentsToZero);
    Enter(*dlg->GetAxisRow(0), "1");
    EXPECT_EQ(dlg->GetCopyFrom().GetSelectedId(), 0);
    EXPECT_NEAR(dlg->GetShift(0), 25.4, 1e-12);
    EXPECT_NEAR(dlg->GetShift(1), 5, 1e-12) << "the other values stay";

    Position9 unset;
    unset.SetUnset();
    panel.SetSelection(-1, unset);
    Choose(dlg->GetCopyFrom(), Form_DlgShift::kCenterToLine);
    EXPECT_NEAR(dlg->GetShift(0), 25.4, 1e-12) << "no line point: nothing changes";
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_DlgShift>());
    EXPECT_NEAR(Coefficient(2), 25.4, 1e-9);
    EXPECT_NEAR(Coefficient(5), 5, 1e-9);
    // OK's reload reads the settings on the preview's thread.
    ASSERT_TRUE(PreviewIdle());

    gSettings.units = 0;
    dlg = Open<Form_DlgShift>(1);
    ASSERT_NE(dlg, nullptr);
    Choose(dlg->GetCopyFrom(), Form_DlgShift::kZero);
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_DlgShift>());
    EXPECT_EQ(Steps(), 1) << "a shift of zero adds no step";

    // Without a previewed program the extents choices change nothing.
    gGCodeLoader = nullptr;
    dlg = Open<Form_DlgShift>(1);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->CopyFrom(Form_DlgShift::kExtentsToZero));
    EXPECT_EQ(dlg->GetShift(0), 0.0);
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_DlgShift>());
    gGCodeLoader = loader.get();
}

// Text typed into a shift row that is no number (or a value outside the
// row's range) shifts nothing: the row shows its value again, marked, and
// OK applies the values that were there. An exponent is read whole.
TEST_F(ShiftTransDialogs, TextThatIsNoNumberShiftsNothing)
{
    Preview();
    auto* dlg = Open<Form_DlgShift>(1);
    ASSERT_NE(dlg, nullptr);
    MySlider& x = *dlg->GetAxisRow(0);
    struct Case
    {
        const char* typed;
        double shift;
        bool marked;
    };
    for (const Case& c : {Case{"2.5", 2.5, false}, Case{"abc", 2.5, true}, Case{"", 2.5, true},
                          Case{"1e1", 10, false}, Case{"3x", 10, true}, Case{"1e12", 10, true},
                          Case{"12;5", 10, true}, Case{"10 # mm", 10, true},
                          Case{"-1.5E1", -15, false}})
    {
        SCOPED_TRACE(c.typed);
        Enter(x, c.typed);
        EXPECT_EQ(dlg->GetShift(0), c.shift);
        EXPECT_EQ(MachineIODialogTest::ValueBox(x).getText(), x.GetTextFromValue(c.shift));
        EXPECT_EQ(x.IsMarked(), c.marked);
    }
    Enter(*dlg->GetAxisRow(1), "1e2");
    EXPECT_EQ(dlg->GetShift(1), 100);
    Enter(*dlg->GetAxisRow(1), "1e2e");
    EXPECT_EQ(dlg->GetShift(1), 100);
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_DlgShift>());
    EXPECT_NEAR(Coefficient(2), -15, 1e-9);
    EXPECT_NEAR(Coefficient(5), 100, 1e-9);
    ASSERT_TRUE(PreviewIdle());
}

// A value the program sets takes a refused row's mark away, also when it is
// the value the row kept: "abc" typed into X (shift 0) with the X server's
// keys is refused and marked red; "Copy From" Zero, chosen with the pointer
// and the keys, sets 0 again and the row is plain, its message gone.
TEST_F(ShiftTransDialogs, CopyFromTakesTheMarkAway)
{
    if (!XInput::Available())
        GTEST_SKIP() << "xdotool is not installed";
    Preview();
    auto* dlg = Open<Form_DlgShift>(1);
    ASSERT_NE(dlg, nullptr);
    MySlider& x = *dlg->GetAxisRow(0);
    juce::Label& box = MachineIODialogTest::ValueBox(x);
    auto red = [&] { return XInput::RedPixels(GuiTest::GrabComponent(box)); };
    ASSERT_TRUE(XInput::EnterIntoBox(box, "abc"));
    ASSERT_TRUE(x.IsMarked());
    ASSERT_NE(x.GetBubble(), nullptr);
    EXPECT_EQ(x.GetBubble()->GetText(), "Not a number: abc");
    EXPECT_TRUE(WaitFor([&] { return red() > 100; }, 5)) << red();

    MyComboBox& copyFrom = dlg->GetCopyFrom();
    ASSERT_EQ(copyFrom.GetSelectedId(), 0);
    ASSERT_TRUE(XInput::ClickCentre(copyFrom));
    ASSERT_TRUE(WaitFor([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5));
    GuiTest::RunLoop(200);
    ASSERT_TRUE(XInput::Keys("Down"));
    ASSERT_TRUE(XInput::Keys("Return"));
    ASSERT_TRUE(WaitFor([&] { return copyFrom.GetSelectedId() == Form_DlgShift::kZero; }, 5));
    EXPECT_EQ(dlg->GetShift(0), 0.0);
    EXPECT_FALSE(x.IsMarked());
    EXPECT_EQ(x.GetBubble(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return red() < 5; }, 5)) << red();
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_DlgShift>());
}

TEST_F(ShiftTransDialogs, CoefficientsShowTheTransformationAndCopyAsG10)
{
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.transform.Shift(10, 20, 0);
        gInterpreter.transform.Scale(2, 1, 1);
    }
    auto* dlg = Open<Form_DlgTrans>(0);
    ASSERT_NE(dlg, nullptr);
    const double shown[6] = {2, 0, 20, 0, 1, 20};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dlg->GetRow(i)->GetValue(), shown[i]) << i;

    struct Row
    {
        const char* typed[6];
        const char* line;
    };
    const Row rows[] = {
        {{"1", "0", "0", "0", "1", "0"}, "G10 L3 D1.0000 E0.0000 F0.0000 I0.0000 J1.0000 K0.0000"},
        {{"0.70716", "-0.70716", "-0.0001", "0.5", "2", "12345.6789"},
         "G10 L3 D0.7072 E-0.7072 F-0.0001 I0.5000 J2.0000 K12345.6789"},
    };
    for (const Row& row : rows)
    {
        for (int i = 0; i < 6; ++i)
            Enter(*dlg->GetRow(i), row.typed[i]);
        ClickCentre(dlg->GetCopyButton());
        EXPECT_TRUE(WaitFor([&] { return juce::SystemClipboard::getTextFromClipboard() == row.line; }))
            << juce::SystemClipboard::getTextFromClipboard();
    }
    // Edited fields, Reset and Cancel: nothing changes.
    ClickCentre(dlg->GetResetButton());
    EXPECT_EQ(dlg->GetCoefficient(0), 1.0);
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_DlgTrans>());
    EXPECT_EQ(Coefficient(0), 2.0);
    EXPECT_EQ(Steps(), 2);
}

TEST_F(ShiftTransDialogs, SwitchResetAndSets)
{
    Preview();
    for (const int apply : {0, 1})
    {
        SCOPED_TRACE(apply);
        gSettings.displayDialogOptionApply = apply;
        ClearTransform();
        {
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            gInterpreter.transform.Shift(5, 0, 0);
        }
        auto* dlg = Open<Form_DlgTrans>(0);
        ASSERT_NE(dlg, nullptr);
        // The switch: caption "Disable" exactly while _trans_en is 1.
        EXPECT_EQ(dlg->GetSwitchButton().getButtonText(), "Disable");
        const int before = loader->starts;
        ClickCentre(dlg->GetSwitchButton());
        EXPECT_EQ(gInterpreter.state.modal.transEnabled, 0);
        EXPECT_EQ(dlg->GetSwitchButton().getButtonText(), "Enable");
        ASSERT_TRUE(PreviewIdle());
        ClickCentre(dlg->GetSwitchButton());
        EXPECT_EQ(gInterpreter.state.modal.transEnabled, 1);
        EXPECT_EQ(dlg->GetSwitchButton().getButtonText(), "Disable");
        ASSERT_TRUE(PreviewIdle());
        EXPECT_EQ(loader->starts, before + 2);
        ASSERT_TRUE(form->IsDialogOpen()) << "the switch keeps the dialog open";

        // A singular set is refused: the steps stay and the refusal is logged.
        Report::ClearLog();
        for (int i = 0; i < 6; ++i)
            Enter(*dlg->GetRow(i), i == 2 ? "3" : "0");
        ClickCentre(dlg->GetOkButton());
        ASSERT_TRUE(PreviewIdle());
        EXPECT_EQ(Steps(), 1);
        EXPECT_EQ(Coefficient(2), 5.0);
        EXPECT_TRUE(Report::LogContains("is not a valid transformation"));
        if (!apply)
        {
            ASSERT_TRUE(DialogGone<Form_DlgTrans>());
            dlg = Open<Form_DlgTrans>(0);
            ASSERT_NE(dlg, nullptr);
        }
        // Reset then Close: nothing applied.
        ClickCentre(dlg->GetResetButton());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(dlg->GetCoefficient(i), (i == 0 || i == 4) ? 1.0 : 0.0) << i;
        EXPECT_EQ(Coefficient(2), 5.0);
        // Reset then the first button: the identity, the steps gone.
        ClickCentre(dlg->GetOkButton());
        ASSERT_TRUE(PreviewIdle());
        EXPECT_EQ(Steps(), 0);
        EXPECT_EQ(Coefficient(2), 0.0);
        if (apply)
        {
            ClickCentre(dlg->GetOkButton());   // sets, not adds
            EXPECT_EQ(Coefficient(0), 1.0);
            ClickCentre(dlg->GetCancelButton());
        }
        ASSERT_TRUE(DialogGone<Form_DlgTrans>());
    }
}

// Program/Undo still removes a shift after a refused coefficient set.
TEST_F(ShiftTransDialogs, UndoAfterARefusedSet)
{
    auto* shift = Open<Form_DlgShift>(1);
    ASSERT_NE(shift, nullptr);
    Enter(*shift->GetAxisRow(0), "12");
    ClickCentre(shift->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_DlgShift>());
    auto* trans = Open<Form_DlgTrans>(0);
    ASSERT_NE(trans, nullptr);
    Enter(*trans->GetRow(0), "0");
    Enter(*trans->GetRow(4), "0");
    ClickCentre(trans->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_DlgTrans>());
    EXPECT_EQ(Coefficient(2), 12.0);
    Cmd().Execute(217);
    EXPECT_EQ(Coefficient(2), 0.0);
    EXPECT_EQ(Steps(), 0);
}

TEST_F(ShiftTransDialogs, Pictures)
{
    for (int set = 0; set < 4; ++set)
    {
        gSettings.displayColorSet = set;
        for (int kind : {0, 1})
        {
            form->ShowDialog(kind);
            GuiTest::Settle();
            MyDocumentWindow* w = form->GetDialogWindow();
            ASSERT_NE(w, nullptr);
            KeepPicture(*w, w->GetContent()->getName().toLowerCase());
            w->CloseWithResult(1);
            GuiTest::Settle();
        }
    }
}

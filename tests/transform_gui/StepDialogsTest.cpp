// The mirror, rotate and scale dialogs driven through their windows: typed
// values and clicks, the steps that reach the machine interpreter's
// transformation, the preview passes, and the OK and Apply modes.

#include "TransformDialogSupport.h"

#include <cmath>

#include "ui/dialogs/Form_DlgMirror.h"
#include "ui/dialogs/Form_DlgRotate.h"
#include "ui/dialogs/Form_DlgScale.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

using namespace TransformDialogTest;
using GuiTest::ClickCentre;
using GuiTest::WaitFor;

namespace
{
juce::ToggleButton& Toggle(MyRadioButton& row)
{
    auto* b = GuiTest::FindChild<juce::ToggleButton>(row);
    EXPECT_NE(b, nullptr);
    return *b;
}
} // namespace

class StepDialogs : public TransformEnv
{
protected:
    // Presses the first button; in the OK mode the dialog closes.
    template <class T>
    void PressFirst(T* dlg, bool apply)
    {
        const int before = loader->starts;
        ClickCentre(dlg->GetOkButton());
        if (!apply)
            ASSERT_TRUE(DialogGone<T>());
        else
            GuiTest::Settle();
        ASSERT_TRUE(PreviewIdle());
        EXPECT_EQ(loader->starts, before + (gSettings.displayAutoReload1 != 0 ? 1 : 0)) << "one preview pass a press";
    }
    template <class T>
    void Close(T* dlg)
    {
        ClickCentre(dlg->GetCancelButton());
        ASSERT_TRUE(DialogGone<T>());
    }
};

// Each dialog in both modes and both modal settings: the captions, the step
// it adds (read back as the coefficients and the number of steps), and that
// Apply keeps the dialog open and adds the step again at each press.
TEST_F(StepDialogs, EachDialogAddsItsStepInBothModes)
{
    const double r = std::sqrt(3.0) / 2.0;
    struct Row
    {
        int kind;
        const char* name;
        // a0 b0 c0 a1 b1 c1 after one press
        double once[6];
    };
    const Row rows[] = {
        {4, "Mirror X", {-1, 0, 0, 0, 1, 0}},
        {3, "Rotate 30", {r, -0.5, 0, 0.5, r, 0}},
        {2, "Scale 2 3 4", {2, 0, 0, 0, 3, 0}},
    };
    for (const int apply : {0, 1})
        for (const int modal : {0, 1})
            for (const Row& row : rows)
            {
                SCOPED_TRACE(juce::String(row.name) + " apply " + juce::String(apply) + " modal " +
                             juce::String(modal));
                ClearTransform();
                Preview();
                gSettings.displayDialogOptionApply = apply;
                gSettings.displayDialogOptionModal = modal;
                Form_DlgFrame* frame = nullptr;
                if (row.kind == 4)
                {
                    auto* dlg = Open<Form_DlgMirror>(4);
                    ASSERT_NE(dlg, nullptr);
                    ClickCentre(Toggle(*dlg->GetAxisRow(0)));
                    ASSERT_TRUE(WaitFor([&] { return dlg->GetMirror(0); }));
                    frame = dlg;
                }
                else if (row.kind == 3)
                {
                    auto* dlg = Open<Form_DlgRotate>(3);
                    ASSERT_NE(dlg, nullptr);
                    Enter(dlg->GetAngleRow(), "30");
                    EXPECT_EQ(dlg->GetAngle(2), -30.0);
                    frame = dlg;
                }
                else
                {
                    auto* dlg = Open<Form_DlgScale>(2);
                    ASSERT_NE(dlg, nullptr);
                    Enter(*dlg->GetFactorRow(0), "2");
                    Enter(*dlg->GetFactorRow(1), "3");
                    Enter(*dlg->GetFactorRow(2), "4");
                    frame = dlg;
                }
                MyDocumentWindow* w = WindowOf(frame);
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(w->isCurrentlyModal(), modal != 0);
                EXPECT_EQ(frame->GetOkButton().getButtonText(), apply ? "Apply" : "OK");
                EXPECT_EQ(frame->GetCancelButton().getButtonText(), apply ? "Close" : "Cancel");
                EXPECT_EQ(Steps(), 0);

                if (row.kind == 4)
                    PressFirst(static_cast<Form_DlgMirror*>(frame), apply != 0);
                else if (row.kind == 3)
                    PressFirst(static_cast<Form_DlgRotate*>(frame), apply != 0);
                else
                    PressFirst(static_cast<Form_DlgScale*>(frame), apply != 0);
                EXPECT_EQ(Steps(), 1);
                for (int i = 0; i < 6; ++i)
                    EXPECT_NEAR(Coefficient(i), row.once[i], 1e-12) << i;
                if (!apply)
                    continue;
                // Apply again: the same step once more; Close only closes.
                ClickCentre(frame->GetOkButton());
                ASSERT_TRUE(PreviewIdle());
                EXPECT_EQ(Steps(), 2);
                EXPECT_EQ(loader->starts, 2);
                ClickCentre(frame->GetCancelButton());
                ASSERT_TRUE(WaitFor([this] { return !form->IsDialogOpen(); }));
                EXPECT_EQ(Steps(), 2);
            }
}

// Twice 90 degrees with Apply turn the program half round; mirroring X twice
// restores it.
TEST_F(StepDialogs, ApplyTwiceAddsUp)
{
    gSettings.displayDialogOptionApply = 1;
    auto* rotate = Open<Form_DlgRotate>(3);
    ASSERT_NE(rotate, nullptr);
    Enter(rotate->GetAngleRow(), "90");
    ClickCentre(rotate->GetOkButton());
    EXPECT_NEAR(Coefficient(1), -1.0, 1e-12) << "_trans_b0 after a quarter turn";
    ClickCentre(rotate->GetOkButton());
    const double halfTurn[6] = {-1, 0, 0, 0, -1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(Coefficient(i), halfTurn[i], 1e-12) << i;
    ClickCentre(rotate->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_DlgRotate>());

    ClearTransform();
    auto* mirror = Open<Form_DlgMirror>(4);
    ASSERT_NE(mirror, nullptr);
    ClickCentre(*GuiTest::FindChild<juce::ToggleButton>(*mirror->GetAxisRow(0)));
    ClickCentre(mirror->GetOkButton());
    ClickCentre(mirror->GetOkButton());
    EXPECT_EQ(Steps(), 2);
    EXPECT_EQ(Coefficient(0), 1.0);
    ClickCentre(mirror->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_DlgMirror>());
}

// No axis ticked and factors 1, 1, 1 add no step, yet the preview runs again
// and OK closes; with displayAutoReload1 off no pass runs; Cancel adds nothing.
TEST_F(StepDialogs, NothingToDoStillRerunsAndCloses)
{
    Preview();
    auto* mirror = Open<Form_DlgMirror>(4);
    ASSERT_NE(mirror, nullptr);
    PressFirst(mirror, false);
    auto* scale = Open<Form_DlgScale>(2);
    ASSERT_NE(scale, nullptr);
    PressFirst(scale, false);
    EXPECT_EQ(Steps(), 0);
    EXPECT_EQ(loader->starts, 2);

    gSettings.displayAutoReload1 = 0;
    scale = Open<Form_DlgScale>(2);
    ASSERT_NE(scale, nullptr);
    Enter(*scale->GetFactorRow(0), "0.5");
    PressFirst(scale, false);
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(Coefficient(0), 0.5);
    EXPECT_EQ(loader->starts, 2) << "no pass without displayAutoReload1";

    auto* rotate = Open<Form_DlgRotate>(3);
    ASSERT_NE(rotate, nullptr);
    Enter(rotate->GetAngleRow(), "45");
    Close(rotate);
    EXPECT_EQ(Steps(), 1);
}

// Typed values beyond the rows' ranges are refused: the rows keep their
// values, and a factor stays positive.
TEST_F(StepDialogs, RangesRefuseTypedValuesBeyondThem)
{
    auto* rotate = Open<Form_DlgRotate>(3);
    ASSERT_NE(rotate, nullptr);
    Enter(rotate->GetAngleRow(), "30");
    EXPECT_EQ(rotate->GetAngle(2), -30.0);
    Enter(rotate->GetAngleRow(), "400");
    EXPECT_EQ(rotate->GetAngle(2), -30.0);
    EXPECT_TRUE(rotate->GetAngleRow().IsMarked());
    Enter(rotate->GetAngleRow(), "abc");
    EXPECT_EQ(rotate->GetAngle(2), -30.0) << "a text that is no number is refused";
    Enter(rotate->GetAngleRow(), "4.5e1");
    EXPECT_EQ(rotate->GetAngle(2), -45.0);
    Close(rotate);
    auto* scale = Open<Form_DlgScale>(2);
    ASSERT_NE(scale, nullptr);
    const double factor = scale->GetFactor(1);
    Enter(*scale->GetFactorRow(1), "-3");
    EXPECT_EQ(scale->GetFactor(1), factor) << "factors stay positive";
    EXPECT_TRUE(scale->GetFactorRow(1)->IsMarked());
    Enter(*scale->GetFactorRow(1), "0");
    EXPECT_EQ(scale->GetFactor(1), factor);
    Enter(*scale->GetFactorRow(2), "1,5");
    EXPECT_EQ(scale->GetFactor(2), 1.5);
    Close(scale);
    EXPECT_EQ(Steps(), 0);
}

// The pictures of the three dialogs in the four colour sets (with
// BREV_SCREENSHOT_DIR set).
TEST_F(StepDialogs, Pictures)
{
    for (int set = 0; set < 4; ++set)
    {
        gSettings.displayColorSet = set;
        for (int kind : {2, 3, 4})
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

// The Gerber option dialog on its record: "Holes" only with "Pads", whole
// tool numbers and passes, every row writing its own field.

#include "ImportDialogSupport.h"

#include "ui/dialogs/Form_DlgGerber.h"

using namespace ImportDialogTest;

namespace
{
// Runs the Gerber option dialog in a real window and compares the record it edits with what its
// rows show. Each test fills an ImportGerberOptions, opens the dialog on it through OpenOn, then
// clicks or types by field name. The dialog works on the test's own record, so a change can be
// read back from it straight after each action.
class GerberDialog : public DialogFixture
{
protected:
    // The dialog gets the record's address and the window owns the dialog, so the record has to
    // outlive its use by the window.
    Form_DlgGerber& OpenOn(ImportGerberOptions& r) { return Open(new Form_DlgGerber(&r)); }
};
} // namespace

// Starts from a contradictory record, holes on without pads, which opening the dialog already
// corrects in the record itself.
TEST_F(GerberDialog, HolesOnlyWithPads)
{
    ImportGerberOptions r;
    r.UsePads = false;
    r.UsePadsWithHoles = true;
    OpenOn(r);
    EXPECT_FALSE(r.UsePadsWithHoles);
    EXPECT_FALSE(Ticked("UsePadsWithHoles"));
    EXPECT_FALSE(Enabled("UsePadsWithHoles"));
    Click("UsePadsWithHoles");   // disabled: nothing
    EXPECT_FALSE(r.UsePadsWithHoles);

    // Turning pads on only unlocks the holes box; the earlier true value does not come back.
    Click("UsePads");
    EXPECT_TRUE(r.UsePads);
    EXPECT_TRUE(Enabled("UsePadsWithHoles"));
    EXPECT_FALSE(Ticked("UsePadsWithHoles"));
    EXPECT_FALSE(r.UsePadsWithHoles);
    Click("UsePadsWithHoles");
    EXPECT_TRUE(r.UsePadsWithHoles);

    // Now the holes flag is really set, so this shows that switching pads off clears it as well as
    // disabling its box.
    Click("UsePads");
    EXPECT_FALSE(r.UsePads);
    EXPECT_FALSE(r.UsePadsWithHoles);
    EXPECT_FALSE(Ticked("UsePadsWithHoles"));
    EXPECT_FALSE(Enabled("UsePadsWithHoles"));

    // Every other row stays enabled.
    for (const auto& f : ImportGerberOptions::Fields())
        if (std::string(f.name) != "FileName" && std::string(f.name) != "UsePadsWithHoles") {
            EXPECT_TRUE(Enabled(f.name)) << f.name;
        }
}

// Every box and value row writes its own field and nothing else; "Isolation"
// and "Centerline" are independent boxes.
TEST_F(GerberDialog, EveryRowWritesItsOwnField)
{
    ImportGerberOptions r;
    r.UsePadsWithHoles = false;   // so that "Pads" changes its own field only
    OpenOn(r);
    int rows = 0;
    for (const auto& f : ImportGerberOptions::Fields())
    {
        if (std::string(f.name) == "FileName")
            continue;
        SCOPED_TRACE(f.name);
        ++rows;
        // A copy taken before each row, so that ChangedFields names just what this row altered.
        const ImportGerberOptions before = r;
        using Type = ImportOptionField<ImportGerberOptions>::Type;
        if (f.type == Type::Bool)
        {
            Click(f.name);
            EXPECT_EQ(f.name, ChangedFields(before, r));
            EXPECT_NE(before.*f.flag, r.*f.flag);
            // The second click restores the box, so later rows start from an unchanged flag; the
            // holes box, for one, takes clicks only while pads are on.
            Click(f.name);
            EXPECT_EQ("", ChangedFields(before, r));
        }
        else if (f.type == Type::Int)
        {
            Enter(f.name, "5.0");
            EXPECT_EQ(f.name, ChangedFields(before, r));
            EXPECT_EQ(5, r.*f.integer);
        }
        else
        {
            Enter(f.name, "12.3");
            EXPECT_EQ(f.name, ChangedFields(before, r));
            EXPECT_NEAR(12.3, r.*f.number, 1e-9);
        }
    }
    // Guards against skipped rows: adding or removing a record field means changing this count.
    EXPECT_EQ(47, rows);

    EXPECT_TRUE(r.CutModeIsolation);
    Click("CutModeCenterline");
    EXPECT_TRUE(r.CutModeIsolation);
    EXPECT_TRUE(r.CutModeCenterline);
    EXPECT_TRUE(Ticked("CutModeIsolation"));
    EXPECT_TRUE(Ticked("CutModeCenterline"));
}

// Tool numbers and passes are whole numbers: a value between two is cut
// toward zero. Stored values outside a row's range show held to it and stay
// until the row is changed.
TEST_F(GerberDialog, WholeNumbersAndValuesOutsideTheRanges)
{
    ImportGerberOptions r;
    r.CutModePasses = ImportGerberOptions::kMaxCutModePasses;
    r.ClearCopperBorder = 500;
    Form_DlgGerber& d = OpenOn(r);
    EXPECT_EQ(100.0, Slider("CutModePasses").GetValue());
    EXPECT_EQ(1000, r.CutModePasses);
    EXPECT_EQ(100.0, Slider("ClearCopperBorder").GetValue());
    EXPECT_EQ(500.0, r.ClearCopperBorder);
    // Typing replaces the stored 1000, which merely showing it as 100 had left alone.
    Enter("CutModePasses", "3.0");
    EXPECT_EQ(3, r.CutModePasses);

    struct Case
    {
        const char* row;
        double value;
        int32_t ImportGerberOptions::*field;
        int32_t expected;
    };
    const Case cases[] = {
        {"MarkPadsToolNumber", 5.9, &ImportGerberOptions::MarkPadsToolNumber, 5},
        {"DrillPadsToolNumber", 2.999, &ImportGerberOptions::DrillPadsToolNumber, 2},
        {"CutModeToolNumber", 7.5, &ImportGerberOptions::CutModeToolNumber, 7},
        {"ClearCopperToolNumber", 0.4, &ImportGerberOptions::ClearCopperToolNumber, 0},
        {"CutModePasses", 3.7, &ImportGerberOptions::CutModePasses, 3},
        {"CutModePasses", 1e12, &ImportGerberOptions::CutModePasses, 2147483647},
    };
    for (const Case& c : cases)
    {
        // Calls the change handler directly, so the value does not pass through the slider's text
        // box or range: 5.9 gives 5, and 1e12 is held at the largest 32-bit integer.
        d.DoubleValueChanged(&Slider(c.row), c.value);
        EXPECT_EQ(c.expected, r.*c.field) << c.row << " " << c.value;
    }

    // Open overwrites the window pointer, so the first window goes before the next is opened; d is
    // invalid from here on.
    delete window;
    GuiTest::Settle();
    ImportGerberOptions none;
    // Below the range this time: the row shows 1 while the record keeps 0.
    none.CutModePasses = 0;
    OpenOn(none);
    EXPECT_EQ(1.0, Slider("CutModePasses").GetValue());
    EXPECT_EQ(0, none.CutModePasses);
}

TEST_F(GerberDialog, WindowAndButtons)
{
    // Mirror stays changed after Cancel too, because edits go into the record at once; dropping
    // them is up to whoever opened the dialog.
    for (const int expected : {MyDocumentWindow::kOk, MyDocumentWindow::kCancel})
    {
        ImportGerberOptions r;
        Form_DlgGerber& d = OpenOn(r);
        EXPECT_EQ(750, window->getWidth());
        EXPECT_EQ("", OutsideWidgets());
        KeepPicture("import-gerber");
        // Holds -1 until the modal callback delivers the button's code.
        int result = -1;
        window->enterModalState(true, juce::ModalCallbackFunction::create([&result](int v) { result = v; }), false);
        Click("Mirror");
        GuiTest::ClickCentre(expected == MyDocumentWindow::kOk ? d.GetOkButton() : d.GetCancelButton());
        ASSERT_TRUE(GuiTest::WaitFor([&] { return result != -1; }));
        EXPECT_EQ(expected, result);
        EXPECT_TRUE(r.Mirror);
    }
}

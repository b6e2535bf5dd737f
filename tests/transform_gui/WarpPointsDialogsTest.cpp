// The warp dialog's files, switch, resolution and Cancel, and the point-pair
// dialog's pairs, files, fit and choices, driven through their windows.

#include "TransformDialogSupport.h"
#include "XInputSupport.h"

#include <fstream>

#include "core/Report.h"
#include "core/SafeFile.h"
#include "ui/dialogs/Form_DlgPoints.h"
#include "ui/dialogs/Form_DlgWarp.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

using namespace TransformDialogTest;
using GuiTest::ClickCentre;
using GuiTest::WaitFor;

class WarpPointsDialogs : public TransformEnv
{
protected:
    void SetUp() override
    {
        TransformEnv::SetUp();
        folder = CreateFreshFolder("transform-dialogs");
        ASSERT_TRUE(folder.isDirectory());
    }
    void TearDown() override
    {
        for (int i = 0; i < 9; ++i)
        {
            if (auto* a = GuiTest::FindOnDesktop<juce::AlertWindow>())
                a->exitModalState(0);
            GuiTest::Settle();
        }
        folder.setReadOnly(false, true);
        folder.deleteRecursively();
        TransformEnv::TearDown();
    }
    juce::File Write(const juce::String& name, const std::string& bytes)
    {
        const juce::File f = folder.getChildFile(name);
        std::ofstream(f.getFullPathName().toStdString(), std::ios::binary) << bytes;
        return f;
    }
    static int WarpCount()
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        return gInterpreter.transform.GetWarpPointCount();
    }
    static juce::AlertWindow* Alert()
    {
        juce::AlertWindow* found = nullptr;
        WaitFor([&] { return (found = GuiTest::FindOnDesktop<juce::AlertWindow>()) != nullptr; }, 5);
        return found;
    }

    // A double click on a table cell with the X server's pointer. The first
    // click selects the row; the repaint that follows can read the second
    // click into Xlib's queue, where the form window's read-ahead (as the
    // main window's) hands it on.
    static ::testing::AssertionResult DoubleClickCell(juce::Component& cell) { return XInput::ClickCentre(cell, 2); }

    juce::File folder;
};

// The files an operator meets, each loaded into the grid: count label, rows
// and table text; a file that cannot be read leaves the grid as it was.
TEST_F(WarpPointsDialogs, WarpFilesFillTheGrid)
{
    std::string grid;
    for (int i = 0; i < 25; ++i)
        grid += "X" + std::to_string(i % 5 * 10) + " Y" + std::to_string(i / 5 * 10) + " Z-0." + std::to_string(i) +
                "\n";
    struct Row
    {
        const char* name;
        std::string bytes;
        int count;
        const char* firstRow;   // X | Y | Z of row 0
    };
    const std::vector<Row> rows = {
        {"grid.pts", grid, 25, "0.0000|0.0000|0.0000"},
        {"crlf.txt", "x1.5 y2 z-0.1\r\nX3 Y4 Z5", 2, "1.5000|2.0000|-0.1000"},
        {"bom.pts", "\xEF\xBB\xBF;comment\n/skip\nX1\tY2 Z3\n", 1, "1.0000|0.0000|3.0000"},
        {"bad.pts", "Xnan Y1\nX1e999\nX1,5 Y2\n" + std::string(300, ' ') + "Z7\n", 2, "1.0000|2.0000|0.0000"},
        {"numbers.pts", "1 2 3\n", 0, "||"},
    };
    auto* dlg = Open<Form_DlgWarp>(6);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(WindowOf(dlg)->isCurrentlyModal());
    EXPECT_EQ(dlg->GetCountLabel().getText(), "Count: 0");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(dlg->LoadFile(Write(row.name, row.bytes)));
        EXPECT_EQ(WarpCount(), row.count);
        EXPECT_EQ(dlg->GetTable().getNumRows(), row.count);
        EXPECT_EQ(dlg->GetCountLabel().getText(), "Count: " + juce::String(row.count));
        EXPECT_EQ(dlg->GetCellText(0, 1) + "|" + dlg->GetCellText(0, 2) + "|" + dlg->GetCellText(0, 3),
                  juce::String(row.firstRow));
    }
    ASSERT_TRUE(dlg->LoadFile(Write("grid.pts", grid)));
    EXPECT_EQ(dlg->GetCellText(24, 3), "-0.2400");
    for (const juce::File& bad : {folder, folder.getChildFile("missing.pts")})
    {
        Report::ClearLog();
        EXPECT_FALSE(dlg->LoadFile(bad));
        EXPECT_EQ(WarpCount(), 25) << "nothing lost";
        EXPECT_TRUE(Report::LogContains("the warp grid was not changed"));
    }
    KeepPicture(*WindowOf(dlg), "warp");
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_DlgWarp>());
    EXPECT_EQ(WarpCount(), 25) << "OK keeps the grid";
}

// Cancel and the title bar put back the grid the dialog found; Reset clears;
// the switch inverts _warp_en and its caption; the resolution is written at
// once.
TEST_F(WarpPointsDialogs, WarpCancelSwitchAndResolution)
{
    Preview();
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        for (int i = 0; i < 3; ++i)
            gInterpreter.transform.AddWarpPoint(Position9::FromXYZ(i, i, -i));
    }
    gSettings.transWarpRes = 1.0;
    for (const bool titleBar : {false, true})
    {
        auto* dlg = Open<Form_DlgWarp>(6);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->GetCountLabel().getText(), "Count: 3");
        EXPECT_EQ(dlg->GetSwitchButton().getButtonText(), "Enable");
        ASSERT_TRUE(dlg->LoadFile(Write("one.pts", "X5 Y5 Z5\n")));
        EXPECT_EQ(WarpCount(), 1);
        Enter(dlg->GetResolutionRow(), "2.5");
        EXPECT_EQ(gSettings.transWarpRes, 2.5) << "written at once";
        const int before = loader->starts;
        ClickCentre(dlg->GetSwitchButton());
        EXPECT_EQ(gInterpreter.state.modal.warpEnabled, 1);
        EXPECT_EQ(dlg->GetSwitchButton().getButtonText(), "Disable");
        ASSERT_TRUE(PreviewIdle());
        EXPECT_EQ(loader->starts, before + 1);
        ClickCentre(dlg->GetResetButton());
        EXPECT_EQ(WarpCount(), 0);
        EXPECT_EQ(dlg->GetCountLabel().getText(), "Count: 0");
        if (titleBar)
            ClickCentre(*WindowOf(dlg)->getCloseButton());
        else
            ClickCentre(dlg->GetCancelButton());
        ASSERT_TRUE(DialogGone<Form_DlgWarp>());
        EXPECT_EQ(WarpCount(), 3) << "the grid the dialog found";
        EXPECT_EQ(Steps(), 0) << "and no steps left behind";
        EXPECT_EQ(gSettings.transWarpRes, 2.5);
        EXPECT_EQ(gInterpreter.state.modal.warpEnabled, 1) << "the switch acted at once";
        gInterpreter.state.modal.warpEnabled = 0;
        gSettings.transWarpRes = 1.0;
    }
}

// The fits: a shift of 10 in X, a quarter turn, collinear sources (the
// dialog stays open with its pairs and says why), and inches.
TEST_F(WarpPointsDialogs, PointFits)
{
    struct Row
    {
        const char* name;
        std::string file;
        int units;
        bool fits;
        double want[6];
    };
    const std::vector<Row> rows = {
        {"shift", "0 0 10 0\n1 0 11 0\n0 1 10 1\n", 0, true, {1, 0, 10, 0, 1, 0}},
        {"quarter turn", "0 0 0 0\n1 0 0 1\n0 1 -1 0\n", 0, true, {0, -1, 0, 1, 0, 0}},
        {"inches", "0 0 1 0\n1 0 2 0\n0 1 1 1\n", 1, true, {1, 0, 25.4, 0, 1, 0}},
        {"collinear", "0 0 0 0\n1 1 1 1\n2 2 2 2\n", 0, false, {1, 0, 0, 0, 1, 0}},
        {"two pairs", "0 0 0 0\n1 1 1 1\n", 0, false, {1, 0, 0, 0, 1, 0}},
        {"none", "", 0, false, {1, 0, 0, 0, 1, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ClearTransform();
        gSettings.units = row.units;
        auto* dlg = Open<Form_DlgPoints>(5);
        ASSERT_NE(dlg, nullptr);
        EXPECT_FALSE(WindowOf(dlg)->isCurrentlyModal()) << "never modal";
        ASSERT_TRUE(dlg->LoadFromFile(Write("pairs.txt", row.file)));
        const size_t pairs = dlg->GetPairs().size();
        Report::ClearLog();
        ClickCentre(dlg->GetOkButton());
        if (row.fits)
        {
            ASSERT_TRUE(DialogGone<Form_DlgPoints>());
            EXPECT_EQ(Steps(), 1);
        }
        else
        {
            juce::AlertWindow* alert = Alert();
            ASSERT_NE(alert, nullptr) << "the alert says why";
            EXPECT_TRUE(Report::LogContains(pairs < 3 ? "at least three point pairs" : "lie on one line"));
            alert->exitModalState(0);
            GuiTest::Settle();
            ASSERT_TRUE(form->IsDialogOpen()) << "the dialog stays open";
            EXPECT_EQ(dlg->GetPairs().size(), pairs) << "with its pairs";
            EXPECT_EQ(Steps(), 0);
            ClickCentre(dlg->GetCancelButton());
            ASSERT_TRUE(DialogGone<Form_DlgPoints>());
        }
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(Coefficient(i), row.want[i], 1e-9) << i;
    }
}

// Pairs saved and loaded again to six decimals; ".txt" added to a name
// without a dot; unwritable places and unreadable files lose nothing.
TEST_F(WarpPointsDialogs, PointFilesSaveAndLoad)
{
    auto* dlg = Open<Form_DlgPoints>(5);
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(dlg->LoadFromFile(Write("in.pts", "1.1234567 2 3 4\n-5 6.5 7 8\n1 2 3\n1 2 3 4 5\n")));
    ASSERT_EQ(dlg->GetPairs().size(), 2u);
    ASSERT_TRUE(dlg->SaveToFile(folder.getChildFile("points")));
    const juce::File saved = folder.getChildFile("points.txt");
    ASSERT_TRUE(saved.existsAsFile());
    EXPECT_EQ(saved.loadFileAsString(), "1.123457 2.000000 3.000000 4.000000\n-5.000000 6.500000 7.000000 8.000000\n");
    ASSERT_TRUE(dlg->SaveToFile(folder.getChildFile("keep.pts")));
    EXPECT_TRUE(folder.getChildFile("keep.pts").existsAsFile());
    ASSERT_TRUE(dlg->LoadFromFile(saved));
    EXPECT_NEAR(dlg->GetPairs()[0].sourceX, 1.123457, 1e-12);

    Report::ClearLog();
    const juce::File dotted = folder.getChildFile("dir.pts");
    ASSERT_TRUE(dotted.createDirectory());
    EXPECT_FALSE(dlg->SaveToFile(dotted));
    EXPECT_TRUE(Report::LogContains("cannot be written"));
    const juce::File locked = folder.getChildFile("locked");
    ASSERT_TRUE(locked.createDirectory());
    locked.setReadOnly(true);
    if (!locked.getChildFile("probe").create())
    {
        EXPECT_FALSE(dlg->SaveToFile(locked.getChildFile("p.pts")));
    }
    locked.setReadOnly(false);
    EXPECT_FALSE(dlg->LoadFromFile(folder));
    EXPECT_FALSE(dlg->LoadFromFile(folder.getChildFile("missing.pts")));
    EXPECT_EQ(dlg->GetPairs().size(), 2u) << "nothing lost";
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_DlgPoints>());
    EXPECT_EQ(Steps(), 0);
}

// Add, Update and Delete with the choices: unset sources leave their fields,
// Delete's selection rule, typed cells, the camera point.
TEST_F(WarpPointsDialogs, PairsFromTheChoices)
{
    Code("G53 G0 X10 Y20 Z-5");
    gSettings.cameraOffset1[0] = 1;
    gSettings.cameraOffset1[1] = 2;
    gSettings.cameraOffset1[2] = 0;
    gSettings.cameraOffset2[0] = 3;
    gSettings.cameraOffset2[1] = 4;
    gSettings.cameraOffset2[2] = -10;
    Position9 unset;
    unset.SetUnset();
    panel.SetSelection(-1, unset);
    auto* dlg = Open<Form_DlgPoints>(5);
    ASSERT_NE(dlg, nullptr);
    MyComboBox& src = dlg->GetSourceCombo();
    MyComboBox& dst = dlg->GetDestinationCombo();
    EXPECT_EQ(src.GetSelectedId(), Form_DlgPoints::kNone);

    // Line point unset: its fields stay; the machine position fills.
    src.setSelectedId(Form_DlgPoints::kLine, juce::dontSendNotification);
    dst.setSelectedId(Form_DlgPoints::kPosition, juce::dontSendNotification);
    ClickCentre(dlg->GetAddButton());
    ASSERT_EQ(dlg->GetPairs().size(), 1u);
    EXPECT_EQ(dlg->GetPairs()[0].sourceX, 0.0);
    EXPECT_NEAR(dlg->GetPairs()[0].destX, 10.0, 1e-9);
    EXPECT_NEAR(dlg->GetPairs()[0].destY, 20.0, 1e-9);
    EXPECT_EQ(dlg->GetTable().getSelectedRow(), 0);

    // The line point, and the camera point at Z -5: halfway between the two
    // camera offset points.
    panel.SetSelection(2, Position9::FromXYZ(4, 5, 6));
    src.setSelectedId(Form_DlgPoints::kLine, juce::dontSendNotification);
    dst.setSelectedId(Form_DlgPoints::kCamera, juce::dontSendNotification);
    ClickCentre(dlg->GetAddButton());
    ASSERT_EQ(dlg->GetPairs().size(), 2u);
    EXPECT_NEAR(dlg->GetPairs()[1].sourceX, 4.0, 1e-9);
    EXPECT_NEAR(dlg->GetPairs()[1].sourceY, 5.0, 1e-9);
    EXPECT_NEAR(dlg->GetPairs()[1].destX, 12.0, 1e-9);
    EXPECT_NEAR(dlg->GetPairs()[1].destY, 23.0, 1e-9);
    EXPECT_EQ(dlg->GetTable().getSelectedRow(), 1);

    // Inches: the position and the camera offset divided by 25.4.
    gSettings.units = 1;
    src.setSelectedId(Form_DlgPoints::kZero, juce::dontSendNotification);
    dst.setSelectedId(Form_DlgPoints::kCamera, juce::dontSendNotification);
    ClickCentre(dlg->GetAddButton());
    ASSERT_EQ(dlg->GetPairs().size(), 3u);
    EXPECT_NEAR(dlg->GetPairs()[2].destX, 12.0 / 25.4, 1e-9);
    gSettings.units = 0;

    // Update the selected row: "---" keeps its fields.
    dlg->GetTable().selectRow(0);
    src.setSelectedId(Form_DlgPoints::kNone, juce::dontSendNotification);
    dst.setSelectedId(Form_DlgPoints::kZero, juce::dontSendNotification);
    ClickCentre(dlg->GetUpdateButton());
    EXPECT_EQ(dlg->GetPairs()[0].destX, 0.0);
    EXPECT_EQ(dlg->GetPairs()[0].sourceX, 0.0);

    // Typed cells: a decimal comma reads as a point; a text that is not a
    // number from its first character to its last is refused and the cell
    // keeps its value; an exponent is read whole.
    dlg->SetCellText(1, 1, "1,5");
    EXPECT_EQ(dlg->GetPairs()[1].sourceX, 1.5);
    for (const char* bad : {"abc", "-", "", "12abc", "3 mm", "1e"})
    {
        dlg->SetCellText(1, 1, bad);
        EXPECT_EQ(dlg->GetPairs()[1].sourceX, 1.5) << bad;
    }
    dlg->SetCellText(1, 1, "2.5e1");
    EXPECT_EQ(dlg->GetPairs()[1].sourceX, 25.0);
    dlg->SetCellText(1, 1, "1,5");

    // Delete: the same index, else the one before, else none.
    dlg->GetTable().selectRow(2);
    ClickCentre(dlg->GetDeleteButton());
    EXPECT_EQ(dlg->GetPairs().size(), 2u);
    EXPECT_EQ(dlg->GetTable().getSelectedRow(), 1);
    dlg->GetTable().selectRow(0);
    ClickCentre(dlg->GetDeleteButton());
    EXPECT_EQ(dlg->GetTable().getSelectedRow(), 0);
    ClickCentre(dlg->GetDeleteButton());
    EXPECT_TRUE(dlg->GetPairs().empty());
    EXPECT_EQ(dlg->GetTable().getSelectedRow(), -1);
    ClickCentre(dlg->GetDeleteButton());   // nothing selected: nothing happens
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_DlgPoints>());
}

// A cell edited with the mouse and the keyboard.
TEST_F(WarpPointsDialogs, CellTypedThroughTheTable)
{
    auto* dlg = Open<Form_DlgPoints>(5);
    ASSERT_NE(dlg, nullptr);
    ClickCentre(dlg->GetAddButton());
    GuiTest::Settle();
    auto* cell = GuiTest::FindChild<Form_DlgPoints::EditableTextCustomComponent>(
        dlg->GetTable(), [](Form_DlgPoints::EditableTextCustomComponent& c) { return c.GetColumn() == 3; });
    ASSERT_NE(cell, nullptr);
    GuiTest::DoubleClick(*cell, cell->getLocalBounds().getCentre());
    ASSERT_TRUE(WaitFor([&] { return cell->isBeingEdited(); }));
    juce::ComponentPeer& peer = *dlg->getTopLevelComponent()->getPeer();
    GuiTest::Ctrl(peer, 'a');
    GuiTest::Type(peer, "2,25");
    GuiTest::Return(peer);
    ASSERT_TRUE(WaitFor([&] { return dlg->GetPairs()[0].destX == 2.25; }));
    EXPECT_EQ(dlg->GetCellText(0, 3), "2.250");
    KeepPicture(*WindowOf(dlg), "points");
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_DlgPoints>());
}

// A cell typed with the X server's pointer and keys: a text that is no
// number and an emptied cell are refused where the operator looks: the cell
// keeps its value and turns red, and the reason shows beside it. Editing the
// cell again takes the mark away, and so does a pair the program sets
// (Update).
TEST_F(WarpPointsDialogs, ARefusedCellIsMarkedBesideIt)
{
    if (!XInput::Available())
        GTEST_SKIP() << "xdotool is not installed";
    auto* dlg = Open<Form_DlgPoints>(5);
    ASSERT_NE(dlg, nullptr);
    ClickCentre(dlg->GetAddButton());
    GuiTest::Settle();
    auto* cell = GuiTest::FindChild<Form_DlgPoints::EditableTextCustomComponent>(
        dlg->GetTable(), [](Form_DlgPoints::EditableTextCustomComponent& c) { return c.GetColumn() == 3; });
    ASSERT_NE(cell, nullptr);
    juce::Component& window = *WindowOf(dlg);
    auto type = [&](const juce::String& text) {
        ASSERT_TRUE(DoubleClickCell(*cell));
        ASSERT_TRUE(WaitFor([&] { return cell->isBeingEdited(); }, 5));
        ASSERT_TRUE(XInput::Keys("ctrl+a"));
        ASSERT_TRUE(text.isEmpty() ? XInput::Keys("BackSpace") : XInput::Type(text));
        ASSERT_TRUE(XInput::Keys("Return"));
        ASSERT_TRUE(WaitFor([&] { return !cell->isBeingEdited(); }, 5));
        GuiTest::Settle();
    };
    auto red = [&] { return XInput::RedPixels(GuiTest::GrabComponent(*cell)); };
    auto message = [&] { return GuiTest::FindChild<MyFieldMessage>(window); };
    type("2,25");
    ASSERT_EQ(dlg->GetPairs()[0].destX, 2.25);
    EXPECT_LT(red(), 5);

    struct Case
    {
        const char* typed;
        const char* said;
    };
    for (const Case& c : {Case{"abc", "Not a number: abc"}, Case{"", "Empty field"}, Case{"12;5", "Not a number: 12;5"}})
    {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(dlg->GetPairs()[0].destX, 2.25);
        EXPECT_EQ(cell->getText(), "2.250");
        EXPECT_TRUE(WaitFor([&] { return red() > cell->getWidth() * 2; }, 5)) << red();
        MyFieldMessage* said = message();
        ASSERT_NE(said, nullptr);
        EXPECT_TRUE(said->isShowing());
        EXPECT_EQ(said->GetText(), c.said);
        const juce::Rectangle<int> at = said->getScreenBounds();
        const juce::Rectangle<int> of = cell->getScreenBounds();
        EXPECT_LT(std::abs(at.getCentreY() - of.getCentreY()), 60) << at.toString() << " / " << of.toString();
        EXPECT_TRUE(at.getHorizontalRange().intersects(of.getHorizontalRange())) << at.toString();
    }
    KeepPicture(window, "points-refused");

    // Edited again: the mark goes as the editor opens.
    ASSERT_TRUE(DoubleClickCell(*cell));
    ASSERT_TRUE(WaitFor([&] { return cell->isBeingEdited(); }, 5));
    EXPECT_TRUE(message() == nullptr || !message()->isShowing());
    ASSERT_TRUE(XInput::Keys("Escape"));
    ASSERT_TRUE(WaitFor([&] { return !cell->isBeingEdited(); }, 5));
    EXPECT_TRUE(WaitFor([&] { return red() < 5; }, 5)) << red();

    // A pair the program sets: the mark goes.
    type("x");
    ASSERT_TRUE(WaitFor([&] { return red() > cell->getWidth() * 2; }, 5)) << red();
    dlg->GetTable().selectRow(0);
    ASSERT_TRUE(XInput::ClickCentre(dlg->GetUpdateButton()));
    EXPECT_TRUE(WaitFor([&] { return red() < 5; }, 5)) << red();
    EXPECT_TRUE(message() == nullptr || !message()->isShowing());
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_DlgPoints>());
}

// Several cells refused one after the other: each keeps its red mark (it
// lost it as the next was refused, and then read as a 0 taken), one message
// shows, beside the cell refused last. A valid value typed into a cell takes
// its mark away and leaves the others'; deleting a row takes its marks with
// it, and those of the rows below move up with them.
TEST_F(WarpPointsDialogs, RefusedCellsKeepTheirMarks)
{
    if (!XInput::Available())
        GTEST_SKIP() << "xdotool is not installed";
    auto* dlg = Open<Form_DlgPoints>(5);
    ASSERT_NE(dlg, nullptr);
    ClickCentre(dlg->GetAddButton());
    ClickCentre(dlg->GetAddButton());
    GuiTest::Settle();
    ASSERT_EQ(dlg->GetPairs().size(), 2u);
    auto cellAt = [&](int row, int column) {
        return dynamic_cast<Form_DlgPoints::EditableTextCustomComponent*>(
            dlg->GetTable().getCellComponent(column, row));
    };
    juce::Component& window = *WindowOf(dlg);
    auto type = [&](int row, int column, const juce::String& text) {
        auto* cell = cellAt(row, column);
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(DoubleClickCell(*cell));
        ASSERT_TRUE(WaitFor([&] { return cell->isBeingEdited(); }, 5));
        ASSERT_TRUE(XInput::Keys("ctrl+a"));
        ASSERT_TRUE(text.isEmpty() ? XInput::Keys("BackSpace") : XInput::Type(text));
        ASSERT_TRUE(XInput::Keys("Return"));
        ASSERT_TRUE(WaitFor([&] { return !cell->isBeingEdited(); }, 5));
        GuiTest::Settle();
    };
    auto red = [&](int row, int column) {
        auto* cell = cellAt(row, column);
        return cell != nullptr ? XInput::RedPixels(GuiTest::GrabComponent(*cell)) : -1;
    };
    auto marked = [&](int row, int column) {
        auto* cell = cellAt(row, column);
        return cell != nullptr && WaitFor([&] { return red(row, column) > cell->getWidth() * 2; }, 5);
    };
    auto unmarked = [&](int row, int column) { return WaitFor([&] { return red(row, column) < 5; }, 5); };
    auto messages = [&] {
        std::vector<MyFieldMessage*> shown;
        GuiTest::FindChild<MyFieldMessage>(window, [&](MyFieldMessage& m) {
            if (m.isShowing())
                shown.push_back(&m);
            return false;
        });
        return shown;
    };
    auto messageBeside = [&](int row, int column, const juce::String& text) {
        const std::vector<MyFieldMessage*> shown = messages();
        if (shown.size() != 1)
            return ::testing::AssertionFailure() << shown.size() << " messages";
        if (shown[0]->GetText() != text)
            return ::testing::AssertionFailure() << shown[0]->GetText();
        const juce::Rectangle<int> at = shown[0]->getScreenBounds();
        const juce::Rectangle<int> of = cellAt(row, column)->getScreenBounds();
        if (std::abs(at.getCentreY() - of.getCentreY()) > 60 ||
            !at.getHorizontalRange().intersects(of.getHorizontalRange()))
            return ::testing::AssertionFailure() << at.toString() << " / " << of.toString();
        return ::testing::AssertionSuccess();
    };

    // The message goes after a few seconds: it is looked at first.
    type(1, 1, "abc");
    EXPECT_TRUE(messageBeside(1, 1, "Not a number: abc"));
    EXPECT_TRUE(marked(1, 1));
    type(1, 2, "");
    EXPECT_TRUE(messageBeside(1, 2, "Empty field"));
    EXPECT_TRUE(marked(1, 2));
    EXPECT_TRUE(marked(1, 1)) << "the cell refused first keeps its mark";
    type(0, 4, "1;2");
    EXPECT_TRUE(messageBeside(0, 4, "Not a number: 1;2"));
    EXPECT_TRUE(marked(0, 4));
    EXPECT_TRUE(marked(1, 1));
    EXPECT_TRUE(marked(1, 2));
    for (const Interpreter::PointPair& p : dlg->GetPairs())
        EXPECT_TRUE(p.sourceX == 0.0 && p.sourceY == 0.0 && p.destY == 0.0) << "nothing taken";
    KeepPicture(window, "points-refused-cells");

    // A valid value: that cell's mark goes, the others' stay.
    type(1, 1, "3,5");
    EXPECT_EQ(dlg->GetPairs()[1].sourceX, 3.5);
    EXPECT_TRUE(unmarked(1, 1)) << red(1, 1);
    EXPECT_TRUE(marked(1, 2));
    EXPECT_TRUE(marked(0, 4));

    // Row 0 deleted: its mark goes, row 1's mark moves up with it.
    dlg->GetTable().selectRow(0);
    ASSERT_TRUE(XInput::ClickCentre(dlg->GetDeleteButton()));
    ASSERT_TRUE(WaitFor([&] { return dlg->GetPairs().size() == 1; }, 5));
    GuiTest::Settle();
    EXPECT_TRUE(marked(0, 2));
    EXPECT_TRUE(unmarked(0, 4));
    EXPECT_TRUE(unmarked(0, 1));
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_DlgPoints>());
}

TEST_F(WarpPointsDialogs, Pictures)
{
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        for (int i = 0; i < 12; ++i)
            gInterpreter.transform.AddWarpPoint(Position9::FromXYZ(i * 10.5, i * -3.25, i * 0.125));
    }
    for (int set = 0; set < 4; ++set)
    {
        gSettings.displayColorSet = set;
        auto* warp = Open<Form_DlgWarp>(6);
        ASSERT_NE(warp, nullptr);
        KeepPicture(*WindowOf(warp), "warp");
        ClickCentre(warp->GetOkButton());
        ASSERT_TRUE(DialogGone<Form_DlgWarp>());
        auto* points = Open<Form_DlgPoints>(5);
        ASSERT_NE(points, nullptr);
        ASSERT_TRUE(points->LoadFromFile(Write("p.pts", "0 0 10 0\n1 0 11 0\n0 1 10.5 1.25\n")));
        KeepPicture(*WindowOf(points), "points");
        ClickCentre(points->GetCancelButton());
        ASSERT_TRUE(DialogGone<Form_DlgPoints>());
    }
}

// The toolkit's own file chooser (displayDialogNative 0) as the operator
// drives it: Load and Save type a path into its name box; Cancel changes
// nothing.
TEST_F(WarpPointsDialogs, FileChoosersOfTheToolkit)
{
    const juce::File grid = Write("grid.pts", "X1 Y2 Z3\nX4 Y5 Z6\nX7 Y8 Z9\n");
    const auto chooseFile = [](const juce::File& file, bool cancel) {
        juce::FileChooserDialogBox* box = nullptr;
        if (!WaitFor([&] { return (box = GuiTest::FindOnDesktop<juce::FileChooserDialogBox>()) != nullptr; }, 10))
            return false;
        GuiTest::Settle();
        if (cancel)
        {
            auto* cancelButton = GuiTest::FindChild<juce::TextButton>(
                *box, [](juce::TextButton& b) { return b.getButtonText() == TRANS("Cancel"); });
            if (cancelButton == nullptr)
                return false;
            ClickCentre(*cancelButton);
        }
        else
        {
            auto* browser = GuiTest::FindChild<juce::FileBrowserComponent>(*box);
            auto* name = browser != nullptr ? GuiTest::FindChild<juce::TextEditor>(*browser) : nullptr;
            if (name == nullptr)
                return false;
            // The folder as the operator goes to it; then the name typed and
            // Return.
            browser->setRoot(file.getParentDirectory());
            GuiTest::Settle();
            ClickCentre(*name);
            juce::ComponentPeer& peer = *box->getTopLevelComponent()->getPeer();
            GuiTest::Ctrl(peer, 'a');
            GuiTest::Type(peer, file.getFileName());
            GuiTest::Return(peer);
        }
        return WaitFor([] { return GuiTest::FindOnDesktop<juce::FileChooserDialogBox>() == nullptr; }, 10);
    };

    auto* warp = Open<Form_DlgWarp>(6);
    ASSERT_NE(warp, nullptr);
    ClickCentre(warp->GetLoadButton());
    ASSERT_TRUE(chooseFile(grid, false));
    ASSERT_TRUE(WaitFor([] { return WarpCount() == 3; }));
    EXPECT_EQ(warp->GetCountLabel().getText(), "Count: 3");
    ClickCentre(warp->GetLoadButton());
    ASSERT_TRUE(chooseFile({}, true));
    EXPECT_EQ(WarpCount(), 3) << "a cancelled choice changes nothing";
    ClickCentre(warp->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_DlgWarp>());

    auto* points = Open<Form_DlgPoints>(5);
    ASSERT_NE(points, nullptr);
    ClickCentre(points->GetAddButton());
    ClickCentre(points->GetSaveButton());
    ASSERT_TRUE(chooseFile(folder.getChildFile("saved"), false));
    ASSERT_TRUE(WaitFor([this] { return folder.getChildFile("saved.txt").existsAsFile(); }));
    EXPECT_EQ(folder.getChildFile("saved.txt").loadFileAsString(), "0.000000 0.000000 0.000000 0.000000\n");
    ClickCentre(points->GetLoadButton());
    ASSERT_TRUE(chooseFile(Write("two.pts", "1 2 3 4\n5 6 7 8\n"), false));
    ASSERT_TRUE(WaitFor([&] { return points->GetPairs().size() == 2u; }));
    ClickCentre(points->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_DlgPoints>());
}

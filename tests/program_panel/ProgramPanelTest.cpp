// The program panel on a previewed program: layout and refresh, the
// selection with its simulated position and slider, the posted selections,
// the published selection other threads read, navigation, bookmarks and the
// pop-up menus.

#include "ProgramPanelSupport.h"

#include "interp/ProgramFigures.h"

#include <atomic>
#include <thread>

using namespace ProgramPanelTest;

namespace
{
class ProgramPanel : public PanelEnv
{
protected:
    std::vector<int> Selected()
    {
        std::vector<int> rows;
        // A sparse set stores ranges, but size() and the index operator count single values, so a
        // range such as 7 to 8 comes out as two rows, in ascending order.
        const juce::SparseSet<int> set = panel->GetListBox().getSelectedRows();
        for (int k = 0; k < set.size(); ++k)
            rows.push_back(set[k]);
        return rows;
    }
    void SelectRows(std::initializer_list<int> rows)
    {
        juce::SparseSet<int> set;
        // Ranges are half-open, so {r, r + 1} holds just row r. The whole set goes to the list in
        // one call and replaces the previous selection.
        for (int r : rows)
            set.addRange({r, r + 1});
        panel->GetListBox().setSelectedRows(set);
    }
    std::vector<int> PreviewSelection()
    {
        std::vector<int> lines;
        // The count and the entries are read inside one enter/exit pair. Keep early returns out of
        // the loop, or the exit would be skipped.
        loader.SelectionEnterRead();
        for (int k = 0; k < loader.GetSelectionCount(); ++k)
            lines.push_back(loader.GetSelection(k));
        loader.SelectionExitRead();
        return lines;
    }
    double Slider() { return panel->GetSim().GetValue(); }
};

TEST_F(ProgramPanel, LineNumberColumnGrowsWithTheDigits)
{
    Load(Lines(9));
    const float nine = panel->GetLineNumberWidth();
    Load(Lines(10));
    const float ten = panel->GetLineNumberWidth();
    // The ratios fit a width of digits plus two: 9 rows give 1 + 2 = 3 units, 10 rows give 2 + 2 =
    // 4, and the empty program below gives 0 + 2 = 2.
    EXPECT_NEAR(ten / nine, 4.0 / 3.0, 1e-4);
    EXPECT_EQ(panel->getNumRows(), 10);
    loader.Clear();
    panel->UpdateContent(1);
    EXPECT_NEAR(panel->GetLineNumberWidth() / nine, 2.0 / 3.0, 1e-4);
    EXPECT_EQ(panel->getNumRows(), 0);
}

TEST_F(ProgramPanel, RowHeightFollowsTheSettingButNotBelow15)
{
    for (auto [setting, height] : {std::pair{10, 15}, {15, 15}, {24, 24}, {100, 100}})
    {
        gSettings.displayGCodeTextSize = setting;
        panel->UpdateContent(0);
        EXPECT_EQ(panel->GetListBox().getRowHeight(), height) << setting;
    }
}

TEST_F(ProgramPanel, LayoutOfListSliderAndInputLine)
{
    Comp_MDI& mdi = *panel->GetMDI();
    struct Case
    {
        int height;
        int lines;
        int mdiHeight, simHeight, listHeight;
    };
    // Space goes to the input line first, then to the slider, then to the list. One line needs 30
    // and three need 70, so 25 lines would need 510 and are cut to 450 - 2 = 448, leaving nothing
    // for the others. At height 40, 38 is usable: 30 for the input line, 6 for the slider after
    // its gap of 2, and 0 for the list.
    const Case cases[] = {
        {450, 0, 30, 15, 450 - 2 - 30 - 17 - 2},
        {450, 1, 30, 15, 450 - 2 - 30 - 17 - 2},
        {450, 3, 70, 15, 450 - 2 - 70 - 17 - 2},
        {450, 25, 448, 0, 0},
        {40, 0, 30, 6, 0},
        {1, 0, 0, 0, 0},
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("height " + std::to_string(c.height) + ", lines " + std::to_string(c.lines));
        juce::StringArray text;
        for (int i = 0; i < c.lines; ++i)
            text.add("G0 X" + juce::String(i));
        mdi.SetLineText(text.joinIntoString("\n"));
        // The new text may only be counted once messages have run, so the layout is measured after
        // the line count has arrived.
        ASSERT_TRUE(GuiTest::WaitFor([&] { return mdi.GetLineCount() == c.lines; }, 10));
        panel->setBounds(0, 0, 260, c.height);
        // setBounds calls resized only when the size changes. The first four cases keep the 260 by
        // 450 of SetUp, so without this call nothing here would ask for a new layout.
        panel->resized();
        EXPECT_EQ(mdi.getHeight(), c.mdiHeight);
        EXPECT_EQ(panel->GetSim().getHeight(), c.simHeight);
        EXPECT_EQ(panel->GetListBox().getHeight(), c.listHeight);
        EXPECT_EQ(mdi.getBottom(), std::max(c.height - 2, 0));
    }
}

TEST_F(ProgramPanel, SliderRangeFollowsTheProgram)
{
    Load(Lines(3));
    EXPECT_EQ(panel->GetSim().GetSlider().getMaximum(), 1.0);
    loader.Clear();
    panel->UpdateContent(1);
    // An empty program leaves a tiny maximum instead of 0, so the slider's range never has zero
    // length.
    EXPECT_EQ(panel->GetSim().GetSlider().getMaximum(), 0.000001);
    EXPECT_EQ(panel->GetSelectedLine(), -1);
}

TEST_F(ProgramPanel, SelectionMovesMarkerAndSlider)
{
    // The path is 10 along X and then 10 along Y, 20 in total. Row 1 therefore ends at 10 / 20 =
    // 0.5 and row 3 at 1.0.
    Load("G0 X0 Y0\nG1 X10 F600\n(comment)\nG1 Y10\n");
    const double total = loader.GetTotalLength();
    ASSERT_NEAR(total, 20.0, 1e-6);

    panel->SelectLine(1);
    EXPECT_EQ(panel->GetSelectedLine(), 1);
    EXPECT_EQ(PreviewSelection(), std::vector<int>{2});
    EXPECT_TRUE(panel->GetSimPosition().IsAllSet());
    EXPECT_NEAR(panel->GetSimPosition().axis[0], 10.0, 1e-6);
    EXPECT_NEAR(Slider(), 0.5, 1e-6);

    // No toolpath of its own: the end of the nearest line above.
    panel->SelectLine(3);
    EXPECT_NEAR(Slider(), 1.0, 1e-6);
    // Row 2 is the comment, so the values come from row 1: X10 Y0 and slider 0.5. Going through
    // row 3 first put the slider at 1.0, so 0.5 cannot be left over from the earlier selection.
    panel->SelectLine(2);
    EXPECT_NEAR(panel->GetSimPosition().axis[0], 10.0, 1e-6);
    EXPECT_NEAR(panel->GetSimPosition().axis[1], 0.0, 1e-6);
    EXPECT_NEAR(Slider(), 0.5, 1e-6);

    // Rows beyond the program are ignored.
    panel->SelectLine(4);
    panel->SelectLine(-1);
    EXPECT_EQ(panel->GetSelectedLine(), 2);
}

TEST_F(ProgramPanel, LookBackEndsAfter50Rows)
{
    // Rows 0 to 69 move and rows 70 to 120 do not, which makes 121 rows with the last motion at
    // X69.
    std::string text = Lines(70);
    for (int i = 70; i <= 120; ++i)
        text += "(no motion)\n";
    Load(text);
    panel->SelectLine(69);
    EXPECT_TRUE(panel->GetSimPosition().IsAllSet());
    panel->SelectLine(119);   // row 69 is 50 rows up: still found
    EXPECT_TRUE(panel->GetSimPosition().IsAllSet());
    EXPECT_NEAR(panel->GetSimPosition().axis[0], 69.0, 1e-6);
    // Row 69 is 51 rows up from here, one too many, so the position stays unset. The slider then
    // falls back to the row's share of the program, (120 + 1) / 121 = 1.
    panel->SelectLine(120);
    EXPECT_FALSE(panel->GetSimPosition().IsAllSet()) << panel->GetSimPosition().axis[0];
    EXPECT_NEAR(Slider(), 121.0 / 121.0, 1e-6);
    panel->SelectLine(100);
    EXPECT_NEAR(panel->GetSimPosition().axis[0], 69.0, 1e-6);
}

TEST_F(ProgramPanel, PostedSelectionWithoutSimulationChangesOnlyThePreview)
{
    Load("G0 X0 Y0\nG1 X10 F600\n(comment)\nG1 Y10\n");
    panel->SelectLine(1);
    const Position9 before = panel->GetSimPosition();
    const double slider = Slider();
    // The invalid row is posted and its thread joined before the valid one is posted, so the two
    // calls have a fixed order.
    std::thread other([] { Comp_GCode::SelectRowASync(-5); });
    other.join();
    std::thread poster([this] { panel->SelectRowNoSimUpdateASync(3); });
    poster.join();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return panel->GetSelectedLine() == 3; }, 10));
    EXPECT_EQ(PreviewSelection(), std::vector<int>{4});
    // The selected line is now 3, but the marker and the slider still belong to row 1.
    EXPECT_EQ(panel->GetSimPosition().axis[0], before.axis[0]);
    EXPECT_EQ(Slider(), slider);

    // Delivered after the panel is gone: nothing happens.
    panel->SelectRowNoSimUpdateASync(1);
    Comp_GCode::SelectRowASync(1);
    // Both posts are still waiting here. The panel object itself stays alive, so a post that was
    // carried out anyway would show up as row 1 in the check below. The pointer comes back only
    // after Settle has run the queue.
    gCompGCode = nullptr;
    GuiTest::Settle();
    gCompGCode = panel.get();
    EXPECT_EQ(panel->GetSelectedLine(), 3);
}

TEST_F(ProgramPanel, OtherThreadsReadThePublishedSelection)
{
    Load(Lines(200));
    panel->SelectLine(30);
    ASSERT_EQ(panel->GetSimPosition().axis[0], 30.0);
    // The reader is installed before the thread starts and removed only after the join, so the
    // thread never sees it change.
    Interpreter::SetPanelSelectionReader(&Comp_GCode::ReadPublishedSelection);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop)
        {
            Interpreter::PanelSelection s;
            if (Interpreter::ReadPanelSelection(s))
            {
                // -1 is a valid published line and means that nothing is selected.
                if (s.line < -1 || s.line >= 200)
                    ++bad;
                // The position belongs to the row: X is the row's number.
                if (s.line >= 1 && s.position.IsAllSet() && s.position.axis[0] != s.line)
                {
                    if (bad == 0)
                        std::printf("row %d at X %g\n", s.line, s.position.axis[0]);
                    ++bad;
                }
            }
            ++reads;
        }
    });
    for (int row = 1; row < 200; ++row)
        panel->SelectLine(row);
    // The selection loop may finish before the reader has run much. Without a minimum number of
    // reads, a count of zero bad ones would prove little.
    EXPECT_TRUE(GuiTest::WaitFor([&] { return reads > 100; }, 10));
    stop = true;
    reader.join();
    Interpreter::SetPanelSelectionReader(nullptr);
    EXPECT_EQ(bad.load(), 0);
    Interpreter::PanelSelection last;
    ASSERT_TRUE(Comp_GCode::ReadPublishedSelection(last));
    EXPECT_EQ(last.line, 199);
}

TEST_F(ProgramPanel, NavigationMovesFromTheFirstSelectedRow)
{
    Load(Lines(100));
    const int page = panel->GetRowsOnScreen();
    ASSERT_GT(page, 5);
    struct Case
    {
        int from;   // -1: nothing selected
        void (Comp_GCode::*step)();
        int to;
    };
    // A step that would leave rows 0 to 99 does not move at all, it is not cut to the nearest end:
    // PreviousPage from page - 1 stays there instead of going to row 0. With nothing selected,
    // steps count from -1, so NextPage lands on -1 + page.
    const Case cases[] = {
        {-1, &Comp_GCode::NextLine, 0},      {-1, &Comp_GCode::PreviousLine, -1},
        {0, &Comp_GCode::NextLine, 1},       {0, &Comp_GCode::PreviousLine, 0},
        {1, &Comp_GCode::PreviousLine, 0},   {99, &Comp_GCode::NextLine, 99},
        {0, &Comp_GCode::NextPage, page},    {page - 1, &Comp_GCode::PreviousPage, page - 1},
        {50, &Comp_GCode::PreviousPage, 50 - page}, {99, &Comp_GCode::NextPage, 99},
        {-1, &Comp_GCode::NextPage, page - 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        // SetSelection can set -1 as the start, which SelectLine would ignore.
        panel->SetSelection(c.from, Position9());
        (panel.get()->*c.step)();
        EXPECT_EQ(panel->GetSelectedLine(), c.to);
        if (c.to >= 0 && c.to != c.from)
        {
            // The row shows, about half a page above the bottom where there is room.
            juce::ListBox& list = panel->GetListBox();
            // With false, the row's position ignores scrolling, which matches the content
            // coordinates of the view area.
            EXPECT_TRUE(list.getViewport()->getViewArea().contains(list.getRowPosition(c.to, false).getCentre()));
        }
    }
}

TEST_F(ProgramPanel, BookmarksToggleSelectAndClear)
{
    Load(Lines(12));
    panel->AddBookmarkRange(5, 6);
    // Row 5 is bookmarked already and row 3 is not, so one toggle removes the first and adds the
    // second.
    SelectRows({3, 5});
    panel->ToggleBookmarks();
    EXPECT_EQ(panel->GetBookmarks(), std::vector<int>{3});
    EXPECT_TRUE(Selected().empty());

    panel->AddBookmarkRange(7, 9);
    SelectRows({1, 2});
    panel->SelectAllBookmarks();
    EXPECT_EQ(Selected(), (std::vector<int>{3, 7, 8}));
    EXPECT_EQ(PreviewSelection(), (std::vector<int>{4, 8, 9}));
    EXPECT_EQ(panel->GetFirstBookmark(), 3);
    EXPECT_EQ(panel->GetLastBookmark(), 8);

    panel->SelectPreviousBookmark();   // from row 3: none above
    EXPECT_EQ(panel->GetSelectedLine(), 3);
    panel->SelectNextBookmark();
    EXPECT_EQ(panel->GetSelectedLine(), 7);

    // Row 8 is bookmarked and row 2 is not. Clearing deselects only the bookmarked row.
    SelectRows({2, 8});
    panel->ClearBookmarks();
    EXPECT_TRUE(panel->GetBookmarks().empty());
    EXPECT_EQ(Selected(), std::vector<int>{2});
    // 0 is also the answer for a bookmark on row 0, so only GetBookmarks tells the two cases
    // apart.
    EXPECT_EQ(panel->GetFirstBookmark(), 0);

    // A range over selected rows deselects them.
    SelectRows({4, 10});
    panel->AddBookmarkRange(9, 11);
    EXPECT_EQ(Selected(), std::vector<int>{4});
    // Bookmarks go with the program.
    loader.Clear();
    panel->UpdateContent(1);
    EXPECT_TRUE(panel->GetBookmarks().empty());
}

TEST_F(ProgramPanel, FindCommentSelectsTheNextBlock)
{
    Load("(a)\n(b)\n;c\nG0 X1\n(d)\n(e)\nG0 X2\n/G0 X3\n");
    panel->SetSelection(-1, Position9());
    // From -1 the search first passes the comment block it starts in, rows 0 to 2, and stops at
    // row 4. The next search passes row 5 and stops at row 7, since a line starting with "/"
    // counts too. After that there is no further block and the selection stays.
    panel->FindComment();
    EXPECT_EQ(panel->GetSelectedLine(), 4);
    panel->FindComment();
    EXPECT_EQ(panel->GetSelectedLine(), 7);
    panel->FindComment();
    EXPECT_EQ(panel->GetSelectedLine(), 7);
}

TEST_F(ProgramPanel, MenusCarryTheCommands)
{
    Load(Lines(3));
    gCommand->Refresh();
    struct Expected
    {
        int id;
        const char* text;
    };
    auto items = [](const juce::PopupMenu& menu) {
        std::vector<std::pair<int, std::string>> out;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            out.emplace_back(it.getItem().itemID, it.getItem().isSeparator ? "-" : it.getItem().text.toStdString());
        return out;
    };
    const auto row = items(Comp_GCode::BuildMenu(true));
    std::vector<int> ids;
    for (const auto& [id, text] : row)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{256, 0, 897, 898, 901, 0, 223, 224, 0, 3, 2}));
    // Entry 2 runs command 897 but shows the names of 879 and 897 joined by a slash.
    EXPECT_EQ(row[2].second, (gCommand->GetItem(879)->name + "/" + gCommand->GetItem(897)->name).toStdString());
    EXPECT_NE(row[2].second.find("Move/To Selected Line"), std::string::npos) << row[2].second;
    const auto own = items(Comp_GCode::BuildMenu(false));
    ids.clear();
    for (const auto& [id, text] : own)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{223, 224, 0, 3, 2}));
    // The states are the table's.
    const juce::PopupMenu menu = Comp_GCode::BuildMenu(true);
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        // Separators carry id 0 and have no command to compare with.
        if (it.getItem().itemID != 0)
        {
            EXPECT_EQ(it.getItem().isEnabled, gCommand->GetItem(it.getItem().itemID)->enabled.load())
                << it.getItem().itemID;
        }
    }
}
} // namespace

namespace
{
TEST_F(ProgramPanel, LongLinesAndOddBytesPaintAndSearch)
{
    // The longest line a program holds, a line of bytes that are no UTF-8,
    // then a tool change.
    std::string text = "G0 X0 Y0\n(" + std::string(262655 - 2, 'x') + ")\n";
    text += "G1 X1 \xff\xfe\x80 Y2 F600\nT2 M6\n";
    LoadProgram(text);
    // Load would assert that the preview pass succeeded, so the program is put in place by hand.
    loader.MarkLoaded();
    panel->UpdateContent(0);
    ASSERT_EQ(panel->getNumRows(), 4);
    // Both searches find row 3, but forward returns the row itself and backward returns the row
    // plus one. Backward also includes the row it starts from.
    EXPECT_EQ(panel->FindToolchangeForward(0), 3);
    EXPECT_EQ(panel->FindToolchangeBackward(3), 4);
    panel->SelectLine(1);
    juce::Image image(juce::Image::ARGB, 260, 20, true);
    {
        juce::Graphics g(image);
        // All four rows are drawn over each other in the same 20 pixel strip. Only row 1 holds a
        // comment, which is what the scan below looks for.
        for (int row = 0; row < 4; ++row)
            panel->paintListBoxItem(row, g, 260, 20, row == 1);
    }
    // The long comment reaches the right edge in the comment colour.
    bool commentNearEdge = false;
    for (int x = 230; x < 258 && !commentNearEdge; ++x)
        for (int y = 0; y < 20 && !commentNearEdge; ++y)
        {
            // The image starts transparent, so the alpha test leaves out unpainted pixels. Glyph
            // edges are blended, hence the search for a single pixel in the full colour.
            const juce::Colour c = image.getPixelAt(x, y);
            commentNearEdge = c.getAlpha() > 200 && c.withAlpha(1.0f) == juce::Colour(gSettings.colorGCodeComment).withAlpha(1.0f);
        }
    EXPECT_TRUE(commentNearEdge);
}

TEST_F(ProgramPanel, PastedLinesFillThePanel)
{
    Comp_MDI& mdi = *panel->GetMDI();
    juce::String text;
    for (int i = 0; i < 1000; ++i)
        text << (i > 0 ? "\r\n" : "") << "G0 X" << i << ",5";
    // The lines go in with CR LF and a decimal comma, and are expected back with LF and a decimal
    // point.
    mdi.SetLineText(text);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return mdi.GetLineCount() == 1000; }, 30)) << mdi.GetLineCount();
    EXPECT_TRUE(mdi.GetLineText().startsWith("G0 X0.5\nG0 X1.5\n"));
    EXPECT_EQ(mdi.getHeight(), 448);
    EXPECT_EQ(panel->GetListBox().getHeight(), 0);
}
} // namespace

// The main layout in the 1150 x 622 main form: toolbars, columns, dividers,
// the 3D view's settling, clicks, hints and button states.

#include "MainFormTestSupport.h"

#include "ui/mainwindow/Layout_Main.h"
#include "ui/panels/Comp_PositionTab.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// Opens the real main form with fixed settings and checks where the layout puts toolbars, columns,
// dividers and the 3D view, then drives it with simulated mouse input. The fixture saves the
// global settings it changes, sets known values and puts the old ones back afterwards. Tests
// change settings or write toolbar files first where the form has to start with them, then call
// Open, which applies the pane visibility and lays out both columns. The 3D view is placed with a
// delay, so tests that look at its bounds wait until nothing is pending.
class Layout : public MainFormTest::FormEnv
{
protected:
    void SetUp() override
    {
        FormEnv::SetUp();
        MakeTable();
        // The order here must match the indexes used in TearDown, because the values are stored
        // without names.
        saved = {gSettings.displayBar1, gSettings.displayBar2, gSettings.displayToolbarSize, gSettings.displayHint,
                 gSettings.displayNumberOfPosRows, gSettings.displayJogPanel};
        gSettings.displayBar1 = 260;
        gSettings.displayBar2 = 260;
        gSettings.displayToolbarSize = 42;
        gSettings.displayHint = 1;
        gSettings.displayNumberOfPosRows = 4;
        gSettings.displayJogPanel = 0;
    }
    void TearDown() override
    {
        // The base class finishes first, and only then do the settings go back to their old
        // values.
        FormEnv::TearDown();
        gSettings.displayBar1 = saved[0];
        gSettings.displayBar2 = saved[1];
        gSettings.displayToolbarSize = saved[2];
        gSettings.displayHint = saved[3];
        gSettings.displayNumberOfPosRows = saved[4];
        gSettings.displayJogPanel = saved[5];
    }
    void Write(const char* name, const std::string& bytes)
    {
        std::ofstream(ProfileFolder() / name, std::ios::binary) << bytes;
    }
    // The form with the panes shown as the main window applies them.
    Layout_Main& Open(int w = 1150, int h = 622, bool pos = true, bool view = true, bool gcode = true)
    {
        OpenForm(w, h);
        Layout_Main& l = *form->GetLayout();
        l.GetPanelManager().SetFirstVisible(pos);
        l.GetRightColumn().GetPanelManager().SetFirstVisible(view);
        l.GetRightColumn().GetPanelManager().SetSecondVisible(gcode);
        // The right column is the second pane of the outer manager and holds two panes of its own.
        // It has to show when either of them does, and it disappears only when both are hidden.
        l.GetPanelManager().SetSecondVisible(view || gcode);
        // The visibility calls are followed by explicit layouts, the inner column first and then
        // the outer one, so that the tests read bounds that match the new flags.
        l.GetRightColumn().Relayout();
        l.Relayout();
        GuiTest::Settle();
        return l;
    }
    // Finds the first item with the given id. The result is null when the id is absent and also
    // when the item is not a button, so callers check it before use.
    static juce::ToolbarButton* Button(juce::Toolbar& t, int itemId)
    {
        for (int i = 0; i < t.getNumItems(); ++i)
            if (t.getItemId(i) == itemId)
                return dynamic_cast<juce::ToolbarButton*>(t.getItemComponent(i));
        return nullptr;
    }
    std::vector<int> saved;
};

TEST_F(Layout, DefaultsInTheForm)
{
    Layout_Main& l = Open();
    ASSERT_EQ(form->GetToolbarCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form->GetToolbar(i), l.GetToolbar(i));
    // One past the last toolbar gives null instead of failing.
    EXPECT_EQ(form->GetToolbar(4), nullptr);
    const int w = l.getWidth();
    EXPECT_EQ(l.GetToolbar(0)->getHeight(), 42);
    EXPECT_EQ(l.GetToolbar(0)->getWidth(), w);
    EXPECT_EQ(l.GetToolbar(1)->getWidth(), 42);
    EXPECT_EQ(l.GetToolbar(1)->getY(), 42);
    EXPECT_FALSE(l.GetToolbar(2)->isShowing()) << "no entries, no bottom toolbar";
    EXPECT_FALSE(l.GetToolbar(3)->isShowing());
    // The column starts after the 42 pixel side toolbar and below the 42 pixel top toolbar. Its
    // height includes one extra pixel because the layout area reaches one pixel below the
    // component.
    EXPECT_EQ(l.GetLeftColumn().getBounds(), juce::Rectangle<int>(42, 42, 260, l.getHeight() + 1 - 42));
    EXPECT_EQ(l.GetBar().getBounds().getX(), 302);
    EXPECT_EQ(l.GetBar().getWidth(), 3);
    Layout_MainRight& right = l.GetRightColumn();
    // The left edges add up: 42 for the toolbar, 260 for the left column and 3 for the bar give
    // 305.
    EXPECT_EQ(right.getX(), 305);
    EXPECT_EQ(right.getWidth(), w - 305);
    ASSERT_NE(gCompGCode, nullptr);
    EXPECT_EQ(gCompGCode->getWidth(), 260);
    // The second divider setting is the width of the G-code pane, measured from the right edge, so
    // the pane keeps its 260 pixels and touches that edge.
    EXPECT_EQ(gCompGCode->getRight(), right.getWidth());
    // 100 ms after the last resize the 3D view ends one pixel inside its pane.
    ASSERT_TRUE(GuiTest::WaitFor([] { return !Layout_MainRight::IsView3DPending(); }, 5));
    const auto pane = right.GetPanelManager().GetFirstRect();
    EXPECT_EQ(right.GetView3D().getBounds(), pane.withTrimmedTop(1).withTrimmedBottom(1));
    EXPECT_TRUE(right.GetView3D().isOpaque());
}

// The right column times the 3D view's placement only while one waits: a
// repaint of the column with the view in place starts no timer; a resize
// does, a repaint after it postpones the placement, which then follows the
// new pane.
TEST_F(Layout, RightColumnTimesThePlacementOnlyWhileOneWaits)
{
    Layout_Main& l = Open();
    Layout_MainRight& right = l.GetRightColumn();
    ASSERT_TRUE(GuiTest::WaitFor([] { return !Layout_MainRight::IsView3DPending(); }, 5));
    juce::Image image(juce::Image::RGB, 10, 10, true);
    // Drawing into a small image lets the test call paint directly, at a known moment, without
    // waiting for the window to repaint.
    juce::Graphics g(image);
    right.paint(g);
    EXPECT_FALSE(right.IsPlacementTimed());

    // Only the width changes, by 20 pixels, which is enough to put the 3D view's placement back
    // into the waiting state.
    right.setSize(right.getWidth() - 20, right.getHeight());
    EXPECT_TRUE(Layout_MainRight::IsView3DPending());
    EXPECT_TRUE(right.IsPlacementTimed());
    right.paint(g);
    EXPECT_TRUE(right.IsPlacementTimed());
    ASSERT_TRUE(GuiTest::WaitFor([] { return !Layout_MainRight::IsView3DPending(); }, 5));
    EXPECT_FALSE(right.IsPlacementTimed());
    // The pane is read again after the wait, since the resize has changed it.
    const auto pane = right.GetPanelManager().GetFirstRect();
    EXPECT_EQ(right.GetView3D().getBounds(), pane.withTrimmedTop(1).withTrimmedBottom(1));
}

TEST_F(Layout, HiddenPanes)
{
    Layout_Main& l = Open(1150, 622, true, false, false);
    EXPECT_FALSE(l.GetRightColumn().isVisible());
    EXPECT_FALSE(l.GetBar().isVisible());
    // With the right column hidden, the left one ignores its 260 pixel setting and takes all the
    // width beside the side toolbar.
    EXPECT_EQ(l.GetLeftColumn().getWidth(), l.getWidth() - 42);
    Layout_Main& l2 = Open(1150, 622, false, true, true);
    // With the left column hidden there is no divider either, so the right column starts directly
    // at the side toolbar.
    EXPECT_EQ(l2.GetRightColumn().getBounds(), juce::Rectangle<int>(42, 42, l2.getWidth() - 42, l2.getHeight() + 1 - 42));
}

TEST_F(Layout, DraggingTheDividersWritesTheSettings)
{
    Layout_Main& l = Open();
    PanelManagerBar& bar = l.GetBar();
    // One pixel inside the 3 pixel bar. The events are given in the layout's coordinates, which
    // stay fixed while the bar moves under the mouse.
    const juce::Point<int> at(bar.getX() + 1, 200);
    GuiTest::MouseDown(l, at);
    GuiTest::MouseDrag(l, at + juce::Point<int>(20, 0));
    GuiTest::MouseDrag(l, at + juce::Point<int>(40, 0));
    GuiTest::MouseUp(l, at + juce::Point<int>(40, 0));
    // The drag covers 40 pixels in two steps, and 260 + 40 gives 300. The setting itself changes,
    // not only the bar on screen.
    EXPECT_EQ(gSettings.displayBar1, 300);
    EXPECT_EQ(l.GetLeftColumn().getWidth(), 300);

    Layout_MainRight& right = l.GetRightColumn();
    auto* rightBar = GuiTest::DirectChild<PanelManagerBar>(right);
    ASSERT_NE(rightBar, nullptr);
    const juce::Point<int> at2(rightBar->getX() + 1, 200);
    GuiTest::MouseDown(right, at2);
    GuiTest::MouseDrag(right, at2 - juce::Point<int>(15, 0));
    GuiTest::MouseDrag(right, at2 - juce::Point<int>(30, 0));
    GuiTest::MouseUp(right, at2 - juce::Point<int>(30, 0));
    // This divider is measured from the right, so a drag to the left makes the pane wider: 260 +
    // 30 gives 290.
    EXPECT_EQ(gSettings.displayBar2, 290);
    EXPECT_EQ(gCompGCode->getWidth(), 290);
}

TEST_F(Layout, ClickingAButtonRunsItsCommand)
{
    // The file has to be in the profile before the form opens, because the bottom toolbar shows
    // only when it has entries.
    Write("BtnBottom.txt", "Machine.Start \"Go\"\nMachine.Stop\n");
    Layout_Main& l = Open();
    juce::Toolbar& bottom = *l.GetToolbar(2);
    ASSERT_TRUE(bottom.isShowing());
    EXPECT_EQ(bottom.getHeight(), 42);
    // The bottom toolbar also uses the extra pixel below the layout.
    EXPECT_EQ(bottom.getBottom(), l.getHeight() + 1);
    EXPECT_EQ(l.GetToolbar(1)->getBottom(), bottom.getY()) << "the side toolbars run between top and bottom";
    // Entries from a file carry a flag in their id, which keeps them apart from built-in buttons
    // for the same command.
    juce::ToolbarButton* go = Button(bottom, 228 | MyToolbarItemFactory::kFileItemFlag);
    ASSERT_NE(go, nullptr);
    // The commands' states apply: the buttons must be enabled to click.
    gCommand->GetItem(228)->enabled = true;
    gCommand->GetItem(229)->enabled = true;
    gCommand->UpdateToolbarButtons();
    // Earlier commands are dropped from the record, so the front entry can only come from the
    // click below.
    MainFormTest::Executed().clear();
    GuiTest::ClickCentre(*go);
    GuiTest::Settle();
    ASSERT_FALSE(MainFormTest::Executed().empty());
    // The flag is gone by the time the command runs: the executed id is the plain 228.
    EXPECT_EQ(MainFormTest::Executed().front(), 228);
}

TEST_F(Layout, ButtonStatesFollowTheCommands)
{
    Layout_Main& l = Open();
    // These two are built-in buttons, so their ids are the command ids without the flag.
    juce::ToolbarButton* start = Button(*l.GetToolbar(0), 228);
    juce::ToolbarButton* mist = Button(*l.GetToolbar(0), 260);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(mist, nullptr);
    gCommand->GetItem(228)->enabled = false;
    gCommand->GetItem(260)->enabled = true;
    gCommand->GetItem(260)->ticked = true;
    // Changing a command item does not reach the buttons by itself in this test. This call carries
    // the enabled and ticked states over.
    gCommand->UpdateToolbarButtons();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(mist->isEnabled());
    EXPECT_TRUE(mist->getToggleState());
    MainFormTest::Executed().clear();
    GuiTest::ClickCentre(*start);
    GuiTest::Settle();
    EXPECT_TRUE(MainFormTest::Executed().empty()) << "a disabled button runs nothing";
}

TEST_F(Layout, OneHintPerButtonUntilAnotherChanges)
{
    Layout_Main& l = Open();
    juce::Toolbar& top = *l.GetToolbar(0);
    juce::ToolbarButton* a = Button(top, 228);
    juce::ToolbarButton* b = Button(top, 229);
    for (int id : {228, 229})
        gCommand->GetItem(id)->enabled = true;
    gCommand->UpdateToolbarButtons();
    auto& bubble = Comp().GetBubble();
    auto hover = [&](juce::Component& c) {
        GuiTest::MouseEvent(c, c.getLocalBounds().getCentre(), juce::ModifierKeys(), 1000);
        GuiTest::Settle();
    };
    // Moves the pointer off the toolbar, so that the next hover enters its button afresh.
    auto away = [&] {
        GuiTest::MouseEvent(l, {600, 400}, juce::ModifierKeys(), 1000);
        GuiTest::Settle();
    };
    hover(*a);
    EXPECT_TRUE(bubble.isVisible());
    // The bubble is hidden by hand, so if it is visible later, a new hint must have been shown.
    bubble.setVisible(false);
    away();
    hover(*a);
    EXPECT_FALSE(bubble.isVisible()) << "the same button again: no second hint";
    away();
    hover(*b);
    EXPECT_TRUE(bubble.isVisible());
    bubble.setVisible(false);
    away();
    gSettings.displayHint = 0;
    // Whatever the last hint still had queued has run: only the hover below
    // could show the bubble again.
    GuiTest::RunLoop(300);
    bubble.setVisible(false);
    // The last hint belonged to the other button, so this hover would bring a new one if hints
    // were still on. That makes the setting the only thing that can hold it back.
    hover(*a);
    EXPECT_FALSE(bubble.isVisible());
}

TEST_F(Layout, ColourSetChangeRerendersTheButtons)
{
    Layout_Main& l = Open();
    juce::Toolbar& top = *l.GetToolbar(0);
    // The old button is gone (a new one may well sit at its address).
    juce::Component::SafePointer<juce::Component> before(top.getItemComponent(2));
    ASSERT_NE(before.getComponent(), nullptr);
    gSettings.displayColorSet = 0;
    l.repaint();
    // The paint that sees the change comes when the window next repaints.
    EXPECT_TRUE(GuiTest::WaitFor([&] { return before.getComponent() == nullptr; }, 5)) << "the buttons were made again";
    EXPECT_NE(top.getItemComponent(2), nullptr);
    // The count includes separators: 16 buttons and 5 separators make 21.
    EXPECT_EQ(top.getNumItems(), 21);
}

TEST_F(Layout, DisplaySettingsRebuildTheJogPad)
{
    Layout_Main& l = Open();
    Layout_MainLeft& left = l.GetLeftColumn();
    EXPECT_FALSE(left.GetJog().isVisible());
    const int stateHeight = left.GetStateTab().getHeight();
    gSettings.displayJogPanel = 1;
    // The flag is set to the opposite of what the pad uses now, so the call below has a real
    // change to act on.
    gSettings.displayJogCrossXY = !left.GetJog().GetCrossXY();
    form->ApplyDisplaySettings();
    EXPECT_EQ(left.GetJog().GetRebuildCount(), 1);
    EXPECT_EQ(left.GetJog().GetCrossXY(), gSettings.displayJogCrossXY != 0);
    EXPECT_TRUE(left.GetJog().isVisible());
    EXPECT_EQ(left.GetJog().getHeight(), 120);
    // The pad's 120 pixels come out of the state tab, and the column as a whole keeps its height.
    EXPECT_EQ(left.GetStateTab().getHeight(), stateHeight - 120);
    form->ApplyDisplaySettings();
    EXPECT_EQ(left.GetJog().GetRebuildCount(), 1) << "unchanged flags: no rebuild";
    gSettings.displayJogCrossXY = 0;
}

// One form size with the divider, toolbar and row settings to try in it.
struct SizeCase
{
    int w, h, bar1, bar2, toolbar, rows;
};

TEST_F(Layout, ExtremeSettingsKeepEverythingInside)
{
    // The bar values lie far below and far above what the form can hold, for example 10000 in a
    // form 640 wide, and they are combined with small and large toolbars and row counts.
    const std::vector<SizeCase> cases = {
        {640, 480, 50, 50, 16, 1},       {640, 480, 10000, 10000, 128, 9}, {2560, 1440, 50, 10000, 16, 9},
        {2560, 1440, 10000, 50, 128, 1}, {640, 480, 260, 260, 128, 9},
    };
    for (const SizeCase& c : cases)
    {
        gSettings.displayBar1 = c.bar1;
        gSettings.displayBar2 = c.bar2;
        gSettings.displayToolbarSize = c.toolbar;
        gSettings.displayNumberOfPosRows = c.rows;
        // The comparison gives 1 for the nine-row cases and 0 for the one-row cases, so the jog
        // pad appears together with the tallest position list.
        gSettings.displayJogPanel = c.rows > 4;
        Layout_Main& l = Open(c.w, c.h);
        l.GetLeftColumn().ApplyDisplaySettings();
        // The 3D view still has its old bounds until the delayed placement has run, and the check
        // would then measure those.
        ASSERT_TRUE(GuiTest::WaitFor([] { return !Layout_MainRight::IsView3DPending(); }, 5));
        // The layout's own parts: its children and the children of the columns.
        std::function<void(juce::Component&)> check = [&](juce::Component& parent) {
            for (juce::Component* child : parent.getChildren())
            {
                if (!child->isVisible())
                    continue;
                const auto r = child->getBounds();
                EXPECT_GE(r.getWidth(), 0);
                EXPECT_GE(r.getHeight(), 0);
                // The layout's own area reaches one pixel below it.
                EXPECT_TRUE(parent.getLocalBounds().withHeight(parent.getHeight() + 1).contains(r))
                    << c.w << "x" << c.h << " " << child->getName() << " " << r.toString() << " in "
                    << parent.getLocalBounds().toString();
            }
        };
        check(l);
        check(l.GetLeftColumn());
        check(l.GetRightColumn());
        // Limiting happens only when the bounds are worked out, so a larger window can use the
        // wanted width again.
        EXPECT_EQ(gSettings.displayBar1, c.bar1) << "the setting keeps its value";
    }
}
} // namespace

// The position rows, pages and tab: the refresh by mode, units and machine
// state, the entries and the commands they run, the menu, the axis button,
// the page and tab layout, and rows or editors that go away.
#include "PanelTestSupport.h"

#include "interp/LineList.h"
#include "preview/GCodeLoader.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_PositionTab.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace PanelTest;

namespace
{
// Expected marker value of a row without a position. NaN is unequal to itself, so the checks go
// through std::isnan instead of a comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Button colours expected at a limit: red at the minimum, crimson at the maximum. They differ so
// that a row mixing up the two ends fails.
const juce::Colour kRed(0xFFFF0000);
const juce::Colour kCrimson(0xFFDC143C);

// Sets the first four axes and leaves the other five at zero, so a test names just the values it
// cares about.
Position9 At(double x, double y, double z, double a = 0.0)
{
    return Position9::FromValues(x, y, z, a, 0.0, 0.0, 0.0, 0.0, 0.0);
}
} // namespace

// Fixture for the position rows. Every test starts from the same limits and the first tab, builds
// its tab through Tab() or by hand, changes settings or machine state, and calls Tick() before it
// reads a row. The settings are globals, so a test that needs other values sets them itself.
class Positions : public PanelEnv
{
protected:
    void SetUp() override
    {
        PanelEnv::SetUp();
        for (int i = 0; i < 9; ++i)
        {
            // The motion and motor limits differ on purpose: a row that checked a motor position
            // against the motion pair would turn red at -100 already, not at -200.
            gSettings.motionLimitNeg[i] = -100.0;
            gSettings.motionLimitPos[i] = 100.0;
            gSettings.motorLimitNeg[i] = -200.0;
            gSettings.motorLimitPos[i] = 200.0;
        }
        // A new tab opens on the page stored here, and a click on a tab writes it back, so it is
        // put to the first page before a test begins.
        gSettings.displayTabPos = 0;
        window = std::make_unique<GuiTest::TestWindow>(400, 300);
    }
    void TearDown() override
    {
        // The tab is a child of the window and goes first.
        tab.reset();
        window.reset();
        // Both globals may point at an object local to a test body. Clearing them here also covers
        // a test that stopped at a failed ASSERT before its own clean-up.
        gGCodeLoader = nullptr;
        gCompGCode = nullptr;
        PanelEnv::TearDown();
    }

    // The tab in the window, showing the page of the mode.
    Comp_PositionTab& Tab(int mode = 1, int width = 260)
    {
        // A second call replaces the earlier tab, so page and row references taken before it no
        // longer hold.
        tab = std::make_unique<Comp_PositionTab>();
        // 44 pixels a row and 33 for the rest: four rows give 209, which holds the 26 pixels of
        // the tab bar and the page's 181.
        tab->setBounds(0, 0, width, 44 * gSettings.displayNumberOfPosRows + 33);
        window->addAndMakeVisible(*tab);
        // Modes count from 1 and tab indexes from 0: 1 work, 2 machine, 3 motors, 4 G-code.
        tab->setCurrentTabIndex(mode - 1);
        GuiTest::Settle();
        return *tab;
    }
    // The cast is unchecked and relies on the tab's pages being Comp_PositionPanels. The tab must
    // exist.
    Comp_PositionPanels& Page(int mode) { return *static_cast<Comp_PositionPanels*>(tab->GetPage(mode - 1)); }
    // The second argument is the axis number, not the place on the page; the two differ once
    // displayAxisOrder is changed.
    Comp_PositionPanel& Row(int mode, int axis) { return Page(mode).GetRow(axis); }
    void Tick()
    {
        // Runs one refresh round by hand, so a test decides exactly when the rows read the state.
        gUIStateManager.OnTick();
    }

    // A G92 offset of the X axis.
    static void SetWorkOffsetX(double x)
    {
        // The rows read the offset under this same lock, so it is written under it too.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.state.modal.workOffset.x = x;
    }

    std::unique_ptr<GuiTest::TestWindow> window;
    std::unique_ptr<Comp_PositionTab> tab;
};

// Runs the rows through a table of pages, units and positions, checking text, colours and marker
// together. Machine and motor positions are given different values in the cases, so a row that
// reads the wrong source shows the wrong number.
TEST_F(Positions, RefreshByModeUnitsAndState)
{
    struct Case
    {
        const char* name;
        int mode, axis, units;
        Position9 machine, motors;
        const char* text;
        int role;
        juce::Colour button;   // transparent: the text role 12
        bool marker;
        double markerValue;
    };
    // Stands for "no limit colour" in the table; the comparison below replaces it with the theme's
    // colour for role 12.
    const juce::Colour theme = juce::Colours::transparentBlack;
    // A lambda called on the spot, so that the constant can be filled through SetUnset() and still
    // be const.
    const Position9 unset = [] {
        Position9 p;
        p.SetUnset();
        return p;
    }();
    // With the offset of 10, work X at 15 shows 5.000, and at 35.4 in inches (35.4 - 10) / 25.4 =
    // 1.000. The marker keeps the machine value in millimetres, 15.0 and 35.4. A rotary axis is
    // not converted. Limits are inclusive: 100 is crimson while 99.999 is not, and 1e12, far past
    // the maximum, stays crimson.
    const Case cases[] = {
        {"work X", 1, 0, 0, At(15, 2, 3), At(1, 1, 1), "5.000", 13, theme, true, 15.0},
        {"work X in inches", 1, 0, 1, At(35.4, 2, 3), At(1, 1, 1), "1.000", 13, theme, true, 35.4},
        {"work A in inches stays degrees", 1, 3, 1, At(0, 0, 0, 90), At(1, 1, 1), "90.000", 13, theme, true, 90.0},
        {"machine Y", 2, 1, 0, At(1, -2.5, 3), At(7, 7, 7), "-2.500", 14, theme, true, -2.5},
        {"machine Y in inches", 2, 1, 1, At(1, 25.4, 3), At(7, 7, 7), "1.000", 14, theme, true, 25.4},
        {"machine at the minimum", 2, 0, 0, At(-100, 0, 0), At(0, 0, 0), "-100.000", 14, kRed, true, -100.0},
        {"machine at the maximum", 2, 0, 0, At(100, 0, 0), At(0, 0, 0), "100.000", 14, kCrimson, true, 100.0},
        {"just inside", 2, 0, 0, At(99.999, 0, 0), At(0, 0, 0), "99.999", 14, theme, true, 99.999},
        {"motors Z", 3, 2, 0, At(0, 0, 0), At(0, 0, 12.25), "12.250", 15, theme, true, 12.25},
        {"motors at their minimum", 3, 2, 0, At(0, 0, 0), At(0, 0, -200), "-200.000", 15, kRed, true, -200.0},
        {"no position yet", 2, 0, 0, unset, unset, "---", 14, theme, true, kNaN},
        {"very large", 2, 0, 0, At(1e12, 0, 0), At(0, 0, 0), "1000000000000.000", 14, kCrimson, true, 1e12},
    };
    Tab();
    // Stays in force for the whole table. The machine page must not apply it, which is why X at
    // -100 is expected as "-100.000" there.
    SetWorkOffsetX(10.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gSettings.units = c.units;
        tab->setCurrentTabIndex(c.mode - 1);
        // The page has to be showing before the tick, because rows on a hidden page are not
        // refreshed.
        GuiTest::Settle();
        SetMachine(c.machine, &c.motors);
        Tick();
        Comp_PositionPanel& row = Row(c.mode, c.axis);
        EXPECT_EQ(row.GetValueLabel().getText(), juce::String(c.text));
        EXPECT_EQ(row.GetTextColour(), GetUIColour(c.role));
        EXPECT_EQ(row.GetButtonColour(), c.button == theme ? GetUIColour(12) : c.button);
        EXPECT_EQ(row.IsMarkerShown(), c.marker);
        // EXPECT_DOUBLE_EQ fails for two NaN values, so the unset position needs its own check.
        if (std::isnan(c.markerValue))
            EXPECT_TRUE(std::isnan(row.GetMarkerValue()));
        else
            EXPECT_DOUBLE_EQ(row.GetMarkerValue(), c.markerValue);
    }
}

// Covers limit pairs that leave no proper range. Equal limits count as no limit, so 5 and -50 both
// keep the theme colour against 5 and 5. With 10 and -10 the position 0 is past both ends, and red
// shows that the minimum wins.
TEST_F(Positions, LimitColoursWithEqualOrInvertedLimits)
{
    Tab(2);
    struct Case
    {
        double minimum, maximum, position;
        juce::Colour button;
    };
    const Case cases[] = {
        {5.0, 5.0, 5.0, GetUIColour(12)},   {5.0, 5.0, -50.0, GetUIColour(12)},
        {-10.0, 10.0, -10.0, kRed},         {-10.0, 10.0, 10.0, kCrimson},
        {10.0, -10.0, 0.0, kRed},           {-10.0, 10.0, 0.0, GetUIColour(12)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.minimum) + " " + std::to_string(c.maximum) + " " +
                     std::to_string(c.position));
        gSettings.motionLimitNeg[0] = c.minimum;
        gSettings.motionLimitPos[0] = c.maximum;
        SetMachine(At(c.position, 0, 0));
        Tick();
        EXPECT_EQ(Row(2, 0).GetButtonColour(), c.button);
        // Compares two truth values: the marker area must be empty exactly when the maximum is not
        // more than 0.0001 above the minimum.
        EXPECT_TRUE(Row(2, 0).GetMarkerArea().isEmpty() == !(c.maximum > c.minimum + 0.0001));
    }
}

// The G-code page takes its position from the listing's selection. The marker needs a loaded
// preview for its range, so the same row is checked first without a loader and then with one.
TEST_F(Positions, GCodePageWithAndWithoutPreview)
{
    Comp_GCode listing;
    gCompGCode = &listing;
    // Y is 25.4 so that the later switch to inches gives exactly 1.000.
    listing.SetSelection(3, At(4.0, 25.4, -1.0));
    Tab(4);
    Tick();
    EXPECT_EQ(Row(4, 0).GetValueLabel().getText(), "4.000");
    EXPECT_FALSE(Row(4, 0).IsMarkerShown());
    EXPECT_EQ(Row(4, 0).GetTextColour(), GetUIColour(16));

    const char* text = "G1 X-2 Y10 F100\nG1 X8 Y50.8\n";
    // The order matters: the old program is cleared, the text loaded and the index built before
    // the loader makes its pass over the program.
    gProgram.Clear();
    gProgram.LoadFromMemory(text, static_cast<int>(std::strlen(text)));
    gProgram.BuildIndex();
    GCode_Loader loader;
    gGCodeLoader = &loader;
    loader.RunPass();
    // The pass has ended when RunPass returns, so its result is checked without waiting. The
    // extents used below mean nothing unless it succeeded.
    ASSERT_EQ(loader.GetEndState(), 1) << loader.GetErrorText();
    ASSERT_TRUE(loader.IsLoaded());
    gSettings.units = 1;
    Tick();
    Comp_PositionPanel& y = Row(4, 1);
    EXPECT_EQ(y.GetValueLabel().getText(), "1.000");
    EXPECT_TRUE(y.IsMarkerShown());
    // The marker value is in inches here, unlike on the work and machine pages, where it stays in
    // millimetres. Its ends are therefore divided by 25.4 as well.
    EXPECT_DOUBLE_EQ(y.GetMarkerValue(), 1.0);
    // Compared with the loader's own extents rather than fixed numbers, so this checks the row's
    // conversion and not how the preview measures a program.
    EXPECT_NEAR(y.GetMarkerMin(), loader.GetFeedExtentsMin().axis[1] / 25.4, 1e-12);
    EXPECT_NEAR(y.GetMarkerMax(), loader.GetFeedExtentsMax().axis[1] / 25.4, 1e-12);
    EXPECT_EQ(y.GetButtonColour(), GetUIColour(12));
    // The loader is a local and is destroyed at the end of the body, before TearDown runs, so the
    // global must let go of it here.
    gGCodeLoader = nullptr;
}

// A row built with a mode outside 1 to 4 falls back to zero, without marker, limit colour or value
// command.
TEST_F(Positions, AnotherModeShowsZero)
{
    Comp_PositionPanel row(0, 7);
    row.setBounds(0, 0, 240, 44);
    window->addAndMakeVisible(row);
    SetMachine(At(5, 5, 5));
    // Starts from another colour, so that finding role 12 afterwards proves Refresh() set it.
    row.SetTextColour(GetUIColour(14));
    row.Refresh();
    EXPECT_EQ(row.GetValueLabel().getText(), "0.000");
    EXPECT_FALSE(row.IsMarkerShown());
    EXPECT_EQ(row.GetTextColour(), GetUIColour(12));
    // Command 0 means that the row has no value to enter.
    EXPECT_EQ(row.GetValueCommand(), 0);
    // The row is a local while the window lives on until TearDown, so it is taken out first.
    window->removeChildComponent(&row);
}

// A tick must not wait for a lock held elsewhere: the rows keep the text they have and catch up on
// a later tick. The machine state and the interpreter are blocked in turn, as a work position
// needs both.
TEST_F(Positions, RowsKeepTheirLastCopyWhileTheLocksAreBusy)
{
    Tab(1);
    SetMachine(At(1, 0, 0));
    Tick();
    ASSERT_EQ(Row(1, 0).GetValueLabel().getText(), "1.000");

    // Another thread holds the machine state's lock and moves the machine.
    std::atomic<int> step{0};
    // The lock has to be held by another thread for the tick on this one to find it taken. Step 1
    // says it is held; step 2 lets it go.
    std::thread holder([&] {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.machinePosition = At(2, 0, 0);
        step = 1;
        while (step.load() != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(EngineTest::WaitFor([&] { return step.load() == 1; }));
    // The position is already 2 but the lock is still held. A tick that waited would hang, because
    // step 2 is set after it returns.
    Tick();
    EXPECT_EQ(Row(1, 0).GetValueLabel().getText(), "1.000") << "the last copy while the state is busy";
    step = 2;
    holder.join();
    Tick();
    EXPECT_EQ(Row(1, 0).GetValueLabel().getText(), "2.000");

    // The interpreter busy: the work position stays as it was.
    std::atomic<int> interp{0};
    std::thread busy([&] {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        interp = 1;
        while (interp.load() != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(EngineTest::WaitFor([&] { return interp.load() == 1; }));
    // The machine state is free now and moves to 3. Without the interpreter's offset no work
    // position can be formed, so the row stays at 2.000.
    SetMachine(At(3, 0, 0));
    Tick();
    EXPECT_EQ(Row(1, 0).GetValueLabel().getText(), "2.000");
    interp = 2;
    busy.join();
    Tick();
    EXPECT_EQ(Row(1, 0).GetValueLabel().getText(), "3.000");
}

// Rows on a page that is not showing are skipped, and a second tick with nothing changed leaves
// the text alone.
TEST_F(Positions, HiddenRowsAndNothingChangedDoNothing)
{
    Tab(1);
    SetMachine(At(1, 2, 3));
    Tick();
    // The machine page is not showing: its rows keep their first state.
    EXPECT_EQ(Row(2, 0).GetValueLabel().getText(), "---");
    const juce::String before = Row(1, 0).GetValueLabel().getText();
    Tick();
    EXPECT_EQ(Row(1, 0).GetValueLabel().getText(), before);
}

// The entries as typed into the editor the double click opens, and the
// command record the handler saw.
TEST_F(Positions, Entries)
{
    // The eval column goes to displayDoEval, which decides whether an expression is accepted. The
    // value column is what the command must carry and counts only where runs is true.
    struct Case
    {
        const char* name;
        int mode, axis, units, eval;
        const char* text;
        bool runs;
        double value;
    };
    // Kept in a named string because the table stores just the pointer from c_str().
    const std::string forty = "1234567890123456789012345678901234567890";
    // Decimals are cut, not rounded: 123.456789 gives 123.4567, where rounding would give
    // 123.4568. The larger 250000.123456 passes whole. In inches a linear 1 becomes 25.4 while a
    // rotary 90 stays 90. A comma inside an expression is a decimal point, so 2*3,5 is 2*3.5 = 7.
    // Results that are not finite, such as 1/0, are refused.
    const Case cases[] = {
        {"plain", 1, 0, 0, 0, "12.5", true, 12.5},
        {"machine page", 2, 1, 0, 0, "-3", true, -3.0},
        {"cut to four decimals", 1, 0, 0, 0, "123.456789", true, 123.4567},
        {"cut toward zero", 1, 0, 0, 0, "-0.00005", true, 0.0},
        {"large passed unchanged", 1, 0, 0, 0, "250000.123456", true, 250000.123456},
        {"forty digits", 2, 0, 0, 0, forty.c_str(), true, 1234567890123456789012345678901234567890.0},
        {"inches on a linear axis", 1, 0, 1, 0, "1", true, 25.4},
        {"inches on a rotary axis", 1, 3, 1, 0, "90", true, 90.0},
        {"expression", 1, 2, 0, 1, "2*3", true, 6.0},
        {"empty runs nothing", 1, 0, 0, 0, "", false, 0.0},
        {"a sign alone", 1, 0, 0, 0, "-", false, 0.0},
        {"a point alone", 1, 0, 0, 0, ".", false, 0.0},
        {"an empty expression", 1, 0, 0, 1, "", false, 0.0},
        {"division by zero", 1, 0, 0, 1, "1/0", false, 0.0},
        {"not finite", 1, 0, 0, 1, "1e400", false, 0.0},
        {"no expression", 1, 0, 0, 1, "(1+", false, 0.0},
        {"exponent read whole", 1, 0, 0, 0, "1e5", true, 100000.0},
        {"exponent with expressions", 1, 0, 0, 1, "2.5e-1", true, 0.25},
        {"a word", 1, 0, 0, 0, "abc", false, 0.0},
        {"a word with expressions", 1, 0, 0, 1, "abc", false, 0.0},
        {"trailing letters", 1, 0, 0, 0, "12abc", false, 0.0},
        {"an expression without expressions", 1, 0, 0, 0, "2*3", false, 0.0},
        {"decimal comma in an expression", 1, 0, 0, 1, "2*3,5", true, 7.0},
    };
    Tab();
    SetMachine(At(0, 0, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gSettings.units = c.units;
        gSettings.displayDoEval = c.eval;
        tab->setCurrentTabIndex(c.mode - 1);
        GuiTest::Settle();
        // Brings the row's text up to date with this case's page and units before the editor takes
        // it over.
        Tick();
        Comp_PositionPanel& row = Row(c.mode, c.axis);
        row.OpenEditor(row.GetValueCommand());
        Comp_Panel_Editor* editor = nullptr;
        // The editor is a window of its own and may appear after OpenEditor returns, so it is
        // polled for. The lambda also stores the pointer that the steps below use.
        ASSERT_TRUE(GuiTest::WaitFor([&] { return (editor = GuiTest::FindOnDesktop<Comp_Panel_Editor>()) != nullptr; }));
        // The text the editor opened with, which a refused entry must bring back.
        const juce::String before = editor->GetText();
        // The text as the field would hold it (typing is the editor test's).
        editor->GetEntry().setText(juce::String(c.text), false);
        // Emptied just before the return key, so that whatever is recorded afterwards comes from
        // this entry.
        Seen().clear();
        // The key is sent to the window's peer, which passes it to the focused component; without
        // the focus the entry field would not get it.
        editor->GetEntry().grabKeyboardFocus();
        juce::ComponentPeer* peer = editor->getPeer();
        ASSERT_NE(peer, nullptr);
        GuiTest::Key(*peer, juce::KeyPress(juce::KeyPress::returnKey));
        if (!c.runs)
        {
            // Refused: the editor stays with the shown value back and says
            // why; nothing runs.
            GuiTest::Settle();
            ASSERT_EQ(GuiTest::FindOnDesktop<Comp_Panel_Editor>(), editor);
            EXPECT_TRUE(editor->IsRefusalShown());
            EXPECT_EQ(editor->GetText(), before);
            EXPECT_TRUE(Seen().empty());
            // Closed and waited for, or the next case would find this editor instead of its own.
            CloseCallOuts();
            ASSERT_TRUE(GuiTest::WaitFor([] { return GuiTest::FindOnDesktop<Comp_Panel_Editor>() == nullptr; }));
            continue;
        }
        ASSERT_TRUE(GuiTest::WaitFor([] { return GuiTest::FindOnDesktop<Comp_Panel_Editor>() == nullptr; }))
            << "the editor closes after a value";
        ASSERT_EQ(Seen().size(), 1u);
        // The work page sends 926 and the machine page 905, each with the axis and a value already
        // converted to millimetres for a linear axis.
        EXPECT_EQ(Seen()[0].id, c.mode == 1 ? 926 : 905);
        EXPECT_TRUE(Seen()[0].hasArg);
        EXPECT_EQ(Seen()[0].axis, c.axis);
        EXPECT_DOUBLE_EQ(Seen()[0].value, c.value);
    }
}

// Covers the double click with the command switched off and on, and what the editor shows when it
// opens: value, row and axis letter. The axes are swapped so that axis number and row number
// cannot be confused.
TEST_F(Positions, DoubleClickOnlyWhileEnabled)
{
    Tab(1);
    gSettings.displayAxisOrder[0] = 1;   // Y in the first row, X in the second
    gSettings.displayAxisOrder[1] = 0;
    // The axis order takes effect at layout, so tab and page are laid out again by hand after the
    // change.
    tab->resized();
    Page(1).resized();
    SetMachine(At(0, 7, 0));
    Tick();
    Comp_PositionPanel& y = Row(1, 1);
    ASSERT_EQ(y.GetRow(), 0);
    CommandItem* item = gCommand->GetItem(926);
    // The double click tests this flag. OpenEditor does not, which is why the menu test can open
    // an editor for the same command while it is disabled.
    item->enabled = false;
    GuiTest::DoubleClick(y.GetValueLabel(), {150, 30});
    GuiTest::Settle();
    EXPECT_EQ(GuiTest::FindOnDesktop<Comp_Panel_Editor>(), nullptr);
    item->enabled = true;
    GuiTest::DoubleClick(y.GetValueLabel(), {150, 30});
    Comp_Panel_Editor* editor = nullptr;
    ASSERT_TRUE(GuiTest::WaitFor([&] { return (editor = GuiTest::FindOnDesktop<Comp_Panel_Editor>()) != nullptr; }));
    EXPECT_EQ(editor->GetText(), "7.000");
    // This is the row on the page, 0, and not the axis number, which is 1 for Y.
    EXPECT_EQ(editor->GetAxisRow(), 0);
    EXPECT_TRUE(editor->GetCaption().startsWith("Y - "));
    CloseCallOuts();

    // Not on the motors and G-code pages; an unset position opens empty.
    for (int mode : {3, 4})
        EXPECT_EQ(Row(mode, 0).GetValueCommand(), 0);
    SetMachine([] {
        Position9 p;
        p.SetUnset();
        return p;
    }());
    Tick();
    // The row shows "---" for an unset position, but the editor must start empty rather than offer
    // that text as a value.
    Row(1, 1).OpenEditor(926);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return (editor = GuiTest::FindOnDesktop<Comp_Panel_Editor>()) != nullptr; }));
    EXPECT_EQ(editor->GetText(), "");
}

// Checks first what BuildMenu() puts in for each page and then what MenuResult() does with an
// answer, without opening a real menu.
TEST_F(Positions, MenuItemsTextsAndStates)
{
    Tab(1);
    Command& cmd = *gCommand;
    // The states are mixed within each menu, so an entry that took its flag from its neighbour
    // would be noticed.
    cmd.GetItem(927)->enabled = true;
    cmd.GetItem(926)->enabled = false;
    cmd.GetItem(947)->enabled = true;
    cmd.GetItem(906)->enabled = false;
    cmd.GetItem(905)->enabled = true;
    cmd.GetItem(947)->ticked = true;
    struct Entry
    {
        int id;   // 0: a separator
        int group;
    };
    const std::vector<Entry> work = {{927, 923}, {926, 923}, {0, 0}, {947, 943}};
    const std::vector<Entry> machinePage = {{906, 902}, {905, 902}};
    const std::vector<Entry> none;
    const std::pair<int, const std::vector<Entry>*> pages[] = {{1, &work}, {2, &machinePage}, {3, &none}, {4, &none}};
    for (const auto& [mode, expected] : pages)
    {
        SCOPED_TRACE(mode);
        // The iterator walks this object, so the menu is held in a local that outlives it.
        const juce::PopupMenu menu = Row(mode, 2).BuildMenu();
        juce::PopupMenu::MenuItemIterator it(menu);
        size_t i = 0;
        while (it.next())
        {
            // Stops the test before an extra entry would index past the expected list.
            ASSERT_LT(i, expected->size());
            const juce::PopupMenu::Item& item = it.getItem();
            const Entry& e = (*expected)[i++];
            if (e.id == 0)
            {
                EXPECT_TRUE(item.isSeparator);
                continue;
            }
            EXPECT_EQ(item.itemID, e.id);
            EXPECT_EQ(item.text, cmd.GetItem(e.group)->name + "/" + cmd.GetItem(e.id)->name);
            EXPECT_EQ(item.isEnabled, cmd.GetItem(e.id)->enabled.load());
            EXPECT_EQ(item.isTicked, cmd.GetItem(e.id)->ticked.load());
            EXPECT_EQ(item.shortcutKeyDescription, cmd.GetItem(e.id)->shortcutText);
        }
        // Catches entries that are too few; for the motors and G-code pages it also proves the
        // menu empty.
        EXPECT_EQ(i, expected->size());
    }

    // What the entries do.
    struct Result
    {
        int mode, result;
        int ran;       // the command run; 0 none
        bool editor;   // the value editor opens
    };
    // 927, 947 and 906 run at once, while 926 and 905 open the editor and run nothing yet. 0 is
    // what a dismissed menu returns, and 123 matches no entry. 906 and 926 are disabled above and
    // still act, so MenuResult() takes the answer as given; the menu carries the enabled state.
    const Result results[] = {
        {1, 927, 927, false}, {1, 947, 947, false}, {2, 906, 906, false}, {1, 926, 0, true},
        {2, 905, 0, true},    {1, 0, 0, false},     {1, 123, 0, false},
    };
    for (const Result& r : results)
    {
        SCOPED_TRACE(r.result);
        Seen().clear();
        Row(r.mode, 2).MenuResult(r.result);
        GuiTest::Settle();
        if (r.ran != 0)
        {
            ASSERT_EQ(Seen().size(), 1u);
            EXPECT_EQ(Seen()[0].id, r.ran);
            EXPECT_EQ(Seen()[0].axis, 2);
        }
        else
            EXPECT_TRUE(Seen().empty());
        Comp_Panel_Editor* editor = GuiTest::FindOnDesktop<Comp_Panel_Editor>();
        EXPECT_EQ(editor != nullptr, r.editor);
        if (editor != nullptr)
        {
            EXPECT_EQ(editor->GetCommandId(), r.result) << "opened without the enabled test";
        }
        // Leaves no editor behind for the next result, which may expect none.
        CloseCallOuts();
    }
}

TEST_F(Positions, RightClickShowsTheMenuAndAGoneRowIgnoresIt)
{
    Tab(1);
    GuiTest::Click(Row(1, 0).GetValueLabel(), {100, 20}, juce::ModifierKeys::rightButtonModifier);
    GuiTest::Settle();
    // Returns true only if a menu was open, which proves that the right click brought one up.
    EXPECT_EQ(juce::PopupMenu::dismissAllActiveMenus(), true);
    GuiTest::Click(Row(1, 0).GetValueLabel(), {100, 20}, juce::ModifierKeys::rightButtonModifier);
    GuiTest::Settle();
    tab.reset();   // the rows go before the menu answers
    Seen().clear();
    // Dismissing makes the open menu deliver its answer now that the rows are destroyed. The
    // settle after it lets the callback run, and it must neither touch a row nor run a command.
    juce::PopupMenu::dismissAllActiveMenus();
    GuiTest::Settle();
    EXPECT_TRUE(Seen().empty());
}

// A click on the axis button runs a command only when the setting of its own page is 1. The work
// page ignores the machine setting and the reverse, 2 does nothing on the work page, and the
// motors and G-code pages do not react.
TEST_F(Positions, AxisButtonModes)
{
    struct Case
    {
        int mode, workMode, machineMode;
        int ran;
    };
    const Case cases[] = {
        {1, 1, 0, 927}, {1, 0, 1, 0}, {1, 2, 1, 0}, {2, 0, 1, 906},
        {2, 1, 0, 0},   {3, 1, 1, 0}, {4, 1, 1, 0},
    };
    Tab();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.workMode) + " " + std::to_string(c.machineMode));
        // Changed while the tab already exists, so the button has to read the setting at the click
        // and not at construction.
        gSettings.displayWorkPosBtnMode = c.workMode;
        gSettings.displayMachinePosBtnMode = c.machineMode;
        tab->setCurrentTabIndex(c.mode - 1);
        GuiTest::Settle();
        Seen().clear();
        // Axis 1 is used so that a record with the axis left at 0 would fail.
        GuiTest::ClickCentre(Row(c.mode, 1).GetButton());
        GuiTest::Settle();
        if (c.ran == 0)
            EXPECT_TRUE(Seen().empty());
        else
        {
            ASSERT_EQ(Seen().size(), 1u);
            EXPECT_EQ(Seen()[0].id, c.ran);
            EXPECT_EQ(Seen()[0].axis, 1);
        }
    }
}

// Checks where the rows land for different counts and axis orders. Each place in the order owns a
// slice of 44 pixels, whether or not a row fills it.
TEST_F(Positions, PageLayout)
{
    struct Case
    {
        const char* name;
        int rows;
        std::vector<int> order;
        std::vector<std::pair<int, int>> shown;   // axis, top
    };
    // In "gaps", -1 and 9 name no axis and their slices stay blank, so axis 2 in place 3 sits at 3
    // * 44 = 132. In the duplicate case axis 0 stands in places 0 and 2 and ends at 88, leaving
    // the first slice blank. Entries past the row count are ignored.
    const Case cases[] = {
        {"four rows", 4, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {{0, 0}, {1, 44}, {2, 88}, {3, 132}}},
        {"one row", 1, {2, 1, 0, 3, 4, 5, 6, 7, 8}, {{2, 0}}},
        {"nine rows", 9, {0, 1, 2, 3, 4, 5, 6, 7, 8},
         {{0, 0}, {1, 44}, {2, 88}, {3, 132}, {4, 176}, {5, 220}, {6, 264}, {7, 308}, {8, 352}}},
        {"gaps", 4, {0, -1, 9, 2, 4, 5, 6, 7, 8}, {{0, 0}, {2, 132}}},
        {"a duplicate takes the later slice", 4, {0, 1, 0, 2, 4, 5, 6, 7, 8}, {{0, 88}, {1, 44}, {2, 132}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gSettings.displayNumberOfPosRows = c.rows;
        for (int i = 0; i < 9; ++i)
            gSettings.displayAxisOrder[i] = c.order[static_cast<size_t>(i)];
        Tab(1);
        // Five pixels more than the rows take: 181 for four rows. The pages that are not showing
        // must have the same size.
        const int pageHeight = c.rows * 44 + 5;
        for (int m = 1; m <= 4; ++m)
        {
            EXPECT_EQ(Page(m).getWidth(), 260);
            EXPECT_EQ(Page(m).getHeight(), pageHeight);
        }
        for (int a = 0; a < 9; ++a)
        {
            Comp_PositionPanel& r = Row(1, a);
            const auto it = std::find_if(c.shown.begin(), c.shown.end(), [a](auto s) { return s.first == a; });
            EXPECT_EQ(r.isVisible(), it != c.shown.end()) << a;
            if (it == c.shown.end())
            {
                // -1 marks an axis without a place on the page.
                EXPECT_EQ(r.GetRow(), -1);
                continue;
            }
            EXPECT_EQ(r.getBounds(), juce::Rectangle<int>(2, it->second, 240, 44)) << a;
            // Reads the order back through the row's place. For a duplicated axis either place
            // satisfies this; the bounds above decide which one was taken.
            EXPECT_EQ(c.order[static_cast<size_t>(r.GetRow())], a);
        }
        tab.reset();
    }
    gSettings.displayNumberOfPosRows = 4;
    for (int i = 0; i < 9; ++i)
        gSettings.displayAxisOrder[i] = i;
    Tab(1);
    EXPECT_EQ(Page(1).getHeight(), 181);
    EXPECT_EQ(tab->getTabBarDepth(), 26);
    EXPECT_EQ(tab->getNumTabs(), 4);
    const char* names[4] = {"Work", "Machine", "Motors", "GCode"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tab->getTabNames()[i], names[i]);
}

TEST_F(Positions, TabPositionIsKept)
{
    // The tab is built by hand here, because Tab() selects a page itself and would hide the one
    // restored from the setting.
    gSettings.displayTabPos = 2;
    tab = std::make_unique<Comp_PositionTab>();
    EXPECT_EQ(tab->getCurrentTabIndex(), 2);
    tab->setBounds(0, 0, 260, 209);
    window->addAndMakeVisible(*tab);
    GuiTest::Settle();
    juce::TabBarButton* machineTab = tab->getTabbedButtonBar().getTabButton(1);
    GuiTest::ClickCentre(*machineTab);
    GuiTest::Settle();
    EXPECT_EQ(tab->getCurrentTabIndex(), 1);
    // The click must reach the setting as well as the page, since the next tab built reads it.
    EXPECT_EQ(gSettings.displayTabPos, 1);
    tab.reset();
    gSettings.displayTabPos = 3;
    tab = std::make_unique<Comp_PositionTab>();
    EXPECT_EQ(tab->getCurrentTabIndex(), 3);
}

// The editor is a window of its own and can outlive the row that opened it. Its answer must then
// be dropped.
TEST_F(Positions, AnEditorWhoseRowIsGoneRunsNothing)
{
    Tab(1);
    Row(1, 0).OpenEditor(926);
    Comp_Panel_Editor* editor = nullptr;
    ASSERT_TRUE(GuiTest::WaitFor([&] { return (editor = GuiTest::FindOnDesktop<Comp_Panel_Editor>()) != nullptr; }));
    // A valid entry, so that nothing but the lost row can keep the command from running.
    editor->GetEntry().setText("5", false);
    tab.reset();
    Seen().clear();
    editor->GetEntry().grabKeyboardFocus();
    GuiTest::Key(*editor->getPeer(), juce::KeyPress(juce::KeyPress::returnKey));
    GuiTest::Settle();
    EXPECT_TRUE(Seen().empty());
}

// The limit colours must look the same on screen in all four colour sets. X sits at its minimum
// and Y at its maximum.
TEST_F(Positions, ColourSetPictures)
{
    Tab(2);
    gSettings.motionLimitNeg[0] = -10;
    gSettings.motionLimitPos[0] = 10;
    gSettings.motionLimitNeg[1] = -10;
    gSettings.motionLimitPos[1] = 10;
    SetMachine([] {
        Position9 p = At(-10, 10, 0);
        // One axis without a number must show "---" and leave the other rows working.
        p.z = std::numeric_limits<double>::quiet_NaN();
        return p;
    }());
    for (int set = 0; set < 4; ++set)
    {
        gSettings.displayColorSet = set;
        Tick();
        tab->repaint();
        GuiTest::Settle();
        // The X row's marker at the left end in red, Y's at the right in
        // crimson, once the X server shows the repainted tab.
        Comp_PositionPanel& x = Row(2, 0);
        Comp_PositionPanel& y = Row(2, 1);
        const auto at = [&](const juce::Image& shot, Comp_PositionPanel& r) {
            // The picture is of the whole tab, so the centre of the marker is converted from the
            // row's coordinates to the tab's.
            const auto p = tab->getLocalPoint(&r, r.GetMarkerArea().getCentre().toInt());
            return shot.getPixelAt(p.x, p.y);
        };
        EXPECT_TRUE(GuiTest::WaitFor(
            [&] {
                const juce::Image shot = GuiTest::GrabComponent(*tab);
                // The picture is checked first, so no pixel is read from a grab that failed; the
                // wait then tries again with a new one.
                return shot.isValid() && GuiTest::ColourNear(at(shot, x), kRed, 8) &&
                       GuiTest::ColourNear(at(shot, y), kCrimson, 8);
            },
            5))
            << set;
        KeepPicture(*tab, "positions");
        EXPECT_EQ(Row(2, 2).GetValueLabel().getText(), "---");
    }
}

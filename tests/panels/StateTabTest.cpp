// The state tab: its pages and tabs from the profile's state files, the
// scroll positions of the user pages, the IO rows on the simulated
// controller, the feed and spindle panels with their overrides, and the
// speed page's code rows.
#include "PanelTestSupport.h"

#include "controller/ControllerSim.h"
#include "core/RelaxedAtomic.h"
#include "ui/panels/Comp_StateTab.h"

#include <cmath>
#include <fstream>
#include <map>

using namespace PanelTest;

namespace
{
// Opaque ARGB values the lamps are compared with: a set bit, a clear bit, and an output driven by
// PWM. They are fixed values, while a lamp without a valid status takes its colour from
// GetUIColour(9) and so follows the colour set.
const juce::Colour kOn(0xFF00FF7F), kOff(0xFFB22222), kPWM(0xFF1E90FF);

// A page's entries as one line: kinds with their sources, decimals and
// captions, "gap" for a gap.
std::string Describe(const Comp_StateParams& page)
{
    std::string out;
    for (int i = 0; i < page.GetEntryCount(); ++i)
    {
        if (!out.empty())
            out += " | ";
        Comp_Base* e = page.GetEntry(i);
        // Finishes the text the caller began: the caller writes "named(" and the source, this adds
        // ",3,RPM:)" with the closing bracket. Captions and decimals therefore read alike for the
        // three kinds that carry a value.
        auto value = [](Comp_BaseValue& v) {
            return "," + std::to_string(v.GetDecimals()) + "," + v.GetName().toStdString() + ")";
        };
        // The null test has to come first. A gap is stored as a null entry, and dynamic_cast on
        // null gives null again, so a gap would otherwise fall through the whole chain and be
        // printed as "?".
        if (e == nullptr)
            out += "gap";
        else if (auto* n = dynamic_cast<Comp_ValueNamed*>(e))
            out += "named(" + n->GetParamName() + value(*n);
        else if (auto* p = dynamic_cast<Comp_ValueParam*>(e))
            out += "param(" + std::to_string(p->GetNumber()) + value(*p);
        else if (auto* x = dynamic_cast<Comp_ValueExpr*>(e))
            out += "expr(" + x->GetExpression().toStdString() + value(*x);
        else if (auto* l = dynamic_cast<Comp_ValueLabel*>(e))
            out += "label(" + l->GetName().toStdString() + ")";
        else if (dynamic_cast<Comp_ValueGCodes*>(e) != nullptr)
            out += "gcodes";
        else if (dynamic_cast<Comp_ValueMCodes*>(e) != nullptr)
            out += "mcodes";
        else if (dynamic_cast<Comp_ValueOtherCodes*>(e) != nullptr)
            out += "othercodes";
        else
            out += "?";
    }
    return out;
}
} // namespace

// Holds one state tab inside a real window. A test writes its state files and settings first, then
// calls Tab() to build the component from them, and calls Tick() whenever the rows should read the
// machine again.
class StateTab : public PanelEnv
{
protected:
    void SetUp() override
    {
        PanelEnv::SetUp();
        // The machine commands run for real (outputs, overrides).
        SetMachineCommandServices(previousServices);
        // gSettings is global and the tab takes its current page and its scroll positions from it,
        // so the tests start from the first tab, unscrolled pages and all three code rows shown.
        gSettings.displayTabState = 0;
        for (int& s : gSettings.displayTabStateScroll)
            s = 0;
        gSettings.displayStateGCodes = gSettings.displayStateMCodes = gSettings.displayStateOtherCodes = 1;
        window = std::make_unique<GuiTest::TestWindow>(300, 500);
    }
    void TearDown() override
    {
        // The tab is a child of the window, so it goes first, and both go before the base class
        // takes down the environment they were built in.
        tab.reset();
        window.reset();
        PanelEnv::TearDown();
    }

    void WriteFile(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps the bytes as given, which the byte-order mark and CR LF case depends
        // on. The temporary stream closes at the end of the statement, so the file is complete
        // before a tab is built from it.
        std::ofstream(ProfileFolder() / name, std::ios::binary) << bytes;
    }

    // The tab in the window (300 x height), showing tab index.
    Comp_StateTab& Tab(int index = 0, int height = 400)
    {
        // Destroys the old tab before the new one is constructed. Assigning from make_unique alone
        // would build the second tab while the first was still alive.
        tab.reset();
        tab = std::make_unique<Comp_StateTab>();
        tab->setBounds(0, 0, 280, height);
        window->addAndMakeVisible(*tab);
        // Selecting the page here overrides the one the constructor took from displayTabState, and
        // it also writes the index back to that setting. A test of the restored tab has to
        // construct the component itself.
        tab->setCurrentTabIndex(index);
        GuiTest::Settle();
        return *tab;
    }
    // Updates the display by hand, so a test decides when a changed machine value or setting
    // reaches the rows.
    static void Tick() { gUIStateManager.OnTick(); }

    std::vector<std::string> TabNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < tab->getNumTabs(); ++i)
            names.push_back(tab->getTabNames()[i].toStdString());
        return names;
    }

    std::unique_ptr<GuiTest::TestWindow> window;
    std::unique_ptr<Comp_StateTab> tab;
};

TEST_F(StateTab, PagesFromTheStateFiles)
{
    const std::string bigLine = "label " + std::string(100000, 'x');
    std::string manyLines;
    // The numbers repeat from 0 to 9, so the page also shows that rows naming the same parameter
    // are kept as separate entries.
    for (int i = 0; i < 10000; ++i)
        manyLines += "param " + std::to_string(i % 10) + " 0 P\n";
    // The tabs list includes the two built-in pages, so a case without user pages still has two
    // names. An empty firstPage stands for "no user page" and is not compared.
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> tabs;
        std::string firstPage;   // the first user page's entries
    };
    // The tokens case fixes the parser's edges. "named _x 3" lacks a caption and gives no row, and
    // neither do "panel other" or the upper-case NAMED. Two spaces make an empty token, so "named
    // _x 2 cap" becomes an empty name, decimals 0 and caption 2. Number 99999999999 does not fit
    // and becomes -1; "-7x" is read as -7 and 15000 decimals are cut to 15. B gives decimals -1, b
    // gives 0. In the title cases an empty name, or one with a trailing space, falls back to the
    // file name, and the last name line wins.
    const Case cases[] = {
        {"no files", {}, {"Speed", "IO"}, ""},
        {"the example",
         {{"State3.txt",
           "; spindle page\nname Spindle\nlabel Measured\nnamed _hw_spindle_rpm 3 RPM:\nparam 1 B Flag:\n---\n"
           "panel gcodes\n"}},
         {"Speed", "IO", "Spindle"},
         "label(Measured) | named(_hw_spindle_rpm,3,RPM:) | param(1,-1,Flag:) | gap | gcodes"},
        {"comments only give no tab, a gap alone a page",
         {{"State1.txt", ";a\n;b\n"}, {"State2.txt", "---\n"}},
         {"Speed", "IO", "State2.txt"},
         "gap"},
        {"titles: a trailing space, an empty quoted title, a quoted one",
         {{"State1.txt", "name One \n---\n"}, {"State2.txt", "name \"\"\n---\n"},
          {"State4.txt", "name \"My Page\"\nname \"Last\"\n---\n"}},
         {"Speed", "IO", "State1.txt", "State2.txt", "Last"},
         "gap"},
        {"tokens",
         {{"State1.txt", "named _x 3\nlabel \"Two words\"\nnamed \"_q\" b Q: extra tokens\n ;x 1 2 3\n---rest\n"
                         "named  _x 2 cap\npanel mcodes\npanel othercodes\npanel other\nexpr \"1+2\" 2 \"A b\"\n"
                         "NAMED _x 1 X\nparam 99999999999 2 Big\nparam -7x 15000 Neg\nexpr a\tb 1 Tab\n"}},
         {"Speed", "IO", "State1.txt"},
         "label(Two words) | named(\"_q\",0,Q:) | gap | named(,0,2) | mcodes | othercodes | expr(1+2,2,A b) | "
         "param(-1,2,Big) | param(-7,15,Neg) | expr(a\tb,1,Tab)"},
        {"byte-order mark and CR LF",
         {{"State5.txt", "\xEF\xBB\xBFname Five\r\nparam 2 1 Two\r\n"}},
         {"Speed", "IO", "Five"},
         "param(2,1,Two)"},
        {"a folder named State1.txt, a long line and many lines",
         {{"State2.txt", bigLine + "\n"}, {"State3.txt", manyLines}},
         {"Speed", "IO", "State2.txt", "State3.txt"},
         "label(" + std::string(100000, 'x') + ")"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, or its files would add tabs to this one. remove_all
        // accepts a file, a folder and a missing name alike.
        for (int i = 1; i <= 5; ++i)
            std::filesystem::remove_all(ProfileFolder() / ("State" + std::to_string(i) + ".txt"));
        for (const auto& [name, text] : c.files)
            WriteFile(name, text);
        // rfind with position 0 can match only at the start, so this is a prefix test on the
        // case's name. Renaming that case would silently drop the folder from it.
        if (std::string(c.name).rfind("a folder", 0) == 0)
            std::filesystem::create_directories(ProfileFolder() / "State1.txt");
        Tab();
        EXPECT_EQ(TabNames(), c.tabs);
        EXPECT_EQ(tab->GetUserPageCount(), static_cast<int>(c.tabs.size()) - 2);
        EXPECT_EQ(tab->GetPageCount(), static_cast<int>(c.tabs.size()));
        // An index equal to the count is one past the last user page and must give null. With no
        // user pages this asks for page 0.
        EXPECT_EQ(tab->GetUserPage(tab->GetUserPageCount()), nullptr);
        if (tab->GetUserPageCount() > 0)
        {
            EXPECT_EQ(Describe(*tab->GetUserPage(0)), c.firstPage);
            // Viewports are counted over all tabs, so the first user page is number 2, while slots
            // count the user pages alone and start at 0. The slot is the index into
            // displayTabStateScroll.
            EXPECT_EQ(tab->GetViewport(2)->GetSlot(), 0);
        }
    }
    // The many lines: 10000 rows, every one registered and laid out.
    ASSERT_EQ(tab->GetUserPageCount(), 2);
    EXPECT_EQ(tab->GetUserPage(1)->GetEntryCount(), 10000);
    EXPECT_EQ(tab->GetUserPage(1)->GetPageHeight(), 10000 * 30);
}

TEST_F(StateTab, UserPageRowsShowTheirValues)
{
    WriteFile("State1.txt", "name Values\nlabel Head\nparam 7 B Flag:\nparam 7 b Int:\nexpr 10/4 0 Even:\n---\n"
                            "named _nothere 2 Missing:\n");
    {
        std::lock_guard<PiRecursiveMutex> hold(gInterpreter.sharedLock);
        // One value serves two rows: 2.5 is not zero, so the B row shows "True", and the b row
        // shows it as the whole number "2". The expression 10/4 is 2.5 too and with 0 decimals
        // also shows "2", so a half is not rounded up here.
        gInterpreter.state.numbered[7] = 2.5;
    }
    Tab(2);
    Tick();
    Comp_StateParams& page = *tab->GetUserPage(0);
    // Index 4 must not be passed: that entry is the gap, a null pointer, and the result of the
    // cast is dereferenced unchecked.
    auto text = [&](int i) { return dynamic_cast<Comp_BaseValue*>(page.GetEntry(i))->GetValueLabel().getText(); };
    EXPECT_EQ(text(0), "") << "a label shows no number";
    EXPECT_TRUE(dynamic_cast<Comp_BaseValue*>(page.GetEntry(0))->GetNameLabel().getFont().isBold());
    EXPECT_EQ(text(1), "True");
    EXPECT_EQ(text(2), "2");
    EXPECT_EQ(text(3), "2");
    // A name that has no value shows dashes instead of a number.
    EXPECT_EQ(text(5), "---");
    // Laid out top-down after 2 pixels, a gap of 15 before the last row.
    EXPECT_EQ(page.GetEntry(0)->getBounds(), juce::Rectangle<int>(2, 2, page.getWidth() - 20, 30));
    // Four rows stand above the gap, the heading and three values: 2 + 120 + 15 = 137. The page
    // height below is 5 * 30 + 15 = 165 and leaves out the 2 pixels at the top.
    EXPECT_EQ(page.GetEntry(5)->getY(), 2 + 4 * 30 + 15);
    EXPECT_EQ(page.GetPageHeight(), 5 * 30 + 15);
}

TEST_F(StateTab, CurrentTabAndScrollPositions)
{
    // Sixty rows of 30 pixels make a page of 1800, far higher than the view, so position 400 is
    // within reach.
    std::string rows;
    for (int i = 0; i < 60; ++i)
        rows += "param " + std::to_string(i) + " 0 P" + std::to_string(i) + "\n";
    WriteFile("State2.txt", "name A\n" + rows);
    WriteFile("State4.txt", "name B\n" + rows);

    // A stored tab beyond the tabs (user files removed since) shows the first.
    gSettings.displayTabState = 6;
    Tab(0);
    EXPECT_EQ(tab->getCurrentTabIndex(), 0);
    gSettings.displayTabState = 3;
    // Built directly instead of through Tab(), which would select a page itself and hide the one
    // restored from the setting.
    tab.reset();
    tab = std::make_unique<Comp_StateTab>();
    EXPECT_EQ(tab->getCurrentTabIndex(), 3);

    // Scrolling page B (slot 1) is kept; after a switch away and back it is
    // restored.
    tab->setBounds(0, 0, 280, 300);
    window->addAndMakeVisible(*tab);
    GuiTest::Settle();
    // State4.txt is the second user file found, so its page is tab 3 and slot 1; the number in the
    // file name plays no part.
    Comp_TabViewport& b = *tab->GetViewport(3);
    b.SetViewY(5);
    b.SetViewY(400);
    EXPECT_EQ(gSettings.displayTabStateScroll[1], 400);
    tab->setCurrentTabIndex(2);
    EXPECT_EQ(gSettings.displayTabState, 2);
    GuiTest::Settle();
    tab->GetViewport(2)->SetViewY(100);
    tab->GetViewport(2)->SetViewY(120);
    EXPECT_EQ(gSettings.displayTabStateScroll[0], 120);
    EXPECT_EQ(gSettings.displayTabStateScroll[1], 400) << "hidden pages keep theirs";
    tab->setCurrentTabIndex(3);
    GuiTest::Settle();
    EXPECT_EQ(b.getViewPositionY(), 400);

    // Stored positions out of range scroll as far as the page goes.
    for (const auto& [stored, expected] : std::vector<std::pair<int, int>>{{-5, 0}, {100000, -1}})
    {
        SCOPED_TRACE(stored);
        // The stored position is applied when the page is switched to. Page B therefore has to be
        // left first, the setting changed while it is hidden, and the page then selected again.
        tab->setCurrentTabIndex(2);
        GuiTest::Settle();
        gSettings.displayTabStateScroll[1] = stored;
        tab->setCurrentTabIndex(3);
        GuiTest::Settle();
        // The furthest the page can scroll: its height less the visible part. An expected value of
        // -1 in the list stands for this position, which is known only once the page is laid out.
        const int bottom = tab->GetUserPage(1)->getHeight() - b.getViewHeight();
        EXPECT_EQ(b.getViewPositionY(), expected < 0 ? bottom : expected);
    }
}

TEST_F(StateTab, SpeedPageCodeRows)
{
    Tab(0);
    Comp_StateSpeed& speed = tab->GetSpeedPage();
    Tick();
    EXPECT_TRUE(speed.GetGCodesRow().isVisible());
    EXPECT_TRUE(speed.GetGCodesRow().GetText().startsWith("G")) << speed.GetGCodesRow().GetText();
    EXPECT_TRUE(speed.GetMCodesRow().GetText().contains("M0")) << speed.GetMCodesRow().GetText();
    const int panels = speed.GetFeedPanel().GetHeight() + speed.GetSpindlePanel().GetHeight();
    EXPECT_GT(speed.GetPageHeight(), panels);
    gSettings.displayStateGCodes = gSettings.displayStateMCodes = gSettings.displayStateOtherCodes = 0;
    // Changing the settings moves nothing by itself; the rows are shown, hidden and placed in
    // resized(), so it is called by hand.
    for (int i = 0; i < tab->GetPageCount(); ++i)
        tab->GetPage(i)->resized();
    EXPECT_FALSE(speed.GetGCodesRow().isVisible());
    EXPECT_FALSE(speed.GetOtherCodesRow().isVisible());
    EXPECT_EQ(speed.GetPageHeight(), panels);
    gSettings.displayStateMCodes = 1;
    speed.resized();
    EXPECT_TRUE(speed.GetMCodesRow().isVisible());
    // The G row above is still hidden and takes no room, so the M row starts right under the
    // spindle panel.
    EXPECT_EQ(speed.GetMCodesRow().getY(), speed.GetSpindlePanel().getBottom());
}

TEST_F(StateTab, IORowsWithoutAndWithStatus)
{
    Tab(1);
    Comp_StateIO& io = tab->GetIOPage();
    auto lamp = [&](int row, int i) { return io.GetRow(row)->GetLEDs().GetLED(i)->GetColour(); };
    auto& aux = *dynamic_cast<Comp_ValueIOAux*>(io.GetRow(5));
    auto& jog = *dynamic_cast<Comp_ValueIOJog*>(io.GetRow(3));

    // No valid status: every lamp role 9, the bars half full in role 9.
    Tick();
    for (int r = 0; r < 10; ++r)
        for (int i = 0; i < io.GetRow(r)->GetLEDs().GetCount(); ++i)
            EXPECT_EQ(lamp(r, i), GetUIColour(9)) << r << "/" << i;
    for (Comp_LEDBar* bar : {&aux.GetAux2(), &aux.GetAux4(), &jog.GetPotBar()})
    {
        EXPECT_EQ(bar->GetColour(), GetUIColour(9));
        EXPECT_EQ(bar->GetFraction(), 0.5f);
    }

    // A PWM output is blue whatever its bit; all bits set light every lamp.
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.isValid = 1;
        machine.output = 0;
        // Output bit 0 is clear, yet a frequency other than zero turns lamp 0 blue. The other
        // seven lamps follow their clear bits.
        machine.outputFreq1 = 1000;
    }
    Tick();
    EXPECT_EQ(lamp(0, 0), kPWM);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(lamp(0, i), kOff) << i;
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        // The frequency must go back to zero, or lamp 0 would stay blue and the check for lit
        // lamps below would fail.
        machine.outputFreq1 = 0;
        machine.output = machine.ctrl = machine.extIn1 = machine.extIn2 = machine.extOut1 = machine.extOut2 =
            0xFFFFFFFFu;
        machine.input = machine.limit = machine.jog = 0xFFFF;
        machine.aux1 = machine.aux3 = 1;
        machine.aux2 = machine.aux4 = 0xFFFF;
        machine.error = 1;
    }
    Tick();
    for (int r = 0; r < 10; ++r)
        for (int i = 0; i < io.GetRow(r)->GetLEDs().GetCount(); ++i)
            EXPECT_EQ(lamp(r, i), kOn) << r << "/" << i;
    // A value of 1023 fills the bar to 1.0, so 0xFFFF gives about 64.
    EXPECT_GT(aux.GetAux2().GetFraction(), 1.0f) << "aux values above 1023 draw past the pill";

    // While another thread holds the machine state, the lamps stay.
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.isValid = 0;
    }
    {
        // The lock is recursive, so holding it on this thread would not keep Tick() out; a second
        // thread has to own it. Tick() must also return without waiting, because the lock is
        // released only after it.
        std::atomic<bool> holding{false}, release{false};
        std::thread holder([&] {
            std::lock_guard<PiRecursiveMutex> guard(machine.lock);
            holding = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        // (No assertion here: the thread must be joined whatever happens.)
        EXPECT_TRUE(EngineTest::WaitFor([&] { return holding.load(); })) << "the other thread never took the lock";
        Tick();
        // The status is already invalid, but it could not be read, so the lamp still shows the
        // last one that was. After the release the next tick turns it to role 9.
        EXPECT_EQ(lamp(1, 0), kOn);
        release = true;
        holder.join();
    }
    Tick();
    EXPECT_EQ(lamp(1, 0), GetUIColour(9));
}

TEST_F(StateTab, IORowsOnTheSimulator)
{
    gSettings.jogPotCenterR0 = 100.0;
    gSettings.jogPotCenterR1 = 1.0;
    MakeEngine();
    ConnectSim();
    Tab(1);
    Comp_StateIO& io = tab->GetIOPage();
    auto lamp = [&](int row, int i) { return io.GetRow(row)->GetLEDs().GetLED(i)->GetColour(); };
    auto* sim = dynamic_cast<ControllerSim*>(machine.controller);
    ASSERT_NE(sim, nullptr);
    const uint16_t aux[4] = {1, 1023, 0, 2000};
    // Chosen so that ln(1 + pot / 100) is 1, with the two centre settings above. 171.8 rounds to
    // 172, which gives 1.0006, hence the tolerance of 0.01 on the bar.
    const uint16_t pot = static_cast<uint16_t>(std::lround(100.0 * (std::exp(1.0) - 1.0)));
    // The masks match the lamps checked below: 0x0405 has bits 0, 2 and 10 for the jog row, 0x2001
    // bits 0 and 13 for row 4, 0x0081 bits 0 and 7 for row 1, and 0x0100 bit 8 for row 2.
    sim->SetTestInputs(0x0405, pot, 0.0, 0, 0x2001, 0x0081, 0x0100, aux);
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        // The status arrives from the controller in its own time and the lamps change only at a
        // tick, so each poll ticks first. Later checks read the same status and would be
        // meaningless if this one failed.
        Tick();
        return lamp(1, 0) == kOn && lamp(1, 7) == kOn;
    }));
    EXPECT_EQ(lamp(1, 1), kOff);
    EXPECT_EQ(lamp(2, 8), kOn);
    EXPECT_EQ(lamp(2, 0), kOff);
    EXPECT_EQ(lamp(3, 0), kOn);
    EXPECT_EQ(lamp(3, 2), kOn);
    EXPECT_EQ(lamp(3, 10), kOn) << "the 'S' bit";
    EXPECT_EQ(lamp(4, 0), kOn);
    EXPECT_EQ(lamp(4, 13), kOn);
    EXPECT_EQ(lamp(4, 12), kOff);
    auto& aux1 = *dynamic_cast<Comp_ValueIOAux*>(io.GetRow(5));
    EXPECT_EQ(aux1.GetAux1().GetColour(), kOn);
    EXPECT_EQ(aux1.GetAux3().GetColour(), kOff);
    EXPECT_FLOAT_EQ(aux1.GetAux2().GetFraction(), 1.0f);
    EXPECT_EQ(aux1.GetAux2().GetFillColour(), kOn);
    EXPECT_EQ(aux1.GetAux2().GetColour(), kOff);
    auto& jog = *dynamic_cast<Comp_ValueIOJog*>(io.GetRow(3));
    EXPECT_NEAR(jog.GetPotBar().GetFraction(), 1.0f, 0.01f);

    // Outputs 1 and 8 switched by their commands.
    gCommand->Refresh();
    ASSERT_TRUE(gCommand->GetItem(265)->enabled);
    ASSERT_TRUE(gCommand->GetItem(266)->enabled);
    for (int id : {266, 273})
    {
        SCOPED_TRACE(id);
        gCommand->Execute(id, nullptr, 0);
        // Commands from 266 on switch the outputs in order: 266 is bit 0 and 273 is bit 7.
        const int bit = id - 266;
        EXPECT_TRUE(GuiTest::WaitFor([&] {
            Tick();
            return lamp(0, bit) == kOn;
        }));
        gCommand->Refresh();
    }
    EXPECT_EQ(lamp(0, 3), kOff);
}

TEST_F(StateTab, RowHeightsAndExtensionDoubleClicks)
{
    Tab(1, 480);
    Comp_StateIO& io = tab->GetIOPage();
    EXPECT_EQ(io.GetRow(4)->GetHeight(), 50) << "14 control lamps, 8 a row";
    EXPECT_EQ(io.GetRow(0)->GetHeight(), 30);
    Comp_ValueIO& ext = *io.GetRow(6);
    EXPECT_EQ(ext.getHeight(), 30);
    const int page = io.GetPageHeight();
    GuiTest::DoubleClick(ext, {10, 15});
    GuiTest::Settle();
    EXPECT_EQ(ext.getHeight(), 90);
    EXPECT_EQ(ext.GetLEDs().GetShown(), 32);
    EXPECT_TRUE(ext.GetLEDs().GetLED(31)->isVisible());
    EXPECT_EQ(io.GetPageHeight(), page + 60);
    EXPECT_EQ(io.GetRow(7)->getY(), ext.getBottom()) << "the page laid out again";
    GuiTest::DoubleClick(ext, {10, 15});
    GuiTest::Settle();
    EXPECT_EQ(ext.getHeight(), 30);
    // Lamp 8 is the first of the second line, so it is hidden as soon as the row is folded to one
    // line.
    EXPECT_FALSE(ext.GetLEDs().GetLED(8)->isVisible());
    KeepPicture(*tab, "state-io");
}

TEST_F(StateTab, OverridePanelsFollowAndWriteTheSettings)
{
    struct Start
    {
        double stored;
        bool expanded;
    };
    // A panel opens expanded when the override differs from 100 percent by more than rounding:
    // 1.004 stays folded, 1.006 does not. The extremes 0.01 and 2.5 must come through unchanged.
    for (const Start s : {Start{1.0, false}, Start{1.004, false}, Start{1.006, true}, Start{0.01, true},
                          Start{2.5, true}})
    {
        SCOPED_TRACE(s.stored);
        gSettings.speedFeedOverride = s.stored;
        gSettings.speedSpindleOverride = s.stored;
        Comp_FeedPanel feed;
        Comp_SpindlePanel spindle;
        EXPECT_EQ(feed.IsExpanded(), s.expanded);
        EXPECT_EQ(spindle.IsExpanded(), s.expanded);
        EXPECT_EQ(feed.GetOverride(), s.stored);
        EXPECT_EQ(gSettings.speedFeedOverride, s.stored) << "building the panel writes nothing";
    }

    gSettings.speedFeedOverride = 1.0;
    gSettings.speedSpindleOverride = 1.0;
    gSettings.displayNumberOfDecimals = 3;
    Tab(0, 480);
    Comp_FeedPanel& feed = tab->GetSpeedPage().GetFeedPanel();
    EXPECT_EQ(feed.GetDecimals(), 2);
    ASSERT_FALSE(feed.IsExpanded());
    GuiTest::ClickCentre(feed.GetButton());
    ASSERT_TRUE(feed.IsExpanded());
    EXPECT_EQ(tab->GetSpeedPage().GetSpindlePanel().getY(), feed.getBottom());
    GuiTest::Settle();
    struct Step
    {
        const char* name;
        juce::Component* button;
        double factor;
    };
    // Each step starts from the result of the one before, so the order matters: 1.0, 0.9, 1.0,
    // 1.1, and the reset then has something to undo. Steps of 0.1 are not exact in binary, hence
    // the tolerance.
    const Step steps[] = {{"minus", &feed.GetMinusButton(), 0.9},
                          {"plus", &feed.GetPlusButton(), 1.0},
                          {"plus", &feed.GetPlusButton(), 1.1},
                          {"reset", &feed.GetResetButton(), 1.0}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        GuiTest::ClickCentre(*s.button);
        EXPECT_NEAR(gSettings.speedFeedOverride, s.factor, 1e-9);
    }
    juce::Slider& slider = feed.GetSlider();
    // The mouse positions are derived from the slider's width, so it must have been laid out by
    // expanding the panel.
    ASSERT_FALSE(slider.getBounds().isEmpty());
    GuiTest::MouseDown(slider, {slider.getWidth() / 2, 10});
    GuiTest::MouseDrag(slider, {slider.getWidth() / 4, 10});
    GuiTest::MouseUp(slider, {slider.getWidth() / 4, 10});
    EXPECT_NEAR(gSettings.speedFeedOverride, slider.getValue() / 100.0, 1e-12);
    EXPECT_LT(gSettings.speedFeedOverride, 1.0);

    // An override command shows at the next tick.
    gCommand->Refresh();
    // Together the two commands take the feed override to 1.1 from wherever the drag left it. The
    // panel keeps the slider's value until the tick, which the check before Tick() relies on.
    gCommand->Execute(243, nullptr, 0);
    gCommand->Execute(244, nullptr, 0);
    EXPECT_NEAR(feed.GetOverride(), slider.getValue() / 100.0, 1e-12);
    Tick();
    EXPECT_NEAR(feed.GetOverride(), 1.1, 1e-12);
    EXPECT_EQ(feed.GetOverrideLabel().getText(), "110.0%");
    gCommand->Execute(250, nullptr, 0);
    Tick();
    EXPECT_NEAR(tab->GetSpeedPage().GetSpindlePanel().GetOverride(), 1.1, 1e-12);
}

TEST_F(StateTab, FeedAndSpindleNumbers)
{
    Tab(0);
    Comp_FeedPanel& feed = tab->GetSpeedPage().GetFeedPanel();
    Comp_SpindlePanel& spindle = tab->GetSpeedPage().GetSpindlePanel();
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.speed = 25.4;
        machine.spindleSpeed = 1000.0;
        machine.spindleIdxRpm = 990.0;
        machine.spindleRpm = 980.0;
        machine.spindleDir = -1;
    }
    // Speed 25.4 is per second and shown per minute: 25.4 * 60 = 1524 in units 0, and 25.4 / 25.4
    // * 60 = 60 in units 1. Mode 0 shows the set speed, 1 the index reading, and 2 the measured
    // one with the direction's sign, so -980. The unknown mode 7 falls back to the set speed.
    struct Case
    {
        int units, rpmMode;
        double feedShown, spindleShown;
    };
    for (const Case c : {Case{0, 0, 1524.0, 1000.0}, Case{1, 1, 60.0, 990.0}, Case{0, 2, 1524.0, -980.0},
                         Case{0, 7, 1524.0, 1000.0}})
    {
        SCOPED_TRACE(c.rpmMode);
        gSettings.units = c.units;
        gSettings.displaySpindleRPM = c.rpmMode;
        Tick();
        EXPECT_NEAR(feed.GetValue(), c.feedShown, 1e-9);
        EXPECT_NEAR(spindle.GetValue(), c.spindleShown, 1e-9);
    }
    // A panel on a hidden tab reads nothing.
    tab->setCurrentTabIndex(1);
    GuiTest::Settle();
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.spindleSpeed = 5.0;
    }
    Tick();
    // The 1000 is what the last case left on the panel; a visible panel would show 5 here.
    EXPECT_NEAR(spindle.GetValue(), 1000.0, 1e-9);
}

TEST_F(StateTab, SpindleOverrideSendsTheSpeedOnlyWhenItChanged)
{
    gSettings.ioOutputSpindleSpeedMin = 0.0;
    gSettings.ioOutputSpindleSpeedMax = 24000.0;
    gSettings.speedSpindleOverride = 1.0;
    MakeEngine();
    ConnectSim();
    Tab(0, 480);
    auto reported = [&] {
        // Takes the lock for each reading, since the running engine and controller update the
        // machine state while the test polls it.
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.spindleSpeed;
    };
    ASSERT_TRUE(EngineTest::WaitFor([&] { return engine->CanExecute(); }));
    ASSERT_TRUE(engine->Execute("M3 S1000", nullptr));
    ASSERT_TRUE(EngineTest::WaitFor([&] { return std::fabs(reported() - 1000.0) < 1e-6; }));
    Comp_SpindlePanel& spindle = tab->GetSpeedPage().GetSpindlePanel();
    // An override of 1.0 leaves the panel folded, and the plus button clicked below is reached in
    // the expanded panel.
    spindle.SetExpanded(true);

    // The setting changed behind the panel: the panel follows and sends
    // nothing (the controller keeps the speed it had).
    RelaxedStore(gSettings.speedSpindleOverride, 0.5);
    Tick();
    EXPECT_EQ(spindle.GetOverride(), 0.5);
    // That nothing was sent cannot be waited for, so a fixed pause gives a wrongly sent 500 time
    // to arrive before the speed is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NEAR(reported(), 1000.0, 1e-6);

    // The operator's change is sent at once: the running spindle follows.
    GuiTest::ClickCentre(spindle.GetPlusButton());
    // One step up from the 0.5 set behind the panel, not from the earlier 1.0. The programmed 1000
    // times 0.6 gives the 600 expected from the controller.
    EXPECT_NEAR(gSettings.speedSpindleOverride, 0.6, 1e-9);
    EXPECT_TRUE(EngineTest::WaitFor([&] { return std::fabs(reported() - 600.0) < 1e-6; })) << reported();
}

// Every colour set: the tab's frame in role 10, the pages' text in role 12,
// and the lamps of a valid status in their own colours.
TEST_F(StateTab, PagesInEachColourSet)
{
    // Set 3 is derived from one base colour and has to exist before the loop reaches it.
    DeriveColourSet(3, 0xFF136C74u);
    WriteFile("State1.txt", "name Mine\nlabel Heading\nparam 1 3 Value:\nexpr 1/3 B Flag:\n---\npanel othercodes\n");
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.isValid = 1;
        // Bits 0 and 2 here, and 0 and 7 for the inputs, so the pictures show lit and dark lamps
        // side by side.
        machine.output = 0x05;
        machine.input = 0x81;
    }
    for (int set = 0; set < 4; ++set)
    {
        SCOPED_TRACE(set);
        // Set before Tab() builds the page, so the components are created under the colours they
        // are checked against.
        gSettings.displayColorSet = set;
        for (int page = 0; page < 3; ++page)
        {
            Tab(page, 320);
            Tick();
            tab->repaint();
            GuiTest::Settle();
            const juce::Image shot = tab->createComponentSnapshot(tab->getLocalBounds(), true, 1.0f);
            // Column 0 at half height lies on the tab's left frame, away from any row.
            EXPECT_TRUE(GuiTest::ColourNear(shot.getPixelAt(0, 200), GetUIColour(10), 2)) << page;
            int text = 0;
            // Starts below the tab bar so that its captions are not counted. The wide tolerance
            // takes in the softened edges of letters, and more than 100 such pixels show that text
            // was drawn in role 12.
            for (int y = 30; y < shot.getHeight(); ++y)
                for (int x = 0; x < 200; ++x)
                    text += GuiTest::ColourNear(shot.getPixelAt(x, y), GetUIColour(12), 24) ? 1 : 0;
            EXPECT_GT(text, 100) << page;
            static const char* const names[3] = {"state-speed", "state-io", "state-user"};
            KeepPicture(*tab, names[page]);
        }
    }
}

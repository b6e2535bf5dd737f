// Manual data input through the window peer: commas, running and refusing
// lines, the history and its pop-up, picked commands, Escape and the
// emergency-stop key; the history saved and loaded with bad values.

#include "ProgramPanelSupport.h"

#include "settings/MySettings.h"

#include <atomic>
#include <vector>

using namespace ProgramPanelTest;

namespace
{
// Ids handed to the command callback, in order of arrival. The tests compare the whole vector, so
// a command run twice or out of turn shows as well as a missing one.
std::vector<int> gExecuted;
// A free function that can only reach a global, hence gExecuted. It notes the id and does nothing
// else.
void RecordId(int id)
{
    gExecuted.push_back(id);
}

// Fixture for the input line inside a real panel window. Keys go in through the window's peer;
// results are read back from the line, its history, the pending alerts and gExecuted.
class MdiPanel : public PanelEnv
{
protected:
    void SetUp() override
    {
        PanelEnv::SetUp();
        gCommand->SetCallback(RecordId);
        gExecuted.clear();
        // Alerts still pending at this point would be returned by LastAlert() and pass for the
        // test's own.
        EngineTest::AnswerAllAlerts();
    }
    void TearDown() override
    {
        // The store is a member of this fixture and dies with it, so the global must not go on
        // pointing at it. Any other value of gMySettings is left alone.
        if (gMySettings == &store)
            gMySettings = nullptr;
        PanelEnv::TearDown();
    }
    // Goes through the panel on each call, so it may be used only while the panel exists.
    Comp_MDI& Mdi() { return *panel->GetMDI(); }
    void Focus()
    {
        Mdi().grabKeyboardFocus();
        // The argument true counts a focused child of the line as well. A failed ASSERT here
        // leaves only this helper; the calling test runs on.
        ASSERT_TRUE(GuiTest::WaitFor([&] { return Mdi().hasKeyboardFocus(true); }, 10));
    }
    void Key(const juce::KeyPress& key)
    {
        GuiTest::Key(window->Peer(), key);
        GuiTest::Settle();
    }
    // The newest pending alert as "title: message". With none pending it is empty, so comparing
    // with "" checks that nothing was reported.
    std::string LastAlert()
    {
        const auto alerts = MotionEngine::GetPendingAlerts();
        return alerts.empty() ? std::string() : alerts.back().title + ": " + alerts.back().message;
    }

    // Must stand before the store: members are built in this order and destroyed in reverse, so
    // the store's path is ready when needed and the folder outlasts the store.
    TestSupport::TempDir folder{"brev-mdi-store"};
    MySettings store{juce::File(folder.path.string()).getChildFile("Settings.settings"), "Settings"};
};

TEST_F(MdiPanel, CommasBecomePointsOutsideCommentsScriptsAndCommands)
{
    const struct
    {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"G1 X1,5", "G1 X1.5"},
        {"(a,b)", "(a,b)"},
        {"/x,y", "/x,y"},
        {"!f(1,2)", "!f(1,2)"},
    };
    Focus();
    for (const auto& c : cases)
    {
        // Starts each case from an empty line, since what the text begins with decides whether its
        // commas change.
        Mdi().SetLineText({});
        window->Type(c.typed);
        EXPECT_TRUE(GuiTest::WaitFor([&] { return Mdi().GetLineText() == c.shown; }, 10))
            << c.typed << " -> " << Mdi().GetLineText();
    }
    // Line by line, CR LF taken as one break.
    Mdi().SetLineText("G0 X1,5\r\n(a,b)\nG0 Y2,5");
    // Three lines also show that CR LF was not taken as two breaks, which would have given four.
    EXPECT_TRUE(GuiTest::WaitFor([&] { return Mdi().GetLineText() == "G0 X1.5\n(a,b)\nG0 Y2.5"; }, 10))
        << Mdi().GetLineText();
    EXPECT_EQ(Mdi().GetLineCount(), 3);
}

TEST_F(MdiPanel, ShiftReturnAddsLinesUpTo25)
{
    Focus();
    window->Type("G0");
    // One line plus 30 breaks would make 31 lines; the count must stop at 25.
    for (int i = 0; i < 30; ++i)
    {
        Key(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
        window->Type("X");
    }
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Mdi().GetLineCount() == 25; }, 10)) << Mdi().GetLineCount();
    // 20 * 25 + 10 is 510, so at the full line count the upper bound of 448 is what gets checked.
    EXPECT_EQ(Mdi().getHeight(), std::min(20 * 25 + 10, 448));
}

TEST_F(MdiPanel, ReturnRefusesWithoutControllerAndKeepsTheLine)
{
    Focus();
    window->Type("G0 X5");
    // No engine is made in this test, so the line is refused: the text stays, the history stays
    // empty, and the focus is still given up.
    Key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(LastAlert(), "Error: Controller is not connected!");
    EXPECT_EQ(Mdi().GetLineText(), "G0 X5");
    EXPECT_EQ(Mdi().GetHistoryCount(), 0);
    EXPECT_FALSE(Mdi().hasKeyboardFocus(true));

    // Empty: only cleared, focus gone, states refreshed.
    Mdi().SetLineText({});
    // The first Return gave up the focus, so it is taken again. The old error is answered too, or
    // LastAlert() would still return it.
    Focus();
    EngineTest::AnswerAllAlerts();
    Key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(LastAlert(), "");
    EXPECT_FALSE(Mdi().hasKeyboardFocus(true));
}

TEST_F(MdiPanel, LinesRunOnTheSimulatorAndJoinTheHistory)
{
    MakeEngine();
    ConnectSim();
    ASSERT_TRUE(EngineTest::WaitFor([] { return IsControllerConnected(); }));
    // Being connected is not enough: the test also waits until the engine can execute, so that the
    // Return below is not sent too early.
    ASSERT_TRUE(EngineTest::WaitFor([&] { return engine->CanExecute(); }, 10.0));
    Focus();
    window->Type("G0 X1");
    Key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(LastAlert(), "");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Mdi().GetHistory(), juce::StringArray("G0 X1"));
    // A bad line typed and run: the check's message, nothing in the
    // history, the text kept for mending; once mended it runs and goes.
    EngineTest::AnswerAllAlerts();
    Focus();
    window->Type("G0 X[1+");
    Key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(LastAlert().rfind("Error in G-Code: ", 0), 0u) << LastAlert();
    EXPECT_EQ(Mdi().GetLineText(), "G0 X[1+");
    EXPECT_EQ(Mdi().GetHistoryCount(), 1);
    EngineTest::AnswerAllAlerts();
    Mdi().SetLineText("G0 X[1+1]");
    Focus();
    Key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(LastAlert(), "");
    EXPECT_EQ(Mdi().GetLineText(), "");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Mdi().GetHistoryCount(), 2);
    // Called directly, ExecuteLine reports the refusal by its return value, and the history count
    // stays at 2.
    EXPECT_FALSE(Mdi().ExecuteLine("G0 X5 Y"));
    EXPECT_EQ(LastAlert().rfind("Error in G-Code: ", 0), 0u) << LastAlert();
    EXPECT_EQ(Mdi().GetHistoryCount(), 2);
    // The engine's completion refreshes the command states.
    const int refreshes = gCommand->GetRefreshRequestCount();
    EngineTest::AnswerAllAlerts();
    Mdi().ExecuteLine("G0 X2");
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(GuiTest::WaitFor([&] { return gCommand->GetRefreshRequestCount() > refreshes; }, 10));
    // GetHistory() lists the oldest entry first, while GetHistoryLine(0) is the newest.
    EXPECT_EQ(Mdi().GetHistory(), juce::StringArray({"G0 X1", "G0 X[1+1]", "G0 X2"}));
}

TEST_F(MdiPanel, CommandLinesStripEverySlashAndKeepTheirId)
{
    // Gives command 1141 a word to be typed by; the key list is rebuilt after the change, before
    // the word is used.
    gCommand->GetItem(1141)->keyText = "about";
    gCommand->RebuildKeyList();
    gCommand->Refresh();
    // Without its slashes the line is "about", which finds 1141. The history keeps the text as
    // typed, together with the id.
    Mdi().ExecuteLine("///about");
    EXPECT_EQ(gExecuted, std::vector<int>{1141});
    ASSERT_NE(Mdi().GetHistoryLine(0), nullptr);
    EXPECT_EQ(Mdi().GetHistoryLine(0)->text, "///about");
    EXPECT_EQ(Mdi().GetHistoryLine(0)->id, 1141);
    // An unknown word runs nothing and is not remembered: both the ids and the history count stay
    // as they were.
    Mdi().ExecuteLine("/nothing");
    EXPECT_EQ(gExecuted, std::vector<int>{1141});
    EXPECT_EQ(Mdi().GetHistoryCount(), 1);
}

TEST_F(MdiPanel, HistoryKeepsFiftyWithoutRepeatsOfTheThreeNewest)
{
    for (const char* line : {"G0 X0", "G0 X0", "G0 X0"})
        Mdi().AddToHistory(line, 0);
    EXPECT_EQ(Mdi().GetHistoryCount(), 1);
    // When "G0 X0" comes again the three newest are A0, Z0 and Y0, so it no longer counts as a
    // repeat: 1 + 4 gives 5 entries.
    for (const char* line : {"G0 Y0", "G0 Z0", "G0 A0", "G0 X0"})
        Mdi().AddToHistory(line, 0);
    EXPECT_EQ(Mdi().GetHistoryCount(), 5);
    EXPECT_EQ(Mdi().GetHistoryLine(0)->text, "G0 X0");
    // Adds X100 to X159, all different. The newest 50 stay, so index 0 is X159 and index 49 is
    // X110; index 50 is past the end and gives nullptr.
    for (int i = 0; i < 60; ++i)
        Mdi().AddToHistory("G0 X" + juce::String(i + 100), 0);
    EXPECT_EQ(Mdi().GetHistoryCount(), 50);
    EXPECT_EQ(Mdi().GetHistoryLine(0)->text, "G0 X159");
    EXPECT_EQ(Mdi().GetHistoryLine(49)->text, "G0 X110");
    EXPECT_EQ(Mdi().GetHistoryLine(50), nullptr);
}

TEST_F(MdiPanel, PopupHeightsAndPickedCommands)
{
    Focus();
    // Empty history: Up does nothing.
    Key(juce::KeyPress(juce::KeyPress::upKey));
    EXPECT_FALSE(Mdi().IsHistoryOpen());
    // The heights follow 22 * (entries + 1), held between 88 and 440: 1 entry gives 44, raised to
    // 88; 5 give 132; 19 give exactly 440; 30 give 682, cut to 440.
    const struct
    {
        int entries;
        int height;
    } sizes[] = {{1, 88}, {2, 88}, {3, 88}, {5, 132}, {19, 440}, {30, 440}};
    for (const auto& s : sizes)
    {
        // Emptied first so that the count is exact; the texts differ, so none is dropped as a
        // repeat.
        Mdi().ClearHistory();
        for (int i = 0; i < s.entries; ++i)
            Mdi().AddToHistory("G0 X" + juce::String(i), 0);
        EXPECT_EQ(Mdi().HistorySize().getHeight(), s.height) << s.entries;
        EXPECT_EQ(Mdi().HistorySize().getWidth(), 250);
    }
    // A command entry, picked from the pop-up and run with Return.
    const CommandItem* about = gCommand->GetItem(1141);
    // Joins the 30 entries left by the last size case. As the newest it is row 0, the row selected
    // when the pop-up opens, and the pop-up has its full height.
    Mdi().AddToHistory("//" + about->name, 1141);
    Focus();
    Key(juce::KeyPress(juce::KeyPress::upKey));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Mdi().IsHistoryOpen(); }, 10));
    juce::CallOutBox* box = Mdi().GetHistoryBox();
    ASSERT_NE(box, nullptr);
    auto* content = dynamic_cast<Comp_MDIHistory*>(box->getChildComponent(0));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getHeight(), 440);
    EXPECT_EQ(content->GetListBox().getSelectedRow(), 0);
    // Return in the pop-up picks the selected entry.
    content->keyPressed(juce::KeyPress(juce::KeyPress::returnKey), &content->GetListBox());
    EXPECT_TRUE(GuiTest::WaitFor([&] { return !Mdi().IsHistoryOpen(); }, 10));
    EXPECT_EQ(Mdi().GetLineText(), "//" + about->name);
    Focus();
    Key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(gExecuted, std::vector<int>{1141});
    EXPECT_EQ(Mdi().GetLineText(), "");

    // Edited after the pick: nothing runs.
    gExecuted.clear();
    // Puts the text and its id into the line without going through the pop-up. The typed "x" then
    // makes the text differ from the picked one, so the id must not run.
    Mdi().LinePicked("//" + about->name, 1141);
    Focus();
    window->Type("x");
    Key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(gExecuted.empty());
}

TEST_F(MdiPanel, EscapeMovesTheFocusAndTheStopKeyStops)
{
    Focus();
    // Takes the key away from the stop command, so that Escape is left with its plain meaning of
    // moving the focus.
    gCommand->GetItem(227)->keyValue = 0;
    gCommand->RebuildKeyList();
    Key(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(Mdi().hasKeyboardFocus(true));
    EXPECT_TRUE(gExecuted.empty());

    gCommand->GetItem(227)->keyValue = juce::KeyPress::escapeKey;
    gCommand->RebuildKeyList();
    Focus();
    Key(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(gExecuted, std::vector<int>{227});
    // In the history pop-up Escape is the pop-up's own key: at rest it goes
    // on to the pop-up (which closes on it) and stops nothing; another key
    // bound to the stop stops there too.
    Mdi().AddToHistory("G0 X1", 0);
    Focus();
    Key(juce::KeyPress(juce::KeyPress::upKey));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Mdi().IsHistoryOpen(); }, 10));
    auto* content = dynamic_cast<Comp_MDIHistory*>(Mdi().GetHistoryBox()->getChildComponent(0));
    ASSERT_NE(content, nullptr);
    // False means the key was not used here and may travel on to the pop-up; the ids stay
    // unchanged.
    EXPECT_FALSE(content->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), &content->GetListBox()));
    EXPECT_EQ(gExecuted, std::vector<int>{227});
    gCommand->GetItem(227)->keyValue = juce::KeyPress::F1Key;
    gCommand->RebuildKeyList();
    EXPECT_TRUE(content->keyPressed(juce::KeyPress(juce::KeyPress::F1Key), &content->GetListBox()));
    EXPECT_EQ(gExecuted, (std::vector<int>{227, 227}));
}

// The caret blinks on a timer of its own: the line has one only while it has
// the keyboard focus, the only time it shows.
TEST_F(MdiPanel, CaretOnlyWhileTheLineHasTheFocus)
{
    // Searches the line and everything below it by type, with a stack instead of recursion;
    // nullptr when there is no caret. It is called afresh for each check because the caret comes
    // and goes with the focus, so a kept pointer could dangle.
    auto caret = [&]() -> juce::CaretComponent* {
        std::vector<juce::Component*> open{&Mdi()};
        while (!open.empty())
        {
            juce::Component* c = open.back();
            open.pop_back();
            if (auto* found = dynamic_cast<juce::CaretComponent*>(c))
                return found;
            for (juce::Component* child : c->getChildren())
                open.push_back(child);
        }
        return nullptr;
    };
    ASSERT_FALSE(Mdi().hasKeyboardFocus(true));
    EXPECT_EQ(nullptr, caret());
    Focus();
    ASSERT_NE(nullptr, caret());
    EXPECT_TRUE(GuiTest::WaitFor([&] { return caret() != nullptr && caret()->isVisible(); }, 5));
    gCommand->GetItem(227)->keyValue = 0;
    gCommand->RebuildKeyList();
    Key(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_FALSE(Mdi().hasKeyboardFocus(true));
    EXPECT_EQ(nullptr, caret());
}

TEST_F(MdiPanel, TheLineClosesItsPopupWhenDeleted)
{
    Mdi().AddToHistory("G0 X1", 0);
    Focus();
    Key(juce::KeyPress(juce::KeyPress::upKey));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Mdi().IsHistoryOpen(); }, 10));
    // A SafePointer turns null when the box is deleted, which lets the end of the test see the
    // deletion.
    juce::Component::SafePointer<juce::CallOutBox> box = Mdi().GetHistoryBox();
    auto* content = dynamic_cast<Comp_MDIHistory*>(box->getChildComponent(0));
    ASSERT_NE(content, nullptr);
    gCompGCode = nullptr;
    // Deletes the line with its panel; Mdi() must not be called after this. The box is hidden at
    // once but still exists, and with it the content pointer used below.
    panel.reset();
    ASSERT_NE(box.getComponent(), nullptr);
    EXPECT_FALSE(box->isVisible());
    // A key reaching the closing pop-up finds no line to call.
    EXPECT_TRUE(content->keyPressed(juce::KeyPress(juce::KeyPress::returnKey), &content->GetListBox()));
    EXPECT_TRUE(GuiTest::WaitFor([&] { return box.getComponent() == nullptr; }, 10));
}

TEST_F(MdiPanel, HistorySavedAndLoaded)
{
    // Sends saving and loading to the test's own file; TearDown takes the pointer back.
    gMySettings = &store;
    const CommandItem* about = gCommand->GetItem(1141);
    const juce::String aboutLine = "//" + about->name;
    Mdi().AddToHistory("G0 X1", 0);
    Mdi().AddToHistory("/about", 1141);
    Mdi().AddToHistory(aboutLine, 1141);
    SaveMDIHistory();
    // Index 0 is the newest entry. An entry with an id is stored as "text|id", one with id 0 as
    // its text alone. The default of -1 tells a missing count from a stored one.
    EXPECT_EQ(store.ReadInt("mdiHistoryCount", -1), 3);
    EXPECT_EQ(store.ReadText("mdiHistory0", {}), aboutLine + "|1141");
    EXPECT_EQ(store.ReadText("mdiHistory1", {}), "/about|1141");
    EXPECT_EQ(store.ReadText("mdiHistory2", {}), "G0 X1");
    // Emptied so that the entries checked next can only come from the store.
    Mdi().ClearHistory();
    LoadMDIHistory();
    ASSERT_EQ(Mdi().GetHistoryCount(), 3);
    EXPECT_EQ(Mdi().GetHistoryLine(0)->text, aboutLine);
    EXPECT_EQ(Mdi().GetHistoryLine(0)->id, 1141);
    EXPECT_EQ(Mdi().GetHistoryLine(1)->text, "/about");   // runs again as typed
    EXPECT_EQ(Mdi().GetHistoryLine(2)->text, "G0 X1");

    // Bad values: each kept or dropped.
    const struct
    {
        juce::String value;
        const char* kept;   // nullptr: dropped
    } rows[] = {
        {"//", nullptr},
        {"//Close|", nullptr},
        {"//Close|2|3", nullptr},
        {"//Wrong name|1141", nullptr},
        {aboutLine + "|0", nullptr},
        {aboutLine + "|x", nullptr},
        {"/x|99999999999", "/x"},
        {"", nullptr},
        {"G1 X1", "G1 X1"},
        {"G1 X1", nullptr},   // equal to the one before
        {juce::String::fromUTF8("G1 X\xc3\xa9"), "G1 X\xc3\xa9"},
        {"\"a|b\"", "\"a|b\""},
    };
    store.WriteInt("mdiHistoryCount", (int) std::size(rows));
    for (int i = 0; i < (int) std::size(rows); ++i)
        store.WriteText("mdiHistory" + juce::String(i), rows[i].value);
    // Loaded without clearing first: the three earlier entries are not expected below, so loading
    // replaces the history.
    LoadMDIHistory();
    juce::StringArray expected;
    for (const auto& r : rows)
        if (r.kept != nullptr)
            expected.insert(0, juce::String::fromUTF8(r.kept));
    EXPECT_EQ(Mdi().GetHistory(), expected);

    // A huge count reads 50 entries at most.
    store.WriteInt("mdiHistoryCount", 2000000000);
    for (int i = 0; i < 60; ++i)
        store.WriteText("mdiHistory" + juce::String(i), "G0 X" + juce::String(i));
    LoadMDIHistory();
    EXPECT_EQ(Mdi().GetHistoryCount(), 50);
    EXPECT_EQ(Mdi().GetHistoryLine(49)->text, "G0 X49");
}
} // namespace

namespace
{
// A program pasted into the line with Ctrl+V: every line arrives, CR LF and a
// lone CR as line ends, commas as points; the history pop-up paints it as an
// entry. (How long it takes is listing_bench's.)
TEST_F(MdiPanel, PastedProgramArrivesWhole)
{
    const int n = 100000;
    std::string pasted;
    for (int i = 0; i < n; ++i)
        pasted += "G0 X" + std::to_string(i) + (i == 7 ? ",5\r" : ",5\r\n");
    std::string expected;
    for (int i = 0; i < n; ++i)
        expected += "G0 X" + std::to_string(i) + ".5\n";
    juce::SystemClipboard::copyTextToClipboard(juce::String(pasted));
    Focus();
    GuiTest::Ctrl(window->Peer(), 'v');
    // The last line end opens an empty line.
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Mdi().GetLineCount() == n + 1; }, 120)) << Mdi().GetLineCount();
    // Polled apart from the line count, as the full text with its commas turned into points may be
    // ready later than the lines.
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Mdi().GetLineText().toStdString() == expected; }, 120));

    Mdi().AddToHistory(Mdi().GetLineText(), 0);
    Mdi().ShowHistory();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Mdi().IsHistoryOpen(); }, 10));
    auto* content = dynamic_cast<Comp_MDIHistory*>(Mdi().GetHistoryBox()->getChildComponent(0));
    ASSERT_NE(content, nullptr);
    // Starts out cleared, so any pixel that is not clear afterwards was painted by the entry.
    juce::Image image(juce::Image::ARGB, 300, 22, true);
    {
        juce::Graphics g(image);
        content->paintListBoxItem(0, g, 300, 22, false);
    }
    EXPECT_FALSE(GuiTest::AllClear(image));
    Mdi().ClearHistory();
    GuiTest::Settle();
}
} // namespace

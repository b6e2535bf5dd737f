// OK in the settings window of the running program keeps what the machinist
// set up before it: a program edited in the editor and applied with Update,
// the tool in the spindle with its length offset, and so the work position,
// also when OK switches the display to inches.

#include "SettingsE2ESupport.h"

using namespace SettingsE2E;

namespace
{
class SettingsOkKeeps : public SettingsWindowE2E
{
protected:
    SettingsOkKeeps() { startAtSetUp = false; }
    void SetUp() override
    {
        SettingsWindowE2E::SetUp();
        if (IsSkipped())
            return;
        // Ctrl+E opens the editor; tool 2 is 25.5 long; a program beside the profile.
        std::ofstream(profile / "Keys.txt", std::ios::app)
            << Command::FormatKeyLine({"Program/Edit ...", CtrlKey('e'), {}, 0}).toStdString();
        std::ofstream(profile / "ToolTable.txt") << "T2 D6 Z25.5\r\n";
        std::ofstream(fs::path(folder.path) / "part.nc") << "G0 X1\r\nG1 X2 F100\r\n";
    }

    // The reply to the query, asked until it equals expected (10 s at most).
    ::testing::AssertionResult Answers(AppTest::PipeClient& pipe, const std::string& query,
                                       const std::string& expected)
    {
        if (AppTest::AnswersWithin(pipe, query, expected, 10.0))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << query << " answers " << pipe.Ask(query) << ", not " << expected
                                             << "\n" << host.Out();
    }

    // The machine at rest now. A manual line's effect (a position reached,
    // a value set) shows before its job has ended, and until then the next
    // line, or OK in the settings window, finds the machine busy.
    ::testing::AssertionResult AtRestNow()
    {
        if (WaitStateNow(host, AtRest))
            return ::testing::AssertionSuccess();
        State s;
        StateNow(host, s);
        return ::testing::AssertionFailure() << "not at rest: idle " << s.idle << ", control value " << s.ctrl << "\n"
                                             << host.Out();
    }
};
} // namespace

TEST_F(SettingsOkKeeps, TheEditedProgramTheToolAndTheWorkPositionStay)
{
    ASSERT_TRUE(StartHost(folder.Env()));
    AppTest::PipeClient pipe(folder.Xdg());
    ASSERT_TRUE(pipe.IsOpen());
    pipe.Send("open part.nc");
    ASSERT_TRUE(Answers(pipe, "linecount", "2"));
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.loaded; })) << host.Out();

    // A line typed at the end in the editor, taken with Update.
    FocusMain();
    Xdotool("key ctrl+e");
    const std::atomic<bool> never{false};
    TestSupport::WindowBox editor = TestSupport::WaitForWindow("Brevantic G-Code Editor", never);
    ASSERT_FALSE(editor.id.empty()) << TestSupport::VisibleWindows();
    editor.x += 1;
    editor.y += 21;
    ClickAt(editor, editor.width / 2, editor.height / 2);
    Xdotool("key ctrl+End");
    Xdotool("type --delay 20 'G1 Y3'");
    ClickAt(editor, 50, 12);   // Update, at the top left
    ASSERT_TRUE(Answers(pipe, "linecount", "3"));
    ClickAt(editor, editor.width - 18, -11);   // the close button of its title bar
    ASSERT_TRUE(TestSupport::WaitWindowGone("Brevantic G-Code Editor")) << TestSupport::VisibleWindows();

    // T2 in the spindle, its length offset on, the tool tip at work Z 5.
    pipe.Send("mdi M61 Q2");
    ASSERT_TRUE(Answers(pipe, "param _current_tool", "2.000000"));
    ASSERT_TRUE(AtRestNow());
    pipe.Send("mdi G43");
    ASSERT_TRUE(Answers(pipe, "posz", "-25.500000"));
    ASSERT_TRUE(AtRestNow());
    pipe.Send("mdi G0 Z5");
    ASSERT_TRUE(Answers(pipe, "posz", "5.000000"));
    ASSERT_TRUE(Answers(pipe, "posmachinez", "30.500000"));
    ASSERT_TRUE(AtRestNow());

    // OK with a description and inches.
    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    EditGeneralPage(content);
    ClickOk(content);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    ASSERT_TRUE(WaitFile([&] { return folder.SettingsInt("units") == 1; })) << folder.SettingsText();
    ASSERT_TRUE(AtRestNow());

    // In inches from now on, and every time asked: the work Z is the tool
    // tip's, never the machine's.
    ASSERT_TRUE(Answers(pipe, "posmachinez", "1.200787"));
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(pipe.Ask("posz"), "0.196850") << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(pipe.Ask("linecount"), "3");
    EXPECT_EQ(pipe.Ask("param _current_tool"), "2.000000");
    State s;
    ASSERT_TRUE(LastState(host.Out(), s));
    EXPECT_TRUE(s.loaded) << "the program is still previewed";

    if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
        GuiTest::SavePng(GuiTest::GrabScreenArea({0, 0, 1280, 1024}),
                         juce::File(dir).getChildFile("settings-ok-keeps.png"));
}

namespace
{
// The flood on output 2 and Ctrl+J for the spindle's on/off command (its
// toolbar button).
class SettingsOkMachine : public SettingsOkKeeps
{
protected:
    void SetUp() override
    {
        SettingsOkKeeps::SetUp();
        if (IsSkipped())
            return;
        std::ofstream(profile / "Keys.txt", std::ios::app)
            << Command::FormatKeyLine({"Machine/Spindle", CtrlKey('j'), {}, 0}).toStdString();
    }
    void WriteSettings(MySettings& store) override { store.WriteInt("ioOutputFloodPin", 2); }
};
} // namespace

// OK on the simulated controller leaves the machine as the machinist left
// it: where it went while the window was open, the spindle turning and the
// coolant on as the interpreter says, and the spindle's key stops the
// spindle at its first press.
TEST_F(SettingsOkMachine, TheMachineStaysWhereItWentWithItsSpindleAndCoolantOn)
{
    ASSERT_TRUE(StartHost(folder.Env()));
    AppTest::PipeClient pipe(folder.Xdg());
    ASSERT_TRUE(pipe.IsOpen());
    pipe.Send("mdi S8000 M3 M8");
    ASSERT_TRUE(Answers(pipe, "spindle", "8000.000000"));
    ASSERT_TRUE(Answers(pipe, "output2", "1"));
    ASSERT_TRUE(Answers(pipe, "param _spindle_on", "1.000000"));
    ASSERT_TRUE(AtRestNow());

    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    // The machine goes on while the window is open.
    pipe.Send("mdi G0 X50 Y20");
    ASSERT_TRUE(Answers(pipe, "posmachinex", "50.000000"));
    ASSERT_TRUE(Answers(pipe, "posmachiney", "20.000000"));
    ASSERT_TRUE(AtRestNow());
    ClickOk(content);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    ASSERT_TRUE(AtRestNow());

    // Every time asked: where it went, turning, the coolant on.
    for (int i = 0; i < 10; ++i)
    {
        const std::string seen = pipe.Ask("posmachinex") + " " + pipe.Ask("posmachiney") + " " +
                                 pipe.Ask("spindle") + " " + pipe.Ask("output2");
        ASSERT_EQ(seen, "50.000000 20.000000 8000.000000 1") << "X, Y, spindle, flood output; asked " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(pipe.Ask("param _spindle_on"), "1.000000");
    if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
        GuiTest::SavePng(GuiTest::GrabScreenArea({0, 0, 1280, 1024}),
                         juce::File(dir).getChildFile("settings-ok-machine.png"));

    // The spindle's command, pressed once, stops the turning spindle.
    FocusMain();
    Xdotool("key ctrl+j");
    EXPECT_TRUE(Answers(pipe, "spindle", "0.000000"));
    EXPECT_TRUE(Answers(pipe, "param _spindle_on", "0.000000"));
    EXPECT_EQ(pipe.Ask("output2"), "1") << "the coolant stays on";
}

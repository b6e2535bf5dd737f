// The settings window in the running program: opened with its key, a
// description typed and "Imperial (in)" clicked, then OK or Cancel; what the
// profile's files hold afterwards, also when "Keys.txt" cannot be written
// (that the command table keeps its keys then is the settings_ui suite's).

#include "SettingsE2ESupport.h"

using namespace SettingsE2E;

TEST_F(SettingsWindowE2E, OkStoresTheEditsAndRewritesTheKeys)
{
    const std::string keysBefore = ReadBytes(profile / "Keys.txt");
    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    EditGeneralPage(content);
    // OK: the second 80-pixel cell from the right of the bottom strip.
    ClickAt(content, content.width - 2 - 120, content.height - 2 - 17);
    ASSERT_TRUE(WaitClosed()) << host.Out();

    bool saved = false;
    for (int i = 0; i < 100 && !saved; ++i)
    {
        saved = folder.SettingsText().find("Shop mill 7") != std::string::npos && folder.SettingsInt("units") == 1;
        if (!saved)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(saved) << folder.SettingsText();

    // No key was edited: every line of the keys stands where it stood.
    const std::string keysAfter = ReadBytes(profile / "Keys.txt");
    EXPECT_EQ(keysAfter, keysBefore);
    const auto before = KeysOf(keysBefore), after = KeysOf(keysAfter);
    ASSERT_EQ(after.size(), before.size()) << keysAfter;
    for (const auto& [path, e] : before)
    {
        ASSERT_EQ(after.count(path), 1u) << path;
        EXPECT_EQ(after.at(path).keyValue, e.keyValue) << path;
        EXPECT_EQ(after.at(path).binding, e.binding) << path;
    }
}

TEST_F(SettingsWindowE2E, CancelLeavesTheFilesAsTheyWere)
{
    const std::string settingsBefore = ReadBytes(profile / "Settings.settings");
    const std::string keysBefore = ReadBytes(profile / "Keys.txt");
    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    EditGeneralPage(content);
    ClickAt(content, content.width - 2 - 40, content.height - 2 - 17);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ReadBytes(profile / "Settings.settings"), settingsBefore);
    EXPECT_EQ(ReadBytes(profile / "Keys.txt"), keysBefore);
}

TEST_F(SettingsWindowE2E, AKeyFileThatCannotBeWrittenIsReportedAndTheRestOfOkGoesOn)
{
    // The running program read its keys; now nothing can replace the file.
    fs::remove(profile / "Keys.txt");
    fs::create_directory(profile / "Keys.txt");
    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    EditGeneralPage(content);
    ClickAt(content, content.width - 2 - 120, content.height - 2 - 17);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    EXPECT_TRUE(WaitOut("The shortcut keys could not be saved")) << host.Out();
    EXPECT_TRUE(fs::is_directory(profile / "Keys.txt"));
    // The rest of OK went on: the settings were taken.
    bool saved = false;
    for (int i = 0; i < 100 && !saved; ++i)
    {
        saved = folder.SettingsInt("units") == 1;
        if (!saved)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(saved) << folder.SettingsText();

    // The operator is told.
    const std::atomic<bool> never{false};
    const TestSupport::WindowBox message = TestSupport::WaitForWindow("Error", never);
    EXPECT_FALSE(message.id.empty());
}

// No window manager hands the keyboard back when a window closes: the program
// does, so that the stop key reaches the machine and the jog keys jog with no
// click in between. The settings window is larger than the main window, and
// its buttons lie outside it: the keys cannot reach the main window by way of
// the pointer.
TEST_F(SettingsWindowE2E, AfterTheWindowClosesTheKeysReachTheMachine)
{
    // OK (the apply reconnects the simulator), then a job stopped by Escape.
    TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    ClickAt(content, content.width - 2 - 120, content.height - 2 - 17);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.idle && s.ctrl == 0; })) << host.Out();
    AppTest::PipeClient pipe(folder.Xdg());
    ASSERT_TRUE(pipe.IsOpen());
    pipe.Send("gcode G1 X200 F300");
    ASSERT_TRUE(AppTest::AnswersWithin(pipe, "linecount", "1", 30.0)) << host.Out();
    bool moving = false;
    for (int attempt = 0; attempt < 4 && !moving; ++attempt)
    {
        pipe.Send("start");
        moving = WaitState(host, [](const State& s) { return s.x > 1.0; }, 10.0);
    }
    ASSERT_TRUE(moving) << host.Out();
    Xdotool("key Escape");
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.ctrl == 8 || s.ctrl == 9; }, 10.0)) << host.Out();

    // The stop's alert held the keyboard while the stop was engaged; released,
    // the jog keys jog again.
    Xdotool("key Escape");
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.ctrl == 0; }, 10.0)) << host.Out();
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.idle; })) << host.Out();
    Xdotool("keydown ctrl+Left");
    EXPECT_TRUE(WaitState(host, [](const State& s) { return s.jog == 1u; }, 10.0)) << host.Out();
    Xdotool("keyup ctrl+Left");
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.jog == 0u && s.idle; })) << host.Out();

    // Cancel, then a keyboard jog.
    content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    ClickAt(content, content.width - 2 - 40, content.height - 2 - 17);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    Xdotool("keydown ctrl+Left");
    EXPECT_TRUE(WaitState(host, [](const State& s) { return s.jog == 1u; }, 10.0)) << host.Out();
    Xdotool("keyup ctrl+Left");
    EXPECT_TRUE(WaitState(host, [](const State& s) { return s.jog == 0u && s.idle; })) << host.Out();
}

// A job started through the pipe while the window is open: OK applies
// nothing, says why over the window and keeps the window with its edits;
// neither the settings nor "Keys.txt" change. Once the job has ended, OK in
// the same window applies the edits.
TEST_F(SettingsWindowE2E, OkWhileAJobRunsKeepsTheWindowAndItsEdits)
{
    AppTest::PipeClient pipe(folder.Xdg());
    ASSERT_TRUE(pipe.IsOpen());
    pipe.Send("gcode G1 X200 F300");
    ASSERT_TRUE(AppTest::AnswersWithin(pipe, "linecount", "1", 30.0)) << host.Out();

    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    EditGeneralPage(content);
    bool moving = false;
    for (int attempt = 0; attempt < 4 && !moving; ++attempt)
    {
        pipe.Send("start");
        moving = WaitState(host, [](const State& s) { return s.x > 1.0; }, 10.0);
    }
    ASSERT_TRUE(moving) << host.Out();
    const std::string settingsBefore = ReadBytes(profile / "Settings.settings");
    const std::string keysBefore = ReadBytes(profile / "Keys.txt");

    ClickOk(content);
    EXPECT_TRUE(WaitOut("Settings not applied: the machine is busy.")) << host.Out();
    const std::atomic<bool> never{false};
    EXPECT_FALSE(TestSupport::WaitForWindow("Warning", never).id.empty());
    if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
        GuiTest::SavePng(GuiTest::GrabScreenArea({0, 0, 1280, 1024}),
                         juce::File(dir).getChildFile("settings-ok-while-busy.png"));
    EXPECT_TRUE(TestSupport::WindowShown("Brevantic Settings")) << "the window stays\n"
                                                               << TestSupport::VisibleWindows();
    // Still running, on the same connection.
    State s;
    ASSERT_TRUE(LastState(host.Out(), s));
    EXPECT_EQ(s.ctrl, 0);
    EXPECT_FALSE(s.idle);
    EXPECT_TRUE(WaitState(host, [x = s.x](const State& now) { return now.x > x + 0.5; }, 10.0)) << host.Out();
    EXPECT_EQ(ReadBytes(profile / "Settings.settings"), settingsBefore);
    EXPECT_EQ(ReadBytes(profile / "Keys.txt"), keysBefore);

    // The warning closed with Return, the job stopped: the same window's OK
    // applies what was typed and clicked in it before.
    Xdotool("key Return");
    ASSERT_TRUE(TestSupport::WaitWindowGone("Warning")) << TestSupport::VisibleWindows();
    ASSERT_TRUE(TestSupport::WindowShown("Brevantic Settings")) << TestSupport::VisibleWindows();
    pipe.Send("stop");
    ASSERT_TRUE(WaitState(host, [](const State& st) { return st.idle && st.ctrl == 0; })) << host.Out();
    ClickOk(content);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    EXPECT_TRUE(WaitFile([&] {
        return folder.SettingsText().find("Shop mill 7") != std::string::npos && folder.SettingsInt("units") == 1;
    })) << folder.SettingsText();
    EXPECT_EQ(ReadBytes(profile / "Keys.txt"), keysBefore) << "no key was edited: the file stands as it was";
}

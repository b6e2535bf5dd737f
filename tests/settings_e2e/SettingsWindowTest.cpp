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
    ASSERT_TRUE(WaitClosed());

    bool saved = false;
    for (int i = 0; i < 100 && !saved; ++i)
    {
        saved = folder.SettingsText().find("Shop mill 7") != std::string::npos && folder.SettingsInt("units") == 1;
        if (!saved)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(saved) << folder.SettingsText();

    // The same keys, written anew in the order of the command table.
    const std::string keysAfter = ReadBytes(profile / "Keys.txt");
    EXPECT_NE(keysAfter, keysBefore);
    const auto before = KeysOf(keysBefore), after = KeysOf(keysAfter);
    ASSERT_EQ(after.size(), before.size()) << keysAfter;
    for (const auto& [path, e] : before)
    {
        ASSERT_EQ(after.count(path), 1u) << path;
        EXPECT_EQ(after.at(path).keyValue, e.keyValue) << path;
        EXPECT_EQ(after.at(path).binding, e.binding) << path;
    }
    // The file menu comes before the machine commands and the jogs.
    EXPECT_LT(keysAfter.find("File/Settings ..."), keysAfter.find("Machine/Emergency Stop"));
    EXPECT_LT(keysAfter.find("Machine/Emergency Stop"), keysAfter.find("Jog Axis X-="));
}

TEST_F(SettingsWindowE2E, CancelLeavesTheFilesAsTheyWere)
{
    const std::string settingsBefore = ReadBytes(profile / "Settings.settings");
    const std::string keysBefore = ReadBytes(profile / "Keys.txt");
    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    EditGeneralPage(content);
    ClickAt(content, content.width - 2 - 40, content.height - 2 - 17);
    ASSERT_TRUE(WaitClosed());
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
    ASSERT_TRUE(WaitClosed());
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

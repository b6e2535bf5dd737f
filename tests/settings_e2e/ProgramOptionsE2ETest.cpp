// The program options pages in the running program, operated with xdotool:
// a traverse speed typed, a homing order and direction chosen, a script
// opened for editing from the Scripts page; what the profile's files hold
// after OK or Cancel, and what the desktop's opener was given.

#include "SettingsE2ESupport.h"

#include "machinecmds/BuiltInMacros.h"

#include <functional>

using namespace SettingsE2E;

namespace
{
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

class ProgramOptionsE2E : public SettingsWindowE2E
{
protected:
    ProgramOptionsE2E()
    {
        startAtSetUp = false;
        reversedKeys = false;
    }
    void SetUp() override
    {
        SettingsWindowE2E::SetUp();
        // A recording "xdg-open" first in the program's PATH.
        const fs::path opener = fs::path(folder.path) / "bin" / "xdg-open";
        fs::create_directories(opener.parent_path());
        std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string()
                              << "'; done\nprintf 'end\\n' >> '" << record.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
    }
    void WriteSettings(MySettings& store) override
    {
        store.WriteInt("settingsPageNumber", pageRow);
        if (more)
            more(store);
    }

    // Starts the program with the settings window set to open on the page.
    ::testing::AssertionResult Start(const juce::String& page, std::function<void(MySettings&)> settings = nullptr)
    {
        pageRow = PageRow(page);
        if (pageRow < 0)
            return ::testing::AssertionFailure() << page << " is not listed";
        more = std::move(settings);
        std::map<std::string, std::string> env = folder.Env();
        const char* path = std::getenv("PATH");
        env["PATH"] = folder.path + "/bin:" + (path != nullptr ? path : "");
        return StartHost(env);
    }
    // Opens the drop-down at the page point and moves down its list by steps.
    // A drop-down at a point of the page.
    void ChooseInDropDown(const TestSupport::WindowBox& content, int x, int y, int steps)
    {
        ChooseInMenu(content, 175 + x, 2 + y, steps);
    }

    fs::path record = fs::path(folder.path) / "opened.txt";
    int pageRow = 0;
    std::function<void(MySettings&)> more;
};
} // namespace

TEST_F(ProgramOptionsE2E, ATypedTraverseSpeedIsStoredAsTyped)
{
    ASSERT_TRUE(Start("50 Program Options", [](MySettings& s) { s.WriteDouble("speedTraverse", 1000); }))
        << host.Out() << host.Err();
    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    // The value box of "Traverse Speed:" (row at 150, 65; the box is its left part).
    ClickPage(content, 150 + 45, 65 + 11);
    Xdotool("type --delay 20 '2400'");
    Xdotool("key Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ClickOk(content);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    EXPECT_TRUE(WaitFile([&] { return SettingsValue("speedTraverse") != "1000" && !SettingsValue("speedTraverse").empty(); }))
        << folder.SettingsText();
    EXPECT_EQ(std::strtod(SettingsValue("speedTraverse").c_str(), nullptr), 2400.0) << SettingsValue("speedTraverse");
}

TEST_F(ProgramOptionsE2E, HomeOrderAndDirectionOfX)
{
    ASSERT_TRUE(Start("501 Program Options:Home")) << host.Out() << host.Err();
    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    // X's order drop-down (row at 150, 65; X at 24 inside it): "---" then "1".
    ChooseInDropDown(content, 150 + 24 + 55, 65 + 11, 1);
    // X's "-" (direction row at 150, 181; the button 40 wide at the sub-widget's left).
    ClickPage(content, 150 + 24 + 12, 181 + 11);
    ClickOk(content);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    EXPECT_TRUE(WaitFile([&] { return folder.SettingsInt("homeOrder0") == 1; })) << folder.SettingsText();
    EXPECT_EQ(folder.SettingsInt("homeDir0"), -1);
    EXPECT_EQ(folder.SettingsInt("homeOrder1"), 0);
    EXPECT_EQ(folder.SettingsInt("homeDir1"), 0);
}

TEST_F(ProgramOptionsE2E, EditScriptWritesTheMacroOpensItAndCancelKeepsTheSettings)
{
    ASSERT_TRUE(Start("503 Program Options:Scripts")) << host.Out() << host.Err();
    const std::string settingsBefore = ReadBytes(profile / "Settings.settings");
    const fs::path script = profile / "Scripts" / "_Move.To_Zero.gcode";
    ASSERT_FALSE(fs::exists(script));
    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    // Group 2's drop-down (at 150, 173): "---" then "Move/To Zero"; its button at 370, 172.
    ChooseInDropDown(content, 150 + 100, 173 + 11, 1);
    ClickPage(content, 370 + 40, 172 + 12);
    std::vector<std::string> lines;
    EXPECT_TRUE(WaitFile([&] {
        std::ifstream in(record);
        lines.clear();
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return std::count(lines.begin(), lines.end(), "end") >= 1;
    })) << host.Out();
    // The file the command writes at its first use; its full path as one argument.
    EXPECT_EQ(ReadBytes(script), WithCrLf(BuiltInMacroText(880)));
    EXPECT_EQ(lines, (std::vector<std::string>{script.string(), "end"}));

    ClickCancel(content);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ReadBytes(profile / "Settings.settings"), settingsBefore);
    EXPECT_EQ(ReadBytes(script), WithCrLf(BuiltInMacroText(880)));
}

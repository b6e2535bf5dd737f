// The program options pages in the running program, operated with xdotool:
// a traverse speed typed, a homing order and direction chosen, a script
// opened for editing from the Scripts page; what the profile's files hold
// after OK or Cancel, and what the desktop's opener was given.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "HostStateSupport.h"
#include "ProcessSupport.h"
#include "XdoToolSupport.h"
#include "app/Command.h"
#include "machinecmds/BuiltInMacros.h"
#include "settings/MySettings.h"
#include "ui/settings/SettingsPageList.h"

using namespace AppTest;
using namespace HostState;
namespace fs = std::filesystem;

namespace
{
std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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

// The row of a registered page in the settings window's list (this binary
// holds the same pages as the program).
int PageRow(const juce::String& name)
{
    const SettingsPageList::Registry& list = SettingsPageList::GetList();
    for (int i = 0; i < list.size(); ++i)
        if (list[i]->GetName() == name)
            return i;
    return -1;
}

class ProgramOptionsE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        profile = fs::path(folder.path) / "Profiles" / "Default";
        fs::create_directories(profile);
        std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
        keys.push_back({"File/Settings ...", CtrlKey('k'), {}, 0});
        std::string text;
        for (const CommandKeyEntry& e : keys)
            text += Command::FormatKeyLine(e).toStdString();
        std::ofstream(profile / "Keys.txt") << text;
        // A recording "xdg-open" first in the program's PATH.
        const fs::path opener = fs::path(folder.path) / "bin" / "xdg-open";
        fs::create_directories(opener.parent_path());
        std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string()
                              << "'; done\nprintf 'end\\n' >> '" << record.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
    }
    void TearDown() override
    {
        if (host.Pid() < 0)
            return;
        host.Write("exit\n");
        int status = 0;
        EXPECT_TRUE(host.Wait(status));
    }

    // Starts the program with the settings window set to open on the page.
    bool Start(const juce::String& page, const std::function<void(MySettings&)>& more = nullptr)
    {
        const int row = PageRow(page);
        EXPECT_GE(row, 0) << page;
        {
            MySettings store(juce::File((profile / "Settings.settings").string()), "Settings");
            store.WriteInt("displayMenuSize", 24);   // dialog title bars 20 high
            store.WriteInt("settingsPageNumber", row);
            if (more)
                more(store);
            EXPECT_TRUE(store.Save());
        }
        std::map<std::string, std::string> env = folder.Env();
        const char* path = std::getenv("PATH");
        env["PATH"] = folder.path + "/bin:" + (path != nullptr ? path : "");
        if (!host.Start({folder.Host()}, env, folder.path))
            return false;
        if (!host.WaitOut("ready\n"))
            return false;
        if (!WaitState(host, [](const State& s) { return s.idle && s.ctrl == 0; }))
            return false;
        Xdotool("mousemove 640 512");
        const std::atomic<bool> never{false};
        mainWindow = TestSupport::WaitForWindow("Brevantic", never).id;
        return !mainWindow.empty();
    }

    // Presses the key until the settings window shows; its content's box.
    TestSupport::WindowBox OpenSettings()
    {
        const std::atomic<bool> stop{false};
        TestSupport::WindowBox box;
        for (int attempt = 0; attempt < 4 && box.id.empty(); ++attempt)
        {
            (void)!std::system(("timeout 5 xdotool windowfocus " + mainWindow + " >/dev/null 2>&1").c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Xdotool("key ctrl+k");
            for (int i = 0; i < 40 && box.id.empty(); ++i)
            {
                box.id = TestSupport::Capture("xdotool search --onlyvisible --name '^Brevantic Settings$' 2>/dev/null | head -1");
                if (box.id.empty())
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (box.id.empty())
            return box;
        box = TestSupport::WaitForWindow("Brevantic Settings", stop);
        // The content: inside a border of 1 and below the 20-pixel title bar.
        box.x += 1;
        box.y += 21;
        box.width -= 2;
        box.height -= 22;
        return box;
    }
    // A click at a point of the page (the page sits in the viewport at (175, 2)).
    void ClickPage(const TestSupport::WindowBox& content, int x, int y)
    {
        Xdotool("mousemove " + std::to_string(content.x + 175 + x) + " " + std::to_string(content.y + 2 + y)
                + " click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Opens the drop-down at the page point and moves down its list by steps.
    void ChooseInDropDown(const TestSupport::WindowBox& content, int x, int y, int steps)
    {
        ClickPage(content, x, y);
        for (int i = 0; i < steps; ++i)
            Xdotool("key Down");
        Xdotool("key Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void Ok(const TestSupport::WindowBox& content)
    {
        Xdotool("mousemove " + std::to_string(content.x + content.width - 2 - 120) + " "
                + std::to_string(content.y + content.height - 2 - 17) + " click 1");
    }
    void Cancel(const TestSupport::WindowBox& content)
    {
        Xdotool("mousemove " + std::to_string(content.x + content.width - 2 - 40) + " "
                + std::to_string(content.y + content.height - 2 - 17) + " click 1");
    }
    bool WaitClosed()
    {
        for (int i = 0; i < 100; ++i)
        {
            if (TestSupport::Capture("xdotool search --onlyvisible --name '^Brevantic Settings$' 2>/dev/null").empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The text of a settings key as the file holds it; empty when missing.
    std::string SettingsValue(const std::string& key) const
    {
        const std::string text = folder.SettingsText();
        const std::string open = "<" + key + ">";
        const size_t at = text.find(open);
        if (at == std::string::npos)
            return {};
        const size_t end = text.find('<', at + open.size());
        return text.substr(at + open.size(), end - at - open.size());
    }
    template <class Pred>
    bool WaitFile(Pred pred)
    {
        for (int i = 0; i < 100; ++i)
        {
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    AppFolder folder;
    fs::path profile;
    fs::path record = fs::path(folder.path) / "opened.txt";
    Child host;
    std::string mainWindow;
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
    Ok(content);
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
    Ok(content);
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

    Cancel(content);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ReadBytes(profile / "Settings.settings"), settingsBefore);
    EXPECT_EQ(ReadBytes(script), WithCrLf(BuiltInMacroText(880)));
}

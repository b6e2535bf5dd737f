#pragma once
// The settings window in the running program: the host on a profile of its
// own (its keys, the settings a test writes before the start), the window
// opened with its key, clicks at places of its content and waits for what
// the profile's files then hold.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "HostStateSupport.h"
#include "ProcessSupport.h"
#include "XdoToolSupport.h"
#include "app/Command.h"
#include "settings/MySettings.h"
#include "ui/settings/SettingsPageList.h"
#include "ui_toolkit/XGrab.h"

namespace SettingsE2E
{
using namespace AppTest;
using namespace HostState;
namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::map<juce::String, CommandKeyEntry> KeysOf(const std::string& text)
{
    std::map<juce::String, CommandKeyEntry> out;
    for (const CommandKeyEntry& e : Command::ParseKeys(juce::String::fromUTF8(text.c_str())))
        out[e.path] = e;
    return out;
}

// The row of a registered page in the settings window's list (the test
// binary holds the same pages as the program); -1 when not listed.
inline int PageRow(const juce::String& name)
{
    const SettingsPageList::Registry& list = SettingsPageList::GetList();
    for (int i = 0; i < list.size(); ++i)
        if (list[i]->GetName() == name)
            return i;
    return -1;
}

class SettingsWindowE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        profile = fs::path(folder.path) / "Profiles" / "Default";
        fs::create_directories(profile);
        // The defaults (last first when asked, so a rewrite shows) and Ctrl+K
        // for the settings.
        std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
        if (reversedKeys)
            std::reverse(keys.begin(), keys.end());
        keys.push_back({"File/Settings ...", CtrlKey('k'), {}, 0});
        std::string text;
        for (const CommandKeyEntry& e : keys)
            text += Command::FormatKeyLine(e).toStdString();
        std::ofstream(profile / "Keys.txt") << text;
        if (startAtSetUp)
        {
            ASSERT_TRUE(StartHost(folder.Env()));
        }
    }
    void TearDown() override
    {
        if (host.Pid() < 0)
            return;
        host.Write("exit\n");
        int status = 0;
        EXPECT_TRUE(host.Wait(status));
    }

    // Settings of the profile written before the program starts.
    virtual void WriteSettings(MySettings&) {}

    // Writes the profile's settings, starts the program with the environment
    // and waits for its main window.
    ::testing::AssertionResult StartHost(const std::map<std::string, std::string>& env)
    {
        {
            MySettings store(juce::File((profile / "Settings.settings").string()), "Settings");
            store.WriteInt("displayMenuSize", 24);   // dialog title bars 20 high, menu items 24
            WriteSettings(store);
            if (!store.Save())
                return ::testing::AssertionFailure() << "the profile's settings were not written";
        }
        if (!host.Start({folder.Host()}, env, folder.path))
            return ::testing::AssertionFailure() << "the program did not start";
        if (!host.WaitOut("ready\n"))
            return ::testing::AssertionFailure() << host.Out() << host.Err();
        if (!WaitState(host, [](const State& s) { return s.idle && s.ctrl == 0; }))
            return ::testing::AssertionFailure() << host.Out();
        Xdotool("mousemove 640 512");
        // By its id: after OK the main window takes the description as its
        // title. The splash bears the same name until it goes.
        mainWindow = TestSupport::WaitMainWindowAlone(20.0);
        if (!mainWindow.empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no single main window\n" << TestSupport::VisibleWindows();
    }

    // Presses the key once; the settings window's content box (an empty id,
    // with the windows printed, when the window did not come).
    TestSupport::WindowBox OpenSettings()
    {
        const std::atomic<bool> stop{false};
        FocusMain();
        Xdotool("key ctrl+k");
        if (!TestSupport::WaitWindowShown("Brevantic Settings", true, 30.0))
        {
            std::fprintf(stderr, "no settings window after ctrl+k\n%s\n", TestSupport::VisibleWindows().c_str());
            return {};
        }
        TestSupport::WindowBox box = TestSupport::WaitForWindow("Brevantic Settings", stop);
        // The content: inside a border of 1 and below the 20-pixel title bar.
        box.x += 1;
        box.y += 21;
        box.width -= 2;
        box.height -= 22;
        return box;
    }
    void ClickAt(const TestSupport::WindowBox& content, int x, int y)
    {
        Xdotool("mousemove " + std::to_string(content.x + x) + " " + std::to_string(content.y + y) + " click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // A click at a point of the page (the page sits in the viewport at (175, 2)).
    void ClickPage(const TestSupport::WindowBox& content, int x, int y) { ClickAt(content, 175 + x, 2 + y); }
    // Opens the drop-down at a point of the content, then moves down the
    // given number of items in its menu and takes the one reached. The keys
    // wait for the menu's window: before it shows they would reach the
    // drop-down itself, whose Return opens the menu and leaves it open.
    void ChooseInMenu(const TestSupport::WindowBox& content, int x, int y, int steps)
    {
        const std::atomic<bool> stop{false};
        ClickAt(content, x, y);
        const TestSupport::WindowBox menu = TestSupport::WaitForWindow("menu", stop);
        if (menu.id.empty())
        {
            ADD_FAILURE() << "no menu opened at " << x << ", " << y;
            return;
        }
        for (int i = 0; i < steps; ++i)
            Xdotool("key Down");
        Xdotool("key Return");
        if (TestSupport::WaitWindowGone("menu"))
            return;
        ADD_FAILURE() << "the menu stayed open\n" << TestSupport::VisibleWindows();
        host.PrintStacks();
    }
    // OK and Cancel: the second and first 80-pixel cells from the right of the bottom strip.
    void ClickOk(const TestSupport::WindowBox& content) { ClickAt(content, content.width - 2 - 120, content.height - 2 - 17); }
    void ClickCancel(const TestSupport::WindowBox& content) { ClickAt(content, content.width - 2 - 40, content.height - 2 - 17); }
    // Description typed, "Imperial (in)" clicked on the General page.
    void EditGeneralPage(const TestSupport::WindowBox& content)
    {
        // The page sits in the viewport at (175, 2); its rows start at x 150.
        ClickAt(content, 175 + 150 + 100, 2 + 65 + 11);
        Xdotool("type --delay 20 'Shop mill 7'");
        ClickAt(content, 175 + 150 + 110 + 40, 2 + 98 + 11);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void FocusMain()
    {
        (void)!std::system(("timeout 5 xdotool windowfocus " + mainWindow + " >/dev/null 2>&1").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    bool WaitOut(const std::string& text, double seconds = 10.0) { return host.WaitOut(text, seconds); }
    bool WaitClosed()
    {
        if (TestSupport::WaitWindowGone("Brevantic Settings"))
            return true;
        const juce::File shot = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                    .getNonexistentChildFile("settings-still-open", ".png");
        GuiTest::SavePng(GuiTest::GrabScreenArea({0, 0, 1920, 1080}), shot);
        std::fprintf(stderr, "the settings window is still open: %s\n%s\n", shot.getFullPathName().toRawUTF8(),
                     TestSupport::VisibleWindows().c_str());
        host.PrintStacks();
        return false;
    }
    // Asks pred every 100 ms for 10 s; true once it holds.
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

    AppFolder folder;
    fs::path profile;
    Child host;
    std::string mainWindow;
    // Fixtures that start the program themselves (with a page chosen, say)
    // clear startAtSetUp; reversedKeys writes the default keys last first.
    bool startAtSetUp = true;
    bool reversedKeys = true;
};
} // namespace SettingsE2E

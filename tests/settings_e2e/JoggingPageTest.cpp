// The Jogging page in the running program, in inches: a step distance typed
// and OK stores it in millimetres, and the step-jog key then moves the
// simulated machine by that step; Cancel stores nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "HostStateSupport.h"
#include "ProcessSupport.h"
#include "XdoToolSupport.h"
#include "app/Command.h"
#include "settings/MySettings.h"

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

// The number under a key of the settings file's text; NaN when missing.
double SettingsDouble(const std::string& text, const std::string& key)
{
    const std::string open = "<" + key + ">";
    const size_t at = text.find(open);
    return at == std::string::npos ? std::nan("") : std::atof(text.c_str() + at + open.size());
}

class JoggingPageE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        profile = fs::path(folder.path) / "Profiles" / "Default";
        fs::create_directories(profile);
        // The default keys and Ctrl+K for the settings.
        std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
        keys.push_back({"File/Settings ...", CtrlKey('k'), {}, 0});
        std::string text;
        for (const CommandKeyEntry& e : keys)
            text += Command::FormatKeyLine(e).toStdString();
        std::ofstream(profile / "Keys.txt") << text;
        {
            MySettings store(juce::File((profile / "Settings.settings").string()), "Settings");
            store.WriteInt("displayMenuSize", 24);   // dialog title bars 20 high
            store.WriteInt("units", 1);
            ASSERT_TRUE(store.Save());
        }
        ASSERT_TRUE(host.Start({folder.Host()}, folder.Env(), folder.path));
        ASSERT_TRUE(host.WaitOut("ready\n")) << host.Out() << host.Err();
        ASSERT_TRUE(WaitState(host, [](const State& s) { return s.idle && s.ctrl == 0; })) << host.Out();
        Xdotool("mousemove 640 512");
        const std::atomic<bool> never{false};
        mainWindow = TestSupport::WaitForWindow("Brevantic", never).id;
        ASSERT_FALSE(mainWindow.empty());
    }
    void TearDown() override
    {
        if (host.Pid() < 0)
            return;
        host.Write("exit\n");
        int status = 0;
        EXPECT_TRUE(host.Wait(status));
    }

    // The row of a page in the settings window's list; -1 when not listed.
    int PageRow(const std::string& name)
    {
        host.Write("pages\n");
        const std::string line = " " + name + "\n";
        if (!host.WaitOut(line))
            return -1;
        const std::string out = host.Out();
        const size_t end = out.find(line);
        const size_t start = out.rfind("page ", end);
        return start == std::string::npos ? -1 : std::atoi(out.c_str() + start + 5);
    }

    // Presses the key until the settings window shows; its content's box.
    TestSupport::WindowBox OpenSettings()
    {
        const std::atomic<bool> stop{false};
        TestSupport::WindowBox box;
        for (int attempt = 0; attempt < 4 && box.id.empty(); ++attempt)
        {
            FocusMain();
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
    void ClickAt(const TestSupport::WindowBox& content, int x, int y)
    {
        Xdotool("mousemove " + std::to_string(content.x + x) + " " + std::to_string(content.y + y) + " click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The Jogging page selected in the list, "Step Distance:" typed.
    void TypeStep(const TestSupport::WindowBox& content, const std::string& text)
    {
        const int row = PageRow("301 Control:Jogging");
        ASSERT_GE(row, 0) << host.Out();
        // The list at (2, 2), 22 pixels a row.
        ClickAt(content, 60, 2 + 22 * row + 11);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The page sits in the viewport at (175, 2); the step's box at (150, 65).
        ClickAt(content, 175 + 150 + 40, 2 + 65 + 11);
        Xdotool("key ctrl+a");
        Xdotool("type --delay 20 '" + text + "'");
        Xdotool("key Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void FocusMain()
    {
        (void)!std::system(("timeout 5 xdotool windowfocus " + mainWindow + " >/dev/null 2>&1").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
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

    AppFolder folder;
    fs::path profile;
    Child host;
    std::string mainWindow;
};
} // namespace

TEST_F(JoggingPageE2E, AStepTypedInInchesMovesTheMachineByIt)
{
    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    TypeStep(content, "0.5");
    // OK: the second 80-pixel cell from the right of the bottom strip.
    ClickAt(content, content.width - 2 - 120, content.height - 2 - 17);
    ASSERT_TRUE(WaitClosed());

    double step = 0;
    for (int i = 0; i < 100; ++i)
    {
        step = SettingsDouble(folder.SettingsText(), "jogStep");
        if (std::fabs(step - 12.7) < 1e-9)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NEAR(step, 12.7, 1e-9) << folder.SettingsText();

    // Shift+Ctrl+Right, the default key of "Jog Axis X+ Step": one step of
    // 0.5 in (the machine position is in millimetres).
    State before;
    ASSERT_TRUE(LastState(host.Out(), before));
    // The closed window took the keyboard focus with it, and without a
    // window manager nobody hands it back.
    bool focused = false;
    for (int i = 0; i < 50 && !focused; ++i)
    {
        (void)!std::system("timeout 5 xdotool search --onlyvisible --name '^Brevantic$' windowfocus >/dev/null 2>&1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        focused = TestSupport::Capture("xdotool getwindowfocus getwindowname 2>/dev/null") == "Brevantic\n";
    }
    ASSERT_TRUE(focused);
    Xdotool("keydown shift+ctrl+Right");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool("keyup shift+ctrl+Right");
    EXPECT_TRUE(WaitState(host, [&](const State& s) { return s.idle && std::fabs(s.x - (before.x + 12.7)) < 0.002; }))
        << "from " << before.x << "\n" << host.Out();
}

TEST_F(JoggingPageE2E, CancelStoresNoStep)
{
    const std::string settingsBefore = ReadBytes(profile / "Settings.settings");
    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    TypeStep(content, "0.75");
    ClickAt(content, content.width - 2 - 40, content.height - 2 - 17);
    ASSERT_TRUE(WaitClosed());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ReadBytes(profile / "Settings.settings"), settingsBefore);
}

// The dialogs of the Machine menu and of a program, end to end: the
// launcher on a fresh profile whose "Keys.txt" adds keys for Machine/Tools/
// Edit Tool Table and the camera offset dialog; keys and clicks from xdotool
// on the test's X server, the program through the text pipe; what is checked
// is what the profile's files and the pipe then hold.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ProcessSupport.h"
#include "TestSupport.h"
#include "XdoToolSupport.h"
#include "app/Command.h"
#include "settings/MySettings.h"

using namespace AppTest;
namespace fs = std::filesystem;

namespace
{
constexpr int64_t CtrlKey(char c)
{
    return (int64_t(2) << 32) | int64_t(c);
}

void Xdo(const std::string& args)
{
    (void)!std::system(("timeout 10 xdotool " + args + " >/dev/null 2>&1").c_str());
}

std::string ReadAllText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The window titled exactly title, shown within seconds; an empty id when
// none.
TestSupport::WindowBox FindWindow(const std::string& title, double seconds)
{
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!stop && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
    });
    std::atomic<bool> never{false};
    TestSupport::WindowBox box;
    while (!stop && box.id.empty())
    {
        box.id = TestSupport::Capture("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
        while (!box.id.empty() && (box.id.back() == '\n' || box.id.back() == ' '))
            box.id.pop_back();
        if (box.id.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop = true;
    timer.join();
    if (!box.id.empty())
        box = TestSupport::WaitForWindow(title, never);
    return box;
}

// A click at a point of a dialog's content: the window has a one-pixel
// border and its title bar (the part of the height the content does not
// use) above the content.
void ClickIn(const TestSupport::WindowBox& w, int titleBar, int x, int y)
{
    Xdo(TestSupport::ClickCommand(w.x + 1 + x, w.y + 1 + titleBar + y).substr(std::string("xdotool ").size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Into a value box or text field: click, select all, type, Return.
void TypeInto(const TestSupport::WindowBox& w, int titleBar, int x, int y, const std::string& text, bool enter)
{
    ClickIn(w, titleBar, x, y);
    Xdo("key ctrl+a");
    Xdo("type --delay 20 '" + text + "'");
    if (enter)
        Xdo("key Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Presses the key once with the keyboard on the main window (the start's
// splash, of the same title, gone); the window titled title, or an empty
// box, the windows printed, when it did not come.
TestSupport::WindowBox OpenByKey(const std::string& key, const std::string& title)
{
    const std::string mainWindow = TestSupport::WaitMainWindowAlone();
    if (mainWindow.empty())
    {
        std::fprintf(stderr, "no main window alone\n%s\n", TestSupport::VisibleWindows().c_str());
        return {};
    }
    Xdo("mousemove 640 512");
    Xdo("windowfocus " + mainWindow);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo("key " + key);
    const TestSupport::WindowBox box = FindWindow(title, 30.0);
    if (box.id.empty())
        std::fprintf(stderr, "no %s after %s\n%s\n", title.c_str(), key.c_str(), TestSupport::VisibleWindows().c_str());
    return box;
}
} // namespace

TEST(MachineDialogsProcess, ToolTableCameraOffsetAndProgramDialog)
{
    if (TestSupport::Shell("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    AppFolder folder;
    const fs::path profile = fs::path(folder.path) / "Profiles" / "Default";
    fs::create_directories(profile);
    {
        std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
        keys.push_back({"Machine/Tools/Edit Tool Table", CtrlKey('k'), {}, 0});
        keys.push_back({"Machine/Camera/Set Offset/Set Offset ...", CtrlKey('j'), {}, 0});
        std::string text;
        for (const CommandKeyEntry& e : keys)
            text += Command::FormatKeyLine(e).toStdString();
        std::ofstream(profile / "Keys.txt") << text;
        MySettings store(juce::File((profile / "Settings.settings").string()), "Settings");
        store.WriteDouble("cameraOffset10", 500000.0);
        store.WriteDouble("cameraOffset21", -250000.5);
        ASSERT_TRUE(store.Save());
    }

    Child launcher;
    ASSERT_TRUE(launcher.Start({folder.Launcher()}, folder.Env(), folder.path));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(folder.Xdg() + "/Brevantic_out") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PipeClient client(folder.Xdg());
    ASSERT_TRUE(client.IsOpen()) << launcher.Err();
    ASSERT_TRUE(AnswersWithin(client, "isestop", "0", 60.0)) << launcher.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    // Edit Tool Table: No 3, Diameter 6.35, Name "Endmill", Add, OK.
    {
        const TestSupport::WindowBox w = OpenByKey("ctrl+k", "Brevantic ToolTable");
        ASSERT_FALSE(w.id.empty()) << launcher.Out() << launcher.Err();
        EXPECT_EQ(w.width, 590);
        const int titleBar = w.height - (370 + 26 + 11);   // the OK row's top is 370
        ASSERT_GT(titleBar, 0) << w.height;
        TypeInto(w, titleBar, 240, 78, "3", true);         // No
        TypeInto(w, titleBar, 450, 78, "6.35", true);      // Diameter
        TypeInto(w, titleBar, 380, 111, "Endmill", false); // Name
        ClickIn(w, titleBar, 225, 323);                    // Add
        ClickIn(w, titleBar, 445, 383);                    // OK
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ReadAllText(profile / "ToolTable.txt").find(";Endmill") == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string tools = ReadAllText(profile / "ToolTable.txt");
        EXPECT_NE(tools.find("T3 D6.35 "), std::string::npos) << tools;
        EXPECT_NE(tools.find(";Endmill\n"), std::string::npos) << tools;
        EXPECT_TRUE(FindWindow("Brevantic ToolTable", 0.5).id.empty()) << "OK closed it";
    }

    // The camera offset dialog shows the stored 500000 and OK keeps it.
    {
        const TestSupport::WindowBox w = OpenByKey("ctrl+j", "Brevantic Camera Offset");
        ASSERT_FALSE(w.id.empty()) << launcher.Out() << launcher.Err();
        EXPECT_EQ(w.width, 260);
        const int titleBar = w.height - (331 + 26 + 11);   // the buttons' top is 331
        ASSERT_GT(titleBar, 0) << w.height;
        ClickIn(w, titleBar, 115, 344);                    // OK
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!FindWindow("Brevantic Camera Offset", 0.2).id.empty() && std::chrono::steady_clock::now() < end)
        {
        }
        EXPECT_TRUE(FindWindow("Brevantic Camera Offset", 0.2).id.empty()) << "OK closed it";
    }

    // A program dialog of 11 fields opens 620 wide in two columns; OK lets
    // the program go on with the values.
    {
        std::string program = "(name,Eleven)";
        for (int i = 1; i <= 11; ++i)
            program += "|(dlg,F" + std::to_string(i) + ",0," + std::to_string(i) + ",0,100)";
        program += "|G0 X1|M2";
        client.Send("gcode " + program);
        ASSERT_TRUE(AnswersWithin(client, "linecount", "14", 30.0)) << launcher.Out();
        // Start is taken once the program is loaded and previewed.
        TestSupport::WindowBox w;
        for (int attempt = 0; attempt < 30 && w.id.empty(); ++attempt)
        {
            client.Send("start");
            w = FindWindow("Brevantic Eleven", 2.0);
        }
        ASSERT_FALSE(w.id.empty()) << launcher.Out() << launcher.Err();
        EXPECT_EQ(w.width, 620);
        // Six rows in the first column: the lower separator at 39 + 6 * 33,
        // the buttons 12 below it.
        const int buttonsY = 39 + 6 * 33 + 12;
        const int titleBar = w.height - (buttonsY + 26 + 11);
        ASSERT_GT(titleBar, 0) << w.height;
        ClickIn(w, titleBar, 475, buttonsY + 13);          // OK
        EXPECT_TRUE(AnswersWithin(client, "param _eleven-f11", "11.000000", 30.0)) << client.Ask("param _eleven-f11");
        EXPECT_TRUE(AnswersWithin(client, "posmachinex", "1.000000", 30.0)) << "the program went on";
    }

    launcher.Signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(launcher.Wait(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << launcher.Err();
    EXPECT_EQ(folder.SettingsInt("cameraOffset10"), 500000) << "not clamped to 100000";
    EXPECT_EQ(folder.SettingsInt("cameraOffset21"), -250000);
}

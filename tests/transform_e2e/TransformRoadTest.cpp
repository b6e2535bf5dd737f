// The transformation dialogs as the operator meets them in the running
// program: keys of the profile's "Keys.txt" open them, xdotool clicks and
// types into them, and the text pipe's "param" reads the transformation back.
// The program runs in the run-control tests' host, which answers what the
// pipe does not tell: whether the preview of a program has finished.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "HostStateSupport.h"
#include "ProcessSupport.h"
#include "TestSupport.h"
#include "XdoToolSupport.h"
#include "app/Command.h"
#include "settings/MySettings.h"

using namespace AppTest;
using namespace HostState;
namespace fs = std::filesystem;

namespace
{
constexpr int kTitleBar = 20;   // displayMenuDlgSize of the profile

// A dialog window once it is shown; its content starts below the title bar.
struct Dialog
{
    TestSupport::WindowBox box;
    void Click(int x, int y) const
    {
        (void)!std::system(TestSupport::ClickCommand(box.x + x, box.y + kTitleBar + y).c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Clicks into a slider's value box at the content point, types the text
    // and presses Return.
    void Type(int x, int y, const std::string& text) const
    {
        Click(x, y);
        (void)!std::system("timeout 10 xdotool key ctrl+a");
        (void)!std::system(("timeout 10 xdotool type --delay 20 '" + text + "'").c_str());
        (void)!std::system("timeout 10 xdotool key Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
};

Dialog WaitDialog(const std::string& title)
{
    std::atomic<bool> stop{false};
    return Dialog{TestSupport::WaitForWindow(title, stop)};
}

// True once the server's keyboard focus is the main window (10 s at most).
bool KeyboardReturnsToMain()
{
    for (int i = 0; i < 100; ++i)
    {
        const std::string main = TestSupport::OnlyWindowId("Brevantic");
        if (!main.empty() && main == TestSupport::Capture("xdotool getwindowfocus -f 2>/dev/null"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void Key(const std::string& key)
{
    // The keys go to the window under the pointer: the main window.
    (void)!std::system("timeout 10 xdotool mousemove 640 600");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    (void)!std::system(("timeout 10 xdotool key " + key).c_str());
}

// Presses the key once; the dialog must show. A failure tells which windows
// were visible, which one held the keyboard, and where the program's threads
// stood.
Dialog OpenDialog(const Child& app, const std::string& key, const std::string& title)
{
    Key(key);
    if (!TestSupport::WaitWindowShown(title))
    {
        std::fprintf(stderr, "%s: no dialog after %s\n%s\n", title.c_str(), key.c_str(),
                     TestSupport::VisibleWindows().c_str());
        app.PrintStacks();
        return Dialog{};
    }
    return WaitDialog(title);
}

double Param(PipeClient& client, const std::string& name)
{
    const std::string reply = client.Ask("param " + name);
    return reply.empty() ? 1e300 : std::atof(reply.c_str());
}

bool ParamWithin(PipeClient& client, const std::string& name, double want, double seconds = 20.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (std::abs(Param(client, name) - want) < 1e-6)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}
} // namespace

TEST(TransformRoad, DialogsChangeTheTransformation)
{
    if (TestSupport::Shell("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    AppFolder folder;
    const fs::path profile = fs::path(folder.path) / "Profiles" / "Default";
    fs::create_directories(profile);
    std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
    keys.push_back({"Program/Rotate ...", CtrlKey('r'), {}, 0});
    keys.push_back({"Program/Mirror ...", CtrlKey('m'), {}, 0});
    keys.push_back({"Program/Shift ...", CtrlKey('h'), {}, 0});
    keys.push_back({"Program/Transformation ...", CtrlKey('k'), {}, 0});
    keys.push_back({"Program/Points ...", CtrlKey('p'), {}, 0});
    keys.push_back({"Program/Undo", CtrlKey('u'), {}, 0});
    keys.push_back({"Program/Reset", CtrlKey('e'), {}, 0});
    std::string keysText;
    for (const CommandKeyEntry& e : keys)
        keysText += Command::FormatKeyLine(e).toStdString();
    std::ofstream(profile / "Keys.txt") << keysText;
    {
        MySettings store(juce::File((profile / "Settings.settings").string()), "Settings");
        store.WriteInt("displayMenuSize", 24);
        store.WriteInt("displayMenuDlgSize", kTitleBar);
        store.WriteInt("displayDialogNative", 0);
        store.WriteInt("displayDialogOptionModal", 0);
        store.WriteInt("displayDialogOptionApply", 0);
        store.WriteInt("displayDlgX", -1);
        store.WriteInt("displayDlgY", -1);
        ASSERT_TRUE(store.Save());
    }

    Child app;
    ASSERT_TRUE(app.Start({folder.Host()}, folder.Env(), folder.path));
    ASSERT_TRUE(app.WaitOut("ready\n")) << app.Out() << app.Err();
    // The pipe is made once the program runs.
    for (int i = 0; i < 1200 && !fs::exists(folder.Xdg() + "/Brevantic_out"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    PipeClient client(folder.Xdg());
    ASSERT_TRUE(client.IsOpen()) << app.Out() << app.Err();
    ASSERT_TRUE(AnswersWithin(client, "isestop", "0", 120.0)) << app.Out() << app.Err();
    // The keys go to the main window once the start's splash has gone.
    ASSERT_FALSE(TestSupport::WaitMainWindowAlone().empty()) << TestSupport::VisibleWindows();
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // Rotate 90, OK: _trans_b0 -1.
    Dialog rotate = OpenDialog(app, "ctrl+r", "Brevantic Rotate");
    ASSERT_FALSE(rotate.box.id.empty()) << app.Out() << app.Err() << TestSupport::VisibleWindows();
    rotate.Type(120, 67, "90");
    rotate.Click(115, 114);
    EXPECT_TRUE(ParamWithin(client, "_trans_b0", -1.0)) << Param(client, "_trans_b0");

    // Program/Reset, then Mirror X: _trans_a0 -1.
    Key("ctrl+e");
    EXPECT_TRUE(ParamWithin(client, "_trans_b0", 0.0));
    Dialog mirror = OpenDialog(app, "ctrl+m", "Brevantic Mirror");
    ASSERT_FALSE(mirror.box.id.empty()) << app.Out() << app.Err() << TestSupport::VisibleWindows();
    mirror.Click(55, 67);
    mirror.Click(75, 174);
    EXPECT_TRUE(ParamWithin(client, "_trans_a0", -1.0)) << Param(client, "_trans_a0");
    Key("ctrl+e");

    // The fixture, then Shift "Extents To Zero": _trans_c0 -10, _trans_c1 5.
    client.Send("gcode G0 X10 Y-5 Z-1|G1 X50 Y20 F300|G1 X10 Y20 Z-2|G1 X10 Y-5|M2");
    ASSERT_TRUE(AnswersWithin(client, "linecount", "5", 30.0));
    // The extents come from the preview's pass, which ends after the load.
    ASSERT_TRUE(WaitStateNow(app, [](const State& s) { return s.loaded; })) << app.Out();
    Dialog shift = OpenDialog(app, "ctrl+h", "Brevantic Shift");
    ASSERT_FALSE(shift.box.id.empty()) << app.Out() << app.Err() << TestSupport::VisibleWindows();
    shift.Click(155, 168);   // the Copy From drop-down opens its menu
    (void)!std::system("timeout 10 xdotool key Down Down Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    shift.Click(115, 217);
    EXPECT_TRUE(ParamWithin(client, "_trans_c0", -10.0)) << Param(client, "_trans_c0");
    EXPECT_TRUE(ParamWithin(client, "_trans_c1", 5.0)) << Param(client, "_trans_c1");

    // A singular coefficient set after the shift: refused; Program/Undo still
    // removes the shift.
    Dialog trans = OpenDialog(app, "ctrl+k", "Brevantic Trans");
    ASSERT_FALSE(trans.box.id.empty()) << app.Out() << app.Err() << TestSupport::VisibleWindows();
    trans.Type(130, 67, "0");    // A0
    trans.Type(130, 199, "0");   // B1
    trans.Click(125, 332);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(TestSupport::WindowShown("Brevantic Trans"));
    // The text boxes let the focus go on Return while the dialog stayed open;
    // its closing still hands the keyboard to the main window (there is no
    // window manager to do it), wherever the pointer is.
    EXPECT_TRUE(KeyboardReturnsToMain()) << TestSupport::VisibleWindows();
    EXPECT_NEAR(Param(client, "_trans_c0"), -10.0, 1e-6);
    EXPECT_NEAR(Param(client, "_trans_a0"), 1.0, 1e-6);
    Key("ctrl+u");
    EXPECT_TRUE(ParamWithin(client, "_trans_c0", 0.0)) << Param(client, "_trans_c0");

    // Points OK with no pairs: the window stays.
    Dialog points = OpenDialog(app, "ctrl+p", "Brevantic Points");
    ASSERT_FALSE(points.box.id.empty()) << app.Out() << app.Err() << TestSupport::VisibleWindows();
    points.Click(315, 408);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(TestSupport::WindowShown("Brevantic Points"));
    EXPECT_TRUE(TestSupport::WindowShown("Points")) << "the alert says why";

    app.Write("exit\n");
    int status = 0;
    EXPECT_TRUE(app.Wait(status, 60.0));
}

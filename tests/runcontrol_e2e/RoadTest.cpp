// The machinist's road end to end: the host on a fresh profile (simulated
// controller) whose "Keys.txt" adds keys for File/Open Last File,
// Machine/Start and Machine/Stop to the defaults and whose recent list holds
// a program; keys pressed with xdotool on the test's X server open, show,
// run, pause, stop and jog it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "HostStateSupport.h"
#include "ProcessSupport.h"
#include "XdoToolSupport.h"
#include "app/Command.h"
#include "settings/MySettings.h"

using namespace AppTest;
using namespace HostState;
namespace fs = std::filesystem;

TEST(Road, OpenShowRunPauseStopJog)
{
    AppFolder folder;
    const fs::path profile = fs::path(folder.path) / "Profiles" / "Default";
    fs::create_directories(profile);
    const fs::path program = fs::path(folder.path) / "road.nc";
    // Two moves: the preview draws a move from a known start only, and the
    // first one's start is the machine's (unknown to the preview). Down into
    // the table: a path in the table's top plane would hide in it.
    std::ofstream(program) << "G91 G1 X25 Y15 Z-2.5 F300\nX25 Y15 Z-2.5\n";

    WriteRunKeys(profile);
    {
        MySettings store(juce::File((profile / "Settings.settings").string()), "Settings");
        store.WriteInt("fileRecentCount", 1);
        store.WriteText("fileRecent0", juce::String(program.string()));
        ASSERT_TRUE(store.Save());
    }

    Child host;
    ASSERT_TRUE(host.Start({folder.Host()}, folder.Env(), folder.path));
    ASSERT_TRUE(host.WaitOut("ready\n")) << host.Out() << host.Err();
    ASSERT_TRUE(host.WaitOut("view ")) << host.Out();
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.idle && s.ctrl == 0; })) << host.Out();
    // No window manager runs: the keys go to the window under the pointer,
    // which the main window fills, once the start's splash has gone.
    const std::string mainWindow = TestSupport::WaitMainWindowAlone();
    ASSERT_FALSE(mainWindow.empty()) << TestSupport::VisibleWindows();
    Xdotool("mousemove 640 512");
    (void)!std::system(("timeout 5 xdotool windowfocus " + mainWindow + " >/dev/null 2>&1").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::pair<int, int> empty = Shot(host);
    ASSERT_GE(empty.first, 0);

    // File/Open Last File: the program and its preview.
    Xdotool("key ctrl+l");
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.loaded; }))
        << "File/Open Last File did not load the program:\n" << host.Out() << TestSupport::VisibleWindows();
    const std::pair<int, int> shown = DrawnShot(host);
    EXPECT_GT(shown.second, 20) << "the toolpath adds pixels where there was background; before " << empty.first
                                << ", after " << shown.first << "\n"
                                << host.Out().substr(0, 2000);

    // Start; Backspace pauses and resumes; the run ends at X50.
    Xdotool("key ctrl+g");
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.x > 2.0; })) << host.Out();
    Xdotool("key BackSpace");
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.ctrl == 1 || s.ctrl == 2; }))
        << host.Out() << TestSupport::VisibleWindows();
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.ctrl == 2; })) << host.Out();
    Xdotool("key BackSpace");
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.ctrl == 3 || s.ctrl == 0; }))
        << host.Out() << TestSupport::VisibleWindows();
    ASSERT_TRUE(WaitState(host, [](const State& s) { return AtRest(s) && std::abs(s.x - 50.0) < 1e-3; }, 60.0))
        << host.Out();

    // A second run ended by the Stop key.
    Xdotool("key ctrl+g");
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.x > 52.0; })) << host.Out();
    Xdotool("key ctrl+t");
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.idle && s.ctrl == 0; })) << host.Out();
    State stopped;
    ASSERT_TRUE(LastState(host.Out(), stopped));
    EXPECT_GT(stopped.x, 50.0);
    EXPECT_LT(stopped.x, 100.0);

    // Escape engages the stop and releases it.
    Xdotool("key Escape");
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.ctrl == 8 || s.ctrl == 9; })) << host.Out();
    Xdotool("key Escape");
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.ctrl == 0; })) << host.Out();

    // Ctrl+Left held jogs X down. The stop's alert took the keyboard focus
    // with it, and without a window manager nobody hands it back.
    (void)!std::system(("timeout 5 xdotool windowfocus " + mainWindow + " >/dev/null 2>&1").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool("keydown ctrl+Left");
    EXPECT_TRUE(WaitState(host, [](const State& s) { return s.jog == 1u; })) << host.Out();
    Xdotool("keyup ctrl+Left");
    EXPECT_TRUE(WaitState(host, [](const State& s) { return s.jog == 0u && s.idle; })) << host.Out();

    host.Write("exit\n");
    int status = 0;
    ASSERT_TRUE(host.Wait(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << host.Out() << host.Err();
}

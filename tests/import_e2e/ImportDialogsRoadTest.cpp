// The drawing imports end to end: the launcher on a fresh profile (the
// simulated controller), drawings opened through the text-command pipe, the
// option dialogs answered by clicks on the test's X server, the settings
// file read after the program ended, and an inch drill file drilled where
// its holes are.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ProcessSupport.h"
#include "XdoToolSupport.h"
#include "settings/MySettings.h"

using namespace AppTest;
namespace fs = std::filesystem;

namespace
{
// A running launcher with its pipe.
struct Session
{
    Child launcher;
    std::unique_ptr<PipeClient> pipe;
};

::testing::AssertionResult Start(const AppFolder& folder, Session& s)
{
    if (!s.launcher.Start({folder.Launcher()}, folder.Env(), folder.path))
        return ::testing::AssertionFailure() << "the launcher did not start";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(folder.Xdg() + "/Brevantic_out") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.pipe = std::make_unique<PipeClient>(folder.Xdg());
    if (!s.pipe->IsOpen() || !AnswersWithin(*s.pipe, "isestop", "0", 60.0))
        return ::testing::AssertionFailure() << "no pipe\n" << s.launcher.Err();
    // The start's splash, always on top in the middle of the screen, takes a
    // click meant for a dialog below it (and goes).
    if (TestSupport::WaitMainWindowAlone().empty())
        return ::testing::AssertionFailure() << "no main window alone\n" << TestSupport::VisibleWindows();
    return ::testing::AssertionSuccess();
}

// Ends the program as a logout does; it saves its settings.
::testing::AssertionResult Quit(Session& s)
{
    s.launcher.Signal(SIGTERM);
    int status = 0;
    if (!s.launcher.Wait(status))
        return ::testing::AssertionFailure() << "the launcher did not end\n" << s.launcher.Err();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "exit status " << status << "\n" << s.launcher.Err();
    return ::testing::AssertionSuccess();
}

// Opens the file and answers its option dialog: OK or Cancel, clicked where
// the dialog has them (right-aligned at the bottom: 26 pixels high, 11 above
// the window's bottom edge; OK at 570 and Cancel at 650 from the dialog's
// left in the wide dialogs, at 320 and 400 in the drill dialog).
::testing::AssertionResult Answer(Session& s, const std::string& path, bool ok, bool narrow)
{
    std::atomic<bool> stop{false};
    // A refused record is answered at once (File/Open waits for the main
    // window to be ready); a carried out one is not.
    std::string refused;
    for (int i = 0; i < 60; ++i)
    {
        refused = s.pipe->Ask("open " + path, 2.0);
        if (refused.rfind("refused", 0) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const TestSupport::WindowBox box = TestSupport::WaitForWindow("Brevantic Import", stop);
    if (box.id.empty())
        return ::testing::AssertionFailure()
               << "no option dialog for " << path << " (" << refused << "); windows: "
               << TestSupport::Capture("xdotool search --onlyvisible --name . getwindowname %@ 2>&1") << "\n"
               << s.launcher.Err();
    const int left = narrow ? (ok ? 320 : 400) : (ok ? 570 : 650);
    const int x = box.x + 1 + left + 35;
    const int y = box.y + box.height - 1 - 11 - 13;
    (void)!std::system(("timeout 10 " + TestSupport::ClickCommand(x, y)).c_str());
    if (TestSupport::WaitWindowGone("Brevantic Import"))
        return ::testing::AssertionSuccess();
    s.launcher.PrintStacks();
    const std::string windows = TestSupport::VisibleWindows();
    // Whether the dialog takes a second click: a lost click or a dialog
    // that takes none.
    (void)!std::system(("timeout 10 " + TestSupport::ClickCommand(x, y)).c_str());
    const bool second = TestSupport::WaitWindowGone("Brevantic Import");
    return ::testing::AssertionFailure() << "the dialog stayed open after the click at " << x << "," << y
                                         << (second ? " (a second click closed it)" : " (and after a second click)")
                                         << "\n" << windows;
}

double Number(PipeClient& pipe, const std::string& query)
{
    const std::string reply = pipe.Ask(query);
    return reply.empty() ? std::nan("") : std::atof(reply.c_str());
}
} // namespace

TEST(ImportDialogsRoad, OptionDialogsStoreTheirRecordsAndTheInchDrillFileIsDrilledInPlace)
{
    AppFolder folder;
    const fs::path profile = fs::path(folder.path) / "Profiles" / "Default";
    fs::create_directories(profile);
    {
        MySettings store(juce::File((profile / "Settings.settings").string()), "Settings");
        store.WriteInt("importCAD_Mode", 1);
        store.WriteInt("importCAD_TabEnabled", 1);
        store.WriteInt("importGerber_UsePads", 0);
        store.WriteInt("importGerber_UsePadsWithHoles", 1);
        ASSERT_TRUE(store.Save());
    }
    const fs::path dxf = fs::path(folder.path) / "part.dxf";
    std::ofstream(dxf) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n0\n0\nENDSEC\n0\nEOF\n";
    const fs::path gerber = fs::path(folder.path) / "board.gbr";
    std::ofstream(gerber) << "%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.5*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nM02*\n";
    // Inches, leading zeros suppressed, 2:4: a hole at 1.5 in, 1 in.
    const fs::path drill = fs::path(folder.path) / "holes.drl";
    std::ofstream(drill) << "M48\nINCH,TZ\nT1C0.0400\n%\nT1\nX15000Y10000\nM30\n";

    // Cancel stores nothing; OK stores what the dialog made of the record
    // ("Holes" cannot stay on without "Pads").
    {
        Session s;
        ASSERT_TRUE(Start(folder, s));
        ASSERT_TRUE(Answer(s, dxf.string(), false, false));
        ASSERT_TRUE(Answer(s, gerber.string(), true, false));
        ASSERT_TRUE(Quit(s));
    }
    EXPECT_EQ(1, folder.SettingsInt("importCAD_TabEnabled"));
    EXPECT_EQ(0, folder.SettingsInt("importGerber_UsePadsWithHoles"));
    EXPECT_EQ(0, folder.SettingsInt("importGerber_UsePads"));

    // OK on the 3D drawing drops its tabs; the drill file is read in inches
    // and run on the simulator: the machine ends over the hole.
    Session s;
    ASSERT_TRUE(Start(folder, s));
    ASSERT_TRUE(Answer(s, dxf.string(), true, false));
    ASSERT_TRUE(AnswersWithin(*s.pipe, "isestop", "0", 10.0));
    ASSERT_TRUE(Answer(s, drill.string(), true, true));
    bool loaded = false;
    for (int i = 0; i < 600 && !loaded; ++i)
    {
        const std::string lines = s.pipe->Ask("linecount");
        loaded = !lines.empty() && std::atoi(lines.c_str()) > 10;
        if (!loaded)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(loaded) << s.launcher.Err();
    bool there = false;
    for (int attempt = 0; attempt < 600 && !there; ++attempt)
    {
        if (attempt % 100 == 0)
            s.pipe->Send("start");   // again when the first came before the program was ready
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        there = std::abs(Number(*s.pipe, "posx") - 38.1) < 1e-3 && std::abs(Number(*s.pipe, "posy") - 25.4) < 1e-3 &&
                std::abs(Number(*s.pipe, "posz") - 5.0) < 1e-3;
    }
    EXPECT_TRUE(there) << "X " << Number(*s.pipe, "posx") << " Y " << Number(*s.pipe, "posy") << " Z "
                       << Number(*s.pipe, "posz") << "\n"
                       << s.launcher.Err();
    ASSERT_TRUE(Quit(s));
    EXPECT_EQ(0, folder.SettingsInt("importCAD_TabEnabled"));
}

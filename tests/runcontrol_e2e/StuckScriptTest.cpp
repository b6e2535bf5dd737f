// A program whose script line never ends, through the keyboard on the test's
// X server: the preview shows the program, Machine/Stop ends the job with
// "Script stopped" in the log, a job stuck in the script does not hold up
// quitting (File/Exit or SIGINT: the process ends, its settings written).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
void Focus()
{
    (void)!std::system("timeout 5 xdotool search --onlyvisible --name '^Brevantic$' windowfocus >/dev/null 2>&1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// A profile whose keys open the last file (Ctrl+L), start (Ctrl+G) and stop
// (Ctrl+T), whose recent list holds the stuck program.
struct StuckProfile
{
    AppFolder folder;
    fs::path profile;
    fs::path settings;
    int empty = -1;   // the view's shot before the program was opened

    StuckProfile()
    {
        profile = fs::path(folder.path) / "Profiles" / "Default";
        fs::create_directories(profile);
        settings = profile / "Settings.settings";
        const fs::path program = fs::path(folder.path) / "stuck.nc";
        // The preview draws a move from a known start only: the first move
        // gives it one.
        std::ofstream(program) << "G21 G90\nG0 X0 Y0 Z-2\nG0 X20 Y10\n!Print('in the script'); for(;;){}\nG0 X40 Y20\nM2\n";
        WriteRunKeys(profile);
        MySettings store(juce::File(settings.string()), "Settings");
        store.WriteInt("fileRecentCount", 1);
        store.WriteText("fileRecent0", juce::String(program.string()));
        EXPECT_TRUE(store.Save());
    }

    // Starts the host and opens the program; false (with a failure) if it
    // did not come so far.
    bool Open(Child& host)
    {
        if (!host.Start({folder.Host()}, folder.Env(), folder.path) || !host.WaitOut("ready\n") ||
            !host.WaitOut("view ") || !WaitState(host, [](const State& s) { return s.idle && s.ctrl == 0; }))
        {
            ADD_FAILURE() << "the host did not start:\n" << host.Out() << host.Err();
            return false;
        }
        // The keys go to the main window once the start's splash has gone.
        if (TestSupport::WaitMainWindowAlone().empty())
        {
            ADD_FAILURE() << "no main window alone:\n" << TestSupport::VisibleWindows();
            return false;
        }
        Xdotool("mousemove 640 512");
        Focus();
        empty = Shot(host).first;
        Xdotool("key ctrl+l");
        if (WaitState(host, [](const State& s) { return s.loaded; }))
            return true;
        ADD_FAILURE() << "File/Open Last File did not load the program:\n" << host.Out() << TestSupport::VisibleWindows();
        return false;
    }

    // Starts the job and waits until it stands in the script (it printed
    // its line); the moves before it wait in the planner for the next line.
    bool StartIntoTheScript(Child& host)
    {
        const size_t from = host.Out().size();
        Focus();
        Xdotool("key ctrl+g");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (host.Out().find("log in the script", from) == std::string::npos)
        {
            if (std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The host reports the running job on its next state line, which may
        // come after the script's log line.
        if (host.Out().find("log in the script", from) == std::string::npos ||
            !WaitState(host, [](const State& s) { return !s.idle; }, 10.0))
        {
            ADD_FAILURE() << "the job did not reach the script:\n" << host.Out();
            return false;
        }
        return true;
    }

    fs::file_time_type SettingsTime() const { return fs::last_write_time(settings); }
};
} // namespace

TEST(StuckScript, StopEndsTheJobAndQuittingDoesNotWait)
{
    StuckProfile p;
    Child host;
    ASSERT_TRUE(p.Open(host));
    const std::pair<int, int> shown = DrawnShot(host);
    EXPECT_GT(shown.second, 20) << "the preview shows the program; before " << p.empty << ", after "
                                << shown.first << "\n"
                                << host.Out().substr(0, 3000);

    // Stop: the job ends, the script is given up. The view as the job
    // stands in the script (its drawing can still grow before that on a
    // busy machine) is the one the stop must leave.
    ASSERT_TRUE(p.StartIntoTheScript(host));
    const int inScript = DrawnShot(host).first;
    Xdotool("key ctrl+t");
    ASSERT_TRUE(WaitState(host, [](const State& s) { return s.idle && s.ctrl == 0; })) << host.Out();
    EXPECT_TRUE(host.WaitOut("log Script stopped", 5.0)) << host.Out();
    State stopped;
    ASSERT_TRUE(LastState(host.Out(), stopped));
    EXPECT_LT(stopped.x, 20.5) << "nothing after the script ran";
    // The stop left the preview as it was.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NEAR(Shot(host).first, inScript, inScript / 10 + 20);

    // Once more into the script, then quit with the job stuck there.
    ASSERT_TRUE(p.StartIntoTheScript(host));
    const auto before = p.SettingsTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));   // a later write time than before
    host.Write("exit\n");
    int status = 0;
    ASSERT_TRUE(host.Wait(status, 20.0)) << "the process waits for the script\n" << host.Out() << host.Err();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << host.Err();
    EXPECT_GT(p.SettingsTime(), before) << "the settings are written at the end";
}

TEST(StuckScript, InterruptEndsTheProcessWithAJobInTheScript)
{
    StuckProfile p;
    Child host;
    ASSERT_TRUE(p.Open(host));
    ASSERT_TRUE(p.StartIntoTheScript(host));
    const auto before = p.SettingsTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    host.Signal(SIGINT);
    int status = 0;
    ASSERT_TRUE(host.Wait(status, 20.0)) << "the process waits for the script\n" << host.Out();
    EXPECT_GT(p.SettingsTime(), before) << "the settings are written at the end";
}

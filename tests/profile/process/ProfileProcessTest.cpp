// File/Open of a ".settings" file in a running application: the values take
// effect (the loaded program is closed), and the profile's settings file is
// written neither then nor at the save on exit. In the program as the
// launcher starts it, File/Open hands a point list to the CSV importer, a
// drawing to its option window and a settings file to the profile load.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ProcessSupport.h"
#include "ProfileProcessSupport.h"
#include "TestSupport.h"

using AppTest::AnswersWithin;
using AppTest::AppFolder;
using AppTest::Child;
using AppTest::PipeClient;
using ProfileProcess::WaitForPipe;
using ProfileProcess::WaitOutAfter;
using ProfileProcess::WindowAppears;
using ProfileProcess::WriteFile;
namespace fs = std::filesystem;

namespace
{
// Sends "open name" until done(seconds) holds, 30 times at most: a refused
// record (answered at once, while File/Open is not available: the preview's
// pass of the last load) did nothing, and a posted open does nothing while
// the machine is busy.
template <typename Done>
bool OpenUntil(PipeClient& client, const std::string& name, Done done)
{
    for (int i = 0; i < 30; ++i)
    {
        const std::string answer = client.Ask("open " + name, 0.5);
        if (answer.rfind("refused: ", 0) == 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            continue;
        }
        if (done())
            return true;
    }
    return false;
}
} // namespace

TEST(ProfileProcess, OpenedSettingsFileWritesNothingAtExit)
{
    AppFolder folder;
    const fs::path base(folder.path);
    WriteFile(base / "part.nc", "G0 X1\nG1 X2 F100\nM30\n");
    WriteFile(base / "Other.settings", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n"
                                       "  <displayGrid>0</displayGrid>\n  <displayRefresh>200</displayRefresh>\n"
                                       "</Settings>\n");

    Child host;
    ASSERT_TRUE(host.Start({folder.Host(), (base / "part.nc").string()}, folder.Env(), folder.path));
    ASSERT_TRUE(host.WaitOut("program 3 part.nc\n", 120.0)) << host.Out() << host.Err();
    ASSERT_TRUE(WaitForPipe(folder.Xdg()));
    const std::string before = folder.SettingsText();
    ASSERT_FALSE(before.empty());
    ASSERT_NE(folder.SettingsInt("displayGrid"), 0);

    PipeClient client(folder.Xdg());
    ASSERT_TRUE(client.IsOpen());
    ASSERT_EQ(client.Ask("isestop", 10.0), "0");   // the pipe answers
    // The load closes the program: only output after the send counts. File/Open
    // is refused (and the record answered) while the start's preview pass
    // runs, and the posted open does nothing while the machine is busy: sent
    // again until the load is seen.
    bool loaded = false;
    for (int i = 0; i < 30 && !loaded; ++i)
    {
        const size_t from = host.Out().size();
        const std::string answer = client.Ask("open Other.settings", 0.5);
        if (answer.rfind("refused: ", 0) == 0)
        {
            EXPECT_EQ(answer, "refused: File/Open is not available now");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            continue;
        }
        EXPECT_EQ(answer, "");
        loaded = WaitOutAfter(host, from, "program 0 -\n", 10.0);
    }
    EXPECT_TRUE(loaded) << host.Out() << host.Err();
    EXPECT_TRUE(folder.SettingsText() == before);

    host.Signal(SIGINT);
    int status = 0;
    ASSERT_TRUE(host.Wait(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << host.Out() << host.Err();
    EXPECT_TRUE(folder.SettingsText() == before) << "the settings file was written";
}

// The launcher with its library: the file-open entry points the import part
// installs at load and the built-in settings load both work in the started
// program. A point list becomes a program of moves ("%", two moves, "%"; as
// G-code it would be two lines), a settings file closes the program and
// writes nothing, a drawing opens its option window and loads nothing yet;
// the window still open at quit goes with the program (no leak, exit 0).
TEST(ProfileProcess, OpenTakesEachFileItsRoadInTheStartedProgram)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    AppFolder folder;
    const fs::path base(folder.path);
    WriteFile(base / "points.csv", "1;2;3\n4;5;6\n");
    WriteFile(base / "Other.settings", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n"
                                       "  <displayGrid>0</displayGrid>\n</Settings>\n");
    WriteFile(base / "drawing.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n0\n"
                                    "0\nENDSEC\n0\nEOF\n");

    Child app;
    ASSERT_TRUE(app.Start({folder.Launcher()}, folder.Env(), folder.path));
    ASSERT_TRUE(WaitForPipe(folder.Xdg())) << app.Out() << app.Err();
    PipeClient client(folder.Xdg());
    ASSERT_TRUE(client.IsOpen());
    ASSERT_EQ(client.Ask("isestop", 30.0), "0");
    const std::string before = folder.SettingsText();
    ASSERT_FALSE(before.empty());

    // Each file asked again until its road is seen (File/Open is refused
    // until the start has finished, and while the last load's pass runs).
    EXPECT_TRUE(OpenUntil(client, "points.csv", [&] { return AnswersWithin(client, "linecount", "4", 2.0); }))
        << app.Out() << app.Err();

    EXPECT_TRUE(OpenUntil(client, "Other.settings", [&] { return AnswersWithin(client, "linecount", "0", 5.0); }))
        << app.Out() << app.Err();
    EXPECT_TRUE(folder.SettingsText() == before);

    EXPECT_TRUE(OpenUntil(client, "drawing.dxf", [&] { return WindowAppears(app.Pid(), "Brevantic Import", 10.0); }))
        << app.Out() << app.Err();
    EXPECT_EQ(client.Ask("linecount", 10.0), "0");

    app.Signal(SIGINT);
    int status = 0;
    ASSERT_TRUE(app.Wait(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << app.Out() << app.Err();
    EXPECT_TRUE(folder.SettingsText() == before) << "the settings file was written";
}

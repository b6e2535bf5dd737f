// What a running program says when a start cannot do what it was asked, seen
// from outside: the host's report of every alert ("alert <title>: <text>"),
// the alert windows on the test's X server and standard error. A refused file
// keeps the loaded program; a missing file is named; settings that cannot be
// saved are told once; two copies never run on one profile; a channel folder
// that is not the user's own does not stop the start.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "ProfileProcessSupport.h"

using AppTest::AppFolder;
using AppTest::Child;
using AppTest::LinesWith;
using AppTest::PipeClient;
using ProfileProcess::WaitForPipe;
using ProfileProcess::WaitOutAfter;
using ProfileProcess::WindowAppears;
using ProfileProcess::WriteFile;
namespace fs = std::filesystem;

namespace
{
const char* const kPart = "G0 X1\nG1 X2 F100\nM30\n";

// Runs a start to its end; its exit code (1000 + signal when killed).
int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& cwd, std::string* err = nullptr)
{
    Child c;
    EXPECT_TRUE(c.Start(argv, env, cwd));
    int status = 0;
    EXPECT_TRUE(c.Wait(status, 120.0)) << "did not end";
    if (err != nullptr)
        *err = c.Err();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void QuitBySignal(Child& host)
{
    host.Signal(SIGINT);
    int status = 0;
    ASSERT_TRUE(host.Wait(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << host.Out() << host.Err();
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder for an instance channel of its own (mode 0700).
std::string ChannelFolder(const fs::path& base, const std::string& name)
{
    const fs::path folder = base / name;
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    return folder.string();
}
} // namespace

// A binary file (the first 200000 bytes of a program) opened through the
// pipe's "open" (as File/Open opens it) and named by a later start: the
// loaded program stays, and an alert names the file and the line. A file a
// later start names that does not exist is named in an alert too.
TEST(StartProblems, RefusedAndMissingFilesKeepTheLoadedProgram)
{
    AppFolder folder;
    const fs::path base(folder.path);
    WriteFile(base / "part.nc", kPart);
    const std::string host = ReadBytes(folder.Host());
    ASSERT_GT(host.size(), 200000u);
    WriteFile(base / "binary.nc", host.substr(0, 200000));

    Child app;
    ASSERT_TRUE(app.Start({folder.Host(), "part.nc"}, folder.Env(), folder.path));
    ASSERT_TRUE(app.WaitOut("program 3 part.nc\n", 120.0)) << app.Out() << app.Err();
    const size_t loaded = app.Out().find("program 3 part.nc\n") + 18;
    ASSERT_TRUE(WaitForPipe(folder.Xdg()));
    PipeClient client(folder.Xdg());
    ASSERT_TRUE(client.IsOpen());
    ASSERT_EQ(client.Ask("isestop", 10.0), "0");

    const std::string refused
        = "alert Warning: The program " + (base / "binary.nc").string() + " was not loaded: Line ";
    size_t from = app.Out().size();
    bool alerted = false;
    for (int i = 0; i < 30 && !alerted; ++i)
    {
        if (client.Ask("open binary.nc", 0.5).rfind("refused: ", 0) == 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            continue;
        }
        alerted = WaitOutAfter(app, from, refused, 10.0);
    }
    EXPECT_TRUE(alerted) << app.Out() << app.Err();
    EXPECT_NE(app.Out().find(" holds a zero byte. The loaded program stays.\n", from), std::string::npos)
        << app.Out();
    EXPECT_TRUE(WindowAppears(app.Pid(), "Warning", 30.0));
    EXPECT_EQ(client.Ask("linecount", 10.0), "3");

    std::string err;
    from = app.Out().size();
    EXPECT_EQ(RunToEnd({folder.Launcher(), "binary.nc"}, folder.Env(), folder.path, &err), 0) << err;
    EXPECT_TRUE(WaitOutAfter(app, from, refused, 60.0)) << app.Out() << app.Err();

    from = app.Out().size();
    EXPECT_EQ(RunToEnd({folder.Launcher(), "gone.nc"}, folder.Env(), folder.path, &err), 0) << err;
    EXPECT_TRUE(WaitOutAfter(app, from, "alert Warning: File not found: " + (base / "gone.nc").string() + "\n", 60.0))
        << app.Out() << app.Err();

    EXPECT_EQ(client.Ask("linecount", 10.0), "3");
    EXPECT_TRUE(LinesWith(app.Out().substr(loaded), "program ").empty()) << app.Out();
    QuitBySignal(app);
}

// A file the start's own command line names that does not exist.
TEST(StartProblems, MissingFileOnTheCommandLineIsNamed)
{
    AppFolder folder;
    Child app;
    ASSERT_TRUE(app.Start({folder.Host(), "missing.nc"}, folder.Env(), folder.path));
    EXPECT_TRUE(app.WaitOut("alert Warning: File not found: " + folder.path + "/missing.nc\n", 120.0))
        << app.Out() << app.Err();
    EXPECT_TRUE(WindowAppears(app.Pid(), "Warning", 30.0));
    QuitBySignal(app);
    EXPECT_EQ(LinesWith(app.Out(), "program ").size(), 1u) << app.Out();
    EXPECT_TRUE(app.Out().find("program 0 -\n") != std::string::npos) << app.Out();
}

// A profile that cannot be written (a new one whose folder cannot be made, or
// one whose settings file cannot be replaced): the program runs, says so once
// (alert and standard error) and writes nothing at its end.
TEST(StartProblems, SettingsThatCannotBeSavedAreToldOnce)
{
    const struct
    {
        const char* name;
        bool profilesIsAFile;
        const char* told;
    } cases[] = {
        {"new profile", true, "the profile folder $/Profiles/Default cannot be made."},
        {"settings file", false, "the settings file $/Profiles/Default/Settings.settings cannot be written (Is a directory)."},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        AppFolder folder;
        const fs::path base(folder.path);
        const fs::path settings = base / "Profiles" / "Default" / "Settings.settings";
        const std::string kept = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n"
                                 "  <displayGrid>0</displayGrid>\n</Settings>\n";
        if (k.profilesIsAFile)
            WriteFile(base / "Profiles", "not a folder");
        else
        {
            WriteFile(settings, kept);
            // The safe write's temporary name is taken by a folder.
            fs::create_directories(base / "Profiles" / "Default" / "Settings.settings.tmp");
        }
        std::string told = k.told;
        told.replace(told.find('$'), 1, folder.path);
        told = "The settings will not be saved: " + told;

        Child app;
        ASSERT_TRUE(app.Start({folder.Host()}, folder.Env(), folder.path));
        EXPECT_TRUE(app.WaitOut("alert Warning: " + told + "\n", 120.0)) << app.Out() << app.Err();
        EXPECT_TRUE(WindowAppears(app.Pid(), "Warning", 30.0));
        QuitBySignal(app);
        EXPECT_EQ(LinesWith(app.Out(), "alert ").size(), 1u) << app.Out();
        EXPECT_EQ(LinesWith(app.Err(), "Brevantic: The settings").size(), 1u) << app.Err();
        EXPECT_NE(app.Err().find("Brevantic: " + told + "\n"), std::string::npos) << app.Err();
        if (k.profilesIsAFile)
            EXPECT_EQ(ReadBytes(base / "Profiles"), "not a folder");
        else
            EXPECT_EQ(ReadBytes(settings), kept);
    }
}

// Two starts on one profile with different channel folders: the second hands
// its command line to the first through the channel named in the profile's
// lock file. When the first cannot be reached, a third start says why and
// ends; the first runs on.
TEST(StartProblems, OneCopyPerProfileWhateverTheChannelFolder)
{
    AppFolder folder;
    const fs::path base(folder.path);
    WriteFile(base / "part.nc", kPart);
    Child first;
    ASSERT_TRUE(first.Start({folder.Host()}, folder.Env(), folder.path));
    ASSERT_TRUE(first.WaitOut("program 0 -\n", 120.0)) << first.Out() << first.Err();
    EXPECT_EQ(ReadBytes(base / "Profiles" / "Default" / "Brevantic.lock"), folder.Xdg() + "/Brevantic.socket\n");

    std::string err;
    const std::map<std::string, std::string> second{{"XDG_RUNTIME_DIR", ChannelFolder(base, "second")}};
    EXPECT_EQ(RunToEnd({folder.Launcher(), "part.nc"}, second, folder.path, &err), 0) << err;
    EXPECT_TRUE(first.WaitOut("program 3 part.nc\n", 60.0)) << first.Out() << first.Err();
    EXPECT_FALSE(fs::exists(base / "second" / "Brevantic.socket"));

    fs::remove(folder.Xdg() + "/Brevantic.socket");
    const std::map<std::string, std::string> third{{"XDG_RUNTIME_DIR", ChannelFolder(base, "third")}};
    EXPECT_EQ(RunToEnd({folder.Launcher(), "part.nc"}, third, folder.path, &err), 1) << err;
    EXPECT_NE(err.find("Brevantic: the profile " + folder.path + "/Profiles/Default is in use by another running "
                       "copy: cannot reach the running instance"),
              std::string::npos)
        << err;
    EXPECT_EQ(LinesWith(first.Out(), "ready ").size(), 1u);
    QuitBySignal(first);
}

// A channel folder that is a link, another user's or open to others: the
// program starts without the channel and says so.
TEST(StartProblems, ForeignChannelFolderDoesNotStopTheStart)
{
    AppFolder folder;
    const fs::path base(folder.path);
    const std::string real = ChannelFolder(base, "real");
    fs::create_symlink(real, base / "link");
    const std::string foreign = ChannelFolder(base, "foreign");
    const std::string open = ChannelFolder(base, "open");
    ::chmod(open.c_str(), 0777);
    const bool root = ::geteuid() == 0;
    if (root)
    {
        ASSERT_EQ(::chown(foreign.c_str(), 54321, 54321), 0);
    }

    const struct
    {
        std::string folder;
        const char* why;
    } cases[] = {
        {(base / "link").string(), "is a symbolic link"},
        {foreign, "belongs to another user"},
        {open, "is writable by other users"},
    };
    for (const auto& k : cases)
    {
        if (k.folder == foreign && !root)
            continue;
        SCOPED_TRACE(k.folder);
        Child app;
        ASSERT_TRUE(app.Start({folder.Host()}, {{"XDG_RUNTIME_DIR", k.folder}}, folder.path));
        const std::string said = "running without the instance channel, later starts cannot reach this copy: "
                                 "the instance folder " + k.folder + " " + k.why;
        EXPECT_TRUE(app.WaitOut("ready running=1", 120.0)) << app.Out() << app.Err();
        EXPECT_TRUE(app.WaitOut("alert Warning: Brevantic is " + said + "\n", 60.0)) << app.Out() << app.Err();
        EXPECT_NE(app.Err().find("Brevantic: " + said + "\n"), std::string::npos) << app.Err();
        EXPECT_FALSE(fs::exists(real + "/Brevantic.lock"));
        QuitBySignal(app);
    }
}

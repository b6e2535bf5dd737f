// The application as a process: the launcher and the hosts started on the
// test's X server, each in a folder and with an instance channel of its own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "ProcessSupport.h"

using namespace AppTest;
namespace fs = std::filesystem;

namespace
{
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

const char* const kProgram = "G0 X1\nG1 X2 F100\nM30\n";

bool ExitedWith(int status, int code)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// Runs a start that ends by itself (a later start, a refused start).
int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& cwd, std::string* err = nullptr, std::string* out = nullptr)
{
    Child c;
    EXPECT_TRUE(c.Start(argv, env, cwd));
    int status = 0;
    EXPECT_TRUE(c.Wait(status, 120.0)) << "did not end";
    if (err != nullptr)
        *err = c.Err();
    if (out != nullptr)
        *out = c.Out();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Quits a host with SIGINT (JUCE quits on it) and checks its clean end.
void QuitBySignal(Child& host)
{
    host.Signal(SIGINT);
    int status = 0;
    ASSERT_TRUE(host.Wait(status));
    EXPECT_TRUE(ExitedWith(status, 0)) << status << "\n" << host.Out() << host.Err();
}
} // namespace

// Before the run nothing is running or ready; ready with every export served
// once the main window has started; both false again after the quit, which
// exits 0 and saves the settings (the start count one higher each time):
// File/Exit, and the signals of an interrupt, a logout or system shutdown
// and kill, sent to the process as a whole.
TEST(ApplicationProcess, StartAndQuitBySignalOrFileExit)
{
    AppFolder folder;
    struct Case
    {
        const char* name;
        int signal; // 0: File/Exit
    };
    const Case cases[] = {{"SIGINT", SIGINT}, {"File/Exit", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    int run = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ++run;
        Child host;
        ASSERT_TRUE(host.Start({folder.Host()}, folder.Env(), folder.path));
        ASSERT_TRUE(host.WaitOut("ready running=1 visible=1\n")) << host.Out() << host.Err();
        ASSERT_TRUE(host.WaitOut("reenter"));
        const std::string out = host.Out();
        EXPECT_EQ(0u, out.find("before running=0 ready=0\n"));
        EXPECT_NE(std::string::npos, out.find("exports kinematics=1 buffer=")) << out;
        EXPECT_EQ(std::string::npos, out.find("buffer=0 ")) << out;
        EXPECT_NE(std::string::npos, out.find("reenter -1\n")) << out;

        if (c.signal != 0)
            host.Signal(c.signal);
        else
            host.Write("exit\n");
        int status = 0;
        ASSERT_TRUE(host.Wait(status));
        EXPECT_TRUE(ExitedWith(status, 0)) << status << "\n" << host.Out() << host.Err();
        const std::string end = host.Out();
        EXPECT_NE(std::string::npos, end.find("not-ready\n")) << end;
        EXPECT_NE(std::string::npos, end.find("after running=0 ready=0 code=0\n")) << end;
        EXPECT_EQ(run, folder.SettingsInt("cnt"));
    }
}

// The launcher itself ends through the application's shutdown on a logout
// or system shutdown (SIGHUP, SIGTERM) as on an interrupt: exit 0, settings
// saved.
TEST(ApplicationProcess, LauncherQuitsOnTheEndSignals)
{
    AppFolder folder;
    int run = 0;
    for (const int sig : {SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(sig);
        ++run;
        Child launcher;
        ASSERT_TRUE(launcher.Start({folder.Launcher()}, folder.Env(), folder.path));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!fs::exists(folder.Xdg() + "/Brevantic_out") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PipeClient client(folder.Xdg());
        ASSERT_TRUE(client.IsOpen()) << launcher.Err();
        ASSERT_TRUE(AnswersWithin(client, "isestop", "0", 60.0)) << launcher.Err();
        launcher.Signal(sig);
        int status = 0;
        ASSERT_TRUE(launcher.Wait(status));
        EXPECT_TRUE(ExitedWith(status, 0)) << status << "\n" << launcher.Out() << launcher.Err();
        EXPECT_EQ(run, folder.SettingsInt("cnt"));
    }
}

// Host threads that call the exports without a pause, two of them
// registering planners at once: the quit still ends, at once and cleanly
// (checked under the address sanitizer).
TEST(ApplicationProcess, QuitWhileHostThreadsKeepCallingTheExports)
{
    AppFolder folder;
    auto env = folder.Env();
    env["BREV_HOST_CALLERS"] = "6";
    Child host;
    ASSERT_TRUE(host.Start({folder.Host()}, env, folder.path));
    ASSERT_TRUE(host.WaitOut("registered\n")) << host.Out() << host.Err();
    ASSERT_TRUE(host.WaitOut("ready running=1")) << host.Out() << host.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    host.Signal(SIGINT);
    int status = 0;
    ASSERT_TRUE(host.Wait(status, 60.0)) << "the quit hung\n" << host.Out() << host.Err();
    EXPECT_TRUE(ExitedWith(status, 0)) << status << "\n" << host.Out() << host.Err();
    EXPECT_NE(std::string::npos, host.Out().find("after running=0 ready=0 code=0\n")) << host.Out();
}

// What the command line of a start does: a program file opens (quotes,
// blanks, non-ASCII, relative to the working folder), "hide" alone hides the
// window, a settings file names the profile and the rest is text.
TEST(ApplicationProcess, CommandLines)
{
    AppFolder folder;
    const fs::path base(folder.path);
    WriteFile(base / "part.nc", kProgram);
    WriteFile(base / "my dir" / "part one.nc", kProgram);
    WriteFile(base / "Prüfteil ä.nc", kProgram);
    fs::create_directories(base / "a folder.nc");

    struct Case
    {
        std::vector<std::string> args;
        std::string program; // the program line expected; empty: none opens
        bool visible;
        std::string profile; // the profile whose settings are written
    };
    const Case cases[] = {
        {{(base / "part.nc").string()}, "program 3 part.nc", true, "Default"},
        {{"part.nc"}, "program 3 part.nc", true, "Default"},
        {{(base / "my dir" / "part one.nc").string()}, "program 3 part one.nc", true, "Default"},
        {{(base / "Prüfteil ä.nc").string()}, "program 3 Prüfteil ä.nc", true, "Default"},
        {{(base / "a folder.nc").string()}, "", true, "Default"},
        {{"hide"}, "", false, "Default"},
        {{"hide "}, "", true, "Default"},
        {{"HIDE"}, "", true, "Default"},
        {{"X.SETTINGS", "start"}, "", true, "X"},
        {{"Other.settings"}, "", true, "Other"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> argv{folder.Host()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Child host;
        ASSERT_TRUE(host.Start(argv, folder.Env(), folder.path));
        ASSERT_TRUE(host.WaitOut(std::string("ready running=1 visible=") + (c.visible ? "1" : "0") + "\n"))
            << host.Out() << host.Err();
        if (!c.program.empty())
        {
            EXPECT_TRUE(host.WaitOut(c.program + "\n", 60.0)) << host.Out();
        }
        else
        {
            ASSERT_TRUE(host.WaitOut("program 0 -\n", 60.0)) << host.Out();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_EQ(1u, LinesWith(host.Out(), "program ").size()) << host.Out();
        }
        QuitBySignal(host);
        EXPECT_FALSE(folder.SettingsText(c.profile).empty()) << c.profile;
    }
}

// A later start hands its command line to the running instance and exits 0;
// the running one opens the program (a relative name from the later start's
// own folder). A start of another user does not use the channel.
TEST(ApplicationProcess, LaterStartsHandOver)
{
    AppFolder folder;
    const fs::path base(folder.path);
    WriteFile(base / "part.nc", kProgram);
    WriteFile(base / "sub" / "other part.nc", "G0 X5\nM30\n");

    Child first;
    ASSERT_TRUE(first.Start({folder.Host()}, folder.Env(), folder.path));
    ASSERT_TRUE(first.WaitOut("program 0 -\n")) << first.Out() << first.Err();

    std::string err;
    EXPECT_EQ(0, RunToEnd({folder.Launcher(), (base / "part.nc").string()}, folder.Env(), folder.path, &err)) << err;
    EXPECT_TRUE(first.WaitOut("program 3 part.nc\n", 60.0)) << first.Out();

    EXPECT_EQ(0, RunToEnd({folder.Launcher(), "other part.nc"}, folder.Env(), (base / "sub").string(), &err)) << err;
    EXPECT_TRUE(first.WaitOut("program 2 other part.nc\n", 60.0)) << first.Out();

    // A later start needs no display of its own.
    auto noDisplay = folder.Env();
    noDisplay["DISPLAY"] = "";
    EXPECT_EQ(0, RunToEnd({folder.Launcher(), "status"}, noDisplay, folder.path, &err)) << err;

    // Another user's start does not use this user's channel: it goes on
    // without one and says so (here it then ends for want of a display).
    if (::geteuid() == 0 && fs::exists("/usr/bin/setpriv"))
    {
        auto otherUser = noDisplay;
        EXPECT_EQ(1, RunToEnd({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                               folder.Launcher(), (base / "part.nc").string()},
                              otherUser, folder.path, &err));
        EXPECT_NE(std::string::npos, err.find("running without the instance channel")) << err;
        EXPECT_NE(std::string::npos, err.find("belongs to another user")) << err;
        EXPECT_NE(std::string::npos, err.find("no X display")) << err;
    }
    QuitBySignal(first);
}

// A later start that names another profile (by an option, a relative path
// or a settings file name) while a copy runs: the running copy keeps its
// profile; the later start says so and ends with 2, the running copy tells
// its operator. The running profile named in any form is no change (exit 0);
// arguments beside a profile option are not acted on and are told.
TEST(ApplicationProcess, LaterStartWithAnotherProfileIsTold)
{
    AppFolder folder;
    const fs::path base(folder.path);
    WriteFile(base / "part.nc", kProgram);
    fs::create_directories(base / "sub");

    Child first;
    ASSERT_TRUE(first.Start({folder.Host()}, folder.Env(), folder.path));
    ASSERT_TRUE(first.WaitOut("program 0 -\n")) << first.Out() << first.Err();

    const std::string running = folder.path + "/Profiles/Default";
    const std::string other = folder.path + "/Profiles/Other";
    const std::string notLoaded = "The profile " + other + " was not loaded: Brevantic runs on the profile " + running;
    struct Case
    {
        std::vector<std::string> args;
        std::string cwd;  // below the folder
        int code;
        std::string told; // on standard error and in the running copy's alert; empty: nothing
    };
    const Case cases[] = {
        {{"/P", "Other"}, "", 2, notLoaded},
        {{"-P", "Other"}, "", 2, notLoaded},
        {{"profile", "Other"}, "", 2, notLoaded},
        {{"Other.settings"}, "", 2, notLoaded},
        {{"-P", "../Profiles/Other"}, "sub", 2, notLoaded},
        {{"/P", "Default"}, "", 0, ""},
        {{"-P", "../Profiles/Default"}, "sub", 0, ""},
        {{"Default.settings"}, "", 0, ""},
        {{"/P", "Default", "part.nc"}, "", 2, "Not acted on: part.nc. A command line that names the profile with /P does nothing else"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        std::vector<std::string> argv{folder.Launcher()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const size_t from = first.Out().size();
        std::string err;
        EXPECT_EQ(c.code, RunToEnd(argv, folder.Env(), (base / c.cwd).string(), &err)) << err;
        if (c.told.empty())
        {
            EXPECT_EQ(std::string::npos, err.find("Brevantic:")) << err;
            continue;
        }
        EXPECT_NE(std::string::npos, err.find("Brevantic: " + c.told)) << err;
        const std::string alert = "alert Warning: A later start of Brevantic: " + c.told;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (first.Out().find(alert, from) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_NE(std::string::npos, first.Out().find(alert, from)) << first.Out();
    }
    // Nothing of another profile was made or loaded; no program opened.
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(1u, LinesWith(first.Out(), "program ").size()) << first.Out();
    QuitBySignal(first);
    EXPECT_FALSE(fs::exists(other));
}

// A first start that names a profile with an option and a program file: it
// runs on the profile; the file is not opened, and that is said on standard
// error and to the operator.
TEST(ApplicationProcess, FirstStartWithProfileOptionAndFileTellsTheFileWasNotOpened)
{
    AppFolder folder;
    const fs::path base(folder.path);
    WriteFile(base / "part.nc", kProgram);
    Child host;
    ASSERT_TRUE(host.Start({folder.Host(), "/P", "Mill", "part.nc"}, folder.Env(), folder.path));
    const std::string told = "Not acted on: part.nc. A command line that names the profile with /P does nothing "
                             "else; open a program with File/Open, or by starting Brevantic with the file's name "
                             "alone.";
    EXPECT_TRUE(host.WaitOut("alert Warning: " + told + "\n", 120.0)) << host.Out() << host.Err();
    EXPECT_NE(std::string::npos, host.Err().find("Brevantic: " + told + "\n")) << host.Err();
    EXPECT_TRUE(host.WaitOut("program 0 -\n", 60.0)) << host.Out();
    QuitBySignal(host);
    EXPECT_EQ(1u, LinesWith(host.Out(), "program ").size()) << host.Out();
    EXPECT_FALSE(folder.SettingsText("Mill").empty());
}

// A crash signal: the report on standard output, then death by SIGKILL; what
// the crashed instance leaves does not block the next start.
TEST(ApplicationProcess, CrashReportThenNextStartWorks)
{
    AppFolder folder;
    Child crashing;
    ASSERT_TRUE(crashing.Start({folder.Launcher()}, folder.Env(), folder.path));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(folder.Xdg() + "/Brevantic.socket") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(folder.Xdg() + "/Brevantic.socket"));
    crashing.Signal(SIGSEGV);
    int status = 0;
    ASSERT_TRUE(crashing.Wait(status));
    ASSERT_TRUE(WIFSIGNALED(status)) << status << crashing.Err();
    EXPECT_EQ(SIGKILL, WTERMSIG(status));
    const std::string out = crashing.Out();
    EXPECT_EQ(0u, out.find("CrashHandler:\n")) << out;
    EXPECT_GE(LinesWith(out, "/").size() + LinesWith(out, "./").size(), 3u) << out;
    EXPECT_NE(std::string::npos, out.find("libbrevantic.so")) << out;
    EXPECT_EQ("\n\n", out.substr(out.size() >= 2 ? out.size() - 2 : 0)) << out;

    Child next;
    ASSERT_TRUE(next.Start({folder.Host()}, folder.Env(), folder.path));
    ASSERT_TRUE(next.WaitOut("ready running=1")) << next.Out() << next.Err();
    QuitBySignal(next);
}

// Starts that cannot run: no display (exit 1), no library or no entry in it
// (the loader's message, exit 127).
TEST(ApplicationProcess, StartsThatCannotRun)
{
    {
        AppFolder folder;
        auto env = folder.Env();
        env["DISPLAY"] = "";
        std::string err;
        EXPECT_EQ(1, RunToEnd({folder.Launcher()}, env, folder.path, &err));
        EXPECT_NE(std::string::npos, err.find("no X display")) << err;
        EXPECT_FALSE(fs::exists(folder.Xdg() + "/Brevantic.socket"));
    }
    AppFolder folder;
    const fs::path lib = fs::path(folder.path) / "libbrevantic.so";
    fs::remove(lib);
    std::string err;
    EXPECT_EQ(127, RunToEnd({folder.Launcher()}, folder.Env(), folder.path, &err));
    EXPECT_NE(std::string::npos, err.find("libbrevantic.so")) << err;

    // A library without the entry.
    const char* const other[] = {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1"};
    for (const char* candidate : other)
    {
        if (!fs::exists(candidate))
            continue;
        fs::copy_file(candidate, lib);
        EXPECT_EQ(127, RunToEnd({folder.Launcher()}, folder.Env(), folder.path, &err));
        EXPECT_NE(std::string::npos, err.find("StartLib")) << err;
        break;
    }
}

// A host builds the second planner's wrapper from its header, linked against
// the library, and the running engine drives it.
TEST(ApplicationProcess, HostBuildsThePlannerFromItsHeader)
{
    AppFolder folder;
    const std::string profile = folder.path + "/Profiles/Kin";
    std::string out, err;
    EXPECT_EQ(0, RunToEnd({BREV_KIN_HOST, "/P", profile}, folder.Env(), folder.path, &err, &out)) << out << err;
    EXPECT_NE(std::string::npos, out.find("kin state=0 velocity=0 buffer=")) << out << err;
    EXPECT_NE(std::string::npos, out.find("exit 0\n")) << out;
}

// The library exports its C interface, StartLib and the planner classes;
// nothing of JUCE.
TEST(ApplicationProcess, LibraryExportsOnlyItsInterface)
{
    const std::string command = std::string("nm -D --defined-only --demangle '") + BREV_LIBRARY + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_NE(nullptr, pipe);
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        text.append(buffer, n);
    EXPECT_EQ(std::string::npos, text.find("juce::")) << text.substr(0, 2000);
    for (const char* name : {" StartLib\n", " GetIsReady\n", " eng_RegisterInterpolator\n", " kinematics_Limits\n",
                             " MotionInterpKin::GetVelocity(int)\n", "vtable for MotionInterpTrivial\n"})
        EXPECT_NE(std::string::npos, text.find(name)) << name;
    EXPECT_LT(LinesWith(text, "0").size(), 1000u);
}

/*
 * Runs programs as child processes, builds the folder they run in and talks to them over named
 * pipes. Child::Start forks and execs with three pipes; two reader threads then append output and
 * errors to strings under one lock, which Out, Err and WaitOut take while the child runs. Wait or
 * the destructor ends the child and joins the readers. An AppFolder must outlive the children
 * started in it, because its destructor removes the folder. PipeClient opens FIFOs that must exist
 * already, so it is built after the child has reported ready.
 */
#include "ProcessSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace AppTest
{
namespace fs = std::filesystem;

namespace
{
// Where each thread of the process stands, on the test's error output;
// nothing without gdb.
void PrintStacks(pid_t pid)
{
    if (std::system("command -v gdb >/dev/null 2>&1") != 0)
        return;
    // The time limit keeps a hanging gdb from blocking the test, and 2>&1 sends gdb's own errors
    // through the pipe as well.
    const std::string line = "timeout 60 gdb -q -batch -p " + std::to_string(pid) +
                             " -ex 'thread apply all bt 30' 2>&1";
    FILE* in = ::popen(line.c_str(), "r");
    if (in == nullptr)
        return;
    std::fprintf(stderr, "--- threads of process %d:\n", static_cast<int>(pid));
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        std::fwrite(buffer, 1, n, stderr);
    ::pclose(in);
    std::fprintf(stderr, "---\n");
}
} // namespace

void Child::PrintStacks() const
{
    if (pid > 0)
        AppTest::PrintStacks(pid);
}

Child::~Child()
{
    // The child is ended before the joins: a reader stops at end-of-file, which comes once the
    // write ends of its pipe are closed. With 0.0 seconds a child still running is killed almost
    // at once.
    if (pid > 0)
    {
        int status = 0;
        Wait(status, 0.0);
    }
    if (outReader.joinable())
        outReader.join();
    if (errReader.joinable())
        errReader.join();
    if (inFd >= 0)
        ::close(inFd);
}

bool Child::Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                  const std::string& cwd)
{
    int in[2], o[2], e[2];
    // Close-on-exec keeps these descriptors out of the started program and out of other children;
    // the copies dup2 makes on 0, 1 and 2 do not carry the flag and stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(o, O_CLOEXEC) != 0 || ::pipe2(e, O_CLOEXEC) != 0)
        return false;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The environment is made here: the child of a threaded process only execs.
    std::vector<std::string> envText;
    for (char** v = environ; *v != nullptr; ++v)
    {
        // Inherited variables that env names are left out here, and the loop below adds back those
        // with a value: {"A", ""} drops A, {"A", "1"} replaces it.
        const std::string entry(*v);
        const std::string key = entry.substr(0, entry.find('='));
        if (env.count(key) == 0)
            envText.push_back(entry);
    }
    for (const auto& [key, value] : env)
        if (!value.empty())
            envText.push_back(key + "=" + value);
    // envp points into the strings of envText, so envText must not change between here and the
    // exec.
    std::vector<char*> envp;
    for (std::string& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        ::dup2(in[0], 0);
        ::dup2(o[1], 1);
        ::dup2(e[1], 2);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(126);
    }
    ::close(in[0]);
    ::close(o[1]);
    ::close(e[1]);
    inFd = in[1];
    // Each reader owns its descriptor and closes it when done. It can see end-of-file only because
    // the parent closed its own copies of the write ends above.
    outReader = std::thread([this, fd = o[0]] { Reap(fd, &out); });
    errReader = std::thread([this, fd = e[0]] { Reap(fd, &err); });
    return true;
}

void Child::Reap(int fd, std::string* into)
{
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::lock_guard<std::mutex> guard(lock);
        into->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
}

std::string Child::Out() const
{
    std::lock_guard<std::mutex> guard(lock);
    return out;
}

std::string Child::Err() const
{
    std::lock_guard<std::mutex> guard(lock);
    return err;
}

bool Child::WaitOut(const std::string& text, double seconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        // The whole output so far is searched each time, so text printed before the call counts
        // too, and one search is made even with 0 seconds.
        if (Out().find(text) != std::string::npos)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Child::Signal(int sig)
{
    if (pid > 0)
        ::kill(pid, sig);
}

void Child::Write(const std::string& text)
{
    if (inFd >= 0)
        (void)!::write(inFd, text.data(), text.size());
}

bool Child::Wait(int& status, double seconds)
{
    if (pid <= 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
        {
            // A reaped pid may be given to another process, so it is forgotten at once. The joins
            // then make Out and Err complete before true is returned.
            pid = -1;
            if (outReader.joinable())
                outReader.join();
            if (errReader.joinable())
                errReader.join();
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            // Stacks can be read only while the process lives, so this comes before the kill. The
            // destructor's call with 0.0 prints none.
            if (seconds > 0.0)
                AppTest::PrintStacks(pid);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

namespace
{
void LinkOrCopy(const fs::path& from, const fs::path& to)
{
    // A hard link cannot cross file systems; when it fails, the file is copied.
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec)
        fs::copy_file(from, to, ec);
}
} // namespace

AppFolder::AppFolder()
{
    fs::create_directories(BREV_TEST_TEMP);
    std::string pattern = std::string(BREV_TEST_TEMP) + "/app-XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable buffer with its own
    // terminating NUL. It makes the folder with mode 0700, which the chmod then widens.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    path = ::mkdtemp(buffer.data());
    ::chmod(path.c_str(), 0755);
    LinkOrCopy(BREV_LAUNCHER, path + "/brevantic");
    LinkOrCopy(BREV_LIBRARY, path + "/libbrevantic.so");
    LinkOrCopy(BREV_APP_HOST, path + "/app_host");
    fs::create_directory(Xdg());
    ::chmod(Xdg().c_str(), 0700);
}

AppFolder::~AppFolder()
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

std::string AppFolder::SettingsText(const std::string& profile) const
{
    std::ifstream in(path + "/Profiles/" + profile + "/Settings.settings");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long AppFolder::SettingsInt(const std::string& key, const std::string& profile) const
{
    // A missing file reads as empty text and so gives -1 as well. For "<Key>12</Key>" strtol
    // starts after the opening tag and stops at the next '<', giving 12.
    const std::string text = SettingsText(profile);
    const std::string open = "<" + key + ">";
    const size_t at = text.find(open);
    if (at == std::string::npos)
        return -1;
    return std::strtol(text.c_str() + at + open.size(), nullptr, 10);
}

namespace
{
// One record of the pipe: the text padded with NULs to 1024 bytes, a newline last.
std::string Record(const std::string& text)
{
    // The text may have 1023 bytes at most. "isestop" fills bytes 0 to 6, NULs fill 7 to 1022, and
    // the newline is byte 1023.
    std::string rec(1024, '\0');
    rec.replace(0, text.size(), text);
    rec[1023] = '\n';
    return rec;
}
} // namespace

PipeClient::PipeClient(const std::string& folder)
{
    // A non-blocking open for reading succeeds without a writer, but one for writing fails while
    // nobody reads the FIFO; IsOpen then returns false.
    out = open((folder + "/Brevantic_out").c_str(), O_RDONLY | O_NONBLOCK);
    in = open((folder + "/Brevantic_in").c_str(), O_WRONLY | O_NONBLOCK);
}

PipeClient::~PipeClient()
{
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
}

std::string PipeClient::Ask(const std::string& text, double seconds)
{
    const std::string rec = Record(text);
    if (write(in, rec.data(), rec.size()) != 1024)
        return "write failed";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end)
    {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, 20) > 0)
        {
            char buf[2048];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n > 0)
                return std::string(buf, static_cast<size_t>(n));
        }
    }
    return {};
}

void PipeClient::Send(const std::string& text)
{
    const std::string rec = Record(text);
    // The assertion returns from Send only: the failure is recorded, but the calling test runs on.
    ASSERT_EQ(write(in, rec.data(), rec.size()), 1024);
}

bool AnswersWithin(PipeClient& client, const std::string& query, const std::string& expected, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end)
    {
        // The deadline is checked only between questions, and one Ask may itself wait 10 seconds,
        // so the call can last longer than the given time.
        if (client.Ask(query) == expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

} // namespace AppTest

#pragma once
// Small helpers shared by the test suites: fixture paths, whole-file reads,
// shell commands and their output, temporary folders that remove themselves,
// a field set under its lock, and a deadline for calls that might block for
// good.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace TestSupport
{

// The folder of the test fixtures: BREV_TEST_DATA (CTest sets it to the
// source tree's tests folder), else "tests" of the working folder. A folder
// without part/data (a test program run by hand elsewhere, a wrong
// BREV_TEST_DATA) throws with the reason, which the test reports as its
// failure instead of running on without its fixtures.
inline std::filesystem::path FixtureRoot(const std::string& part)
{
    const char* root = std::getenv("BREV_TEST_DATA");
    const std::filesystem::path path(root != nullptr ? root : "tests");
    std::error_code error;
    if (!std::filesystem::is_directory(path / part / "data", error))
        throw std::runtime_error("No test fixtures at " + (path / part / "data").string() +
                                 (root != nullptr ? " (BREV_TEST_DATA=" + std::string(root) + ")"
                                                  : " (BREV_TEST_DATA is not set)") +
                                 ": run the test through ctest, or set BREV_TEST_DATA to the source tree's "
                                 "tests folder");
    return path;
}

// tests/<part>/data/<name>, rooted at FixtureRoot (which throws when the
// part's fixtures are not there).
inline std::filesystem::path FixturePath(const std::string& part, const std::string& name)
{
    return FixtureRoot(part) / part / "data" / name;
}

inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a shell command; its exit status as std::system gives it.
inline int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

// Runs a shell command and returns what it wrote to standard output.
inline std::string Capture(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// A program's exit code (-1 when it did not end normally) and what it wrote
// to standard output and standard error.
struct ProgramRun
{
    int exitCode = -1;
    std::string output;
};

// Runs the program with its arguments, each quoted for the shell, and waits
// for its end. popen starts it with posix_spawn: nothing is allocated between
// fork and exec, which under the sanitizers can hang a child forked while
// another thread holds the allocator.
inline ProgramRun RunProgram(const std::vector<std::string>& arguments)
{
    std::string command;
    for (const std::string& a : arguments)
    {
        command += command.empty() ? "'" : " '";
        for (char c : a)
            command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "'";
    }
    command += " 2>&1";
    ProgramRun run;
    if (FILE* p = ::popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
            run.output.append(buffer, n);
        const int status = ::pclose(p);
        if (status != -1 && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

// A fresh folder below /tmp, removed with everything in it when the object goes.
struct TempDir
{
    std::filesystem::path path;
    explicit TempDir(const char* prefix = "brev-test")
    {
        std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp(tmpl.data()) != nullptr)
            path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Sets a field while holding the lock that guards it (the fakes' setters).
template <typename Mutex, typename Field, typename Value>
void SetLocked(Mutex& lock, Field& field, Value&& value)
{
    std::lock_guard<Mutex> hold(lock);
    field = std::forward<Value>(value);
}

// Ends the process with a message when it is not released within the
// deadline: guards calls that would otherwise block the test run for good.
class Watchdog
{
public:
    Watchdog(const char* what, double seconds) : name(what)
    {
        thread = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!cv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done; })) {
                std::fprintf(stderr, "still blocked after the deadline: %s\n", name);
                std::abort();
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    const char* name;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;
};

} // namespace TestSupport

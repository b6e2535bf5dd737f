#pragma once
// Child processes for the application tests: the launcher and the hosts run
// in a folder of their own (hard links of the built files, so the library
// finds "Profiles" beside itself there) with an instance channel of their
// own (XDG_RUNTIME_DIR), their output collected while they run.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AppTest
{

// A running child process with its standard output and error collected.
class Child
{
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts argv[0] (an absolute path) with the extra environment (an empty
    // value removes the variable) in the folder cwd.
    bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& cwd);

    std::string Out() const;
    std::string Err() const;
    // Waits until standard output holds the text; false after the deadline.
    bool WaitOut(const std::string& text, double seconds = 120.0) const;
    void Signal(int sig);
    void Write(const std::string& text);
    // Waits for the end: true when it ended before the deadline (the status
    // as waitpid gives it in status); else kills it.
    bool Wait(int& status, double seconds = 120.0);
    int Pid() const { return pid; }
    // Where each of its threads stands, on the test's error output (for a
    // failure's report; nothing without gdb).
    void PrintStacks() const;

private:
    void Reap(int fd, std::string* into);

    int pid = -1;
    int inFd = -1;
    mutable std::mutex lock;
    std::string out, err;
    std::thread outReader, errReader;
};

// A folder holding the launcher, the library and the host, with its
// instance channel folder "xdg" (mode 0700); removed by the destructor.
class AppFolder
{
public:
    AppFolder();
    ~AppFolder();
    std::string path;
    std::string Launcher() const { return path + "/brevantic"; }
    std::string Host() const { return path + "/app_host"; }
    std::string Xdg() const { return path + "/xdg"; }
    std::string SettingsText(const std::string& profile = "Default") const;
    // The number under a settings key, -1 when missing.
    long SettingsInt(const std::string& key, const std::string& profile = "Default") const;
    std::map<std::string, std::string> Env() const { return {{"XDG_RUNTIME_DIR", Xdg()}}; }
};

// The text-command pipe of a running start ("Brevantic_in"/"Brevantic_out"
// in the instance channel folder), both ends opened as a client does.
class PipeClient
{
public:
    explicit PipeClient(const std::string& folder);
    ~PipeClient();
    PipeClient(const PipeClient&) = delete;
    PipeClient& operator=(const PipeClient&) = delete;
    bool IsOpen() const { return in >= 0 && out >= 0; }
    // Sends one record and returns the reply ("" when none came in time).
    std::string Ask(const std::string& text, double seconds = 10.0);
    // Sends one record without waiting for a reply.
    void Send(const std::string& text);

private:
    int in = -1;
    int out = -1;
};

// True once the reply to the query equals the expected text (actions are
// carried out on the message thread after their record was read).
bool AnswersWithin(PipeClient& client, const std::string& query, const std::string& expected, double seconds);

// The lines of a text that begin with prefix.
std::vector<std::string> LinesWith(const std::string& text, const std::string& prefix);

} // namespace AppTest

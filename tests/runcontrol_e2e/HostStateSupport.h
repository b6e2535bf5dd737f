#pragma once
// What the end-to-end tests read from the run-control host's output: its
// "state" lines and the shots of the 3D view, and how they press keys on the
// test's X server.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProcessSupport.h"
#include "app/Command.h"

namespace HostState
{

// Ctrl (2) and a lower-case letter, as "Keys.txt" holds a key.
constexpr int64_t CtrlKey(char c)
{
    return (int64_t(2) << 32) | int64_t(c);
}

inline void Xdotool(const std::string& args)
{
    const std::string command = "timeout 10 xdotool " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The profile's "Keys.txt": the default keys, and Ctrl+L for File/Open Last
// File, Ctrl+G for Machine/Start and Ctrl+T for Machine/Stop.
inline void WriteRunKeys(const std::filesystem::path& profile)
{
    std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
    keys.push_back({"File/Open Last File", CtrlKey('l'), {}, 0});
    keys.push_back({"Machine/Start", CtrlKey('g'), {}, 0});
    keys.push_back({"Machine/Stop", CtrlKey('t'), {}, 0});
    std::string keysText;
    for (const CommandKeyEntry& e : keys)
        keysText += Command::FormatKeyLine(e).toStdString();
    std::ofstream(profile / "Keys.txt") << keysText;
}

struct State
{
    int ctrl = -1;
    unsigned jog = 0;
    double x = 0;
    bool idle = false;
    bool loaded = false;
};

// The fields of a state line, from "ctrl=" on.
inline bool ParseState(const char* fields, State& s)
{
    int idle = 0, loaded = 0;
    if (std::sscanf(fields, "ctrl=%d jog=%u x=%lf idle=%d loaded=%d", &s.ctrl, &s.jog, &s.x, &idle, &loaded) != 5)
        return false;
    s.idle = idle != 0;
    s.loaded = loaded != 0;
    return true;
}

// The last "state" line of the host's output.
inline bool LastState(const std::string& out, State& s)
{
    const size_t at = out.rfind("state ctrl=");
    return at != std::string::npos && ParseState(out.c_str() + at + 6, s);
}

// The machine at rest: no job, and the control value 0 (no pause, no stop).
// What OK in the settings window, a manual line and a start wait for.
inline bool AtRest(const State& s)
{
    return s.idle && s.ctrl == 0;
}

template <typename Pred>
bool WaitState(const AppTest::Child& host, Pred pred, double seconds = 30.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        State s;
        if (LastState(host.Out(), s) && pred(s))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The state taken after this call: the host answers "state" on its input
// with the state of that moment. The last state line may be older than the
// caller's last action (the host prints one only when the state changes, and
// a short job can come and go between two of its looks). False without an
// answer in 10 s.
inline bool StateNow(AppTest::Child& host, State& s)
{
    const size_t before = host.Out().size();
    host.Write("state\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        const std::string out = host.Out();
        const size_t at = out.find("now ctrl=", before);
        if (at != std::string::npos && out.find('\n', at) != std::string::npos)
            return ParseState(out.c_str() + at + 4, s);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Asks the host's state until pred holds for it; false once the deadline
// has passed.
template <typename Pred>
bool WaitStateNow(AppTest::Child& host, Pred pred, double seconds = 30.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        State s;
        if (StateNow(host, s) && pred(s))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Asks for a shot of the 3D view: {pixels unlike the background, of them
// those that were background in the previous shot}; {-1, -1} without answer.
inline std::pair<int, int> Shot(AppTest::Child& host)
{
    const size_t before = host.Out().size();
    host.Write("shot\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        const std::string out = host.Out();
        const size_t at = out.find("shot ", before);
        if (at != std::string::npos && out.find('\n', at) != std::string::npos)
        {
            int unlike = 0, fresh = 0;
            std::sscanf(out.c_str() + at, "shot %d %d", &unlike, &fresh);
            return {unlike, fresh};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {-1, -1};
}

// Shots until the view shows a drawing that holds still: some pixels unlike
// the background, the same count in two shots in a row (the first frames of
// a loaded program can take seconds on a busy machine). {that count, the
// pixels that turned from background over all the shots}; the last shot's
// answer when the deadline passes first.
inline std::pair<int, int> DrawnShot(AppTest::Child& host, double seconds = 20.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::pair<int, int> last = Shot(host);
    int fresh = std::max(last.second, 0);
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::pair<int, int> now = Shot(host);
        fresh += std::max(now.second, 0);
        if (now.first > 0 && now.first == last.first)
            return {now.first, fresh};
        last = now;
    }
    return {last.first, fresh};
}

} // namespace HostState

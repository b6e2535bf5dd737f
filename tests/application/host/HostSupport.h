#pragma once
// What the hosts the process tests start have in common: a line on standard
// output per report, posts to the message thread only while JUCE still runs,
// the wait for StartLib's ready and standard input read a little at a time.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <juce_gui_basics/juce_gui_basics.h>

#include "host/Application.h"
#include "host/HostApi.h"

namespace HostSupport
{
inline void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Posts to the message thread only while JUCE still runs: the mark below is
// deleted with JUCE's other shut-down objects, before its message manager.
inline std::mutex gPostLock;
inline bool gJuceGone = false;

struct ShutdownMark : juce::DeletedAtShutdown
{
    ~ShutdownMark() override
    {
        std::lock_guard<std::mutex> guard(gPostLock);
        gJuceGone = true;
    }
};

// False when JUCE has already shut down (nothing was posted).
inline bool Post(std::function<void()> fn)
{
    std::lock_guard<std::mutex> guard(gPostLock);
    if (gJuceGone)
        return false;
    juce::MessageManager::callAsync(std::move(fn));
    return true;
}

// Waits until StartLib is ready and the application holds its main window
// (ready is marked at the end of the window's construction, just before the
// application object takes it), then sets the shut-down mark. False, with
// "never ready" said, after two minutes.
inline bool WaitForReady()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!GetIsReady() || BrevanticApplication::GetMainWindow() == nullptr)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            Say("never ready");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    new ShutdownMark();
    return true;
}

// Appends what standard input holds to input, waiting 20 ms at most.
inline void ReadInput(std::string& input)
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0)
    {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0)
            input.append(buffer, static_cast<size_t>(n));
    }
}
} // namespace HostSupport

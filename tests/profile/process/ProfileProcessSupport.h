#pragma once
// What the profile process tests share: files written for a start, and
// waits for a window, for output and for the text-command pipe.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace ProfileProcess
{
using AppTest::Child;
using TestSupport::Capture;
namespace fs = std::filesystem;

inline void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// True once a visible window of the process has the title.
inline bool WindowAppears(int pid, const std::string& title, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '^" + title
                                + "$' 2>/dev/null";
    while (std::chrono::steady_clock::now() < end)
    {
        if (!Capture(command).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Waits until the child's standard output after its first `from` bytes
// holds the text.
inline bool WaitOutAfter(const Child& child, size_t from, const std::string& text, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    for (;;)
    {
        const std::string out = child.Out();
        if (out.size() > from && out.find(text, from) != std::string::npos)
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

inline bool WaitForPipe(const std::string& xdg)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(xdg + "/Brevantic_in"))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
} // namespace ProfileProcess

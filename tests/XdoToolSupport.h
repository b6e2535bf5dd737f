#pragma once
// An operator's hands on the test's X server through xdotool: finding a
// dialog's window by its title, its place on the screen and clicks into it.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace TestSupport
{

// A window's id and its place on the screen.
struct WindowBox
{
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

// The id of the one visible window titled exactly title (with its line
// end); empty while there is none or more than one.
inline std::string OnlyWindowId(const std::string& title)
{
    const std::string ids = Capture("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
    return !ids.empty() && ids.find('\n') + 1 == ids.size() ? ids : std::string();
}

// The window's place on the screen as the server has it now.
inline void ReadGeometry(WindowBox& box)
{
    const std::string geometry = Capture("xdotool getwindowgeometry --shell " + box.id);
    auto field = [&](const char* name, int* value) {
        const size_t at = geometry.find(name);
        if (at != std::string::npos)
            std::sscanf(geometry.c_str() + at + std::strlen(name), "%d", value);
    };
    field("X=", &box.x);
    field("Y=", &box.y);
    field("WIDTH=", &box.width);
    field("HEIGHT=", &box.height);
}

// Waits (30 s at most, or until stop is set) for a visible window titled
// exactly title; once its place has stayed the same for a quarter of a second
// (a loaded program may still move or size it after it shows; 5 s at most),
// its id and place. An empty id when none came.
inline WindowBox WaitForWindow(const std::string& title, const std::atomic<bool>& stop)
{
    WindowBox box;
    for (int i = 0; i < 600 && box.id.empty() && !stop; ++i)
    {
        box.id = Capture("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
        while (!box.id.empty() && (box.id.back() == '\n' || box.id.back() == ' '))
            box.id.pop_back();
        if (box.id.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (box.id.empty())
        return box;
    ReadGeometry(box);
    for (int i = 0; i < 20; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        WindowBox now = box;
        ReadGeometry(now);
        const bool same = now.x == box.x && now.y == box.y && now.width == box.width && now.height == box.height;
        box = now;
        if (same && i >= 1)
            break;
    }
    return box;
}

// The names and places of the visible windows, one a line, the window
// holding the keyboard and the one under the pointer, for a failure's message.
inline std::string VisibleWindows()
{
    return "keyboard focus: " + Capture("xdotool getwindowfocus -f 2>&1") +
           "pointer: " + Capture("xdotool getmouselocation 2>&1") + Capture("for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do "
                   "printf '%s \"%s\" ' $w \"$(xdotool getwindowname $w)\"; "
                   "xdotool getwindowgeometry --shell $w | tr '\\n' ' '; echo; done");
}

// Whether a window of exactly this title is shown.
inline bool WindowShown(const std::string& title)
{
    return !Capture("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").empty();
}

// True once a window of the title is shown (shown) or none is (!shown);
// false after the seconds.
inline bool WaitWindowShown(const std::string& title, bool shown = true, double seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (WindowShown(title) != shown)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

inline bool WaitWindowGone(const std::string& title, double seconds = 10.0)
{
    return WaitWindowShown(title, false, seconds);
}

// Waits (seconds at most) until the program's main window shows alone: the
// start's splash (400 x 180, always on top, of the same title) has gone, so
// that no click or key meant for the program lands on it. The main window's
// id; empty after the seconds.
inline std::string WaitMainWindowAlone(double seconds = 60.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        std::string id = OnlyWindowId("Brevantic");
        if (!id.empty())
        {
            id.pop_back();
            WindowBox box{id};
            ReadGeometry(box);
            if (box.width != 400 || box.height != 180)
                return id;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The xdotool command that clicks at the screen point.
inline std::string ClickCommand(int x, int y)
{
    return "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
}

} // namespace TestSupport

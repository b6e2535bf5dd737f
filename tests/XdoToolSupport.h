#pragma once
// An operator's hands on the test's X server through xdotool: finding a
// dialog's window by its title, its place on the screen and clicks into it.

#include <atomic>
#include <chrono>
#include <cstdio>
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

// Waits (30 s at most, or until stop is set) for a visible window titled
// exactly title; half a second after it appeared, its id and place. An empty
// id when none came.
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
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string geometry = Capture("xdotool getwindowgeometry --shell " + box.id);
    std::sscanf(geometry.c_str() + geometry.find("X="), "X=%d", &box.x);
    std::sscanf(geometry.c_str() + geometry.find("Y="), "Y=%d", &box.y);
    std::sscanf(geometry.c_str() + geometry.find("WIDTH="), "WIDTH=%d", &box.width);
    std::sscanf(geometry.c_str() + geometry.find("HEIGHT="), "HEIGHT=%d", &box.height);
    return box;
}

// The xdotool command that clicks at the screen point.
inline std::string ClickCommand(int x, int y)
{
    return "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
}

} // namespace TestSupport

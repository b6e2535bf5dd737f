#pragma once
// The main window's start-up and shutdown sequence, headless: it creates the
// long-lived objects in their fixed order, connects the configured
// controller, sets the machine interpreter and the kinematics script up from
// the profile and marks itself ready; its destructor withdraws the mark and
// deletes the objects in the shutdown order. The window itself, its menus and
// panels come with the window's own look.

#include <atomic>

class MainWindow
{
public:
    MainWindow();
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // True from the end of the start-up on; false once shutdown began.
    bool IsReady() const { return ready.load(); }

    // Whether the window is to be shown ("hide" clears it).
    bool IsVisible() const { return visible.load(); }
    void SetVisible(bool shown) { visible.store(shown); }

private:
    std::atomic<bool> ready{false};
    std::atomic<bool> visible{true};
};

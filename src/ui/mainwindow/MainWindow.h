#pragma once
// The main window's start-up and shutdown sequence, headless: it creates the
// long-lived objects in their fixed order, connects the configured
// controller, sets the machine interpreter and the kinematics script up from
// the profile and marks itself ready; its destructor withdraws the mark and
// deletes the objects in the shutdown order. The window itself, its menus and
// panels come with the window's own look.

#include <atomic>

namespace juce
{
class Component;
class String;
}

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

    // Tells the menu bar that its items changed and lays the window out again.
    void RefreshMenuBar();
    // The window's icon and title-bar height again from the display settings,
    // then RefreshMenuBar.
    void ApplyWindowDisplaySettings();
    // The window's title.
    void SetWindowTitle(const juce::String& title);
    // The top-level window; null while there is no window on the desktop.
    juce::Component* GetWindowComponent();

private:
    std::atomic<bool> ready{false};
    std::atomic<bool> visible{true};
};

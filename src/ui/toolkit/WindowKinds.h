#pragma once
// The kinds of window the program opens beside its main window: a box (an
// alert, a warning, a question), a dialog, a tool window, the About picture,
// a pop-up beside a panel, a menu. Each kind is a static object next to the
// code that opens its windows; it enters itself into one list when the
// program starts, and that code marks each window it opens with it (a kind
// shared by several places is declared in a header beside its windows).
//
// The stop controls reach every window of the program whether it is marked
// or not (the main window's ToolWindowStopKey and app/StopRule.h); the list
// tells the tests which windows there are to try, one case each, and the mark
// which kind a window on the screen is. A window added later enters a kind of
// its own or marks itself with the kind it shares, and a test of the stop
// controls then fails until it can open it.
//
// The list is built before main runs and not changed afterwards; windows are
// marked and asked on the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class WindowKind
{
public:
    // name: short and unique ("tool table").
    explicit WindowKind(const char* name);
    ~WindowKind();
    WindowKind(const WindowKind&) = delete;
    WindowKind& operator=(const WindowKind&) = delete;

    const char* GetName() const { return name; }

    // Marks the window (the top-level component it is, or will be once on
    // the desktop) as one of this kind.
    void Mark(juce::Component& window) const;

    // The kind the component's top-level window was marked with; null when
    // none (or for null).
    static const WindowKind* Of(const juce::Component* component);
    // Every kind entered, in the order of their names.
    static std::vector<const WindowKind*> All();

private:
    const char* const name;
};

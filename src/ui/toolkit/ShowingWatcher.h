#pragma once
// Tells when a component starts or stops showing on the screen: its own or
// an ancestor's visibility changed, it was put into another window, or its
// window was minimised or restored (JUCE tells a window's listeners of that
// as a change of its visibility); a window taken off the screen tells none.
// For timers that serve only what is on the screen: the callback starts or
// stops them after a look at isShowing() (which asks the X server whether
// the window is minimised: not for every tick). Message thread only; the
// component must outlive the watcher.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

class ShowingWatcher : private juce::ComponentMovementWatcher
{
public:
    ShowingWatcher(juce::Component& component, std::function<void()> showingChanged)
        : juce::ComponentMovementWatcher(&component), changed(std::move(showingChanged))
    {
    }

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override { changed(); }
    void componentVisibilityChanged() override { changed(); }

    std::function<void()> changed;
};

#pragma once
// The scrolling view around one page of the position and state tabs. The
// page belongs to the tab. With a scroll slot (0 to 4) the viewport keeps
// the page's vertical scroll position in displayTabStateScroll of that slot
// while it is showing, and restores it on request. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class Comp_TabViewport : public juce::Viewport
{
public:
    // slot -1: no position is kept.
    Comp_TabViewport(juce::Component* page, int slot);
    ~Comp_TabViewport() override;

    // Scrolls to the saved position of the slot, through a posted call (so
    // after the tab switch being handled); nothing for slot -1. A viewport
    // deleted before the call runs is left alone.
    void RestoreScollPosition();
    // The saved position of the slot; 0 for slot -1.
    int GetSavedPosition() const;
    void SetViewY(int y) { setViewPosition(0, y); }
    int GetSlot() const { return slot; }

    void visibleAreaChanged(const juce::Rectangle<int>& area) override;

private:
    juce::Component* page = nullptr;
    bool wasShowing = false;
    int slot = -1;
};

// The left column's tabbed components paint alike: tab and page background
// in colour role 3, outline and frame in role 10, set again whenever the
// colour set (role 0) changed since lastRole0.
void PaintPanelTabs(juce::TabbedComponent& tabs, juce::Colour& lastRole0, juce::Graphics& g);

/*
 * Saves and restores a page's scroll position per slot, and paints the tabbed components in the
 * current colour set. Area changes write the position to the settings, and a tab switch posts a
 * call that scrolls back to it.
 */
#include "ui/panels/Comp_TabViewport.h"

#include "settings/SettingsStruct.h"
#include "ui/toolkit/UIColours.h"

namespace
{
bool IsSlot(int slot) { return slot >= 0 && slot < 5; }
} // namespace

Comp_TabViewport::Comp_TabViewport(juce::Component* p, int s) : page(p), slot(s)
{
    setViewedComponent(page, false);
    setScrollBarsShown(true, false);
}

Comp_TabViewport::~Comp_TabViewport() = default;

int Comp_TabViewport::GetSavedPosition() const
{
    return IsSlot(slot) ? gSettings.displayTabStateScroll[slot] : 0;
}

void Comp_TabViewport::RestoreScollPosition()
{
    if (!IsSlot(slot))
        return;
    // Read now, so that area changes before the posted call cannot alter the target.
    const int y = gSettings.displayTabStateScroll[slot];
    juce::Component::SafePointer<Comp_TabViewport> self(this);
    juce::MessageManager::callAsync([self, y] {
        if (Comp_TabViewport* v = self.getComponent())
            v->setViewPosition(0, y);
    });
}

void Comp_TabViewport::visibleAreaChanged(const juce::Rectangle<int>& area)
{
    const bool showing = isShowing();
    // wasShowing is the state at the previous call, so the first change after the view appears is
    // not saved: the layout of a tab switch can cause it before the saved position is read.
    if (showing && IsSlot(slot) && wasShowing)
        gSettings.displayTabStateScroll[slot] = area.getY();
    wasShowing = showing;
}

void PaintPanelTabs(juce::TabbedComponent& tabs, juce::Colour& lastRole0, juce::Graphics& g)
{
    const juce::Colour role0 = GetUIColour(0);
    if (role0 != lastRole0)
    {
        lastRole0 = role0;
        for (int i = 0; i < tabs.getNumTabs(); ++i)
            tabs.setTabBackgroundColour(i, GetUIColour(3));
        tabs.setColour(juce::TabbedComponent::backgroundColourId, GetUIColour(3));
        tabs.setColour(juce::TabbedComponent::outlineColourId, GetUIColour(10));
    }
    // Named with its class to bypass the virtual call: Comp_StateTab::paint calls this function,
    // so a plain tabs.paint(g) would recurse without end.
    tabs.juce::TabbedComponent::paint(g);
    g.setColour(GetUIColour(10));
    g.drawRect(tabs.getLocalBounds(), 1);
}

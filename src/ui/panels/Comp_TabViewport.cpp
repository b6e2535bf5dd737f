#include "ui/panels/Comp_TabViewport.h"

#include "settings/SettingsStruct.h"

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
    if (showing && IsSlot(slot) && wasShowing)
        gSettings.displayTabStateScroll[slot] = area.getY();
    wasShowing = showing;
}

/*
 * Stores each mark as a named property on the component itself and answers by walking from the
 * asked component up through its parents, so a mark on a container covers what lies inside it. The
 * alert window puts the same question to decide which targets outside it still get the mouse.
 */
#include "ui/toolkit/StopControls.h"

namespace
{
const juce::Identifier kControl("brevStopControl");
const juce::Identifier kTakesEveryKey("brevTakesEveryKey");
const juce::Identifier kRunsEmergencyStopKey("brevRunsEmergencyStopKey");

bool MarkedUp(const juce::Component* component, const juce::Identifier& mark)
{
    // A null component skips the loop and gives false.
    for (const juce::Component* c = component; c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains(mark))
            return true;
    return false;
}
} // namespace

namespace StopControls
{
void MarkControl(juce::Component& control)
{
    control.getProperties().set(kControl, true);
}

bool IsControl(const juce::Component* component)
{
    return MarkedUp(component, kControl);
}

void MarkTakesEveryKey(juce::Component& component, bool on)
{
    // The search tests only that the property is there, not its value, so storing false would
    // still count as marked; switching off has to remove it.
    if (on)
        component.getProperties().set(kTakesEveryKey, true);
    else
        component.getProperties().remove(kTakesEveryKey);
}

bool TakesEveryKey(const juce::Component* component)
{
    return MarkedUp(component, kTakesEveryKey);
}

void MarkRunsEmergencyStopKey(juce::Component& component)
{
    component.getProperties().set(kRunsEmergencyStopKey, true);
}

bool RunsEmergencyStopKey(const juce::Component* component)
{
    return MarkedUp(component, kRunsEmergencyStopKey);
}
} // namespace StopControls

bool StopThroughAlertWindow::canModalEventBeSentToComponent(const juce::Component* target)
{
    return StopControls::IsControl(target);
}

#include "ui/mainwindow/KeyboardHandBack.h"

KeyboardHandBack::KeyboardHandBack(juce::Component& window) : main(window)
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

KeyboardHandBack::~KeyboardHandBack()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
}

void KeyboardHandBack::globalFocusChanged(juce::Component* focused)
{
    if (focused != nullptr)
    {
        lastWindow = focused->getTopLevelComponent();
        lastWindowKnown = true;
        return;
    }
    // Nothing of the program has the keyboard. Only when the window that had
    // it is gone or hidden is it taken back; otherwise another application
    // took it.
    juce::Component* last = lastWindow.getComponent();
    const bool closed = lastWindowKnown && (last == nullptr || (last != &main && !last->isShowing()));
    lastWindow = nullptr;
    lastWindowKnown = false;
    if (!closed)
        return;

    juce::Component* target = &main;
    if (juce::Component* modal = juce::Component::getCurrentlyModalComponent())
        target = modal->getTopLevelComponent();
    if (target == nullptr || !target->isShowing())
        return;
    if (juce::ComponentPeer* peer = target->getPeer())
        if (peer->isMinimised())
            return;
    target->grabKeyboardFocus();
}

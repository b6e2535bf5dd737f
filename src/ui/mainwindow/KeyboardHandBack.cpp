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
    // A component of a window that stays open and keeps the server's focus
    // let the focus go (a text box on Return): the window is remembered, so
    // that its closing afterwards still hands the keyboard back.
    if (!closed && lastWindowKnown && last != nullptr)
        if (juce::ComponentPeer* peer = last->getPeer(); peer != nullptr && peer->isFocused())
            return;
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

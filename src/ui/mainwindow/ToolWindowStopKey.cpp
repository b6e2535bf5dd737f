#include "ui/mainwindow/ToolWindowStopKey.h"

#include "ui/panels/Comp_MDI.h"
#include "ui/settings/Form_Settings.h"
#include "ui/toolkit/MyDocumentWindow.h"

#include <algorithm>

ToolWindowStopKey::ToolWindowStopKey(juce::Component& window) : main(window)
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

ToolWindowStopKey::~ToolWindowStopKey()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    for (auto& component : listenedTo)
        if (juce::Component* c = component.getComponent())
            c->removeKeyListener(this);
}

void ToolWindowStopKey::globalFocusChanged(juce::Component* focused)
{
    // Components gone since are forgotten.
    listenedTo.erase(std::remove_if(listenedTo.begin(), listenedTo.end(),
                                    [](const juce::Component::SafePointer<juce::Component>& c) {
                                        return c.getComponent() == nullptr;
                                    }),
                     listenedTo.end());
    if (focused == nullptr)
        return;
    auto* window = dynamic_cast<MyDocumentWindow*>(focused->getTopLevelComponent());
    if (window == nullptr || window == &main || dynamic_cast<Form_Settings*>(window->GetContent()) != nullptr)
        return;
    for (const auto& c : listenedTo)
        if (c.getComponent() == focused)
            return;
    focused->addKeyListener(this);
    listenedTo.emplace_back(focused);
}

bool ToolWindowStopKey::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    return Comp_MDI::HandleEmergencyStopKey(key);
}

#include "ui/panels/Comp_BasePanelOvrd.h"

#include <algorithm>

#include "ui/toolkit/UIColours.h"

Comp_BasePanelOvrd::Comp_BasePanelOvrd(const juce::String& name) : juce::Component(name)
{
    static const char* const kNames[5] = {"Percent", "Slider", "Minus", "Plus", "Reset"};
    for (size_t i = 0; i < controls.size(); ++i)
    {
        controls[i] = std::make_unique<juce::Component>(kNames[i]);
        addAndMakeVisible(*controls[i]);
    }
}

Comp_BasePanelOvrd::~Comp_BasePanelOvrd() = default;

void Comp_BasePanelOvrd::ShowOverride(bool show)
{
    overrideShown = show;
    for (const auto& c : controls)
        c->setVisible(show);
    resized();
    if (juce::Component* parent = getParentComponent())
        parent->resized();
}

int Comp_BasePanelOvrd::GetPreferredHeight() const
{
    return kBaseRowHeight + (overrideShown ? kOverrideRowHeight : 0);
}

void Comp_BasePanelOvrd::paint(juce::Graphics& g)
{
    g.setColour(GetUIColour(10));
    g.drawRect(getLocalBounds());
}

void Comp_BasePanelOvrd::resized()
{
    // Percentage text, slider, then the three buttons along the second row.
    juce::Rectangle<int> row = getLocalBounds().withTrimmedTop(kBaseRowHeight).withHeight(kOverrideRowHeight);
    controls[0]->setBounds(row.removeFromLeft(60));
    const int buttons = 3 * 30;
    controls[1]->setBounds(row.removeFromLeft(std::max(0, row.getWidth() - buttons)));
    for (size_t i = 2; i < controls.size(); ++i)
        controls[i]->setBounds(row.removeFromLeft(30));
}

Comp_StateSpeed::Comp_StateSpeed() : juce::Component("Speed")
{
    addAndMakeVisible(feed);
    addAndMakeVisible(spindle);
}

Comp_StateSpeed::~Comp_StateSpeed() = default;

void Comp_StateSpeed::resized()
{
    juce::Rectangle<int> area = getLocalBounds();
    feed.setBounds(area.removeFromTop(feed.GetPreferredHeight()));
    spindle.setBounds(area.removeFromTop(spindle.GetPreferredHeight()));
}

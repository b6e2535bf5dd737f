#include "ui/panels/Comp_LED.h"

#include "ui/toolkit/UIColours.h"

Comp_LED::Comp_LED()
{
    setInterceptsMouseClicks(false, false);
}

void Comp_LED::SetColour(juce::Colour c)
{
    if (c == colour)
        return;
    colour = c;
    repaint();
}

void Comp_LED::SetText(const juce::String& t)
{
    if (t == text)
        return;
    text = t;
    repaint();
}

void Comp_LED::paint(juce::Graphics& g)
{
    const float d = static_cast<float>(juce::jmin(getWidth(), getHeight())) - 2.0f;
    if (d <= 0.0f)
        return;
    const float y = (static_cast<float>(getHeight()) - d) * 0.5f;
    g.setColour(colour);
    g.fillEllipse(1.0f, y, d, d);
    g.setColour(GetUIColour(12).withAlpha(0.6f));
    g.drawEllipse(1.0f, y, d, d, 1.0f);
    if (text.isNotEmpty())
    {
        g.setColour(GetUIColour(12));
        g.setFont(juce::Font(static_cast<float>(getHeight()) * 0.7f));
        const int x = static_cast<int>(d) + 4;
        g.drawText(text, x, 0, getWidth() - x, getHeight(), juce::Justification::centredLeft, true);
    }
}

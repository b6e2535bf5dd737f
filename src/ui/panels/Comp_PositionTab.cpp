#include "ui/panels/Comp_PositionTab.h"

#include "settings/SettingsStruct.h"
#include "ui/toolkit/UIColours.h"

namespace
{
void PaintEmptyPanel(juce::Component& c, juce::Graphics& g)
{
    g.setGradientFill(juce::ColourGradient::vertical(GetUIColour(8), 0.0f, GetUIColour(9),
                                                     static_cast<float>(c.getHeight())));
    g.fillAll();
    g.setColour(GetUIColour(10));
    g.drawRect(c.getLocalBounds());
}
} // namespace

Comp_Jog::Comp_Jog()
{
    crossXY = gSettings.displayJogCrossXY != 0;
    crossUV = gSettings.displayJogCrossUV != 0;
}

void Comp_Jog::Rebuild()
{
    crossXY = gSettings.displayJogCrossXY != 0;
    crossUV = gSettings.displayJogCrossUV != 0;
    ++rebuilds;
    repaint();
}

void Comp_Jog::paint(juce::Graphics& g) { PaintEmptyPanel(*this, g); }

void Comp_JogPanel::paint(juce::Graphics& g) { PaintEmptyPanel(*this, g); }

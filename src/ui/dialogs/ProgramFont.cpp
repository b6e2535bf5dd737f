#include "ui/dialogs/ProgramFont.h"

juce::Font ProgramTextFont(float height)
{
    static const bool available = juce::Font::findAllTypefaceNames().contains("Inconsolata LGC");
    if (available)
        return juce::Font("Inconsolata LGC", height, juce::Font::plain);
    return juce::Font(juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}

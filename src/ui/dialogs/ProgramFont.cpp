/*
 * Picks the program listing's typeface when it loads, otherwise falls back to JUCE's default
 * monospaced font.
 */
#include "ui/dialogs/ProgramFont.h"

#include "ui/panels/Comp_GCodeFonts.h"

juce::Font ProgramTextFont(float height)
{
    if (juce::Typeface::Ptr face = GetListingTypeface())
        return juce::Font(face).withHeight(height);
    return juce::Font(juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}

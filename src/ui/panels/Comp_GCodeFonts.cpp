/*
 * Hands out two typefaces built from font bytes linked into the program. Each is created on the
 * first call and then shared, since a function-local static keeps a reference until the program
 * ends.
 */
#include "ui/panels/Comp_GCodeFonts.h"

// Generated from the font files at build time (src/ui/panels/CMakeLists.txt).
extern const unsigned char ListingFontData[];
extern const int ListingFontDataSize;
extern const unsigned char InputLineFontData[];
extern const int InputLineFontDataSize;

juce::Typeface::Ptr GetListingTypeface()
{
    static juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor(ListingFontData, (size_t) ListingFontDataSize);
    return face;
}

juce::Typeface::Ptr GetInputLineTypeface()
{
    static juce::Typeface::Ptr face =
        juce::Typeface::createSystemTypefaceFor(InputLineFontData, (size_t) InputLineFontDataSize);
    return face;
}

#pragma once
// The typefaces embedded in the library for the program panel: the
// listing's monospaced face and the bold face of the input line and its
// history. Loaded from memory once; message thread.

#include <juce_graphics/juce_graphics.h>

juce::Typeface::Ptr GetListingTypeface();
juce::Typeface::Ptr GetInputLineTypeface();

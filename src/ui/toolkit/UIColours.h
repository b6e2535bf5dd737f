#pragma once
// The user-interface colour table: 17 colour roles in four colour sets
// (0 dark, 1 grey, 2 light, 3 custom, derived from one base colour).
// A reader takes colour role N of the current set as
// gUIColours[N][gSettings.displayColorSet]. Message thread only; no lock.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

constexpr int kUIColourRoles = 17;
constexpr int kUIColourSets = 4;

// Role 0 background, 1 window border, 2 title bar, 3 tab background, 4 toolbar
// fill, 5 toolbar fill end, 6 toolbar border, 7 toolbar highlight, 8 panel
// fill, 9 panel fill end, 10 panel outline, 11 panel highlight, 12 text, 13 to
// 16 accents orange, green, red and blue.
extern juce::Colour gUIColours[kUIColourRoles][kUIColourSets];

// Overwrites column set of the table from the base colour.
void DeriveColourSet(int set, juce::Colour base);
void DeriveColourSet(int set, uint32_t argb);

// Brightness 0.3 R + 0.59 G + 0.11 B above 128 (alpha plays no part).
bool IsLightColour(juce::Colour c);
// Opaque black for a light colour, opaque white for a dark one.
juce::Colour GetContrastColour(juce::Colour c);

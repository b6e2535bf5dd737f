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

// The mark of a number field whose typed text was refused (its outline,
// its message), the same in every colour set.
inline const juce::Colour kRefusedFieldColour{0xFFE02020};

// The colour set the interface uses: the setting displayColorSet held to 0..3,
// so a stored value outside the table never indexes outside it.
int GetUIColourSet();
// Colour role N of the current set (a role outside 0..16 is held to that range).
juce::Colour GetUIColour(int role);

// ---------------------------------------------------------------------------
// Colour names.
// ---------------------------------------------------------------------------

struct NamedColour
{
    uint32_t rgb;      // 24-bit RGB, no alpha
    const char* name;  // CamelCase, e.g. "LightSeaGreen"
    const char* group; // "Pink", "Red", ..., "Gray", "Black"
};

constexpr int kNamedColourCount = 142;
// The web colour keywords (without the British grey spellings) by group;
// "Green" and "White" appear twice.
extern const NamedColour gNamedColours[kNamedColourCount];

// True with the name and group of an exact RGB match (alpha ignored; the first
// of equal rows wins); otherwise false with the nearest named colour by a
// distance over RGB and scaled hue, saturation and brightness.
bool FindColourName(juce::Colour c, juce::String& name, juce::String& group);

// "Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Indigo", "Violet",
// "Purple", "Magenta" or "Rose" for a hue from 0 to 1.
juce::String GetHueName(float hue);

// "Black", "White", "Gray" or the hue name of the colour.
juce::String GetColourDescription(juce::Colour c);

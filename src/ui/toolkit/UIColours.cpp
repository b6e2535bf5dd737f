#include "ui/toolkit/UIColours.h"

namespace
{
// The three fixed palettes, by role.
const uint32_t kDark[kUIColourRoles] = {
    0xFF343434, 0xFF141414, 0xFF343434, 0xFF343434, 0xFF343434, 0xFF484848,
    0xFF141414, 0xFF454545, 0xFF343434, 0xFF484848, 0xFF141414, 0xFF454545,
    0xFFC8C8C8, 0xFFFFA500, 0xFF39FF14, 0xFFE84F4F, 0xFF3090BB};
const uint32_t kGrey[kUIColourRoles] = {
    0xFF535353, 0xFF282828, 0xFF535353, 0xFF535353, 0xFF535353, 0xFF646464,
    0xFF383838, 0xFF6A6A6A, 0xFF535353, 0xFF646464, 0xFF383838, 0xFF6A6A6A,
    0xFFF5F5F5, 0xFFFFA500, 0xFF39FF14, 0xFFE84F4F, 0xFF3090BB};
// The light set draws no window border: role 1 is fully transparent.
const uint32_t kLight[kUIColourRoles] = {
    0xFFE6E6E6, 0x00000000, 0xFFE6E6E6, 0xFFE6E6E6, 0xFFE6E6E6, 0xFFCECECE,
    0xFFBABABA, 0xFFEAEAEA, 0xFFE6E6E6, 0xFFCECECE, 0xFFAAAAAA, 0xFFEAEAEA,
    0xFF343434, 0xFFA0522D, 0xFF006400, 0xFFE84F4F, 0xFF3090BB};

struct TableInit
{
    TableInit(juce::Colour (&table)[kUIColourRoles][kUIColourSets])
    {
        for (int r = 0; r < kUIColourRoles; ++r)
        {
            table[r][0] = juce::Colour(kDark[r]);
            table[r][1] = juce::Colour(kGrey[r]);
            table[r][2] = juce::Colour(kLight[r]);
            table[r][3] = juce::Colour(kGrey[r]); // custom starts as grey
        }
    }
};
} // namespace

juce::Colour gUIColours[kUIColourRoles][kUIColourSets];
static TableInit sTableInit(gUIColours);

bool IsLightColour(juce::Colour c)
{
    const double brightness = 0.3 * c.getRed() + 0.59 * c.getGreen() + 0.11 * c.getBlue();
    return brightness > 128.0;
}

juce::Colour GetContrastColour(juce::Colour c)
{
    return IsLightColour(c) ? juce::Colour(0xFF000000) : juce::Colour(0xFFFFFFFF);
}

void DeriveColourSet(int set, juce::Colour base)
{
    if (set < 0 || set >= kUIColourSets)
        return;
    for (int r : {0, 2, 3, 4, 8})
        gUIColours[r][set] = base;
    gUIColours[1][set] = base.darker(0.9f);
    gUIColours[5][set] = base.brighter(0.12f);
    gUIColours[9][set] = base.brighter(0.12f);
    gUIColours[6][set] = base.darker(0.5f);
    gUIColours[10][set] = base.darker(0.5f);
    gUIColours[7][set] = base.brighter(0.15f);
    gUIColours[11][set] = base.brighter(0.15f);
    // Text and accents come from the palette of the same lightness; role 13 keeps its value.
    const int from = IsLightColour(base) ? 2 : 0;
    for (int r : {12, 14, 15, 16})
        gUIColours[r][set] = gUIColours[r][from];
}

void DeriveColourSet(int set, uint32_t argb)
{
    DeriveColourSet(set, juce::Colour(argb));
}

/*
 * Fills the colour table when the program starts, lets one base colour overwrite a column of it,
 * and puts names to colours. The startup objects run in the order they stand here: the table, then
 * its palettes, then the listener through which a custom colour rederives column 3. GetUIColour
 * clamps both role and set before it reads the table. The naming functions do not touch the table:
 * they work on a colour's RGB and HSB values and on constant lists.
 */
#include "ui/toolkit/UIColours.h"

#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

#include <cmath>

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

// Does its work in the constructor, so that defining one static object fills the table before main
// runs. It turns the palettes, one row per set, into the table's layout of one row per role.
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
// Has to stay below gUIColours: statics of one source file are initialised in the order of their
// definition, so the table exists before it is filled.
static TableInit sTableInit(gUIColours);
// A loaded custom colour derives the custom set.
[[maybe_unused]] static const bool sCustomColourHooked = [] {
    // Registered after the table is filled, so the grey start of column 3 cannot overwrite a
    // derived custom set.
    SetCustomColourListener([](uint32_t argb) { DeriveColourSet(3, argb); });
    return true;
}();

// The weights add up to 1, so the brightness runs from 0 to 255. Pure green gives 0.59 * 255 =
// 150.45 and counts as light; pure red gives 76.5 and counts as dark.
bool IsLightColour(juce::Colour c)
{
    const double brightness = 0.3 * c.getRed() + 0.59 * c.getGreen() + 0.11 * c.getBlue();
    return brightness > 128.0;
}

juce::Colour GetContrastColour(juce::Colour c)
{
    return IsLightColour(c) ? juce::Colour(0xFF000000) : juce::Colour(0xFFFFFFFF);
}

// Writes 16 of the 17 roles of one column; a set outside the table is ignored. Nothing is
// repainted here: a component shows the new colours when it next draws itself from the table.
void DeriveColourSet(int set, juce::Colour base)
{
    if (set < 0 || set >= kUIColourSets)
        return;
    // The flat surfaces take the base unchanged; the borders, gradient ends and highlights below
    // are shades of it, with the toolbar and panel roles (5 and 9, 6 and 10, 7 and 11) kept in
    // equal pairs.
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
    // A base of 0xFF535353 has brightness 83 and takes the dark set's light text 0xFFC8C8C8;
    // 0xFFE6E6E6 has 230 and takes the light set's 0xFF343434. The values are read from the live
    // table, not from the constants, so an earlier change to column 0 or 2 carries over.
    for (int r : {12, 14, 15, 16})
        gUIColours[r][set] = gUIColours[r][from];
}

void DeriveColourSet(int set, uint32_t argb)
{
    DeriveColourSet(set, juce::Colour(argb));
}

int GetUIColourSet()
{
    const int set = gSettings.displayColorSet;
    // A stored -1 gives set 0 and a stored 7 gives set 3; the setting itself is left as it is.
    return set < 0 ? 0 : (set >= kUIColourSets ? kUIColourSets - 1 : set);
}

juce::Colour GetUIColour(int role)
{
    if (role < 0)
        role = 0;
    if (role >= kUIColourRoles)
        role = kUIColourRoles - 1;
    return gUIColours[role][GetUIColourSet()];
}

// ---------------------------------------------------------------------------
// Colour names
// ---------------------------------------------------------------------------

const NamedColour gNamedColours[kNamedColourCount] = {
    {0xFFC0CB, "Pink", "Pink"},
    {0xFFB6C1, "LightPink", "Pink"},
    {0xFF69B4, "HotPink", "Pink"},
    {0xFF1493, "DeepPink", "Pink"},
    {0xDB7093, "PaleVioletRed", "Pink"},
    {0xC71585, "MediumVioletRed", "Pink"},
    {0xFFA07A, "LightSalmon", "Red"},
    {0xFA8072, "Salmon", "Red"},
    {0xE9967A, "DarkSalmon", "Red"},
    {0xF08080, "LightCoral", "Red"},
    {0xCD5C5C, "IndianRed", "Red"},
    {0xDC143C, "Crimson", "Red"},
    {0xB22222, "FireBrick", "Red"},
    {0x8B0000, "DarkRed", "Red"},
    {0xFF0000, "Red", "Red"},
    {0xFF4500, "OrangeRed", "Orange"},
    {0xFF6347, "Tomato", "Orange"},
    {0xFF7F50, "Coral", "Orange"},
    {0xFF8C00, "DarkOrange", "Orange"},
    {0xFFA500, "Orange", "Orange"},
    {0xFFFF00, "Yellow", "Yellow"},
    {0xFFFFE0, "LightYellow", "Yellow"},
    {0xFFFACD, "LemonChiffon", "Yellow"},
    {0xFAFAD2, "LightGoldenrodYellow", "Yellow"},
    {0xFFEFD5, "PapayaWhip", "Yellow"},
    {0xFFE4B5, "Moccasin", "Yellow"},
    {0xFFDAB9, "PeachPuff", "Yellow"},
    {0xEEE8AA, "PaleGoldenrod", "Yellow"},
    {0xF0E68C, "Khaki", "Yellow"},
    {0xBDB76B, "DarkKhaki", "Yellow"},
    {0xFFD700, "Gold", "Yellow"},
    {0xFFF8DC, "Cornsilk", "Brown"},
    {0xFFEBCD, "BlanchedAlmond", "Brown"},
    {0xFFE4C4, "Bisque", "Brown"},
    {0xFFDEAD, "NavajoWhite", "Brown"},
    {0xF5DEB3, "Wheat", "Brown"},
    {0xDEB887, "BurlyWood", "Brown"},
    {0xD2B48C, "Tan", "Brown"},
    {0xBC8F8F, "RosyBrown", "Brown"},
    {0xF4A460, "SandyBrown", "Brown"},
    {0xDAA520, "Goldenrod", "Brown"},
    {0xB8860B, "DarkGoldenrod", "Brown"},
    {0xCD853F, "Peru", "Brown"},
    {0xD2691E, "Chocolate", "Brown"},
    {0x8B4513, "SaddleBrown", "Brown"},
    {0xA0522D, "Sienna", "Brown"},
    {0xA52A2A, "Brown", "Brown"},
    {0x800000, "Maroon", "Brown"},
    {0x556B2F, "DarkOliveGreen", "Green"},
    {0x808000, "Olive", "Green"},
    {0x6B8E23, "OliveDrab", "Green"},
    {0x9ACD32, "YellowGreen", "Green"},
    {0x32CD32, "LimeGreen", "Green"},
    {0x00FF00, "Lime", "Green"},
    {0x7CFC00, "LawnGreen", "Green"},
    {0x7FFF00, "Chartreuse", "Green"},
    {0xADFF2F, "GreenYellow", "Green"},
    {0x00FF7F, "SpringGreen", "Green"},
    {0x00FA9A, "MediumSpringGreen", "Green"},
    {0x90EE90, "LightGreen", "Green"},
    {0x98FB98, "PaleGreen", "Green"},
    {0x8FBC8F, "DarkSeaGreen", "Green"},
    {0x66CDAA, "MediumAquamarine", "Green"},
    {0x3CB371, "MediumSeaGreen", "Green"},
    {0x2E8B57, "SeaGreen", "Green"},
    {0x228B22, "ForestGreen", "Green"},
    {0x008000, "Green", "Green"},
    {0x006400, "DarkGreen", "Green"},
    {0x008000, "Green", "Green"},
    {0x00FFFF, "Aqua", "Cyan"},
    {0x00FFFF, "Cyan", "Cyan"},
    {0xE0FFFF, "LightCyan", "Cyan"},
    {0xAFEEEE, "PaleTurquoise", "Cyan"},
    {0x7FFFD4, "Aquamarine", "Cyan"},
    {0x40E0D0, "Turquoise", "Cyan"},
    {0x48D1CC, "MediumTurquoise", "Cyan"},
    {0x00CED1, "DarkTurquoise", "Cyan"},
    {0x20B2AA, "LightSeaGreen", "Cyan"},
    {0x5F9EA0, "CadetBlue", "Cyan"},
    {0x008B8B, "DarkCyan", "Cyan"},
    {0x008080, "Teal", "Cyan"},
    {0xB0C4DE, "LightSteelBlue", "Blue"},
    {0xB0E0E6, "PowderBlue", "Blue"},
    {0xADD8E6, "LightBlue", "Blue"},
    {0x87CEEB, "SkyBlue", "Blue"},
    {0x87CEFA, "LightSkyBlue", "Blue"},
    {0x00BFFF, "DeepSkyBlue", "Blue"},
    {0x1E90FF, "DodgerBlue", "Blue"},
    {0x6495ED, "CornflowerBlue", "Blue"},
    {0x4682B4, "SteelBlue", "Blue"},
    {0x4169E1, "RoyalBlue", "Blue"},
    {0x0000FF, "Blue", "Blue"},
    {0x0000CD, "MediumBlue", "Blue"},
    {0x00008B, "DarkBlue", "Blue"},
    {0x000080, "Navy", "Blue"},
    {0x191970, "MidnightBlue", "Blue"},
    {0xE6E6FA, "Lavender", "Magenta"},
    {0xD8BFD8, "Thistle", "Magenta"},
    {0xDDA0DD, "Plum", "Magenta"},
    {0xEE82EE, "Violet", "Magenta"},
    {0xDA70D6, "Orchid", "Magenta"},
    {0xFF00FF, "Fuchsia", "Magenta"},
    {0xFF00FF, "Magenta", "Magenta"},
    {0xBA55D3, "MediumOrchid", "Magenta"},
    {0x9370DB, "MediumPurple", "Magenta"},
    {0x8A2BE2, "BlueViolet", "Magenta"},
    {0x9400D3, "DarkViolet", "Magenta"},
    {0x9932CC, "DarkOrchid", "Magenta"},
    {0x8B008B, "DarkMagenta", "Magenta"},
    {0x800080, "Purple", "Magenta"},
    {0x4B0082, "Indigo", "Magenta"},
    {0x483D8B, "DarkSlateBlue", "Magenta"},
    {0x6A5ACD, "SlateBlue", "Magenta"},
    {0x7B68EE, "MediumSlateBlue", "Magenta"},
    {0xFFFFFF, "White", "White"},
    {0xFFFFFF, "White", "White"},
    {0xFFFAFA, "Snow", "White"},
    {0xF0FFF0, "Honeydew", "White"},
    {0xF5FFFA, "MintCream", "White"},
    {0xF0FFFF, "Azure", "White"},
    {0xF0F8FF, "AliceBlue", "White"},
    {0xF8F8FF, "GhostWhite", "White"},
    {0xF5F5F5, "WhiteSmoke", "White"},
    {0xFFF5EE, "Seashell", "White"},
    {0xF5F5DC, "Beige", "White"},
    {0xFDF5E6, "OldLace", "White"},
    {0xFFFAF0, "FloralWhite", "White"},
    {0xFFFFF0, "Ivory", "White"},
    {0xFAEBD7, "AntiqueWhite", "White"},
    {0xFAF0E6, "Linen", "White"},
    {0xFFF0F5, "LavenderBlush", "White"},
    {0xFFE4E1, "MistyRose", "White"},
    {0xDCDCDC, "Gainsboro", "Gray"},
    {0xD3D3D3, "LightGray", "Gray"},
    {0xC0C0C0, "Silver", "Gray"},
    {0xA9A9A9, "DarkGray", "Gray"},
    {0x808080, "Gray", "Gray"},
    {0x696969, "DimGray", "Gray"},
    {0x778899, "LightSlateGray", "Gray"},
    {0x708090, "SlateGray", "Gray"},
    {0x2F4F4F, "DarkSlateGray", "Black"},
    {0x000000, "Black", "Black"},
};

namespace
{
// Hue, saturation and brightness are brought to the same 0 to 255 range as the RGB parts, so that
// the distance in FindColourName can add them up without one kind swamping the other.
struct ScaledColour
{
    int r, g, b; // 0..255
    int h, s, v; // hue, saturation and brightness, each scaled to 0..255
};

ScaledColour Scale(juce::Colour c)
{
    float h = 0.0f, s = 0.0f, v = 0.0f;
    c.getHSB(h, s, v);
    // Rounds to the nearest step, halves upwards: a hue of 0.5 is 127.5 and becomes 128.
    auto scaled = [](float x) { return static_cast<int>(std::lround(static_cast<double>(x) * 255.0)); };
    return {c.getRed(), c.getGreen(), c.getBlue(), scaled(h), scaled(s), scaled(v)};
}

long long Square(int d)
{
    return static_cast<long long>(d) * d;
}
} // namespace

// Makes one pass that looks for an exact match and keeps the nearest row as it goes. Both name and
// group are set whatever the result, so a caller can use them after false too.
bool FindColourName(juce::Colour c, juce::String& name, juce::String& group)
{
    const uint32_t rgb = c.getARGB() & 0x00FFFFFFu;
    const ScaledColour a = Scale(c);
    // A negative value means that no row has been measured yet; real distances are zero or more.
    long long best = -1;
    const NamedColour* kept = &gNamedColours[0];
    for (const NamedColour& row : gNamedColours)
    {
        // An exact match ends the search at once and drops any near row kept so far. For 0x00FFFF
        // the answer is "Aqua", as that row stands before "Cyan"; the order of the list therefore
        // matters.
        if (row.rgb == rgb)
        {
            name = row.name;
            group = row.group;
            return true;
        }
        // The list holds no alpha, so the row is made opaque before it becomes a colour.
        const ScaledColour b = Scale(juce::Colour(0xFF000000u | row.rgb));
        // The HSB differences count twice as much as the RGB ones. For 0x010101 against black the
        // RGB part is 1 + 1 + 1 = 3 and the brightness part 2 * 1 = 2, so the distance is 5. No
        // difference exceeds 255, which bounds the sum at 9 * 65025 = 585225.
        const long long d = Square(a.r - b.r) + Square(a.g - b.g) + Square(a.b - b.b) +
                            2 * (Square(a.h - b.h) + Square(a.s - b.s) + Square(a.v - b.v));
        // The strict comparison leaves the earlier row in place when two are equally near.
        if (best < 0 || d < best)
        {
            best = d;
            kept = &row;
        }
    }
    name = kept->name;
    group = kept->group;
    return false;
}

juce::String GetHueName(float hue)
{
    // Written as a negated range test because every comparison with NaN is false; a plain test for
    // below 0 or above 1 would let NaN through to lround.
    if (!(hue >= 0.0f && hue <= 1.0f))
        hue = hue > 1.0f ? 1.0f : 0.0f; // out of range or NaN: the ends of the scale are red
    // Whole degrees: a hue of 0.5 becomes 180, which is past 163 and within 193, so it is "Cyan".
    const long d = std::lround(static_cast<double>(hue) * 360.0);
    struct Band
    {
        long upTo;
        const char* name;
    };
    // Each upper bound is inclusive and the first band that fits wins, so the bounds have to stay
    // in rising order. Red lies at both ends of the circle: 0 to 12 is in the table, 345 to 360
    // falls through to the last return.
    static const Band bands[] = {{12, "Red"},     {45, "Orange"},  {120, "Yellow"}, {163, "Green"},
                                 {193, "Cyan"},   {240, "Blue"},   {260, "Indigo"}, {270, "Violet"},
                                 {291, "Purple"}, {327, "Magenta"}, {344, "Rose"}};
    for (const Band& b : bands)
        if (d <= b.upTo)
            return b.name;
    return "Red";
}

juce::String GetColourDescription(juce::Colour c)
{
    float h = 0.0f, s = 0.0f, v = 0.0f;
    c.getHSB(h, s, v);
    // Tested before the saturation, so that a nearly black colour is "Black" whatever its hue.
    if (v < 0.1f)
        return "Black";
    // Too little saturation for a hue name, so brightness alone decides: 0xC8C8C8 (0.78) is
    // "White", 0x808080 (0.50) is "Gray" and 0x282828 (0.16) is "Black". A saturated colour as
    // dark as the last keeps its hue name: 0x000020 is "Blue".
    if (s < 0.1f)
    {
        if (v > 0.6f)
            return "White";
        if (v < 0.2f)
            return "Black";
        return "Gray";
    }
    return GetHueName(h);
}

// The colour table: the derived custom set, the current-set lookup and the
// colour names.

#include "settings/SettingsStruct.h"
#include "ui/toolkit/UIColours.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <set>
#include <string>

namespace
{

// Checks the colour table, indexed as role then set, and the functions that name a colour. The
// table tests share the global table and settings, so they run under a fixture that puts both
// back; the naming tests need no such fixture. Expected values are written out as literals, so a
// changed rounding, threshold or row order shows up as a mismatch on a particular colour.
struct DeriveCase
{
    // ARGB input. Bases with alpha 0 show that the first twelve roles inherit the base's alpha,
    // while the last five stay opaque.
    uint32_t base;
    // Expected ARGB by role, in the order of the first index of gUIColours. For base 0xFF136C74,
    // green is 0x6C = 108; role 6 has 108 / 1.5 = 72 = 0x48, and role 1 has 108 / 1.9 = 56.8,
    // truncated to 56 = 0x38. Roles 12 and 14 switch with the base's brightness; 13, 15 and 16 are
    // constant.
    uint32_t roles[kUIColourRoles];
};

// Darker and brighter are JUCE's (float factor 1 / (1 + amount), truncated);
// brightness exactly 128 (0x808080) counts as dark. Alpha is kept as given.
const DeriveCase kDeriveCases[] = {
    {0xFF136C74, {0xFF136C74, 0xFF0A383D, 0xFF136C74, 0xFF136C74, 0xFF136C74, 0xFF2C7B82, 0xFF0C484D, 0xFF317F86,
                  0xFF136C74, 0xFF2C7B82, 0xFF0C484D, 0xFF317F86, 0xFFC8C8C8, 0xFFFFA500, 0xFF39FF14, 0xFFE84F4F,
                  0xFF3090BB}},
    {0xFF808080, {0xFF808080, 0xFF434343, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF8D8D8D, 0xFF555555, 0xFF909090,
                  0xFF808080, 0xFF8D8D8D, 0xFF555555, 0xFF909090, 0xFFC8C8C8, 0xFFFFA500, 0xFF39FF14, 0xFFE84F4F,
                  0xFF3090BB}},
    {0xFF818181, {0xFF818181, 0xFF434343, 0xFF818181, 0xFF818181, 0xFF818181, 0xFF8E8E8E, 0xFF565656, 0xFF919191,
                  0xFF818181, 0xFF8E8E8E, 0xFF565656, 0xFF919191, 0xFF343434, 0xFFFFA500, 0xFF006400, 0xFFE84F4F,
                  0xFF3090BB}},
    {0xFFFFFFFF, {0xFFFFFFFF, 0xFF868686, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFAAAAAA, 0xFFFFFFFF,
                  0xFFFFFFFF, 0xFFFFFFFF, 0xFFAAAAAA, 0xFFFFFFFF, 0xFF343434, 0xFFFFA500, 0xFF006400, 0xFFE84F4F,
                  0xFF3090BB}},
    {0xFF000000, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF1B1B1B, 0xFF000000, 0xFF212121,
                  0xFF000000, 0xFF1B1B1B, 0xFF000000, 0xFF212121, 0xFFC8C8C8, 0xFFFFA500, 0xFF39FF14, 0xFFE84F4F,
                  0xFF3090BB}},
    {0x00000000, {0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x001B1B1B, 0x00000000, 0x00212121,
                  0x00000000, 0x001B1B1B, 0x00000000, 0x00212121, 0xFFC8C8C8, 0xFFFFA500, 0xFF39FF14, 0xFFE84F4F,
                  0xFF3090BB}},
    {0x00FFFFFF, {0x00FFFFFF, 0x00868686, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00AAAAAA, 0x00FFFFFF,
                  0x00FFFFFF, 0x00FFFFFF, 0x00AAAAAA, 0x00FFFFFF, 0xFF343434, 0xFFFFA500, 0xFF006400, 0xFFE84F4F,
                  0xFF3090BB}},
};

class ColourTable : public ::testing::Test
{
protected:
    // Set 3 is global and keeps the last derived base, so it is derived again from a fixed base to
    // keep one test's colours out of the next.
    void TearDown() override
    {
        DeriveColourSet(3, 0xFF136C74u);
        gSettings.displayColorSet = savedSet;
    }
    // Initialised when googletest constructs the fixture, which it does afresh for each test, so
    // it holds the value from before the test body changes it.
    int savedSet = gSettings.displayColorSet;
};

TEST_F(ColourTable, DeriveWritesAllRolesOfTheCustomSetByTheRule)
{
    for (const DeriveCase& c : kDeriveCases)
    {
        // Each pass overwrites the whole custom set, so no reset is needed between cases.
        DeriveColourSet(3, juce::Colour(c.base));
        for (int r = 0; r < kUIColourRoles; ++r)
            EXPECT_EQ(gUIColours[r][3].getARGB(), c.roles[r])
                << "base 0x" << std::hex << c.base << std::dec << " role " << r;
    }
    // The fixed sets are never written.
    EXPECT_EQ(gUIColours[1][2].getARGB(), 0x00000000u);
    EXPECT_EQ(gUIColours[0][0].getARGB(), 0xFF343434u);
    EXPECT_EQ(gUIColours[12][1].getARGB(), 0xFFF5F5F5u);
}

TEST_F(ColourTable, ContrastFollowsTheBrightnessRuleWithoutAlpha)
{
    // Pure blue has a channel at 255 yet counts as dark, and yellow counts as light, so the rule
    // weighs the channels instead of taking the largest. White with alpha 0 is still light.
    const std::pair<uint32_t, bool> cases[] = {
        {0xFF808080, false}, {0xFF818181, true}, {0x00FFFFFF, true}, {0xFF000000, false}, {0xFFFFFF00, true},
        {0xFF0000FF, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsLightColour(juce::Colour(c.first)), c.second) << std::hex << c.first;
        // The contrast colour is opaque black or white, even where the input is fully transparent.
        EXPECT_EQ(GetContrastColour(juce::Colour(c.first)).getARGB(), c.second ? 0xFF000000u : 0xFFFFFFFFu);
    }
}

TEST_F(ColourTable, ASetOutsideTheTableNeverIndexesOutsideIt)
{
    DeriveColourSet(3, 0xFF136C74u);
    // Stored set, then the column expected: values below 0 land on 0 and values above 3 on 3. The
    // INT limits would expose arithmetic that overflows before clamping.
    const std::pair<int, int> cases[] = {{0, 0}, {2, 2}, {3, 3}, {-1, 0}, {4, 3}, {INT_MIN, 0}, {INT_MAX, 3}};
    for (const auto& c : cases)
    {
        gSettings.displayColorSet = c.first;
        EXPECT_EQ(GetUIColourSet(), c.second) << c.first;
        EXPECT_EQ(GetUIColour(12), gUIColours[12][c.second]) << c.first;
        // The role index is clamped as well: -5 reads role 0 and 99 reads role 16, the last one.
        EXPECT_EQ(GetUIColour(-5), gUIColours[0][c.second]);
        EXPECT_EQ(GetUIColour(99), gUIColours[16][c.second]);
    }
}

TEST(ColourNames, TableHoldsTheKeywordsByGroup)
{
    // A set merges repeats, so its size counts distinct names, not rows; the repeated Green and
    // White are counted separately.
    std::set<std::string> names;
    int greens = 0, whites = 0;
    for (const NamedColour& c : gNamedColours)
    {
        names.insert(c.name);
        greens += std::string(c.name) == "Green";
        whites += std::string(c.name) == "White";
        // Rows carry no alpha, so an ARGB value has to lose its top byte before it can equal one.
        EXPECT_EQ(c.rgb & 0xFF000000u, 0u);
    }
    EXPECT_EQ(names.size(), 140u);
    EXPECT_EQ(greens, 2);
    EXPECT_EQ(whites, 2);
    EXPECT_STREQ(gNamedColours[0].name, "Pink");
    EXPECT_STREQ(gNamedColours[kNamedColourCount - 1].name, "Black");
    EXPECT_STREQ(gNamedColours[kNamedColourCount - 1].group, "Black");

    // Groups come in one run each, in this order.
    const char* const order[] = {"Pink",  "Red",  "Orange",  "Yellow", "Brown", "Green",
                                 "Cyan",  "Blue", "Magenta", "White",  "Gray",  "Black"};
    int g = 0;
    for (const NamedColour& c : gNamedColours)
    {
        // The index moves at most one step per row. A skipped group, or one that returns after its
        // run, therefore leaves it on the wrong name: a second Pink run after Red would be
        // compared with Orange.
        if (std::string(c.group) != order[g])
            ++g;
        // Must be fatal and come before the next lookup, since order has 12 entries and index 12
        // would read past the end.
        ASSERT_LT(g, 12);
        EXPECT_EQ(std::string(c.group), order[g]) << c.name;
    }
}

TEST(ColourNames, FindColourNameExactAndNearest)
{
    struct Case
    {
        uint32_t argb;
        bool exact;
        const char* name;
        const char* group;
    };
    // For 0xFFFF0001 the hue is about 0.999 while Red's is 0, so Crimson at about 0.967 is nearer.
    const Case cases[] = {
        {0xFF00FFFF, true, "Aqua", "Cyan"},          // first of two equal rows
        {0xFFFF00FF, true, "Fuchsia", "Magenta"},
        {0xFF008000, true, "Green", "Green"},
        {0x80FF0000, true, "Red", "Red"},            // alpha ignored
        {0x00FFFFFF, true, "White", "White"},
        {0xFFFE0000, false, "Red", "Red"},
        {0xFF010101, false, "Black", "Black"},
        {0xFF7F7F7F, false, "Gray", "Gray"},
        {0xFF00FFFE, false, "Aqua", "Cyan"},         // equal distances: the first row stays
        {0xFFFF00FE, false, "Fuchsia", "Magenta"},
        {0xFFFF0001, false, "Crimson", "Red"},       // hue has no wrap-around at red
        {0xFF808081, false, "SlateGray", "Gray"},    // a trace of blue weighs through hue
        {0xFF123456, false, "MidnightBlue", "Blue"},
        {0xFFFFFFFE, false, "Ivory", "White"},
    };
    for (const Case& c : cases)
    {
        // Filled with placeholders so that an output left unwritten fails the comparison.
        juce::String name = "x", group = "y";
        EXPECT_EQ(FindColourName(juce::Colour(c.argb), name, group), c.exact) << std::hex << c.argb;
        EXPECT_EQ(name, c.name) << std::hex << c.argb;
        EXPECT_EQ(group, c.group) << std::hex << c.argb;
    }
}

TEST(ColourNames, HueNamesAtTheBandEdges)
{
    // Hues are fractions of a turn. Each pair straddles a band edge, and the upper edge belongs to
    // the lower band: 12 degrees is Red, 13 is Orange. Red holds both ends of the circle and also
    // takes NaN.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "Red"},          {1.0f, "Red"},        {12 / 360.0f, "Red"},     {13 / 360.0f, "Orange"},
        {45 / 360.0f, "Orange"}, {46 / 360.0f, "Yellow"}, {120 / 360.0f, "Yellow"}, {121 / 360.0f, "Green"},
        {163 / 360.0f, "Green"}, {164 / 360.0f, "Cyan"},  {193 / 360.0f, "Cyan"},   {194 / 360.0f, "Blue"},
        {240 / 360.0f, "Blue"},  {241 / 360.0f, "Indigo"}, {260 / 360.0f, "Indigo"}, {261 / 360.0f, "Violet"},
        {270 / 360.0f, "Violet"}, {271 / 360.0f, "Purple"}, {291 / 360.0f, "Purple"}, {292 / 360.0f, "Magenta"},
        {327 / 360.0f, "Magenta"}, {328 / 360.0f, "Rose"}, {344 / 360.0f, "Rose"},   {345 / 360.0f, "Red"},
        {std::numeric_limits<float>::quiet_NaN(), "Red"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetHueName(c.first), c.second) << c.first * 360.0f;
}

TEST(ColourNames, Descriptions)
{
    // Among greys, 0x98 is still Gray and 0x9A is White. Darkness wins over hue: 0xFF19000A is
    // saturated but Black. Pure green has hue 120, the top of the Yellow band, hence Yellow.
    const std::pair<uint32_t, const char*> cases[] = {
        {0xFF777777, "Gray"},  {0xFF101010, "Black"}, {0xFF2A2A2A, "Black"}, {0xFF989898, "Gray"},
        {0xFF9A9A9A, "White"}, {0xFFFFFFFF, "White"}, {0xFFFF0000, "Red"},   {0xFF0000FF, "Blue"},
        {0xFF00FF00, "Yellow"}, {0xFF19000A, "Black"}, {0xFF136C74, "Cyan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetColourDescription(juce::Colour(c.first)), c.second) << std::hex << c.first;
}

} // namespace

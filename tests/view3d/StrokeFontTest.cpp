#include "ui/view3d/StrokeFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace
{
const juce::Colour kWhite(0xffffffff);

std::vector<ColourVertex> Glyph(juce::juce_wchar c, float size = 6)
{
    std::vector<ColourVertex> v;
    const float centre[3] = {0, 0, 0};
    DrawStrokeChar(c, centre, kWhite, size, v);
    return v;
}

// Segment count of each glyph, from the glyph table.
TEST(StrokeFontTest, GlyphTable)
{
    const std::pair<char, size_t> segments[] = {
        {'*', 2},  {'+', 2},  {'0', 8},  {'1', 3},  {'2', 6},  {'3', 11}, {'4', 3},  {'5', 9},
        {'6', 9},  {'7', 4},  {'8', 15}, {'9', 10}, {'A', 6},  {'B', 10}, {'C', 7},  {'G', 9},
        {'L', 2},  {'P', 6},  {'S', 11}, {'T', 2},  {'U', 5},  {'V', 4},  {'W', 6},  {'X', 2},
        {'Y', 5},  {'Z', 5},  {' ', 4},  {'a', 4},  {'-', 4},  {'.', 4},  {'D', 4},  {'\0', 4},
    };
    for (const auto& s : segments)
        EXPECT_EQ(Glyph((juce::juce_wchar) (unsigned char) s.first).size(), 2 * s.second) << s.first;
    // Size 6: one unit per grid step; "X" spans 4 x 6 model units.
    const auto x = Glyph('X');
    EXPECT_EQ(x[0].x, -2.0f);
    EXPECT_EQ(x[0].y, -3.0f);
    EXPECT_EQ(x[1].x, 2.0f);
    EXPECT_EQ(x[1].y, 3.0f);
    // The "+" bar sits 0.01 model units above the centre, whatever the size.
    const auto plus = Glyph('+', 60);
    EXPECT_FLOAT_EQ(plus[0].y, 0.01f);
    EXPECT_FLOAT_EQ(plus[0].x, -10.0f);
    EXPECT_FLOAT_EQ(plus[3].y, 10.0f);
    // The low byte chooses: 0x158 draws "X"; "a" the fallback square, not "A".
    const auto wide = Glyph(0x158);
    ASSERT_EQ(wide.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(wide[i].x, x[i].x);
    const auto a = Glyph('a');
    EXPECT_EQ(a[0].x, -1.0f);
    EXPECT_EQ(a[0].y, -1.0f);
    for (const ColourVertex& v : Glyph('8'))
    {
        EXPECT_LE(std::abs(v.x), 2.0f);
        EXPECT_LE(std::abs(v.y), 3.0f);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.colour[3], 255);
    }
}

TEST(StrokeFontTest, TextIsCentredOnItsPosition)
{
    const float at[3] = {100, 50, 7};
    MeshScratch<ColourVertex> s;
    MakeStrokeText(s, "", at, 6, kWhite);
    EXPECT_TRUE(s.vertices.empty());

    // Two characters at -3 and +3; three at -6, 0 and +6 (the fallback square
    // runs from -1 to +1 units around each centre).
    const struct
    {
        const char* text;
        std::vector<float> centres;
    } cases[] = {{"..", {97, 103}}, {"...", {94, 100, 106}}, {".", {100}}};
    for (const auto& c : cases)
    {
        MakeStrokeText(s, c.text, at, 6, kWhite);
        ASSERT_EQ(s.vertices.size(), 8 * c.centres.size()) << c.text;
        for (size_t i = 0; i < c.centres.size(); ++i)
        {
            EXPECT_FLOAT_EQ(s.vertices[8 * i].x, c.centres[i] - 1) << c.text;
            EXPECT_FLOAT_EQ(s.vertices[8 * i].y, 49) << c.text;
            EXPECT_FLOAT_EQ(s.vertices[8 * i].z, 7) << c.text;
        }
        for (size_t i = 0; i < s.indices.size(); ++i)
            EXPECT_EQ(s.indices[i], (int32_t) i);
    }
}

TEST(StrokeFontTest, EmptyTextLeavesTheListEmpty)
{
    GLMeshList list;
    list.DrawStrokeText(nullptr, "XY", 0, 0, 0, 2.5f, kWhite);
    ASSERT_EQ(list.Size(), 1);
    EXPECT_EQ(list.Get(0)->Mode(), (GLenum) juce::gl::GL_LINES);
    EXPECT_EQ(list.Get(0)->VertexCount(), 4 + 10);
    list.DrawStrokeText(nullptr, "", 0, 0, 0, 2.5f, kWhite);
    EXPECT_EQ(list.Size(), 0);
}

} // namespace

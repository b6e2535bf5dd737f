/*
 * Turns text into coloured line segments, two vertices for each. MakeStrokeText spaces the
 * characters along X and calls DrawStrokeChar for each one, which looks up a glyph table and
 * scales its grid coordinates around the character's centre. All characters gather in one scratch
 * mesh, which GLMeshList::DrawStrokeText uploads as a single list of lines. The tables are
 * constant, so the only state that changes is the vertex list handed from call to call.
 */
#include "ui/view3d/StrokeFont.h"

namespace
{
struct Glyph
{
    // Compared with the low byte of the requested character, so codes must be unique: the search
    // stops at the first match.
    char code;
    // Points at one of the constant arrays below and owns nothing.
    const signed char* segments; // x0 y0 x1 y1 per segment
    // Number of segments, not of array elements; the array holds four times as many numbers.
    int count;
};

// Kept out of kGlyphs because no code selects it: DrawStrokeChar starts with it and replaces it
// only when a table entry matches.
const signed char kFallback[] = {-1, -1, 1, -1, 1, -1, 1, 1, 1, 1, -1, 1, -1, 1, -1, -1};
const signed char kStar[] = {-1, -1, 1, 1, 1, -1, -1, 1};
const signed char k0[] = {-2, -2, -1, -3, -1, -3, 1, -3, 1, -3, 2, -2, 2, -2, 2, 2, 2, 2, 1, 3, 1, 3, -1, 3, -1, 3, -2, 2, -2, 2, -2, -2};
const signed char k1[] = {-1, 2, 0, 3, 0, 3, 0, -3, -1, -3, 1, -3};
const signed char k2[] = {-2, 2, -1, 3, -1, 3, 1, 3, 1, 3, 2, 2, 2, 2, 2, 1, 2, 1, -2, -3, -2, -3, 2, -3};
const signed char k3[] = {-2, 2, -1, 3, -1, 3, 1, 3, 1, 3, 2, 2, 2, 2, 2, 1, 2, 1, 1, 0, 1, 0, 0, 0,
                          1, 0, 2, -1, 2, -1, 2, -2, 2, -2, 1, -3, 1, -3, -1, -3, -1, -3, -2, -2};
const signed char k4[] = {2, 0, -2, 0, -2, 0, 1, 3, 1, 3, 1, -3};
const signed char k5[] = {2, 3, -2, 3, -2, 3, -2, 0, -2, 0, 0, 1, 0, 1, 1, 1, 1, 1, 2, 0,
                          2, 0, 2, -2, 2, -2, 1, -3, 1, -3, -1, -3, -1, -3, -2, -2};
const signed char k6[] = {-2, 0, 1, 0, 1, 0, 2, -1, 2, -1, 2, -2, 2, -2, 1, -3, 1, -3, -1, -3,
                          -1, -3, -2, -2, -2, -2, -2, 0, -2, 0, 0, 2, 0, 2, 2, 3};
const signed char k7[] = {-2, 3, 2, 3, 2, 3, 2, 2, 2, 2, -2, -2, -2, -2, -2, -3};
const signed char k8[] = {-2, 2, -1, 3, -1, 3, 1, 3, 1, 3, 2, 2, 2, 2, 2, 1, 2, 1, 1, 0,
                          1, 0, -1, 0, 1, 0, 2, -1, 2, -1, 2, -2, 2, -2, 1, -3, 1, -3, -1, -3,
                          -1, -3, -2, -2, -2, -2, -2, -1, -2, -1, -1, 0, -1, 0, -2, 1, -2, 1, -2, 2};
const signed char k9[] = {-2, -2, -1, -3, -1, -3, 1, -3, 1, -3, 2, -2, 2, -2, 2, 2, 2, 2, 1, 3,
                          1, 3, -1, 3, -1, 3, -2, 2, -2, 2, -2, 1, -2, 1, -1, 0, -1, 0, 2, 0};
const signed char kA[] = {-2, -3, -2, 2, -2, 2, -1, 3, -1, 3, 1, 3, 1, 3, 2, 2, 2, 2, 2, -3, -2, 0, 2, 0};
const signed char kB[] = {-2, 3, 1, 3, 1, 3, 2, 2, 2, 2, 2, 1, 2, 1, 1, 0, 1, 0, -2, 0,
                          1, 0, 2, -1, 2, -1, 2, -2, 2, -2, 1, -3, 1, -3, -2, -3, -2, -3, -2, 3};
const signed char kC[] = {2, 2, 1, 3, 1, 3, -1, 3, -1, 3, -2, 2, -2, 2, -2, -2, -2, -2, -1, -3,
                          -1, -3, 1, -3, 1, -3, 2, -2};
const signed char kG[] = {2, 2, 1, 3, 1, 3, -1, 3, -1, 3, -2, 2, -2, 2, -2, -2, -2, -2, -1, -3,
                          -1, -3, 1, -3, 1, -3, 2, -2, 2, -2, 2, 0, 2, 0, 0, 0};
// Segments share no end points, so a corner is written twice. Here 8 numbers make 2 segments: (-2,
// 3) to (-2, -3), then (-2, -3) to (2, -3).
const signed char kL[] = {-2, 3, -2, -3, -2, -3, 2, -3};
const signed char kP[] = {-2, -3, -2, 3, -2, 3, 1, 3, 1, 3, 2, 2, 2, 2, 2, 0, 2, 0, 1, -1, 1, -1, -2, -1};
const signed char kS[] = {-2, -2, -1, -3, -1, -3, 1, -3, 1, -3, 2, -2, 2, -2, 2, -1, 2, -1, 1, 0,
                          1, 0, -1, 0, -1, 0, -2, 1, -2, 1, -2, 2, -2, 2, -1, 3, -1, 3, 1, 3, 1, 3, 2, 2};
const signed char kT[] = {0, 3, 0, -3, -2, 3, 2, 3};
const signed char kU[] = {-2, 3, -2, -2, -2, -2, -1, -3, -1, -3, 1, -3, 1, -3, 2, -2, 2, -2, 2, 3};
const signed char kV[] = {-2, 3, -2, 0, -2, 0, 0, -3, 0, -3, 2, 0, 2, 0, 2, 3};
const signed char kW[] = {-2, 3, -2, 0, -2, 0, -1, -3, -1, -3, 0, 0, 0, 0, 1, -3, 1, -3, 2, 0, 2, 0, 2, 3};
const signed char kX[] = {-2, -3, 2, 3, 2, -3, -2, 3};
const signed char kY[] = {0, -3, 0, 0, 0, 0, -2, 2, -2, 2, -2, 3, 0, 0, 2, 2, 2, 2, 2, 3};
const signed char kZ[] = {-2, 3, 2, 3, 2, 3, 2, 2, 2, 2, -2, -2, -2, -2, -2, -3, -2, -3, 2, -3};

// The elements are one byte wide, so sizeof counts the numbers and a quarter of it the segments.
// The argument must be the array itself, since a pointer would give the pointer's size. An array
// whose length is no multiple of 4 would lose its last numbers without an error.
#define ENTRY(c, table) {c, table, (int) sizeof(table) / 4}
const Glyph kGlyphs[] = {
    ENTRY('*', kStar), ENTRY('0', k0), ENTRY('1', k1), ENTRY('2', k2), ENTRY('3', k3), ENTRY('4', k4),
    ENTRY('5', k5),    ENTRY('6', k6), ENTRY('7', k7), ENTRY('8', k8), ENTRY('9', k9), ENTRY('A', kA),
    ENTRY('B', kB),    ENTRY('C', kC), ENTRY('G', kG), ENTRY('L', kL), ENTRY('P', kP), ENTRY('S', kS),
    ENTRY('T', kT),    ENTRY('U', kU), ENTRY('V', kV), ENTRY('W', kW), ENTRY('X', kX), ENTRY('Y', kY),
    ENTRY('Z', kZ),
};
#undef ENTRY

// Grid coordinates are multiplied by the unit u and moved to the centre; z is the centre's for
// both ends, which keeps the glyph flat.
void AddSegment(std::vector<ColourVertex>& vertices, const float centre[3], float u, float x0, float y0, float x1,
                float y1, juce::Colour colour)
{
    vertices.push_back(MakeColourVertex(centre[0] + x0 * u, centre[1] + y0 * u, centre[2], colour));
    vertices.push_back(MakeColourVertex(centre[0] + x1 * u, centre[1] + y1 * u, centre[2], colour));
}
} // namespace

void DrawStrokeChar(juce::juce_wchar code, const float centre[3], juce::Colour colour, float size,
                    std::vector<ColourVertex>& vertices)
{
    // Glyphs reach from -3 to 3 in y, so six units make the full height equal to size. At size 12
    // a unit is 2 and the widest glyphs, from -2 to 2, measure 8.
    const float u = size / 6.0f;
    // Only the low byte counts: code 0x130 becomes 0x30 and draws as "0". Codes with no table
    // entry, such as a space or a lower-case letter, end up with the fallback square.
    const char c = (char) (code & 0xFF);
    // Handled apart from the table because its bar has an offset that does not scale with size,
    // which whole grid units cannot express. It still appends four vertices, two for each stroke,
    // so the pairing of the list holds.
    if (c == '+')
    {
        // The bar sits a hair above the centre, in model units.
        const float bar = centre[1] + 0.01f;
        vertices.push_back(MakeColourVertex(centre[0] - u, bar, centre[2], colour));
        vertices.push_back(MakeColourVertex(centre[0] + u, bar, centre[2], colour));
        AddSegment(vertices, centre, u, 0, -1, 0, 1, colour);
        return;
    }
    const signed char* segments = kFallback;
    int count = (int) sizeof(kFallback) / 4;
    for (const Glyph& g : kGlyphs)
        if (g.code == c)
        {
            segments = g.segments;
            count = g.count;
            break;
        }
    for (int s = 0; s < count; ++s)
        AddSegment(vertices, centre, u, segments[4 * s], segments[4 * s + 1], segments[4 * s + 2],
                   segments[4 * s + 3], colour);
}

void MakeStrokeText(MeshScratch<ColourVertex>& scratch, const juce::String& text, const float position[3],
                    float size, juce::Colour colour)
{
    // Comes before the test for empty text, so that an empty string leaves an empty scratch and
    // not the previous text.
    scratch.Clear();
    const int n = text.length();
    if (n == 0)
        return;
    // Centre of the first character relative to the position. Three characters of size 10 get the
    // offsets -10, 0 and 10, so the middle one sits on the position; two get -5 and 5.
    float x = -(size * (float) (n - 1)) * 0.5f;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const float centre[3] = {position[0] + x, position[1], position[2]};
        DrawStrokeChar(*p, centre, colour, size, scratch.vertices);
        // The advance equals size while a glyph is at most two thirds of that wide, which leaves a
        // gap between neighbours.
        x += size;
    }
    // No vertex is shared between segments, so the indices simply count up and each consecutive
    // pair is one line.
    for (int32_t i = 0; i < (int32_t) scratch.vertices.size(); ++i)
        scratch.indices.push_back(i);
}

void GLMeshList::DrawStrokeText(const GLExtensionTable* table, const juce::String& text, float x, float y, float z,
                                float size, juce::Colour colour)
{
    Clear();
    MeshScratch<ColourVertex> scratch;
    const float position[3] = {x, y, z};
    MakeStrokeText(scratch, text, position, size, colour);
    // Empty text yields no vertices, and then nothing is uploaded or added.
    if (!scratch.vertices.empty())
        Add(UploadScratch(table, juce::gl::GL_LINES, scratch));
}

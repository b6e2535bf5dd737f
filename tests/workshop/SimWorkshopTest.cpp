// The simulated workshop file and where its probe tip is in contact.

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "controller/SimWorkshop.h"

namespace
{
// A position as SwitchOn and Contact take it: a pointer to nine doubles, of which X, Y and Z come
// first and the other six stay zero. The pointer p is good only while the At lives; a temporary
// lasts to the end of the full expression, which covers the call it is passed to.
struct At
{
    double p[9] = {};
    At(double x, double y, double z)
    {
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }
};
} // namespace

TEST(SimWorkshop, ReadsTheFixtureFile)
{
    SimWorkshop w;
    std::string error;
    ASSERT_TRUE(w.Load(TestSupport::FixturePath("workshop", "workshop.txt").string(), &error)) << error;
    // The sizes are asserted, not just expected, because the lines after them index the vectors
    // and would read past the end of a shorter one.
    ASSERT_EQ(w.switches.size(), 3u);
    EXPECT_EQ(w.switches[1].axis, 1);
    EXPECT_EQ(w.switches[1].direction, -1);
    EXPECT_EQ(w.switches[1].position, -2.0);
    ASSERT_EQ(w.planes.size(), 2u);
    EXPECT_TRUE(w.planes[1].bounded);
    ASSERT_EQ(w.blocks.size(), 1u);
    EXPECT_EQ(w.blocks[0].angle, 5.0);
    ASSERT_EQ(w.bores.size(), 1u);
    EXPECT_EQ(w.bores[0].diameter, 20.0);

    EXPECT_FALSE(w.Load(TestSupport::FixturePath("workshop", "missing.txt").string(), &error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
}

TEST(SimWorkshop, BadLinesAreNamedAndChangeNothing)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"plane 0 0 0\ncube 1 2 3\n", "line 2: unknown word \"cube\""},
        {"switch X+\n", "line 1: a switch needs"},
        {"switch Q+ 3\n", "line 1: \"Q+\" is not an axis"},
        {"switch X 3\n", "line 1: \"X\" is not an axis"},
        {"\n\nplane 0 0\n", "line 3: a plane needs"},
        {"plane 0 0 0 1 2 3\n", "line 1: a plane needs"},
        {"plane nan 0 0\n", "line 1: \"nan\" is not a finite number"},
        {"plane 1e999 0 0\n", "line 1: \"1e999\" is not a finite number"},
        {"block 0 0 10 10 0\n", "line 1: a block needs"},
        {"block 0 0 0 10 0 1\n", "line 1: a block's W and H must be above 0"},
        {"bore 0 0 0\n", "line 1: a bore's diameter D must be above 0"},
        {"bore 0 0 -4\n", "line 1: a bore's diameter"},
        {"bore 0 0 4x\n", "line 1: \"4x\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SimWorkshop w;
        w.switches.push_back({0, 1, 5.0});
        std::string error;
        EXPECT_FALSE(w.Parse(c.text, &error));
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(w.switches.size(), 1u);
        EXPECT_TRUE(w.planes.empty());
    }
}

TEST(SimWorkshop, ContactAndSwitches)
{
    SimWorkshop w;
    std::string error;
    ASSERT_TRUE(w.Parse("switch X+ 37.5\nswitch X- -1\n"
                        "plane -2 0.5 0 10 10 20 20\n"
                        "block 0 0 10 4 90 3\n",
                        &error))
        << error;
    // Switches: on at or beyond, only in their own direction.
    EXPECT_TRUE(w.SwitchOn(0, 1, At(37.5, 0, 0).p));
    EXPECT_FALSE(w.SwitchOn(0, 1, At(37.499, 0, 0).p));
    EXPECT_FALSE(w.SwitchOn(0, -1, At(37.5, 0, 0).p));
    EXPECT_TRUE(w.SwitchOn(0, -1, At(-1.5, 0, 0).p));
    // No switch was given for axis 1, so no position turns one on, however far out.
    EXPECT_FALSE(w.SwitchOn(1, 1, At(99, 99, 99).p));

    const struct
    {
        double x, y, z;
        bool contact;
    } points[] = {
        {12, 15, 4.0, true},    // on the tilted plane: -2 + 0.5 * 12
        {12, 15, 4.001, false}, // just above it
        {9, 15, -50, false},    // beside the plane's rectangle
        {-2, 5, 3, true},       // in the block turned by 90 degrees: x -4..0, y 0..10
        {-2, 5, 3.001, false},  // above its top
        {2, 5, 0, false},       // where the block would be without the turn
        {-4.001, 5, 0, false},
    };
    for (const auto& c : points)
        EXPECT_EQ(w.Contact(At(c.x, c.y, c.z).p), c.contact) << c.x << " " << c.y << " " << c.z;

    // A bore is free inside and solid around: centre X 10 Y 20 and diameter 20 put the wall 10
    // from the centre. X 19.999 is 9.999 away and free, X 20 touches, and Y 31 is 11 away, in the
    // material. A workshop of its own keeps the plane and block above out of the result.
    SimWorkshop bore;
    ASSERT_TRUE(bore.Parse("bore 10 20 20\n", &error));
    EXPECT_FALSE(bore.Contact(At(10, 20, 0).p));
    EXPECT_FALSE(bore.Contact(At(19.999, 20, 0).p));
    EXPECT_TRUE(bore.Contact(At(20, 20, 0).p)) << "at the wall";
    EXPECT_TRUE(bore.Contact(At(10, 31, 0).p));
}

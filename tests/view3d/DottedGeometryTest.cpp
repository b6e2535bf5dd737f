/*
 * Checks the dotted lines of the 3D view's grid, axes, limits box and extents box by collecting
 * them as vertex lists and looking at counts, positions and colours. Most input comes from the
 * global gSettings, which a test changes before it calls a Collect function or GetLimitRect; the
 * dotted box takes its extents as arguments. Lines are picked out by index, so the order in which
 * blocks and edges are emitted is part of what is tested. Very large limits check that the number
 * of dots stays bounded.
 */
#include "ui/view3d/DottedGeometry.h"

#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using SceneTest::ColourOf;
using SceneTest::DotCount;

class DottedGeometryTest : public SceneTest::SettingsFixture
{
protected:
    // The index is three times the argument of CollectGrid or GetLimitRect plus the axis: 0 to 2
    // serve CollectGrid(0), 3 to 5 GetLimitRect(1). Values are stored as given, inverted pairs
    // included, which the substitution cases rely on.
    void SetLimits(int axis, double neg, double pos)
    {
        gSettings.motionLimitNeg[axis] = neg;
        gSettings.motionLimitPos[axis] = pos;
    }
};

TEST_F(DottedGeometryTest, DefaultGridAndAxisLines)
{
    const DottedLines grid = CollectGrid(0);
    // Over the four blocks, 42 columns are 20 + 1 + 20 + 1, and 798 dots are 20 * 36 + 36 + 20 * 2
    // + 2.
    EXPECT_EQ(grid.size(), 42u);
    EXPECT_EQ(DotCount(grid), 798u);
    // Block 1: 20 columns at x = 0 .. 190 from y = 0 to 350, the first dark.
    const juce::Colour c(gSettings.color3DGrid), d = c.darker(0.6f);
    for (int j = 0; j < 20; ++j)
    {
        ASSERT_EQ(grid[(size_t) j].vertices.size(), 36u) << j;
        EXPECT_FLOAT_EQ(grid[(size_t) j].vertices[0].x, 10.0f * j);
        EXPECT_FLOAT_EQ(grid[(size_t) j].vertices.back().y, 350.0f);
        EXPECT_FLOAT_EQ(grid[(size_t) j].vertices[0].z, -10.0f);
        // The last dot has index 35, which is no tenth row, so its colour depends on the column
        // alone.
        EXPECT_EQ(ColourOf(grid[(size_t) j].vertices.back()), j % 10 == 0 ? d : c) << j;
    }
    // Dots of each tenth row dark (k = 0 from y = 0 upwards).
    EXPECT_EQ(ColourOf(grid[1].vertices[10]), d);
    EXPECT_EQ(ColourOf(grid[1].vertices[11]), c);
    // Block 2: one column at -10; blocks 3 and 4 from -10 down to -20.
    EXPECT_FLOAT_EQ(grid[20].vertices[0].x, -10.0f);
    // The row y = 0 belongs to the upper blocks; the lower ones start one step down, so that row
    // is not drawn twice.
    EXPECT_FLOAT_EQ(grid[21].vertices[0].y, -10.0f);
    EXPECT_FLOAT_EQ(grid[21].vertices.back().y, -20.0f);
    EXPECT_FLOAT_EQ(grid[41].vertices[0].x, -10.0f);
    // No column stands on the X limits 200 and -20, though the columns themselves reach the Y
    // limits 350 and -20.
    for (const auto& column : grid)
        for (const auto& v : column.vertices)
        {
            EXPECT_NE(v.x, 200.0f);
            EXPECT_NE(v.x, -20.0f);
        }

    // Three lines of 501 dots, from 0 to 500 at a distance of 1.
    EXPECT_EQ(DotCount(CollectAxisLines(true, true, true)), 1503u);
    const DottedLines y = CollectAxisLines(false, true, false);
    ASSERT_EQ(y.size(), 1u);
    EXPECT_FLOAT_EQ(y[0].vertices.back().y, 500.0f);
    EXPECT_FLOAT_EQ(y[0].vertices[7].y, 7.0f);
    EXPECT_TRUE(CollectAxisLines(false, false, false).empty());
}

TEST_F(DottedGeometryTest, LimitRectangleSubstitutions)
{
    // An inverted pair such as 10, -10 becomes -501 .. 501 whatever the other axis holds. A pair
    // of zeros is replaced when both axes are zero, but stays 0, 0 beside -5 .. 5.
    const struct
    {
        double negA, posA, negB, posB;
        float xmin, xmax, ymin, ymax;
    } cases[] = {
        {0, 0, 0, 0, -501, 501, -501, 501},
        {10, -10, -20, 350, -501, 501, -20, 350},
        {-20, 200, 5, 4, -20, 200, -501, 501},
        {0, 0, -5, 5, 0, 0, -5, 5},
        {-1000000, 1000000, -1000000, 1000000, -1000000, 1000000, -1000000, 1000000},
    };
    for (const auto& c : cases)
    {
        SetLimits(3, c.negA, c.posA);
        SetLimits(4, c.negB, c.posB);
        SetLimits(5, 30, -40); // c is only put in order
        gSettings.displayAxisOrigin[3] = 100;
        gSettings.displayAxisOrigin[5] = 1;
        const LimitRect r = GetLimitRect(1);
        // The origin is added after the substitution, so -501 .. 501 ends up as -401 .. 601.
        EXPECT_FLOAT_EQ(r.xmin, c.xmin + 100) << c.negA;
        EXPECT_FLOAT_EQ(r.xmax, c.xmax + 100) << c.negA;
        EXPECT_FLOAT_EQ(r.ymin, c.ymin) << c.negA;
        EXPECT_FLOAT_EQ(r.ymax, c.ymax) << c.negA;
        EXPECT_FLOAT_EQ(r.zOrigin, 1);
        EXPECT_FLOAT_EQ(r.zLowest, -39);
        EXPECT_FLOAT_EQ(r.zHighest, 31);
    }
}

TEST_F(DottedGeometryTest, GridStepFollowsTheExtent)
{
    // Each threshold is tried on both sides: 1000 still has step 10, 1000.5 already 20. The
    // negative limit is 0, so pos is the whole X extent.
    const struct
    {
        double pos;
        float step;
    } cases[] = {{1000, 10}, {1000.5, 20}, {2000, 20}, {2000.5, 50}, {20000, 50}, {20000.5, 500}};
    for (const auto& c : cases)
    {
        SetLimits(0, 0, c.pos);
        SetLimits(1, 0, 10);
        const DottedLines grid = CollectGrid(0);
        ASSERT_GE(grid.size(), 2u);
        EXPECT_FLOAT_EQ(grid[1].vertices[0].x - grid[0].vertices[0].x, c.step) << c.pos;
    }
}

TEST_F(DottedGeometryTest, HugeLimitsStayBounded)
{
    for (int a = 0; a < 3; ++a)
        SetLimits(a, -1000000, 1000000);
    gSettings.displayAxisOrigin[0] = 1000000;
    const DottedLines grid = CollectGrid(0);
    // Four blocks of at most 1000 columns, each column at most the line cap.
    EXPECT_LE(grid.size(), 4u * kMaxGridColumns);
    EXPECT_LT(DotCount(grid), 1000000u);
    // The bounds above would also hold for an empty grid; this shows that columns are still drawn.
    EXPECT_GT(grid.size(), 4u);
    const DottedLines box = CollectLimitsBox(0);
    EXPECT_EQ(box.size(), 16u);
    EXPECT_LE(DotCount(box), 16u * kMaxDotsPerLine);
    // An extents box of a program reaching 1e8.
    const DottedLines extents = CollectDottedBox(juce::Colours::white, 2, -1e8f, 1e8f, 0, 1e8f, 0, 5);
    // With a spacing of 2, an X edge 2e8 long would take about 1e8 dots without the cap.
    EXPECT_LE(DotCount(extents), 12u * kMaxDotsPerLine);
    // Not-a-number extents: the edges through them get no dots.
    EXPECT_EQ(CollectDottedBox(juce::Colours::white, 2, NAN, 10, 0, 10, 0, 4).size(), 4u);
}

TEST_F(DottedGeometryTest, LimitsBoxEdges)
{
    const DottedLines box = CollectLimitsBox(0);
    ASSERT_EQ(box.size(), 16u);
    const juce::Colour full(gSettings.color3DLimits), dark = full.darker(0.5f);
    // The first edge: (xmin, ymin, origin) to (xmax, ymin, origin), 2.5 apart.
    EXPECT_FLOAT_EQ(box[0].vertices[0].x, -20);
    EXPECT_FLOAT_EQ(box[0].vertices[0].y, -20);
    EXPECT_FLOAT_EQ(box[0].vertices[0].z, 0);
    // 220 / 2.5 gives 88 gaps, hence 89 dots with both ends.
    EXPECT_EQ(box[0].vertices.size(), 89u);
    EXPECT_EQ(ColourOf(box[0].vertices[0]), full);
    EXPECT_EQ(ColourOf(box[0].vertices[1]), dark);
    EXPECT_EQ(ColourOf(box[0].vertices[10]), full);
    // Rectangles at origin, lowest and highest; then the verticals.
    EXPECT_FLOAT_EQ(box[4].vertices[0].z, -10);
    EXPECT_FLOAT_EQ(box[8].vertices[0].z, 40);
    EXPECT_FLOAT_EQ(box[12].vertices[0].z, -10);
    EXPECT_FLOAT_EQ(box[12].vertices.back().z, 40);
    EXPECT_FLOAT_EQ(box[15].vertices[0].x, -20);
    EXPECT_FLOAT_EQ(box[15].vertices[0].y, 350);
}

TEST_F(DottedGeometryTest, DottedBox)
{
    const juce::Colour c(0xff00ff00);
    // Zero extents in both X and Y, or an inverted X or Y pair, give no box. An inverted Z pair is
    // accepted, as the box from 10 to 0 below shows.
    EXPECT_TRUE(CollectDottedBox(c, 2, 0, 0, 0, 0, 0, 10).empty());
    EXPECT_TRUE(CollectDottedBox(c, 2, 10, 0, 0, 10, 0, 10).empty());
    EXPECT_TRUE(CollectDottedBox(c, 2, 0, 10, 10, 0, 0, 10).empty());
    const DottedLines box = CollectDottedBox(c, 2, 0, 10, 0, 20, 10, 0);
    ASSERT_EQ(box.size(), 12u);
    // Four edges per direction: 10 / 2 + 1 = 6 dots along X and Z, 20 / 2 + 1 = 11 along Y.
    EXPECT_EQ(DotCount(box), 4u * 6 + 4u * 11 + 4u * 6);
    for (const auto& edge : box)
        for (const auto& v : edge.vertices)
            EXPECT_EQ(ColourOf(v), c);
}

TEST_F(DottedGeometryTest, EveryDotOnceOnTheStepLattice)
{
    SetLimits(0, -30, 40);
    SetLimits(1, -50, 20);
    std::set<std::pair<int, int>> seen;
    // The last dot of each column is left out: in the default grid it lies on the Y limit, and a
    // limit need not be a multiple of the step.
    for (const auto& column : CollectGrid(0))
        for (size_t i = 0; i + 1 < column.vertices.size(); ++i)
        {
            const float x = column.vertices[i].x, y = column.vertices[i].y;
            EXPECT_FLOAT_EQ(std::fmod(std::abs(x), 10.0f), 0.0f) << x;
            EXPECT_FLOAT_EQ(std::fmod(std::abs(y), 10.0f), 0.0f) << y;
            EXPECT_TRUE(seen.insert({(int) x, (int) y}).second) << "dot twice at " << x << "," << y;
        }
}

} // namespace

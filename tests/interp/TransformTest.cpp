/*
 * Checks the coordinate map of TransformCls, the undo list behind it and the warp grid that raises
 * Z. Steps such as Shift and Rotate are chained onto the map, and ApplyForward and ApplyInverse
 * show the result on sample points. GetCount gives the number of snapshots that Pop can still take
 * back, so the tests use it to tell which calls record one. The grid tests add measured points,
 * ask for the offset at a place, then let WarpLine split a move and raise its pieces. Expected
 * numbers are small enough to work out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interp/Transform.h"

using namespace Interpreter;

namespace {

// Axes 3 to 8 are left as the default constructor makes them; a test that depends on them sets
// them itself.
Position9 P(double x, double y, double z = 0.0)
{
    Position9 p;
    p.AxisRef(0) = x;
    p.AxisRef(1) = y;
    p.AxisRef(2) = z;
    return p;
}

// The heights lie on the plane x/10 + y/5, so any offset inside the square can be checked by hand:
// at (2, 3) it is 0.2 + 0.6 = 0.8.
TransformCls CornerGrid()
{
    TransformCls t;
    t.AddWarpPoint(P(0, 0, 0));
    t.AddWarpPoint(P(10, 0, 1));
    t.AddWarpPoint(P(0, 10, 2));
    t.AddWarpPoint(P(10, 10, 3));
    return t;
}

// Starting at -1 shows an offset that was never written, since 0 is a valid answer. The return
// code is expected to be 0 even where the grid has no offset to give.
double Warp(const TransformCls& t, double x, double y)
{
    double dz = -1;
    EXPECT_EQ(t.GetWarpOffset(P(x, y), &dz), 0);
    return dz;
}

}  // namespace

TEST(Transform, NeutralChangesPushNoSnapshot)
{
    TransformCls t;
    EXPECT_FALSE(t.IsTransformed());
    EXPECT_TRUE(t.Shift(0, 0, 0));
    EXPECT_TRUE(t.Scale(1, 1, 1));
    EXPECT_EQ(t.Mirror(false, false, false), 1);
    EXPECT_EQ(t.GetCount(), 0);
    // Unlike the neutral calls above, a rotation by zero does push a snapshot, although the map
    // stays neutral.
    EXPECT_TRUE(t.Rotate(0, 0, 0));
    EXPECT_EQ(t.GetCount(), 1);
    EXPECT_FALSE(t.IsTransformed());
}

TEST(Transform, SingularResultLeavesEverythingAsItWas)
{
    TransformCls t;
    ASSERT_TRUE(t.Shift(1, 2, 3));
    // Copies of all 16 values, so that the later comparison is against the state before the
    // refused calls.
    std::vector<double> m(t.GetMatrix(), t.GetMatrix() + 16);
    std::vector<double> inv(t.GetInverse(), t.GetInverse() + 16);
    // A scale of 0 flattens X and leaves no inverse; a NaN angle is refused in the same way. The
    // count stays 1, from the Shift.
    EXPECT_FALSE(t.Scale(0, 1, 1));
    EXPECT_FALSE(t.Rotate(NAN, 0, 0));
    EXPECT_EQ(t.GetCount(), 1);
    EXPECT_EQ(std::vector<double>(t.GetMatrix(), t.GetMatrix() + 16), m);
    EXPECT_EQ(std::vector<double>(t.GetInverse(), t.GetInverse() + 16), inv);
}

TEST(Transform, StepsActAfterEarlierOnes)
{
    TransformCls t;
    ASSERT_TRUE(t.Shift(10, 0, 0));
    ASSERT_TRUE(t.Rotate(0, 0, 90));
    // The shift takes the origin to (10, 0) and the rotation then takes that to (0, -10), so a
    // positive angle turns clockwise here. In the opposite order the result would be (10, 0).
    const Position9 p = t.ApplyForward(P(0, 0));
    EXPECT_NEAR(p.GetAxis(0), 0.0, 1e-12);
    EXPECT_NEAR(p.GetAxis(1), -10.0, 1e-12);

    // Mirror and scale, then undo one step at a time.
    ASSERT_EQ(t.Mirror(true, false, false), 1);
    ASSERT_TRUE(t.Scale(2, 2, 1));
    EXPECT_EQ(t.GetCount(), 4);
    // Mirroring X leaves (0, -10) where it is, and the scale doubles Y to -20. The two Pops below
    // take back the scale and then the mirror.
    const Position9 q = t.ApplyForward(P(0, 0));
    EXPECT_NEAR(q.GetAxis(0), 0.0, 1e-12);
    EXPECT_NEAR(q.GetAxis(1), -20.0, 1e-12);
    t.Pop();
    t.Pop();
    const Position9 r = t.ApplyForward(P(0, 0));
    EXPECT_NEAR(r.GetAxis(1), -10.0, 1e-12);
    t.Pop();
    t.Pop();
    EXPECT_FALSE(t.IsTransformed());
    t.Pop();  // nothing left: no change
    EXPECT_EQ(t.GetCount(), 0);
}

TEST(Transform, InverseUndoesForwardAndLeavesOtherAxes)
{
    TransformCls t;
    ASSERT_TRUE(t.Rotate(20, -35, 50));
    ASSERT_TRUE(t.Shift(3, -4, 5));
    ASSERT_TRUE(t.Scale(1.5, 0.5, 2));
    Position9 p = P(12.5, -7.25, 3);
    // Axes beyond X, Y and Z must pass through the map unchanged.
    p.AxisRef(3) = 45;
    p.AxisRef(8) = -1;
    const Position9 f = t.ApplyForward(p);
    EXPECT_EQ(f.GetAxis(3), 45.0);
    EXPECT_EQ(f.GetAxis(8), -1.0);
    const Position9 back = t.ApplyInverse(f);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(back.GetAxis(i), p.GetAxis(i), 1e-9) << i;
}

TEST(Transform, SetAffineReplacesAndEmptiesTheUndoStack)
{
    TransformCls t;
    t.Shift(1, 1, 1);
    // The arguments are the rows of x' = 1x + 0y + 5 and y' = 0x + 1y + 0. The snapshot of the
    // Shift is dropped and none is added, so Pop cannot take this call back.
    ASSERT_TRUE(t.SetAffine(1, 0, 5, 0, 1, 0));
    EXPECT_EQ(t.GetCount(), 0);
    EXPECT_EQ(t.GetC0(), 5.0);
    EXPECT_EQ(t.GetValue(2), 5.0);
    EXPECT_EQ(t.GetA0(), 1.0);
    EXPECT_EQ(t.GetB1(), 1.0);
    EXPECT_EQ(t.ApplyForward(P(1, 2, 3)).GetAxis(0), 6.0);
    // The determinant is 1*4 - 2*2 = 0.
    EXPECT_FALSE(t.SetAffine(1, 2, 0, 2, 4, 0));  // singular: previous map stays
    EXPECT_EQ(t.GetC0(), 5.0);
    EXPECT_EQ(t.ApplyInverse(P(6, 2, 3)).GetAxis(0), 1.0);
}

// A refused (singular) map keeps the steps that came before: Undo still takes
// the last one back.
TEST(Transform, SingularSetAffineKeepsTheUndoList)
{
    TransformCls t;
    ASSERT_TRUE(t.Shift(10, 0, 0));
    ASSERT_TRUE(t.Scale(2, 2, 1));
    EXPECT_FALSE(t.SetAffine(1, 2, 0, 2, 4, 0));
    EXPECT_FALSE(t.SetAffine(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(t.GetCount(), 2);
    EXPECT_EQ(t.GetA0(), 2.0);
    // The scale acts after the shift and so doubles it from 10 to 20; Pop brings back 10.
    EXPECT_EQ(t.GetC0(), 20.0);
    t.Pop();
    EXPECT_EQ(t.GetA0(), 1.0);
    EXPECT_EQ(t.GetC0(), 10.0);
}

TEST(Transform, FitPointsFindsTheAffineMap)
{
    // To points: rotate by 90 degrees counter-clockwise and shift by (5, -1).
    const Vector3 from[] = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 10, 0), Vector3(10, 10, 0)};
    Vector3 to[4];
    for (int i = 0; i < 4; ++i)
        to[i] = Vector3(-from[i].y + 5, from[i].x - 1, 0);
    TransformCls::Fit fit;
    ASSERT_TRUE(TransformCls::FitPoints(from, 4, to, 4, &fit));
    TransformCls t;
    ASSERT_TRUE(t.FromPoints(&fit));
    // (3, 4) goes to (-4 + 5, 3 - 1) = (1, 2), and Z passes through.
    const Position9 p = t.ApplyForward(P(3, 4, 7));
    EXPECT_NEAR(p.GetAxis(0), 1.0, 1e-9);
    EXPECT_NEAR(p.GetAxis(1), 2.0, 1e-9);
    EXPECT_NEAR(p.GetAxis(2), 7.0, 1e-12);

    // Unequal counts and empty lists are refused, and so are points on one line, which do not fix
    // a map of the plane.
    EXPECT_FALSE(TransformCls::FitPoints(from, 4, to, 3, &fit));
    EXPECT_FALSE(TransformCls::FitPoints(from, 0, to, 0, &fit));
    const Vector3 line[] = {Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(2, 2, 0)};
    EXPECT_FALSE(TransformCls::FitPoints(line, 3, line, 3, &fit));
    EXPECT_TRUE(t.FromPoints(nullptr));
}

TEST(Transform, FitLine)
{
    const Vector3 pts[] = {Vector3(0, 1, 0), Vector3(1, 3, 0), Vector3(2, 5, 0)};
    double slope = 0, icpt = 0;
    // With 'X' the line is y as a function of x, here y = 2x + 1. A refused axis letter sets the
    // slope to NaN.
    ASSERT_TRUE(TransformCls::FitLine(pts, 3, 'X', &slope, &icpt));
    EXPECT_EQ(slope, 2.0);
    EXPECT_EQ(icpt, 1.0);
    EXPECT_FALSE(TransformCls::FitLine(pts, 3, 'Z', &slope, &icpt));
    EXPECT_TRUE(std::isnan(slope));
    EXPECT_FALSE(TransformCls::FitLine(pts, 0, 'Y', &slope, &icpt));
}

TEST(WarpGrid, CornersInsideAndOutside)
{
    const TransformCls t = CornerGrid();
    ASSERT_TRUE(t.HasWarp());
    struct Case { double x, y, dz; };
    const Case cases[] = {
        // The four corners: exact hits.
        {0, 0, 0}, {10, 0, 1}, {0, 10, 2}, {10, 10, 3},
        // Inside.
        {5, 5, 1.5}, {2, 3, 0.8}, {10, 5, 2.0}, {5, 0, 0.5},
        // Outside: missing quadrants borrow their neighbours.
        {12, 5, 2.0}, {5, 12, 2.5}, {-5, 5, 1.0}, {5, -5, 0.5}, {20, 20, 3.0}, {-1, -1, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Warp(t, c.x, c.y), c.dz, 1e-12) << c.x << "," << c.y;
}

TEST(WarpGrid, MissingQuadrantRules)
{
    TransformCls three;
    three.AddWarpPoint(P(0, 0, 0));
    three.AddWarpPoint(P(10, 0, 1));
    three.AddWarpPoint(P(0, 10, 2));
    // The upper-right quadrant is empty and borrows the height 2. The lower edge gives 0.3 at x =
    // 3 and the upper edge 2, so at y = 4 the offset is 0.6 * 0.3 + 0.4 * 2 = 0.98.
    EXPECT_NEAR(Warp(three, 3, 4), 0.98, 1e-12);  // the nearer upper-left point
    // The borrowed point keeps its own place, so the upper edge runs from (0, 10, 2) to (10, 0,
    // 1). At x = 5 it passes through y = 5 with height 1.5.
    EXPECT_NEAR(Warp(three, 5, 5), 1.5, 1e-12);   // equally far: the lower-right one

    TransformCls diagonal;
    diagonal.AddWarpPoint(P(0, 0, 1));
    diagonal.AddWarpPoint(P(10, 10, 2));
    diagonal.AddWarpPoint(P(20, 20, 3));
    EXPECT_EQ(Warp(diagonal, 5, 5), 0.0);   // only diagonal quadrants
    EXPECT_EQ(Warp(diagonal, 10, 10), 2.0); // exact hit

    TransformCls two;
    two.AddWarpPoint(P(0, 0, 1));
    two.AddWarpPoint(P(0, 0, 1));
    EXPECT_FALSE(two.HasWarp());
    EXPECT_EQ(Warp(two, 5, 5), 0.0);        // two points are no grid
}

TEST(WarpGrid, WarpLineSegments)
{
    const TransformCls t = CornerGrid();
    Position9 start;
    start.SetZero();
    Position9 end = P(10, 0, -1);
    for (int i = 3; i < 9; ++i)
        end.AxisRef(i) = 0;

    std::vector<Position9> out;
    t.WarpLine(out, start, end, 1.0, true);
    // The list leaves out the start and ends with the end point. Z falls by x/10 while the grid
    // rises by x/10 along Y = 0, so the raised Z stays at 0.
    ASSERT_EQ(out.size(), 10u);
    EXPECT_NEAR(out[0].GetAxis(0), 1.0, 1e-12);
    EXPECT_NEAR(out[0].GetAxis(2), -0.1 + 0.1, 1e-12);  // z -0.1 raised by 0.1
    EXPECT_NEAR(out[4].GetAxis(2), -0.5 + 0.5, 1e-12);
    EXPECT_NEAR(out[9].GetAxis(0), 10.0, 1e-12);
    EXPECT_NEAR(out[9].GetAxis(2), 0.0, 1e-12);          // -1 raised by 1

    out.clear();
    // A resolution longer than the move gives a single piece.
    t.WarpLine(out, start, end, 20.0, true);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].GetAxis(2), 0.0, 1e-12);

    // Without subdivision, or from a start with unset axes: only the end.
    out.clear();
    t.WarpLine(out, start, end, 1.0, false);
    EXPECT_EQ(out.size(), 1u);
    Position9 partial = start;
    partial.AxisRef(5) = NAN;
    out.clear();
    t.WarpLine(out, partial, end, 1.0, true);
    EXPECT_EQ(out.size(), 1u);
}

TEST(WarpGrid, ResolutionZeroOrInvalidDoesNotDivide)
{
    const TransformCls t = CornerGrid();
    Position9 start;
    start.SetZero();
    const Position9 end = P(10, 10, 0);
    // A resolution that is zero, negative or NaN returns the end as it was, though the grid would
    // raise (10, 10) by 3.
    for (double res : {0.0, -1.0, static_cast<double>(NAN)}) {
        std::vector<Position9> out;
        t.WarpLine(out, start, end, res, true);
        ASSERT_EQ(out.size(), 1u) << res;
        EXPECT_EQ(out[0].GetAxis(2), 0.0) << res;  // unchanged end: no warp
    }
    // A resolution far below the line length is held to a bounded count.
    std::vector<Position9> out;
    // Dividing the length of about 14.14 by this would ask for some 1.4e13 pieces. The cap limits
    // the count, and the last piece still reaches the end with its full offset of 3.
    t.WarpLine(out, start, end, 1e-12, true);
    EXPECT_EQ(out.size(), static_cast<size_t>(TransformCls::kMaxWarpSegments));
    EXPECT_NEAR(out.back().GetAxis(2), 3.0, 1e-12);

    TransformCls none;
    out.clear();
    none.WarpLine(out, start, end, 1.0, true);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].GetAxis(2), 0.0);
}

TEST(WarpGrid, UndoAfterClearingAndRefilling)
{
    TransformCls t = CornerGrid();
    t.ClearWarpGrid();
    // The one snapshot comes from ClearWarpGrid; adding points pushes none.
    EXPECT_EQ(t.GetCount(), 1);
    EXPECT_EQ(t.GetWarpPointCount(), 0);
    t.AddWarpPoint(P(0, 0, 1));
    t.AddWarpPoint(P(1, 0, 1));
    t.AddWarpPoint(P(0, 1, 1));
    t.Pop();
    // Pop removes the three new points and does not bring back the four cleared ones. Reading a
    // point from the empty grid gives an unset position.
    EXPECT_EQ(t.GetWarpPointCount(), 0);
    EXPECT_TRUE(t.GetWarpPoint(0).IsAllUnset());
    t.ClearWarpGrid();  // empty grid: no snapshot
    EXPECT_EQ(t.GetCount(), 0);
}

TEST(Transform, AxisCopyModes)
{
    TransformCls t;
    Position9 p = P(1, 2, 3);
    p.AxisRef(6) = 7;
    p.AxisRef(7) = 8;
    p.AxisRef(8) = 9;
    // Mode 1 copies axis 0 to axis 6, mode 2 copies the other way, and mode 3 swaps axes 0 to 2
    // with 6 to 8. Each change of mode pushes a snapshot.
    t.SetAxisCopyMode(1);
    EXPECT_EQ(t.ApplyAxisCopy(p).GetAxis(6), 1.0);
    t.SetAxisCopyMode(2);
    EXPECT_EQ(t.ApplyAxisCopy(p).GetAxis(0), 7.0);
    t.SetAxisCopyMode(3);
    const Position9 s = t.ApplyAxisCopy(p);
    EXPECT_EQ(s.GetAxis(2), 9.0);
    EXPECT_EQ(s.GetAxis(8), 3.0);
    EXPECT_EQ(t.GetCount(), 3);
    // Switching the swap off is itself a change and makes the fourth snapshot, so one Pop returns
    // to mode 3.
    t.SetAxisCopyMode(3);  // a second swap turns it off
    EXPECT_EQ(t.GetAxisCopyMode(), 0);
    EXPECT_FALSE(t.IsAxisCopyActive());
    t.SetAxisCopyMode(0);  // unchanged: no snapshot
    EXPECT_EQ(t.GetCount(), 4);
    t.Pop();
    EXPECT_EQ(t.GetAxisCopyMode(), 3);
}

TEST(Transform, CopyFromLeavesTheUndoStack)
{
    TransformCls a = CornerGrid();
    a.Shift(1, 0, 0);
    TransformCls b;
    b.Rotate(0, 0, 10);
    b.CopyFrom(a);
    // The one snapshot is that of b's own Rotate; copying the map and the grid points pushes none.
    EXPECT_EQ(b.GetCount(), 1);
    EXPECT_EQ(b.GetWarpPointCount(), 4);
    EXPECT_EQ(b.ApplyForward(P(0, 0)).GetAxis(0), 1.0);
    b.Clear();
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_FALSE(b.IsTransformed());
    EXPECT_EQ(b.GetWarpPointCount(), 0);
}

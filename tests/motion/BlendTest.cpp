// Corner blending: which corners are blended, the arc between two lines,
// between a line and an arc and between two arcs, the limits on its radius,
// and the geometry helpers.

#include <cstdio>

#include "MotionTestSupport.h"

using namespace MotionTest;
using MotionCmd::Data;

namespace
{
// Drives each corner through G-code, Trace and Analyze rather than calling Blend directly, so a
// test sees the records as the planner has trimmed them. Run does not reset the backlash object;
// tests that loop over settings assign a fresh Backlash before each Run.
class BlendTest : public MotionTestBase
{
protected:
    // Analyses a program; returns the moves in ring order.
    std::vector<Data*> Run(const std::string& program)
    {
        MakeEngine();
        Analyze(Trace(program));
        std::vector<Data*> moves;
        // Walks the slots in write order from 0, so move i of the result is the i-th motion
        // command, rapids included. Outputs, dwells and the End record are skipped by IsMove.
        for (int s = 0; s < engine->buffer.GetWriteIdx(); ++s)
            if (Data* r = Slot(s); r != nullptr && r->IsMove())
                moves.push_back(r);
        return moves;
    }
};

// The format must consume exactly two doubles. snprintf cuts anything beyond 127 characters, which
// the corner programs below stay well under.
std::string Fmt(const char* format, double a, double b)
{
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), format, a, b);
    return buffer;
}
} // namespace

TEST_F(BlendTest, ARightAngleBetweenTwoLines)
{
    const std::vector<Data*> m = Run("G1 X10 F600\nG1 Y10\nM2\n");
    ASSERT_EQ(2u, m.size());
    // The arc's middle lies r (1/cos(angle/2) - 1) from the corner. With a right angle and
    // tolerance 0.01 that gives r = 0.01 / 0.41421356 = 0.0241421356.
    const double r = RadiusFor(M_PI / 2, 0.01);
    EXPECT_NEAR(0.0241421356, r, 1e-10);
    EXPECT_NEAR(r, m[0]->move.blendEnd.arcRadius[0], 1e-12);
    EXPECT_NEAR(10 - r, m[0]->move.position.x, 1e-12);   // 9.975858
    EXPECT_EQ(0.0, m[0]->move.position.y);
    // Both lines lose the tangent length r tan(angle/2), which at a right angle is r itself. The
    // straight part shrinks from 10 to 9.975858 on either side.
    EXPECT_NEAR(10 - r, m[0]->move.segment.lengths[0], 1e-12);
    EXPECT_NEAR(10 - r, m[1]->move.segment.lengths[0], 1e-12);
    // The quarter turn is shared: the first move carries one half as its blendEnd, the second the
    // other as its blendStart. fabs leaves the turning sense out of the check.
    EXPECT_NEAR(M_PI / 4, std::fabs(m[0]->move.blendEnd.sweep[0]), 1e-12);
    EXPECT_NEAR(M_PI / 4, std::fabs(m[1]->move.blendStart.sweep[0]), 1e-12);
    EXPECT_NEAR(r * M_PI / 4, m[0]->move.blendEnd.length[0], 1e-12);
    // After blending the path is tangent from one record to the next, so no corner angle may
    // remain to slow the planner down.
    EXPECT_EQ(0.0, m[0]->move.segment.angleToNext[0]);
    EXPECT_EQ(10.0, m[1]->move.blendStart.end.x);
    EXPECT_NEAR(r, m[1]->move.blendStart.end.y, 1e-12);
    // The middle of the arc lies exactly the tolerance from the corner.
    EXPECT_NEAR(0.01, Vector3::Distance(GroupOf(m[0]->move.blendEnd.end, 0), Vector3(10, 0, 0)), 1e-12);
    EXPECT_TRUE(BlendedCorner(*m[0], *m[1], 0, Vector3(10, 0, 0), 0.01));
    // The other groups do not move: nothing there.
    EXPECT_EQ(0.0, m[0]->move.blendEnd.arcRadius[1]);
    EXPECT_EQ(0.0, m[0]->move.blendEnd.arcRadius[2]);
}

// Angles count from 0 for straight on to pi for a reversal. The rows show that a corner is blended
// strictly between the join and the break angle, that a join angle of 0 still leaves a small
// margin (0.0005 is joined, 0.01 is blended), and that one group beyond its break angle keeps the
// others from blending too.
TEST_F(BlendTest, WhichCornersAreBlended)
{
    struct Row
    {
        const char* name;
        double angle;       // corner angle in XY
        double join, brk;   // join and break angle of every group
        double tol;         // blend tolerance of every group
        const char* program;   // instead of the XY corner
        bool xyz, abc;      // blended groups
    } rows[] = {
        {"right angle", M_PI / 2, 0, 3 * M_PI / 4, 0.01, nullptr, true, false},
        {"at the break angle", 3 * M_PI / 4, 0, 3 * M_PI / 4, 0.01, nullptr, false, false},
        {"just below the break angle", 3 * M_PI / 4 - 0.01, 0, 3 * M_PI / 4, 0.01, nullptr, true, false},
        {"within the join margin", 0.0005, 0, 3 * M_PI / 4, 0.01, nullptr, false, false},
        {"just above the join margin", 0.01, 0, 3 * M_PI / 4, 0.01, nullptr, true, false},
        {"at the join angle", M_PI / 2, M_PI / 2, 3 * M_PI / 4, 0.01, nullptr, false, false},
        {"tolerance 0", M_PI / 2, 0, 3 * M_PI / 4, 0, nullptr, false, false},
        {"break angle pi, nearly a reversal", M_PI - 0.02, 0, M_PI, 0.01, nullptr, true, false},
        {"break angle 0", 0.5, 0, 0, 0.01, nullptr, false, false},
        {"straight in XYZ, a corner in ABC", 0, 0, 3 * M_PI / 4, 0.01, "G1 X10 A10 F600\nG1 X20 B10\nM2\n", false,
         true},
        {"a reversal in ABC stops every group", 0, 0, 3 * M_PI / 4, 0.01, "G1 X10 A10 F600\nG1 Y10 A0\nM2\n", false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All three groups get the same values, so the outcome differs between them only through
        // the angle each group makes at the corner.
        for (int g = 0; g < 3; ++g) {
            gSettings.motionJoinAngle[g] = row.join;
            gSettings.motionBreakAngle[g] = row.brk;
            gSettings.motionBlendTolerance[g] = row.tol;
        }
        // Drops what the previous row left in the planner, such as an open corner or its blend
        // state.
        backlash = Backlash();
        // The first line ends at (10, 0) and the second runs 10 units in the direction of the
        // angle: pi/2 gives X10 Y10. Twelve decimals keep the angle read back from the text close
        // enough for the rows that sit right at a threshold.
        const std::string program =
            row.program != nullptr
                ? std::string(row.program)
                : "G1 X10 F600\n" + Fmt("G1 X%.12f Y%.12f\nM2\n", 10 + 10 * std::cos(row.angle), 10 * std::sin(row.angle));
        const std::vector<Data*> m = Run(program);
        ASSERT_EQ(2u, m.size());
        EXPECT_EQ(row.xyz, m[0]->move.blendEnd.arcRadius[0] > 0);
        EXPECT_EQ(row.abc, m[0]->move.blendEnd.arcRadius[1] > 0);
        if (row.xyz) {
            EXPECT_TRUE(BlendedCorner(*m[0], *m[1], 0, Vector3(10, 0, 0), row.tol));
        } else {
            // A corner that is not blended must keep its programmed end exactly, hence EXPECT_EQ
            // rather than a tolerance.
            EXPECT_EQ(10.0, m[0]->move.position.x);
        }
        if (row.abc) {
            EXPECT_TRUE(BlendedCorner(*m[0], *m[1], 1, Vector3(10, 0, 0), row.tol));
        }
    }
}

// The smallest bound wins. With tolerance 5 the tolerance alone would allow a radius of about
// 12.07, so the move lengths decide; with tolerance 0.01 it would allow 0.0241, so a low feed
// decides as soon as v^2 / amax falls below that.
TEST_F(BlendTest, ShortMovesAndSpeedsLimitTheRadius)
{
    struct Row
    {
        const char* name;
        const char* program;
        // A 0 in the speed or motor columns sets no bound. F6 is 0.1 per second, so v^2 = 0.01;
        // override 2 makes it 0.04 and a cap of 0.05 makes it 0.0025. A motor limit in one
        // direction only leaves amax at 25, as the "slow in one direction" row shows.
        double tol, override, maxSpeed, motorAccel, motorDecel;
        double radius;   // expected, at a right angle
    } rows[] = {
        // A first move of length 1 leaves 0.75 of it, a second one 0.5.
        {"short first move", "G1 X1 F600\nG1 Y10\nM2\n", 5, 1, 0, 0, 0, 0.75},
        {"short second move", "G1 X10 F600\nG1 Y1\nM2\n", 5, 1, 0, 0, 0, 0.5},
        // At a low feed the radius need not exceed v^2 / amax.
        {"low feed", "G1 X10 F6\nG1 Y10\nM2\n", 0.01, 1, 0, 0, 0, 0.01 / 25},
        {"low feed, slow axis", "G1 X10 F6\nG1 Y10\nM2\n", 0.01, 1, 0, 1, 1, 0.01 / 1},
        {"low feed, slow in one direction", "G1 X10 F6\nG1 Y10\nM2\n", 0.01, 1, 0, 1, 0, 0.01 / 25},
        {"low feed, doubled", "G1 X10 F6\nG1 Y10\nM2\n", 0.01, 2, 0, 0, 0, 0.04 / 25},
        {"low feed, capped", "G1 X10 F6\nG1 Y10\nM2\n", 0.01, 1, 0.05, 0, 0, 0.0025 / 25},
        // At a high feed the tolerance decides.
        {"high feed", "G1 X10 F60000\nG1 Y10\nM2\n", 0.01, 1, 0, 0, 0, RadiusFor(M_PI / 2, 0.01)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int g = 0; g < 3; ++g)
            gSettings.motionBlendTolerance[g] = row.tol;
        gSettings.speedFeedOverride = row.override;
        gSettings.motionMaxSpeed = row.maxSpeed;
        // Only the X motor is slowed; that is enough to lower amax for the whole XY corner.
        gSettings.motorMaxAcceleration[0] = row.motorAccel;
        gSettings.motorMaxDeceleration[0] = row.motorDecel;
        backlash = Backlash();
        const std::vector<Data*> m = Run(row.program);
        ASSERT_EQ(2u, m.size());
        EXPECT_NEAR(row.radius, m[0]->move.blendEnd.arcRadius[0], 1e-12);
        // At a right angle the tangent length equals the radius, so adding it to the trimmed end
        // gives back the programmed corner: 0.25 + 0.75 = 1 for the short first move, 9.5 + 0.5 =
        // 10 for the short second one.
        const Vector3 corner(m[0]->move.position.x + m[0]->move.blendEnd.arcRadius[0], 0, 0);
        EXPECT_TRUE(BlendedCorner(*m[0], *m[1], 0, corner, row.tol));
    }
}

// Blending against an arc happens only in the XY plane without a helix; the other rows must keep
// their corner. In those rows side is 0 and is not read.
TEST_F(BlendTest, LinesAndArcs)
{
    struct Row
    {
        const char* name;
        const char* program;
        double cx, cy;       // the corner
        bool blended;
        int arc;             // which move is the arc (0 or 1)
        double ax, ay, R;    // the arc's centre and radius
        int side;            // +1 the blend lies outside the arc's circle, -1 inside
    } rows[] = {
        {"line, then an XY arc turning away", "G1 X10 F600\nG2 X30 Y0 I10 J0\nM2\n", 10, 0, true, 1, 20, 0, 10, 1},
        {"line, then a helix", "G1 X10 F600\nG2 X30 Y0 Z5 I10 J0\nM2\n", 10, 0, false, 1, 20, 0, 10, 0},
        {"line, then an arc turning along", "G1 X10 F600\nG3 X0 Y10 I-10 J0\nM2\n", 10, 0, true, 1, 0, 0, 10, -1},
        {"arc, then a line inwards", "G0 Y-10\nG3 X10 Y0 I0 J10 F600\nG1 X0 Y0\nM2\n", 10, 0, true, 0, 0, 0, 10, -1},
        {"arc, then a line outwards", "G0 Y-10\nG3 X10 Y0 I0 J10 F600\nG1 X20\nM2\n", 10, 0, true, 0, 0, 0, 10, 1},
        {"an arc in YZ and a line", "G19 G2 Y20 Z0 J10 K0 F600\nG1 Y30\nM2\n", 0, 20, false, 0, 10, 0, 10, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        backlash = Backlash();
        std::vector<Data*> m = Run(row.program);
        ASSERT_GE(m.size(), 2u);
        // Some programs begin with a G0 that only reaches the arc's start, so the corner under
        // test lies between the last two moves.
        Data* first = m[m.size() - 2];
        Data* second = m.back();
        const Data* arc = row.arc == 0 ? first : second;
        ASSERT_EQ(MotionCmd::MoveArc, arc->type);
        EXPECT_TRUE(AllFinite(*first));
        EXPECT_TRUE(AllFinite(*second));
        if (!row.blended) {
            EXPECT_EQ(0.0, first->move.blendEnd.arcRadius[0]);
            // The corner angle has to stay in the record, as the planner would otherwise take the
            // sharp corner for a smooth passage.
            EXPECT_GT(first->move.segment.angleToNext[0], 0.1);
            continue;
        }
        EXPECT_TRUE(BlendedCorner(*first, *second, 0, Vector3(row.cx, row.cy, 0), 0.01));
        const double r = first->move.blendEnd.arcRadius[0];
        const Vector3 X = GroupOf(first->move.blendEnd.arcCenter, 0);
        // Tangent to the arc: its centre at R + side r from the arc's centre.
        EXPECT_NEAR(row.R + row.side * r, Vector3::Distance(X, Vector3(row.ax, row.ay, 0)), 1e-9);
        // The arc now ends (starts) where the blend leaves (joins) it.
        const Vector3 edge = row.arc == 0 ? GroupOf(first->move.position, 0) : GroupOf(second->move.blendStart.end, 0);
        const double edgeAngle = row.arc == 0 ? arc->move.angleEnd : arc->move.angleStart;
        EXPECT_NEAR(row.R, Vector3::Distance(edge, Vector3(row.ax, row.ay, 0)), 1e-9);
        // The stored angle may differ from atan2 by whole turns; DeltaAngle removes them before
        // the comparison.
        EXPECT_NEAR(0.0, Blend::DeltaAngle(std::atan2(edge.y - row.ay, edge.x - row.ax), edgeAngle), 1e-9);
        // Sweep and length must be trimmed together, or the planner would time the arc over a
        // distance it does not travel.
        EXPECT_NEAR(std::fabs(arc->move.angle) * row.R, arc->move.segment.lengths[0], 1e-9);
        // The programmed sweep of every first arc is pi/2. Among the second arcs pi is the full
        // sweep of the half circle; for the quarter circle it is only a loose bound.
        EXPECT_LT(std::fabs(arc->move.angle), arc == first ? M_PI / 2 : M_PI);
        EXPECT_EQ(0.0, first->move.segment.angleToNext[0]);
    }
}

// The first arc arrives at (10, 0) heading +Y and the second leaves heading +X, a right-angle turn
// to the right. Move 0 is the rapid to the start.
TEST_F(BlendTest, TwoArcs)
{
    // A quarter circle up to (10, 0), then a quarter circle turning right.
    std::vector<Data*> m = Run("G0 Y-10\nG3 X10 Y0 I0 J10 F600\nG2 X20 Y-10 I0 J-10\nM2\n");
    ASSERT_EQ(3u, m.size());
    Data* a = m[1];
    Data* b = m[2];
    ASSERT_EQ(MotionCmd::MoveArc, b->type);
    EXPECT_TRUE(BlendedCorner(*a, *b, 0, Vector3(10, 0, 0), 0.01));
    const double r = a->move.blendEnd.arcRadius[0];
    const Vector3 X = GroupOf(a->move.blendEnd.arcCenter, 0);
    const double dA = Vector3::Distance(X, Vector3(0, 0, 0)), dB = Vector3::Distance(X, Vector3(10, -10, 0));
    // Turning right off a left-turning arc the blend lies outside the first
    // circle; onto a right-turning arc, inside the second.
    EXPECT_NEAR(10 + r, dA, 1e-9);
    EXPECT_NEAR(10 - r, dB, 1e-9);

    // Concentric arcs, and arcs whose offset circles cannot meet, keep
    // their corner (hand-built: two arcs of one centre meeting at (10, 0)).
    for (double r2 : {10.0, 0.001}) {
        Data first, second;
        first.type = second.type = MotionCmd::MoveArc;
        first.move.position = Position9::FromXYZ(10, 0, 0);
        first.move.radius = 10;
        first.move.angle = M_PI / 2;
        first.move.angleEnd = 0;
        first.move.angleStart = -M_PI / 2;
        first.move.segment.lengths[0] = 10 * M_PI / 2;
        first.move.segment.dirEnd = Position9::FromXYZ(0, 1, 0);
        second.move.radius = r2;
        second.move.center = Vector3(10 - r2, 0, 0);
        second.move.angleStart = 0;
        second.move.angle = -M_PI / 2;
        second.move.segment.lengths[0] = r2 * M_PI / 2;
        // Set by hand at acos(0.8) = 0.6435 rad from the first arc's end direction, so the records
        // describe a real corner even when both arcs lie on one circle.
        second.move.segment.dirStart = Position9::FromXYZ(0.6, 0.8, 0);
        const Data before = first;
        // StartBlend is called without the planner, so the tolerance and the request to blend
        // group 0 are filled in here. It reports that no blend arc exists by clearing groupBlend.
        Blend blend;
        blend.tolerance[0] = 5;
        blend.groupBlend[0] = true;
        blend.StartBlend(&first, &second);
        EXPECT_FALSE(blend.groupBlend[0]) << r2;
        // A refused blend must leave the first move untrimmed: a shortened end without an arc
        // would open a gap in the path.
        EXPECT_EQ(before.move.position.x, first.move.position.x);
        EXPECT_EQ(0.0, first.move.blendEnd.arcRadius[0]);
        EXPECT_TRUE(AllFinite(first));
        EXPECT_TRUE(AllFinite(second));
    }
}

// The result is b - a brought within half a turn: from 3 to -3 it is -6 + 2 pi = 0.283, the short
// way across pi. At exactly half a turn the sign comes out opposite to that of b - a.
TEST(BlendHelpers, DeltaAngle)
{
    struct Row
    {
        double a, b, d;
    } rows[] = {
        {0, 1, 1}, {1, 0, -1}, {0, M_PI, -M_PI}, {0, -M_PI, M_PI}, {3, -3, 2 * M_PI - 6},
        {0, 3.5 * M_PI, -0.5 * M_PI}, {-M_PI / 2, 2 * M_PI, M_PI / 2},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(row.d, Blend::DeltaAngle(row.a, row.b), 1e-12) << row.a << " " << row.b;
    // Sgn does not return 0, so a product with it keeps its magnitude, and there is no dead band
    // around zero.
    EXPECT_EQ(1.0, Blend::Sgn(0));
    EXPECT_EQ(-1.0, Blend::Sgn(-1e-300));
}

TEST(BlendHelpers, QuadrantAngles)
{
    // Without the fixture the global settings are saved here and restored on the last line. Keep
    // to EXPECT in between: a failing ASSERT would return early and leave the changed settings to
    // later tests.
    SettingsStruct saved = gSettings;
    Blend blend;
    gSettings.motionKinematics = 2;
    blend.CalcBacklashAngleArray(nullptr);
    EXPECT_EQ(0, blend.backlashAngleCount);
    // With an empty table the search returns 0, the same value as for a sweep direction of 0.
    EXPECT_EQ(0.0, blend.FindBacklashAngle(1, 1));
    gSettings.motionKinematics = 1;
    blend.CalcBacklashAngleArray(nullptr);
    EXPECT_EQ(6, blend.backlashAngleCount);
    gSettings.motionKinematics = 2;
    blend.CalcBacklashAngleArray(nullptr);   // once filled, it stays
    EXPECT_EQ(6, blend.backlashAngleCount);
    // From angle a in direction s, q is the next quadrant angle strictly ahead. An angle within
    // 1e-11 of a quadrant counts as being on it, so pi - 1e-11 going up yields 1.5 pi, not pi.
    // Whole turns are dropped: 2 pi + 0.1 yields pi/2. Just above -pi going down, the answer is
    // -1.5 pi written as pi/2, so callers may not simply subtract a from q.
    struct Row
    {
        double a, s, q;
    } rows[] = {
        {0, 1, M_PI / 2},           {0, -1, -M_PI / 2},     {M_PI / 2, 1, M_PI},     {0.1, 1, M_PI / 2},
        {M_PI - 1e-11, 1, 1.5 * M_PI}, {M_PI, -1, M_PI / 2}, {2 * M_PI + 0.1, 1, M_PI / 2},
        {-M_PI + 1e-11, -1, M_PI / 2}, {-3, -1, -M_PI},     {1, 0, 0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(row.q, blend.FindBacklashAngle(row.a, row.s), 1e-12) << row.a << " " << row.s;
    gSettings = saved;
}

TEST(BlendHelpers, RotationTurnsTheNormalOntoZ)
{
    const double normals[][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0.48, 0.6, 0.64}, {0.6, -0.8, 0}};
    for (const auto& nv : normals) {
        // Nine doubles hold three packed vectors, each turned by its own matrix m[g]. The middle
        // one is already Z, so it checks that the groups do not mix.
        double n[9] = {nv[0], nv[1], nv[2], 0, 0, 1, nv[0], nv[1], nv[2]};
        Blend::Matrices m, inv;
        Blend::CalcRotation(n, m);
        Blend::CalcInvRotation(m, inv);
        double out[9], back[9];
        Blend::Rotate(n, m, out);
        Blend::Rotate(out, inv, back);
        // A normal of exactly -Z is left as it is instead of being turned over, so its Z component
        // stays -1.
        const bool identity = nv[2] == -1;
        EXPECT_NEAR(0, out[0], 1e-12);
        EXPECT_NEAR(0, out[1], 1e-12);
        EXPECT_NEAR(identity ? -1 : 1, out[2], 1e-12);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(n[i], back[i], 1e-12);
        // Orthonormal: M times its transpose is the identity.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Row i times row j must give 1 on the diagonal and 0 elsewhere; only then do
                // radii and lengths survive the rotation unchanged.
                double s = 0;
                for (int k = 0; k < 3; ++k)
                    s += m[0][i][k] * m[0][j][k];
                EXPECT_NEAR(i == j ? 1 : 0, s, 1e-12);
            }
    }
    // Group 0 is X cross Y, already +Z. Since group 1, with its factors swapped, also ends up at
    // +Z, the normal tells the plane but not the turning sense.
    double a[9] = {1, 0, 0, 0, 1, 0, 1, 0, 0}, b[9] = {0, 1, 0, 1, 0, 0, 1, 0, 0}, n[9];
    Blend::CalcNorm(a, b, n);
    EXPECT_EQ(1.0, n[2]);
    EXPECT_EQ(1.0, n[5]);   // (0,1,0) x (1,0,0) = -Z, turned up
    EXPECT_EQ(0.0, n[6] + n[7] + n[8]);   // parallel: left zero
}

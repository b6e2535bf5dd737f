// Biarcs and single arc pieces: the moves they send, their geometry (ends,
// tangents, radii) and the degenerate cases (equal tangents, coincident
// points, zero tangents, values that are not finite).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BiarcSinkSupport.h"
#include "interp/Nurbs.h"

using namespace Interpreter;

namespace {

// Gives start points, end points and tangents to BiarcEmitterCls and checks the moves that arrive
// in a RecordingSink. ArcTo is tested for a single piece, Biarc for the pieces that join two
// points with given tangents. For the geometry checks, Pieces turns the recorded moves into a
// path, Direction takes the direction of travel at the ends of a piece and Angle compares two
// directions. These helpers read centre words as XY positions in millimetres, so the tests that
// use them build the emitter with plane 0, no inches and absolute centres. The emitter answers 0
// when done, 1 when it refuses its input, and otherwise the code of the sink.
const double kNaN = NAN;
const double kPi = 3.14159265358979323846;

using BiarcTestSupport::Move;
using BiarcTestSupport::RecordingSink;

// The two values are coordinates within the plane, not machine axes: in the YZ rows x lands on
// axis 1 and y on axis 2, in the ZX row x lands on axis 2 and y on axis 0.
Vector3 P(double x, double y)
{
    return Vector3(x, y, 0.0);
}

bool AllFinite(const Move& m)
{
    // Only the plane's axes are set; none of them may be NaN or infinite.
    for (int i = 0; i < 2; ++i) {
        if (!std::isfinite(m.target.GetAxis(i)))
            return false;
        // The sink fills in centre words for arcs only, so those of a line mean nothing.
        if (m.arc && !std::isfinite(m.words.GetAxis(i)))
            return false;
    }
    return true;
}

// The XY path of moves sent in plane XY, millimetres, absolute centres.
struct Piece
{
    bool arc;
    // Start, end and centre; the centre has a meaning only when arc is set.
    Vector3 s, e, c;
    bool cw;
};

// A move carries its end but not its start, so the end of each piece becomes the start of the
// next, and the first piece begins at the given start point.
std::vector<Piece> Pieces(const Vector3& start, const std::vector<Move>& moves)
{
    std::vector<Piece> out;
    Vector3 at = start;
    for (const Move& m : moves) {
        Piece p{m.arc, at, P(m.target.x, m.target.y), P(m.words.x, m.words.y), m.clockwise};
        out.push_back(p);
        at = p.e;
    }
    return out;
}

// Unit direction of travel at the start (f = 0) or end (f = 1) of a piece.
Vector3 Direction(const Piece& p, int f)
{
    Vector3 d;
    if (!p.arc) {
        d = P(p.e.x - p.s.x, p.e.y - p.s.y);
    } else {
        const Vector3& q = f == 0 ? p.s : p.e;
        const double rx = q.x - p.c.x, ry = q.y - p.c.y;
        // The direction of travel is the radius turned by a quarter: to the left for a
        // counterclockwise arc, to the right for a clockwise one. Leaving (0,0) around centre
        // (0,10) counterclockwise, the radius is (0,-10) and the direction (10,0), along +X.
        d = p.cw ? P(ry, -rx) : P(-ry, rx);
    }
    const double len = std::hypot(d.x, d.y);
    // A line without length has no direction; it comes back as (0,0) instead of being divided by
    // zero, and Angle gives 0 for it.
    return len > 0 ? P(d.x / len, d.y / len) : d;
}

// Signed angle from a to b, from their cross and dot products. The lengths cancel out, tiny angles
// keep their digits, and opposite directions give pi, so a path that turns back on itself is not
// taken for a smooth one.
double Angle(const Vector3& a, const Vector3& b)
{
    return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
}

}  // namespace

// ---------------------------------------------------------------------------
// ArcTo: one piece, sent in the plane, units and arc-centre mode.

TEST(BiarcArcTo, SendsArcsAndLinesInThePlaneUnitsAndCentreMode)
{
    struct Case
    {
        const char* name;
        int plane;
        bool inch;
        bool incremental;
        Vector3 s, e, t;
        bool arc;
        bool clockwise;
        int first, second;            // axes of the target and of the centre words
        double tx, ty;                // target in program units
        double cx, cy;                // centre words in program units
    };
    const double in = 25.4;
    // The centre lies square to the tangent at the start, equally far from both ends: from (0,0)
    // along +X to (10,10) it is (0,10). Incremental mode changes only the centre words, so from
    // (5,5) the target stays 15,15 and the words are 0,10. In inches, the start at 25.4 mm gives a
    // first centre word of 1 when absolute and 0 when incremental.
    const Case cases[] = {
        {"left turn", 0, false, false, P(0, 0), P(10, 10), P(1, 0), true, false, 0, 1, 10, 10, 0, 10},
        {"right turn", 0, false, false, P(0, 0), P(10, -10), P(1, 0), true, true, 0, 1, 10, -10, 0, -10},
        {"on the tangent", 0, false, false, P(0, 0), P(10, 0), P(1, 0), false, false, 0, 1, 10, 0, 0, 0},
        {"tangent not unit", 0, false, false, P(0, 0), P(10, 10), P(3, 0), true, false, 0, 1, 10, 10, 0, 10},
        {"incremental centre", 0, false, true, P(5, 5), P(15, 15), P(1, 0), true, false, 0, 1, 15, 15, 0, 10},
        {"plane YZ", 1, false, false, P(0, 0), P(10, 10), P(1, 0), true, false, 1, 2, 10, 10, 0, 10},
        {"plane YZ given as -1", -1, false, false, P(0, 0), P(10, 10), P(1, 0), true, false, 1, 2, 10, 10, 0, 10},
        {"plane ZX", 2, false, false, P(0, 0), P(10, -10), P(1, 0), true, true, 2, 0, 10, -10, 0, -10},
        {"inch absolute", 0, true, false, P(25.4, 0), P(35.4, 10), P(1, 0), true, false, 0, 1, 35.4 / in,
         10 / in, 1, 10 / in},
        {"inch incremental", 0, true, true, P(25.4, 0), P(35.4, 10), P(1, 0), true, false, 0, 1, 35.4 / in,
         10 / in, 0, 10 / in},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        BiarcEmitterCls emitter(&sink, c.plane, c.inch, c.incremental);
        ASSERT_EQ(0, emitter.ArcTo(c.s, c.e, c.t));
        ASSERT_EQ(1u, sink.moves.size());
        const Move& m = sink.moves[0];
        EXPECT_EQ(c.arc, m.arc);
        // All nine axes are checked, because an axis outside the plane has to stay NaN; a number
        // there, even 0, would be a target for that axis.
        for (int axis = 0; axis < 9; ++axis) {
            if (axis == c.first)
                EXPECT_NEAR(c.tx, m.target.GetAxis(axis), 1e-12);
            else if (axis == c.second)
                EXPECT_NEAR(c.ty, m.target.GetAxis(axis), 1e-12);
            else
                EXPECT_TRUE(std::isnan(m.target.GetAxis(axis))) << "axis " << axis;
        }
        if (c.arc) {
            EXPECT_EQ(c.clockwise, m.clockwise);
            EXPECT_EQ(1, m.turns);
            for (int axis = 0; axis < 3; ++axis) {
                if (axis == c.first)
                    EXPECT_NEAR(c.cx, m.words.GetAxis(axis), 1e-12);
                else if (axis == c.second)
                    EXPECT_NEAR(c.cy, m.words.GetAxis(axis), 1e-12);
                else
                    EXPECT_TRUE(std::isnan(m.words.GetAxis(axis))) << "word " << axis;
            }
        }
    }
}

TEST(BiarcArcTo, ArcStartsAlongTheTangentAndKeepsItsRadius)
{
    // Tangents all around the compass, ends on both sides and behind.
    for (int ti = 0; ti < 8; ++ti) {
        // The extra 0.1 rad keeps every one of the 32 pairs of tangent and end off a common line,
        // so each pair must give an arc and not a line.
        const double a = ti * kPi / 4 + 0.1;
        const Vector3 t = P(std::cos(a), std::sin(a));
        for (const Vector3& e : {P(7, 3), P(-4, 6), P(-5, -5), P(0.5, -9)}) {
            RecordingSink sink;
            BiarcEmitterCls emitter(&sink, 0, false, false);
            const Vector3 s = P(1, 2);
            ASSERT_EQ(0, emitter.ArcTo(s, e, t));
            ASSERT_EQ(1u, sink.moves.size());
            ASSERT_TRUE(sink.moves[0].arc);
            const Piece p = Pieces(s, sink.moves)[0];
            EXPECT_NEAR(std::hypot(p.s.x - p.c.x, p.s.y - p.c.y), std::hypot(p.e.x - p.c.x, p.e.y - p.c.y), 1e-9);
            // This also covers the clockwise flag: with the wrong sense the direction at the start
            // would be reversed and the angle would be pi.
            EXPECT_NEAR(0.0, Angle(t, Direction(p, 0)), 1e-9);
        }
    }
}

TEST(BiarcArcTo, RefusesValuesThatAreNotFinite)
{
    RecordingSink sink;
    BiarcEmitterCls emitter(&sink, 0, false, false);
    // The bad value sits in the start, the end and the tangent in turn. The three calls share one
    // sink, which must still be empty after the last.
    EXPECT_EQ(1, emitter.ArcTo(P(kNaN, 0), P(1, 1), P(1, 0)));
    EXPECT_EQ(1, emitter.ArcTo(P(0, 0), P(INFINITY, 1), P(1, 0)));
    EXPECT_EQ(1, emitter.ArcTo(P(0, 0), P(1, 1), P(0, kNaN)));
    EXPECT_TRUE(sink.moves.empty());
}

TEST(BiarcArcTo, HugeRadiusBecomesItsChord)
{
    // The end lies just off the tangent's line at an enormous distance: the
    // arc's centre is out of reach of a double, so a line is sent.
    RecordingSink sink;
    BiarcEmitterCls emitter(&sink, 0, false, false);
    // The radius is the squared chord over twice the distance of the end from the tangent's line,
    // here 1e600 / 2e-6, far above the largest double of about 1.8e308.
    ASSERT_EQ(0, emitter.ArcTo(P(0, 0), P(1e300, 1e-6), P(1, 0)));
    ASSERT_EQ(1u, sink.moves.size());
    EXPECT_FALSE(sink.moves[0].arc);
    EXPECT_TRUE(AllFinite(sink.moves[0]));
}

TEST(BiarcArcTo, WithoutSinkNothingIsSent)
{
    BiarcEmitterCls emitter(nullptr, 0, false, false);
    EXPECT_EQ(0, emitter.ArcTo(P(0, 0), P(10, 10), P(1, 0)));
    EXPECT_EQ(0, emitter.Biarc(P(0, 0), P(1, 0), P(10, 5), P(0, 1), 1.0));
}

// ---------------------------------------------------------------------------
// Biarc

TEST(Biarc, OppositeTangentsOnOneLineGiveLineAndEmptyLine)
{
    RecordingSink sink;
    BiarcEmitterCls emitter(&sink, 0, false, false);
    // With control points 5 along each tangent, at x = 5 and x = 15, the joint is halfway between
    // them at x = 10. That is the end point itself, so the first line covers the whole way and the
    // second has no length.
    ASSERT_EQ(0, emitter.Biarc(P(0, 0), P(1, 0), P(10, 0), P(-1, 0), 1.0));
    ASSERT_EQ(2u, sink.moves.size());
    for (const Move& m : sink.moves) {
        EXPECT_FALSE(m.arc);
        EXPECT_NEAR(10.0, m.target.x, 1e-12);
        EXPECT_NEAR(0.0, m.target.y, 1e-12);
    }
}

TEST(Biarc, JoinsEndsWithTheirTangentsAndIsSmoothAtTheJoint)
{
    struct Case
    {
        const char* name;
        Vector3 p1, t1, p2, t2;
        // Has to be a number above zero; NoBiarcIsRefusedWithoutMoves covers 0, -1 and NaN.
        double ratio;
    };
    // The cosine of 1e-9 rounds to exactly 1, so the dot product of the two tangents is that of
    // equal ones although their y values differ. Both signs are tried, as the end tangent may lean
    // to either side.
    const double tiny = 1e-9;
    const Case cases[] = {
        {"quarter turn", P(0, 0), P(1, 0), P(10, 5), P(0, 1), 1.0},
        {"right turn", P(0, 0), P(1, 0), P(10, -5), P(0, -1), 1.0},
        {"S bend", P(0, 0), P(1, 1), P(10, 0), P(1, 1), 1.0},
        {"equal tangents offset", P(0, 0), P(1, 0), P(10, 3), P(1, 0), 1.0},
        {"nearly equal tangents", P(0, 0), P(1, 0), P(10, 3), P(std::cos(tiny), std::sin(tiny)), 1.0},
        {"nearly equal, other side", P(0, 0), P(1, 0), P(10, 3), P(std::cos(tiny), -std::sin(tiny)), 1.0},
        {"sharp turn back", P(0, 0), P(1, 0), P(0, 4), P(-1, 0), 1.0},
        {"tangents not unit", P(2, 1), P(5, 0), P(12, 6), P(0, 0.2), 1.0},
        {"uneven ratio", P(0, 0), P(1, 0), P(10, 5), P(0, 1), 3.0},
        {"far away", P(0, 0), P(1, 0), P(1e5, 2e4), P(1, 0.5), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        BiarcEmitterCls emitter(&sink, 0, false, false);
        ASSERT_EQ(0, emitter.Biarc(c.p1, c.t1, c.p2, c.t2, c.ratio));
        // The number of pieces is left open; the checks below look at the first piece, the last
        // one and the joints between them.
        ASSERT_FALSE(sink.moves.empty());
        for (const Move& m : sink.moves)
            ASSERT_TRUE(AllFinite(m));
        const std::vector<Piece> pieces = Pieces(c.p1, sink.moves);
        // Rounding errors grow with the coordinates, so the tolerances grow with the chord: about
        // 102000 in the far away case, which allows 1e-7 at the end point. Chords shorter than 1
        // keep the plain tolerance.
        const double scale = std::max(1.0, std::hypot(c.p2.x - c.p1.x, c.p2.y - c.p1.y));
        EXPECT_NEAR(c.p2.x, pieces.back().e.x, 1e-12 * scale);
        EXPECT_NEAR(c.p2.y, pieces.back().e.y, 1e-12 * scale);
        // Direction at both ends and across every joint.
        const Vector3 u1 = P(c.t1.x / std::hypot(c.t1.x, c.t1.y), c.t1.y / std::hypot(c.t1.x, c.t1.y));
        const Vector3 u2 = P(c.t2.x / std::hypot(c.t2.x, c.t2.y), c.t2.y / std::hypot(c.t2.x, c.t2.y));
        EXPECT_NEAR(0.0, Angle(u1, Direction(pieces.front(), 0)), 1e-7);
        EXPECT_NEAR(0.0, Angle(u2, Direction(pieces.back(), 1)), 1e-7);
        for (size_t i = 1; i < pieces.size(); ++i)
            EXPECT_NEAR(0.0, Angle(Direction(pieces[i - 1], 1), Direction(pieces[i], 0)), 1e-7);
        for (const Piece& p : pieces) {
            if (p.arc) {
                EXPECT_NEAR(std::hypot(p.s.x - p.c.x, p.s.y - p.c.y), std::hypot(p.e.x - p.c.x, p.e.y - p.c.y),
                            1e-9 * scale);
            }
        }
    }
}

TEST(Biarc, EqualTangentsOnOneLineGiveOneLine)
{
    RecordingSink sink;
    BiarcEmitterCls emitter(&sink, 0, false, false);
    // The tangents (2,2) and (1,1) differ in length but not in direction, so they count as equal,
    // and with the end on their line a single move is enough.
    ASSERT_EQ(0, emitter.Biarc(P(1, 1), P(2, 2), P(6, 6), P(1, 1), 1.0));
    ASSERT_EQ(1u, sink.moves.size());
    EXPECT_FALSE(sink.moves[0].arc);
    EXPECT_DOUBLE_EQ(6.0, sink.moves[0].target.x);
    EXPECT_DOUBLE_EQ(6.0, sink.moves[0].target.y);
}

TEST(Biarc, EqualTangentsBesideEachOtherGiveMirroredArcs)
{
    RecordingSink sink;
    BiarcEmitterCls emitter(&sink, 0, false, false);
    // The first arc leaves (0,0) along +X and passes through the joint (5,2), so its radius is (25
    // + 4) / (2 * 2) = 7.25 with the centre at (0,7.25). The second mirrors it around (10,-3.25).
    ASSERT_EQ(0, emitter.Biarc(P(0, 0), P(1, 0), P(10, 4), P(1, 0), 1.0));
    ASSERT_EQ(2u, sink.moves.size());
    ASSERT_TRUE(sink.moves[0].arc);
    ASSERT_TRUE(sink.moves[1].arc);
    // Joint at the midpoint, one arc each way, equal radii.
    EXPECT_NEAR(5.0, sink.moves[0].target.x, 1e-12);
    EXPECT_NEAR(2.0, sink.moves[0].target.y, 1e-12);
    EXPECT_NE(sink.moves[0].clockwise, sink.moves[1].clockwise);
    const std::vector<Piece> pieces = Pieces(P(0, 0), sink.moves);
    EXPECT_NEAR(std::hypot(pieces[0].c.x, pieces[0].c.y),
                std::hypot(pieces[1].c.x - 10.0, pieces[1].c.y - 4.0), 1e-9);
}

TEST(Biarc, NoBiarcIsRefusedWithoutMoves)
{
    struct Case
    {
        const char* name;
        Vector3 p1, t1, p2, t2;
        double ratio;
    };
    // For equal unit tangents and ratio 1, the control length is the squared chord over four times
    // the chord's part along the tangent. An end at (-10,3) makes it 109 / -40, which is negative,
    // and one at (0,5) would divide by zero.
    const Case cases[] = {
        {"equal tangents, end behind", P(0, 0), P(1, 0), P(-10, 3), P(1, 0), 1.0},
        {"equal tangents, end straight behind", P(0, 0), P(1, 0), P(-10, 0), P(1, 0), 1.0},
        {"equal tangents, end square beside", P(0, 0), P(1, 0), P(0, 5), P(1, 0), 1.0},
        {"ratio zero", P(0, 0), P(1, 0), P(10, 5), P(0, 1), 0.0},
        {"ratio negative", P(0, 0), P(1, 0), P(10, 5), P(0, 1), -1.0},
        {"ratio not a number", P(0, 0), P(1, 0), P(10, 5), P(0, 1), kNaN},
        {"start not a number", P(kNaN, 0), P(1, 0), P(10, 5), P(0, 1), 1.0},
        {"tangent infinite", P(0, 0), P(INFINITY, 0), P(10, 5), P(0, 1), 1.0},
        {"end not a number", P(0, 0), P(1, 0), P(10, kNaN), P(0, 1), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        BiarcEmitterCls emitter(&sink, 0, false, false);
        EXPECT_EQ(1, emitter.Biarc(c.p1, c.t1, c.p2, c.t2, c.ratio));
        // The refusal has to come before the first move, since a move already sent cannot be taken
        // back.
        EXPECT_TRUE(sink.moves.empty());
    }
}

TEST(Biarc, CoincidentPointsGiveOneShortLine)
{
    // The second point differs from the first by 1e-13, which a double near 3 can still hold. The
    // exact comparisons below therefore show that the line ends at p2 and not at the start.
    for (const Vector3& p2 : {P(3, 4), P(3 + 1e-13, 4)}) {
        RecordingSink sink;
        BiarcEmitterCls emitter(&sink, 0, false, false);
        ASSERT_EQ(0, emitter.Biarc(P(3, 4), P(1, 0), p2, P(0, 1), 1.0));
        ASSERT_EQ(1u, sink.moves.size());
        EXPECT_FALSE(sink.moves[0].arc);
        EXPECT_EQ(p2.x, sink.moves[0].target.x);
        EXPECT_EQ(p2.y, sink.moves[0].target.y);
    }
}

TEST(Biarc, ZeroTangentsGiveStraightPieces)
{
    RecordingSink sink;
    BiarcEmitterCls emitter(&sink, 0, false, false);
    // A zero tangent cannot be brought to unit length, yet it is not refused like a NaN: the path
    // just follows the chord, where 6x = 8y.
    ASSERT_EQ(0, emitter.Biarc(P(0, 0), P(0, 0), P(8, 6), P(0, 0), 1.0));
    ASSERT_FALSE(sink.moves.empty());
    for (const Move& m : sink.moves) {
        EXPECT_TRUE(AllFinite(m));
        EXPECT_FALSE(m.arc);
        // On the chord.
        EXPECT_NEAR(0.0, m.target.x * 6 - m.target.y * 8, 1e-9);
    }
    EXPECT_NEAR(8.0, sink.moves.back().target.x, 1e-12);
}

TEST(Biarc, FailingMoveStopsTheBiarcWithItsCode)
{
    RecordingSink sink;
    sink.failAt = 1;
    // 7 differs from 1, the emitter's own refusal, so the result shows that the code of the sink
    // is passed on.
    sink.failCode = 7;
    BiarcEmitterCls emitter(&sink, 0, false, false);
    EXPECT_EQ(7, emitter.Biarc(P(0, 0), P(1, 0), P(10, 5), P(0, 1), 1.0));
    // The sink also keeps the move it fails, so a count of one means that nothing was sent after
    // it.
    EXPECT_EQ(1u, sink.moves.size());
}

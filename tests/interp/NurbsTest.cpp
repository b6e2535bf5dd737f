// The spline control-point list, the curve it describes and the moves that
// follow the curve: end points, points on known curves, smoothness at every
// joint and the distance between the moves and the curve.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "BiarcSinkSupport.h"
#include "interp/InterpState.h"
#include "interp/Nurbs.h"

using namespace Interpreter;

namespace {

// Used both as a weight and as a coordinate: the tests below expect a NaN weight to count as 1 but
// a NaN coordinate to be refused.
const double kNaN = NAN;
const double kPi = 3.14159265358979323846;

struct Ctl
{
    double x, y, w;
};

// Replaces whatever the list held, so one list can serve several curves in a test. The order has
// to be written after Reset, which sets it back to 0.
void Fill(SplineListCls& list, const std::vector<Ctl>& pts, int order)
{
    list.Reset();
    for (const Ctl& c : pts) {
        SplinePointRec& p = list.AddSplinePoint();
        p.x = c.x;
        p.y = c.y;
        p.w = c.w;
    }
    list.order = order;
}

Vector3 P(double x, double y)
{
    return Vector3(x, y, 0.0);
}

// Compares x and y only, so a difference in z goes unseen.
double Dist(const Vector3& a, const Vector3& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

using BiarcTestSupport::Move;

// Every arc of a curve stays within one turn.
class RecordingSink : public BiarcTestSupport::RecordingSink
{
public:
    int MoveArc(const Position9& target, const Vector3& centreWords, bool clockwise, int turns) override
    {
        // A non-fatal check: a wrong turn count marks the test as failed, but the move is still
        // passed on to the base class and its return code still reaches the emitter.
        EXPECT_EQ(1, turns);
        return BiarcTestSupport::RecordingSink::MoveArc(target, centreWords, clockwise, turns);
    }
};

// A move of plane XY in millimetres with absolute centres, as geometry.
struct Piece
{
    bool arc;
    // Start, end and centre. For a line the centre is never read, and r and sweep stay 0.
    Vector3 s, e, c;
    bool cw;
    double r;
    // Angle covered in radians, from 0 up to but not including a full turn. It carries no sign;
    // the direction is in cw.
    double sweep;

    // Point at fraction f of the piece, 0 being the start and 1 the end.
    Vector3 At(double f) const
    {
        if (!arc)
            return P(s.x + f * (e.x - s.x), s.y + f * (e.y - s.y));
        // A clockwise arc runs towards smaller angles, hence the sign. Starting at angle 0 with a
        // sweep of pi/2, f = 0.5 gives pi/4 counter-clockwise and -pi/4 clockwise.
        const double a0 = std::atan2(s.y - c.y, s.x - c.x) + (cw ? -1 : 1) * f * sweep;
        return P(c.x + r * std::cos(a0), c.y + r * std::sin(a0));
    }
    // Unit direction of travel at one end: f is a selector here, not a fraction, with 0 for the
    // start and any other value for the end. A line has the same direction at both.
    Vector3 Dir(int f) const
    {
        Vector3 d;
        if (!arc) {
            d = P(e.x - s.x, e.y - s.y);
        } else {
            const Vector3& q = f == 0 ? s : e;
            // The tangent is the radius turned by a quarter turn. With the centre at the origin
            // and q at (1, 0), counter-clockwise travel gives (0, 1) and clockwise (0, -1).
            d = cw ? P(q.y - c.y, -(q.x - c.x)) : P(-(q.y - c.y), q.x - c.x);
        }
        const double len = std::hypot(d.x, d.y);
        // A piece without length returns the zero vector instead of dividing by zero. Turn then
        // gives 0 for it, which would look like a smooth joint, so callers must leave such pieces
        // out.
        return len > 0 ? P(d.x / len, d.y / len) : d;
    }
    double Length() const { return arc ? r * sweep : Dist(s, e); }
};

// Moves record only where they end, so each piece starts at the end of the one before it, and the
// caller must supply the curve's first point. Targets and centres are read as absolute XY values,
// which fits the moves Follow produces but not those of another plane or unit.
std::vector<Piece> Pieces(const Vector3& start, const std::vector<Move>& moves)
{
    std::vector<Piece> out;
    Vector3 at = start;
    for (const Move& m : moves) {
        Piece p{m.arc, at, P(m.target.x, m.target.y), P(m.words.x, m.words.y), m.clockwise, 0, 0};
        if (p.arc) {
            p.r = Dist(p.s, p.c);
            // An arc move must end on its own circle.
            EXPECT_NEAR(p.r, Dist(p.e, p.c), 1e-9 * std::max(1.0, p.r));
            const double a0 = std::atan2(p.s.y - p.c.y, p.s.x - p.c.x);
            const double a1 = std::atan2(p.e.y - p.c.y, p.e.x - p.c.x);
            // The difference of two atan2 results can have either sign. Counter-clockwise from 0
            // to -pi/2 gives -pi/2 here, and the first loop lifts it to 3pi/2, the way the arc
            // really runs.
            double sw = p.cw ? a0 - a1 : a1 - a0;
            while (sw < 0)
                sw += 2 * kPi;
            // Also catches a tiny negative difference that rounds to exactly 2 pi once a turn is
            // added. An arc that ends where it starts therefore measures 0, not a full circle.
            while (sw >= 2 * kPi)
                sw -= 2 * kPi;
            p.sweep = sw;
        }
        out.push_back(p);
        at = p.e;
    }
    return out;
}

// Signed angle from a to b in radians, positive counter-clockwise: (1, 0) to (0, 1) gives pi/2.
// The vectors need not have unit length.
double Turn(const Vector3& a, const Vector3& b)
{
    return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
}

double DistanceToSegment(const Vector3& q, const Vector3& a, const Vector3& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // Foot of the perpendicular as a fraction of the segment, held to its ends. For q (5, 3) and
    // the segment (0, 0) to (4, 0) it is 20/16, held at 1, so the distance is measured to (4, 0).
    // A segment without length uses its start point.
    const double f = len2 > 0 ? std::min(1.0, std::max(0.0, ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2)) : 0.0;
    return std::hypot(q.x - a.x - f * dx, q.y - a.y - f * dy);
}

double DistanceToPolyline(const Vector3& q, const std::vector<Vector3>& line)
{
    // A line of fewer than two points leaves this infinite, so a missing path fails a distance
    // bound rather than passing it.
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < line.size(); ++i)
        best = std::min(best, DistanceToSegment(q, line[i - 1], line[i]));
    return best;
}

// Gives count + 1 points, both ends included. They are spaced evenly in the parameter, not along
// the length of the curve.
std::vector<Vector3> CurveSamples(const SplineListCls& list, int count)
{
    const std::vector<double> knots = list.MakeKnots();
    const double end = list.GetParamEnd();
    std::vector<Vector3> out;
    for (int i = 0; i <= count; ++i)
        out.push_back(list.SplinePoint(knots, end * i / count));
    return out;
}

// The end of one piece and the start of the next are both stored, so the result holds segments
// without length, which DistanceToSegment can handle.
std::vector<Vector3> PathSamples(const std::vector<Piece>& pieces, int perPiece)
{
    std::vector<Vector3> out;
    for (const Piece& p : pieces)
        for (int i = 0; i <= perPiece; ++i)
            out.push_back(p.At(static_cast<double>(i) / perPiece));
    return out;
}

// Largest distance between the moves and the curve, both ways.
double PathDeviation(const SplineListCls& list, const std::vector<Piece>& pieces)
{
    // The curve is the reference polyline of the first pass, so it is sampled finely enough that
    // its chords add little to the measured distance.
    const std::vector<Vector3> curve = CurveSamples(list, 4000);
    const std::vector<Vector3> path = PathSamples(pieces, 12);
    double worst = 0;
    for (const Vector3& q : path)
        worst = std::max(worst, DistanceToPolyline(q, curve));
    const std::vector<Vector3> fine = PathSamples(pieces, 64);
    // The reverse pass finds parts of the curve the moves leave out, which the first pass can't
    // see because every path point may still lie on the curve. Taking each fourth sample limits
    // the number of point-to-segment distances.
    for (size_t i = 0; i < curve.size(); i += 4)
        worst = std::max(worst, DistanceToPolyline(curve[i], fine));
    return worst;
}

int Follow(const SplineListCls& list, RecordingSink& sink, const char** message = nullptr)
{
    BiarcEmitterCls emitter(&sink, 0, false, false);
    return list.Evaluate(emitter, message);
}

const std::vector<Ctl> kCubicS = {{0, 0, 1}, {3, 5, 1}, {7, -5, 1}, {10, 0, 1}};
const std::vector<Ctl> kRational = {{0, 0, 1}, {5, 10, 3}, {10, 0, 0.5}, {15, 5, 1}, {20, 0, 1}};
const std::vector<Ctl> kHook = {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}, {0, 1, 1}};
// The middle weight is the cosine of 45 degrees; with it a quadratic rational curve is an exact
// quarter circle. It must stay above kQuarterCircle, which reads it during initialisation.
const double kHalfRoot2 = std::sqrt(0.5);
const std::vector<Ctl> kQuarterCircle = {{1, 0, 1}, {1, 1, kHalfRoot2}, {0, 1, 1}};

}  // namespace

// ---------------------------------------------------------------------------
// The list

TEST(NurbsList, ResetClearAddAndTakeFirst)
{
    SplineListCls list;
    EXPECT_TRUE(list.IsSplineEmpty());
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(0, list.order);
    EXPECT_FALSE(list.start.IsAnySet());

    // The reference is held across 39 further appends on purpose: storage that moves its elements
    // when it grows would leave it dangling.
    SplinePointRec& first = list.AddSplinePoint();
    EXPECT_EQ(0.0, first.x);
    EXPECT_EQ(0.0, first.y);
    EXPECT_EQ(0.0, first.w);
    first.x = 1;
    for (int i = 2; i <= 40; ++i)
        list.AddSplinePoint().x = i;
    // The first point's reference survived the appends.
    EXPECT_EQ(1.0, first.x);
    EXPECT_EQ(40, list.GetCount());
    EXPECT_FALSE(list.IsSplineEmpty());

    SplinePointRec taken;
    // Taking removes the point from the front, so the point added second becomes index 0 and the
    // count drops to 39.
    ASSERT_TRUE(list.TakeFirst(&taken));
    EXPECT_EQ(1.0, taken.x);
    EXPECT_EQ(39, list.GetCount());
    EXPECT_EQ(2.0, list.GetPoint(0).x);

    // Clearing keeps the order and the kept tangent offset.
    list.order = 4;
    list.start = Vector3(1, 2, 3);
    list.ClearSplinePoints();
    EXPECT_TRUE(list.IsSplineEmpty());
    EXPECT_EQ(4, list.order);
    EXPECT_TRUE(list.start.IsAllSet());
    EXPECT_FALSE(list.TakeFirst(&taken));

    list.Reset();
    EXPECT_EQ(0, list.order);
    EXPECT_FALSE(list.start.IsAnySet());
}

TEST(NurbsList, Normalize2)
{
    double x = 3, y = 4;
    Normalize2(&x, &y);
    EXPECT_DOUBLE_EQ(0.6, x);
    EXPECT_DOUBLE_EQ(0.8, y);
    // A zero vector has no direction and must stay zero rather than turn into NaN.
    x = 0;
    y = 0;
    Normalize2(&x, &y);
    EXPECT_EQ(0.0, x);
    EXPECT_EQ(0.0, y);
}

// ---------------------------------------------------------------------------
// The curve

TEST(NurbsCurve, KnotVectors)
{
    struct Case
    {
        int n, k;
        std::vector<double> knots;
    };
    // A list of n points and order k has n + k knots: k zeros, the whole numbers between, then n -
    // k + 1 repeated k times. For n = 5 and k = 3 that is three zeros, 1, 2 and three times 3.
    const Case cases[] = {
        {4, 4, {0, 0, 0, 0, 1, 1, 1, 1}},
        {5, 3, {0, 0, 0, 1, 2, 3, 3, 3}},
        {3, 2, {0, 0, 1, 2, 2}},
        {3, 1, {0, 1, 2, 3}},
        {0, 3, {}},   // no points
        {2, 3, {}},   // fewer points than the order
        {3, 0, {}},   // no order
        {3, -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " k " + std::to_string(c.k));
        SplineListCls list;
        for (int i = 0; i < c.n; ++i)
            list.AddSplinePoint();
        list.order = c.k;
        // Exact comparison is fine because the knots are small whole numbers.
        EXPECT_EQ(c.knots, list.MakeKnots());
    }
}

TEST(NurbsCurve, StartsAndEndsAtTheEndControlPoints)
{
    for (const auto* pts : {&kCubicS, &kRational, &kHook, &kQuarterCircle}) {
        // Repeating the end knots as often as the order pins the curve to its first and last
        // control points, whatever the weights, so each order from 2 up to the point count is
        // tried.
        for (int k = 2; k <= static_cast<int>(pts->size()); ++k) {
            SCOPED_TRACE("order " + std::to_string(k));
            SplineListCls list;
            Fill(list, *pts, k);
            const std::vector<double> knots = list.MakeKnots();
            const double end = list.GetParamEnd();
            const Vector3 a = list.SplinePoint(knots, 0.0);
            const Vector3 b = list.SplinePoint(knots, end);
            EXPECT_NEAR(pts->front().x, a.x, 1e-12);
            EXPECT_NEAR(pts->front().y, a.y, 1e-12);
            EXPECT_NEAR(pts->back().x, b.x, 1e-12);
            EXPECT_NEAR(pts->back().y, b.y, 1e-12);
            // Parameters outside the range stay at the ends.
            const Vector3 before = list.SplinePoint(knots, -5.0);
            const Vector3 after = list.SplinePoint(knots, end + 5.0);
            EXPECT_NEAR(0.0, Dist(a, before), 1e-12);
            EXPECT_NEAR(0.0, Dist(b, after), 1e-12);
        }
    }
}

TEST(NurbsCurve, QuarterCircleWithStandardWeightsLiesOnTheCircle)
{
    SplineListCls list;
    Fill(list, kQuarterCircle, 3);
    const std::vector<double> knots = list.MakeKnots();
    for (int i = 0; i <= 200; ++i) {
        // Three points of order 3 give the parameter range 0 to 1.
        const double t = i / 200.0;
        const Vector3 c = list.SplinePoint(knots, t);
        EXPECT_NEAR(1.0, std::hypot(c.x, c.y), 1e-12) << "t " << t;
        // The tangent stands square to the radius and runs counter-clockwise.
        const Vector3 d = list.SplineTangent(knots, t);
        EXPECT_NEAR(1.0, std::hypot(d.x, d.y), 1e-12);
        EXPECT_NEAR(0.0, d.x * c.x + d.y * c.y, 1e-5);
        // The dot product above is zero for both directions of travel. The cross product of the
        // two unit vectors tells them apart: near 1 counter-clockwise, near -1 clockwise.
        EXPECT_GT(c.x * d.y - c.y * d.x, 0.99);
    }
}

TEST(NurbsCurve, DegreeOneIsTheControlPolygon)
{
    const std::vector<Ctl> polygon = {{0, 0, 1}, {4, 0, 1}, {4, 3, 1}, {0, 3, 1}};
    SplineListCls list;
    Fill(list, polygon, 2);
    std::vector<double> knots = list.MakeKnots();
    for (int seg = 0; seg < 3; ++seg) {
        for (int i = 0; i <= 10; ++i) {
            const double f = i / 10.0;
            // With order 2 each side takes one unit of the parameter. Side 1 at f = 0.5 is
            // parameter 1.5, the point (4, 1.5).
            const Vector3 c = list.SplinePoint(knots, seg + f);
            EXPECT_NEAR(polygon[seg].x + f * (polygon[seg + 1].x - polygon[seg].x), c.x, 1e-12);
            EXPECT_NEAR(polygon[seg].y + f * (polygon[seg + 1].y - polygon[seg].y), c.y, 1e-12);
        }
    }
    // Uneven weights move the points along the sides, never off them.
    Fill(list, {{0, 0, 1}, {4, 0, 5}, {4, 3, 0.2}, {0, 3, 2}}, 2);
    knots = list.MakeKnots();
    std::vector<Vector3> sides;
    for (const Ctl& c : polygon)
        sides.push_back(P(c.x, c.y));
    for (int i = 0; i <= 90; ++i)
        EXPECT_NEAR(0.0, DistanceToPolyline(list.SplinePoint(knots, i / 30.0), sides), 1e-12);
}

TEST(NurbsCurve, ContinuousAcrossInteriorKnotsAndBasisSumsToOne)
{
    SplineListCls list;
    Fill(list, kRational, 3);
    const std::vector<double> knots = list.MakeKnots();
    // Five points of order 3 have the interior knots 1 and 2, where one polynomial piece takes
    // over from the next.
    for (double knot : {1.0, 2.0}) {
        const Vector3 at = list.SplinePoint(knots, knot);
        // The tolerance is a hundred times the parameter step, so ordinary travel along the curve
        // passes and a jump does not.
        EXPECT_NEAR(0.0, Dist(at, list.SplinePoint(knots, knot - 1e-9)), 1e-7);
        EXPECT_NEAR(0.0, Dist(at, list.SplinePoint(knots, knot + 1e-9)), 1e-7);
    }
    // With every weight 2 the denominator is twice the sum of the basis
    // functions, which is 1 between knots.
    Fill(list, {{0, 0, 2}, {1, 1, 2}, {2, 0, 2}, {3, 1, 2}, {4, 0, 2}}, 4);
    const std::vector<double> knots4 = list.MakeKnots();
    // Five points of order 4 end at parameter 2, so these values lie inside both spans, the last
    // one close to the end.
    for (double t : {0.1, 0.5, 1.3, 1.99})
        EXPECT_NEAR(2.0, list.SplineWeightSum(knots4, t), 1e-12) << "t " << t;
}

TEST(NurbsCurve, DegenerateListsGiveNoNonsense)
{
    SplineListCls list;
    // Empty list: the origin, a zero tangent.
    EXPECT_EQ(0.0, list.SplinePoint({}, 0.5).x);
    EXPECT_EQ(0.0, list.SplinePoint({}, 0.5).y);
    EXPECT_EQ(0.0, list.SplineTangent({}, 0.5).x);

    // Weights that cancel: no point rather than a division by zero.
    Fill(list, {{0, 0, 0}, {5, 5, 0}, {10, 0, 0}}, 3);
    std::vector<double> knots = list.MakeKnots();
    EXPECT_TRUE(std::isnan(list.SplinePoint(knots, 0.5).x));
    EXPECT_EQ(0.0, list.SplineWeightSum(knots, 0.5));

    // Knots that do not fit the list.
    Fill(list, kCubicS, 4);
    // Four points of order 4 need eight knots; two must give NaN instead of a read past the end of
    // the vector.
    EXPECT_TRUE(std::isnan(list.SplinePoint({0, 1}, 0.5).x));
    EXPECT_TRUE(std::isnan(list.SplinePoint(list.MakeKnots(), kNaN).x));

    // All control points in one place: the curve is that point, standing still.
    Fill(list, {{2, 3, 1}, {2, 3, 1}, {2, 3, 1}, {2, 3, 1}}, 3);
    knots = list.MakeKnots();
    // The range ends at 2 here, so this covers the start, the inside and the end.
    for (double t : {0.0, 0.7, 2.0}) {
        EXPECT_EQ(2.0, list.SplinePoint(knots, t).x);
        EXPECT_EQ(0.0, list.SplineTangent(knots, t).x);
        EXPECT_EQ(0.0, list.SplineTangent(knots, t).y);
    }

    // An unset weight counts as 1.
    Fill(list, {{0, 0, kNaN}, {5, 5, 1}, {10, 0, 1}}, 3);
    knots = list.MakeKnots();
    SplineListCls ones;
    Fill(ones, {{0, 0, 1}, {5, 5, 1}, {10, 0, 1}}, 3);
    // The same knots serve both lists, since they depend only on count and order. The results must
    // match exactly, as they do when the weight is replaced before any arithmetic.
    EXPECT_EQ(ones.SplinePoint(knots, 0.3).x, list.SplinePoint(knots, 0.3).x);
    EXPECT_EQ(ones.SplinePoint(knots, 0.3).y, list.SplinePoint(knots, 0.3).y);
}

TEST(NurbsCurve, HighOrderStaysQuick)
{
    // The basis is built level by level, so a high order costs order squared
    // per point, not two to the power of the order.
    std::vector<Ctl> pts;
    // As many points as the order leaves no interior knots, so all 60 basis functions count at
    // every inner parameter and the range is 0 to 1.
    for (int i = 0; i < 60; ++i)
        pts.push_back({static_cast<double>(i), std::sin(i * 0.3), 1});
    SplineListCls list;
    Fill(list, pts, 60);
    const std::vector<double> knots = list.MakeKnots();
    // No clock is checked: work that doubled with every order would simply not finish.
    const Vector3 mid = list.SplinePoint(knots, 0.5);
    EXPECT_TRUE(std::isfinite(mid.x));
    EXPECT_NEAR(59.0, list.SplinePoint(knots, 1.0).x, 1e-9);
}

// ---------------------------------------------------------------------------
// Moving along the curve

TEST(NurbsEvaluate, QuarterCircleBecomesArcsOnThatCircle)
{
    SplineListCls list;
    Fill(list, kQuarterCircle, 3);
    RecordingSink sink;
    const double tol = 0.001;
    ASSERT_EQ(0, Follow(list, sink));
    ASSERT_FALSE(sink.moves.empty());
    for (const Piece& p : Pieces(P(1, 0), sink.moves)) {
        // Fatal, because the centre and radius checked next mean nothing for a line.
        ASSERT_TRUE(p.arc);
        EXPECT_FALSE(p.cw);
        EXPECT_LT(std::hypot(p.c.x, p.c.y), tol);
        for (int i = 0; i <= 8; ++i) {
            const Vector3 q = p.At(i / 8.0);
            EXPECT_NEAR(1.0, std::hypot(q.x, q.y), tol);
        }
    }
    EXPECT_NEAR(0.0, sink.moves.back().target.x, 1e-12);
    EXPECT_NEAR(1.0, sink.moves.back().target.y, 1e-12);
}

TEST(NurbsEvaluate, MovesEndAtTheCurveEndAreSmoothAndStayCloseToTheCurve)
{
    // Four samples per control point, one biarc each: the path ends where
    // the curve ends, turns smoothly at every joint and stays close to the
    // curve (the bound is the worst of these curves at that sampling).
    struct Curve
    {
        const char* name;
        const std::vector<Ctl>* pts;
        int order;
        double bound;
    };
    const Curve curves[] = {
        {"cubic S", &kCubicS, 4, 0.005},
        {"rational", &kRational, 3, 0.05},
        {"hook", &kHook, 3, 0.01},
        {"hook order 5", &kHook, 5, 0.005},
        {"quarter circle", &kQuarterCircle, 3, 1e-5},
    };
    for (const Curve& c : curves) {
        SCOPED_TRACE(c.name);
        SplineListCls list;
        Fill(list, *c.pts, c.order);
        RecordingSink sink;
        // A marker that shows success clears the message to null rather than leaving it alone.
        const char* message = "untouched";
        ASSERT_EQ(0, Follow(list, sink, &message));
        EXPECT_EQ(nullptr, message);
        ASSERT_FALSE(sink.moves.empty());
        const std::vector<Piece> pieces = Pieces(P(c.pts->front().x, c.pts->front().y), sink.moves);
        EXPECT_NEAR(c.pts->back().x, pieces.back().e.x, 1e-12);
        EXPECT_NEAR(c.pts->back().y, pieces.back().e.y, 1e-12);
        // Smooth at every joint (a piece shorter than a micron carries
        // no direction of its own).
        const Piece* previous = nullptr;
        for (const Piece& p : pieces) {
            // A skipped piece does not become the previous one, so the next long piece is compared
            // with the last long piece and the turn across the gap is still checked.
            if (p.Length() < 1e-3)
                continue;
            if (previous != nullptr) {
                EXPECT_NEAR(0.0, Turn(previous->Dir(1), p.Dir(0)), 1e-4);
            }
            // Points into pieces, which must not change while the loop runs.
            previous = &p;
        }
        const double deviation = PathDeviation(list, pieces);
        EXPECT_LE(deviation, c.bound);
    }
}

TEST(NurbsEvaluate, OneBiarcPerSample)
{
    // Four samples per control point, each joined by one biarc: every
    // sample is the end of a move and there are at most two moves each.
    SplineListCls list;
    Fill(list, kRational, 3);
    RecordingSink sink;
    ASSERT_EQ(0, Follow(list, sink));
    const int intervals = 4 * 5;
    // The samples are distinct points, so each of the 20 intervals needs at least one move; a
    // biarc has two arcs, hence the upper bound of 40.
    EXPECT_GE(static_cast<int>(sink.moves.size()), intervals);
    EXPECT_LE(static_cast<int>(sink.moves.size()), 2 * intervals);
    const std::vector<double> knots = list.MakeKnots();
    for (int i = 1; i <= intervals; ++i) {
        // Five points of order 3 end at parameter 3, so sample 10 of 20 lies at 1.5 and sample 20
        // at the curve's end.
        const Vector3 sample = list.SplinePoint(knots, 3.0 * i / intervals);
        bool found = false;
        for (const Move& m : sink.moves)
            found = found || Dist(sample, P(m.target.x, m.target.y)) < 1e-12;
        EXPECT_TRUE(found) << "sample " << i;
    }
}

TEST(NurbsEvaluate, CornersGiveBoundedStepsCloseToThePolygon)
{
    // Degree 1 has corners no smooth move can follow: the fixed sampling
    // still ends in at most two moves per interval, and the path stays near
    // the polygon and ends at its last point.
    const std::vector<Ctl> polygon = {{0, 0, 1}, {4, 0, 1}, {4, 3, 1}, {0, 3, 1}};
    SplineListCls list;
    Fill(list, polygon, 2);
    RecordingSink sink;
    ASSERT_EQ(0, Follow(list, sink));
    // Sixteen intervals over the range 0 to 3 step by 0.1875. The corner at parameter 1 falls
    // between samples 5 (0.9375) and 6 (1.125), so the path cuts it, which is why the bound below
    // is wide.
    const int intervals = 4 * 4;
    EXPECT_LE(sink.moves.size(), static_cast<size_t>(2 * intervals));
    std::vector<Vector3> sides;
    for (const Ctl& c : polygon)
        sides.push_back(P(c.x, c.y));
    const std::vector<Piece> pieces = Pieces(P(0, 0), sink.moves);
    double worst = 0;
    // Measures one way only, from the path to the polygon; how far a corner lies from the path is
    // not checked.
    for (const Vector3& q : PathSamples(pieces, 8))
        worst = std::max(worst, DistanceToPolyline(q, sides));
    EXPECT_LE(worst, 0.2);
    EXPECT_NEAR(0.0, pieces.back().e.x, 1e-12);
    EXPECT_NEAR(3.0, pieces.back().e.y, 1e-12);
}

TEST(NurbsEvaluate, CoincidentControlPointsGiveFiniteSmoothMoves)
{
    SplineListCls list;
    // Doubling the first and last points makes the derivative of this quadratic curve zero at both
    // ends, so a tangent found by plain division there would be NaN and spread into the moves.
    Fill(list, {{0, 0, 1}, {0, 0, 1}, {5, 5, 1}, {10, 0, 1}, {10, 0, 1}}, 3);
    RecordingSink sink;
    ASSERT_EQ(0, Follow(list, sink));
    ASSERT_FALSE(sink.moves.empty());
    for (const Move& m : sink.moves) {
        ASSERT_TRUE(std::isfinite(m.target.x) && std::isfinite(m.target.y));
        if (m.arc) {
            ASSERT_TRUE(std::isfinite(m.words.x) && std::isfinite(m.words.y));
        }
    }
    const std::vector<Piece> pieces = Pieces(P(0, 0), sink.moves);
    EXPECT_NEAR(10.0, pieces.back().e.x, 1e-12);
    EXPECT_LE(PathDeviation(list, pieces), 0.01);

    // A curve that never leaves its point moves nowhere.
    Fill(list, {{2, 3, 1}, {2, 3, 1}, {2, 3, 1}}, 3);
    // A fresh sink, since the first one still holds the moves of the other curve.
    RecordingSink still;
    EXPECT_EQ(0, Follow(list, still));
    EXPECT_TRUE(still.moves.empty());
}

TEST(NurbsEvaluate, UnsetWeightMovesLikeWeightOne)
{
    SplineListCls unset, ones;
    Fill(unset, {{0, 0, kNaN}, {5, 8, 1}, {10, 0, 1}}, 3);
    Fill(ones, {{0, 0, 1}, {5, 8, 1}, {10, 0, 1}}, 3);
    RecordingSink a, b;
    ASSERT_EQ(0, Follow(unset, a));
    ASSERT_EQ(0, Follow(ones, b));
    // Fatal on a mismatch, because the loop below indexes both lists by the size of one.
    ASSERT_EQ(b.moves.size(), a.moves.size());
    for (size_t i = 0; i < a.moves.size(); ++i)
        EXPECT_EQ(b.moves[i].target.x, a.moves[i].target.x);
}

TEST(NurbsEvaluate, RefusedCurvesSendNothing)
{
    struct Case
    {
        const char* name;
        std::vector<Ctl> pts;
        int order;
        const char* message;
    };
    // The bad weight or coordinate sits in the middle of its list, so the whole list has to be
    // checked before the first move is sent.
    const Case cases[] = {
        {"order 1", {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}}, 1, kSplineMsgOrder},
        {"order 0", {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}}, 0, kSplineMsgOrder},
        {"order above count", {{0, 0, 1}, {1, 1, 1}}, 3, kSplineMsgCount},
        {"zero weight", {{0, 0, 1}, {1, 1, 0}, {2, 0, 1}}, 3, kSplineMsgWeight},
        {"negative weight", {{0, 0, 1}, {1, 1, -2}, {2, 0, 1}}, 3, kSplineMsgWeight},
        {"infinite weight", {{0, 0, 1}, {1, 1, INFINITY}, {2, 0, 1}}, 3, kSplineMsgWeight},
        {"point not a number", {{0, 0, 1}, {kNaN, 1, 1}, {2, 0, 1}}, 3, kSplineMsgPoint},
        {"point infinite", {{0, 0, 1}, {1, -INFINITY, 1}, {2, 0, 1}}, 3, kSplineMsgPoint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplineListCls list;
        Fill(list, c.pts, c.order);
        RecordingSink sink;
        const char* message = nullptr;
        EXPECT_EQ(1, Follow(list, sink, &message));
        // EXPECT_STREQ accepts a null pointer, so a message that was never set fails the case
        // instead of crashing.
        EXPECT_STREQ(c.message, message);
        EXPECT_TRUE(sink.moves.empty());
    }
    // The table compares each constant with itself and can't notice changed wording, so two of the
    // texts are pinned here as literals.
    EXPECT_STREQ("Spline move number of control points must be at least equal to the order", kSplineMsgCount);
    EXPECT_STREQ("Spline move with negative or zero weight is not valid", kSplineMsgWeight);

    // An empty list does nothing.
    SplineListCls empty;
    RecordingSink sink;
    const char* message = "untouched";
    // This list also has order 0, which is refused for a list with points, so emptiness must be
    // tested before the order.
    EXPECT_EQ(0, Follow(empty, sink, &message));
    EXPECT_EQ(nullptr, message);
    EXPECT_TRUE(sink.moves.empty());
}

TEST(NurbsEvaluate, FailingMoveEndsTheCurveWithItsCode)
{
    SplineListCls list;
    Fill(list, kCubicS, 4);
    RecordingSink sink;
    sink.failAt = 3;
    sink.failCode = 9;
    const char* message = "untouched";
    // The sink's own code comes back, not the 1 of a refused curve, and the message is null
    // because no spline rule was broken.
    EXPECT_EQ(9, Follow(list, sink, &message));
    // The failing third move is recorded as well; nothing may follow it.
    EXPECT_EQ(3u, sink.moves.size());
    EXPECT_EQ(nullptr, message);
}

TEST(NurbsEvaluate, FollowsTheModalPlaneUnitsAndCentreMode)
{
    ModalStateCls modal;
    modal.plane = 2;          // ZX: the curve's x is Z, its y is X
    modal.units = 1;          // inches
    modal.arcCentreMode = 0;  // absolute centres
    SplineListCls list;
    Fill(list, kQuarterCircle, 3);
    RecordingSink sink;
    BiarcEmitterCls emitter(&sink, modal);
    ASSERT_EQ(0, list.Evaluate(emitter, nullptr));
    ASSERT_FALSE(sink.moves.empty());
    for (const Move& m : sink.moves) {
        // Y is not part of the ZX plane and must stay unset, so that the move does not command it.
        EXPECT_TRUE(std::isnan(m.target.y));
        ASSERT_TRUE(m.arc);
        // Centre at the origin (within a micron), radius 1 mm, in inches.
        EXPECT_NEAR(0.0, m.words.z, 0.001 / 25.4);
        EXPECT_NEAR(0.0, m.words.x, 0.001 / 25.4);
        EXPECT_TRUE(std::isnan(m.words.y));
        EXPECT_NEAR(1.0 / 25.4, std::hypot(m.target.z, m.target.x), 0.001 / 25.4);
    }
    EXPECT_NEAR(0.0, sink.moves.back().target.z, 1e-12);
    // The curve ends at (0, 1) in millimetres: its x becomes Z = 0 and its y becomes X = 1/25.4,
    // about 0.0394 inch.
    EXPECT_NEAR(1.0 / 25.4, sink.moves.back().target.x, 1e-12);
}

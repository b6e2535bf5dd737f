#include "interp/Nurbs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "interp/InterpState.h"

namespace Interpreter
{

const char* const kSplineMsgOrder = "Spline move order is not valid";
const char* const kSplineMsgCount = "Spline move number of control points must be at least equal to the order";
const char* const kSplineMsgWeight = "Spline move with negative or zero weight is not valid";
const char* const kSplineMsgPoint = "Spline move control point is not valid";
const char* const kSplineMsgBiarc = "Spline move cannot be joined by arcs";

namespace
{

constexpr double kTwoPi = 6.283185307179586476925;
// A piece whose end lies this close to the line of its tangent (|2c| of the
// arc construction, about eight times the arc's sagitta) is a line.
constexpr double kLineTest = 1e-6;
// Points closer than this (mm, relative beyond 1 mm from the origin, where
// rounding grows with the coordinates) are one point.
constexpr double kSamePoint = 1e-12;
// Tangents whose dot product is within this of 1 are equal.
constexpr double kEqualTangents = 1e-12;
// Parameter step of the tangent's difference quotient.
constexpr double kTangentStep = 1e-5;
// Arcs of a smaller radius (mm) go as their chords: the arc move refuses
// radii below 1e-4 mm, and the chord of such an arc lies within twice its
// radius of it.
constexpr double kSmallestArcRadius = 1e-3;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Vector3 XY(double x, double y)
{
    return Vector3(x, y, 0.0);
}

bool Finite2(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

double Dot2(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y;
}

double Cross2(const Vector3& a, const Vector3& b)
{
    return a.x * b.y - a.y * b.x;
}

double Length2(const Vector3& v)
{
    return std::hypot(v.x, v.y);
}

double Distance2(const Vector3& a, const Vector3& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool SamePoint(const Vector3& a, const Vector3& b)
{
    const double scale = std::max({1.0, std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y)});
    return Distance2(a, b) <= kSamePoint * scale;
}

Vector3 Unit2(const Vector3& v)
{
    double x = v.x, y = v.y;
    Normalize2(&x, &y);
    return XY(x, y);
}

// The two in-plane axes (0 X, 1 Y, 2 Z) of plane 0 XY, 1 YZ, 2 ZX.
void PlaneAxes(int plane, int* first, int* second)
{
    switch (plane) {
    case 1: *first = 1; *second = 2; break;
    case 2: *first = 2; *second = 0; break;
    default: *first = 0; *second = 1; break;
    }
}

// An unset weight counts as the ordinary weight 1.
double WeightOf(double w)
{
    return std::isnan(w) ? 1.0 : w;
}

// Angle in [0, 2 pi).
double WrapAngle(double a)
{
    a = std::fmod(a, kTwoPi);
    if (a < 0.0)
        a += kTwoPi;
    return a;
}

// How far the piece has turned at point q (0 at its start), measured in its
// own direction of travel.
double TravelAngle(const BiarcPieceRec& p, const Vector3& q)
{
    const double a0 = std::atan2(p.start.y - p.centre.y, p.start.x - p.centre.x);
    const double a1 = std::atan2(q.y - p.centre.y, q.x - p.centre.x);
    return WrapAngle(p.clockwise ? a0 - a1 : a1 - a0);
}

}  // namespace

void Normalize2(double* x, double* y)
{
    if (x == nullptr || y == nullptr)
        return;
    const double len = std::hypot(*x, *y);
    if (len != 0.0 && std::isfinite(len)) {
        *x /= len;
        *y /= len;
    }
}

// ---------------------------------------------------------------------------
// Biarc geometry

bool MakeBiarcPiece(const Vector3& s, const Vector3& e, const Vector3& t, BiarcPieceRec* out)
{
    if (out == nullptr || !Finite2(s) || !Finite2(e) || !Finite2(t))
        return false;
    BiarcPieceRec p;
    p.start = XY(s.x, s.y);
    p.end = XY(e.x, e.y);
    p.tangent = Unit2(t);
    p.line = true;

    // c is the distance of e from the tangent's line times the chord's
    // length; the arc's centre lies on the normal of the tangent at s, at
    // the signed radius rho (positive: to the right, clockwise).
    const double dx = e.x - s.x, dy = e.y - s.y;
    const double c = p.tangent.x * dy - p.tangent.y * dx;
    if (std::fabs(2.0 * c) > kLineTest) {
        const double rho = -(dx * dx + dy * dy) / (2.0 * c);
        const Vector3 centre = XY(s.x + rho * p.tangent.y, s.y - rho * p.tangent.x);
        // An arc too flat to place its centre is its chord.
        if (Finite2(centre) && std::isfinite(rho)) {
            p.line = false;
            p.centre = centre;
            p.radius = std::fabs(rho);
            p.clockwise = rho > 0.0;
            p.sweep = TravelAngle(p, p.end);
        }
    }
    *out = p;
    return true;
}

int ComputeBiarc(const Vector3& p1, const Vector3& t1, const Vector3& p2, const Vector3& t2, double ratio,
                 BiarcPieceRec pieces[2], int* count)
{
    if (pieces == nullptr || count == nullptr)
        return 1;
    if (!Finite2(p1) || !Finite2(p2) || !Finite2(t1) || !Finite2(t2) || !std::isfinite(ratio) || ratio <= 0.0)
        return 1;
    const Vector3 a1 = Unit2(t1);
    const Vector3 a2 = Unit2(t2);
    const Vector3 v = XY(p1.x - p2.x, p1.y - p2.y);
    const Vector3 d = XY(p2.x - p1.x, p2.y - p1.y);
    const double vv = Dot2(v, v);

    // One point: a line of (nearly) no length keeps the position exact.
    if (SamePoint(p1, p2)) {
        if (!MakeBiarcPiece(p1, p2, a1, &pieces[0]))
            return 1;
        pieces[0].line = true;
        *count = 1;
        return 0;
    }

    const bool unitTangents = Length2(a1) > 0.0 && Length2(a2) > 0.0;
    const bool equalTangents = unitTangents && 1.0 - Dot2(a1, a2) <= kEqualTangents;
    // A straight stretch: both points on the common tangent, p2 ahead.
    if (equalTangents && std::fabs(2.0 * Cross2(a1, d)) <= kLineTest && Dot2(a1, d) > 0.0) {
        if (!MakeBiarcPiece(p1, p2, a1, &pieces[0]))
            return 1;
        pieces[0].line = true;
        *count = 1;
        return 0;
    }

    // The lengths beta (second piece) and alpha = ratio * beta (first piece)
    // of the tangent legs solve a beta^2 + u beta + |v|^2 = 0. With equal
    // tangents a is 0 and the equation is linear; the roots are taken in the
    // cancellation-free form so that nearly equal tangents stay accurate.
    const double u = 2.0 * (v.x * (ratio * a1.x + a2.x) + v.y * (ratio * a1.y + a2.y));
    const double a = equalTangents ? 0.0 : 2.0 * ratio * (Dot2(a1, a2) - 1.0);
    const double disc = u * u - 4.0 * a * vv;
    if (!(disc >= 0.0) || !std::isfinite(disc))
        return 1;
    const double root = std::sqrt(disc);
    const double q = -0.5 * (u + (u >= 0.0 ? root : -root));
    double roots[2];
    int rootCount = 0;
    if (a != 0.0 && q != 0.0)
        roots[rootCount++] = q / a;
    if (q != 0.0)
        roots[rootCount++] = vv / q;
    if (rootCount == 0)
        return 1;
    if (rootCount == 2 && roots[0] > 0.0 && roots[1] > 0.0)
        return 1;
    double beta = roots[0];
    for (int i = 1; i < rootCount; ++i)
        beta = std::max(beta, roots[i]);
    const double alpha = ratio * beta;
    if (!(beta > 0.0) || !std::isfinite(beta) || !(alpha > 0.0) || !std::isfinite(alpha))
        return 1;

    const double sum = alpha + beta;
    const Vector3 joint = XY((beta * (p1.x + alpha * a1.x) + alpha * (p2.x - beta * a2.x)) / sum,
                             (beta * (p1.y + alpha * a1.y) + alpha * (p2.y - beta * a2.y)) / sum);
    const Vector3 jointTangent = Unit2(XY(p2.x - beta * a2.x - joint.x, p2.y - beta * a2.y - joint.y));
    if (!MakeBiarcPiece(p1, joint, a1, &pieces[0]) || !MakeBiarcPiece(joint, p2, jointTangent, &pieces[1]))
        return 1;
    *count = 2;
    return 0;
}

// ---------------------------------------------------------------------------
// Emission

BiarcEmitterCls::BiarcEmitterCls(BiarcSinkCls* sinkIn, int planeIn, bool inchIn, bool incrementalCentreIn)
    : sink(sinkIn), plane(planeIn < 0 ? -planeIn : planeIn), inch(inchIn), incrementalCentre(incrementalCentreIn)
{
    if (plane > 2)
        plane = 0;
}

BiarcEmitterCls::BiarcEmitterCls(BiarcSinkCls* sinkIn, const ModalStateCls& modal)
    : BiarcEmitterCls(sinkIn, modal.plane, modal.units == 1, modal.arcCentreMode != 0)
{
}

Position9 BiarcEmitterCls::Target(const Vector3& point) const
{
    int first = 0, second = 1;
    PlaneAxes(plane, &first, &second);
    Position9 target;
    target.SetUnset();
    target.AxisRef(first) = ToProgram(point.x);
    target.AxisRef(second) = ToProgram(point.y);
    return target;
}

int BiarcEmitterCls::EmitPiece(const BiarcPieceRec& piece)
{
    if (sink == nullptr)
        return 0;
    const Position9 target = Target(piece.end);
    if (piece.line || !(piece.radius >= kSmallestArcRadius)) {
        const int rc = sink->MoveLine(target);
        sinkFailed = rc != 0;
        return rc;
    }
    int first = 0, second = 1;
    PlaneAxes(plane, &first, &second);
    const Vector3 words = incrementalCentre
                              ? XY(piece.centre.x - piece.start.x, piece.centre.y - piece.start.y)
                              : piece.centre;
    Vector3 ijk;
    ijk.SetUnset();
    ijk.AxisRef(first) = ToProgram(words.x);
    ijk.AxisRef(second) = ToProgram(words.y);
    const int rc = sink->MoveArc(target, ijk, piece.clockwise, 1);
    sinkFailed = rc != 0;
    return rc;
}

int BiarcEmitterCls::ArcTo(const Vector3& s, const Vector3& e, const Vector3& t)
{
    BiarcPieceRec piece;
    if (!MakeBiarcPiece(s, e, t, &piece))
        return 1;
    return EmitPiece(piece);
}

int BiarcEmitterCls::Biarc(const Vector3& p1, const Vector3& t1, const Vector3& p2, const Vector3& t2,
                           double ratio)
{
    sinkFailed = false;
    BiarcPieceRec pieces[2];
    int count = 0;
    const int rc = ComputeBiarc(p1, t1, p2, t2, ratio, pieces, &count);
    if (rc != 0)
        return rc;
    for (int i = 0; i < count; ++i) {
        const int code = EmitPiece(pieces[i]);
        if (code != 0)
            return code;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Control points and curve evaluation

void SplineListCls::Reset()
{
    points.clear();
    order = 0;
    start.SetUnset();
}

SplinePointRec& SplineListCls::AddSplinePoint()
{
    points.emplace_back();
    return points.back();
}

bool SplineListCls::TakeFirst(SplinePointRec* out)
{
    if (points.empty())
        return false;
    if (out != nullptr)
        *out = points.front();
    points.pop_front();
    return true;
}

std::vector<double> SplineListCls::MakeKnots() const
{
    const int n = GetCount();
    const int k = order;
    std::vector<double> knots;
    if (n <= 0 || k < 1 || k > n)
        return knots;
    knots.resize(static_cast<size_t>(n) + static_cast<size_t>(k));
    for (int i = 0; i < n + k; ++i) {
        if (i < k)
            knots[static_cast<size_t>(i)] = 0.0;
        else if (i > n - 1)
            knots[static_cast<size_t>(i)] = n - k + 1;
        else
            knots[static_cast<size_t>(i)] = i - k + 1;
    }
    return knots;
}

double SplineListCls::GetParamEnd() const
{
    const int n = GetCount();
    if (n <= 0 || order < 1 || order > n)
        return 0.0;
    return n - order + 1;
}

bool SplineListCls::BasisWindow(const std::vector<double>& knots, double t, int* first,
                                std::vector<double>& values) const
{
    const int n = GetCount();
    const int k = order;
    values.clear();
    *first = 0;
    if (n <= 0 || k < 1 || k > n || knots.size() != static_cast<size_t>(n) + static_cast<size_t>(k))
        return false;
    const int m = n + k;
    // Degree-0 functions are 1 on the closed span [knots[i], knots[i + 1]];
    // the spans holding t are lo .. hi.
    const int j1 = static_cast<int>(std::lower_bound(knots.begin(), knots.end(), t) - knots.begin());
    const int j2 = static_cast<int>(std::upper_bound(knots.begin(), knots.end(), t) - knots.begin());
    const int lo = std::max(0, j1 - 1);
    const int hi = std::min(m - 2, j2 - 1);
    if (lo > hi)
        return true;
    // Order j functions that may be non-zero reach back j - 1 indices.
    const int base = std::max(0, lo - k + 1);
    const int width = hi - base + 1;
    values.assign(static_cast<size_t>(width), 0.0);
    for (int w = 0; w < width; ++w) {
        const int i = base + w;
        values[static_cast<size_t>(w)] = (knots[i] <= t && t <= knots[i + 1]) ? 1.0 : 0.0;
    }
    // Raise the order one step at a time (a term over a zero knot span
    // counts as 0); ascending w reads values[w + 1] before it is replaced.
    for (int j = 2; j <= k; ++j) {
        for (int w = 0; w < width; ++w) {
            const int i = base + w;
            if (i > m - 1 - j) {
                values[static_cast<size_t>(w)] = 0.0;
                continue;
            }
            double result = 0.0;
            const double d1 = knots[i + j - 1] - knots[i];
            if (d1 != 0.0)
                result += (t - knots[i]) / d1 * values[static_cast<size_t>(w)];
            const double d2 = knots[i + j] - knots[i + 1];
            const double next = (w + 1 < width) ? values[static_cast<size_t>(w + 1)] : 0.0;
            if (d2 != 0.0)
                result += (knots[i + j] - t) / d2 * next;
            values[static_cast<size_t>(w)] = result;
        }
    }
    *first = base;
    return true;
}

bool SplineListCls::WeightedSums(const std::vector<double>& knots, double t, double* sx, double* sy,
                                 double* sw) const
{
    int first = 0;
    std::vector<double> values;
    if (!BasisWindow(knots, t, &first, values))
        return false;
    double x = 0.0, y = 0.0, w = 0.0;
    const int n = GetCount();
    for (size_t j = 0; j < values.size(); ++j) {
        const int i = first + static_cast<int>(j);
        if (i >= n || values[j] == 0.0)
            continue;
        const SplinePointRec& p = points[static_cast<size_t>(i)];
        const double nw = values[j] * WeightOf(p.w);
        x += nw * p.x;
        y += nw * p.y;
        w += nw;
    }
    *sx = x;
    *sy = y;
    *sw = w;
    return true;
}

Vector3 SplineListCls::SplinePoint(const std::vector<double>& knots, double t) const
{
    if (points.empty())
        return XY(0.0, 0.0);
    const Vector3 unset(kNaN, kNaN, kNaN);
    if (std::isnan(t))
        return unset;
    t = std::min(std::max(t, 0.0), GetParamEnd());
    double sx = 0.0, sy = 0.0, sw = 0.0;
    if (!WeightedSums(knots, t, &sx, &sy, &sw) || sw == 0.0 || !std::isfinite(sw))
        return unset;
    const Vector3 result = XY(sx / sw, sy / sw);
    return Finite2(result) ? result : unset;
}

double SplineListCls::SplineWeightSum(const std::vector<double>& knots, double t) const
{
    if (points.empty())
        return 0.0;
    if (std::isnan(t))
        return kNaN;
    t = std::min(std::max(t, 0.0), GetParamEnd());
    double sx = 0.0, sy = 0.0, sw = 0.0;
    if (!WeightedSums(knots, t, &sx, &sy, &sw))
        return kNaN;
    return sw;
}

Vector3 SplineListCls::SplineTangent(const std::vector<double>& knots, double t) const
{
    const double t1 = std::max(t - kTangentStep, 0.0);
    const double t2 = std::min(t + kTangentStep, GetParamEnd());
    if (!(t2 > t1))
        return XY(0.0, 0.0);
    const Vector3 c1 = SplinePoint(knots, t1);
    const Vector3 c2 = SplinePoint(knots, t2);
    // A difference within rounding of the same point has no direction.
    if (SamePoint(c1, c2))
        return XY(0.0, 0.0);
    return Unit2(XY((c2.x - c1.x) / (t2 - t1), (c2.y - c1.y) / (t2 - t1)));
}

int SplineListCls::Evaluate(BiarcEmitterCls& emitter, const char** message) const
{
    const char* dummy = nullptr;
    const char** msg = message != nullptr ? message : &dummy;
    *msg = nullptr;
    if (points.empty())
        return 0;
    const int n = GetCount();
    if (order < 2) {
        *msg = kSplineMsgOrder;
        return 1;
    }
    if (order > n) {
        *msg = kSplineMsgCount;
        return 1;
    }
    for (const SplinePointRec& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            *msg = kSplineMsgPoint;
            return 1;
        }
        if (!std::isnan(p.w) && (!(p.w > 0.0) || !std::isfinite(p.w))) {
            *msg = kSplineMsgWeight;
            return 1;
        }
    }
    const std::vector<double> knots = MakeKnots();
    const double end = GetParamEnd();

    // 4n equal parameter intervals (n is bounded by the list, so is the loop).
    const long long samples = 4LL * n;
    Vector3 at = SplinePoint(knots, 0.0);
    Vector3 ua = SplineTangent(knots, 0.0);
    for (long long i = 1; i <= samples; ++i) {
        const double tb = (i == samples) ? end : static_cast<double>(i) * end / static_cast<double>(samples);
        const Vector3 pb = SplinePoint(knots, tb);
        const Vector3 ub = SplineTangent(knots, tb);
        if (!Finite2(at) || !Finite2(pb)) {
            *msg = kSplineMsgWeight;
            return 1;
        }
        // Where the curve stands still there is nothing to move.
        if (!SamePoint(at, pb)) {
            const int rc = emitter.Biarc(at, ua, pb, ub, 1.0);
            if (rc != 0) {
                if (rc == 1 && !emitter.SinkFailed())
                    *msg = kSplineMsgBiarc;
                return rc;
            }
            at = pb;
        }
        ua = ub;
    }
    return 0;
}

}  // namespace Interpreter

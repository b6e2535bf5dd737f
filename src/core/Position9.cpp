/*
 * Implements per-axis operations on nine-axis values: filling, unset handling, comparison,
 * arithmetic, measurement and unit conversion. The named members and axis[] share storage through
 * a union, so loops over axis[] and code using x, y, z work on the same doubles. Set-state
 * decisions go through IsSet or std::isnan, while plain arithmetic lets an unset axis spread as
 * NaN into its result. Most static forms copy an operand and run the in-place method on the copy,
 * leaving their inputs unchanged.
 */
#include "core/Position9.h"

#include "core/IntConvert.h"

#include <cfloat>
#include <cmath>

// Target of AxisRef for an index outside 0..8.
double Position9::badIndexDummy = 0.0;

namespace
{
bool IsSet(double v)
{
    return Position9::IsSetValue(v);
}

// The negated <= makes a NaN element fail, since a comparison with NaN is false; writing it as >
// tol would let unset axes pass as zero or one.
bool AllWithin(const double* v, int count, double target, double tol)
{
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(v[i] - target) <= tol))
            return false;
    return true;
}

// Reads three consecutive doubles, so callers pass the start of a group: axis, axis + 3 or axis +
// 6. One unset member makes the result NaN.
double GroupLength(const double* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
} // namespace

// The constructor zeroes all nine axes, so A B C U V W come out as 0, which counts as set, not as
// unset.
Position9 Position9::FromXYZ(double px, double py, double pz)
{
    Position9 r;
    r.x = px;
    r.y = py;
    r.z = pz;
    return r;
}

Position9 Position9::FromValues(double px, double py, double pz, double pa, double pb, double pc,
                                double pu, double pv, double pw)
{
    Position9 r;
    r.SetValues(px, py, pz, pa, pb, pc, pu, pv, pw);
    return r;
}

void Position9::SetValues(double px, double py, double pz, double pa, double pb, double pc,
                          double pu, double pv, double pw)
{
    x = px; y = py; z = pz;
    a = pa; b = pb; c = pc;
    u = pu; v = pv; w = pw;
}

// Reads nine elements without a null check, unlike CopyRaw. Each int32 fits a double exactly, so
// no value is rounded.
Position9 Position9::FromInts(const int32_t* src)
{
    Position9 r;
    for (int i = 0; i < 9; ++i)
        r.axis[i] = src[i];
    return r;
}

Position9 Position9::FromShorts(const int16_t* src)
{
    Position9 r;
    for (int i = 0; i < 9; ++i)
        r.axis[i] = src[i];
    return r;
}

void Position9::Copy(const Position9* src)
{
    if (src != nullptr)
        *this = *src;
}

void Position9::CopyTo(Position9* dst) const
{
    if (dst != nullptr)
        *dst = *this;
}

void Position9::CopyRaw(const double* src)
{
    if (src == nullptr)
        return;
    for (int i = 0; i < 9; ++i)
        axis[i] = src[i];
}

void Position9::SetUnset()
{
    for (double& d : axis)
        d = kUnset;
}

void Position9::SetZero()
{
    for (double& d : axis)
        d = 0.0;
}

void Position9::SetOne()
{
    for (double& d : axis)
        d = 1.0;
}

// Starting point for a maximum search: from -DBL_MAX, Max with 3 and then 7 leaves 7. An axis that
// is unset in each point keeps -DBL_MAX until ClearExtremes turns it into 0.
void Position9::SetLowest()
{
    for (double& d : axis)
        d = -DBL_MAX;
}

void Position9::SetHighest()
{
    for (double& d : axis)
        d = DBL_MAX;
}

// Infinities are cleared along with the sentinels, but an unset axis stays unset because both
// comparisons are false for NaN.
void Position9::ClearExtremes()
{
    for (double& d : axis)
        if (d < -kExtremeLimit || d > kExtremeLimit)
            d = 0.0;
}

void Position9::ToInts(int32_t* out) const
{
    for (int i = 0; i < 9; ++i)
        out[i] = TruncToInt32(axis[i]);
}

// With p = 0 the index covers all nine axes; with another p only i = 0..2 is valid and the result
// comes from X Y Z. For p = 1, i = 2 gives k = 6 % 3 = 0, so X; for p = -1, i = 0 gives k = 2, so
// Z.
double Position9::PlaneComponent(int p, int i) const
{
    if (p == 0)
        return GetAxis(i);
    const int k = (i + p + 3) % 3;
    // The remainder keeps the sign of its left operand, so p below -3 can give a negative k: p =
    // -5, i = 0 gives -2. The test must come before axis[k] is read.
    if (i < 0 || i > 2 || k < 0)
        return 0.0;
    return axis[k];
}

// Rotates X Y Z cyclically: p = 1 turns (10, 20, 30) into (20, 30, 10), and p = -1 turns it back.
void Position9::PermuteXYZ(int p)
{
    if (p == 0)
        return;
    // Results are collected here first, because writing straight into axis would overwrite values
    // that later steps still read.
    double shifted[3];
    for (int i = 0; i < 3; ++i) {
        const int k = (i + p + 3) % 3;
        // A negative k, possible only for p below -3, yields 0 for that axis instead of reading
        // before the array.
        shifted[i] = k >= 0 ? axis[k] : 0.0;
    }
    for (int i = 0; i < 3; ++i)
        axis[i] = shifted[i];
}

void Position9::MergeSet(const Position9* src)
{
    if (src == nullptr)
        return;
    for (int i = 0; i < 9; ++i)
        if (IsSet(src->axis[i]))
            axis[i] = src->axis[i];
}

// Whatever src holds is taken, even when it is not set either, so an infinite axis here can become
// NaN or another infinity.
void Position9::FillUnset(const Position9* src)
{
    if (src == nullptr)
        return;
    for (int i = 0; i < 9; ++i)
        if (!IsSet(axis[i]))
            axis[i] = src->axis[i];
}

void Position9::MaskUnset(const Position9* src)
{
    if (src == nullptr)
        return;
    for (int i = 0; i < 9; ++i)
        if (!IsSet(src->axis[i]))
            axis[i] = kUnset;
}

// Where neither operand is set, the second one's value is passed on as it is, which may be an
// infinity rather than kUnset.
Position9 Position9::Coalesce(const Position9& first, const Position9& second)
{
    Position9 r;
    for (int i = 0; i < 9; ++i)
        r.axis[i] = IsSet(first.axis[i]) ? first.axis[i] : second.axis[i];
    return r;
}

namespace
{
// Per axis: whenSet(value) where the axis is set, otherwise whenUnset.
template <typename F>
Position9 MapSet(const Position9& p, F whenSet, double whenUnset)
{
    // The set test covers infinities too, so they are replaced by whenUnset just like NaN.
    Position9 r;
    for (int i = 0; i < 9; ++i)
        r.axis[i] = IsSet(p.axis[i]) ? whenSet(p.axis[i]) : whenUnset;
    return r;
}

// Per axis: src where the mask's axis set-state equals wantSet, else other.
Position9 Select(const Position9& src, const Position9& mask, bool wantSet, double other)
{
    // Only the mask decides; src is copied without a test, so an unset src axis stays unset in the
    // result even when other is 0 or 1.
    Position9 r;
    for (int i = 0; i < 9; ++i)
        r.axis[i] = IsSet(mask.axis[i]) == wantSet ? src.axis[i] : other;
    return r;
}
} // namespace

Position9 Position9::UnsetToZero() const
{
    return MapSet(*this, [](double d) { return d; }, 0.0);
}

Position9 Position9::UnsetToOne() const
{
    return MapSet(*this, [](double d) { return d; }, 1.0);
}

Position9 Position9::UnsetMask() const
{
    return MapSet(*this, [](double) { return 0.0; }, kUnset);
}

Position9 Position9::UnsetMaskOne() const
{
    return MapSet(*this, [](double) { return 1.0; }, kUnset);
}

Position9 Position9::SetMask() const
{
    return MapSet(*this, [](double) { return 1.0; }, 0.0);
}

Position9 Position9::SelectSet(const Position9& src, const Position9& mask) { return Select(src, mask, true, 0.0); }
Position9 Position9::SelectSetOrOne(const Position9& src, const Position9& mask) { return Select(src, mask, true, 1.0); }
Position9 Position9::SelectSetOrUnset(const Position9& src, const Position9& mask) { return Select(src, mask, true, kUnset); }
Position9 Position9::SelectUnset(const Position9& src, const Position9& mask) { return Select(src, mask, false, 0.0); }
Position9 Position9::SelectUnsetOrOne(const Position9& src, const Position9& mask) { return Select(src, mask, false, 1.0); }
Position9 Position9::SelectUnsetOrUnset(const Position9& src, const Position9& mask) { return Select(src, mask, false, kUnset); }

bool Position9::IsAllSet() const
{
    for (double d : axis)
        if (!IsSet(d))
            return false;
    return true;
}

bool Position9::IsAnySet() const
{
    for (double d : axis)
        if (IsSet(d))
            return true;
    return false;
}

// Not the opposite of IsAnySet: a value with nine infinite axes has no set axis, yet it is not all
// unset, because this tests for NaN alone.
bool Position9::IsAllUnset() const
{
    for (double d : axis)
        if (!std::isnan(d))
            return false;
    return true;
}

bool Position9::IsAnyUnset() const
{
    for (double d : axis)
        if (std::isnan(d))
            return true;
    return false;
}

// An unset or infinite axis makes these tests false, because AllWithin rejects it.
bool Position9::IsZero() const { return AllWithin(axis, 9, 0.0, kZeroTolerance); }
bool Position9::IsZeroXYZ() const { return AllWithin(axis, 3, 0.0, kZeroTolerance); }
bool Position9::IsZeroABC() const { return AllWithin(axis + 3, 3, 0.0, kZeroTolerance); }
bool Position9::IsZeroUVW() const { return AllWithin(axis + 6, 3, 0.0, kZeroTolerance); }
bool Position9::IsOne() const { return AllWithin(axis, 9, 1.0, kZeroTolerance); }

// The tolerance is so small that ordinary values must match exactly: 1.0 and the next double
// differ by about 2.2e-16, far above 1e-100.
bool Position9::IsEqual(const Position9& other) const
{
    return IsEqualTol(other, kEqualTolerance);
}

bool Position9::IsEqualTol(const Position9& other, double tol) const
{
    for (int i = 0; i < 9; ++i) {
        // Pairs with no set value are skipped before the subtraction, which would give NaN and
        // fail. NaN against an infinity therefore also counts as equal.
        if (!IsSet(axis[i]) && !IsSet(other.axis[i]))
            continue;
        if (!(std::fabs(axis[i] - other.axis[i]) <= tol))
            return false;
    }
    return true;
}

bool Position9::IsEqualTolPerAxis(const Position9& other, const Position9& tol) const
{
    for (int i = 0; i < 9; ++i) {
        if (!IsSet(axis[i]) && !IsSet(other.axis[i]))
            continue;
        // A NaN tolerance fails its axis unless both sides are not set, so an unset tolerance does
        // not mean that the axis is ignored.
        if (!(std::fabs(axis[i] - other.axis[i]) <= tol.axis[i]))
            return false;
    }
    return true;
}

// An axis unset on either side becomes unset here. Each step reads only its own axis, so passing
// the object itself as other works.
void Position9::Add(const Position9& other) { for (int i = 0; i < 9; ++i) axis[i] += other.axis[i]; }
void Position9::Subtract(const Position9& other) { for (int i = 0; i < 9; ++i) axis[i] -= other.axis[i]; }
void Position9::Multiply(const Position9& other) { for (int i = 0; i < 9; ++i) axis[i] *= other.axis[i]; }
void Position9::Divide(const Position9& other) { for (int i = 0; i < 9; ++i) axis[i] /= other.axis[i]; }
// The scalar forms touch all nine axes, angular ones included; the XYZ forms below change three
// and leave the other six alone.
void Position9::AddScalar(double s) { for (double& d : axis) d += s; }
void Position9::SubtractScalar(double s) { for (double& d : axis) d -= s; }
void Position9::Scale(double s) { for (double& d : axis) d *= s; }
void Position9::DivideScalar(double s) { for (double& d : axis) d /= s; }
void Position9::AddXYZ(const Vector3& vec) { x += vec.x; y += vec.y; z += vec.z; }
void Position9::SubtractXYZ(const Vector3& vec) { x -= vec.x; y -= vec.y; z -= vec.z; }
void Position9::MultiplyXYZ(const Vector3& vec) { x *= vec.x; y *= vec.y; z *= vec.z; }
void Position9::DivideXYZ(const Vector3& vec) { x /= vec.x; y /= vec.y; z /= vec.z; }

Position9 Position9::Sum(const Position9& p, const Position9& q) { Position9 r = p; r.Add(q); return r; }
Position9 Position9::Difference(const Position9& p, const Position9& q) { Position9 r = p; r.Subtract(q); return r; }
Position9 Position9::Product(const Position9& p, const Position9& q) { Position9 r = p; r.Multiply(q); return r; }
Position9 Position9::Quotient(const Position9& p, const Position9& q) { Position9 r = p; r.Divide(q); return r; }
Position9 Position9::SumScalar(const Position9& p, double s) { Position9 r = p; r.AddScalar(s); return r; }
Position9 Position9::DifferenceScalar(const Position9& p, double s) { Position9 r = p; r.SubtractScalar(s); return r; }
Position9 Position9::Scaled(const Position9& p, double s) { Position9 r = p; r.Scale(s); return r; }
Position9 Position9::Divided(const Position9& p, double s) { Position9 r = p; r.DivideScalar(s); return r; }
Position9 Position9::SumXYZ(const Position9& p, const Vector3& vec) { Position9 r = p; r.AddXYZ(vec); return r; }
Position9 Position9::DifferenceXYZ(const Position9& p, const Vector3& vec) { Position9 r = p; r.SubtractXYZ(vec); return r; }
Position9 Position9::ProductXYZ(const Position9& p, const Vector3& vec) { Position9 r = p; r.MultiplyXYZ(vec); return r; }
Position9 Position9::QuotientXYZ(const Position9& p, const Vector3& vec) { Position9 r = p; r.DivideXYZ(vec); return r; }

// fmin returns the other operand when one is NaN, so an unset axis takes the other side's value
// and stays unset only if both are.
void Position9::Min(const Position9& other)
{
    for (int i = 0; i < 9; ++i)
        axis[i] = std::fmin(axis[i], other.axis[i]);
}

void Position9::Max(const Position9& other)
{
    for (int i = 0; i < 9; ++i)
        axis[i] = std::fmax(axis[i], other.axis[i]);
}

Position9& Position9::Abs()
{
    for (double& d : axis)
        d = std::fabs(d);
    return *this;
}

Position9& Position9::Negate()
{
    // Skipping NaN keeps its sign bit, and so the kUnset bit pattern, unchanged.
    for (double& d : axis)
        if (!std::isnan(d))
            d = -d;
    return *this;
}

// An axis of 0 becomes an infinity, which no longer counts as set although IsAnyUnset does not
// report it.
Position9& Position9::Reciprocal()
{
    for (double& d : axis)
        d = 1.0 / d;
    return *this;
}

Position9& Position9::Sign()
{
    for (double& d : axis)
        d = d > 0.0 ? 1.0 : (d < 0.0 ? -1.0 : 0.0);
    return *this;
}

// fmax drops a NaN start value as soon as a later axis holds a number. Linear and angular axes are
// compared as bare numbers.
double Position9::MaxComponent() const
{
    double r = axis[0];
    for (int i = 1; i < 9; ++i)
        r = std::fmax(r, axis[i]);
    return r;
}

double Position9::MinComponent() const
{
    double r = axis[0];
    for (int i = 1; i < 9; ++i)
        r = std::fmin(r, axis[i]);
    return r;
}

// One unset axis makes the whole length NaN, and squares overflow early: an axis of 1e155 already
// gives infinity.
double Position9::Length() const
{
    double sum = 0.0;
    for (double d : axis)
        sum += d * d;
    return std::sqrt(sum);
}

double Position9::LengthXYZ() const { return GroupLength(axis); }
double Position9::LengthABC() const { return GroupLength(axis + 3); }
double Position9::LengthUVW() const { return GroupLength(axis + 6); }

// Axes unset on both sides still subtract to NaN, so two values that IsEqual accepts can have a
// NaN distance.
double Position9::Distance(const Position9& other) const
{
    return Difference(*this, other).Length();
}

double Position9::DistanceXY(const Position9& other) const
{
    const double dx = x - other.x, dy = y - other.y;
    return std::sqrt(dx * dx + dy * dy);
}

Vector3 Position9::DirectionXYZ() const
{
    return GetXYZ().Normalized();
}

// t is not clamped: from 10 to 20, t = 0.25 gives 12.5 and t = 1.5 gives 25. An axis unset in
// either end is unset in the result, even at t = 0.
Position9 Position9::Lerp(const Position9& p, const Position9& q, double t)
{
    Position9 r;
    for (int i = 0; i < 9; ++i)
        r.axis[i] = (1.0 - t) * p.axis[i] + t * q.axis[i];
    return r;
}

namespace
{
// Linear axes X Y Z U V W; A B C are angular and never converted.
constexpr bool kLinearAxis[9] = {true, true, true, false, false, false, true, true, true};
} // namespace

// With flag set, X = 50.8 becomes 2 while A = 90 stays 90; without it the copy is returned as it
// was. Unset axes stay unset through the division.
Position9 Position9::ToInch(const Position9& src, bool flag)
{
    Position9 r = src;
    if (flag)
        for (int i = 0; i < 9; ++i)
            if (kLinearAxis[i])
                r.axis[i] /= kInchToMM;
    return r;
}

Position9 Position9::ToMM(const Position9& src, bool flag)
{
    Position9 r = src;
    if (flag)
        for (int i = 0; i < 9; ++i)
            if (kLinearAxis[i])
                r.axis[i] *= kInchToMM;
    return r;
}

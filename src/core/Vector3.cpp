/*
 * Implements three-component vector arithmetic in which a NaN component marks a value that was not
 * given. The merging and masking methods test each component with IsSetValue, while the arithmetic
 * makes no such test and lets NaN spread into its results. Plane-local access goes through
 * ShiftIndex and then GetAxis, so one cyclic shift serves the three working planes. The free
 * functions at the end handle plain 2D rotation and direction angles. Apart from the shared dummy
 * double behind out-of-range indices, the code keeps no state between calls.
 */
#include "core/Vector3.h"

#include <cmath>

#include "core/IntConvert.h"

namespace
{
// Target of AxisRef for an index outside 0..2.
double gVectorDummy = 0.0;

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalfPi = 4.71238898038469;

// Adding 3 keeps the sum non-negative for shifts down to -3, since % keeps the sign of its left
// operand in C++. For p = 1, i = 2 gives 6 % 3 = 0, so the normal of the YZ plane is X. With p = 0
// the index passes through unwrapped, so an i outside 0..2 still ends at the dummy in GetAxis.
int ShiftIndex(int p, int i)
{
    return p == 0 ? i : (i + p + 3) % 3;
}
} // namespace

Vector3 Vector3::FromArray(const double* src)
{
    return Vector3(src[0], src[1], src[2]);
}

Vector3 Vector3::FromFloats(const float* src)
{
    return Vector3(src[0], src[1], src[2]);
}

Vector3 Vector3::FromInts(const int32_t* src)
{
    return Vector3(src[0], src[1], src[2]);
}

void Vector3::Copy(const Vector3* src)
{
    if (src != nullptr)
        *this = *src;
}

void Vector3::CopyTo(Vector3* dst) const
{
    if (dst != nullptr)
        *dst = *this;
}

void Vector3::ToInts(int32_t* out) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = TruncToInt32(comp[i]);
}

double& Vector3::AxisRef(int i)
{
    if (i >= 0 && i < 3)
        return comp[i];
    return gVectorDummy;
}

double Vector3::GetAxis(int i) const
{
    if (i >= 0 && i < 3)
        return comp[i];
    return gVectorDummy;
}

// Overlays a partial update: (1, 2, 3) merged with (unset, 5, unset) becomes (1, 5, 3). An
// infinity in src is skipped too, because IsSetValue refuses it.
void Vector3::MergeSet(const Vector3* src)
{
    if (src == nullptr)
        return;
    for (int i = 0; i < 3; ++i)
        if (IsSetValue(src->comp[i]))
            comp[i] = src->comp[i];
}

// The component taken from other is not tested, so the result stays unset where both vectors are
// unset.
Vector3 Vector3::Coalesce(const Vector3& other) const
{
    Vector3 r;
    for (int i = 0; i < 3; ++i)
        r.comp[i] = IsSetValue(comp[i]) ? comp[i] : other.comp[i];
    return r;
}

Vector3 Vector3::UnsetToZero() const
{
    Vector3 r;
    for (int i = 0; i < 3; ++i)
        r.comp[i] = IsSetValue(comp[i]) ? comp[i] : 0.0;
    return r;
}

Vector3 Vector3::UnsetToOne() const
{
    Vector3 r;
    for (int i = 0; i < 3; ++i)
        r.comp[i] = IsSetValue(comp[i]) ? comp[i] : 1.0;
    return r;
}

// NaN survives addition, so adding this mask to a vector keeps the values where this one is set
// and unsets the rest.
Vector3 Vector3::UnsetMask() const
{
    Vector3 r;
    for (int i = 0; i < 3; ++i)
        r.comp[i] = IsSetValue(comp[i]) ? 0.0 : kUnset;
    return r;
}

// The multiplicative counterpart of UnsetMask: a factor of 1 keeps a value and a NaN factor unsets
// it.
Vector3 Vector3::UnsetMaskOne() const
{
    Vector3 r;
    for (int i = 0; i < 3; ++i)
        r.comp[i] = IsSetValue(comp[i]) ? 1.0 : kUnset;
    return r;
}

Vector3 Vector3::SetMask() const
{
    Vector3 r;
    for (int i = 0; i < 3; ++i)
        r.comp[i] = IsSetValue(comp[i]) ? 1.0 : 0.0;
    return r;
}

bool Vector3::IsAllSet() const
{
    return IsSetValue(x) && IsSetValue(y) && IsSetValue(z);
}

bool Vector3::IsAnySet() const
{
    return IsSetValue(x) || IsSetValue(y) || IsSetValue(z);
}

bool Vector3::IsZero() const
{
    // The comparison is negated on purpose: a NaN fails <=, so an unset component makes the answer
    // false. Writing it as fabs(c) > kZeroTolerance would let NaN pass as zero.
    for (double c : comp)
        if (!(std::fabs(c) <= kZeroTolerance))
            return false;
    return true;
}

bool Vector3::IsOne() const
{
    for (double c : comp)
        if (!(std::fabs(c - 1.0) <= kZeroTolerance))
            return false;
    return true;
}

// Near 1.0 neighbouring doubles lie about 2e-16 apart, so with a tolerance of 1e-100 this amounts
// to exact equality for ordinary coordinates. Use IsEqualTol for computed values.
bool Vector3::IsEqual(const Vector3& other) const
{
    return IsEqualTol(other, kEqualTolerance);
}

bool Vector3::IsEqualTol(const Vector3& other, double tol) const
{
    for (int i = 0; i < 3; ++i)
        if (!(tol >= std::fabs(comp[i] - other.comp[i])))
            return false;
    return true;
}

void Vector3::Add(const Vector3& v) { x += v.x; y += v.y; z += v.z; }
void Vector3::Subtract(const Vector3& v) { x -= v.x; y -= v.y; z -= v.z; }
void Vector3::MultiplyBy(const Vector3& v) { x *= v.x; y *= v.y; z *= v.z; }
// There is no test for a zero divisor; such a component becomes infinite or NaN and then counts as
// not set.
void Vector3::DivideBy(const Vector3& v) { x /= v.x; y /= v.y; z /= v.z; }
void Vector3::AddScalar(double s) { x += s; y += s; z += s; }
void Vector3::SubtractScalar(double s) { x -= s; y -= s; z -= s; }
void Vector3::Scale(double s) { x *= s; y *= s; z *= s; }
void Vector3::DivideScalar(double s) { x /= s; y /= s; z /= s; }

Vector3 Vector3::Plus(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Vector3::Minus(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Vector3::Times(const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
Vector3 Vector3::Over(const Vector3& a, const Vector3& b) { return Vector3(a.x / b.x, a.y / b.y, a.z / b.z); }
Vector3 Vector3::PlusScalar(const Vector3& v, double s) { return Vector3(v.x + s, v.y + s, v.z + s); }
Vector3 Vector3::MinusScalar(const Vector3& v, double s) { return Vector3(v.x - s, v.y - s, v.z - s); }
Vector3 Vector3::TimesScalar(const Vector3& v, double s) { return Vector3(v.x * s, v.y * s, v.z * s); }
Vector3 Vector3::OverScalar(const Vector3& v, double s) { return Vector3(v.x / s, v.y / s, v.z / s); }
Vector3 Vector3::ScalarPlus(double s, const Vector3& v) { return Vector3(s + v.x, s + v.y, s + v.z); }
Vector3 Vector3::Scaled(double s, const Vector3& v) { return Vector3(s * v.x, s * v.y, s * v.z); }

Vector3 Vector3::Abs() const
{
    return Vector3(std::fabs(x), std::fabs(y), std::fabs(z));
}

// Only NaN is ignored by fmax; an infinity takes part although IsSetValue refuses it.
double Vector3::MaxComponent() const
{
    return std::fmax(std::fmax(x, y), z);
}

double Vector3::MinComponent() const
{
    return std::fmin(std::fmin(x, y), z);
}

double Vector3::Length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

double Vector3::Distance(const Vector3& a, const Vector3& b)
{
    return Minus(a, b).Length();
}

double Vector3::Dot(const Vector3& v) const
{
    return x * v.x + y * v.y + z * v.z;
}

// Right-handed: X cross Y gives +Z, and swapping the operands flips the sign.
Vector3 Vector3::Cross(const Vector3& v) const
{
    return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
}

// The length is compared with exactly 0, not with kZeroTolerance, so a vector of length 1e-12 is
// still stretched to unit length. One unset component makes the length NaN and so unsets all
// three.
void Vector3::Normalize()
{
    const double len = Length();
    if (len != 0.0)
        DivideScalar(len);
}

Vector3 Vector3::Normalized() const
{
    Vector3 r = *this;
    r.Normalize();
    return r;
}

void Vector3::SetLength(double s)
{
    // Written as a negated test so that a NaN length is refused along with zero and negative ones.
    if (!(s > 0.0))
        return;
    const double len = Length();
    if (len == 0.0)
        return;
    Scale(s / len);
}

double Vector3::AngleTo(const Vector3& other) const
{
    const double den = Length() * other.Length();
    if (den == 0.0)
        return kUnset;
    // Rounding can push the quotient for parallel vectors slightly past 1 or -1, where acos would
    // return NaN, hence the clamp. The result lies in 0..pi and carries no turning direction.
    double cosine = Dot(other) / den;
    if (cosine > 1.0)
        cosine = 1.0;
    else if (cosine < -1.0)
        cosine = -1.0;
    return std::acos(cosine);
}

// Weighting both ends, rather than adding t * (b - a) to a, gives exactly b at t = 1 for finite
// input. Values of t outside 0..1 extrapolate.
Vector3 Vector3::Lerp(const Vector3& a, const Vector3& b, double t)
{
    return Vector3((1.0 - t) * a.x + t * b.x, (1.0 - t) * a.y + t * b.y, (1.0 - t) * a.z + t * b.z);
}

void Vector3::LerpInto(const Vector3& a, const Vector3& b, Vector3* out, double t)
{
    if (out != nullptr)
        *out = Lerp(a, b, t);
}

Vector3 Vector3::ToInch(bool flag) const
{
    return flag ? OverScalar(*this, kInchToMM) : *this;
}

Vector3 Vector3::ToMM(bool flag) const
{
    return flag ? TimesScalar(*this, kInchToMM) : *this;
}

double Vector3::PlaneComponent(int p, int i) const
{
    return GetAxis(ShiftIndex(p, i));
}

// With p = 1, (1, 2, 3) becomes (2, 3, 1); applying p = -1 to that restores (1, 2, 3).
Vector3 Vector3::Permuted(int p) const
{
    Vector3 r;
    for (int i = 0; i < 3; ++i)
        r.comp[i] = PlaneComponent(p, i);
    return r;
}

void Vector3::Permute(int p)
{
    *this = Permuted(p);
}

Vector3 Vector3::RotatedX(double angle) const
{
    const double c = std::cos(angle), s = std::sin(angle);
    return Vector3(x, c * y - s * z, s * y + c * z);
}

// The sine signs are mirrored compared with RotatedX and RotatedZ because a positive turn about Y
// carries +Z towards +X: a quarter turn takes (0, 0, 1) to (1, 0, 0).
Vector3 Vector3::RotatedY(double angle) const
{
    const double c = std::cos(angle), s = std::sin(angle);
    return Vector3(c * x + s * z, y, -s * x + c * z);
}

Vector3 Vector3::RotatedZ(double angle) const
{
    const double c = std::cos(angle), s = std::sin(angle);
    return Vector3(c * x - s * y, s * x + c * y, z);
}

// Axis-angle (Rodrigues) form: the cosine on the diagonal, the products of axis components times 1
// - cos, and the sine terms with opposite signs across the diagonal. For the axis (0, 0, 1) the
// upper block reduces to the same rotation as RotatedZ.
Matrix4 Vector3::RotationMatrix(double angle) const
{
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    // Matrix4 starts zeroed, so besides the 3x3 block only the corner element needs setting.
    Matrix4 r;
    r.At(0, 0) = c + x * x * t;
    r.At(0, 1) = x * y * t - z * s;
    r.At(0, 2) = x * z * t + y * s;
    r.At(1, 0) = x * y * t + z * s;
    r.At(1, 1) = c + y * y * t;
    r.At(1, 2) = y * z * t - x * s;
    r.At(2, 0) = x * z * t - y * s;
    r.At(2, 1) = y * z * t + x * s;
    r.At(2, 2) = c + z * z * t;
    r.At(3, 3) = 1.0;
    return r;
}

Vector3 Vector3::Transformed(const Matrix4& m) const
{
    return Vector3(m.At(0, 0) * x + m.At(0, 1) * y + m.At(0, 2) * z,
                   m.At(1, 0) * x + m.At(1, 1) * y + m.At(1, 2) * z,
                   m.At(2, 0) * x + m.At(2, 1) * y + m.At(2, 2) * z);
}

// Where the segment a -> b reaches z = level. Both ends at one height: the
// XY midpoint. An end exactly at the level: that end. Otherwise the point at
// t = (level - a.z) / (b.z - a.z) on the line (t is not limited to 0..1).
// The comparisons are exact; callers use out.x and out.y.
void Vector3::CrossingAtZ(const Vector3& a, const Vector3& b, Vector3* out, double level)
{
    if (out == nullptr)
        return;
    // This test must come first, as it keeps the divisor b.z - a.z below from being zero.
    if (a.z == b.z) {
        out->Set((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0);
    } else if (a.z == level) {
        out->Set(a.x, a.y, 0.0);
    } else if (b.z == level) {
        out->Set(b.x, b.y, 0.0);
    } else {
        // For a.z = 0, b.z = 10 and level = 2.5, t is 0.25, a quarter of the way from a to b. Here
        // out.z is the interpolated height, whereas the other branches store 0.
        const double t = (level - a.z) / (b.z - a.z);
        *out = Lerp(a, b, t);
    }
}

void Rotate2D(double* pt, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    // Both coordinates are saved first because pt[0] is overwritten before pt[1] is computed from
    // the old x.
    const double px = pt[0], py = pt[1];
    pt[0] = c * px - s * py;
    pt[1] = s * px + c * py;
}

namespace
{
// atan only covers -pi/2..pi/2, so the quadrant decides what is added: 2pi for x > 0 with y < 0,
// pi for x < 0. Thus (1, -1) gives -pi/4 + 2pi = 7pi/4 and (-1, -1) gives pi/4 + pi = 5pi/4.
template <typename T>
T AngleOfT(T x, T y, T pi, T twoPi, T halfPi, T threeHalfPi)
{
    // NaN fails each comparison below, so without this test a NaN x with y = 1 would come out as
    // pi/2.
    if (std::isnan(x) || std::isnan(y))
        return T(0);
    if (x > 0) {
        if (y > 0)
            return std::atan(y / x);
        if (y < 0)
            return std::atan(y / x) + twoPi;
        return T(0);
    }
    if (x < 0) {
        if (y != 0)
            return std::atan(y / x) + pi;
        return pi;
    }
    // From here on x is zero, so the axis angles are returned directly instead of dividing by x.
    if (y > 0)
        return halfPi;
    if (y < 0)
        return threeHalfPi;
    return T(0);
}
} // namespace

double AngleOf(double x, double y)
{
    return AngleOfT<double>(x, y, kPi, kTwoPi, kHalfPi, kThreeHalfPi);
}

double AngleOfPoint(const double* pt)
{
    return AngleOf(pt[0], pt[1]);
}

float AngleOfF(float x, float y)
{
    return AngleOfT<float>(x, y, static_cast<float>(kPi), static_cast<float>(kTwoPi),
                           static_cast<float>(kHalfPi), static_cast<float>(kThreeHalfPi));
}

#pragma once
// Three-component vector (an XYZ point or direction, one axis group of a
// Position9, an arc centre or normal) and the 4x4 rotation matrix.
//
// A component is "unset" when it holds the quiet NaN 0x7FF8000000000000 and
// "set" when its magnitude is at most the largest finite double, so NaN and
// both infinities are not set. "Zero" means |c| <= 1e-11, "one" means
// |c - 1| <= 1e-11 and "equal" means |a - b| <= 1e-100.
//
// Plane offset p: a cyclic shift of the components,
// result[i] = v[(i + p + 3) mod 3]. Working planes are 0 = XY, 1 = YZ,
// 2 = ZX; shifting by the plane number gives plane-local order (the two
// in-plane axes first, the normal last), shifting by its negation goes back.

#include <cfloat>
#include <cstdint>
#include <limits>

// Row-major 4x4 matrix; a rotation keeps the rotation in the upper 3x3 block,
// 0 in the fourth column of rows 0..2 and (0, 0, 0, 1) as the fourth row.
struct Matrix4
{
    double m[16];

    Matrix4() : m{} {}
    double& At(int row, int col) { return m[row * 4 + col]; }
    double At(int row, int col) const { return m[row * 4 + col]; }
};

struct Vector3
{
    union {
        double comp[3];
        struct {
            double x, y, z;
        };
    };

    // The value of an unset component.
    static constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
    static constexpr double kZeroTolerance = 1e-11;
    static constexpr double kEqualTolerance = 1e-100;
    static constexpr double kInchToMM = 25.4;

    static bool IsSetValue(double v) { return v <= DBL_MAX && v >= -DBL_MAX; }

    Vector3() : comp{0.0, 0.0, 0.0} {}
    Vector3(double vx, double vy, double vz) : comp{vx, vy, vz} {}

    // Construction, assignment and access.
    static Vector3 Zero() { return Vector3(0, 0, 0); }
    static Vector3 UnitX() { return Vector3(1, 0, 0); }
    static Vector3 UnitY() { return Vector3(0, 1, 0); }
    static Vector3 UnitZ() { return Vector3(0, 0, 1); }
    static Vector3 Make(double vx, double vy, double vz) { return Vector3(vx, vy, vz); }
    static Vector3 MakeF(float vx, float vy, float vz) { return Vector3(vx, vy, vz); }
    void Set(double vx, double vy, double vz) { x = vx; y = vy; z = vz; }
    static Vector3 FromArray(const double* src);   // three doubles
    static Vector3 FromFloats(const float* src);   // three floats
    static Vector3 FromInts(const int32_t* src);   // three int32
    void Assign(const Vector3& src) { *this = src; }
    void Copy(const Vector3* src);                 // nothing happens for null
    void CopyTo(Vector3* dst) const;               // nothing happens for null
    void SetX(double v) { x = v; }
    void SetY(double v) { y = v; }
    void SetZ(double v) { z = v; }
    void AddX(double v) { x += v; }
    void AddY(double v) { y += v; }
    void AddZ(double v) { z += v; }
    void SetZero() { Set(0, 0, 0); }
    void SetOne() { Set(1, 1, 1); }
    void SetUnset() { Set(kUnset, kUnset, kUnset); }
    void SetLowest() { Set(-DBL_MAX, -DBL_MAX, -DBL_MAX); }
    void SetHighest() { Set(DBL_MAX, DBL_MAX, DBL_MAX); }
    // Truncated toward zero; an unset component gives 0 and values beyond
    // the int32 range give its nearer end.
    void ToInts(int32_t* out) const;
    // Component i = 0..2; any other index reaches one shared dummy double.
    double& AxisRef(int i);
    // Component i = 0..2; any other index reads the shared dummy.
    double GetAxis(int i) const;

    // Set and unset handling.
    void MergeSet(const Vector3* src);             // nothing happens for null
    void MergeSet(const Vector3& src) { MergeSet(&src); }
    Vector3 Coalesce(const Vector3& other) const;  // this where set, else other
    Vector3 UnsetToZero() const;
    Vector3 UnsetToOne() const;
    Vector3 UnsetMask() const;                     // 0 where set, unset elsewhere
    Vector3 UnsetMaskOne() const;                  // 1 where set, unset elsewhere
    Vector3 SetMask() const;                       // 1 where set, 0 elsewhere
    bool IsAllSet() const;
    bool IsAnySet() const;
    static bool IsAllSet(const Vector3* v) { return v != nullptr && v->IsAllSet(); }
    static bool IsAnySet(const Vector3* v) { return v != nullptr && v->IsAnySet(); }
    bool IsZero() const;
    bool IsOne() const;
    // Unlike Position9, these fail as soon as a component is unset.
    bool IsEqual(const Vector3& other) const;
    bool IsNotEqual(const Vector3& other) const { return !IsEqual(other); }
    bool IsEqualTol(const Vector3& other, double tol) const;

    // Arithmetic, in place.
    void Add(const Vector3& v);
    void Subtract(const Vector3& v);
    void MultiplyBy(const Vector3& v);
    void DivideBy(const Vector3& v);
    void AddScalar(double s);
    void SubtractScalar(double s);
    void Scale(double s);
    void DivideScalar(double s);
    // New values.
    static Vector3 Plus(const Vector3& a, const Vector3& b);
    static Vector3 Minus(const Vector3& a, const Vector3& b);
    static Vector3 Times(const Vector3& a, const Vector3& b);
    static Vector3 Over(const Vector3& a, const Vector3& b);
    static Vector3 PlusScalar(const Vector3& v, double s);
    static Vector3 MinusScalar(const Vector3& v, double s);
    static Vector3 TimesScalar(const Vector3& v, double s);
    static Vector3 OverScalar(const Vector3& v, double s);
    static Vector3 ScalarPlus(double s, const Vector3& v);
    static Vector3 Scaled(double s, const Vector3& v);
    Vector3 Abs() const;
    double MaxComponent() const;                   // fmax: unset ignored unless all are
    double MinComponent() const;
    double Length() const;
    double Magnitude() const { return Length(); }
    static double Distance(const Vector3& a, const Vector3& b);
    double Dot(const Vector3& v) const;
    Vector3 Cross(const Vector3& v) const;
    void Normalize();                              // a zero vector stays zero
    Vector3 Normalized() const;
    void SetLength(double s);                      // nothing for s <= 0 or length 0
    double AngleTo(const Vector3& other) const;    // NaN for a zero-length operand
    static Vector3 Lerp(const Vector3& a, const Vector3& b, double t);
    static void LerpInto(const Vector3& a, const Vector3& b, Vector3* out, double t);
    Vector3 ToInch(bool flag) const;
    Vector3 ToMM(bool flag) const;
    void Permute(int p);
    Vector3 Permuted(int p) const;
    double PlaneComponent(int p, int i) const;

    // Rotations (angles in radians).
    Vector3 RotatedX(double angle) const;
    Vector3 RotatedY(double angle) const;
    Vector3 RotatedZ(double angle) const;
    // Rotation by angle about this vector as axis; the axis must already be
    // of unit length (it is not normalised here).
    Matrix4 RotationMatrix(double angle) const;
    // The upper 3x3 block of m times this vector.
    Vector3 Transformed(const Matrix4& m) const;

    // The point where the segment a -> b reaches z = level (see the .cpp).
    static void CrossingAtZ(const Vector3& a, const Vector3& b, Vector3* out, double level);
};

// Rotates the point (pt[0], pt[1]) by angle about the origin, in place.
void Rotate2D(double* pt, double angle);

// Direction angle of (x, y) in [0, 2pi); 0 for (0, 0) and for any NaN.
double AngleOf(double x, double y);
double AngleOfPoint(const double* pt);             // pt[0] = x, pt[1] = y
float AngleOfF(float x, float y);

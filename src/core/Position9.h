#pragma once
// Nine-axis value: one double per machine axis in the fixed order
// X Y Z A B C U V W (indices 0..8). Positions, offsets, deltas, directions,
// per-axis speeds and limits, scale factors and axis masks all use it.
//
// An axis may be unset (the quiet NaN 0x7FF8000000000000). An axis counts as
// set when its magnitude is at most the largest finite double, so NaN and
// both infinities are not set; IsAllUnset and IsAnyUnset test for NaN itself.
// "Zero" means |v| <= 1e-11, "one" |v - 1| <= 1e-11, "equal" |a - b| <= 1e-100.
// Linear axes (X Y Z U V W) are in millimetres; angular axes (A B C) keep
// their own unit and are never converted.
//
// The value is plain: nine doubles, copied freely, owning nothing.

#include <cstdint>

#include "core/Vector3.h"

struct Position9
{
    union {
        double axis[9];
        struct {
            double x, y, z, a, b, c, u, v, w;
        };
    };

    static constexpr double kUnset = Vector3::kUnset;
    // What AxisRef reaches for an index outside 0..8 (one shared double).
    static double badIndexDummy;
    static constexpr double kZeroTolerance = 1e-11;
    static constexpr double kEqualTolerance = 1e-100;
    static constexpr double kInchToMM = 25.4;
    // Axes beyond +-one tenth of the largest double are cleared by ClearExtremes.
    static constexpr double kExtremeLimit = 1.7976931348623158e307;

    static bool IsSetValue(double val) { return Vector3::IsSetValue(val); }

    // Construction and assignment.
    Position9() : axis{} {}
    static Position9 FromXYZ(double px, double py, double pz);
    static Position9 FromValues(double px, double py, double pz, double pa, double pb, double pc,
                                double pu, double pv, double pw);
    void SetValues(double px, double py, double pz, double pa, double pb, double pc,
                   double pu, double pv, double pw);
    static Position9 FromInts(const int32_t* src);     // nine int32
    static Position9 FromShorts(const int16_t* src);   // nine int16
    void Assign(const Position9& src) { *this = src; }
    static Position9 CopyConstruct(const Position9& src) { return src; }
    void Copy(const Position9* src);                   // nothing happens for null
    void CopyTo(Position9* dst) const;                 // nothing happens for null
    void CopyRaw(const double* src);                   // nine doubles; nothing for null
    void InitUnset() { SetUnset(); }
    void SetUnset();
    void SetZero();
    void SetOne();
    // Search sentinels: the most negative / most positive finite double on
    // every axis. ClearExtremes sets to 0 every axis beyond +-kExtremeLimit,
    // so axes that an extent search never reached read 0.
    void SetLowest();
    void SetHighest();
    void ClearExtremes();
    void SetX(double val) { x = val; }
    void SetY(double val) { y = val; }
    void SetZ(double val) { z = val; }
    void SetA(double val) { a = val; }
    void SetB(double val) { b = val; }
    void SetC(double val) { c = val; }
    void SetU(double val) { u = val; }
    void SetV(double val) { v = val; }
    void SetW(double val) { w = val; }
    void AddX(double val) { x += val; }
    void AddY(double val) { y += val; }
    void AddZ(double val) { z += val; }
    void AddA(double val) { a += val; }
    void AddB(double val) { b += val; }
    void AddC(double val) { c += val; }
    void AddU(double val) { u += val; }
    void AddV(double val) { v += val; }
    void AddW(double val) { w += val; }
    void SetXYZ(const Vector3& vec) { x = vec.x; y = vec.y; z = vec.z; }
    void SetABC(const Vector3& vec) { a = vec.x; b = vec.y; c = vec.z; }
    void SetUVW(const Vector3& vec) { u = vec.x; v = vec.y; w = vec.z; }
    Vector3 GetXYZ() const { return Vector3(x, y, z); }
    Vector3 GetABC() const { return Vector3(a, b, c); }
    Vector3 GetUVW() const { return Vector3(u, v, w); }
    // Each axis truncated toward zero; an unset axis gives 0 and values
    // beyond the int32 range give its nearer end.
    void ToInts(int32_t* out) const;

    // Per-axis access.
    // Axis i = 0..8; any other index reaches one shared dummy double, so a
    // write through a bad index changes no position.
    // Inline: the arc and conversion code index axes many times per move.
    double& AxisRef(int i) { return (unsigned)i < 9u ? axis[i] : badIndexDummy; }
    double GetAxis(int i) const { return (unsigned)i < 9u ? axis[i] : 0.0; }   // 0 for a bad index
    // p = 0: axis i (0..8); p != 0: axis (i + p + 3) mod 3 of XYZ; else 0.
    double PlaneComponent(int p, int i) const;
    // new[i] = old[(i + p + 3) mod 3] on X Y Z; the other six untouched.
    void PermuteXYZ(int p);

    // Set and unset handling (per axis). The pointer forms accept null and
    // then change nothing.
    void MergeSet(const Position9* src);              // take src where src is set
    void MergeSet(const Position9& src) { MergeSet(&src); }
    void FillUnset(const Position9* src);             // take src where this is not set
    void FillUnset(const Position9& src) { FillUnset(&src); }
    void MaskUnset(const Position9* src);             // unset where src is not set
    void MaskUnset(const Position9& src) { MaskUnset(&src); }
    static Position9 Coalesce(const Position9& first, const Position9& second);
    Position9 UnsetToZero() const;
    Position9 UnsetToOne() const;
    Position9 UnsetMask() const;                      // 0 where set, unset elsewhere
    Position9 UnsetMaskOne() const;                   // 1 where set, unset elsewhere
    Position9 SetMask() const;                        // 1 where set, 0 elsewhere
    // src where mask is set; elsewhere 0, 1 or unset.
    static Position9 SelectSet(const Position9& src, const Position9& mask);
    static Position9 SelectSetOrOne(const Position9& src, const Position9& mask);
    static Position9 SelectSetOrUnset(const Position9& src, const Position9& mask);
    // src where mask is not set; elsewhere 0, 1 or unset.
    static Position9 SelectUnset(const Position9& src, const Position9& mask);
    static Position9 SelectUnsetOrOne(const Position9& src, const Position9& mask);
    static Position9 SelectUnsetOrUnset(const Position9& src, const Position9& mask);

    // Predicates; the static forms report false for null.
    bool IsAllSet() const;
    bool IsAnySet() const;
    bool IsAllUnset() const;
    bool IsAnyUnset() const;
    static bool IsAllSet(const Position9* p) { return p != nullptr && p->IsAllSet(); }
    static bool IsAnySet(const Position9* p) { return p != nullptr && p->IsAnySet(); }
    static bool IsAllUnset(const Position9* p) { return p != nullptr && p->IsAllUnset(); }
    static bool IsAnyUnset(const Position9* p) { return p != nullptr && p->IsAnyUnset(); }
    bool IsZero() const;
    bool IsZeroXYZ() const;
    bool IsZeroABC() const;
    bool IsZeroUVW() const;
    bool IsOne() const;
    // Axes unset on both sides count as equal; an axis set on one side only
    // fails (the difference is NaN).
    bool IsEqual(const Position9& other) const;
    bool IsNotEqual(const Position9& other) const { return !IsEqual(other); }
    bool IsEqualTol(const Position9& other, double tol) const;
    bool IsEqualTolPerAxis(const Position9& other, const Position9& tol) const;

    // Arithmetic. In-place forms change this value; the static forms return
    // a new one. Division has no guard against 0 (IEEE results).
    void Add(const Position9& other);
    static Position9 Sum(const Position9& p, const Position9& q);
    void AddScalar(double s);
    static Position9 SumScalar(const Position9& p, double s);
    void AddXYZ(const Vector3& vec);
    static Position9 SumXYZ(const Position9& p, const Vector3& vec);
    void Subtract(const Position9& other);
    static Position9 Difference(const Position9& p, const Position9& q);
    void SubtractScalar(double s);
    static Position9 DifferenceScalar(const Position9& p, double s);
    void SubtractXYZ(const Vector3& vec);
    static Position9 DifferenceXYZ(const Position9& p, const Vector3& vec);
    void Multiply(const Position9& other);
    static Position9 Product(const Position9& p, const Position9& q);
    void Scale(double s);
    static Position9 Scaled(const Position9& p, double s);
    void MultiplyXYZ(const Vector3& vec);
    static Position9 ProductXYZ(const Position9& p, const Vector3& vec);
    void Divide(const Position9& other);
    static Position9 Quotient(const Position9& p, const Position9& q);
    void DivideScalar(double s);
    static Position9 Divided(const Position9& p, double s);
    void DivideXYZ(const Vector3& vec);
    static Position9 QuotientXYZ(const Position9& p, const Vector3& vec);
    void Min(const Position9& other);
    void Max(const Position9& other);
    Position9& Abs();
    Position9& Negate();                              // an unset axis stays unset
    Position9& Reciprocal();
    Position9& Sign();                                // +1, -1, or 0 (also for unset)
    double MaxComponent() const;                      // fmax: unset ignored unless all are
    double MinComponent() const;
    double Length() const;
    double LengthXYZ() const;
    double LengthABC() const;
    double LengthUVW() const;
    double Distance(const Position9& other) const;
    double DistanceXY(const Position9& other) const;
    Vector3 DirectionXYZ() const;                     // zero vector when X Y Z have length 0
    static Position9 Lerp(const Position9& p, const Position9& q, double t);
    // Copy of src; with flag, X Y Z U V W divided (ToInch) or multiplied
    // (ToMM) by 25.4; A B C left alone.
    static Position9 ToInch(const Position9& src, bool flag);
    static Position9 ToMM(const Position9& src, bool flag);
};

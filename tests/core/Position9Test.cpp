/*
 * Checks a value type of nine doubles, one per machine axis, in which NaN marks an axis that is
 * not set. Each test builds its own objects, mostly from a shared 1 to 9 sequence or by changing
 * single axes, calls one group of operations and compares the result as a whole. Those comparisons
 * lean on IsEqual, which treats unset on both sides as equal, so the equality test underpins the
 * merge, mask and selection tests. Where the exact bit pattern matters, raw bits or memcmp are
 * used instead.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/Position9.h"

namespace
{
const double kNaN = Position9::kUnset;
const double kInf = std::numeric_limits<double>::infinity();

// Copies the representation with memcpy, which is well defined where a pointer cast would not be.
// NaN compares unequal even to itself, so a check for one exact NaN has to compare bits.
uint64_t Bits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Nine different values, none of them 0 or unset, so an axis that is swapped, dropped or cleared
// shows up in a comparison, and dividing by the sequence is possible.
Position9 Seq()
{
    return Position9::FromValues(1, 2, 3, 4, 5, 6, 7, 8, 9);
}
} // namespace

TEST(Position9, IsAPlainValueOfNineDoublesStartingAtZero)
{
    static_assert(std::is_trivially_copyable<Position9>::value, "copied as plain memory");
    // Other tests here run memcmp over the axis array, and a padding byte or an extra member would
    // also break code that takes the object as nine doubles in a row.
    static_assert(sizeof(Position9) == 9 * sizeof(double), "nine doubles, nothing else");
    Position9 p;
    EXPECT_TRUE(p.IsZero());
    EXPECT_TRUE(p.IsAllSet());
    // Named axes and indices reach the same storage, in X Y Z A B C U V W order.
    p = Seq();
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.c, 6);
    EXPECT_EQ(p.w, 9);
    EXPECT_EQ(p.GetAxis(7), p.v);
}

TEST(Position9, UnsetIsTheQuietNaNPattern)
{
    Position9 p;
    p.SetUnset();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Bits(p.GetAxis(i)), 0x7FF8000000000000ULL) << i;
}

TEST(Position9, SetAndUnsetClassification)
{
    struct Case {
        double value;
        bool set;
        bool nan;
    };
    // Infinities are neither set nor unset (the unset tests look for NaN).
    const Case cases[] = {
        {0.0, true, false},   {-0.0, true, false}, {1e308, true, false},
        {DBL_MAX, true, false}, {-DBL_MAX, true, false}, {kInf, false, false},
        {-kInf, false, false}, {kNaN, false, true},
    };
    for (const Case& c : cases) {
        Position9 p;
        // Y alone takes the value and the other eight axes stay 0, so IsAnySet holds whatever the
        // value is. Filling all nine axes below removes that help: with infinity, both IsAnySet
        // and IsAllUnset are false.
        p.SetY(c.value);
        EXPECT_EQ(p.IsAllSet(), c.set) << c.value;
        EXPECT_TRUE(p.IsAnySet()) << c.value;
        EXPECT_EQ(p.IsAnyUnset(), c.nan) << c.value;
        Position9 all;
        for (int i = 0; i < 9; ++i)
            all.AxisRef(i) = c.value;
        EXPECT_EQ(all.IsAnySet(), c.set) << c.value;
        EXPECT_EQ(all.IsAllUnset(), c.nan) << c.value;
    }
}

TEST(Position9, PointerFormsAcceptNull)
{
    Position9 p = Seq();
    p.Copy(nullptr);
    p.MergeSet(nullptr);
    p.FillUnset(nullptr);
    p.MaskUnset(nullptr);
    p.CopyRaw(nullptr);
    p.CopyTo(nullptr);
    // One check after all the calls is enough, since each of them must leave the object as it was.
    // The static queries answer false for null, even IsAllUnset, so a false there does not mean
    // that some axis is set.
    EXPECT_TRUE(p.IsEqual(Seq()));
    EXPECT_FALSE(Position9::IsAllSet(nullptr));
    EXPECT_FALSE(Position9::IsAnySet(nullptr));
    EXPECT_FALSE(Position9::IsAllUnset(nullptr));
    EXPECT_FALSE(Position9::IsAnyUnset(nullptr));
    EXPECT_TRUE(Position9::IsAllSet(&p));
}

TEST(Position9, EqualityTolerances)
{
    struct Case {
        double a, b;
        bool equal;
    };
    const Case cases[] = {
        {0.0, 1e-101, true},   // within 1e-100
        {0.0, 1e-99, false},
        {kNaN, kNaN, true},    // unset on both sides
        {kNaN, 0.0, false},    // set on one side only
        {5.0, kNaN, false},
        {-3.0, -3.0, true},
    };
    for (const Case& c : cases) {
        Position9 p, q;
        p.SetU(c.a);
        q.SetU(c.b);
        EXPECT_EQ(p.IsEqual(q), c.equal) << c.a << " vs " << c.b;
        // The two answers must stay opposite for NaN too; a plain != on the doubles would call two
        // unset axes different.
        EXPECT_EQ(p.IsNotEqual(q), !c.equal) << c.a << " vs " << c.b;
    }
    Position9 none, none2;
    none.SetUnset();
    none2.SetUnset();
    EXPECT_TRUE(none.IsEqual(none2));

    const Position9 p = Seq();
    Position9 q = Seq();
    // 3 + 0.01 is rounded, so the difference is not exactly 0.01. The tolerances 0.009 and 0.011
    // lie clearly on either side of it.
    q.AddZ(0.01);
    EXPECT_FALSE(p.IsEqualTol(q, 0.009));
    EXPECT_TRUE(p.IsEqualTol(q, 0.011));
    Position9 tol;
    // A tolerance of 1 on the other axes leaves Z to decide: its difference of about 0.01 fails
    // against 0.001 and passes against 0.02.
    tol.SetOne();
    tol.SetZ(0.001);
    EXPECT_FALSE(p.IsEqualTolPerAxis(q, tol));
    tol.SetZ(0.02);
    EXPECT_TRUE(p.IsEqualTolPerAxis(q, tol));
}

TEST(Position9, ZeroAndOneTolerances)
{
    struct Case {
        double v;
        bool zero;
        bool one;
    };
    // 1e-11 itself still counts as zero and 2e-11 does not. Around one the sum is rounded, so
    // 0.9e-11 keeps the case clear of the limit.
    const Case cases[] = {
        {0.0, true, false}, {1e-11, true, false}, {-1e-11, true, false}, {2e-11, false, false},
        {1.0, false, true}, {1.0 + 0.9e-11, false, true}, {1.0 - 2e-11, false, false},
        {kNaN, false, false},
    };
    for (const Case& c : cases) {
        Position9 z;
        z.SetB(c.v);
        EXPECT_EQ(z.IsZero(), c.zero) << c.v;
        EXPECT_EQ(z.IsZeroABC(), c.zero) << c.v;
        EXPECT_TRUE(z.IsZeroXYZ());
        Position9 o;
        o.SetOne();
        o.SetB(c.v);
        EXPECT_EQ(o.IsOne(), c.one) << c.v;
    }
}

TEST(Position9, MergeFillAndMask)
{
    Position9 target = Seq();
    Position9 none;
    none.SetUnset();
    target.MergeSet(none);
    EXPECT_TRUE(target.IsEqual(Seq()));

    Position9 src;
    src.SetUnset();
    src.SetX(10);
    src.SetW(-1);
    target.MergeSet(src);
    EXPECT_TRUE(target.IsEqual(Position9::FromValues(10, 2, 3, 4, 5, 6, 7, 8, -1)));

    // FillUnset never overwrites a set axis, including one that holds 0.
    Position9 partial;
    partial.SetUnset();
    partial.SetY(0.0);
    partial.FillUnset(Seq());
    EXPECT_TRUE(partial.IsEqual(Position9::FromValues(1, 0, 3, 4, 5, 6, 7, 8, 9)));

    Position9 masked = Seq();
    // Only which axes src has set matters here, not their values: X stays 1 although src holds 10
    // there, and the axes src leaves unset become unset.
    masked.MaskUnset(src);
    EXPECT_TRUE(masked.IsAnySet());
    EXPECT_EQ(masked.x, 1);
    EXPECT_EQ(masked.w, 9);
    EXPECT_TRUE(std::isnan(masked.y));
    EXPECT_TRUE(std::isnan(masked.v));
}

TEST(Position9, UnsetDerivedValuesAndSelections)
{
    Position9 p = Seq();
    p.SetY(kNaN);
    p.SetV(kNaN);
    // Negative values make the source of each result visible: a negative number came from here, a
    // positive one from p or from a filler of 1.
    const Position9 fallback = Position9::FromValues(-1, -2, -3, -4, -5, -6, -7, -8, -9);

    EXPECT_TRUE(Position9::Coalesce(p, fallback).IsEqual(Position9::FromValues(1, -2, 3, 4, 5, 6, 7, -8, 9)));
    EXPECT_TRUE(p.UnsetToZero().IsEqual(Position9::FromValues(1, 0, 3, 4, 5, 6, 7, 0, 9)));
    EXPECT_TRUE(p.UnsetToOne().IsEqual(Position9::FromValues(1, 1, 3, 4, 5, 6, 7, 1, 9)));
    EXPECT_TRUE(p.SetMask().IsEqual(Position9::FromValues(1, 0, 1, 1, 1, 1, 1, 0, 1)));
    EXPECT_TRUE(p.UnsetMask().IsEqual(Position9::FromValues(0, kNaN, 0, 0, 0, 0, 0, kNaN, 0)));
    EXPECT_TRUE(p.UnsetMaskOne().IsEqual(Position9::FromValues(1, kNaN, 1, 1, 1, 1, 1, kNaN, 1)));

    // Selections by the mask p (Y and V not set).
    const Position9 s = fallback;
    EXPECT_TRUE(Position9::SelectSet(s, p).IsEqual(Position9::FromValues(-1, 0, -3, -4, -5, -6, -7, 0, -9)));
    EXPECT_TRUE(Position9::SelectSetOrOne(s, p).IsEqual(Position9::FromValues(-1, 1, -3, -4, -5, -6, -7, 1, -9)));
    EXPECT_TRUE(Position9::SelectSetOrUnset(s, p).IsEqual(Position9::FromValues(-1, kNaN, -3, -4, -5, -6, -7, kNaN, -9)));
    EXPECT_TRUE(Position9::SelectUnset(s, p).IsEqual(Position9::FromValues(0, -2, 0, 0, 0, 0, 0, -8, 0)));
    EXPECT_TRUE(Position9::SelectUnsetOrOne(s, p).IsEqual(Position9::FromValues(1, -2, 1, 1, 1, 1, 1, -8, 1)));
    EXPECT_TRUE(Position9::SelectUnsetOrUnset(s, p).IsEqual(Position9::FromValues(kNaN, -2, kNaN, kNaN, kNaN, kNaN, kNaN, -8, kNaN)));
}

TEST(Position9, ExtentSearchSentinels)
{
    Position9 ext;
    // Starting at -DBL_MAX lets the first set value win on each axis. Unset axes of a and b are
    // ignored, so X goes from the sentinel to 5 and then to 7.
    ext.SetLowest();
    Position9 a;
    a.SetUnset();
    a.SetX(5);
    a.SetZ(1e300);
    Position9 b;
    b.SetUnset();
    b.SetX(7);
    b.SetA(1e308);
    ext.Max(a);
    ext.Max(b);
    // Axes no position reached keep the sentinel ...
    EXPECT_EQ(ext.y, -DBL_MAX);
    ext.ClearExtremes();
    // ... and read 0 once cleared; 1e300 stays, 1e308 is beyond the limit.
    EXPECT_TRUE(ext.IsEqual(Position9::FromValues(7, 0, 1e300, 0, 0, 0, 0, 0, 0)));

    Position9 low;
    low.SetHighest();
    // About a tenth of DBL_MAX, and it survives, so the clearing limit is not below it. Y still
    // holds the DBL_MAX sentinel and becomes 0.
    low.SetX(1.7976931348623158e307);
    low.ClearExtremes();
    EXPECT_EQ(low.x, 1.7976931348623158e307);
    EXPECT_EQ(low.y, 0.0);
}

TEST(Position9, InchConversionLeavesAngularAxesAlone)
{
    const Position9 p = Position9::FromValues(25.4, 50.8, -25.4, 90, 45, 1, 254, 0, 2.54);
    // With the flag false the values must come back bit for bit, with no scaling and therefore no
    // rounding.
    EXPECT_EQ(std::memcmp(Position9::ToInch(p, false).axis, p.axis, sizeof p.axis), 0);
    const Position9 inch = Position9::ToInch(p, true);
    // X, Y, Z, U, V and W are divided by 25.4 (254 becomes 10), while A, B and C keep 90, 45 and
    // 1. The tolerance absorbs the rounding of the division.
    EXPECT_TRUE(inch.IsEqualTol(Position9::FromValues(1, 2, -1, 90, 45, 1, 10, 0, 0.1), 1e-12));
    EXPECT_TRUE(Position9::ToMM(inch, true).IsEqualTol(p, 1e-12));
    EXPECT_EQ(std::memcmp(Position9::ToMM(p, false).axis, p.axis, sizeof p.axis), 0);
}

TEST(Position9, BadAxisIndexReachesOneDummy)
{
    Position9 p = Seq();
    Position9 q = Seq();
    double& d1 = p.AxisRef(9);
    double& d2 = q.AxisRef(-1);
    EXPECT_EQ(&d1, &d2);
    // The write lands in storage shared by both objects and changes neither. GetAxis still returns
    // 0 for a bad index afterwards, so the 123 left there is not read back.
    d1 = 123.0;
    EXPECT_TRUE(p.IsEqual(Seq()));
    EXPECT_TRUE(q.IsEqual(Seq()));
    EXPECT_EQ(p.GetAxis(9), 0.0);
    EXPECT_EQ(p.GetAxis(-1), 0.0);
    p.AxisRef(8) = -9;
    EXPECT_EQ(p.w, -9);
}

TEST(Position9, DirectionSignAndNegate)
{
    Position9 p = Position9::FromValues(0, 0, 0, 5, 6, 7, 8, 9, 10);
    // A zero XYZ length gives the zero vector instead of a division 0/0, and the non-zero rotary
    // and UVW axes do not count.
    EXPECT_TRUE(p.DirectionXYZ().IsEqual(Vector3::Zero()));
    p.SetXYZ(Vector3(3, 0, 4));
    EXPECT_TRUE(p.DirectionXYZ().IsEqualTol(Vector3(0.6, 0, 0.8), 1e-15));

    // Sign uses no tolerance, so 1e-300 gives 1. An unset axis becomes 0 and is therefore set
    // afterwards; infinities give 1 or -1.
    Position9 s = Position9::FromValues(-2, 0, 3, kNaN, -0.0, 1e-300, -kInf, kInf, 1);
    s.Sign();
    EXPECT_TRUE(s.IsEqual(Position9::FromValues(-1, 0, 1, 0, 0, 1, -1, 1, 1)));

    Position9 n = Position9::FromValues(1, -2, kNaN, 0, 0, 0, 0, 0, 0);
    n.Negate();
    EXPECT_EQ(n.x, -1);
    EXPECT_EQ(n.y, 2);
    // Flipping the sign of a NaN would set its top bit and change the unset pattern, so an unset
    // axis has to come through negation with its bits untouched.
    EXPECT_EQ(Bits(n.z), 0x7FF8000000000000ULL);
}

TEST(Position9, PlaneShiftAndPermutation)
{
    const Position9 p = Seq();
    // YZ plane (offset 1): (y, z, x); ZX plane (offset 2): (z, x, y).
    EXPECT_EQ(p.PlaneComponent(1, 0), 2);
    EXPECT_EQ(p.PlaneComponent(1, 2), 1);
    EXPECT_EQ(p.PlaneComponent(2, 0), 3);
    // Negative offsets wrap around within XYZ: -1 from X reaches Z, the same as offset 2. With
    // offset 0 the later axes can be read as well, so index 7 gives V.
    EXPECT_EQ(p.PlaneComponent(-1, 0), 3);
    EXPECT_EQ(p.PlaneComponent(0, 7), 8);
    EXPECT_EQ(p.PlaneComponent(1, 5), 0);   // outside the XYZ group
    EXPECT_EQ(p.PlaneComponent(0, 9), 0);

    for (int plane = -2; plane <= 2; ++plane) {
        Position9 q = p;
        q.PermuteXYZ(plane);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(q.GetAxis(i), p.PlaneComponent(plane, i));
        // Shifting by the opposite offset undoes the first shift, because the two add up to zero
        // within the group of three.
        q.PermuteXYZ(-plane);
        EXPECT_TRUE(q.IsEqual(p)) << plane;
    }
}

TEST(Position9, ArithmeticAndMeasures)
{
    const Position9 p = Seq();
    EXPECT_TRUE(Position9::Sum(p, p).IsEqual(Position9::Scaled(p, 2)));
    EXPECT_TRUE(Position9::Difference(p, p).IsZero());
    EXPECT_TRUE(Position9::Quotient(p, p).IsOne());
    EXPECT_TRUE(Position9::SumXYZ(p, Vector3(1, 1, 1)).IsEqual(Position9::FromValues(2, 3, 4, 4, 5, 6, 7, 8, 9)));
    EXPECT_TRUE(Position9::ProductXYZ(p, Vector3(2, 0, -1)).IsEqual(Position9::FromValues(2, 0, -3, 4, 5, 6, 7, 8, 9)));
    EXPECT_TRUE(Position9::Lerp(Position9(), p, 0.5).IsEqual(Position9::Scaled(p, 0.5)));
    Position9 r = Position9::FromValues(0, 2, 4, 1, 1, 1, 1, 1, 1);
    r.Reciprocal();
    // Reciprocal has no guard for zero: the axis becomes infinite, which counts as neither set nor
    // unset.
    EXPECT_TRUE(std::isinf(r.x));
    EXPECT_EQ(r.z, 0.25);

    EXPECT_EQ(Position9::FromXYZ(3, 4, 0).LengthXYZ(), 5);
    EXPECT_EQ(Position9::FromValues(0, 0, 0, 2, 0, 0, 0, 0, 0).LengthABC(), 2);
    EXPECT_EQ(Position9::FromValues(1, 1, 1, 1, 1, 1, 1, 1, 1).Length(), 3);
    // Z differs by 100 and must not enter the result; X and Y alone give the 3-4-5 triangle.
    EXPECT_EQ(Position9::FromXYZ(3, 4, 100).DistanceXY(Position9()), 5);
    EXPECT_EQ(Position9::FromXYZ(0, 0, 2).Distance(Position9()), 2);

    // fmax/fmin semantics: unset axes are ignored unless all are unset.
    Position9 m;
    m.SetUnset();
    EXPECT_TRUE(std::isnan(m.MaxComponent()));
    m.SetB(-3);
    m.SetV(4);
    EXPECT_EQ(m.MaxComponent(), 4);
    EXPECT_EQ(m.MinComponent(), -3);
}

TEST(Position9, IntegerConversions)
{
    const int32_t ints[9] = {1, -2, 3, -4, 5, -6, 7, -8, 2147483647};
    const int16_t shorts[9] = {-32768, 0, 1, 2, 3, 4, 5, 6, 32767};
    EXPECT_EQ(Position9::FromInts(ints).w, 2147483647.0);
    EXPECT_EQ(Position9::FromShorts(shorts).x, -32768.0);

    // Fractions are cut toward zero, unset becomes 0 and values outside the int range stop at its
    // ends; a bare cast would be undefined for the last two kinds. 2147483646.7 gives 2147483646,
    // so clamping must not set in before the limit.
    const Position9 p = Position9::FromValues(1.9, -1.9, 0.5, -0.5, kNaN, 3e9, -3e9, 2147483646.7, 0);
    int32_t out[9];
    p.ToInts(out);
    const int32_t expected[9] = {1, -1, 0, 0, 0, INT32_MAX, INT32_MIN, 2147483646, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

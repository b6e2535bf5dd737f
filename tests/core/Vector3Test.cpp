/*
 * Checks vector arithmetic, unset components, plane permutation, rotation, level crossing and 2D
 * angles, mostly against values worked out by hand. An unset component is a NaN, so many cases
 * check whether an operation skips it, replaces it or lets it through. IsEqual allows next to no
 * difference and suits exact results; where sines or square roots round, ExpectNear or IsEqualTol
 * takes over. Out-of-range component indexes share one dummy value across all vectors, and it
 * keeps its contents between calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "core/Vector3.h"

namespace
{
const double kNaN = Vector3::kUnset;
const double kPi = 3.141592653589793;

// The tolerance is absolute and applies to each component. A NaN on either side fails, so this
// cannot check unset components.
void ExpectNear(const Vector3& got, const Vector3& want, double tol = 1e-12)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}
} // namespace

TEST(Vector3, IsAPlainValue)
{
    static_assert(std::is_trivially_copyable<Vector3>::value, "copied as plain memory");
    static_assert(sizeof(Vector3) == 3 * sizeof(double), "three doubles");
    Vector3 v;
    EXPECT_TRUE(v.IsZero());
}

TEST(Vector3, EqualityDoesNotSkipUnsetComponents)
{
    Vector3 a, b;
    a.SetUnset();
    b.SetUnset();
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_TRUE(a.IsNotEqual(b));
    // The difference of two NaNs is NaN, and comparing it with any tolerance gives false. The test
    // therefore has to ask whether the values are within the tolerance, not whether they are
    // beyond it.
    EXPECT_FALSE(a.IsEqualTol(b, 1e300));

    struct Case {
        double a, b, tol;
        bool equal;
    };
    // The limit itself counts as equal: 1.0 and 1.5 match at 0.5 but not at 0.49.
    const Case cases[] = {
        {0.0, 1e-101, 1e-100, true}, {0.0, 1e-99, 1e-100, false},
        {1.0, 1.5, 0.5, true},       {1.0, 1.5, 0.49, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vector3(1, c.a, 2).IsEqualTol(Vector3(1, c.b, 2), c.tol), c.equal) << c.a << " " << c.b;
    }
    // The built-in tolerance of IsEqual lies between 1e-101 and 1e-99.
    EXPECT_TRUE(Vector3(0, 0, 0).IsEqual(Vector3(0, 1e-101, 0)));
    EXPECT_FALSE(Vector3(0, 0, 0).IsEqual(Vector3(0, 1e-99, 0)));
}

TEST(Vector3, SetUnsetHandling)
{
    Vector3 p(1, kNaN, 3);
    EXPECT_FALSE(p.IsAllSet());
    EXPECT_TRUE(p.IsAnySet());
    EXPECT_FALSE(Vector3::IsAllSet(nullptr));
    EXPECT_FALSE(Vector3::IsAnySet(nullptr));
    EXPECT_TRUE(p.UnsetToZero().IsEqual(Vector3(1, 0, 3)));
    EXPECT_TRUE(p.UnsetToOne().IsEqual(Vector3(1, 1, 3)));
    // SetMask turns the unset y into 0, whereas UnsetMask leaves it NaN.
    EXPECT_TRUE(p.SetMask().IsEqual(Vector3(1, 0, 1)));
    EXPECT_TRUE(std::isnan(p.UnsetMask().y));
    EXPECT_EQ(p.UnsetMaskOne().z, 1);
    // Only the unset y is taken from the argument; 1 and 3 stay.
    EXPECT_TRUE(p.Coalesce(Vector3(7, 8, 9)).IsEqual(Vector3(1, 8, 3)));

    Vector3 t(10, 20, 30);
    // Works the other way round from Coalesce: the set components of p overwrite t, and its unset
    // y leaves the 20 alone.
    t.MergeSet(p);
    EXPECT_TRUE(t.IsEqual(Vector3(1, 20, 3)));
    // A null source changes nothing in either call.
    t.MergeSet(nullptr);
    t.Copy(nullptr);
    EXPECT_TRUE(t.IsEqual(Vector3(1, 20, 3)));

    // IsZero is far more tolerant than IsEqual: 1e-11 still passes as zero, although IsEqual would
    // tell it from 0.
    EXPECT_TRUE(Vector3(1e-11, -1e-11, 0).IsZero());
    EXPECT_FALSE(Vector3(2e-11, 0, 0).IsZero());
    EXPECT_TRUE(Vector3(1, 1 + 0.9e-11, 1).IsOne());
}

TEST(Vector3, NormalizeAndLength)
{
    // Dividing by a length of 0 would give NaN; the zero vector comes back as it is.
    EXPECT_TRUE(Vector3(0, 0, 0).Normalized().IsEqual(Vector3(0, 0, 0)));
    EXPECT_TRUE(Vector3(0, 0, 2).Normalized().IsEqual(Vector3(0, 0, 1)));
    Vector3 v(3, 4, 0);
    EXPECT_EQ(v.Length(), 5);
    v.SetLength(10);
    EXPECT_TRUE(v.IsEqualTol(Vector3(6, 8, 0), 1e-12));
    v.SetLength(0);      // ignored
    v.SetLength(-1);     // ignored
    EXPECT_TRUE(v.IsEqualTol(Vector3(6, 8, 0), 1e-12));
    Vector3 z;
    // A zero vector has no direction to stretch, so it stays zero.
    z.SetLength(5);
    EXPECT_TRUE(z.IsZero());
    EXPECT_EQ(Vector3::Distance(Vector3(1, 1, 1), Vector3(1, 4, 5)), 5);
}

TEST(Vector3, AngleToClampsTheCosine)
{
    // For this unit vector rounding pushes the cosine above 1; the angle is
    // still 0, not NaN.
    const Vector3 u = Vector3(1, 1, 1).Normalized();
    // Without this excess the next check would pass even with no clamp, so it is asserted first.
    ASSERT_GT(u.Dot(u) / (u.Length() * u.Length()), 1.0);
    EXPECT_EQ(u.AngleTo(u), 0.0);
    // The vectors need not have unit length: -2 / (1 * 2) = -1, which is half a turn.
    EXPECT_DOUBLE_EQ(Vector3(1, 0, 0).AngleTo(Vector3(-2, 0, 0)), kPi);
    EXPECT_DOUBLE_EQ(Vector3(1, 0, 0).AngleTo(Vector3(0, 3, 0)), kPi / 2);
    // 0 / 0 gives NaN, and the clamp must not turn it into a real angle.
    EXPECT_TRUE(std::isnan(Vector3(0, 0, 0).AngleTo(Vector3(1, 0, 0))));
}

TEST(Vector3, CrossDotAndComponentOperations)
{
    EXPECT_TRUE(Vector3::UnitX().Cross(Vector3::UnitY()).IsEqual(Vector3::UnitZ()));
    EXPECT_TRUE(Vector3(1, 2, 3).Cross(Vector3(4, 5, 6)).IsEqual(Vector3(-3, 6, -3)));
    EXPECT_EQ(Vector3(1, 2, 3).Dot(Vector3(4, 5, 6)), 32);
    EXPECT_TRUE(Vector3::Times(Vector3(1, 2, 3), Vector3(2, 2, 2)).IsEqual(Vector3(2, 4, 6)));
    EXPECT_TRUE(Vector3::ScalarPlus(1, Vector3(1, 2, 3)).IsEqual(Vector3(2, 3, 4)));
    EXPECT_TRUE(Vector3(1, -2, 3).Abs().IsEqual(Vector3(1, 2, 3)));
    // Unset components are skipped, so the NaN in front hides neither the 3 nor the -2.
    EXPECT_EQ(Vector3(kNaN, -2, 3).MaxComponent(), 3);
    EXPECT_EQ(Vector3(kNaN, -2, 3).MinComponent(), -2);
    // The flag switches the conversion on: true divides by 25.4, false returns the values
    // unchanged.
    EXPECT_TRUE(Vector3(25.4, 50.8, 0).ToInch(true).IsEqualTol(Vector3(1, 2, 0), 1e-15));
    EXPECT_TRUE(Vector3(25.4, 50.8, 0).ToInch(false).IsEqual(Vector3(25.4, 50.8, 0)));
    EXPECT_TRUE(Vector3(1, 2, 0).ToMM(true).IsEqual(Vector3(25.4, 50.8, 0)));
    Vector3 out;
    Vector3::LerpInto(Vector3(0, 0, 0), Vector3(2, 4, 6), &out, 0.25);
    EXPECT_TRUE(out.IsEqual(Vector3(0.5, 1, 1.5)));
    int32_t ints[3];
    // Conversion cuts toward zero, so -1.9 gives -1 and not -2. An unset component becomes 0,
    // since C++ leaves converting a NaN to an integer undefined.
    Vector3(1.9, -1.9, kNaN).ToInts(ints);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], -1);
    EXPECT_EQ(ints[2], 0);
}

TEST(Vector3, PlaneShift)
{
    const Vector3 v(1, 2, 3);
    EXPECT_TRUE(v.Permuted(0).IsEqual(v));
    EXPECT_TRUE(v.Permuted(1).IsEqual(Vector3(2, 3, 1)));    // YZ plane: (y, z, x)
    EXPECT_TRUE(v.Permuted(2).IsEqual(Vector3(3, 1, 2)));    // ZX plane: (z, x, y)
    // The shift wraps around after three, so -1 is the same as 2.
    EXPECT_TRUE(v.Permuted(-1).IsEqual(Vector3(3, 1, 2)));
    for (int p = -2; p <= 2; ++p) {
        Vector3 w = v;
        w.Permute(p);
        w.Permute(-p);
        EXPECT_TRUE(w.IsEqual(v)) << p;
        // PlaneComponent must give the same as permuting first and then reading: for p = 1 and i =
        // 0 both yield y, which is 2.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(v.PlaneComponent(p, i), v.Permuted(p).GetAxis(i));
    }
}

TEST(Vector3, BadComponentIndexReachesTheDummy)
{
    Vector3 a(1, 2, 3), b(4, 5, 6);
    // Indexes 3 and -1 on two different vectors give the same address, so a write through one is
    // seen by all.
    EXPECT_EQ(&a.AxisRef(3), &b.AxisRef(-1));
    a.AxisRef(5) = 42.0;
    EXPECT_TRUE(a.IsEqual(Vector3(1, 2, 3)));
    EXPECT_EQ(b.GetAxis(7), 42.0);   // reads the dummy's current value
    // The dummy keeps its last value beyond this test, so the 42 is replaced by 0.
    a.AxisRef(3) = 0.0;
    EXPECT_EQ(b.GetAxis(-1), 0.0);
}

TEST(Vector3, RotationsAgainstHandComputedValues)
{
    const double h = std::sqrt(0.5);
    // About the coordinate axes by 90 degrees.
    ExpectNear(Vector3(0, 1, 0).RotatedX(kPi / 2), Vector3(0, 0, 1));
    // Positive angles follow the right-hand rule, each quarter turn taking one axis to the next: Y
    // to Z, Z to X, X to Y.
    ExpectNear(Vector3(0, 0, 1).RotatedY(kPi / 2), Vector3(1, 0, 0));
    ExpectNear(Vector3(1, 0, 0).RotatedZ(kPi / 2), Vector3(0, 1, 0));
    // 45 degrees about Z.
    ExpectNear(Vector3(1, 0, 5).RotatedZ(kPi / 4), Vector3(h, h, 5));

    double pt[2] = {2, 0};
    Rotate2D(pt, kPi / 2);
    // The cosine of the rounded kPi / 2 is about 6e-17 and not 0, hence the small tolerance.
    EXPECT_NEAR(pt[0], 0, 1e-15);
    EXPECT_NEAR(pt[1], 2, 1e-15);

    // Angle 0 gives the identity, with (0, 0, 0, 1) as the fourth row.
    const Matrix4 id = Vector3(0.6, 0, 0.8).RotationMatrix(0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(id.At(r, c), r == c ? 1.0 : 0.0) << r << "," << c;

    ExpectNear(Vector3(1, 0, 0).Transformed(Vector3::UnitZ().RotationMatrix(kPi / 2)), Vector3(0, 1, 0));
    // 120 degrees about the body diagonal cycles the axes: X -> Y -> Z -> X.
    const Matrix4 m = Vector3(1, 1, 1).Normalized().RotationMatrix(2 * kPi / 3);
    ExpectNear(Vector3(1, 0, 0).Transformed(m), Vector3(0, 1, 0));
    ExpectNear(Vector3(0, 0, 1).Transformed(m), Vector3(1, 0, 0));
    // 90 degrees about (1, 1, 0)/sqrt2: X goes to (1/2, 1/2, -h).
    ExpectNear(Vector3(1, 0, 0).Transformed(Vector3(h, h, 0).RotationMatrix(kPi / 2)),
               Vector3(0.5, 0.5, -h));
    // Agrees with the axis rotations; a negative angle turns back.
    ExpectNear(Vector3(0.3, -2, 7).Transformed(Vector3::UnitX().RotationMatrix(0.7)),
               Vector3(0.3, -2, 7).RotatedX(0.7));
    ExpectNear(Vector3(0.3, -2, 7).Transformed(Vector3::UnitY().RotationMatrix(-1.1)),
               Vector3(0.3, -2, 7).RotatedY(-1.1));
    // The fourth row and column are ignored.
    Matrix4 t = Vector3::UnitZ().RotationMatrix(0);
    // If either entry were applied as a shift, x would come out as 101.
    t.At(0, 3) = 100;
    t.At(3, 0) = 100;
    EXPECT_TRUE(Vector3(1, 2, 3).Transformed(t).IsEqual(Vector3(1, 2, 3)));
}

TEST(Vector3, CrossingAtZ)
{
    // Starts at values no case expects, so a component left unwritten would show.
    Vector3 out(9, 9, 9);
    // Both ends at one height: the XY midpoint, whatever the level.
    Vector3::CrossingAtZ(Vector3(0, 0, 5), Vector3(2, 4, 5), &out, -1);
    EXPECT_TRUE(out.IsEqual(Vector3(1, 2, 0)));
    Vector3::CrossingAtZ(Vector3(1, 1, 0), Vector3(3, 3, 2), &out, 0);
    EXPECT_TRUE(out.IsEqual(Vector3(1, 1, 0)));
    Vector3::CrossingAtZ(Vector3(1, 1, 0), Vector3(3, 3, 2), &out, 2);
    // When the level meets an end, or the segment is flat, z comes back as 0 and not as the level;
    // the cases below it return the level in z.
    EXPECT_TRUE(out.IsEqual(Vector3(3, 3, 0)));
    // t = (1 - 0) / (2 - 0) = 0.5, so the point is halfway, at (2, 4, 1).
    Vector3::CrossingAtZ(Vector3(0, 0, 0), Vector3(4, 8, 2), &out, 1);
    EXPECT_TRUE(out.IsEqual(Vector3(2, 4, 1)));
    // Beyond the segment (t = 2).
    Vector3::CrossingAtZ(Vector3(0, 0, 0), Vector3(4, 8, 2), &out, 4);
    EXPECT_TRUE(out.IsEqual(Vector3(8, 16, 4)));
}

TEST(Vector3, AngleOfCoversEveryQuadrantAndAxis)
{
    struct Case {
        double x, y, angle;
    };
    // Angles run from 0 up to below a full turn, unlike atan2, which gives negative ones: (1, -1)
    // is 7 * pi / 4. A y of -0.0 must still give 0, and so must the origin or a NaN coordinate.
    const Case cases[] = {
        {1, 1, kPi / 4},          {-1, 1, 3 * kPi / 4},      {-1, -1, 5 * kPi / 4},
        {1, -1, 7 * kPi / 4},     {1, 0, 0},                 {1, -0.0, 0},
        {-1, 0, kPi},             {0, 1, 1.5707963267948966}, {0, -1, 4.71238898038469},
        {0, 0, 0},                {kNaN, 1, 0},              {1, kNaN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(AngleOf(c.x, c.y), c.angle) << c.x << "," << c.y;
        const double pt[2] = {c.x, c.y};
        EXPECT_EQ(AngleOfPoint(pt), AngleOf(c.x, c.y));
        EXPECT_FLOAT_EQ(AngleOfF(static_cast<float>(c.x), static_cast<float>(c.y)),
                        static_cast<float>(c.angle));
    }
    // On the axes the result must be this exact double, where EXPECT_DOUBLE_EQ above would let the
    // last bits differ.
    EXPECT_EQ(AngleOf(0, -1), 4.71238898038469);
    EXPECT_EQ(AngleOf(-1, 0), 3.141592653589793);
}

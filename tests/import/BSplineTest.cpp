// Sampling of rational B-splines.

#include <gtest/gtest.h>

#include <cmath>

#include "import/BSpline.h"

namespace
{
using CPs = std::vector<BSplineControlPoint>;

// All four points share one weight, which cancels in the rational quotient, so any nonzero weight
// gives the same curve; 0 leaves nothing to divide by.
CPs Square(double weight = 1)
{
    return {{0, 0, 0, weight}, {10, 0, 0, weight}, {10, 10, 0, weight}, {0, 10, 0, weight}};
}

// The plain recursion, to hold the table's values against.
double PlainBasis(int i, int p, const std::vector<double>& t, double u)
{
    // Knots outside the vector read as 0, so indexes such as -1 or past the end are defined.
    auto k = [&](int j) { return (j >= 0 && j < (int)t.size()) ? t[(size_t)j] : 0.0; };
    // The span is closed at both ends: with knots 0, 1, 2 and u = 1, both span 0 and span 1 give
    // 1.
    if (p == 0)
        return (k(i) <= u && u <= k(i + 1)) ? 1.0 : 0.0;
    double a = 0, b = 0;
    // Repeated knots make the divisor 0; the term then stays 0 instead of becoming NaN.
    if (k(i + p) != k(i))
        a = (u - k(i)) / (k(i + p) - k(i)) * PlainBasis(i, p - 1, t, u);
    if (k(i + p + 1) != k(i + 1))
        b = (k(i + p + 1) - u) / (k(i + p + 1) - k(i + 1)) * PlainBasis(i + 1, p - 1, t, u);
    return a + b;
}

struct Check
{
    size_t index;   // SIZE_MAX: the last point
    double x, y;
};

struct Case
{
    const char* name;
    CPs cps;
    std::vector<double> knots;
    int degree;
    int samples;
    // Kept apart from the samples asked for, as the two differ: one sample gives 2 points, ten on
    // uniform knots give 6.
    size_t count;   // points expected
    std::vector<Check> checks;
};

TEST(BSpline, SamplingTable)
{
    const CPs five = {{0, 0, 0, 1}, {10, 0, 0, 1}, {10, 10, 0, 1}, {0, 10, 0, 1}, {-5, 5, 0, 1}};
    const size_t kLast = SIZE_MAX;
    // The clamped values follow from the cubic Bernstein form. Eight samples put sample 1 at u =
    // 1/7, so x = 30u(1 - u) = 180/49 = 3.6735 and y = 10(3u²(1 - u) + u³) = 190/343 = 0.5539.
    // Knots shifted by 5 must give the same points.
    const std::vector<Case> cases = {
        {"clamped cubic", Square(), {0, 0, 0, 0, 1, 1, 1, 1}, 3, 8, 8,
         {{0, 0, 0}, {1, 3.6735, 0.5539}, {3, 7.3469, 3.9359}, {kLast, 0, 10}}},
        {"shifted knots", Square(), {5, 5, 5, 5, 6, 6, 6, 6}, 3, 8, 8,
         {{0, 0, 0}, {1, 3.6735, 0.5539}, {3, 7.3469, 3.9359}, {kLast, 0, 10}}},
        {"five control points", five, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 3, 11, 11, {{5, 7.5, 7.5}, {kLast, -5, 5}}},
        // u = 7k/9: samples 0..3 lie below u = 3 and the one at u = 7 has no
        // basis left; the first kept one is preceded by the first control
        // point; past u = 6 only the last control point's basis remains.
        {"uniform knots", Square(), {0, 1, 2, 3, 4, 5, 6, 7}, 3, 10, 6, {{0, 0, 0}, {kLast, 0, 10}}},
        {"one sample", Square(), {0, 0, 0, 0, 1, 1, 1, 1}, 3, 1, 2, {{0, 0, 0}, {1, 0, 10}}},
        {"zero weights", Square(0), {0, 0, 0, 0, 1, 1, 1, 1}, 3, 8, 2, {{0, 0, 0}, {1, 0, 10}}},
        {"degree 0 draws the control polygon", Square(), {0, 1, 2, 3}, 0, 8, 4, {{1, 10, 0}, {2, 10, 10}}},
        {"degree past the control points", Square(), {0, 0, 0, 0, 1, 1, 1, 1}, 4, 8, 4, {{3, 0, 10}}},
        {"no control points", {}, {0, 0, 1, 1}, 1, 8, 0, {}},
        {"decreasing knots", Square(), {1, 1, 1, 1, 0, 0, 0, 0}, 3, 8, 2, {{0, 0, 0}, {1, 0, 10}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Vector3> out;
        BSplineToPoints(c.samples, out, c.cps, c.knots, c.degree);
        // Fatal on a mismatch, because the checks below index into the points and call back().
        ASSERT_EQ(out.size(), c.count);
        for (const auto& k : c.checks)
        {
            const Vector3& p = k.index == kLast ? out.back() : out[k.index];
            EXPECT_NEAR(p.x, k.x, 1e-4);
            EXPECT_NEAR(p.y, k.y, 1e-4);
            EXPECT_EQ(p.z, 0);
        }
    }
}

TEST(BSpline, TableGivesThePlainRecursionsValues)
{
    // Clamped, uniform, repeated and unsorted knots, the last to hold the table to the recursion
    // even where the knots make no valid spline.
    const std::vector<std::vector<double>> knotSets = {
        {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 1, 1, 1, 2, 3, 3}, {2, 1, 0, 3}};
    // The ranges overrun on purpose: i = 5 with p = 4 asks for knot 10, past every set, and u runs
    // beyond both ends. Steps of 0.25 are exact in binary, so u lands right on the knots. Equality
    // is exact, without tolerance.
    for (const auto& t : knotSets)
        for (int p = 0; p <= 4; ++p)
            for (int i = -1; i < 6; ++i)
                for (double u = -0.5; u <= 8.5; u += 0.25)
                    ASSERT_EQ(BSplineBasis(i, p, t, u), PlainBasis(i, p, t, u)) << i << " " << p << " " << u;
}

TEST(BSpline, PointFailsWithoutWeight)
{
    Vector3 p;
    EXPECT_FALSE(BSplinePoint({0, 0, 0, 0, 1, 1, 1, 1}, Square(0), 3, 0.5, p));
    ASSERT_TRUE(BSplinePoint({0, 0, 0, 0, 1, 1, 1, 1}, Square(), 3, 0.5, p));
    // At u = 0.5 the Bernstein weights are 1/8, 3/8, 3/8, 1/8, so x = 10 * 6/8 = 7.5 and y = 10 *
    // 4/8 = 5.
    EXPECT_NEAR(p.x, 7.5, 1e-12);
    EXPECT_NEAR(p.y, 5, 1e-12);
}

TEST(BSpline, HighDegreeAndManySamplesStayCheap)
{
    // A degree of 25 costs 2^25 per sample with the plain recursion.
    CPs cps;
    std::vector<double> knots;
    const int p = 25, c = 40;
    for (int i = 0; i < c; ++i)
        cps.push_back({(double)i, std::sin(i * 0.3), 0, 1});
    // Clamped knots, 66 in all: 26 zeros, 14 inner knots from 1/15 to 14/15, then 26 ones. The
    // clamped end makes the curve finish on the last control point, x = 39.
    for (int i = 0; i < c + p + 1; ++i)
        knots.push_back(i < p + 1 ? 0.0 : (i >= c ? 1.0 : (double)(i - p) / (c - p)));
    std::vector<Vector3> out;
    BSplineToPoints(2000000, out, cps, knots, p);
    // The two million samples asked for must be cut to the cap, with the last point still at the
    // curve's end.
    EXPECT_EQ(out.size(), (size_t)kBSplineMaxSamples);
    EXPECT_NEAR(out.back().x, c - 1, 1e-9);
}
} // namespace

// Aperture shapes and aperture macros of the Gerber import.

#include <gtest/gtest.h>

#include <cmath>

#include "GerberTestSupport.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
using GerberTest::Converter;

// One row of ShapesByTable: the tolerance in force, the aperture to build, which of its three
// methods to call, and the points that must come back.
struct ShapeCase
{
    const char* name;
    double tolerance;
    // A function rather than a ready aperture, because the rows are copied from an initializer
    // list into the vector and a unique_ptr cannot be copied. It also lets the loop set the row's
    // tolerance before the aperture is built.
    std::function<std::unique_ptr<GerberAperture>()> make;
    int which;           // 0 outline, 1 hole, 2 stroke
    bool strokeResult;   // for the stroke
    // Points the call itself adds; the entry the list starts with is not counted.
    size_t count;
    // Compared in x and y only, and not at all when count is 0.
    Vector3 first;
    Vector3 other;       // a further point that must be among them (NaN x: none)
};

// The hole arguments of these helpers, as the rows expect them: both 0 means no hole, hx alone a
// round hole of that diameter, hx with hy a four-cornered one.
std::unique_ptr<GerberAperture> Circle(double d, double hx = 0, double hy = 0)
{
    auto a = std::make_unique<GerberApertureCircle>();
    a->diameter = d;
    a->holeX = hx;
    a->holeY = hy;
    return a;
}

std::unique_ptr<GerberAperture> Rect(double w, double h, double hx = 0, double hy = 0)
{
    auto a = std::make_unique<GerberApertureRectangle>();
    a->sizeX = w;
    a->sizeY = h;
    a->holeX = hx;
    a->holeY = hy;
    return a;
}

std::unique_ptr<GerberAperture> Oval(double w, double h)
{
    auto a = std::make_unique<GerberApertureOval>();
    a->sizeX = w;
    a->sizeY = h;
    return a;
}

// rot is in degrees and turns a four-cornered hole too: with rot 90 the corner (-0.2, -0.1) of a
// 0.4 x 0.2 hole is expected at (0.1, -0.2).
std::unique_ptr<GerberAperture> Poly(double d, int n, double rot, double hx = 0, double hy = 0)
{
    auto a = std::make_unique<GerberAperturePoly>();
    a->diameter = d;
    a->vertices = n;
    a->rotation = rot;
    a->holeX = hx;
    a->holeY = hy;
    return a;
}

// NaN equals nothing, itself included, so the loop has to test for it with std::isnan and not by
// comparing.
const double kNone = std::nan("");

TEST(GerberAperture, ShapesByTable)
{
    const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
    // The circle counts fit a full turn divided by the widest step that keeps the chord within the
    // tolerance, rounded up and at least 12. For radius 0.5 at 0.05, acos(1 - 0.05 / 0.5) = 0.451
    // and 6.283 / 0.451 = 13.9, so 14; radius 0.05 would need only 4 and is raised to 12. An oval
    // has two points more, since each half circle holds both its end points: 14 + 2 = 16, and 12 +
    // 2 = 14 at the coarse tolerance.
    const std::vector<ShapeCase> cases = {
        {"circle 1 mm: 14 points", 0.05, [] { return Circle(1); }, 0, true, 14, {0.5, 0, 0}, {kNone, 0, 0}},
        {"circle 0.1 mm: raised to 12", 0.05, [] { return Circle(0.1); }, 0, true, 12, {0.05, 0, 0}, {0, 0.05, 0}},
        {"oval 2x1: 16 points, right end first", 0.05, [] { return Oval(2, 1); }, 0, true, 16, {0.5, 0.5, 0},
         {-0.5, -0.5, 0}},
        {"oval 2x1, coarse: 14 points", 0.2, [] { return Oval(2, 1); }, 0, true, 14, {0.5, 0.5, 0}, {-1, 0, 0}},
        {"oval 1x2: upright slot", 0.05, [] { return Oval(1, 2); }, 0, true, 16, {0.5, 0.5, 0}, {-0.5, 0.5, 0}},
        {"oval 1x1: a circle", 0.05, [] { return Oval(1, 1); }, 0, true, 14, {0.5, 0, 0}, {kNone, 0, 0}},
        {"rectangle corners from lower left", 0.05, [] { return Rect(1, 0.5); }, 0, true, 4, {-0.5, -0.25, 0},
         {0.5, -0.25, 0}},
        {"polygon 6 rotated 30", 0.05, [] { return Poly(2, 6, 30); }, 0, true, 6, {c30, s30, 0}, {kNone, 0, 0}},
        {"rectangle with hole 0.3 x 0: round hole", 0.05, [] { return Rect(1, 0.5, 0.3); }, 1, true, 12,
         {0.15, 0, 0}, {kNone, 0, 0}},
        {"rectangle with hole 0.3 x 0.2: square hole", 0.05, [] { return Rect(1, 0.5, 0.3, 0.2); }, 1, true, 4,
         {-0.15, -0.1, 0}, {kNone, 0, 0}},
        {"no hole", 0.05, [] { return Circle(1); }, 1, true, 0, {}, {kNone, 0, 0}},
        {"polygon round hole starts at the top", 0.05, [] { return Poly(2, 6, 30, 0.3); }, 1, true, 12,
         {0, 0.15, 0}, {kNone, 0, 0}},
        {"polygon square hole turned", 0.05, [] { return Poly(2, 6, 90, 0.4, 0.2); }, 1, true, 4, {0.1, -0.2, 0},
         {kNone, 0, 0}},
        {"stroke of an oval: circle of its width", 0.05, [] { return Oval(2, 1); }, 2, true, 20, {1, 0, 0},
         {kNone, 0, 0}},
        {"stroke of a circle 0: none", 0.05, [] { return Circle(0); }, 2, false, 0, {}, {kNone, 0, 0}},
        {"stroke of a flat rectangle: none", 0.05, [] { return Rect(1, 0); }, 2, false, 0, {}, {kNone, 0, 0}},
        {"stroke of a polygon: its circle", 0.05, [] { return Poly(1, 6, 30); }, 2, true, 14, {0.5, 0, 0},
         {kNone, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Converter settings;
        // The shape methods take no tolerance argument; it reaches them through gSettings, so it
        // has to be set before they are called.
        gSettings.curveTolerance = c.tolerance;
        auto a = c.make();
        GerberPoints list{Vector3(9, 9, 9)};   // entries already there stay
        // Only GetStroke returns a result. With this start value the outline and hole rows pass
        // the check below as long as their strokeResult is true.
        bool result = true;
        if (c.which == 0)
            a->GetOutline(list);
        else if (c.which == 1)
            a->GetHole(list);
        else
            result = a->GetStroke(list);
        EXPECT_EQ(c.strokeResult, result);
        // An assertion, because the checks below read list[1]. A wrong size ends the whole test,
        // so the rows after it do not run.
        ASSERT_EQ(c.count + 1, list.size());
        EXPECT_EQ(9, list[0].x);
        if (c.count == 0)
            continue;
        EXPECT_NEAR(c.first.x, list[1].x, 1e-12);
        EXPECT_NEAR(c.first.y, list[1].y, 1e-12);
        // Starts at 1 to leave out the entry put there beforehand, whose z is 9.
        for (size_t k = 1; k < list.size(); ++k)
            EXPECT_EQ(0, list[k].z);
        if (!std::isnan(c.other.x)) {
            bool found = false;
            // Searches the whole list, so only the first point's place is fixed, not the direction
            // in which the shape runs.
            for (const Vector3& p : list)
                found = found || (std::fabs(p.x - c.other.x) < 1e-9 && std::fabs(p.y - c.other.y) < 1e-9);
            EXPECT_TRUE(found) << c.other.x << " " << c.other.y;
        }
    }
}

TEST(GerberAperture, MacroAperturesHaveNoShapeOfTheirOwn)
{
    GerberApertureMacro m;
    GerberPoints list;
    m.GetOutline(list);
    m.GetHole(list);
    // The same answer as for a circle of diameter 0: false means there is no stroke.
    EXPECT_FALSE(m.GetStroke(list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(1, m.GetType());
}

// One macro evaluated: its body, the AD modifiers and the file's units.
struct MacroCase
{
    const char* name;
    std::string body;
    // Values of $1, $2 and so on, separated by X.
    std::string modifiers;
    bool metric;
    // What EvalMacro must return. A primitive that is skipped still counts as success.
    bool ok;
    // Polygons left in primitives, also after a failure: the row with the empty statement keeps
    // the circle evaluated before it.
    std::vector<size_t> counts;   // points of each polygon
    // 1 or -1; an exposure of 0 in the body comes out as -1. Needs as many entries as counts,
    // because the loop indexes both with the same k.
    std::vector<double> exposures;
    std::vector<Vector3> firsts;  // first point of each polygon (NaN x: unchecked)
};

TEST(GerberAperture, MacrosByTable)
{
    const double r2 = std::sqrt(0.5);
    const double n = std::nan("");
    // k modifiers, the last 3 and the others 7
    auto modifiers = [](int k) {
        // modifiers(3) gives "7X7X3". The differing last value shows which variable was read: with
        // 10 modifiers $10 is 3, so the radius is 1.5, while $1 followed by a 0 would read as 70.
        std::string text;
        for (int m = 1; m <= k; ++m)
            text += std::string(m > 1 ? "X" : "") + (m == k ? "3" : "7");
        return text;
    };
    // Some of the numbers: in inch, 0.5 * 25.4 is a diameter of 12.7, so the first point lies at
    // 6.35. $10000x0.5+$1 is 1 * 0.5 + 2 = 2.5, radius 1.25. The moire's diameter shrinks by twice
    // the ring width and twice the gap in turn: 2, 1.6, 1.4, 1.0 with alternating exposure;
    // starting from 1 with 0.3 and 0.2 it goes 1, 0.4, 0 and stops after two circles.
    const std::vector<MacroCase> cases = {
        {"circle of the modifier", "*1,1,$1,0,0*", "0.5", true, true, {12}, {1}, {{0.25, 0, 0}}},
        {"the same in inch: the diameter is converted", "*1,1,$1,0,0*", "0.5", false, true, {51}, {1},
         {{0.25 * 25.4, 0, 0}}},
        {"$2=$1x2 grows the modifiers", "*$2=$1x2*1,1,$2,0,0*", "0.5", true, true, {14}, {1}, {{0.5, 0, 0}}},
        {"a capital X multiplies", "*1,1,$1X0.5,0,0*", "2", true, true, {14}, {1}, {{0.5, 0, 0}}},
        {"seven-field circle skipped", "*1,1,1,0,0,0,0*", "", true, true, {}, {}, {}},
        {"comment statement skipped", "*0 any text, here*1,0,1,2,3*", "", true, true, {14}, {-1}, {{2.5, 3, 0}}},
        {"vector line", "*20,1,0.2,0,0,1,0,0*", "", true, true, {4}, {1}, {{0, -0.1, 0}}},
        {"vector line turned about the origin", "*20,1,0.2,1,0,2,0,90*", "", true, true, {4}, {1},
         {{0.1, 1, 0}}},
        {"centre line turned about its centre", "*21,1,2,1,5,5,90*", "", true, true, {4}, {1}, {{5.5, 4, 0}}},
        {"lower-left line", "*22,0,2,1,5,5,0*", "", true, true, {4}, {-1}, {{5, 5, 0}}},
        {"outline of a triangle", "*4,1,3,0,0,1,0,0,1,0,0,0*", "", true, true, {4}, {1}, {{0, 0, 0}}},
        {"outline without its rotation field fails", "*4,1,3,0,0,1,0,0,1,0,0*", "", true, false, {}, {}, {}},
        {"regular polygon", "*5,1,4,1,1,2,0*", "", true, true, {4}, {1}, {{2, 1, 0}}},
        {"thermal: outer, inner, two bars", "*7,0,0,1,0.5,0.1,0*", "", true, true, {14, 12, 4, 4}, {1, -1, -1, -1},
         {{0.5, 0, 0}, {0.25, 0, 0}, {-0.05, -0.525, 0}, {-0.525, -0.05, 0}}},
        {"thermal rotated 45 about its centre", "*1,1,1,9,9*7,0,0,1,0.5,0.1,45*", "", true, true,
         {14, 14, 12, 4, 4}, {1, 1, -1, -1, -1}, {{9.5, 9, 0}, {0.5 * r2, 0.5 * r2, 0}, {n, 0, 0}, {n, 0, 0}, {n, 0, 0}}},
        {"thermal with inner 0: nothing", "*7,0,0,1,0,0.1,0*", "", true, true, {}, {}, {}},
        {"moire: at most 2 x rings circles, then the cross-hair", "*6,0,0,2,0.2,0.1,2,0.05,2.5,0*", "", true, true,
         {20, 18, 17, 14, 4, 4}, {1, -1, 1, -1, 1, 1}, {{1, 0, 0}, {0.8, 0, 0}, {0.7, 0, 0}, {0.5, 0, 0}}},
        {"moire stops when the radius reaches 0", "*6,0,0,1,0.3,0.2,5,0,0,0*", "", true, true, {14, 12}, {1, -1},
         {}},
        {"division by zero fails the field", "*1,1,1/0,0,0*", "", true, false, {}, {}, {}},
        {"$0 is no variable", "*$0=1*1,1,1,0,0*", "", true, false, {}, {}, {}},
        {"an assignment above the limit", "*$10001=1*", "", true, false, {}, {}, {}},
        {"not an assignment", "*abc*", "", true, false, {}, {}, {}},
        {"an empty statement", "*1,1,1,0,0**1,1,1,0,0*", "", true, false, {14}, {1}, {}},
        {"unknown primitive skipped", "*3,1,2*", "", true, true, {}, {}, {}},
        {"moire of too many circles", "*6,0,0,1,0.000001,0.000001,200000,0,0,0*", "", true, false, {}, {}, {}},
        {"polygon of too many vertices", "*5,1,200000,0,0,1,0*", "", true, false, {}, {}, {}},
        // Variables are bound by the names an expression holds.
        {"$10000 beside $1", "*$10000=1*1,1,$10000x0.5+$1,0,0*1,1,$1,0,0*", "2", true, true, {23, 20}, {1, 1},
         {{1.25, 0, 0}, {1, 0, 0}}},
        {"$10 is not $1", "*1,1,$10,0,0*", modifiers(10), true, true, {25}, {1}, {{1.5, 0, 0}}},
        {"$10000 of 10,000 modifiers", "*1,1,$10000+$1-7,0,0*", modifiers(10000), true, true, {25}, {1}, {{1.5, 0, 0}}},
        {"10,001 modifiers are too many", "*1,1,$1,0,0*", modifiers(10001), true, false, {}, {}, {}},
        // Modifiers are plain numbers; one that is not (which the expression
        // library would read as an unknown name of value 0) fails the macro.
        {"a modifier of nan", "*1,1,$1,0,0*", "nan", true, false, {}, {}, {}},
        {"a modifier of inf", "*1,1,1,0,0*", "1Xinf", true, false, {}, {}, {}},
        {"an empty modifier", "*1,1,$1,0,0*", "1XX2", true, false, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Converter conv;
        GerberApertureMacro m;
        m.body = c.body;
        // Does not end the test on a mismatch, so the polygons are compared as well, for failing
        // macros too.
        EXPECT_EQ(c.ok, conv.gerber.EvalMacro(m, c.modifiers, c.metric));
        ASSERT_EQ(c.counts.size(), m.primitives.size());
        for (size_t k = 0; k < c.counts.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(c.counts[k], m.primitives[k].points.size());
            // The exposure is carried in the z of a polygon's last point.
            EXPECT_EQ(c.exposures[k], m.primitives[k].points.back().z);
            // firsts may be shorter than counts; polygons beyond its end are checked by count and
            // exposure alone.
            if (k < c.firsts.size() && !std::isnan(c.firsts[k].x)) {
                EXPECT_NEAR(c.firsts[k].x, m.primitives[k].points[0].x, 1e-9);
                EXPECT_NEAR(c.firsts[k].y, m.primitives[k].points[0].y, 1e-9);
            }
        }
    }
}

TEST(GerberAperture, RotateTurnsCounterClockwiseAboutTheCentre)
{
    GerberMacroPolygon p;
    p.points = {Vector3(2, 1, -1)};
    // The offset from the centre (1, 1) is (1, 0); a quarter turn makes it (0, 1), which puts the
    // point at (1, 2).
    p.Rotate(90, 1, 1);
    EXPECT_NEAR(1, p.points[0].x, 1e-12);
    EXPECT_NEAR(2, p.points[0].y, 1e-12);
    // z holds the exposure, so turning a polygon must leave it as it was.
    EXPECT_EQ(-1, p.points[0].z);
}
} // namespace

// Copper outlines of the Gerber import: flashes, tracks and regions grown
// and merged, clear objects cut out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GerberTestSupport.h"
#include "core/ClipperCoords.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
using GerberTest::Converter;

// The outline of a Gerber text grown by delta (with holes unless told).
ClipperLib::Paths Outline(Converter& c, const std::string& text, double delta, bool holes = true)
{
    EXPECT_TRUE(c.Feed(text));
    ClipperLib::Paths out;
    EXPECT_TRUE(c.gerber.BuildOutline(true, true, true, delta, holes, 0, 1, out));
    for (const auto& path : out)
        EXPECT_TRUE(path.size() >= 4 && path.front() == path.back());
    return out;
}

// Signed area in square millimetres of all contours (holes negative).
double AreaOf(const ClipperLib::Paths& paths)
{
    double a = 0;
    for (const auto& p : paths)
        a += ClipperLib::Area(p) / 1e12;
    return a;
}

double RadiusOf(const ClipperLib::IntPoint& p, double cx = 0, double cy = 0)
{
    return std::hypot(ClipperToDouble(p.X) - cx, ClipperToDouble(p.Y) - cy);
}

TEST(GerberOutline, FlashOfACircleGrownByAToolRadius)
{
    Converter c;
    const auto out = Outline(c, "%MOMM*%%ADD10C,1*%D10*X0Y0D03*", 0.1);
    ASSERT_EQ(1u, out.size());
    ASSERT_EQ(15u, out[0].size());   // 14 vertices, the first repeated
    for (const auto& p : out[0])
        EXPECT_NEAR(0.60257, RadiusOf(p), 2e-5);
}

TEST(GerberOutline, ClearRegionCutsTheDarkOne)
{
    Converter c;
    const char* text = "%MOMM*%G36*X0Y0D02*X10000D01*Y10000D01*X0D01*Y0D01*G37*"
                       "%LPC*%G36*X4000Y4000D02*X6000D01*Y6000D01*X4000D01*Y4000D01*G37*";
    const double d = 0.2;
    const auto out = Outline(c, text, d);
    ASSERT_EQ(2u, out.size());
    // The tool keeps d away from the copper on both sides: the dark square
    // grows by d, the clear one shrinks by d.
    EXPECT_NEAR((10 + 2 * d) * (10 + 2 * d) - (2 - 2 * d) * (2 - 2 * d), AreaOf(out), 1e-6);
    const auto& inner = ClipperLib::Area(out[0]) < 0 ? out[0] : out[1];
    for (const auto& p : inner) {
        EXPECT_NEAR(4 + d, std::min(ClipperToDouble(p.X), 10 - ClipperToDouble(p.X)), 1e-6);
        EXPECT_NEAR(4 + d, std::min(ClipperToDouble(p.Y), 10 - ClipperToDouble(p.Y)), 1e-6);
    }
}

// Two clear cuts leave a neck of copper 0.3 wide in a dark pour; a tool
// 0.2 across must not cut it through: the neck stays inside one contour.
TEST(GerberOutline, ClearCutsLeaveTheCopperBetweenThem)
{
    Converter c;
    const char* text = "%MOMM*%G36*X0Y0D02*X10000D01*Y10000D01*X0D01*Y0D01*G37*"
                       "%LPC*%G36*X2000Y2000D02*X8000D01*Y4850D01*X2000D01*Y2000D01*G37*"
                       "G36*X2000Y5150D02*X8000D01*Y8000D01*X2000D01*Y5150D01*G37*";
    const auto out = Outline(c, text, 0.1);
    ASSERT_EQ(3u, out.size());   // the pour and its two holes
    for (const auto& path : out) {
        if (ClipperLib::Area(path) > 0)
            continue;
        // each hole lies 0.1 inside its clear rectangle
        for (const auto& p : path) {
            const double y = ClipperToDouble(p.Y);
            EXPECT_TRUE(std::fabs(y - 2.1) < 1e-6 || std::fabs(y - 4.75) < 1e-6 || std::fabs(y - 5.25) < 1e-6 ||
                        std::fabs(y - 7.9) < 1e-6)
                << y;
        }
    }
}

TEST(GerberOutline, MacroPrimitiveWithExposureOffIsAHole)
{
    Converter c;
    const auto out = Outline(c, "%MOMM*%%AMRING*1,1,2,0,0*1,0,1,0,0*%%ADD10RING*%D10*X5000Y0D03*", 0);
    ASSERT_EQ(2u, out.size());
    // circles of 20 and 14 points
    const double outer = 20 * std::sin(2 * kPi / 20) / 2, inner = 14 * std::sin(2 * kPi / 14) / 2 * 0.25;
    EXPECT_NEAR(outer - inner, AreaOf(out), 1e-6);
}

TEST(GerberOutline, PadWithHole)
{
    for (bool holes : {true, false}) {
        SCOPED_TRACE(holes);
        Converter c;
        const auto out = Outline(c, "%MOMM*%%ADD10C,2X1*%D10*X0Y0D03*", 0.1, holes);
        ASSERT_EQ(holes ? 2u : 1u, out.size());
        if (!holes)
            continue;
        // The inner contour lies 0.1 inside the hole's edge (the edge of its
        // 14-gon, mitred).
        const auto& inner = ClipperLib::Area(out[0]) < 0 ? out[0] : out[1];
        for (const auto& p : inner)
            EXPECT_NEAR(0.5 - 0.1 / std::cos(kPi / 14), RadiusOf(p), 1e-5);
    }
}

TEST(GerberOutline, TracksAndNothingToMerge)
{
    struct Case
    {
        const char* name;
        std::string text;
        size_t contours;
    };
    const std::vector<Case> cases = {
        {"a track of three points: one contour", "%MOMM*%%ADD10C,0.5*%D10*X0Y0D02*X5000D01*Y5000D01*", 1},
        {"a track drawn with a circle of 0", "%MOMM*%%ADD10C,0*%D10*X0Y0D02*X5000D01*", 0},
        {"a track of one point", "%MOMM*%%ADD10C,0.5*%D10*X0Y0D02*G74*G03X0Y0I1000J0D01*", 0},
        {"a rectangle track", "%MOMM*%%ADD10R,1X0.5*%D10*X0Y0D02*X5000Y5000D01*", 1},
        {"no objects", "%MOMM*%", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Converter c;
        EXPECT_EQ(k.contours, Outline(c, k.text, 0.1).size());
    }
    Converter c;
    ASSERT_TRUE(c.Feed("%MOMM*%%ADD10C,1*%D10*X0Y0D03*"));
    ClipperLib::Paths out;
    EXPECT_TRUE(c.gerber.BuildOutline(true, true, true, 0.1, true, 0, 0, out));
    EXPECT_TRUE(out.empty());
    // A flash without aperture (the parser refuses one; the outline stays
    // safe without) contributes nothing.
    Converter bare;
    auto flash = std::make_unique<GerberObject>();
    flash->type = GerberObject::kFlash;
    flash->AddPoint(0, 0);
    bare.gerber.objects.push_back(std::move(flash));
    EXPECT_TRUE(bare.gerber.BuildOutline(true, true, true, 0.1, true, 0, 1, out));
    EXPECT_TRUE(out.empty());
}

// A region text of the points (mm), in format 4.6.
std::string RegionOf(const std::vector<std::pair<double, double>>& points)
{
    std::string text = "%FSLAX46Y46*%%MOMM*%G36*";
    for (size_t k = 0; k < points.size(); ++k)
        text += "X" + std::to_string(std::llround(points[k].first * 1e6)) + "Y" +
                std::to_string(std::llround(points[k].second * 1e6)) + (k == 0 ? "D02*" : "D01*");
    return text + "G37*";
}

// A region drawn point by point is thinned to the tolerance (0.05 mm) before
// it is grown: the outline keeps its shape within the tolerance with far
// fewer vertices.
TEST(GerberOutline, FineRegionThinnedWithinTheTolerance)
{
    // a circle of radius 10 mm with a ripple of 0.01 mm, 20,000 points
    std::vector<std::pair<double, double>> circle;
    for (int k = 0; k < 20000; ++k) {
        const double a = 2 * kPi * k / 20000, r = 10 + 0.01 * std::sin(a * 500);
        circle.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    Converter c;
    const auto out = Outline(c, RegionOf(circle), 0.1);
    ASSERT_EQ(1u, out.size());
    EXPECT_LT(out[0].size(), 2000u);
    for (const auto& p : out[0]) {
        EXPECT_GE(RadiusOf(p), 10.1 - 0.01 - 0.05 - 1e-6);
        EXPECT_LE(RadiusOf(p), 10.1 + 0.01 + 1e-3);
    }
}

// Thinning keeps what lies farther than the tolerance from its chords: a
// spike 0.02 mm wide and 5 mm long out of a square, and the square's corners.
TEST(GerberOutline, ThinningKeepsASpike)
{
    std::vector<std::pair<double, double>> points = {{0, 0}, {10, 0}, {10, 5}};
    for (int k = 1; k <= 500; ++k)
        points.emplace_back(10 + k * 0.01, 5);
    for (int k = 500; k >= 0; --k)
        points.emplace_back(10 + k * 0.01, 5.02);
    points.emplace_back(10, 10);
    points.emplace_back(0, 10);
    Converter c;
    const auto out = Outline(c, RegionOf(points), 0.1);
    ASSERT_EQ(1u, out.size());
    double maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& p : out[0]) {
        maxX = std::max(maxX, ClipperToDouble(p.X));
        minY = std::min(minY, ClipperToDouble(p.Y));
        maxY = std::max(maxY, ClipperToDouble(p.Y));
    }
    EXPECT_GE(maxX, 15.1 - 0.05);
    EXPECT_LE(maxX, 15.1 + 1e-6);
    EXPECT_NEAR(-0.1, minY, 1e-6);
    EXPECT_NEAR(10.1, maxY, 1e-6);
    EXPECT_LT(out[0].size(), 40u);
}

TEST(GerberOutline, TrackSweepsItsAperture)
{
    Converter c;
    const auto out = Outline(c, "%MOMM*%%ADD10R,1X0.5*%D10*X0Y0D02*X10000D01*", 0);
    ASSERT_EQ(1u, out.size());
    EXPECT_NEAR(11 * 0.5, AreaOf(out), 1e-6);
}

TEST(GerberOutline, ClipperCoordinatesTruncate)
{
    EXPECT_EQ(1, ClipperFromDouble(1.9e-6));
    EXPECT_EQ(-1, ClipperFromDouble(-1.9e-6));
}

TEST(GerberOutline, Hulls)
{
    // sorted by X, then Y
    const GerberPoints square = {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0.5, 0.5, 0), Vector3(1, 0, 0),
                                 Vector3(1, 1, 0)};
    for (auto hullOf : {ConvexHullMelkman, ConvexHullMonotone}) {
        GerberPoints hull;
        ASSERT_TRUE(hullOf(square, hull));
        ASSERT_EQ(5u, hull.size());
        EXPECT_EQ(hull.front().x, hull.back().x);
        EXPECT_EQ(hull.front().y, hull.back().y);
        double area = 0;
        for (size_t k = 0; k + 1 < hull.size(); ++k)
            area += hull[k].x * hull[k + 1].y - hull[k + 1].x * hull[k].y;
        EXPECT_DOUBLE_EQ(2.0, area);   // counter-clockwise, twice the area
    }
    GerberPoints hull;
    EXPECT_FALSE(ConvexHullMelkman({Vector3(0, 0, 0), Vector3(1, 0, 0)}, hull));
    ASSERT_TRUE(ConvexHullMonotone({Vector3(0, 0, 0), Vector3(0, 2, 0)}, hull));
    EXPECT_EQ(3u, hull.size());
}
} // namespace

namespace
{
// The area of a xor b, square millimetres.
double XorArea(const ClipperLib::Paths& a, const ClipperLib::Paths& b)
{
    ClipperLib::Clipper clipper;
    clipper.AddPaths(a, ClipperLib::ptSubject, true);
    clipper.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths x;
    clipper.Execute(ClipperLib::ctXor, x, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return std::fabs(AreaOf(x));
}

std::unique_ptr<GerberObject> RegionObject(const std::vector<std::pair<double, double>>& points)
{
    auto region = std::make_unique<GerberObject>();
    region->type = GerberObject::kRegion;
    for (const auto& p : points)
        region->AddPoint(p.first, p.second);
    return region;
}

// A comb: a bar at the bottom with teeth up, gaps between them narrower and
// wider than twice the growth, each tooth's top edge a zigzag too coarse to
// thin, so the outline keeps thousands of vertices across every band.
std::vector<std::pair<double, double>> Comb(int teeth)
{
    std::vector<std::pair<double, double>> p;
    double x = 0;
    p.emplace_back(0, 0);
    for (int t = 0; t < teeth; ++t) {
        const double width = 1.0, gap = (t % 2) ? 0.3 : 1.5;
        const double height = 20 + 5 * std::sin(t * 0.7);
        p.emplace_back(x, height);
        for (int k = 1; k < 40; ++k)
            p.emplace_back(x + width * k / 40, height + ((k % 2) ? 0.2 : 0));
        p.emplace_back(x + width, height);
        p.emplace_back(x + width, 1);
        x += width + gap;
        p.emplace_back(x, 1);
    }
    p.emplace_back(x, 0);
    return p;
}
} // namespace

// A large region grows band by band and is merged again: the result is the
// region grown at once, for a shape whose gaps the cut lines run across.
TEST(GerberOutline, LargeRegionGrownInBandsIsTheRegionGrownAtOnce)
{
    for (double delta : {0.0, 0.1, 0.4}) {
        SCOPED_TRACE(delta);
        for (const auto& shape : {Comb(120), Comb(7), Comb(2)}) {
            const auto region = RegionObject(shape);
            ClipperLib::Paths whole, banded;
            ASSERT_TRUE(region->GetRegionPaths(whole, delta, {}, 0));
            ASSERT_TRUE(region->GetRegionPaths(banded, delta, {}, 50));
            const double area = AreaOf(whole);
            ASSERT_GT(area, 10);
            EXPECT_NEAR(area, AreaOf(banded), 1e-6 * area);
            EXPECT_LT(XorArea(whole, banded), 1e-6 * area);
        }
    }
}

// The stop is asked between the bands of one region, and a no ends the work.
TEST(GerberOutline, LargeRegionAsksForTheStopBetweenBands)
{
    const auto region = RegionObject(Comb(400));   // about 17,000 vertices
    int asked = 0;
    ClipperLib::Paths out;
    region->GetRegionPaths(out, 0.1, [&] { return ++asked < 1000000; }, 500);
    EXPECT_GE(asked, 10);
    asked = 0;
    out.clear();
    region->GetRegionPaths(out, 0.1, [&] { return ++asked < 3; }, 500);
    EXPECT_EQ(3, asked);
}

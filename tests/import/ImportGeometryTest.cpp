// The import geometry: reversal, extents with arcs, nearest-neighbour
// ordering (against a plain scan of every path), joining, closing, arc
// interpolation, holding tabs and the point limit of the passes.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "import/ImportGeometry.h"
#include "settings/Settings.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One point of a test path. The bulge b is the tangent of a quarter of the sweep of the segment
// that leaves this point, positive counter-clockwise: 1 is a half circle, tan(pi/8) a quarter, 0 a
// straight line. On the last point it bends nothing.
struct Pt
{
    double x, y, z, b;
};

// The caller has to place the raw pointer: the tests either keep it in a unique_ptr or hand it to
// ImportLayer::AddPath and do not delete it themselves.
ImportPath* MakePath(const std::vector<Pt>& pts)
{
    auto* p = new ImportPath();
    for (const Pt& q : pts)
        p->AddPoint(q.x, q.y, q.z, q.b);
    return p;
}

// "x,y,b" of each point (bulges rounded to 1e-9), joined by " ".
std::string Describe(const ImportPath& p)
{
    std::string out;
    for (int i = 0; i < p.GetPointCount(); ++i) {
        const ImportPoint& q = *p.GetPoint(i);
        char text[128];
        // Adding 0.0 turns a negative zero into a plain one, so a value rounded to -0 reads "0"
        // and not "-0". Z is left out, which lets paths with an unset Z be compared by text too.
        std::snprintf(text, sizeof text, "%s%.6g,%.6g,%.6g", i ? " " : "", q.position.x + 0.0,
                      q.position.y + 0.0, std::round(q.bulge * 1e9) / 1e9 + 0.0);
        out += text;
    }
    return out;
}

std::vector<std::string> Describe(const ImportLayer& layer)
{
    std::vector<std::string> out;
    for (int i = 0; i < layer.GetPathCount(); ++i)
        out.push_back(Describe(*layer.GetPath(i)));
    return out;
}

class Geometry : public ::testing::Test
{
protected:
    // The tolerance is global and PassesRefuseTooManyPoints lowers it to 1e-4, so it is set again
    // before each test; the segment counts in ArcInterpolation hold for 0.05.
    void SetUp() override { gSettings.curveTolerance = 0.05; }
};

TEST_F(Geometry, ReversalKeepsTheArcs)
{
    std::unique_ptr<ImportPath> p(MakePath({{0, 0, 0, 1}, {10, 0, 0, 0}}));
    p->Reverse();
    EXPECT_EQ(Describe(*p), "10,0,-1 0,0,0");
    // A bulge belongs to the segment after its point, so reversal has to move it to the other end
    // and flip its sign. Here -0.25 on 1 to 2 becomes 0.25 on 2 to 1, and 0.5 becomes -0.5 on 1 to
    // 0. The 7 on the last point has no segment and is dropped.
    std::unique_ptr<ImportPath> q(MakePath({{0, 0, 0, 0.5}, {1, 0, 0, -0.25}, {2, 0, 0, 7}}));
    q->Reverse();
    EXPECT_EQ(Describe(*q), "2,0,0.25 1,0,-0.5 0,0,0");
    ImportPath empty;
    empty.Reverse();
    EXPECT_EQ(empty.GetPointCount(), 0);
}

TEST_F(Geometry, ExtentsOfArcs)
{
    const double t = std::tan(3 * kPi / 8);   // 270 degrees
    struct Case
    {
        const char* name;
        std::vector<Pt> pts;
        double minX, minY, maxX, maxY;
    };
    // Counter-clockwise from (0, 0) to (10, 0) the half circle sags to -5, clockwise it rises to
    // 5. A 270 degree arc that starts on an axis touches all four extremes, and starting on each
    // axis in turn tries the wrap of the angle. With a bulge of 1e-6 the arc would sag 5e-6, well
    // over the 1e-9 allowed, so the limit of 0 shows that it is taken as a line. A repeated point
    // has no chord to build a circle on.
    const std::vector<Case> cases = {
        {"half circle counter-clockwise", {{0, 0, 0, 1}, {10, 0, 0, 0}}, 0, -5, 10, 0},
        {"half circle clockwise", {{0, 0, 0, -1}, {10, 0, 0, 0}}, 0, 0, 10, 5},
        // 270 degrees about the origin, radius 10, from each axis point.
        {"270 from +X ccw", {{10, 0, 0, t}, {0, -10, 0, 0}}, -10, -10, 10, 10},
        {"270 from +Y ccw", {{0, 10, 0, t}, {10, 0, 0, 0}}, -10, -10, 10, 10},
        {"270 from -X ccw", {{-10, 0, 0, t}, {0, 10, 0, 0}}, -10, -10, 10, 10},
        {"270 from -Y ccw", {{0, -10, 0, t}, {-10, 0, 0, 0}}, -10, -10, 10, 10},
        {"270 from +X cw", {{10, 0, 0, -t}, {0, 10, 0, 0}}, -10, -10, 10, 10},
        // 90 degrees from +X counter-clockwise: the quadrant only.
        {"quarter", {{10, 0, 0, std::tan(kPi / 8)}, {0, 10, 0, 0}}, 0, 0, 10, 10},
        // A quarter not starting on an axis passes the +Y extreme.
        {"quarter over the top",
         {{10 * std::cos(kPi / 4), 10 * std::sin(kPi / 4), 0, std::tan(kPi / 8)},
          {10 * std::cos(3 * kPi / 4), 10 * std::sin(3 * kPi / 4), 0, 0}},
         -10 * std::cos(kPi / 4), 10 * std::sin(kPi / 4), 10 * std::cos(kPi / 4), 10},
        {"bulge 1e-6 is measured straight", {{0, 0, 0, 1e-6}, {10, 0, 0, 0}}, 0, 0, 10, 0},
        {"repeated point with a bulge", {{3, 4, 0, 1}, {3, 4, 0, 0}}, 3, 4, 3, 4},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ImportPath> p(MakePath(c.pts));
        Position9 min, max;
        // GetExtents widens the limits it is handed, so they start inside out, the minimum above
        // the maximum. Starting at 0 would keep the origin in the box of a path that does not
        // reach it, such as the quarter over the top.
        min.SetHighest();
        max.SetLowest();
        p->GetExtents(min, max);
        EXPECT_NEAR(min.x, c.minX, 1e-9) << c.name;
        EXPECT_NEAR(min.y, c.minY, 1e-9) << c.name;
        EXPECT_NEAR(max.x, c.maxX, 1e-9) << c.name;
        EXPECT_NEAR(max.y, c.maxY, 1e-9) << c.name;
    }
    ImportPath empty;
    Position9 min, max;
    min.SetHighest();
    max.SetLowest();
    empty.GetExtents(min, max);
    EXPECT_EQ(min.x, DBL_MAX);
    EXPECT_EQ(max.y, -DBL_MAX);
}

TEST_F(Geometry, OrderingTiesAndReversal)
{
    struct Case
    {
        const char* name;
        int allowReverse;
        std::vector<std::vector<Pt>> paths;
        std::vector<std::string> order;
    };
    // The walk starts at the origin. In the first case the starts lie 5, 3 and 3 away, so the tie
    // goes to (0, 3), the earlier path; from its end (0, 4) the start (3, 0) is 5 away and (5, 0)
    // about 6.4. In the second case the last point (1, 0) is nearer than both starts, so that path
    // is turned and ends at (50, 0).
    const std::vector<Case> cases = {
        {"nearest first, tie keeps the earlier",
         0,
         {{{5, 0, 0, 0}, {6, 0, 0, 0}}, {{0, 3, 0, 0}, {0, 4, 0, 0}}, {{3, 0, 0, 0}, {3, 1, 0, 0}}},
         {"0,3,0 0,4,0", "3,0,0 3,1,0", "5,0,0 6,0,0"}},
        {"a nearer last point reverses",
         1,
         {{{50, 0, 0, 0}, {1, 0, 0, 0}}, {{60, 0, 0, 0}, {70, 0, 0, 0}}},
         {"1,0,0 50,0,0", "60,0,0 70,0,0"}},
        {"equally near ends go forwards",
         1,
         {{{0, 5, 0, 0}, {5, 0, 0, 0}}},
         {"0,5,0 5,0,0"}},
        {"no reversal without permission",
         0,
         {{{50, 0, 0, 0}, {1, 0, 0, 0}}},
         {"50,0,0 1,0,0"}},
        {"empty paths leave", 1, {{}, {{1, 1, 0, 0}}, {}}, {"1,1,0"}},
        {"only an empty path", 1, {{}}, {}},
        // Z unset (drill holes): the distance is the XY one, so they are
        // still ordered.
        {"unset Z adds nothing",
         0,
         {{{9, 0, kNaN, 0}}, {{1, 0, kNaN, 0}}, {{5, 0, kNaN, 0}}},
         {"1,0,0", "5,0,0", "9,0,0"}},
    };
    for (const Case& c : cases) {
        ImportLayer layer("L");
        for (const auto& pts : c.paths)
            layer.AddPath(MakePath(pts));
        layer.OptimizeOrder(c.allowReverse);
        EXPECT_EQ(Describe(layer), c.order) << c.name;
        // Placing a path puts it in state 2, the mark that makes a later call pass it over.
        for (int i = 0; i < layer.GetPathCount(); ++i)
            EXPECT_EQ(layer.GetPath(i)->GetState(), 2) << c.name;
    }
}

TEST_F(Geometry, PathsInState2Or3AreNotTaken)
{
    ImportLayer layer;
    layer.AddPath(MakePath({{1, 0, 0, 0}}));
    layer.AddPath(MakePath({{2, 0, 0, 0}}));
    layer.AddPath(MakePath({{3, 0, 0, 0}}));
    layer.GetPath(0)->SetState(3);
    layer.GetPath(2)->SetState(1);
    layer.OptimizeOrder(1);
    EXPECT_EQ(Describe(layer), (std::vector<std::string>{"2,0,0", "3,0,0"}));
    // Paths that are not taken do not stay behind in the layer, so ordering an already ordered
    // layer empties it unless the states are changed first. State 1, as set above, does not keep a
    // path out.
    layer.OptimizeOrder(1);   // every path is in state 2 now
    EXPECT_EQ(layer.GetPathCount(), 0);
}

// The order a scan of every path makes, as the reference for the grid search.
std::vector<std::string> ScanOrder(const std::vector<std::vector<Pt>>& paths, bool allowReverse)
{
    std::vector<std::unique_ptr<ImportPath>> left;
    for (const auto& pts : paths)
        left.emplace_back(MakePath(pts));
    std::vector<std::string> out;
    Position9 current;
    while (true) {
        int best = -1;
        double bestD = 0;
        bool bestRev = false;
        for (size_t i = 0; i < left.size(); ++i) {
            if (left[i] == nullptr || left[i]->GetPointCount() == 0)
                continue;
            // Both comparisons below are strict: a last point only as near as the first keeps the
            // path forwards, and a path only as near as the best so far leaves the earlier one in
            // place. The grid search has to settle its ties the same way.
            double d = ImportDistance(current, left[i]->GetFirstPoint()->position);
            bool rev = false;
            if (allowReverse) {
                const double e = ImportDistance(current, left[i]->GetLastPoint()->position);
                if (e < d)
                    d = e, rev = true;
            }
            if (best < 0 || d < bestD)
                best = (int)i, bestD = d, bestRev = rev;
        }
        if (best < 0)
            return out;
        // Turned before it is described and before its last point is read, since the next search
        // starts where the path ends after reversal.
        if (bestRev)
            left[(size_t)best]->Reverse();
        out.push_back(Describe(*left[(size_t)best]));
        current = left[(size_t)best]->GetLastPoint()->position;
        // A used path becomes null and is skipped from then on; the loop ends when only null and
        // empty paths remain.
        left[(size_t)best].reset();
    }
}

TEST_F(Geometry, OrderingMatchesAScanOfEveryPath)
{
    std::mt19937 random(55);
    // Coordinates on a coarse lattice make many exact ties; some paths have
    // an unset X or Z, some are far off.
    for (int round = 0; round < 12; ++round) {
        const int n = round < 4 ? 150 : 1500;
        std::uniform_int_distribution<int> coord(0, round % 3 == 0 ? 20 : 400);
        std::vector<std::vector<Pt>> paths;
        for (int i = 0; i < n; ++i) {
            // About one path in 40 falls to each special kind: 1 an unset Z at the start, 2 a
            // single point, 3 an unset Z at the end, 4 an unset X, 5 a start moved 1e6 away, 6 no
            // points. The ordinary ends take Z 0, 1 or 2, so the paths differ in height as well.
            const int kind = (int)(random() % 40);
            const double x = coord(random), y = coord(random);
            std::vector<Pt> pts = {{x, y, kind == 1 ? kNaN : 0, 0}};
            if (kind != 2)
                pts.push_back({(double)coord(random), (double)coord(random), kind == 3 ? kNaN : (double)(i % 3), 0});
            if (kind == 4)
                pts.front().x = kNaN;
            if (kind == 5)
                pts.front().x += 1e6;
            if (kind == 6)
                pts.clear();
            paths.push_back(pts);
        }
        for (int allow = 0; allow < 2; ++allow) {
            // Built afresh for each setting, because OptimizeOrder moves, turns and marks the
            // paths of the layer it works on.
            ImportLayer layer;
            for (const auto& pts : paths)
                layer.AddPath(MakePath(pts));
            layer.OptimizeOrder(allow);
            ASSERT_EQ(Describe(layer), ScanOrder(paths, allow != 0)) << "round " << round << " allow " << allow;
        }
    }
}

TEST_F(Geometry, OrderingJoinsWithinTheWindow)
{
    ImportLayer layer;
    layer.AddPath(MakePath({{0, 0, 0, 0}, {10, 0, 0, 0}}));
    layer.AddPath(MakePath({{10, 1, 0, 0}, {0, 1, 0, 0}}));
    layer.AddPath(MakePath({{0, 5, 0, 0}, {10, 5, 0, 0}}));
    // The first two paths are 1 apart, from (10, 0) to (10, 1), and become one path with a
    // straight line across the gap. From (0, 1) to (0, 5) the gap is 4, so the third stays alone.
    // With only the first argument, as in the tests above, nothing is joined.
    layer.OptimizeOrder(0, 1, 0, 0, 0, 1);
    EXPECT_EQ(Describe(layer), (std::vector<std::string>{"0,0,0 10,0,0 10,1,0 0,1,0", "0,5,0 10,5,0"}));
}

TEST_F(Geometry, Joining)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<Pt>> paths;
        std::vector<std::string> joined;
    };
    // Where joined ends coincide the repeated point is dropped, unless it carries a bulge: (1, 0)
    // with 0.5 is kept and so is the point after it. With an unset Z on one side the ends still
    // meet in X and Y, but both points stay because one has a height and the other has none.
    const std::vector<Case> cases = {
        {"touching paths join", {{{0, 0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0, 0}, {2, 0, 0, 0}}}, {"0,0,0 1,0,0 2,0,0"}},
        {"a gap of 0.001 keeps them apart",
         {{{0, 0, 0, 0}, {1, 0, 0, 0}}, {{1.001, 0, 0, 0}, {2, 0, 0, 0}}},
         {"0,0,0 1,0,0", "1.001,0,0 2,0,0"}},
        {"a repeated point with a bulge stays",
         {{{0, 0, 0, 0}, {1, 0, 0, 0.5}}, {{1, 0, 0, 0}, {2, 0, 0, 0}}},
         {"0,0,0 1,0,0.5 1,0,0 2,0,0"}},
        {"repeated points inside a path go", {{{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}}}, {"0,0,0 1,0,0"}},
        {"empty paths are skipped", {{}, {{0, 0, 0, 0}}, {}, {{0, 0, 0, 0}, {3, 0, 0, 0}}}, {"0,0,0 3,0,0"}},
        {"unset Z joins in XY", {{{0, 0, kNaN, 0}, {1, 0, kNaN, 0}}, {{1, 0, 0, 0}, {2, 0, 0, 0}}},
         {"0,0,0 1,0,0 1,0,0 2,0,0"}},
    };
    for (const Case& c : cases) {
        ImportLayer layer;
        for (const auto& pts : c.paths)
            layer.AddPath(MakePath(pts));
        layer.JoinPaths(5e-4);
        EXPECT_EQ(Describe(layer), c.joined) << c.name;
    }
}

TEST_F(Geometry, Close)
{
    std::unique_ptr<ImportPath> two(MakePath({{0, 0, 0, 0}, {1, 0, 0, 0}}));
    two->Close();
    EXPECT_EQ(two->GetPointCount(), 2);
    std::unique_ptr<ImportPath> closed(MakePath({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}}));
    closed->Close();
    EXPECT_EQ(closed->GetPointCount(), 4);
    std::unique_ptr<ImportPath> open(MakePath({{0, 0, 0, 0.3}, {1, 0, 0, 0}, {1, 1, 0, 0}}));
    open->Close();
    // Closing appends a copy of the first point with its bulge; the second 0.3 sits on the last
    // point, where it bends nothing.
    EXPECT_EQ(Describe(*open), "0,0,0.3 1,0,0 1,1,0 0,0,0.3");
}

TEST_F(Geometry, IndexesOutOfRange)
{
    std::unique_ptr<ImportPath> p(MakePath({{0, 0, 0, 0}}));
    EXPECT_EQ(p->GetPoint(-1), nullptr);
    EXPECT_EQ(p->GetPoint(1), nullptr);
    // An index below 0 is ignored, one inside replaces the point, and one past the end appends:
    // index 7 on a path of one point makes the second point and leaves no hole.
    p->SetPoint(-1, ImportPoint(Position9::FromXYZ(5, 5, 5), 0));
    p->SetPoint(0, ImportPoint(Position9::FromXYZ(1, 0, 0), 0));
    p->SetPoint(7, ImportPoint(Position9::FromXYZ(2, 0, 0), 0));
    EXPECT_EQ(Describe(*p), "1,0,0 2,0,0");
    // The casts choose between the two pointer overloads, as a bare nullptr would fit both. A null
    // position adds no point.
    p->AddPoint(static_cast<const Position9*>(nullptr), 0);
    p->AddPoint(static_cast<const Vector3*>(nullptr), 0);
    EXPECT_EQ(p->GetPointCount(), 2);
    ImportLayer layer;
    EXPECT_EQ(layer.GetPath(0), nullptr);
    ImportPath empty;
    EXPECT_EQ(empty.GetFirstPoint(), nullptr);
    EXPECT_EQ(empty.GetLastPoint(), nullptr);
}

TEST_F(Geometry, ArcInterpolation)
{
    const double quarter = std::tan(kPi / 8);
    struct Case
    {
        const char* name;
        double radius;
        double bulge;
        int points;   // after interpolation
    };
    // The counts hold at a tolerance of 0.05. Four segments on a quarter of radius 1 stray 1 -
    // cos(11.25 degrees), about 0.019, from the arc. At radius 0.02 the single chord strays only
    // about 0.006, so no point is needed between the ends.
    const std::vector<Case> cases = {
        {"quarter circle of radius 1: four segments", 1, quarter, 5},
        {"quarter circle of radius 0.02: its chord", 0.02, quarter, 2},
        {"half circle of radius 10: 31 segments", 10, 1, 32},
        {"bulge 1e-11 stays straight", 10, 1e-11, 2},
        {"bulge NaN stays straight", 10, kNaN, 2},
    };
    for (const Case& c : cases) {
        const double r = c.radius;
        const double endX = c.bulge == 1 ? -r : 0;
        const double endY = c.bulge == 1 ? 0 : r;
        // The end lies 2 lower, so the arc is a helix whose inner points must drop evenly, by 0.5
        // each with five points.
        std::unique_ptr<ImportPath> p(MakePath({{r, 0, 0, c.bulge}, {endX, endY, -2, 0}}));
        ASSERT_TRUE(p->InterpolateArcs()) << c.name;
        ASSERT_EQ(p->GetPointCount(), c.points) << c.name;
        for (int i = 0; i < p->GetPointCount(); ++i) {
            const ImportPoint& q = *p->GetPoint(i);
            EXPECT_EQ(q.bulge, 0) << c.name;
            if (c.points > 2 && i > 0 && i + 1 < c.points) {
                EXPECT_NEAR(std::hypot(q.position.x, q.position.y), r, 1e-9) << c.name;
                EXPECT_NEAR(q.position.z, -2.0 * i / (c.points - 1), 1e-9) << c.name;
            }
        }
        EXPECT_NEAR(p->GetLastPoint()->position.x, endX, 1e-12) << c.name;
    }
    // A clockwise quarter turns the other way.
    std::unique_ptr<ImportPath> cw(MakePath({{1, 0, 0, -quarter}, {0, -1, 0, 0}}));
    ASSERT_TRUE(cw->InterpolateArcs());
    ASSERT_EQ(cw->GetPointCount(), 5);
    // The middle of the arc is at y = -0.707; a straight chord would pass -0.5 and an arc bent the
    // wrong way about -0.293.
    EXPECT_LT(cw->GetPoint(2)->position.y, -0.5);
}

TEST_F(Geometry, Tabs)
{
    struct Case
    {
        const char* name;
        std::vector<Pt> pts;
        double distance, size, start;
        std::vector<std::string> pieces;
    };
    // The first cut comes after start, then gaps of size and pieces of distance alternate: 10, 15,
    // 55, 60, 100. A size of 0 splits without a gap, and with a start of 0 the first piece has no
    // length. A path of 12 ends inside the gap from 10 to 15, so its rest is dropped.
    const std::vector<Case> cases = {
        {"100 mm with tabs 40/5", {{0, 0, 0, 0}, {100, 0, 0, 0}}, 40, 5, 10,
         {"0,0,0 10,0,0", "15,0,0 55,0,0", "60,0,0 100,0,0"}},
        {"100 mm split every 40", {{0, 0, 0, 0}, {100, 0, 0, 0}}, 40, 0, 0,
         {"0,0,0 0,0,0", "0,0,0 40,0,0", "40,0,0 80,0,0", "80,0,0 100,0,0"}},
        {"a split on a vertex", {{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}}, 20, 5, 10,
         {"0,0,0 10,0,0", "15,0,0 20,0,0"}},
        {"a path ending inside a tab", {{0, 0, 0, 0}, {12, 0, 0, 0}}, 40, 5, 10, {"0,0,0 10,0,0"}},
        {"one point is carried over", {{3, 3, 0, 0}}, 40, 5, 10, {"3,3,0"}},
        {"nothing for a distance of 0", {{0, 0, 0, 0}, {100, 0, 0, 0}}, 0, 5, 0, {"0,0,0 100,0,0"}},
    };
    for (const Case& c : cases) {
        ImportLayer layer;
        layer.AddPath(MakePath(c.pts));
        ASSERT_TRUE(layer.InsertTabs(c.distance, c.size, c.start)) << c.name;
        EXPECT_EQ(Describe(layer), c.pieces) << c.name;
    }
}

TEST_F(Geometry, TabSplitInsideAHalfCircle)
{
    // Counter-clockwise half circle of radius 5 about (5, 0), from (10, 0).
    ImportLayer layer;
    layer.AddPath(MakePath({{10, 0, 0, 1}, {0, 0, 0, 0}}));
    // On radius 5 a length of 5 is a sweep of 1 radian, so the first piece gets the bulge tan(1/4)
    // and the second covers the remaining pi - 1. Another split would come 100 later, beyond the
    // 10.7 that are left.
    ASSERT_TRUE(layer.InsertTabs(100, 0, 5));   // first split after 5
    ASSERT_EQ(layer.GetPathCount(), 2);
    const ImportPath& first = *layer.GetPath(0);
    const ImportPath& second = *layer.GetPath(1);
    ASSERT_EQ(first.GetPointCount(), 2);
    EXPECT_NEAR(first.GetPoint(0)->bulge, std::tan(0.25), 1e-12);
    EXPECT_NEAR(first.GetPoint(1)->position.x, 5 + 5 * std::cos(1.0), 1e-12);
    EXPECT_NEAR(first.GetPoint(1)->position.y, 5 * std::sin(1.0), 1e-12);
    EXPECT_NEAR(second.GetPoint(0)->bulge, std::tan((kPi - 1) / 4), 1e-12);
    EXPECT_NEAR(second.GetPoint(1)->position.x, 0, 1e-12);
}

TEST_F(Geometry, PassesRefuseTooManyPoints)
{
    // Tabs every 1e-6 on a metre, and an arc of a huge radius at the
    // smallest tolerance: the layer stays as it was.
    ImportLayer layer;
    layer.AddPath(MakePath({{0, 0, 0, 0}, {1000, 0, 0, 0}}));
    EXPECT_FALSE(layer.InsertTabs(1e-6, 1e-6, 0));
    EXPECT_EQ(Describe(layer), (std::vector<std::string>{"0,0,0 1000,0,0"}));
    EXPECT_FALSE(layer.InsertTabs(1e-6, 0, 0));
    EXPECT_EQ(layer.GetPointCount(), 2);

    gSettings.curveTolerance = 1e-4;
    ImportLayer arcs;
    arcs.AddPath(MakePath({{1e11, 0, 0, 1}, {-1e11, 0, 0, 0}}));
    EXPECT_FALSE(arcs.InterpolateArcs());
    EXPECT_EQ(arcs.GetPointCount(), 2);
    ImportLayer small;
    small.AddPath(MakePath({{1, 0, 0, 1}, {-1, 0, 0, 0}}));
    // The argument limits the points of the whole layer, not just the added ones: after this call
    // no arcs are left, yet a limit of 1 is refused because the layer already holds more.
    EXPECT_TRUE(small.InterpolateArcs(1000));
    EXPECT_FALSE(small.InterpolateArcs(1));
}

TEST_F(Geometry, OddBulgesAreHarmless)
{
    for (double b : {1e-11, -1e-11, 1e-6, 1e6, -1e6, kNaN}) {
        ImportLayer layer;
        // The same odd bulge runs out and back, with (10, 0) repeated between, so the passes meet
        // a segment without length as well.
        layer.AddPath(MakePath({{0, 0, 0, b}, {10, 0, 0, 0}, {10, 0, 0, b}, {0, 0, 0, 0}}));
        Position9 min, max;
        min.SetHighest();
        max.SetLowest();
        layer.GetExtents(min, max);
        EXPECT_TRUE(std::isfinite(min.x) && std::isfinite(max.y)) << b;
        layer.OptimizeOrder(1);
        layer.JoinPaths(5e-4);
        // A bulge of 1e6 is a circle of radius 2.5e6 mm.
        EXPECT_TRUE(layer.InsertTabs(1000, 1, 250)) << b;
        EXPECT_TRUE(layer.InterpolateArcs()) << b;
        for (int i = 0; i < layer.GetPathCount(); ++i)
            for (int k = 0; k < layer.GetPath(i)->GetPointCount(); ++k)
                EXPECT_TRUE(std::isfinite(layer.GetPath(i)->GetPoint(k)->position.x)) << b;
    }
}
} // namespace

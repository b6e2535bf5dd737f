// The DXF entity collection: fixtures written by ezdxf against the layers
// they give, and bad input.

#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <fstream>
#include <random>
#include <string>

#include "CADTestSupport.h"
#include "TestSupport.h"
#include "import/Dxf2GCode.h"
#include "settings/Settings.h"

namespace
{
// Reads DXF text with Dxf2GCode and compares the collected layers with a compact text made by
// CADTest::Layers. The text comes from fixture files or is put together by Drawing, Block, Insert
// and Line, which write the group code and value lines of a small drawing. The DxfFixtures tests
// cover the geometry: arcs, ellipses, splines, nested and mirrored blocks. The DxfBadInput tests
// cover what is refused, with the reason and line in GetError, and what is read over. Curves
// depend on the global gSettings.curveTolerance, which the DxfFixtures class sets before its
// tests.
std::string Fixture(const std::string& name)
{
    return TestSupport::ReadAll(TestSupport::FixturePath("import", "dxf/" + name));
}

// A drawing of the given BLOCKS and ENTITIES section contents.
std::string Drawing(const std::string& blocks, const std::string& entities)
{
    return "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities +
           "0\nENDSEC\n0\nEOF\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& layer = "0")
{
    // std::to_string writes six decimals without an exponent, which is enough for the coordinates
    // used here.
    auto n = [](double v) { return std::to_string(v); };
    return "0\nLINE\n8\n" + layer + "\n10\n" + n(x1) + "\n20\n" + n(y1) + "\n30\n0\n11\n" + n(x2) + "\n21\n" + n(y2) +
           "\n31\n0\n";
}

// The base point is (0, 0, 0), so the content is inserted without a shift of its own.
std::string Block(const std::string& name, const std::string& content)
{
    return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + name + "\n" + content +
           "0\nENDBLK\n8\n0\n";
}

// No scale or rotation groups are written, so the insert only moves the block by (x, y).
std::string Insert(const std::string& name, double x = 0, double y = 0, const std::string& layer = "0")
{
    return "0\nINSERT\n8\n" + layer + "\n2\n" + name + "\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) +
           "\n30\n0\n";
}

struct Case
{
    const char* file;
    const char* layers;
};

// The numbers of points expected below hold for a tolerance of 0.05. It is set here because other
// tests change the same global setting.
class DxfFixtures : public ::testing::Test
{
protected:
    void SetUp() override { gSettings.curveTolerance = 0.05; }
};

TEST_F(DxfFixtures, EntitiesTable)
{
    // The bulge after "b" is the tangent of a quarter of the arc's angle. The arc from -10 to 10
    // degrees gives tan(5) = 0.0875, and the circle is two half turns of tan(45) = 1. Layers are
    // listed by tool and then by name, so Pen-2 with tool -2 comes first.
    const Case cases[] = {
        {"layers.dxf", "Pen-2: [0,0; 1,0] | Cut: [0,0; 1,0] | 3: [0,0; 1,0] | T12: [0,0; 1,0]"},
        {"circle.dxf", "0: [10,25 b1; 10,15 b1; 10,25]"},
        {"arc.dxf", "0: [9.8481,-1.7365 b0.0875; 9.8481,1.7365]"},
        {"lwpolyline.dxf", "0: [0,0; 10,0; 10,10; 0,0]"},
        // Block point (2, 0): less the base (1, 0), times 2, turned by 90
        // degrees, plus (100, 100).
        {"insert.dxf", "0: [100,102; 100,104]"},
        // Late is inserted into Early before it is defined: nothing of it.
        {"nested.dxf", "E: [5,5] | L: [10,100; 11,100] [20,100; 21,100]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string text = Fixture(c.file);
        ASSERT_FALSE(text.empty());
        Dxf2GCode dxf;
        EXPECT_TRUE(dxf.ReadText(text.data(), text.size()));
        EXPECT_EQ(CADTest::Layers(dxf.GetWriter()), c.layers);
    }
}

TEST_F(DxfFixtures, LayerToolsFromTrailingDigits)
{
    const std::string text = Fixture("layers.dxf");
    Dxf2GCode dxf;
    ASSERT_TRUE(dxf.ReadText(text.data(), text.size()));
    // A minus sign before the digits belongs to the number, and a name without digits at its end
    // has tool 0.
    EXPECT_EQ(dxf.GetWriter().GetLayer("3")->GetTool(), 3);
    EXPECT_EQ(dxf.GetWriter().GetLayer("Cut")->GetTool(), 0);
    EXPECT_EQ(dxf.GetWriter().GetLayer("Pen-2")->GetTool(), -2);
    EXPECT_EQ(dxf.GetWriter().GetLayer("T12")->GetTool(), 12);
    // A number too large for an int gives 0 and is not clamped; the two cases after it show that
    // the smallest and the largest int are still read exactly.
    EXPECT_EQ(Dxf2GCode::ToolOfLayerName("L99999999999"), 0);
    EXPECT_EQ(Dxf2GCode::ToolOfLayerName("L-2147483648"), INT_MIN);
    EXPECT_EQ(Dxf2GCode::ToolOfLayerName("L2147483647"), INT_MAX);
}

TEST_F(DxfFixtures, EllipseFromParameterFiveToOne)
{
    const std::string text = Fixture("ellipse.dxf");
    Dxf2GCode dxf;
    ASSERT_TRUE(dxf.ReadText(text.data(), text.size()));
    const ImportPath* path = dxf.GetWriter().GetLayer("0")->GetPath(0);
    // Sweep 2pi - 4 in steps of at most acos(1 - 0.05/10): 23 steps.
    ASSERT_EQ(path->GetPointCount(), 24);
    // The parameter runs from 5 through 2pi to 1, so the first point is (10 cos 5, 5 sin 5) on
    // semi-axes 10 and 5. The last point must be the exact end parameter and not the nearest whole
    // step.
    EXPECT_NEAR(path->GetFirstPoint()->position.x, 10 * std::cos(5.0), 1e-9);
    EXPECT_NEAR(path->GetFirstPoint()->position.y, 5 * std::sin(5.0), 1e-9);
    EXPECT_NEAR(path->GetLastPoint()->position.x, 10 * std::cos(1.0), 1e-9);
    EXPECT_NEAR(path->GetLastPoint()->position.y, 5 * std::sin(1.0), 1e-9);
}

TEST_F(DxfFixtures, SplineSamples)
{
    const std::string text = Fixture("spline.dxf");
    Dxf2GCode dxf;
    ASSERT_TRUE(dxf.ReadText(text.data(), text.size()));
    const ImportPath* path = dxf.GetWriter().GetLayer("0")->GetPath(0);
    // Control polygon 30 long: max(2 * 4, 60) samples.
    ASSERT_EQ(path->GetPointCount(), 60);
    EXPECT_EQ(path->GetFirstPoint()->position.x, 0);
    EXPECT_NEAR(path->GetLastPoint()->position.y, 10, 1e-12);
    // 60 samples make 59 steps, so point 1 lies at t = 1/59. The formula is the cubic Bernstein
    // sum for control points with x = 0, 10, 10, 0: 3 * 10 * t(1 - t)^2 + 3 * 10 * t^2(1 - t),
    // about 0.49985.
    EXPECT_NEAR(path->GetPoint(1)->position.x, 30 * (1.0 / 59) * std::pow(58.0 / 59, 2) + 30 * std::pow(1.0 / 59, 2) * 58.0 / 59, 1e-9);
}

TEST_F(DxfFixtures, SmallEllipseIsOneSegment)
{
    // The major radius 0.01 is smaller than the tolerance 0.05. The step formula would need the
    // arc cosine of 1 - 0.05 / 0.01 = -4, which does not exist, so such an ellipse has to become a
    // single segment.
    const std::string e = "0\nELLIPSE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n0.01\n21\n0\n31\n0\n40\n0.5\n41\n0\n42\n3\n";
    const std::string text = Drawing("", e);
    Dxf2GCode dxf;
    ASSERT_TRUE(dxf.ReadText(text.data(), text.size()));
    EXPECT_EQ(dxf.GetWriter().GetLayer("0")->GetPath(0)->GetPointCount(), 2);
}

TEST_F(DxfFixtures, MirroredAndStretchedInserts)
{
    // A quarter circle of radius 1 has the bulge tan(22.5) = 0.4142.
    const std::string arc = "0\nARC\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1\n50\n0\n51\n90\n";
    auto insert = [](double sx, double sy) {
        return "0\nINSERT\n8\n0\n2\nM\n10\n0\n20\n0\n30\n0\n41\n" + std::to_string(sx) + "\n42\n" +
               std::to_string(sy) + "\n43\n1\n";
    };
    // Equal scales keep the arc, and mirroring one axis turns its direction, hence the negative
    // bulge. Unequal scales make it part of an ellipse, which a bulge cannot express, so it
    // becomes chords: the points lie 22.5 degrees apart with x doubled, the second one at 2
    // cos(22.5) = 1.8478, sin(22.5) = 0.3827.
    const struct
    {
        double sx, sy;
        const char* layers;
    } cases[] = {
        {1, 1, "0: [1,0 b0.4142; 0,1]"},
        {-1, 1, "0: [-1,0 b-0.4142; 0,1]"},
        {2, 2, "0: [2,0 b0.4142; 0,2]"},
        // Quarter circle of radius 1 at the default tolerance: four chords.
        {2, 1, "0: [2,0; 1.8478,0.3827; 1.4142,0.7071; 0.7654,0.9239; 0,1]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sx) + " " + std::to_string(c.sy));
        const std::string text = Drawing(Block("M", arc), insert(c.sx, c.sy));
        Dxf2GCode dxf;
        ASSERT_TRUE(dxf.ReadText(text.data(), text.size()));
        EXPECT_EQ(CADTest::Layers(dxf.GetWriter()), c.layers);
    }
}

// A spline-fit POLYLINE (flag 4) keeps the points of its curve (vertex flag
// 8) and the frame it was fitted to (vertex flag 16): only the curve is cut.
TEST_F(DxfFixtures, SplineFitPolylineLeavesItsFrameOut)
{
    auto vertex = [](double x, double y, int flags) {
        return "0\nVERTEX\n8\n0\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) + "\n70\n" +
               std::to_string(flags) + "\n";
    };
    // The polyline flags are bits: 5 is spline-fit (4) plus closed (1), and closing repeats the
    // first point at the end. The six vertices are the same in each case, so only these flags
    // decide whether the frame is dropped.
    auto polyline = [&](int flags) {
        return "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n0\n70\n" + std::to_string(flags) + "\n" +
               vertex(0, 0, 8) + vertex(5, 2.5, 8) + vertex(10, 0, 8) + vertex(0, 0, 16) + vertex(5, 5, 16) +
               vertex(10, 0, 16) + "0\nSEQEND\n8\n0\n";
    };
    const struct
    {
        int flags;
        const char* layers;
    } cases[] = {
        {4, "0: [0,0; 5,2.5; 10,0]"},
        {5, "0: [0,0; 5,2.5; 10,0; 0,0]"},   // closed
        // Without the spline-fit flag every vertex is a point of the line.
        {0, "0: [0,0; 5,2.5; 10,0; 0,0; 5,5; 10,0]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        const std::string text = Drawing("", polyline(c.flags));
        Dxf2GCode dxf;
        ASSERT_TRUE(dxf.ReadText(text.data(), text.size()));
        EXPECT_EQ(CADTest::Layers(dxf.GetWriter()), c.layers);
    }
}

// Arc angles beyond one turn: the arc still runs counter-clockwise from the
// start angle to the end angle, less than one turn.
TEST_F(DxfFixtures, ArcAnglesBeyondOneTurn)
{
    // 0 to 400 is 40 degrees once the full turn is taken off, with the bulge tan(10) = 0.1763.
    // -400 to -350 is the same as -40 to 10, a sweep of 50 degrees and tan(12.5) = 0.2217. When
    // the end is smaller than the start, as in 350 to 10, the arc passes through 0.
    const struct
    {
        double a1, a2;
        const char* layers;
    } cases[] = {
        {0, 400, "0: [10,0 b0.1763; 7.6604,6.4279]"},
        {720, 30, "0: [10,0 b0.1317; 8.6603,5]"},
        {-400, -350, "0: [7.6604,-6.4279 b0.2217; 9.8481,1.7365]"},
        {350, 10, "0: [9.8481,-1.7365 b0.0875; 9.8481,1.7365]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.a1) + " " + std::to_string(c.a2));
        const std::string text = Drawing("", "0\nARC\n8\n0\n10\n0\n20\n0\n30\n0\n40\n10\n50\n" + std::to_string(c.a1) +
                                                 "\n51\n" + std::to_string(c.a2) + "\n");
        Dxf2GCode dxf;
        ASSERT_TRUE(dxf.ReadText(text.data(), text.size()));
        EXPECT_EQ(CADTest::Layers(dxf.GetWriter()), c.layers);
    }
}

// Entities whose extrusion direction is (0, 0, -1), as mirroring leaves them
// in CAD programs: their own coordinates have X and Z turned round, so they
// land mirrored in X and their arcs turn clockwise.
TEST_F(DxfFixtures, EntitiesSeenFromBelow)
{
    // Groups 210, 220 and 230 hold the extrusion direction. The strings are added to an entity
    // that is still open, so they have to come before the next group 0.
    const std::string below = "210\n0\n220\n0\n230\n-1\n";
    const std::string above = "210\n0\n220\n0\n230\n1\n";
    // Seen from below, the centre (-10, 0, 2) becomes (10, 0, -2). The start point at angle 0 is
    // -5 in the arc's own X and lands at 5; the end point (-10, 5) lands at (10, 5).
    const std::string arc = "0\nARC\n8\n0\n10\n-10\n20\n0\n30\n2\n40\n5\n";
    const std::string angles = "50\n0\n51\n90\n";
    const std::string lw = "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n10\n1\n20\n0\n42\n0.5\n10\n5\n20\n5\n";
    // The POLYLINE is kept apart from its vertices because the direction belongs to the POLYLINE
    // itself and has to be written before the first VERTEX begins.
    const std::string heavy = "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n0\n70\n0\n";
    const std::string vertices = "0\nVERTEX\n8\n0\n10\n1\n20\n0\n30\n0\n42\n0.5\n0\nVERTEX\n8\n0\n10\n5\n20\n5\n30\n0\n"
                                 "0\nSEQEND\n8\n0\n";
    const std::string blockArc = "0\nARC\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1\n50\n0\n51\n90\n";
    // An insert is turned round as a whole: its point 20 becomes -20 and the arc start at 20 + 1
    // lands at -21. An arc seen from below inside such an insert is turned twice, so its bulge is
    // positive and its z is 2 again. A 3D polyline (flag 8) has world coordinates and is not
    // turned at all.
    const struct
    {
        const char* name;
        std::string blocks, entities;
        const char* layers;
    } cases[] = {
        {"arc", "", arc + below + angles, "0: [5,0,-2 b-0.4142; 10,5,-2]"},
        {"arc seen from above", "", arc + above + angles, "0: [-5,0,2 b0.4142; -10,5,2]"},
        {"circle", "", "0\nCIRCLE\n8\n0\n10\n-30\n20\n5\n30\n0\n40\n2\n" + below,
         "0: [30,7 b-1; 30,3 b-1; 30,7]"},
        {"light-weight polyline", "", lw + below, "0: [-1,0 b-0.5; -5,5]"},
        {"polyline", "", heavy + below + vertices, "0: [-1,0 b-0.5; -5,5]"},
        {"3D polyline keeps world coordinates", "",
         "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n0\n70\n8\n" + below +
             "0\nVERTEX\n8\n0\n10\n1\n20\n0\n30\n0\n70\n32\n0\nVERTEX\n8\n0\n10\n5\n20\n5\n30\n0\n70\n32\n"
             "0\nSEQEND\n8\n0\n",
         "0: [1,0; 5,5]"},
        {"insert", Block("Q", blockArc),
         "0\nINSERT\n8\n0\n2\nQ\n10\n20\n20\n0\n30\n0\n" + below, "0: [-21,0 b-0.4142; -20,1]"},
        {"arc seen from below in an insert seen from below", Block("Q", arc + below + angles),
         "0\nINSERT\n8\n0\n2\nQ\n10\n20\n20\n0\n30\n0\n" + below, "0: [-25,0,2 b0.4142; -30,5,2]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = Drawing(c.blocks, c.entities);
        Dxf2GCode dxf;
        ASSERT_TRUE(dxf.ReadText(text.data(), text.size()));
        EXPECT_EQ(CADTest::Layers(dxf.GetWriter()), c.layers);
    }
    // An ellipse keeps its centre and major axis; its minor axis lies a
    // quarter turn clockwise from the major one.
    const std::string ellipse = "0\nELLIPSE\n8\n0\n10\n40\n20\n0\n30\n0\n11\n5\n21\n0\n31\n0\n" + below +
                                "40\n0.5\n41\n0\n42\n1.5\n";
    const std::string text = Drawing("", ellipse);
    Dxf2GCode dxf;
    ASSERT_TRUE(dxf.ReadText(text.data(), text.size()));
    const ImportPath* path = dxf.GetWriter().GetLayer("0")->GetPath(0);
    EXPECT_NEAR(path->GetFirstPoint()->position.x, 45, 1e-9);
    // The curve ends at parameter 1.5 with y = -5 * 0.5 * sin(1.5): the sign comes from the minor
    // axis, which points to negative y here.
    EXPECT_NEAR(path->GetLastPoint()->position.x, 40 + 5 * std::cos(1.5), 1e-9);
    EXPECT_NEAR(path->GetLastPoint()->position.y, -2.5 * std::sin(1.5), 1e-9);
}

TEST(DxfBadInput, RefusedWithReason)
{
    std::string doubling = Block("B0", Line(0, 0, 1, 0));
    // Each block inserts the one before it twice, so B24 stands for 2^24 = 16,777,216 copies of a
    // line. A few hundred lines of text would grow to over 33 million points, and the drawing is
    // refused for their number.
    for (int k = 1; k <= 24; ++k)
        doubling += Block("B" + std::to_string(k), Insert("B" + std::to_string(k - 1)) + Insert("B" + std::to_string(k - 1), 1));
    const struct
    {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"block inserting itself", Drawing(Block("S", Line(0, 0, 1, 0) + Insert("S")), Insert("S")), "inserts itself"},
        {"knots beyond the file", Drawing("", "0\nSPLINE\n8\n0\n71\n3\n72\n2000000000\n73\n4\n"), "line 18: count"},
        {"negative control points", Drawing("", "0\nSPLINE\n8\n0\n71\n3\n73\n-4\n"), "line 18: count"},
        {"vertices beyond the file", Drawing("", "0\nLWPOLYLINE\n8\n0\n90\n99999999999\n"), "line 16: count"},
        {"inserts doubling per level", Drawing(doubling, Insert("B24")), "points"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Dxf2GCode dxf;
        EXPECT_FALSE(dxf.ReadText(c.text.data(), c.text.size()));
        EXPECT_TRUE(dxf.GetError().contains(c.reason)) << dxf.GetError();
    }
}

// Text the reader cannot take (it would loop for ever on a long line) or
// would read as something else is refused before it runs, naming the line.
TEST(DxfBadInput, RefusedBeforeTheReaderNamingTheLine)
{
    const std::string text = "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\n";
    // Cut one character before the first ENDSEC, the text ends in a group code 0 that has no value
    // after it.
    const std::string whole = Drawing("", Line(0, 0, 1, 1));
    const struct
    {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        // Line 12 of the drawing holds the text.
        {"TEXT of 1100 characters", Drawing("", text + std::string(1100, 'a') + "\n"),
         "line 22: line of 1100 bytes, longer than the 1022"},
        {"line of 1023 bytes", Drawing("", text + std::string(1023, 'a') + "\n"), "line 22: line of 1023 bytes"},
        {"cut in half", whole.substr(0, whole.size() / 2), "the file ends without its EOF group"},
        {"cut after a group code", whole.substr(0, whole.find("ENDSEC") - 1), "group code without its value"},
        {"no ENDSEC or EOF", "0\nSECTION\n2\nENTITIES\n" + Line(0, 0, 1, 1), "line 21: the file ends without its EOF"},
        {"nan coordinate", Drawing("", "0\nLINE\n8\n0\n10\nnan\n20\n0\n11\n1\n21\n1\n"),
         "line 16: \"nan\" in group 10 is no finite number"},
        {"inf coordinate", Drawing("", "0\nLINE\n8\n0\n10\n0\n20\n-inf\n11\n1\n21\n1\n"),
         "line 18: \"-inf\" in group 20 is no finite number"},
        {"overflowing coordinate", Drawing("", "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n1e999\n"),
         "line 20: \"1e999\" in group 40 is no finite number"},
        {"group code no number", "0\nSECTION\n2\nENTITIES\nLINE\n0\n", "line 5: \"LINE\" where a group code"},
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a"), "line 1: \"AutoCAD Binary DXF\" where a group code"},
        // UTF-16 decoded as 8-bit text: the codes are no numbers.
        {"UTF-16 text", std::string("0\0\n\0S\0E\0C\0", 11), "line 1: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Dxf2GCode dxf;
        EXPECT_FALSE(dxf.ReadText(c.text.data(), c.text.size()));
        EXPECT_TRUE(dxf.GetError().startsWith(c.error) || dxf.GetError().contains(c.error)) << dxf.GetError();
        // Refused text must leave nothing behind in the writer, not even the entities before the
        // bad line.
        EXPECT_EQ(dxf.GetWriter().GetPathCount(), 0);
    }
}

TEST(DxfBadInput, LineEndsOfEveryKindGiveTheSameDrawing)
{
    const std::string lf = Fixture("lwpolyline.dxf");
    ASSERT_FALSE(lf.empty());
    Dxf2GCode reference;
    ASSERT_TRUE(reference.ReadText(lf.data(), lf.size()));
    const std::string expected = CADTest::Layers(reference.GetWriter());
    // Checking the reference itself matters: two empty results would also be equal.
    ASSERT_EQ(expected, "0: [0,0; 10,0; 10,10; 0,0]");
    // Every line end LF, CR LF or a lone CR in turn (a CR before an empty
    // line stays a CR: CR and LF would be one line end), and all CR.
    std::string mixed, cr;
    const char* ends[] = {"\n", "\r\n", "\r"};
    size_t k = 0;
    for (size_t i = 0; i < lf.size(); ++i)
    {
        const char ch = lf[i];
        if (ch == '\n')
        {
            // An LF written straight after a CR would merge with it into one CR LF. The empty line
            // would vanish, and from there on values would be taken for group codes.
            const bool crBefore = !mixed.empty() && mixed.back() == '\r';
            const bool emptyLine = i > 0 && lf[i - 1] == '\n';
            // k moves on only when an end is taken from the table, because the other branch does
            // not evaluate k++.
            mixed += crBefore && emptyLine ? "\r" : ends[k++ % 3];
            cr += '\r';
        }
        else if (ch != '\r')
        {
            mixed += ch;
            cr += ch;
        }
    }
    for (const std::string* text : {&mixed, &cr})
    {
        Dxf2GCode dxf;
        EXPECT_TRUE(dxf.ReadText(text->data(), text->size())) << dxf.GetError();
        EXPECT_EQ(CADTest::Layers(dxf.GetWriter()), expected);
    }
}

TEST(DxfBadInput, FilesRefusedNameFileAndLine)
{
    TestSupport::TempDir dir("brev-dxf-bad");
    const struct
    {
        // These cases go through Read, which puts the file name in front of the error; ReadText
        // has no name to give.
        const char* name;
        // Read as UTF-16, two bytes form one character: '0' and LF become 0x300A, which is no line
        // end. That is why the marked file turns into one long line.
        std::string bytes;
        const char* error;
    } cases[] = {
        // UTF-16 without a byte-order mark: zero bytes.
        {"wide.dxf", std::string("0\0\n\0S\0", 6), "wide.dxf: line 1: zero byte"},
        // A byte-order mark before 8-bit text: one long line of UTF-16.
        {"marked.dxf", "\xfe\xff" + Drawing("", std::string(200, ' ') + Line(0, 0, 1, 1)) + std::string(3000, ' '),
         "marked.dxf: line 1: line of "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path / c.name).string();
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before Read opens it. Binary mode writes the bytes unchanged.
        std::ofstream(path, std::ios::binary) << c.bytes;
        Dxf2GCode dxf;
        EXPECT_FALSE(dxf.Read(juce::String(path)));
        // Bad content makes Read return false but leaves LoadFailed false, so a caller can tell it
        // from a file that could not be loaded.
        EXPECT_FALSE(dxf.LoadFailed());
        EXPECT_TRUE(dxf.GetError().startsWith(c.error)) << dxf.GetError();
    }
}

// Empty paths of a block copied by nested inserts: a small file once asked
// for 10^8 paths. They are not copied.
TEST(DxfBadInput, EmptyPathsDoNotMultiply)
{
    std::string empties;
    for (int i = 0; i < 10; ++i)
        empties += "0\nLWPOLYLINE\n8\n0\n90\n0\n70\n0\n";
    std::string blocks = Block("B0", empties);
    // B27 stands for 2^27 = 134,217,728 copies of B0 with its ten empty polylines. Unlike the
    // doubled lines in RefusedWithReason, these hold no points, so the drawing is accepted and
    // only the LINE is left.
    for (int k = 1; k <= 27; ++k)
        blocks += Block("B" + std::to_string(k), Insert("B" + std::to_string(k - 1)) + Insert("B" + std::to_string(k - 1), 1));
    const std::string text = Drawing(blocks, Insert("B27") + Line(0, 0, 1, 1));
    Dxf2GCode dxf;
    EXPECT_TRUE(dxf.ReadText(text.data(), text.size())) << dxf.GetError();
    EXPECT_EQ(CADTest::Layers(dxf.GetWriter()), "0: [0,0; 1,1]");
}

TEST(DxfBadInput, ReadOver)
{
    // Odd but harmless input must not cost the rest of the drawing: an unknown block and stray
    // vertices are passed over and the LINE after them is still read. A spline with degree 0 or
    // decreasing knots comes out as its control points joined by straight lines, and one with fit
    // points only leaves a path without points.
    const struct
    {
        const char* name;
        std::string text;
        const char* layers;
    } cases[] = {
        {"insert of an unknown block", Drawing("", Insert("Nope") + Line(0, 0, 1, 1)), "0: [0,0; 1,1]"},
        {"stray vertices", Drawing("", "0\nVERTEX\n8\n0\n10\n1\n20\n1\n" + Line(0, 0, 1, 1)), "0: [0,0; 1,1]"},
        {"fit points only", Drawing("", "0\nSPLINE\n8\n0\n71\n3\n74\n2\n11\n0\n21\n0\n31\n0\n11\n5\n21\n5\n31\n0\n"),
         "0: []"},
        {"decreasing knots",
         Drawing("", "0\nSPLINE\n8\n0\n71\n1\n72\n4\n73\n2\n40\n1\n40\n1\n40\n0\n40\n0\n10\n0\n20\n0\n30\n0\n10\n4\n20\n0\n30\n0\n"),
         "0: [0,0; 4,0]"},
        {"degree 0", Drawing("", "0\nSPLINE\n8\n0\n71\n0\n73\n3\n10\n0\n20\n0\n30\n0\n10\n4\n20\n0\n30\n0\n10\n4\n20\n4\n30\n0\n"),
         "0: [0,0; 4,0; 4,4]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Dxf2GCode dxf;
        EXPECT_TRUE(dxf.ReadText(c.text.data(), c.text.size()));
        EXPECT_EQ(CADTest::Layers(dxf.GetWriter()), c.layers);
    }
}

TEST(DxfBadInput, TruncatedAndBinaryFilesDoNotCrash)
{
    const std::string whole = Fixture("nested.dxf");
    // Cutting only the last 7 bytes is enough to be refused, since the end of the drawing is then
    // missing.
    for (size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 7})
    {
        Dxf2GCode dxf;
        EXPECT_FALSE(dxf.ReadText(whole.data(), cut));
    }
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(57);
    std::string binary = "AutoCAD Binary DXF\r\n\x1a";
    // The remainder plus 1 gives 1 to 255, so the text holds no zero byte.
    for (int i = 0; i < 20000; ++i)
        binary += (char)(random() % 255 + 1);
    Dxf2GCode dxf;
    // The result is not looked at: the call only has to return.
    dxf.ReadText(binary.data(), binary.size());
}
} // namespace

// Plunge, retract and knife turn of the import writer: one table of mode,
// heights, last Z and options against the lines written; the layer map.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ImportTestSupport.h"
#include "import/GCodeImportWriter.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

namespace
{
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using ImportTestSupport::Lines;
using Case = ImportTestSupport::WriterCase;

ImportPoint Pt(double x, double y, double bulge = 0)
{
    return ImportPoint(Position9::FromXYZ(x, y, 0), bulge);
}

// Writers start as the 2D default: safe height 20, start 0, cut -3, feed
// 1000, plunge 100.
const std::vector<Case>& Cases()
{
    // A static inside the function is built once, on the first call, so each index in the table
    // test refers to the same list. A case holds a name, the unit (0 for mm, 1 for inch), the
    // steps to run and the lines expected.
    static const std::vector<Case> cases = {
        {"2D retract from the cut: feed to start, rapid to safe", 0,
         [](GCode_ImportWriter& w) {
             // From the cut the way out goes by feed to the start height 0 and only then by rapid
             // to 20, so no rapid runs below the start height. The second call finds the tool at
             // 20 already and writes no line.
             w.lastPosition.z = -3;
             w.MoveUp();
             w.MoveUp();
         },
         {"G01 Z0.0 F1000.0", "G00 Z20.0"}},
        {"2D retract from start height: rapid only", 0,
         [](GCode_ImportWriter& w) {
             w.lastPosition.z = 0;
             w.MoveUp();
         },
         {"G00 Z20.0"}},
        {"2D retract with an unknown Z: rapid, no bottom-off actions", 0,
         [](GCode_ImportWriter& w) {
             // The writer starts with an unset Z. Without a known Z the bottom-off pause is
             // skipped, while the top-off delay still follows the rapid.
             w.BottomOffPause = true;
             w.TopOffDelay = 1.5;
             w.MoveUp();
         },
         {"G00 Z20.0", "G04 P1.5"}},
        {"2D retract with start equal to safe: the feed move only", 0,
         [](GCode_ImportWriter& w) {
             // The feed move already ends at the safe height, so a rapid would go nowhere and is
             // left out.
             w.StartHeight = 20;
             w.lastPosition.z = -3;
             w.MoveUp();
         },
         {"G01 Z20.0 F1000.0"}},
        {"retract again repeats the actions that still hold", 0,
         [](GCode_ImportWriter& w) {
             // The first retract turns spindle and coolant off and records it, so M05 and M09 come
             // once. A delay or a pause has no such state and is written again, G04 P0.5 and M00,
             // though Z no longer moves.
             w.lastPosition.z = -3;
             w.spindleOn = true;
             w.floodOn = true;
             w.BottomOffSpindle = true;
             w.BottomOffDelay = 0.5;
             w.TopOffFlood = true;
             w.TopOffPause = true;
             w.MoveUp();
             w.MoveUp();
         },
         {"M05", "G04 P0.5", "G01 Z0.0 F1000.0", "G00 Z20.0", "M09", "M00", "G04 P0.5", "M00"}},
        {"3D retract", 0,
         [](GCode_ImportWriter& w) {
             w.Mode = 1;
             w.lastPosition.z = -7;
             w.MoveUp();
             w.MoveUp();
         },
         {"G00 Z20.0"}},
        {"3D without safe height: no retract, the plunge goes to the point's Z", 0,
         [](GCode_ImportWriter& w) {
             // Without a safe height MoveUp writes nothing in Mode 1, and the plunge runs by feed
             // from 5 straight to the -2 of the point.
             w.Mode = 1;
             w.SafeHeightEnabled = false;
             w.lastPosition.z = 5;
             w.MoveUp();
             w.MoveDown(Position9::FromXYZ(1, 2, -2));
         },
         {"G01 Z-2.0 F100.0"}},
        {"2D without safe height still leaves the material", 0,
         [](GCode_ImportWriter& w) {
             w.SafeHeightEnabled = false;
             w.MoveUp();   // unknown Z: nothing
             w.lastPosition.z = -3;
             w.MoveUp();
             w.MoveUp();
         },
         {"G01 Z0.0 F1000.0"}},
        {"2D plunge: rapid to start, feed to cut", 0,
         [](GCode_ImportWriter& w) { w.MoveDown(Position9::FromXYZ(0, 0, 99)); },
         {"G00 Z0.0", "G01 Z-3.0 F100.0"}},
        {"2D plunge at the cut target goes up and down again", 0,
         [](GCode_ImportWriter& w) {
             // In Mode 0 the target is CutHeight, so the Z of the position handed in plays no
             // part. Already at -3, the tool still goes up to 0 and back. lastF equals the plunge
             // feed, so the G01 carries no F word.
             w.lastPosition.z = -3;
             w.lastF = 100;
             w.TopOnMist = true;
             w.MoveDown(Position9());
         },
         {"M07", "G00 Z0.0", "G01 Z-3.0"}},
        {"3D plunge at the target writes only the actions", 0,
         [](GCode_ImportWriter& w) {
             w.Mode = 1;
             w.lastPosition.z = -2;
             w.BottomOnFlood = true;
             w.MoveDown(Position9::FromXYZ(0, 0, -2));
         },
         {"M08"}},
        {"3D plunge to an unset Z writes nothing", 0,
         [](GCode_ImportWriter& w) {
             w.Mode = 1;
             w.lastPosition.z = 20;
             w.MoveDown(Position9::FromXYZ(0, 0, kNaN));
         },
         {}},
        {"the typical 2D path", 0,
         [](GCode_ImportWriter& w) {
             // The actions frame the moves: spindle on before the descent, delay after arriving at
             // the cut, spindle off once back at 20. The retract line G01 Z0.0 has no F because
             // the 1000 of the cut still holds.
             w.SpindleSpeed = 24000;
             w.TopOnSpindle = true;
             w.BottomOnDelay = 0.5;
             w.TopOffSpindle = true;
             w.lastPosition.z = 20;
             w.MoveDown(Position9());
             w.MoveFeed(Position9::FromXYZ(10, 0, -3));
             w.MoveUp();
         },
         {"M03 S24000.0", "G00 Z0.0", "G01 Z-3.0 F100.0", "G04 P0.5", "G01 X10.0 Y0.0 F1000.0", "G01 Z0.0",
          "G00 Z20.0", "M05"}},
        {"inch heights and feeds", 1,
         [](GCode_ImportWriter& w) {
             // The fields stay in mm and are divided by 25.4 on writing: 100 becomes 3.937008,
             // 1000 becomes 39.370079 and the height 25.4 becomes 1.0.
             w.SafeHeight = 25.4;
             w.CutHeight = -2.54;
             w.MoveDown(Position9());
             w.MoveUp();
         },
         {"G00 Z0.0", "G01 Z-0.1 F3.937008", "G01 Z0.0 F39.370079", "G00 Z1.0"}},
        {"Plane 1 retracts along Y", 0,
         [](GCode_ImportWriter& w) {
             w.Mode = 1;
             w.Plane = 1;
             w.MoveUp();
         },
         {"G00 Y20.0"}},
        {"knife: +350 degrees is a turn of -10", 0,
         [](GCode_ImportWriter& w) {
             w.TangKnifeEnabled = true;
             w.knifeAngle = 0;
             // The target lies at -10 or 350 degrees and the shorter way from 0 is taken. With
             // true as the last argument only the turn is written; the case with false shows the
             // lift and plunge around it.
             w.KnifeAlignIfEnabled(Pt(0, 0), Pt(std::cos(-10 * M_PI / 180), std::sin(-10 * M_PI / 180)), true);
         },
         {"G00 C-10.0"}},
        {"knife: a straight continuation writes nothing", 0,
         [](GCode_ImportWriter& w) {
             w.TangKnifeEnabled = true;
             w.KnifeAlignIfEnabled(Pt(0, 0), Pt(0, 5), true);
             w.KnifeAlignIfEnabled(Pt(0, 5), Pt(0, 9), true);
             // Two equal points have no direction, so the knife keeps its angle.
             w.KnifeAlignIfEnabled(Pt(0, 9), Pt(0, 9), true);
         },
         {"G00 C90.0"}},
        {"knife: the angle accumulates the short way", 0,
         [](GCode_ImportWriter& w) {
             w.TangKnifeEnabled = true;
             w.knifeAngle = 350;
             // The direction is about 0.0057 degrees. The angle is not folded back into one turn:
             // from 350 it goes on to 360.0057, written 360.01, where C0.01 would spin the knife
             // back almost a whole turn.
             w.KnifeAlign(Pt(0, 0), Pt(1, 0.0001), true);
         },
         {"G00 C360.01"}},
        {"knife: a turn lifts the knife and plunges again", 0,
         [](GCode_ImportWriter& w) {
             w.TangKnifeEnabled = true;
             w.lastPosition.z = -3;
             w.knifeAngle = 0;
             w.KnifeAlignIfEnabled(Pt(0, 0), Pt(0, -1), false);
         },
         {"G01 Z0.0 F1000.0", "G00 Z20.0", "G00 C-90.0", "G00 Z0.0", "G01 Z-3.0 F100.0"}},
        {"knife: an arc turns to its start tangent", 0,
         [](GCode_ImportWriter& w) {
             w.TangKnifeEnabled = true;
             // Counter-clockwise half circle from (10, 0) about (5, 0): up.
             w.KnifeAlign(Pt(10, 0, 1), Pt(0, 0), true);
         },
         {"G00 C90.0"}},
        {"knife: not in 3D", 0,
         [](GCode_ImportWriter& w) {
             w.TangKnifeEnabled = true;
             w.Mode = 1;
             w.KnifeAlignIfEnabled(Pt(0, 0), Pt(0, 5), true);
         },
         {}},
    };
    return cases;
}

class PlungeTable : public ::testing::TestWithParam<size_t>
{
};

TEST_P(PlungeTable, WritesTheLines)
{
    ImportTestSupport::ExpectWriterCase(Cases()[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlungeTable, ::testing::Range<size_t>(0, Cases().size()));

TEST(ImportWriterLayers, MapCreatesOnceAndVisitsEveryLayer)
{
    GCode_ImportWriter w;
    EXPECT_FALSE(w.HasLayer("a"));
    ImportLayer* a = w.GetLayer("a");
    EXPECT_EQ(w.GetLayer("a"), a);
    w.AddLayer("b");
    // HasLayer only asks, GetLayer creates a missing layer, and AddLayer on a known name adds
    // nothing, so the count stays at 2.
    w.AddLayer("a");
    EXPECT_EQ(w.GetLayerCount(), 2);
    EXPECT_EQ(w.NextLayer() != nullptr, true);
    // The check above has moved the walk on by one layer, so it is rewound here; NextLayer returns
    // null after the last.
    w.FirstLayer();
    int seen = 0;
    while (ImportLayer* layer = w.NextLayer()) {
        EXPECT_TRUE(layer->GetName() == "a" || layer->GetName() == "b");
        ++seen;
    }
    EXPECT_EQ(seen, 2);
    a->AddPath(new ImportPath());
    a->AddPath(new ImportPath());
    EXPECT_EQ(w.GetPathCount(), 2);

    w.GetLayer("Pen: 10");
    w.GetLayer("Pen: 2")->SetTool(0, 0);
    w.GetLayer("z")->SetTool(-2, 0);
    std::vector<std::string> order;
    for (ImportLayer* layer : w.GetLayersByToolAndName())
        order.push_back(layer->GetName().toStdString());
    // Sorted by tool number first, so -2 puts z in front. Layers without a tool rank with tool 0,
    // and within a tool the names compare as text: "Pen: 10" comes before "Pen: 2" because 1 sorts
    // before 2, and capitals come before small letters.
    EXPECT_EQ(order, (std::vector<std::string>{"z", "Pen: 10", "Pen: 2", "a", "b"}));
}

TEST(ImportWriterLayers, BulgeToArc)
{
    const auto half = GCode_ImportWriter::BulgeToArc(0, 0, 10, 0, 1);
    EXPECT_NEAR(half.radius, 5, 1e-12);
    EXPECT_NEAR(half.centreX, 5, 1e-12);
    EXPECT_NEAR(half.centreY, 0, 1e-12);
    EXPECT_NEAR(half.sweep, M_PI, 1e-12);
    EXPECT_NEAR(half.startTangent, 3 * M_PI / 2, 1e-12);   // down, then round
    EXPECT_NEAR(half.endTangent, M_PI / 2, 1e-12);
    // Three quarters of a circle: the negative radius marks a sweep above 180 degrees, whichever
    // way it turns.
    const auto large = GCode_ImportWriter::BulgeToArc(10, 0, 0, -10, -std::tan(3 * M_PI / 8));
    EXPECT_LT(large.radius, 0);
    const auto big = GCode_ImportWriter::BulgeToArc(10, 0, 0, -10, std::tan(3 * M_PI / 8));
    EXPECT_NEAR(big.radius, -10, 1e-9);
    EXPECT_NEAR(big.centreX, 0, 1e-9);
    EXPECT_NEAR(big.centreY, 0, 1e-9);
}
} // namespace

namespace
{
TEST(ImportWriterLayers, MissingAndEmptyLayersWriteNothing)
{
    Interpreter::LineListCls program;
    GCode_ImportWriter w;
    w.GetLayer("empty");
    w.SetOutput(&program);
    w.firstLayer = false;   // a layer change would retract first
    // Down at the cut, so a retract or plunge made for a layer without paths would show up as a
    // line.
    w.lastPosition.z = -3;
    w.WriteLayer("missing", 0);
    w.WriteLayer("empty", 2);
    w.WriteDrillLayer("missing");
    w.WriteDrillLayer("empty");
    EXPECT_TRUE(Lines(program).empty());
}

// A bulge arc so small that its end or its centre offset is written as its
// start would be read as a full circle or as an arc without radius: it goes
// out as a straight move. Arcs the program can tell apart stay arcs.
TEST(ImportWriterLayers, ArcsTooSmallToWriteAreStraight)
{
    // Numbers go out with up to six decimals. 50.0000001 is written 50.0, the same as its start,
    // and 1e-5 mm is about 3.9e-7 inch, written 0.0; a half circle of 2e-6 still shows as
    // X0.000002 with the offset 0.000001.
    const struct
    {
        const char* name;
        double x1, y1, x2, y2, bulge;
        bool inch;
        const char* move;
    } cases[] = {
        {"a sliver of a circle of radius 10", 0, 10, -1.7e-8, 10, 4.4e-10, false, "G01 X-0.0 F1000.0"},
        {"a chord of 1e-7 with a bulge of 0.5", 50, 0, 50.0000001, 0, 0.5, false, "G01 X50.0 F1000.0"},
        {"a chord of 1e-5 mm written in inch", 0, 0, 1e-5, 0, 0.5, true, "G01 X0.0 F39.370079"},
        {"a half circle of 2e-6 is written", 0, 0, 2e-6, 0, 1, false, "G03 X0.000002 Y0.0 I0.000001 F1000.0"},
        // Nearly a whole turn whose ends meet in the program: a full circle
        // is nearer than nothing.
        {"all but a sliver of a circle of radius 0.5", 1, 0, 1, 1e-8, -2e8, false, "G02 X1.0 Y0.0 I-0.5 J0.0 F1000.0"},
        {"a half circle", 0, 0, 2, 0, 1, false, "G03 X2.0 Y0.0 I1.0 F1000.0"},
    };
    // The unit is global, so the value found here is put back after the loop.
    const int units = gSettings.units;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.units = c.inch ? 1 : 0;
        Interpreter::LineListCls program;
        GCode_ImportWriter w;
        ImportLayer* layer = w.GetLayer("L");
        auto* path = new ImportPath();
        path->AddPoint(c.x1, c.y1, 0, c.bulge);
        path->AddPoint(c.x2, c.y2, 0, 0);
        layer->AddPath(path);
        w.SetOutput(&program);
        w.firstLayer = false;
        w.WriteLayer("L", 0);
        const std::vector<std::string> lines = Lines(program);
        // ..., the plunge, the move, the retract
        ASSERT_GE(lines.size(), 3u);
        // The retract is two lines, feed to the start height and rapid to the safe height, so the
        // move under test is third from the end.
        EXPECT_EQ(lines[lines.size() - 3], c.move);
    }
    gSettings.units = units;
}

TEST(ImportWriterLayers, ALayerWrittenTwiceKeepsTheModalState)
{
    Interpreter::LineListCls program;
    GCode_ImportWriter w;
    w.UseToolChange = true;
    w.SpindleSpeed = 1000;
    ImportLayer* layer = w.GetLayer("L");
    layer->SetTool(2, 0);
    auto* path = new ImportPath();
    path->AddPoint(1, 2, 0, 0);
    path->AddPoint(3, 2, 0, 0);
    layer->AddPath(path);
    w.SetOutput(&program);
    w.Header();
    w.WriteLayer("L", 1);
    w.WriteLayer("L", 2);
    w.Footer();
    // The second argument of WriteLayer appears as the loop number. Modal words are dropped while
    // their value holds: in the second loop only X1.0 is written because Y is still 2.0, and
    // F100.0 returns because the cut had changed the feed to 1000. G49 at the end cancels the
    // length offset that G43 H2 set.
    const std::vector<std::string> expected = {
        "G17", "G90", "G21", "G00 Z20.0",
        ";  Loop: 1", ";  Layer: L", ";  Feed Speed: 1000.0000", ";  Plunge Speed: 100.0000",
        ";  Safe Height: 20.0000", ";  Start Height: 0.0000", ";  Cut Height: -3.0000", ";  Tool Number: 2",
        "T2 M06", "G43 H2", "M03 S1000.0",
        "G00 X1.0 Y2.0", "G00 Z0.0", "G01 Z-3.0 F100.0", "G01 X3.0 F1000.0", "G01 Z0.0", "G00 Z20.0",
        // The same tool: no comment block and no tool change; X and Y
        // only where they changed.
        "G00 X1.0", "G00 Z0.0", "G01 Z-3.0 F100.0", "G01 X3.0 F1000.0", "G01 Z0.0", "G00 Z20.0",
        "M05", "G49"};
    EXPECT_EQ(Lines(program), expected);
}
} // namespace

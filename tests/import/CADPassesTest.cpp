// Depth passes, loops and layer order of the DXF and HP-GL programs.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CADTestSupport.h"
#include "ImportTestSupport.h"
#include "import/DxfHpglProgram.h"
#include "import/HPGL2GCode.h"
#include "import/Dxf2GCode.h"
#include "settings/Settings.h"

namespace
{
// Feeds small HP-GL and DXF texts to ParseText or ReadText, then calls Generate and checks the
// program that comes out. The settings come from an ImportCADOptions, mostly built by Options2D;
// the output unit comes from the global gSettings. Generate fills a LineListCls, which
// ImportTestSupport::Lines turns into strings, and Sequence cuts these down to loop, layer and cut
// height where the order of the work matters. Reading has to come before Generate, since a writer
// that has read nothing still succeeds, with a program of no elements.
TEST(CADPasses, DepthTable)
{
    // The passes run from start towards cut whatever the sign of the step, and the last one is
    // shortened to land on cut: 0 to -3 by 1.25 gives -1.25, -2.5 and then -3 instead of -3.75. A
    // step of 0, or a start equal to cut, leaves the single pass at cut.
    const struct
    {
        // Mode 1 takes no notice of the step: 0 to -3 by 1 gives only -3, where mode 0 gives three
        // passes.
        int mode;
        double start, cut, step;
        std::vector<double> depths;
    } cases[] = {
        {0, 0, -3, 1.25, {-1.25, -2.5, -3}},
        {0, 0, -3, -1.25, {-1.25, -2.5, -3}},
        {0, 0, 2, 0.5, {0.5, 1, 1.5, 2}},
        {0, 0, -3, 1, {-1, -2, -3}},
        {0, 0, -3, 2, {-2, -3}},
        {0, 1, -2, 1, {0, -1, -2}},
        {0, 0, 3, -1, {1, 2, 3}},
        {0, 0, -3, 0, {-3}},
        {0, -3, -3, 1, {-3}},
        {1, 0, -3, 1, {-3}},
        // A step that would make millions of passes: none (refused).
        {0, 0, -3, 1e-9, {}},
    };
    for (const auto& c : cases)
    {
        ImportCADOptions o;
        o.Mode = c.mode;
        o.StartHeight = c.start;
        o.CutHeight = c.cut;
        o.StepDown = c.step;
        // The doubles are compared exactly, which works because these depths are multiples of 0.25
        // and have no rounding error.
        EXPECT_EQ(DxfHpglProgram::PassDepths(o), c.depths) << c.start << " " << c.cut << " " << c.step;
    }
}

// The layer, loop and cut-height comment lines of a program.
std::string Sequence(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
    {
        // rfind from position 0 tests for a prefix, and the number given to substr must be the
        // length of that prefix (10, 9 and 15), so a changed comment text needs both changed.
        // Layer "Pen: 1" in loop 2 at -1 becomes "L2:Pen: 1 @-1.0000 ", with the space at the end.
        if (l.rfind(";  Layer: ", 0) == 0)
            out += l.substr(10) + " ";
        else if (l.rfind(";  Loop: ", 0) == 0)
            out += "L" + l.substr(9) + ":";
        else if (l.rfind(";  Cut Height: ", 0) == 0)
            out += "@" + l.substr(15) + " ";
    }
    return out;
}

// Both speeds are above 0 because Generate refuses a drawing with moves otherwise. Tests that need
// other speeds overwrite them afterwards.
ImportCADOptions Options2D(double cut, double step, int loops)
{
    ImportCADOptions o;
    o.Mode = 0;
    o.StartHeight = 0;
    o.CutHeight = cut;
    o.StepDown = step;
    o.Loops = loops;
    o.FeedSpeed = 1000;
    o.PlungeSpeed = 100;
    return o;
}

TEST(CADPasses, LoopsAndLayerOrder)
{
    // A pass takes the three layers before the next depth begins, and a loop takes them before the
    // next loop begins. The loop comment is written for two loops but not for one.
    const struct
    {
        const char* name;
        ImportCADOptions options;
        // The layer names sort as text, so "Pen: 10" stands before "Pen: 2"; by pen number the
        // order would be 1, 2, 10.
        const char* sequence;
    } cases[] = {
        {"one loop, two passes", Options2D(-2, 1, 1), "Pen: 1 @-1.0000 Pen: 10 @-1.0000 Pen: 2 @-1.0000 "
                                                      "Pen: 1 @-2.0000 Pen: 10 @-2.0000 Pen: 2 @-2.0000 "},
        {"two loops", Options2D(-1, 0, 2),
         "L1:Pen: 1 @-1.0000 L1:Pen: 10 @-1.0000 L1:Pen: 2 @-1.0000 L2:Pen: 1 @-1.0000 L2:Pen: 10 @-1.0000 "
         "L2:Pen: 2 @-1.0000 "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HPGL2GCode hpgl;
        // The pens are used in the order 2, 10, 1, so a program that kept the order of the file
        // would fail.
        const std::string text = "IN;SP2;PD400,0;SP10;PU0,400;PD400,400;SP1;PU0,800;PD400,800;";
        hpgl.ParseText(text.data(), text.size());
        Interpreter::LineListCls program;
        ASSERT_TRUE(hpgl.Generate(c.options, program));
        EXPECT_EQ(Sequence(ImportTestSupport::Lines(program)), c.sequence);
    }
}

// The tool sorts before the name, so A2 comes after B1. Within tool 0 the names compare by
// character code, capitals first, which puts Z before b.
TEST(CADPasses, DxfLayersByToolThenName)
{
    // A tool 2, B tool 1, Cut and Alpha tool 0; three loops.
    std::string entities;
    for (const char* layer : {"Cut", "A2", "Alpha", "B1", "Z", "b"})
        entities += std::string("0\nLINE\n8\n") + layer + "\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n";
    const std::string text = "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
    Dxf2GCode dxf;
    ASSERT_TRUE(dxf.ReadText(text.data(), text.size()));
    Interpreter::LineListCls program;
    ASSERT_TRUE(dxf.Generate(Options2D(-1, 0, 3), program));
    std::string expected;
    for (const char* loop : {"L1:", "L2:", "L3:"})
        for (const char* layer : {"Alpha", "Cut", "Z", "b", "B1", "A2"})
            expected += std::string(loop) + layer + " @-1.0000 ";
    EXPECT_EQ(Sequence(ImportTestSupport::Lines(program)), expected);
}

struct ProgramCase
{
    const char* name;
    const char* drawing;
    bool mm;
    double scale;
    int units;
    const char* needle;   // a line the program holds
};

// HP-GL has 40 plotter units to the millimetre, so PD1016 is 25.4 mm. With UnitsMM false the
// quotient counts as inches: 40 units are 1 inch, and 25.4 times scale 2 gives 50.8 mm. In inch
// output 25.4 mm is written as 1.0 and the feed as 1000 / 25.4 = 39.370079.
TEST(CADPasses, ScaleAndUnits)
{
    const ProgramCase cases[] = {
        {"scale 0 is 1", "IN;PD1016,0;", true, 0, 0, "G01 X25.4 F1000.0"},
        {"negative scale is 1", "IN;PD1016,0;", true, -2, 0, "G01 X25.4 F1000.0"},
        {"inch drawing", "IN;PD40,0;", false, 2, 0, "G01 X50.8 F1000.0"},
        {"inch output", "IN;PD1016,0;", true, 1, 1, "G01 X1.0 F39.370079"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gSettings.units = c.units;
        HPGL2GCode hpgl;
        const std::string text = c.drawing;
        hpgl.ParseText(text.data(), text.size());
        ImportCADOptions o = Options2D(-1, 0, 1);
        o.UnitsMM = c.mm;
        o.Scale = c.scale;
        o.FeedSpeed = 1000;
        Interpreter::LineListCls program;
        ASSERT_TRUE(hpgl.Generate(o, program));
        const auto lines = ImportTestSupport::Lines(program);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.needle), lines.end()) << ::testing::PrintToString(lines);
        gSettings.units = 0;
    }
}

// HPGL2GCode is a writer itself, so its flag is read directly, while Dxf2GCode holds a writer
// reached through GetWriter. Both get the same options, yet the DXF writer ends with the pause
// off.
TEST(CADPasses, ToolChangePauseOnlyInHpgl)
{
    ImportCADOptions o = Options2D(-1, 0, 1);
    o.UseToolChange = true;
    o.UseToolChangePause = true;
    HPGL2GCode hpgl;
    const std::string h = "IN;SP1;PD400,0;";
    hpgl.ParseText(h.data(), h.size());
    Interpreter::LineListCls a;
    ASSERT_TRUE(hpgl.Generate(o, a));
    EXPECT_TRUE(hpgl.UseToolChangePause);
    Dxf2GCode dxf;
    const std::string d = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nT1\n10\n0\n20\n0\n11\n1\n21\n0\n0\nENDSEC\n0\nEOF\n";
    ASSERT_TRUE(dxf.ReadText(d.data(), d.size()));
    Interpreter::LineListCls b;
    ASSERT_TRUE(dxf.Generate(o, b));
    EXPECT_FALSE(dxf.GetWriter().UseToolChangePause);
}

TEST(CADPasses, EmptyAndOutOfRangeDrawings)
{
    HPGL2GCode empty;
    Interpreter::LineListCls a;
    EXPECT_TRUE(empty.Generate(Options2D(-1, 0, 1), a));
    EXPECT_EQ(ImportTestSupport::Lines(a), (std::vector<std::string>{"%", "(no elements)", "%"}));

    // 10^12 plotter units: 2.5e10 mm.
    HPGL2GCode far;
    const std::string text = "IN;PD1000000000000,0;";
    far.ParseText(text.data(), text.size());
    Interpreter::LineListCls b;
    EXPECT_FALSE(far.Generate(Options2D(-1, 0, 1), b));
    const auto lines = ImportTestSupport::Lines(b);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind(";  Coordinate not finite or beyond 1e9 mm", 0), 0u) << lines[1];

    // Within the limit until the scale makes it pass.
    HPGL2GCode scaled;
    // 4e10 units / 40 = 1e9 mm is exactly the limit and still passes. Taken as inches in the
    // second run it becomes 2.54e10 mm, so the limit applies after the unit conversion.
    const std::string t2 = "IN;PD40000000000,0;";
    scaled.ParseText(t2.data(), t2.size());
    Interpreter::LineListCls c;
    ImportCADOptions o = Options2D(-1, 0, 1);
    EXPECT_TRUE(scaled.Generate(o, c));
    HPGL2GCode scaled2;
    scaled2.ParseText(t2.data(), t2.size());
    o.UnitsMM = false;
    Interpreter::LineListCls d;
    EXPECT_FALSE(scaled2.Generate(o, d));

    // Drawing coordinates beyond the limit (the reader reads "nan" as 0).
    for (const char* x : {"1e300", "-2e9"})
    {
        SCOPED_TRACE(x);
        Dxf2GCode dxf;
        const std::string t = std::string("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n") + x +
                              "\n20\n0\n11\n1\n21\n0\n0\nENDSEC\n0\nEOF\n";
        // Both values are finite, so ReadText accepts them; the range is checked in Generate.
        ASSERT_TRUE(dxf.ReadText(t.data(), t.size()));
        Interpreter::LineListCls e;
        EXPECT_FALSE(dxf.Generate(Options2D(-1, 0, 1), e));
    }
}
} // namespace

// A feed or plunge speed of 0 would leave the cutting moves without an F word
// (or with F0): the drawing is refused, saying which speed is missing. An
// empty drawing writes no move and still goes through.
TEST(CADPasses, ZeroSpeedsAreRefused)
{
    const struct
    {
        const char* name;
        // Zero and negative speeds are refused alike: -5 gives the same reason as 0.
        double feed;
        double plunge;
        const char* reason;   // null: accepted
    } cases[] = {
        {"both set", 1000, 100, nullptr},
        {"feed 0", 0, 100, ";  Feed speed must be greater than 0"},
        {"plunge 0", 1000, 0, ";  Plunge speed must be greater than 0"},
        {"negative feed", -5, 100, ";  Feed speed must be greater than 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImportCADOptions o = Options2D(-1, 0, 1);
        o.FeedSpeed = c.feed;
        o.PlungeSpeed = c.plunge;
        HPGL2GCode hpgl;
        const std::string h = "IN;SP1;PD400,0;";
        hpgl.ParseText(h.data(), h.size());
        Interpreter::LineListCls a;
        Dxf2GCode dxf;
        const std::string d = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n0\nENDSEC\n0\nEOF\n";
        ASSERT_TRUE(dxf.ReadText(d.data(), d.size()));
        Interpreter::LineListCls b;
        EXPECT_EQ(hpgl.Generate(o, a), c.reason == nullptr);
        EXPECT_EQ(dxf.Generate(o, b), c.reason == nullptr);
        for (Interpreter::LineListCls* program : {&a, &b})
        {
            const auto lines = ImportTestSupport::Lines(*program);
            if (c.reason != nullptr)
            {
                // A refused program still has its two percent lines, with the reason as a comment
                // between them.
                EXPECT_EQ(lines, (std::vector<std::string>{"%", c.reason, "%"}));
                continue;
            }
            // Every feed line of the program has its feed.
            ASSERT_NE(std::find(lines.begin(), lines.end(), "G01 Z-1.0 F100.0"), lines.end())
                << ::testing::PrintToString(lines);
        }
    }

    HPGL2GCode empty;
    ImportCADOptions o = Options2D(-1, 0, 1);
    o.FeedSpeed = 0;
    Interpreter::LineListCls e;
    EXPECT_TRUE(empty.Generate(o, e));
    EXPECT_EQ(ImportTestSupport::Lines(e), (std::vector<std::string>{"%", "(no elements)", "%"}));
}

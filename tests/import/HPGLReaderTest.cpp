// The HP-GL reader: instructions, scaling, rotation and polygon mode become
// pen layers of paths.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CADTestSupport.h"
#include "import/HPGL2GCode.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

namespace
{
struct Case
{
    const char* input;
    const char* layers;
    int result;
};

TEST(HPGLReader, InstructionTable)
{
    const Case cases[] = {
        {"IN;SP1;PU0,0;PD400,0,400,400;PU;", "Pen: 1: [0,0; 10,0; 10,0; 10,10]", 1},
        // A file without IN is drawn; text around the plot before the first
        // IN (a printer language header) is passed over.
        {"SP2;PD4000,0;", "Pen: 2: [0,0; 100,0]", 1},
        {"\x1b%-12345X@PJL ENTER LANGUAGE=HPGL2\r\n\x1b" "E\x1b%1BIN;SP1;PD400,0;", "Pen: 1: [0,0; 10,0]", 1},
        {"IN;PA 100, 200;PD;PU;", "Pen: 0: [2.5,5]", 1},
        {"IN;PR10,10,10,10;PD;PU;", "Pen: 0: [0.5,0.5]", 1},
        {"IN;PR10,10,10;PD;PU;", "Pen: 0: [0.5,0.25]", 1},
        {"IN;PD;PU;", "Pen: 0: [0,0]", 1},
        {"IN;PD;PD10,10;PU;", "Pen: 0: [0,0; 0.25,0.25]", 1},
        {"IN;PU1000,1000;CI400;PD;PU;", "Pen: 0: [25,35 b1; 25,15 b1; 25,35] [25,25]", 1},
        {"IN;PU400,0;AA0,0,90;PD;PU;", "Pen: 0: [10,0 b0.4142; 0,10] [0,10]", 1},
        {"IN;PU400,0;AA0,0,-90;PD;PU;", "Pen: 0: [0,-10 b0.4142; 10,0] [0,-10]", 1},
        {"IN;PU400,0;AR-400,0,90;", "Pen: 0: [10,0 b0.4142; 0,10]", 1},
        {"IN;IP0,0,4000,4000;SC0,100,0,100;PD100,100;", "Pen: 0: [0,0; 100,100]", 1},
        {"IN;SC0,100,0,100,2;PD1,0;", "Pen: 0: [0,0; 2.5,0]", 1},
        // Isotropic scaling keeps the proportions: the smaller of 40 and 20
        // plotter units per user unit on both axes.
        {"IN;IP0,0,4000,2000;SC0,100,0,100,1;PD100,100;", "Pen: 0: [0,0; 50,50]", 1},
        {"IN;IP0,0,2000,4000;SC0,100,100,0,1;PD100,100;", "Pen: 0: [0,0; 50,-50]", 1},
        {"IN;IP0,0,4000,2000;SC0,100,0,100,0;PD100,100;", "Pen: 0: [0,0; 100,50]", 1},
        {"IN;RO90;PD400,0;", "Pen: 0: [0,0; 0,10]", 1},
        {"IN;PS10160,20320;PD400,0;", "Pen: 0: [0,0; 0,10]", 1},
        {"IN;RO45;PD400,0;", "Pen: 0: [0,0; 10,0]", 1},
        {"IN;XX10;PD400,0;", "", 0},
        {"IN;XX10;\nPD400,0;", "Pen: 0: [0,0; 10,0]", 0},
        {"IN;SP1;PD400,0;Pd0,0;", "Pen: 1: [0,0; 10,0]", 0},
        {"IN;RA400,400;", "Pen: 0: [0,0; 0,10; 10,10; 10,0; 0,0]", 1},
        {"IN;PU400,400;RR-400,-400;", "Pen: 0: [10,10; 10,0; 0,0; 0,10; 10,10]", 1},
        {"IN;PM0;PD400,0,400,400;PM2;FP;", "Pen: 0: [0,0; 10,0; 10,0; 10,10]", 1},
        {"IN;PM0;PD400,0;WG;PM2;FP;", "", 1},
        // A label runs to its terminator (ETX, or the one DT sets), over
        // ";" and line ends.
        {"IN;LBhello; PD400,0;\x03PD400,0;", "Pen: 0: [0,0; 10,0]", 1},
        {"IN;DT*,1;LBtwo\nlines;PD0,400;*PD400,0;", "Pen: 0: [0,0; 10,0]", 1},
        {"IN;DT*;DT;LBa*b\x03PD400,0;", "Pen: 0: [0,0; 10,0]", 1},
        {"IN;SP1;PD400,0;\r\nSP2;PD0,400;", "Pen: 1: [0,0; 10,0] | Pen: 2: [10,0; 0,10]", 1},
        // A sweep of a whole turn is a circle of two half arcs; larger
        // sweeps are reduced into one turn, negative ones likewise.
        {"IN;PU400,0;AA0,0,360;PD;PU;", "Pen: 0: [10,0 b1; -10,0 b1; 10,0] [10,0]", 1},
        {"IN;PU400,0;AA0,0,-360;", "Pen: 0: [10,0 b1; -10,0 b1; 10,0]", 1},
        {"IN;PU400,0;AA0,0,450;", "Pen: 0: [10,0 b0.4142; 0,10]", 1},
        {"IN;PU400,0;AA0,0,-450;", "Pen: 0: [0,-10 b0.4142; 10,0]", 1},
        // A window without width scales nothing.
        {"IN;SC0,0,0,100;PD400,0;", "Pen: 0: [0,0; 10,0]", 1},
        // "--5" is no number: the drawing is refused.
        {"IN;PD--5,0;", "", 0},
        {"IN;PD,,,400,,,0,,,;", "Pen: 0: [0,0; 10,0]", 1},
        {"IN;PS0,0;IP;SC0,1,0,1;PD400,0;", "", 1},
        {"IN;SP99999999999;SP-3;PD400,0;", "Pen: -3: [0,0; 10,0]", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        HPGL2GCode reader;
        const std::string text = c.input;
        EXPECT_EQ(reader.ParseText(text.data(), text.size()), c.result);
        EXPECT_EQ(CADTest::Layers(reader), c.layers);
    }
}

TEST(HPGLReader, PositionsAfterArcsAndCircles)
{
    HPGL2GCode reader;
    const std::string text = "IN;PU1000,1000;CI400;";
    reader.ParseText(text.data(), text.size());
    EXPECT_EQ(reader.position.x, 1000);
    EXPECT_EQ(reader.position.y, 1000);
    HPGL2GCode arc;
    const std::string a = "IN;PU400,0;AA0,0,-90;";
    arc.ParseText(a.data(), a.size());
    EXPECT_NEAR(arc.position.x, 0, 1e-9);
    EXPECT_NEAR(arc.position.y, -400, 1e-9);
}

TEST(HPGLReader, PolygonModeCircleHasSeventyThreePoints)
{
    HPGL2GCode reader;
    const std::string text = "IN;PM0;CI400;PM2;EP;";
    reader.ParseText(text.data(), text.size());
    ImportLayer* layer = reader.GetLayer("Pen: 0");
    ASSERT_EQ(layer->GetPathCount(), 1);
    const ImportPath* path = layer->GetPath(0);
    ASSERT_EQ(path->GetPointCount(), 73);
    EXPECT_NEAR(path->GetLastPoint()->position.x, 10 * std::cos(5 * M_PI / 180), 1e-9);
}

TEST(HPGLReader, HugeSweepEnds)
{
    HPGL2GCode reader;
    const std::string text = "IN;PU400,0;PM0;AA0,0,1" + std::string(300, '0') + ";PM2;EP;";
    reader.ParseText(text.data(), text.size());
    ImportLayer* layer = reader.GetLayer("Pen: 0");
    ASSERT_EQ(layer->GetPathCount(), 1);
    EXPECT_LE(layer->GetPath(0)->GetPointCount(), 75);
}

TEST(HPGLReader, LongLinesAreReadWhole)
{
    // 80,000 strokes on one line, far past any line buffer.
    std::string text = "IN;SP1;";
    for (int i = 0; i < 80000; ++i)
        text += "PU" + std::to_string(i % 400) + ",0;PD" + std::to_string(i % 400) + ",40;";
    HPGL2GCode reader;
    EXPECT_EQ(reader.ParseText(text.data(), text.size()), 1);
    EXPECT_EQ(reader.GetLayer("Pen: 1")->GetPathCount(), 80000);

    // 2 MB of commas and a million pairs in one PD.
    std::string commas = "IN;PD" + std::string(2000000, ',') + "400,0;";
    HPGL2GCode c;
    EXPECT_EQ(c.ParseText(commas.data(), commas.size()), 1);
    EXPECT_EQ(CADTest::Layers(c), "Pen: 0: [0,0; 10,0]");
    std::string pairs = "IN;PD";
    for (int i = 0; i < 1000000; ++i)
        pairs += i % 2 ? "40,0," : "0,40,";
    pairs += ";";
    HPGL2GCode p;
    EXPECT_EQ(p.ParseText(pairs.data(), pairs.size()), 1);
    ASSERT_EQ(p.GetLayer("Pen: 0")->GetPathCount(), 1);
    EXPECT_EQ(p.GetLayer("Pen: 0")->GetPath(0)->GetPointCount(), 2000000);
}

TEST(HPGLReader, DrawingPastTheLimitIsRefused)
{
    // Every pair adds two points: 5,000,001 pairs pass 10^7.
    std::string text = "IN;PD";
    text.reserve(30000000);
    for (int i = 0; i < 5000001; ++i)
        text += i % 2 ? "4,0," : "0,4,";
    text += ";";
    HPGL2GCode reader;
    EXPECT_EQ(reader.ParseText(text.data(), text.size()), 0);
    EXPECT_TRUE(reader.GetError().contains("points"));
    Interpreter::LineListCls program;
    EXPECT_FALSE(reader.Generate(ImportCADOptions(), program));
}

TEST(HPGLReader, OneLineAndOneStatementPerLineAgree)
{
    const std::string oneLine = "IN;SP1;PU0,0;PD400,0,400,400;PU1000,1000;CI200;SP2;PA0,0;PD0,400;AA0,0,90;RA200,200;";
    std::string perLine = oneLine;
    for (size_t i = 0; i < perLine.size(); ++i)
        if (perLine[i] == ';')
            perLine.insert(++i, "\n");
    HPGL2GCode a, b;
    a.ParseText(oneLine.data(), oneLine.size());
    b.ParseText(perLine.data(), perLine.size());
    EXPECT_EQ(CADTest::Layers(a), CADTest::Layers(b));
    EXPECT_NE(CADTest::Layers(a), "");
}
TEST(HPGLReader, ParametersThatAreNoNumbersNameTheirLine)
{
    const std::string text = "IN;\nSP1;PD400,0;\nPD1" + std::string(400, '0') + ",0;";
    HPGL2GCode reader;
    EXPECT_EQ(reader.ParseText(text.data(), text.size()), 0);
    EXPECT_TRUE(reader.GetError().startsWith("line 3: PD parameters")) << reader.GetError();
}

// Under unequal X and Y scales a circle is an ellipse: its points lie on it,
// and an arc starts and ends where the lines it joins do.
TEST(HPGLReader, ArcsUnderUnequalScalesFollowTheScaling)
{
    gSettings.curveTolerance = 0.05;
    // 2 mm per user unit in X, 1 mm in Y.
    const std::string scaled = "IN;IP0,0,8000,4000;SC0,100,0,100;";
    auto onEllipse = [](const ImportPath* path, double cx, double a, double b) {
        for (int k = 0; k < path->GetPointCount(); ++k)
        {
            const Position9& p = path->GetPoint(k)->position;
            EXPECT_NEAR(std::pow((p.x - cx) / a, 2) + std::pow(p.y / b, 2), 1.0, 1e-9) << k;
            EXPECT_EQ(path->GetPoint(k)->bulge, 0);
        }
    };
    {
        HPGL2GCode reader;
        const std::string text = scaled + "PU0,0;PD100,0;AA0,0,90;PD0,0;";
        ASSERT_EQ(reader.ParseText(text.data(), text.size()), 1);
        ImportLayer* layer = reader.GetLayer("Pen: 0");
        ASSERT_EQ(layer->GetPathCount(), 3);
        const ImportPath* arc = layer->GetPath(1);
        EXPECT_GT(arc->GetPointCount(), 10);
        onEllipse(arc, 0, 200, 100);
        // Joined to the lines: from (200, 0) to (0, 100).
        EXPECT_NEAR(arc->GetFirstPoint()->position.x, layer->GetPath(0)->GetLastPoint()->position.x, 1e-9);
        EXPECT_NEAR(arc->GetLastPoint()->position.y, 100, 1e-9);
        EXPECT_NEAR(layer->GetPath(2)->GetFirstPoint()->position.y, arc->GetLastPoint()->position.y, 1e-9);
    }
    {
        HPGL2GCode reader;
        const std::string text = scaled + "PU50,0;CI10;";
        reader.ParseText(text.data(), text.size());
        const ImportPath* circle = reader.GetLayer("Pen: 0")->GetPath(0);
        onEllipse(circle, 100, 20, 10);
        EXPECT_EQ(circle->GetFirstPoint()->position.x, circle->GetLastPoint()->position.x);
        EXPECT_EQ(circle->GetFirstPoint()->position.y, circle->GetLastPoint()->position.y);
    }
    // Equal sizes but mirrored in X: the arc turns the other way, still
    // through the mirrored points.
    HPGL2GCode mirrored;
    const std::string text = "IN;IP0,0,4000,4000;SC100,0,0,100;PU100,0;AA0,0,90;";
    mirrored.ParseText(text.data(), text.size());
    EXPECT_EQ(CADTest::Layers(mirrored), "Pen: 0: [0,100 b0.4142; -100,0]");
}

// PM1 closes a sub-polygon: each becomes a path of its own, no cut between.
TEST(HPGLReader, SubPolygonsArePathsOfTheirOwn)
{
    const Case cases[] = {
        {"IN;PU0,0;PM0;PD400,0,400,400,0,0;PM1;PU800,0;PD1200,0,1200,400,800,0;PM2;EP;",
         "Pen: 0: [0,0; 10,0; 10,0; 10,10; 10,10; 0,0] [20,0; 30,0; 30,0; 30,10; 30,10; 20,0]", 1},
        // A pen-up move inside the polygon begins one too.
        {"IN;PM0;PD400,0;PU800,0;PD1200,0;PM2;FP;", "Pen: 0: [0,0; 10,0] [20,0; 30,0]", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        HPGL2GCode reader;
        const std::string text = c.input;
        EXPECT_EQ(reader.ParseText(text.data(), text.size()), c.result);
        EXPECT_EQ(CADTest::Layers(reader), c.layers);
    }
}
} // namespace

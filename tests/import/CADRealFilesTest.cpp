// Real drawings: library drawings of a CAD package and the plotter test files
// of an HP-GL converter (Debian packages librecad-data and hp2xx), measured
// against ezdxf (python3-ezdxf) and the converter's own sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "import/Dxf2GCode.h"
#include "import/HPGL2GCode.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

namespace
{
// Imports drawings installed with other packages and checks the result against measurements made
// outside this code. Output runs a shell command and returns what it prints: the figures of the
// ezdxf script, or an unpacked plotter file. Ours turns the paths of a writer into a Measure,
// which the tests compare with those figures. Files that are not installed make a test skip
// instead of fail.
const std::string kLibrary = "/usr/share/librecad/library/";
const std::string kHpTests = "/usr/share/doc/hp2xx/hp-tests/";

struct Measure
{
    double minX = 0, minY = 0, maxX = 0, maxY = 0, length = 0;
};

// Only standard output is returned. A pipe that cannot be opened gives an empty string and the
// exit status is dropped, so callers have to check the text itself.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// Extents and the length of every segment (arcs interpolated first).
Measure Ours(GCode_ImportWriter& w)
{
    // This changes the writer: arcs become chords, so that straight distances between points add
    // up to the length below. A writer measured here should not be used for comparing programs
    // afterwards.
    EXPECT_TRUE(w.InterpolateArcs());
    Measure m;
    Position9 lo, hi;
    lo.SetUnset();
    hi.SetUnset();
    w.GetExtents(lo, hi);
    m = {lo.x, lo.y, hi.x, hi.y, 0};
    // NextLayer continues from a position kept in the writer, so FirstLayer has to reset it before
    // the walk.
    w.FirstLayer();
    while (ImportLayer* layer = w.NextLayer())
        for (int i = 0; i < layer->GetPathCount(); ++i)
        {
            const ImportPath* p = layer->GetPath(i);
            // Starting at 1 pairs each point with the one before it; paths of no point or one
            // point add nothing. Z is left out of the length.
            for (int k = 1; k < p->GetPointCount(); ++k)
                m.length += std::hypot(p->GetPoint(k)->position.x - p->GetPoint(k - 1)->position.x,
                                       p->GetPoint(k)->position.y - p->GetPoint(k - 1)->position.y);
        }
    return m;
}

class CADRealFiles : public ::testing::Test
{
protected:
    void SetUp() override { gSettings.curveTolerance = 0.001; }
    void TearDown() override { gSettings.curveTolerance = 0.05; }
};

TEST_F(CADRealFiles, DrawingsMatchEzdxf)
{
    const std::string measure = TestSupport::FixturePath("import", "dxf/measure.py").string();
    for (const char* name : {"misc/tux.dxf", "elektro/power/pe25.dxf", "plan/architect/Complete-Lib-E.dxf"})
    {
        SCOPED_TRACE(name);
        const std::string path = kLibrary + name;
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "librecad-data is not installed";
        std::istringstream theirs(Output("/usr/bin/python3 '" + measure + "' '" + path + "'"));
        Measure e;
        // The script must print the five numbers in this order. If Python or ezdxf is absent the
        // text is empty and the extraction fails here.
        ASSERT_TRUE(theirs >> e.minX >> e.minY >> e.maxX >> e.maxY >> e.length) << "ezdxf gave no measure";
        Dxf2GCode dxf;
        ASSERT_TRUE(dxf.Read(juce::String(path))) << dxf.GetError();
        const Measure m = Ours(dxf.GetWriter());
        EXPECT_NEAR(m.minX, e.minX, 0.002);
        EXPECT_NEAR(m.minY, e.minY, 0.002);
        EXPECT_NEAR(m.maxX, e.maxX, 0.002);
        EXPECT_NEAR(m.maxY, e.maxY, 0.002);
        // Chord errors add up along a drawing, so the length gets a relative limit: 0.1 percent,
        // or 1 unit in 1000.
        EXPECT_NEAR(m.length, e.length, e.length * 0.001);
    }
}

TEST_F(CADRealFiles, ImportsFinish)
{
    const std::string files[] = {kLibrary + "misc/tux.dxf", kLibrary + "elektro/power/pe25.dxf",
                                 kLibrary + "plan/air_water/aw21.dxf", kLibrary + "plan/architect/Complete-Lib-E.dxf",
                                 kHpTests + "arcs.hp", kHpTests + "ci.hp"};
    for (const auto& path : files)
    {
        SCOPED_TRACE(path);
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << path << " is not installed";
        ImportCADOptions o;
        o.FeedSpeed = 1000;
        o.PlungeSpeed = 100;
        o.FileName = juce::String(path);
        o.InterpolateArcs = true;
        Interpreter::LineListCls program;
        // The size test comes first because size() - 4 is unsigned and would wrap round for a
        // shorter path.
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".dxf") == 0)
        {
            Dxf2GCode dxf;
            ASSERT_TRUE(dxf.Read(o.FileName)) << dxf.GetError();
            EXPECT_TRUE(dxf.Generate(o, program));
        }
        else
        {
            HPGL2GCode hpgl;
            EXPECT_EQ(hpgl.Parse(o.FileName), 1);
            EXPECT_TRUE(hpgl.Generate(o, program));
        }
        // ci.hp has no IN: it is drawn all the same.
        EXPECT_GT(program.BuildIndex(), 10);
    }
}

TEST_F(CADRealFiles, PlotterFilesSpanTheConvertersSize)
{
    TestSupport::TempDir dir("brev-hpgl");
    const struct
    {
        const char* name;
        double width, height;
    } cases[] = {{"acad.hp", 106.625, 91.475}, {"inter.hp", 186.725, 178.2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string gz = kHpTests + c.name + ".gz";
        if (!std::filesystem::exists(gz))
            GTEST_SKIP() << "hp2xx is not installed";
        const std::string text = Output("zcat '" + gz + "'");
        ASSERT_FALSE(text.empty());
        HPGL2GCode hpgl;
        EXPECT_EQ(hpgl.ParseText(text.data(), text.size()), 1);
        const Measure m = Ours(hpgl);
        EXPECT_NEAR(m.maxX - m.minX, c.width, 0.01);
        EXPECT_NEAR(m.maxY - m.minY, c.height, 0.01);

        // The same statements one per line give the same program.
        std::string perLine;
        for (char ch : text)
        {
            perLine += ch;
            if (ch == ';')
                perLine += '\n';
        }
        // Two fresh readers are needed, since Ours has already replaced the arcs in hpgl.
        HPGL2GCode a, b;
        a.ParseText(text.data(), text.size());
        b.ParseText(perLine.data(), perLine.size());
        ImportCADOptions o;
        o.FeedSpeed = 1000;
        o.PlungeSpeed = 100;
        Interpreter::LineListCls pa, pb;
        ASSERT_TRUE(a.Generate(o, pa));
        ASSERT_TRUE(b.Generate(o, pb));
        // The loop below counts over pa and reads pb at the same n, so the two results have to
        // agree first.
        ASSERT_EQ(pa.BuildIndex(), pb.BuildIndex());
        EXPECT_GT(pa.GetLineCount(), 100);
        char la[1024], lb[1024];
        for (int n = 0; n < pa.GetLineCount(); ++n)
        {
            pa.GetLine(n, la, (int)sizeof la);
            pb.GetLine(n, lb, (int)sizeof lb);
            ASSERT_STREQ(la, lb) << n;
        }
    }
}
} // namespace

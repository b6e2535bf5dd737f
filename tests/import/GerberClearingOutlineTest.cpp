// The outline the copper clearing runs between (layer "ClearCopper"): grown
// from the isolation outline where that gives the same shape, built anew
// where it would not. Either way its area is the one of the copper outline
// built directly at the clearing's distance.

#include <gtest/gtest.h>

#include <string>

#include "GerberTestSupport.h"
#include "core/MessagePost.h"
#include "core/ClipperCoords.h"

namespace
{
using GerberTest::Converter;

// The area closed paths enclose (even-odd), in mm^2.
double Area(const ClipperLib::Paths& paths)
{
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths merged;
    clipper.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    double area = 0;
    for (const ClipperLib::Path& p : merged)
        area += ClipperLib::Area(p);
    return area * 1e-12;
}

// The same of a layer's paths.
double PathsArea(const ImportLayer& layer)
{
    ClipperLib::Paths paths;
    for (int k = 0; k < layer.GetPathCount(); ++k) {
        const ImportPath& path = *layer.GetPath(k);
        ClipperLib::Path p;
        for (int j = 0; j < path.GetPointCount(); ++j) {
            const Position9& q = path.GetPoint(j)->position;
            p.emplace_back(ClipperFromDouble(q.x), ClipperFromDouble(q.y));
        }
        paths.push_back(p);
    }
    return Area(paths);
}

// Converts file with one isolation pass (tool 0.2) and clearing (tool 0.2,
// so the clearing outline lies 0.15 off the copper); returns the clearing
// outline's area and, in direct, the area of the outline built at 0.15.
double ClearingArea(const std::string& file, double* direct)
{
    Converter c;
    const ImportGerberOptions o = GerberTest::IsolationAndClearing(file);
    EXPECT_EQ(1, c.gerber.Generate(o, c.program));
    RunPostedCalls();
    const double area = PathsArea(*c.gerber.GetLayer("ClearCopper"));

    Converter d;
    const juce::String text = juce::File(file).loadFileAsString();
    EXPECT_TRUE(d.Feed(text.toStdString()));
    ClipperLib::Paths outline;
    EXPECT_TRUE(d.gerber.BuildOutline(o.UsePolygons, o.UseTracks, o.UsePads, 0.15, o.UsePadsWithHoles, 0, 1, outline));
    *direct = Area(outline);
    return area;
}

TEST(GerberClearingOutline, AreaOfARealBoardAsBuiltDirectly)
{
    for (const char* name : {"SE_SG_IF_V2.GTL", "SE_SG_IF_V2.GBL"}) {
        SCOPED_TRACE(name);
        double direct = 0;
        const double area = ClearingArea(std::string("/usr/share/doc/gerbv/examples/protel-pnp/") + name, &direct);
        EXPECT_GT(direct, 100.0);
        EXPECT_NEAR(direct, area, 1e-3 * direct);
    }
}

// A clear hole in a dark pad keeps the clearing's distance from the copper:
// its edge moves into the hole by 0.15, so the tool stays off the pad.
TEST(GerberClearingOutline, ClearObjectsCutTheirShrunkArea)
{
    const juce::File file = juce::File::createTempFile(".gbr");
    const std::string text = "%FSLAX24Y24*%\n%MOMM*%\n%ADD10R,4X4*%\n%ADD11C,1.6*%\n%LPD*%\nD10*\nX0Y0D03*\n"
                             "%LPC*%\nD11*\nX0Y0D03*\nM02*\n";
    ASSERT_TRUE(file.replaceWithData(text.data(), text.size()));
    double direct = 0;
    const double area = ClearingArea(file.getFullPathName().toStdString(), &direct);
    file.deleteFile();
    // The square grown by 0.15 less the circle shrunk by 0.15 (radius 0.65),
    // as polygons.
    EXPECT_NEAR(4.3 * 4.3 - 3.14159 * 0.65 * 0.65, direct, 0.05);
    EXPECT_NEAR(direct, area, 1e-3 * direct);
}
} // namespace

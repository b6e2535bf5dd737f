// Isolation outlines of a real two-layer board against an independent
// picture of its copper: the Gerber viewer package renders each layer at
// 2000 dpi, and every vertex of a one-pass isolation with a 0.2 mm tool must
// lie off the copper, one tool radius from it (up to the mitre of a right
// angle), within a pixel and the curve tolerance.

#include <gtest/gtest.h>

#include <cmath>

#include <juce_graphics/juce_graphics.h>

#include "GerberTestSupport.h"
#include "TestSupport.h"
#include "core/ClipperCoords.h"
#include "core/SafeFile.h"
#include "core/MessagePost.h"
#include "import/ImportFrame.h"

namespace
{
using GerberTest::Converter;
constexpr double kDpi = 2000;
constexpr double kPixel = 25.4 / kDpi;   // mm

// The copper of one layer as pixels, with the mapping from millimetres.
struct Raster
{
    int width = 0, height = 0;
    double originX = 0, originY = 0;   // mm, lower left corner
    std::vector<uint8_t> copper;

    bool At(int col, int row) const
    {
        return col >= 0 && row >= 0 && col < width && row < height && copper[(size_t) row * width + col] != 0;
    }
    // Distance in mm from (x, y) to the nearest copper pixel centre within
    // reach; infinity when none is that close.
    double Distance(double x, double y, double reach) const
    {
        const double fc = (x - originX) / kPixel, fr = height - (y - originY) / kPixel;
        const int r = (int) std::ceil(reach / kPixel) + 1;
        double best = INFINITY;
        for (int row = (int) fr - r; row <= (int) fr + r; ++row)
            for (int col = (int) fc - r; col <= (int) fc + r; ++col)
                if (At(col, row))
                    best = std::min(best, std::hypot(col + 0.5 - fc, row + 0.5 - fr) * kPixel);
        return best;
    }
};

bool Render(const std::string& file, double minX, double minY, double maxX, double maxY, Raster& raster)
{
    const juce::File png = juce::File::createTempFile(".png");
    raster.originX = minX;
    raster.originY = minY;
    const std::vector<std::string> args = {"gerbv",
                                    "--export=png",
                                    "--border=0",
                                    ("--dpi=" + juce::String(kDpi)).toStdString(),
                                    ("--origin=" + juce::String(minX / 25.4, 6) + "x" + juce::String(minY / 25.4, 6))
                                        .toStdString(),
                                    ("--window_inch=" + juce::String((maxX - minX) / 25.4, 6) + "x" +
                                     juce::String((maxY - minY) / 25.4, 6))
                                        .toStdString(),
                                    "--foreground=#FFFFFF",
                                    "--background=#000000",
                                    "-o",
                                    png.getFullPathName().toStdString(),
                                    file};
    TestSupport::RunProgram(args);
    juce::Image image = juce::ImageFileFormat::loadFrom(png);
    png.deleteFile();
    if (!image.isValid())
        return false;
    raster.width = image.getWidth();
    raster.height = image.getHeight();
    raster.copper.assign((size_t) raster.width * raster.height, 0);
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::readOnly);
    for (int row = 0; row < raster.height; ++row)
        for (int col = 0; col < raster.width; ++col)
            raster.copper[(size_t) row * raster.width + col] = bits.getPixelColour(col, row).getBrightness() > 0.5f;
    return true;
}

// One case per layer: each takes minutes under the sanitizers on a busy
// computer, and as two cases they run in two shards.
class GerberRaster : public ::testing::TestWithParam<const char*>
{
};

TEST_P(GerberRaster, IsolationOfARealBoardLiesOneToolRadiusOffTheCopper)
{
    const char* name = GetParam();
    const std::string file = std::string("/usr/share/doc/gerbv/examples/protel-pnp/") + name;
    Converter c;
    const ImportGerberOptions o = GerberTest::IsolationAndClearing(file);
    ASSERT_EQ(1, c.gerber.Generate(o, c.program));
    RunPostedCalls();
    const ImportLayer& isolation = *c.gerber.GetLayer("Isolation");
    const ImportLayer& clearing = *c.gerber.GetLayer("ClearCopperClean");
    Position9 lo, hi;
    lo.SetHighest();
    hi.SetLowest();
    isolation.GetExtents(lo, hi);
    Raster raster;
    ASSERT_TRUE(Render(file, lo.x - 5, lo.y - 5, hi.x + 5, hi.y + 5, raster));

    // Distances are measured to pixel centres: one pixel is its diagonal.
    const double pixel = kPixel * std::sqrt(2.0);
    const double low = 0.1 - pixel - gSettings.curveTolerance, high = 0.1 * std::sqrt(2.0) + pixel;
    size_t vertices = 0, bad = 0;
    for (int k = 0; k < isolation.GetPathCount(); ++k)
        for (int j = 0; j < isolation.GetPath(k)->GetPointCount(); ++j) {
            const Position9& q = isolation.GetPath(k)->GetPoint(j)->position;
            const double d = raster.Distance(q.x, q.y, high + pixel);
            ++vertices;
            if ((d < low || d > high) && ++bad <= 10)
                ADD_FAILURE() << "isolation vertex " << q.x << ", " << q.y << " at " << d << " mm from the copper";
        }
    EXPECT_EQ(0u, bad) << "of " << vertices;
    EXPECT_GT(vertices, 10000u);

    // The clearing cutter (radius 0.1) never reaches the copper.
    size_t rowEnds = 0;
    bad = 0;
    for (int k = 0; k < clearing.GetPathCount(); ++k)
        for (int j = 0; j < clearing.GetPath(k)->GetPointCount(); ++j) {
            const Position9& q = clearing.GetPath(k)->GetPoint(j)->position;
            const double d = raster.Distance(q.x, q.y, 0.1);
            ++rowEnds;
            if (d < 0.1 - pixel && ++bad <= 10)
                ADD_FAILURE() << "clearing vertex " << q.x << ", " << q.y << " at " << d << " mm from the copper";
        }
    EXPECT_EQ(0u, bad) << "of " << rowEnds;
    EXPECT_GT(rowEnds, 10000u);
    std::printf("%s: %zu isolation and %zu clearing vertices checked\n", name, vertices, rowEnds);
}

INSTANTIATE_TEST_SUITE_P(TopAndBottom, GerberRaster, ::testing::Values("SE_SG_IF_V2.GTL", "SE_SG_IF_V2.GBL"));
} // namespace

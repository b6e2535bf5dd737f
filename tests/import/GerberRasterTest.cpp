// Isolation outlines of a real two-layer board against an independent
// picture of its copper: the Gerber viewer package renders each layer at
// 2000 dpi, and every vertex of a one-pass isolation with a 0.2 mm tool must
// lie off the copper, one tool radius from it (up to the mitre of a right
// angle), within a pixel and the curve tolerance.

#include <gtest/gtest.h>

#include <cmath>

#include <juce_graphics/juce_graphics.h>

#include "GerberTestSupport.h"
#include "core/ClipperCoords.h"
#include "core/SafeFile.h"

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
    juce::ChildProcess gerbv;
    const juce::StringArray args = {"gerbv",
                                    "--export=png",
                                    "--border=0",
                                    "--dpi=" + juce::String(kDpi),
                                    "--origin=" + juce::String(minX / 25.4, 6) + "x" + juce::String(minY / 25.4, 6),
                                    "--window_inch=" + juce::String((maxX - minX) / 25.4, 6) + "x" +
                                        juce::String((maxY - minY) / 25.4, 6),
                                    "--foreground=#FFFFFF",
                                    "--background=#000000",
                                    "-o",
                                    png.getFullPathName(),
                                    juce::String(file)};
    if (!gerbv.start(args, 0))
        return false;
    gerbv.waitForProcessToFinish(120000);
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

TEST(GerberRaster, IsolationOfARealBoardLiesOneToolRadiusOffTheCopper)
{
    for (const char* name : {"SE_SG_IF_V2.GTL", "SE_SG_IF_V2.GBL"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string("/usr/share/doc/gerbv/examples/protel-pnp/") + name;
        juce::String text;
        ASSERT_TRUE(ReadTextFile(juce::File(file), text));
        Converter c;
        ASSERT_TRUE(c.Feed(text.toStdString()));
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (const auto& o : c.gerber.objects)
            for (const Vector3& p : o->points) {
                minX = std::min(minX, p.x);
                minY = std::min(minY, p.y);
                maxX = std::max(maxX, p.x);
                maxY = std::max(maxY, p.y);
            }
        Raster raster;
        ASSERT_TRUE(Render(file, minX - 5, minY - 5, maxX + 5, maxY + 5, raster));
        ClipperLib::Paths out;
        ASSERT_TRUE(c.gerber.BuildOutline(true, true, true, 0.1, true, 0, 1, out));
        // Distances are measured to pixel centres: one pixel is its diagonal.
        const double pixel = kPixel * std::sqrt(2.0);
        const double low = 0.1 - pixel - gSettings.curveTolerance, high = 0.1 * std::sqrt(2.0) + pixel;
        size_t vertices = 0, bad = 0;
        for (const auto& path : out)
            for (const auto& q : path) {
                const double x = ClipperToDouble(q.X), y = ClipperToDouble(q.Y);
                const double d = raster.Distance(x, y, high + pixel);
                ++vertices;
                if (d < low || d > high) {
                    if (++bad <= 10)
                        ADD_FAILURE() << "vertex " << x << ", " << y << " at " << d << " mm from the copper";
                }
            }
        EXPECT_EQ(0u, bad) << "of " << vertices;
        std::printf("%s: %zu vertices checked\n", name, vertices);
        EXPECT_GT(vertices, 1000u);
    }
}
} // namespace

// Real copper layers (the examples of the Gerber viewer package, installed
// with the dependencies) read without errors and give outlines.

#include <gtest/gtest.h>

#include "GerberTestSupport.h"
#include "core/SafeFile.h"

namespace
{
using GerberTest::Converter;
// Ends in a slash because the file names are appended to it directly.
const char* const kExamples = "/usr/share/doc/gerbv/examples/";

TEST(GerberExamples, ReadWithoutErrorsAndGiveOutlines)
{
    // The second value is the exact number of objects expected; 0 means only that there must be
    // some.
    const std::vector<std::pair<const char*, size_t>> files = {
        {"protel-pnp/SE_SG_IF_V2.GTL", 9362}, {"protel-pnp/SE_SG_IF_V2.GBL", 0}, {"am-test/am-test.gbx", 0},
        {"eaglecad1/top-cop.gbx", 0},        {"thermal/dsp.GP1", 0},            {"polarity/6_vbat.gbr", 0},
        {"dan/top_sr.gbx", 0},                {"hellboard/hellboard.front.gbr", 0},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        juce::String text;
        // A file that cannot be read ends the test, and the files after it are not tried.
        ASSERT_TRUE(ReadTextFile(juce::File(juce::String(kExamples) + f.first), text));
        Converter c;
        EXPECT_TRUE(c.Feed(text.toStdString()));
        // Errors also appear as lines of the program, so these are searched in addition to the
        // result of Feed.
        for (const std::string& line : c.Comments())
            EXPECT_EQ(std::string::npos, line.find(";ERROR")) << line;
        if (f.second > 0)
        {
            EXPECT_EQ(f.second, c.gerber.objects.size());
        }
        EXPECT_FALSE(c.gerber.objects.empty());
        ClipperLib::Paths out;
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        EXPECT_TRUE(c.gerber.BuildOutline(true, true, true, 0.1, true, 0, 1, out));
        // The time covers the outline alone, not the reading, and is only printed: no check
        // depends on it, so a slow machine cannot fail the test here.
        std::printf("%s: %zu objects, %zu contours, %.0f ms\n", f.first, c.gerber.objects.size(), out.size(),
                    juce::Time::getMillisecondCounterHiRes() - t0);
        EXPECT_FALSE(out.empty());
    }
}
} // namespace

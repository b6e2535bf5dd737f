// The warp and point-pair files of the transformation dialogs, and the number
// text the dialogs show: read line by line whole, in the C locale, with the
// bad files an operator meets.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "core/SafeFile.h"
#include "interp/TransformFiles.h"

using namespace Interpreter;

namespace
{
std::string Repeat(const std::string& s, size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Turning points into text lets a row state its whole result as one string, and a difference that
// rounding to four decimals hides goes unseen. Points follow one another with no separator, which
// is why two equal points are expected as p12 + p12.
std::string PointsText(const std::vector<Position9>& points)
{
    std::string out;
    for (const Position9& p : points)
    {
        out += "(";
        for (int i = 0; i < 9; ++i)
            out += (i ? " " : "") + FormatFixedDecimals(p.axis[i], 4);
        out += ")";
    }
    return out;
}
} // namespace

TEST(TransformFiles, WarpFilesGiveTheirPoints)
{
    const std::string longComment = ";" + Repeat("X9 ", 200) + "\n";   // 601 characters
    // The run of W has no number after it, so W stays 0. Z3 stands behind more than 600 characters
    // and gives 3 only if the line is read to its end.
    const std::string longLine = "X1 " + Repeat(" ", 300) + "Y2 " + Repeat("W", 300) + " Z3\n";
    struct Row
    {
        const char* name;
        std::string bytes;
        std::string points;   // "(x y z a b c u v w)" with four decimals each
    };
    const std::string p12 = "(1.0000 2.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000)";
    // A value that is not finite drops its whole line: 1e999 overflows to infinity, so X1e999 Y1
    // gives no point, not even its Y. A letter without a number reads as 0, and a line without any
    // axis letter gives no point. The rows with a zero byte pass their length (7 and 9), because a
    // std::string built from a plain literal would stop at that byte. In the "binary" row the zero
    // byte comes first, so X5 is never reached.
    const std::vector<Row> rows = {
        {"plain", "X10 Y20 Z-0.125\n", "(10.0000 20.0000 -0.1250 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000)"},
        {"lower case", "x1 y2\n", p12},
        {"later word wins", "X5 Y2 X1\n", p12},
        {"CR LF", "X1 Y2\r\nX1 Y2\r\n", p12 + p12},
        {"no last line end", "X1 Y2\nX1 Y2", p12 + p12},
        {"lone CR", "X1 Y2\rX1 Y2\r", p12 + p12},
        {"byte-order mark", "\xEF\xBB\xBFX1 Y2\n", p12},
        {"comments and empty lines", ";X1\n/X1\n\nX1 Y2\n", p12},
        {"tab separates nothing", "X1\tY2\n", "(1.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000)"},
        {"numbers without letters", "1 2 3\n", ""},
        {"nan", "X1 Ynan\nX1 Y2\n", p12},
        {"infinite", "X1e999 Y1\nX1 Y-1e999\nX1 Y2\n", p12},
        {"decimal comma reads its leading number", "X1,5 Y2\n", p12},
        {"all nine axes", "W9 V8 U7 C6 B5 A4 Z3 Y2 X1\n",
         "(1.0000 2.0000 3.0000 4.0000 5.0000 6.0000 7.0000 8.0000 9.0000)"},
        {"letter without number", "X Y2\n", "(0.0000 2.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000)"},
        // A line over 259 characters is one line, not several.
        {"long comment", longComment + "X1 Y2\n", p12},
        {"long line", longLine, "(1.0000 2.0000 3.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000)"},
        {"binary", std::string("\x00\x01X5\xff\xfe\n", 7) + "X1 Y2\n", p12},
        {"zero byte ends the line", std::string("X1 Y2\0Z7\n", 9), p12},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PointsText(ParseWarpText(row.bytes)), row.points) << row.name;
}

TEST(TransformFiles, TenMegabytesOnOneLineAddNoPhantomPoints)
{
    const std::string big = Repeat("X1 ", 3 * 1024 * 1024 + 500000) + "\n";
    const std::vector<Position9> points = ParseWarpText(big);
    // The words all set X to 1, so the line gives one point however long it is. A reader that cut
    // the line into buffer-sized parts would add a point for each part.
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].axis[0], 1.0);
    // As pair text the same line has far more than four words, so it is refused whole.
    EXPECT_TRUE(ParsePointPairText(big).empty());
}

TEST(TransformFiles, PointPairLines)
{
    struct Row
    {
        const char* line;
        bool taken;
        double v[4];
    };
    // A line needs exactly four words, split at spaces; runs of spaces count as one. A tab does
    // not split, so "1\t2 3 4" has three words and is refused. Numbers follow strtod habits: 0x10
    // is 16, "1,5" stops at the comma and gives 1, and "abc" gives 0 without refusing the line. A
    // value that is not finite does refuse it.
    const Row rows[] = {
        {"1 2 3 4", true, {1, 2, 3, 4}},
        {"  1   2 3  4  ", true, {1, 2, 3, 4}},
        {"-1.5 2e1 0x10 +4", true, {-1.5, 20, 16, 4}},
        {"1 2 3", false, {}},
        {"1 2 3 4 5", false, {}},
        {"1\t2 3 4", false, {}},
        {"1,5 2 3 4", true, {1, 2, 3, 4}},
        {"abc 2 3 4", true, {0, 2, 3, 4}},
        {"nan 2 3 4", false, {}},
        {"1 2 1e999 4", false, {}},
        {"1 2 -inf 4", false, {}},
        {";1 2 3 4", false, {}},
        {"/1 2 3 4", false, {}},
        {"", false, {}},
    };
    for (const Row& row : rows)
    {
        PointPair p;
        ASSERT_EQ(ParsePointPairLine(row.line, &p), row.taken) << row.line;
        // What p holds after a refused line is not checked.
        if (!row.taken)
            continue;
        EXPECT_EQ(p.sourceX, row.v[0]) << row.line;
        EXPECT_EQ(p.sourceY, row.v[1]) << row.line;
        EXPECT_EQ(p.destX, row.v[2]) << row.line;
        EXPECT_EQ(p.destY, row.v[3]) << row.line;
    }
}

// Written and read again in a locale with a decimal comma, the pairs come
// back to six decimals.
TEST(TransformFiles, PointPairTextRoundTripsInAnyLocale)
{
    // Six decimals round 1.23456789 to 1.234568 and 1e-7 to zero, while -0.0000004 keeps its sign
    // as -0.000000.
    const std::vector<PointPair> pairs = {{1.23456789, -2, 1e-7, 12345.5}, {0, 0, -0.0000004, 3}};
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The text setlocale returns may be overwritten by the next call, so it is copied before the
    // locale changes.
    const std::string saved = old != nullptr ? old : "C";
    // Null means this locale is not installed. The test then runs on in the current one, and the
    // failure message says which case it was.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const std::string text = FormatPointPairText(pairs);
    const std::vector<PointPair> back = ParsePointPairText(text);
    // Restored before the checks, because a failing ASSERT leaves the function and later tests
    // would inherit the comma locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "1.234568 -2.000000 0.000000 12345.500000\n0.000000 0.000000 -0.000000 3.000000\n")
        << (comma ? "with a comma locale" : "C locale only");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_NEAR(back[0].sourceX, 1.234568, 1e-9);
    EXPECT_EQ(back[0].destY, 12345.5);
    // The text was -0.000000; negative zero compares equal to 0.0.
    EXPECT_EQ(back[1].destX, 0.0);
}

TEST(TransformFiles, FixedDecimals)
{
    struct Row
    {
        double value;
        int decimals;
        const char* text;
    };
    // An exact tie goes away from zero: 2.25 is exact in binary and gives 2.3, where rounding half
    // to even would give 2.2. A negative value that rounds to zero keeps its minus sign, and zero
    // decimals leave out the point.
    const Row rows[] = {
        {1.0, 4, "1.0000"},        {0.0, 4, "0.0000"},      {0.70716, 4, "0.7072"},
        {-0.70716, 4, "-0.7072"},  {-0.00001, 4, "-0.0000"}, {12345.67891, 4, "12345.6789"},
        {0.5, 1, "0.5"},           {2.25, 1, "2.3"},         {-3.14159, 3, "-3.142"},
        {7.0, 0, "7"},             {0.00005, 4, "0.0001"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FormatFixedDecimals(row.value, row.decimals), row.text) << row.value;
    EXPECT_EQ(FormatTransformLine(1, 0, 0, 0, 1, 0), "G10 L3 D1.0000 E0.0000 F0.0000 I0.0000 J1.0000 K0.0000");
}

TEST(TransformFiles, ReadingRefusesWhatIsNoReadableFile)
{
    const juce::File dir = CreateFreshFolder("transform-files");
    ASSERT_TRUE(dir.isDirectory());
    std::string bytes, error;
    EXPECT_FALSE(ReadTransformFile(dir.getFullPathName().toStdString(), &bytes, &error));
    // A folder and a missing path are refused with different messages, so the operator can tell
    // the two apart.
    EXPECT_NE(error.find("is not a file"), std::string::npos) << error;
    EXPECT_FALSE(ReadTransformFile(dir.getChildFile("none.pts").getFullPathName().toStdString(), &bytes, &error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    const juce::File file = dir.getChildFile("p.pts");
    ASSERT_TRUE(file.replaceWithText("1 2 3 4"));
    ASSERT_TRUE(ReadTransformFile(file.getFullPathName().toStdString(), &bytes, &error)) << error;
    EXPECT_EQ(bytes, "1 2 3 4");
    dir.deleteRecursively();
}

// The simulation slider's walk from a fraction of the toolpath length to the
// place on the nine-axis polyline and the line that produced it.

#include "../preview/PreviewTestSupport.h"
#include "ui/view3d/Comp_Sim.h"

#include <cmath>
#include <string>

namespace
{
// Vertices (line: length): 1: 0 | restart 2: 0 | 2: 10 (X10) | 3: 41.62
// (Y10 A30) | restart 4: 41.62 | 4: 52.80 (X0 W5).
const char* const kProgram = "G90 G21 G17\n"
                             "G0 X0 Y0 Z0\n"
                             "G1 X10 Y0 F600\n"
                             "G1 X10 Y10 A30\n"
                             "G0 X0 Y10 W5\n"
                             "M30\n";

const double kArc = std::sqrt(100.0 + 900.0);   // X/Y 10 with A 30
const double kLast = std::sqrt(100.0 + 25.0);   // X 10 with W 5
const double kTotal = 10 + kArc + kLast;

std::string Describe(const SimPlace& p)
{
    std::string s = "line " + std::to_string(p.line) + (p.shown ? " shown" : " hidden");
    if (p.shown)
        for (double a : p.position.axis)
        {
            char buf[32];
            std::snprintf(buf, sizeof buf, " %.4f", a);
            s += buf;
        }
    return s;
}

class SimWalk : public PreviewTest
{
};

TEST_F(SimWalk, ValuesGiveLineAndPositionOnThePolyline)
{
    GCode_Loader& l = Pass(kProgram);
    ASSERT_EQ(l.GetEndState(), 1) << l.GetErrorText();
    ASSERT_NEAR(l.GetTotalLength(), kTotal, 1e-9);
    const int lines = gProgram.GetLineCount();
    const double t = 16.5 / kArc, u = (47 - 10 - kArc) / kLast;
    struct Case
    {
        double length;
        const char* expected;
    };
    char mid[160], last[160];
    std::snprintf(mid, sizeof mid, "line 3 shown 10.0000 %.4f 0.0000 %.4f 0.0000 0.0000 0.0000 0.0000 0.0000",
                  10 * t, 30 * t);
    std::snprintf(last, sizeof last, "line 4 shown %.4f 10.0000 0.0000 30.0000 0.0000 0.0000 0.0000 0.0000 %.4f",
                  10 - 10 * u, 5 * u);
    const Case cases[] = {
        {0, "line 1 shown 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000"},
        {5, "line 2 shown 5.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000"},
        {26.5, mid},   // all nine axes interpolated
        // At the end of line 3: the zero-length restart segment is walked over.
        {10 + kArc, "line 4 shown 10.0000 10.0000 0.0000 30.0000 0.0000 0.0000 0.0000 0.0000 0.0000"},
        {47, last},
        {kTotal, "line 4 shown 0.0000 10.0000 0.0000 30.0000 0.0000 0.0000 0.0000 0.0000 5.0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(FindSimPlace(&l, c.length / kTotal, lines)), c.expected) << c.length;
}

TEST_F(SimWalk, PastTheEndOfALongToolpathSelectsByFraction)
{
    // One move of 1000000.02 mm: its float length (1000000) falls short of
    // the total by more than the 0.001 allowed.
    GCode_Loader& l = Pass("G90 G21\nG0 X0\nG1 X1000000.02 F1000\nM30\n\n\n\n\n\n");
    ASSERT_EQ(l.GetEndState(), 1) << l.GetErrorText();
    const int lines = gProgram.GetLineCount();
    ASSERT_EQ(lines, 9);
    // 1 would name line 9, one past the last; the last line is selected.
    EXPECT_EQ(Describe(FindSimPlace(&l, 1.0, lines)), "line 8 hidden");
    EXPECT_EQ(Describe(FindSimPlace(&l, 0.5, lines)),
              "line 2 shown 500000.0100 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000");
}

TEST_F(SimWalk, NothingToShow)
{
    EXPECT_EQ(Describe(FindSimPlace(nullptr, 0.5, 6)), "line -1 hidden");
    // No toolpath.
    EXPECT_EQ(Describe(FindSimPlace(&Pass(""), 0.5, 0)), "line -1 hidden");
    // A vertex of line 0 shows no marker.
    GCode_Loader& first = Pass("G1 X10 F100\nM30\n");
    ASSERT_EQ(first.GetEndState(), 1) << first.GetErrorText();
    EXPECT_EQ(Describe(FindSimPlace(&first, 0.5, 2)), "line -1 hidden");
    // A cleared preview reads no vertices.
    GCode_Loader& l = Pass(kProgram);
    ASSERT_EQ(Describe(FindSimPlace(&l, 0.5, 6)).substr(0, 13), "line 3 shown ");
    l.toolpathCleared = true;
    EXPECT_EQ(Describe(FindSimPlace(&l, 0.5, 6)), "line -1 hidden");
    l.toolpathCleared = false;
    EXPECT_EQ(Describe(FindSimPlace(&l, std::nan(""), 6)), "line -1 hidden");
}
} // namespace

// The import G-code writer: one table of settings and calls against the lines
// they write.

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
// Checks the writer by the text it produces. Each table row runs its calls on a new writer that
// feeds a line list, and the whole list is compared, so an extra, missing or reordered line fails
// the row. Three further tests read the writer's fields for what text cannot show: the starting
// state, the state kept without an output, and the units in which positions are remembered. The
// unit setting is global, so code that sets it to 1 puts it back to 0; otherwise later tests in
// the same process would write inches.
constexpr double kPi = 3.14159265358979323846;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

Position9 P(double x, double y, double z = 0)
{
    return Position9::FromXYZ(x, y, z);
}

using ImportTestSupport::Lines;
using ImportTestSupport::WriterCase;

// The table is a static inside the function, so it is built on the first call, whether that comes
// from the test registration or from a test body.
const std::vector<WriterCase>& Cases()
{
    static const std::vector<WriterCase> cases = {
        {"second feed to the same position writes nothing", 0,
         [](GCode_ImportWriter& w) {
             w.MoveFeed(P(1, 2));
             w.MoveFeed(P(1, 2));
         },
         {"G01 X1.0 Y2.0 F1000.0"}},
        {"forced X Y, then Z alone in 3D", 0,
         [](GCode_ImportWriter& w) {
             w.Mode = 1;
             // The last position already equals the first target, so only the force flag can bring
             // out X and Y. Z is not forced: it stays away until it changes from 0 to -1.
             w.lastPosition = P(1, 2, 0);
             w.MoveFeed(P(1, 2, 0));
             w.MoveFeed(P(1, 2, -1));
         },
         {"G01 X1.0 Y2.0 F1000.0", "G01 Z-1.0"}},
        {"no Z in 2D", 0,
         [](GCode_ImportWriter& w) {
             // The same calls with Mode left at its default. The change of Z alone then gives no
             // line at all, not even a bare G01.
             w.lastPosition = P(1, 2, 0);
             w.MoveFeed(P(1, 2, 0));
             w.MoveFeed(P(1, 2, -1));
         },
         {"G01 X1.0 Y2.0 F1000.0"}},
        {"force flag set again restates X and Y", 0,
         [](GCode_ImportWriter& w) {
             w.MoveTraverse(P(1, 2));
             // The flag lasts for one move. The second traverse repeats both words, and the third,
             // to the same point, writes nothing.
             w.forceFlag = true;
             w.MoveTraverse(P(1, 2));
             w.MoveTraverse(P(1, 2));
         },
         {"G00 X1.0 Y2.0", "G00 X1.0 Y2.0"}},
        {"Plane 1 turns the letters", 0,
         [](GCode_ImportWriter& w) {
             w.Mode = 1;
             // The words keep the order of the coordinates and only their letters turn: x = 10 is
             // written as Z, y = 20 as X and z = 5 as Y.
             w.Plane = 1;
             w.MoveTraverse(P(10, 20, 5));
         },
         {"G00 Z10.0 X20.0 Y5.0"}},
        {"Plane 2 turns the letters", 0,
         [](GCode_ImportWriter& w) {
             w.Mode = 1;
             w.Plane = 2;
             w.MoveTraverse(P(10, 20, 5));
             // The offsets run from the start to the centre: (5, 22) less (10, 20) is (-5, 2). The
             // y of 20 has not changed but is written again, while the unchanged z of 5 is left
             // out.
             w.MoveArc(true, P(0, 20, 5), -5, 2, 5, 22, kPi);
         },
         {"G00 Y10.0 Z20.0 X5.0", "G03 Y0.0 Z20.0 J-5.0 K2.0 F1000.0"}},
        {"inch: linear axes and F converted, A kept", 1,
         [](GCode_ImportWriter& w) {
             w.AxesABC = true;
             // 25.4 becomes 1 and the feed 1000 / 25.4 = 39.370079, but the 90 of A is an angle
             // and must not be divided. The unset B and C write no word.
             w.MoveFeed(Position9::FromValues(25.4, 0, 0, 90, kNaN, kNaN, 0, 0, 0));
         },
         {"G01 X1.0 Y0.0 A90.0 F39.370079"}},
        {"change of 5e-12 writes nothing, 1e-10 writes its axis", 0,
         [](GCode_ImportWriter& w) {
             w.MoveTraverse(P(1, 2));
             w.MoveTraverse(P(1 + 5e-12, 2));
             // The step of 1e-10 counts as a change, yet the word reads Y2.0 because numbers are
             // rounded to six decimals.
             w.MoveTraverse(P(1, 2 + 1e-10));
         },
         {"G00 X1.0 Y2.0", "G00 Y2.0"}},
        {"F only when it changes", 0,
         [](GCode_ImportWriter& w) {
             w.MoveFeed(P(1, 2));
             w.MoveFeed(P(3, 2));
             w.FeedSpeed = 500;
             w.MoveFeed(P(3, 4));
             // The traverse carries no F, whatever the feed speed is.
             w.MoveTraverse(P(0, 0));
         },
         {"G01 X1.0 Y2.0 F1000.0", "G01 X3.0", "G01 Y4.0 F500.0", "G00 X0.0 Y0.0"}},
        {"unset and infinite targets write no word", 0,
         [](GCode_ImportWriter& w) {
             w.MoveFeed(P(kInf, 2));
             w.MoveFeed(P(kNaN, 3));
             // Neither coordinate is finite here, so the whole line is dropped.
             w.MoveFeed(P(-kInf, kNaN));
         },
         {"G01 Y2.0 F1000.0", "G01 Y3.0"}},
        {"axis groups: U V forced, W only in 3D, A B C when changed", 0,
         [](GCode_ImportWriter& w) {
             w.AxesXYZ = false;
             w.AxesABC = true;
             w.AxesUVW = true;
             // A, B and C are written although they are 0, because the last position is still
             // unset. W is 9 and would be a change, but the mode is 2D.
             w.MoveTraverse(Position9::FromValues(1, 2, 3, 0, 0, 0, 0, 0, 9));
         },
         {"G00 A0.0 B0.0 C0.0 U0.0 V0.0"}},
        {"arc in plane 0 with the knife", 0,
         [](GCode_ImportWriter& w) {
             w.FeedSpeed = 1500;
             w.MoveArc(false, P(20, 0), 5, 0, 15, 0, -kPi);
             w.TangKnifeEnabled = true;
             w.MoveArc(true, P(20, 10), 0, 5, 20, 5, kPi / 2);
             // The C words add up the sweeps of the arcs: 90 degrees, then 90 + 60 = 150.
             w.MoveArc(true, P(20, 20), 0, 5, 20, 15, kPi / 3);
         },
         {"G02 X20.0 Y0.0 I5.0 F1500.0", "G03 X20.0 Y10.0 J5.0 C90.0", "G03 X20.0 Y20.0 J5.0 C150.0"}},
        {"knife angle rounded to hundredths, Z of an arc in 3D only", 0,
         [](GCode_ImportWriter& w) {
             w.TangKnifeEnabled = true;
             w.MoveArc(true, P(1, 1, -1), 1, 1, 2, 2, 12.345678 / 180 * kPi);
             // In 3D the same end point gets its Z word, and no C word follows although the knife
             // is still enabled.
             w.Mode = 1;
             w.MoveArc(true, P(1, 1, -1), 1, 1, 2, 2, 1.0);
         },
         {"G03 X1.0 Y1.0 I1.0 J1.0 C12.35 F1000.0", "G03 X1.0 Y1.0 Z-1.0 I1.0 J1.0"}},
        {"tool changes: 0 every time, others once", 0,
         [](GCode_ImportWriter& w) {
             w.ToolChange(0);
             w.ToolChange(0);
             w.ToolChange(3);
             w.ToolChange(3);
         },
         {"T0 M06", "T0 M06", "T3 M06"}},
        {"tool length: G49 before a new H, once per tool", 0,
         [](GCode_ImportWriter& w) {
             w.ToolLengthOn(); // no tool yet
             w.ToolChange(2);
             w.ToolLengthOn();
             w.ToolLengthOn();
             // The tool change itself leaves the old length offset active. G49 comes only with the
             // next ToolLengthOn, just before G43 H3.
             w.ToolChange(3);
             w.ToolLengthOn();
             w.ToolLengthOff();
             w.ToolLengthOff();
         },
         {"T2 M06", "G43 H2", "T3 M06", "G49", "G43 H3", "G49"}},
        {"outputs: M03 without S at speed -1", 0,
         [](GCode_ImportWriter& w) {
             w.OutputsOn();
             w.OutputsOn();
             w.OutputsOff();
         },
         {"M03", "M05"}},
        {"outputs: flood, mist, S remembered", 0,
         [](GCode_ImportWriter& w) {
             w.UseFlood = true;
             w.UseMist = true;
             w.SpindleSpeed = 24000;
             w.OutputsOn();
             w.OutputsOff();
             w.OutputsOn();
             // Coolant starts before the spindle and stops after it. The new speed has no effect
             // on M05 and M09; it shows as an S word at the next M03, whereas the unchanged speed
             // before it gave a bare M03.
             w.SpindleSpeed = 12000;
             w.OutputsOff();
             w.OutputsOn();
         },
         {"M08", "M07", "M03 S24000.0", "M05", "M09", "M08", "M07", "M03", "M05", "M09", "M08", "M07",
          "M03 S12000.0"}},
        {"number format", 0,
         [](GCode_ImportWriter& w) {
             // A tiny negative value keeps its sign as -0.0. The last two values are not finite
             // and print nothing, so their bars stand side by side.
             for (double v : {20.0, 1.5, -3.0, 0.1234567, -0.0000001, 1e-11, kNaN, kInf}) {
                 w.PrintNumber(v);
                 w.Printf("|");
             }
             w.FlushLine();
             // Flushing an empty buffer still adds a line, which is the empty string expected
             // below.
             w.FlushLine();
         },
         {"20.0|1.5|-3.0|0.123457|-0.0|0.0|||", ""}},
        {"letters", 0,
         [](GCode_ImportWriter& w) {
             for (int plane = 0; plane < 3; ++plane) {
                 w.Plane = plane;
                 // Only the XYZ and IJK groups turn with the plane. Q and the lower-case x are no
                 // axis letters and come out as question marks.
                 for (char c : std::string("XYZIJKABCUVWQx"))
                     w.AxisWord(c);
                 w.FlushLine();
             }
         },
         {"XYZIJKABCUVW??", "ZXYKIJABCUVW??", "YZXJKIABCUVW??"}},
        {"long lines cut at 510 characters", 0,
         [](GCode_ImportWriter& w) {
             w.Printf("%s", std::string(600, 'a').c_str());
             w.Printf("b");
             w.FlushLine();
             w.Printf("%s", std::string(505, 'c').c_str());
             // Only 5 characters are left after 505, so 123.456 is cut to 123.4 and the next
             // number is lost whole. Cutting must not spill into the next line.
             w.PrintNumber(123.456);
             w.PrintNumber(1);
             w.FlushLine();
             w.Printf("%s", std::string(509, 'd').c_str());
             w.AxisWord('X');
             w.AxisWord('Y');
             w.FlushLine();
         },
         {std::string(510, 'a'), std::string(505, 'c') + "123.4", std::string(509, 'd') + "X"}},
    };
    return cases;
}

class WriterTable : public ::testing::TestWithParam<size_t>
{
protected:
    // Puts the units back also when a row leaves by an exception before its own reset.
    void TearDown() override { gSettings.units = 0; }
};

TEST_P(WriterTable, WritesTheLines)
{
    ImportTestSupport::ExpectWriterCase(Cases()[GetParam()]);
}

// The range excludes its end, so each row becomes one test and a new row needs no change here.
INSTANTIATE_TEST_SUITE_P(Cases, WriterTable, ::testing::Range<size_t>(0, Cases().size()));

TEST(ImportWriter, NewWriterHoldsItsDefaults)
{
    GCode_ImportWriter w;
    EXPECT_TRUE(w.lastPosition.IsAllUnset());
    EXPECT_TRUE(std::isnan(w.knifeAngle));
    EXPECT_EQ(w.tool, -1);
    EXPECT_EQ(w.activeH, -1);
    // The table relies on this: the first move of a new writer states X and Y even where they
    // equal the last position.
    EXPECT_TRUE(w.forceFlag);
    EXPECT_EQ(w.FeedSpeed, 1000);
    EXPECT_EQ(w.SafeHeight, 20);
    EXPECT_EQ(w.CutHeight, -3);
    EXPECT_EQ(w.SpindleSpeed, -1);
    EXPECT_TRUE(w.AxesXYZ && w.UseSpindle && w.SafeHeightEnabled);
    EXPECT_TRUE(w.placementOffset.IsZero());
}

TEST(ImportWriter, WithoutOutputTheStateStillChanges)
{
    GCode_ImportWriter w;
    w.Mode = 1;
    w.SpindleSpeed = 100;
    w.MoveFeed(P(1, 2, 3));
    w.ToolChange(4);
    w.ToolLengthOn();
    w.OutputsOn();
    // Text is dropped at once rather than collected for a later output, so the length stays 0.
    w.Printf("text");
    EXPECT_EQ(w.GetLineLength(), 0);
    w.FlushLine();
    EXPECT_EQ(w.lastPosition.x, 1);
    EXPECT_EQ(w.lastPosition.z, 3);
    EXPECT_EQ(w.lastF, 1000);
    EXPECT_EQ(w.tool, 4);
    // The active length number follows the tool although no G43 could be written.
    EXPECT_EQ(w.activeH, 4);
    EXPECT_TRUE(w.spindleOn);
    EXPECT_EQ(w.lastS, 100);
    EXPECT_FALSE(w.forceFlag);
}

TEST(ImportWriter, InchStateIsKeptInOutputUnits)
{
    gSettings.units = 1;
    Interpreter::LineListCls program;
    GCode_ImportWriter w;
    w.SetOutput(&program);
    w.MoveFeed(P(25.4, 50.8));
    // 25.4 mm again: the same inch value, nothing written.
    w.MoveFeed(P(25.4, 50.8));
    gSettings.units = 0;
    // Were millimetres stored, the second move would compare 1.0 with 25.4 and write its line
    // again.
    EXPECT_EQ(w.lastPosition.x, 1.0);
    EXPECT_EQ(w.lastPosition.y, 2.0);
    EXPECT_EQ(Lines(program), std::vector<std::string>({"G01 X1.0 Y2.0 F39.370079"}));
}
} // namespace

// Canned cycles and the spiral pocket run as small programs: the record
// sequence of each cycle for a typical case (type, end point, feed or
// traverse, arc radius) and the messages that stop a cycle before it moves.

#include <cmath>
#include <string>
#include <vector>

#include "RunTestSupport.h"

using namespace Interpreter;

namespace
{
using T = MotionCmd::Type;
constexpr double N = Position9::kUnset;

class CycleTest : public RunTestBase
{
};

// One expected record of the cycle line: type, end X Y Z (NaN: not
// checked), and for arcs the radius.
struct Rec
{
    int type;
    double x, y, z;
    double radius;
};

std::string Describe(const MotionCmd::Data& r)
{
    return FormatTraceRecord(r);
}

void ExpectRecords(const std::string& program, int line, const std::vector<Rec>& expected)
{
    SCOPED_TRACE(program);
    const TraceResult r = TraceText(program);
    ASSERT_EQ(-1, r.code) << r.errorText;
    std::vector<MotionCmd::Data> got;
    for (const MotionCmd::Data& rec : r.records)
        if (rec.lineIndex == line)
            got.push_back(rec);
    std::string all;
    for (const MotionCmd::Data& rec : got)
        all += Describe(rec) + "\n";
    ASSERT_EQ(expected.size(), got.size()) << all;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(Describe(got[i]));
        EXPECT_EQ(expected[i].type, got[i].type);
        if (!std::isnan(expected[i].x)) {
            EXPECT_NEAR(expected[i].x, got[i].move.position.x, 1e-9);
            EXPECT_NEAR(expected[i].y, got[i].move.position.y, 1e-9);
            EXPECT_NEAR(expected[i].z, got[i].move.position.z, 1e-9);
        }
        if (!std::isnan(expected[i].radius)) {
            EXPECT_NEAR(expected[i].radius, got[i].move.radius, 1e-9);
        }
    }
}

const std::string kStart = "G0 X0 Y0 Z5\nF100 S1000 M3\n";

struct Refusal
{
    const char* program;
    const char* message;
};

// Each program, as line 2 after kStart, fails with its message and sends
// nothing of its own.
void ExpectRefusals(const std::vector<Refusal>& cases)
{
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.program);
        const TraceResult r = TraceText(kStart + c.program + "\n");
        EXPECT_EQ(1, r.code);
        EXPECT_EQ(c.message, ErrorMessage(r.errorText));
        for (const MotionCmd::Data& rec : r.records)
            EXPECT_NE(2, rec.lineIndex) << FormatTraceRecord(rec);
    }
}
} // namespace

TEST_F(CycleTest, DrillingCycleSequences)
{
    // G81 with G99: over the hole, down to R, feed to the bottom, back to R.
    ExpectRecords(kStart + "G99 G81 X5 Y5 Z-3 R2\n", 2,
                  {{T::MoveTraverse, 5, 5, 5, N},
                   {T::MoveTraverse, 5, 5, 2, N},
                   {T::MoveLine, 5, 5, -3, N},
                   {T::MoveTraverse, 5, 5, 2, N}});
    // G98 returns to the start height.
    ExpectRecords(kStart + "G98 G81 X5 Y5 Z-3 R2\n", 2,
                  {{T::MoveTraverse, 5, 5, 5, N},
                   {T::MoveTraverse, 5, 5, 2, N},
                   {T::MoveLine, 5, 5, -3, N},
                   {T::MoveTraverse, 5, 5, 5, N}});
    // G91: three holes 10 apart, 5 below an R level 2 above the start.
    ExpectRecords("G0 X0 Y0 Z0\nF100\nG91 G81 X10 Z-5 R2 L3\n", 2,
                  {{T::MoveTraverse, 0, 0, 2, N},
                   {T::MoveTraverse, 10, 0, 2, N},
                   {T::MoveLine, 10, 0, -3, N},
                   {T::MoveTraverse, 10, 0, 2, N},
                   {T::MoveTraverse, 20, 0, 2, N},
                   {T::MoveLine, 20, 0, -3, N},
                   {T::MoveTraverse, 20, 0, 2, N},
                   {T::MoveTraverse, 30, 0, 2, N},
                   {T::MoveLine, 30, 0, -3, N},
                   {T::MoveTraverse, 30, 0, 2, N}});
    // G91 with R below the start: Z counts from R, so Z-5 R-8 from Z10
    // drills from 2 down to -3.
    ExpectRecords("G0 X0 Y0 Z10\nF100\nG99 G91 G81 X10 Z-5 R-8\n", 2,
                  {{T::MoveTraverse, 10, 0, 10, N},
                   {T::MoveTraverse, 10, 0, 2, N},
                   {T::MoveLine, 10, 0, -3, N},
                   {T::MoveTraverse, 10, 0, 2, N}});
    // Further G91 blocks of the cycle: each moves by the steps written on
    // it, and drills between the same levels as the first (R from the start
    // level, not from the R level where G99 left the tool).
    const std::string rows = "G0 X0 Y0 Z10\nF100\nG91 G99 G81 X10 Z-5 R-8\nX10\nY5\n";
    for (int line : {3, 4}) {
        const double x = 20, y = line == 3 ? 0 : 5;
        ExpectRecords(rows, line,
                      {{T::MoveTraverse, x, y, 2, N}, {T::MoveLine, x, y, -3, N}, {T::MoveTraverse, x, y, 2, N}});
    }
    // With G98 each hole returns to the start level.
    ExpectRecords("G0 X0 Y0 Z10\nF100\nG91 G98 G81 X10 Z-5 R-8\nX10\n", 3,
                  {{T::MoveTraverse, 20, 0, 10, N},
                   {T::MoveTraverse, 20, 0, 2, N},
                   {T::MoveLine, 20, 0, -3, N},
                   {T::MoveTraverse, 20, 0, 10, N}});
    // G82: a dwell at the bottom.
    ExpectRecords(kStart + "G99 G82 Z-3 R2 P0.5\n", 2,
                  {{T::MoveTraverse, 0, 0, 2, N},
                   {T::MoveLine, 0, 0, -3, N},
                   {T::Delay, N, N, N, N},
                   {T::MoveTraverse, 0, 0, 2, N}});
    // G83: four feeds, each peck retracting to R.
    ExpectRecords(kStart + "G99 G83 Z-2 R0 Q0.5\n", 2,
                  {{T::MoveTraverse, 0, 0, 0, N},
                   {T::MoveLine, 0, 0, -0.5, N},
                   {T::MoveTraverse, 0, 0, 0, N},
                   {T::MoveLine, 0, 0, -1, N},
                   {T::MoveTraverse, 0, 0, 0, N},
                   {T::MoveLine, 0, 0, -1.5, N},
                   {T::MoveTraverse, 0, 0, 0, N},
                   {T::MoveLine, 0, 0, -2, N},
                   {T::MoveTraverse, 0, 0, 0, N}});
    // G73: short retracts, each peck feeding on from there.
    ExpectRecords(kStart + "G99 G73 Z-2 R0 Q0.5\n", 2,
                  {{T::MoveTraverse, 0, 0, 0, N},
                   {T::MoveLine, 0, 0, -0.5, N},
                   {T::MoveTraverse, 0, 0, -0.45, N},
                   {T::MoveLine, 0, 0, -1, N},
                   {T::MoveTraverse, 0, 0, -0.95, N},
                   {T::MoveLine, 0, 0, -1.5, N},
                   {T::MoveTraverse, 0, 0, -1.45, N},
                   {T::MoveLine, 0, 0, -2, N},
                   {T::MoveTraverse, 0, 0, 0, N}});
    // G85 feeds back out; G86 stops the spindle and traverses out.
    ExpectRecords(kStart + "G99 G85 Z-3 R2\n", 2,
                  {{T::MoveTraverse, 0, 0, 2, N}, {T::MoveLine, 0, 0, -3, N}, {T::MoveLine, 0, 0, 2, N}});
    ExpectRecords(kStart + "G99 G86 Z-3 R2\n", 2,
                  {{T::MoveTraverse, 0, 0, 2, N},
                   {T::MoveLine, 0, 0, -3, N},
                   {T::Spindle, N, N, N, N},
                   {T::MoveTraverse, 0, 0, 2, N}});
}

TEST_F(CycleTest, DrillingCycleErrors)
{
    ExpectRefusals({
        {"G81 Z5 R2", "Cycle is invalid when R is less than Z"},
        // In G91 a bottom above R is a Z word above 0, whatever R is.
        {"G91 G81 Z1 R3", "Cycle is invalid when R is less than Z"},
        {"G81 X1 R2", "Cycle is invalid without Z word"},
        {"G81 X1 Z-1", "Cycle is invalid without R word"},
        {"G18 G81 Z-1 R1", "Cycle is invalid in ZX plane"},
        {"G93 G83 Z-1 R1 Q1 F1", "Feed mode G93 in not valid with G81"},
        {"G95 G81 Z-1 R1 F1", "Feed mode G95 in not valid with G81"},
    });
}

TEST_F(CycleTest, SpiralPocketSequence)
{
    // Radius 5 with a tool of 2: the tool centre reaches 4, in steps of 1,
    // two passes of 1 down to 2 below Z0, two final circles.
    std::vector<Rec> expected = {{T::MoveTraverse, 10, 10, 5, N}, {T::MoveTraverse, 10, 10, 0, N}};
    for (double z : {-1.0, -2.0}) {
        expected.push_back({T::MoveLine, 10, 10, z, N});
        expected.push_back({T::MoveArc, 11, 10, z, 0.5});
        for (double a : {1.0, 2.0, 3.0}) {
            expected.push_back({T::MoveArc, 10 - a, 10, z, a});
            expected.push_back({T::MoveArc, 10 + a + 1, 10, z, a + 0.5});
        }
        for (int c = 0; c < (z == -2.0 ? 2 : 1); ++c)
            expected.push_back({T::MoveArc, 14, 10, z, 4});
        expected.push_back({T::MoveArc, 10, 10, z, 2});
    }
    expected.push_back({T::MoveTraverse, 10, 10, 5, N});
    ExpectRecords(kStart + "G13.1 X10 Y10 Z0 R5 D2 P2 I1 K1 E50 H2\n", 2, expected);
    // In G91 the centre and the start level count from where the tool is:
    // the same pocket from X4 Y7 Z5.
    ExpectRecords("G0 X4 Y7 Z5\nF100 S1000 M3\nG91 G13.1 X6 Y3 Z-5 R5 D2 P2 I1 K1 E50 H2\n", 2, expected);

    // Plunges at E, circles at the modal feed, counter-clockwise for G13.1;
    // the modal feed is back afterwards.
    const TraceResult r = TraceText(kStart + "G13.1 X10 Y10 Z0 R5 D2 P2 I1 K1 E50\nG1 X0\n");
    ASSERT_EQ(-1, r.code) << r.errorText;
    for (const MotionCmd::Data& rec : r.records) {
        if (rec.lineIndex == 2 && rec.type == T::MoveLine) {
            EXPECT_NEAR(50.0 / 60.0, rec.move.speed, 1e-12);
        }
        if (rec.type == T::MoveArc) {
            EXPECT_NEAR(100.0 / 60.0, rec.move.speed, 1e-12);
            EXPECT_GT(rec.move.angle, 0);
        }
        if (rec.lineIndex == 3) {
            EXPECT_NEAR(100.0 / 60.0, rec.move.speed, 1e-12);
        }
    }
}

TEST_F(CycleTest, SpiralPocketErrors)
{
    ExpectRefusals({
        {"G93 G12.1 R5 D2 P2 I1 K1 E50 F1", "Feed mode G93 in not valid with G12.1"},
        {"G18 G13.1 R5 D2 P2 I1 K1 E50", "Spiral pocket is invalid in ZX plane"},
        {"G12.1 D2 P2 I1 K1 E50", "Spiral pocket with zero value R is invalid"},
        {"G12.1 R-5 D2 P2 I1 K1 E50", "Spiral pocket with negative value R is invalid"},
        {"G12.1 R5 D-2 P2 I1 K1 E50", "Spiral pocket with negative value D is invalid"},
        {"G12.1 R5 D8 P2 I1 K1 E50", "Spiral pocket value D is invalid"},
        {"G12.1 R5 D2 I1 K1 E50", "Spiral pocket with zero value P is invalid"},
        {"G12.1 R5 P2 K1 E50", "Spiral pocket with zero value I is invalid"},
        {"G12.1 R5 D2 P2 I1 E50", "Spiral pocket with zero value K is invalid"},
        {"G12.1 R5 D2 P2 I1 K1", "Spiral pocket with zero value E is invalid"},
        {"G12.1 R5 D2 P2 I1 K1 E-5", "Spiral pocket with negative value E is invalid"},
    });
}

// Arcs, helices and circles run as small programs: the arc records by their
// centre, radius, sweep and length, the point halfway along (which shows the
// direction), the messages of impossible arcs, the traverse that opens a
// program with an arc, arcs cut into lines, and G12/G13 circles and pockets.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "interp/ArcSegmenter.h"
#include "interp/LineList.h"

using namespace Interpreter;

namespace
{
using T = MotionCmd::Type;

class ArcMoveTest : public RunTestBase
{
};

std::vector<MotionCmd::Data> OfType(const TraceResult& r, int type)
{
    std::vector<MotionCmd::Data> out;
    for (const MotionCmd::Data& rec : r.records)
        if (rec.type == type)
            out.push_back(rec);
    return out;
}

// The point halfway along an arc record, in the plane of the record.
void ArcMidpoint(const MotionCmd::Data& rec, double* u, double* v)
{
    const int plane = -rec.move.plane;
    const int a0 = plane == 1 ? 1 : plane == 2 ? 2 : 0;
    const int a1 = plane == 1 ? 2 : plane == 2 ? 0 : 1;
    const double a = rec.move.angleStart + rec.move.angle / 2;
    *u = rec.move.center.comp[a0] + rec.move.radius * std::cos(a);
    *v = rec.move.center.comp[a1] + rec.move.radius * std::sin(a);
}

struct ArcCase
{
    const char* program;
    int plane;                // record plane: 0, -1, -2
    double cx, cy, cz;        // centre
    double radius;
    double angle;             // signed sweep
    double rise;              // along the plane's normal
    double midU, midV;        // the point halfway, in the plane's axes
};

// Runs the program line after a traverse to the origin and a feed: it must
// fail with message and send no arc or feed line. The trace for more checks.
TraceResult ExpectRefused(const char* program, const char* message)
{
    const TraceResult r = TraceText(std::string("G0 X0 Y0 Z0\nF100\n") + program + "\n");
    EXPECT_EQ(1, r.code);
    EXPECT_EQ(message, ErrorMessage(r.errorText));
    EXPECT_TRUE(OfType(r, T::MoveArc).empty());
    EXPECT_TRUE(OfType(r, T::MoveLine).empty());
    return r;
}
} // namespace

TEST_F(ArcMoveTest, ArcsHaveTheirCentreRadiusSweepAndLength)
{
    const double pi = M_PI;
    const double h = std::sqrt(75.0);  // centre offset of R10 over a chord of 10
    const ArcCase cases[] = {
        // Half circles by R: clockwise passes above the chord, G3 below.
        {"G2 X10 Y0 R5", 0, 5, 0, 0, 5, -pi, 0, 5, 5},
        {"G3 X10 Y0 R5", 0, 5, 0, 0, 5, pi, 0, 5, -5},
        // A positive R takes the shorter arc, a negative one the longer.
        {"G2 X10 Y0 R10", 0, 5, -h, 0, 10, -pi / 3, 0, 5, 10 - h},
        {"G2 X10 Y0 R-10", 0, 5, h, 0, 10, -5 * pi / 3, 0, 5, h + 10},
        // R short of half the chord by less than 1e-4: centre mid-chord.
        {"G2 X10 Y0 R4.99995", 0, 5, 0, 0, 5, -pi, 0, 5, 5},
        // Incremental centre words (the default), a helix and full turns.
        {"G3 X0 Y10 I0 J5", 0, 0, 5, 0, 5, pi, 0, 5, 5},
        {"G3 X0 Y10 Z5 I0 J5", 0, 0, 5, 0, 5, pi, 5, 5, 5},
        {"G2 X10 Y0 R5 P3", 0, 5, 0, 0, 5, -5 * pi, 0, 5, 5},
        {"G2 X10 Y0 R5 P0", 0, 5, 0, 0, 5, -pi, 0, 5, 5},
        // A negative count reverses the direction.
        {"G3 X10 Y0 R5 P-1", 0, 5, 0, 0, 5, -pi, 0, 5, 5},
        {"G2 X0 Y0 I5 J0 P3", 0, 5, 0, 0, 5, -6 * pi, 0, 10, 0},
        {"G91.1 G2 X10 Y0 I5", 0, 5, 0, 0, 5, -pi, 0, 5, 5},
        {"G90.1 G3 X10 Y0 I5 J0", 0, 5, 0, 0, 5, pi, 0, 5, -5},
        // Other planes: YZ (Y first) and ZX (Z first).
        {"G19 G3 Y10 Z0 R5", -1, 0, 5, 0, 5, pi, 0, 5, -5},
        {"G18 G2 Z10 X0 R5", -2, 0, 0, 5, 5, -pi, 0, 5, 5},
        // Inch words: radius and centre in millimetres.
        {"G20 G2 X1 Y0 R0.5", 0, 12.7, 0, 0, 12.7, -pi, 0, 12.7, 12.7},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.program);
        const TraceResult r = TraceText(std::string("G0 X0 Y0 Z0\nF100\n") + c.program + "\n");
        ASSERT_EQ(-1, r.code) << r.errorText;
        const std::vector<MotionCmd::Data> arcs = OfType(r, T::MoveArc);
        ASSERT_EQ(1u, arcs.size());
        const MotionCmd::MovePayload& m = arcs[0].move;
        EXPECT_EQ(2, arcs[0].lineIndex);
        EXPECT_EQ(c.plane, m.plane);
        EXPECT_NEAR(c.cx, m.center.x, 1e-9);
        EXPECT_NEAR(c.cy, m.center.y, 1e-9);
        EXPECT_NEAR(c.cz, m.center.z, 1e-9);
        EXPECT_NEAR(c.radius, m.radius, 1e-9);
        EXPECT_NEAR(c.angle, m.angle, 1e-9);
        EXPECT_NEAR(std::hypot(c.radius * std::fabs(c.angle), c.rise), m.arcLength, 1e-9);
        const int normal = c.plane == -1 ? 0 : c.plane == -2 ? 1 : 2;
        EXPECT_NEAR(1.0, m.normal.comp[normal], 0);
        EXPECT_NEAR(c.rise, m.helix.comp[normal], 1e-12);
        double u = 0, v = 0;
        ArcMidpoint(arcs[0], &u, &v);
        EXPECT_NEAR(c.midU, u, 1e-9);
        EXPECT_NEAR(c.midV, v, 1e-9);
        // The end of the sweep without extra turns.
        EXPECT_NEAR(std::remainder(m.angleEnd - m.angleStart - m.angle, 2 * pi), 0.0, 1e-9);
        // The share of the master length: the in-plane axes travel the swept
        // length, the normal axis its rise, whatever the turns.
        const double L = m.arcLength;
        const int inPlane0 = c.plane == -1 ? 1 : c.plane == -2 ? 2 : 0;
        const int inPlane1 = c.plane == -1 ? 2 : c.plane == -2 ? 0 : 1;
        EXPECT_NEAR(c.radius * std::fabs(c.angle), m.segment.ratio.axis[inPlane0] * L, 1e-9);
        EXPECT_NEAR(c.radius * std::fabs(c.angle), m.segment.ratio.axis[inPlane1] * L, 1e-9);
        EXPECT_NEAR(c.rise, m.segment.ratio.axis[normal] * L, 1e-9);
    }
}

TEST_F(ArcMoveTest, ImpossibleArcsFailBeforeMoving)
{
    struct Case
    {
        const char* program;
        const char* message;
    };
    const Case cases[] = {
        {"G2 X10 Y0 R4", "Arc radius is too small to reach end position"},
        {"G2 X10 Y0 I5 R5", "Arc with IJK and R at same time is not valid"},
        {"G2 X10 Y0", "Arc without IJK or R is not valid"},
        {"G2 X10 K5", "Arc with K word is invalid in XY plane"},
        {"G19 G2 Y10 I5", "Arc with I word is invalid in YZ plane"},
        {"G90.1 G2 X10 Y0 I5", "Arc without J is not valid in absolute mode"},
        {"G2 X0 Y0 R5", "Arc with same start and end position is not valid"},
        {"G2 Z5 R5", "Arc with R and without words X or Y is not valid in XY plane"},
        {"G18 G2 Y5 R5", "Arc with R and without words Z or X is not valid in ZX plane"},
        {"G2 X6.1 Y0 I3 J0", "Arc radius to end point and arc radius to start point are different"},
        {"G2 X0 Y0 I0 J0", "Arc with zero radius is invalid"},
        {"G93 G2 X10 Y0 R5", "Inverse time move without F word is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const TraceResult r = ExpectRefused(c.program, c.message);
        EXPECT_EQ(1u, OfType(r, T::MoveTraverse).size());
    }
    // An end radius 0.01 off passes.
    const TraceResult ok = TraceText("G0 X0 Y0 Z0\nF100\nG2 X6.01 Y0 I3 J0\n");
    EXPECT_EQ(-1, ok.code) << ok.errorText;
    EXPECT_EQ(1u, OfType(ok, T::MoveArc).size());
}

// A preview does not know where the tool stands: an arc that opens the
// program starts from the origin of its words. The machine (and the program
// check, which follows it) starts from the real position and adds no move.
TEST_F(ArcMoveTest, OpeningArcTraversesToZeroOnlyWithoutTheMachinePosition)
{
    const char* program = "F100\nG2 X10 Y0 R10\n";

    const TraceResult preview = TraceText(program);
    ASSERT_EQ(-1, preview.code) << preview.errorText;
    ASSERT_GE(preview.records.size(), 3u);
    EXPECT_EQ(T::MoveTraverse, preview.records[1].type);
    EXPECT_EQ(0.0, preview.records[1].move.position.x);
    EXPECT_EQ(0.0, preview.records[1].move.position.y);
    EXPECT_EQ(0.0, preview.records[1].move.position.z);
    EXPECT_EQ(T::MoveArc, preview.records[2].type);
    EXPECT_EQ(0.0, preview.records[2].move.positionStart.x);

    LineListCls list;
    InterpCls check;
    Collector collector;
    BindProgram(list, check, program, 2, collector);
    ASSERT_EQ(-1, RunProgram(check)) << check.GetErrorText();
    std::vector<int> types;
    for (const MotionCmd::Data& rec : collector.records)
        types.push_back(rec.type);
    EXPECT_EQ(std::vector<int>({T::Begin, T::MoveArc, T::End}), types);
}

TEST_F(ArcMoveTest, ArcInterpolationSendsInverseTimeLinesOnTheCircle)
{
    gSettings.arcInterpolation = 1;
    const TraceResult r = TraceText("G0 X0 Y0 Z0\nG93 G2 X10 Y0 R5 F2\n");
    ASSERT_EQ(-1, r.code) << r.errorText;
    EXPECT_TRUE(OfType(r, T::MoveArc).empty());
    const std::vector<MotionCmd::Data> lines = OfType(r, T::MoveLine);
    ASSERT_GE(lines.size(), 10u);
    // Segments of the display resolution's sagitta over a half circle.
    const int n = (int)std::ceil(M_PI / std::acos(1.0 - gSettings.displayResolution / 5.0));
    for (const MotionCmd::Data& rec : lines) {
        EXPECT_EQ(1, rec.move.feedMode);
        EXPECT_DOUBLE_EQ(2.0 * n, rec.move.feedValue);
        EXPECT_NEAR(5.0, std::hypot(rec.move.position.x - 5.0, rec.move.position.y), 1e-9);
        EXPECT_GE(rec.move.position.y, -1e-9);  // clockwise from (0,0): above the chord
    }
    EXPECT_NEAR(10.0, lines.back().move.position.x, 1e-12);
    EXPECT_NEAR(0.0, lines.back().move.position.y, 1e-12);
}

TEST_F(ArcMoveTest, ZeroResolutionCutsInBoundedSteps)
{
    gSettings.arcInterpolation = 1;
    gSettings.displayResolution = 0;
    const TraceResult r = TraceText("G0 X0 Y0 Z0\nF100\nG2 X10 Y0 R5\n");
    ASSERT_EQ(-1, r.code) << r.errorText;
    const std::vector<MotionCmd::Data> lines = OfType(r, T::MoveLine);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), static_cast<size_t>(kArcMaxSteps));
    EXPECT_NEAR(10.0, lines.back().move.position.x, 1e-12);
}

// X scaled twice as much as Y: the circle of the program is an ellipse on
// the machine, cut into lines.
TEST_F(ArcMoveTest, UnequalScalingCutsTheArcIntoAnEllipse)
{
    const TraceResult r = TraceText("G0 X0 Y0 Z0\nF100\nG51 I2 J1\nG2 X10 Y0 R5\n");
    ASSERT_EQ(-1, r.code) << r.errorText;
    EXPECT_TRUE(OfType(r, T::MoveArc).empty());
    const std::vector<MotionCmd::Data> lines = OfType(r, T::MoveLine);
    ASSERT_GE(lines.size(), 10u);
    for (const MotionCmd::Data& rec : lines) {
        EXPECT_NEAR(5.0, std::hypot(rec.move.position.x / 2 - 5.0, rec.move.position.y), 1e-9);
        EXPECT_GE(rec.move.position.y, -1e-9);
    }
    EXPECT_NEAR(20.0, lines.back().move.position.x, 1e-9);
    EXPECT_NEAR(0.0, lines.back().move.position.y, 1e-9);
}

// ---------------------------------------------------------------- circles

namespace
{
struct Step
{
    int type;
    double x, y;       // end
    double radius;     // arcs
    double angle;      // arcs
};

void ExpectSteps(const TraceResult& r, const std::vector<Step>& steps)
{
    std::vector<MotionCmd::Data> moves;
    for (const MotionCmd::Data& rec : r.records)
        if ((rec.type == T::MoveLine || rec.type == T::MoveArc) && rec.lineIndex == 2)
            moves.push_back(rec);
    ASSERT_EQ(steps.size(), moves.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].type, moves[i].type);
        EXPECT_NEAR(steps[i].x, moves[i].move.position.x, 1e-9);
        EXPECT_NEAR(steps[i].y, moves[i].move.position.y, 1e-9);
        if (steps[i].type == T::MoveArc) {
            EXPECT_NEAR(steps[i].radius, moves[i].move.radius, 1e-9);
            EXPECT_NEAR(steps[i].angle, moves[i].move.angle, 1e-9);
        }
    }
}
} // namespace

TEST_F(ArcMoveTest, CirclesAndPockets)
{
    const double pi = M_PI;
    {
        SCOPED_TRACE("G12 I5");
        const TraceResult r = TraceText("G0 X10 Y10 Z0\nF100\nG12 I5\n");
        ASSERT_EQ(-1, r.code) << r.errorText;
        ExpectSteps(r, {{T::MoveLine, 15, 10, 0, 0}, {T::MoveArc, 15, 10, 5, -2 * pi}, {T::MoveLine, 10, 10, 0, 0}});
    }
    {
        SCOPED_TRACE("G13 I5 P1 Q2");
        const TraceResult r = TraceText("G0 X10 Y10 Z0\nF100\nG13 I5 P1 Q2\n");
        ASSERT_EQ(-1, r.code) << r.errorText;
        std::vector<Step> steps;
        for (double rad : {2.0, 3.0, 4.0, 5.0}) {
            steps.push_back({T::MoveLine, 10 + rad, 10, 0, 0});
            steps.push_back({T::MoveArc, 10 + rad, 10, rad, 2 * pi});
        }
        steps.push_back({T::MoveLine, 10, 10, 0, 0});
        ExpectSteps(r, steps);
    }
    {
        SCOPED_TRACE("G12 I5 with the lead-in arcs, absolute centres");
        const TraceResult r = TraceText("G0 X10 Y10 Z0\nF100\nG90.1 G12 I5 H1\n");
        ASSERT_EQ(-1, r.code) << r.errorText;
        ExpectSteps(r, {{T::MoveArc, 15, 10, 2.5, -pi},
                        {T::MoveArc, 5, 10, 5, -pi},
                        {T::MoveArc, 15, 10, 5, -pi},
                        {T::MoveArc, 10, 10, 2.5, -pi}});
    }
}

TEST_F(ArcMoveTest, CircleErrors)
{
    struct Case
    {
        const char* program;
        const char* message;
    };
    const Case cases[] = {
        {"G93 G12 I5 F1", "Feed mode G93 in not valid with G12"},
        {"G18 G13 I5", "Circle is invalid in ZX plane"},
        // Compensation cannot be switched on, so it never reaches the circle.
        {"G41 D2 G12 I5", "Cutter compensation is not implemented in this version"},
        {"G12 I0 J0", "Circle with zero value I, J is invalid"},
        {"G12 I5 P0 Q1", "Circle with zero value P is invalid"},
        {"G12 I5 P-1 Q1", "Spiral pocket with negative value P is invalid"},
        {"G12 I5 P1", "Circle with zero value Q is invalid"},
        {"G12 I5 P1 Q-1", "Spiral pocket with negative value Q is invalid"},
        {"G12 I5 Q1", "Circle with zero value P is invalid"},
    };
    ToolRec* tool = gInterpreter.tables.tools.Get(2);
    ASSERT_NE(nullptr, tool);
    const double keep = tool->diameter;
    tool->diameter = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ExpectRefused(c.program, c.message);
    }
    tool->diameter = keep;
}

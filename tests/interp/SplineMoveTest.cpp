// Spline moves run as small programs: where the moves of G5, G5.1 and
// G5.2 .. G5.3 start and end, that they turn smoothly at every joint and
// leave and arrive along the programmed tangents, and their messages.

#include <cmath>
#include <string>
#include <vector>

#include "RunTestSupport.h"

using namespace Interpreter;

namespace
{
using T = MotionCmd::Type;

class SplineMoveTest : public RunTestBase
{
};

struct Dir
{
    double x, y;
};

// The unit direction of travel of a line or arc record (XY plane) at its
// start (atEnd false) or end.
Dir Direction(const MotionCmd::Data& rec, bool atEnd)
{
    const MotionCmd::MovePayload& m = rec.move;
    if (rec.type == T::MoveArc) {
        const Position9& p = atEnd ? m.position : m.positionStart;
        const double rx = p.x - m.center.x, ry = p.y - m.center.y;
        const double len = std::hypot(rx, ry);
        const double s = m.angle < 0 ? -1.0 : 1.0;
        return {-s * ry / len, s * rx / len};
    }
    const double dx = m.position.x - m.positionStart.x, dy = m.position.y - m.positionStart.y;
    const double len = std::hypot(dx, dy);
    return {dx / len, dy / len};
}

double Length(const MotionCmd::Data& rec)
{
    if (rec.type == T::MoveArc)
        return rec.move.arcLength;
    return std::hypot(rec.move.position.x - rec.move.positionStart.x,
                      rec.move.position.y - rec.move.positionStart.y);
}

// The moves of one program line, in order.
std::vector<MotionCmd::Data> MovesOfLine(const TraceResult& r, int line)
{
    std::vector<MotionCmd::Data> out;
    for (const MotionCmd::Data& rec : r.records)
        if ((rec.type == T::MoveLine || rec.type == T::MoveArc) && rec.lineIndex == line)
            out.push_back(rec);
    return out;
}

// Each move starts where the previous one ended and leaves in the direction
// the previous one arrived (moves shorter than a micron carry no direction).
void ExpectSmoothChain(const std::vector<MotionCmd::Data>& moves, double sx, double sy)
{
    double x = sx, y = sy;
    const MotionCmd::Data* previous = nullptr;
    for (const MotionCmd::Data& rec : moves) {
        EXPECT_NEAR(x, rec.move.positionStart.x, 1e-9);
        EXPECT_NEAR(y, rec.move.positionStart.y, 1e-9);
        x = rec.move.position.x;
        y = rec.move.position.y;
        if (Length(rec) < 1e-3)
            continue;
        if (previous != nullptr) {
            const Dir a = Direction(*previous, true), b = Direction(rec, false);
            EXPECT_NEAR(0.0, std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y), 1e-4);
        }
        previous = &rec;
    }
}

void ExpectDirection(const MotionCmd::Data& rec, bool atEnd, double dx, double dy)
{
    const double len = std::hypot(dx, dy);
    const Dir d = Direction(rec, atEnd);
    EXPECT_NEAR(dx / len, d.x, 1e-4);
    EXPECT_NEAR(dy / len, d.y, 1e-4);
}
} // namespace

TEST_F(SplineMoveTest, CubicSplinesLeaveAndArriveAlongTheirOffsetsAndContinueTangentially)
{
    const TraceResult r = TraceText("G0 X0 Y0 Z0\nF100\nG5 X10 Y0 I2 J2 P-2 Q2\nG5 X20 Y0 P-2 Q-2\n");
    ASSERT_EQ(-1, r.code) << r.errorText;
    const std::vector<MotionCmd::Data> first = MovesOfLine(r, 2);
    const std::vector<MotionCmd::Data> second = MovesOfLine(r, 3);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ExpectSmoothChain(first, 0, 0);
    ExpectSmoothChain(second, 10, 0);
    EXPECT_NEAR(10.0, first.back().move.position.x, 1e-9);
    EXPECT_NEAR(0.0, first.back().move.position.y, 1e-9);
    EXPECT_NEAR(20.0, second.back().move.position.x, 1e-9);
    EXPECT_NEAR(0.0, second.back().move.position.y, 1e-9);
    // Leaves along (I, J), arrives against (P, Q).
    ExpectDirection(first.front(), false, 2, 2);
    ExpectDirection(first.back(), true, 2, -2);
    // Without I and J the next curve leaves along the last arrival.
    ExpectDirection(second.front(), false, 2, -2);
    ExpectDirection(second.back(), true, 2, 2);
    // The first curve is symmetric about X5: its highest point lies there.
    double top = 0, topX = 0;
    for (const MotionCmd::Data& rec : first)
        if (rec.move.position.y > top) {
            top = rec.move.position.y;
            topX = rec.move.position.x;
        }
    EXPECT_NEAR(5.0, topX, 0.5);
}

// A curve that turns round almost on the spot (the first control point
// behind the start, the second far beyond the end) is made of biarcs with
// pieces far smaller than any arc move may be: those go as their chords and
// the curve still runs to its end without gaps.
TEST_F(SplineMoveTest, TightTurnsOfACurveRunToTheEnd)
{
    const char* const programs[] = {"G5 X2 Y1 I-0.5 J0 P10 Q-1", "G20 G5 X2 Y1 I-0.5 J0 P10 Q-1"};
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const TraceResult r = TraceText(std::string("G0 X0 Y0 Z0\nF100\n") + program + "\n");
        ASSERT_EQ(-1, r.code) << r.errorText;
        const std::vector<MotionCmd::Data> moves = MovesOfLine(r, 2);
        ASSERT_FALSE(moves.empty());
        const double unit = std::string(program).find("G20") == 0 ? 25.4 : 1.0;
        double x = 0, y = 0;
        for (const MotionCmd::Data& rec : moves) {
            EXPECT_NEAR(x, rec.move.positionStart.x, 1e-9);
            EXPECT_NEAR(y, rec.move.positionStart.y, 1e-9);
            x = rec.move.position.x;
            y = rec.move.position.y;
        }
        EXPECT_NEAR(2 * unit, x, 1e-9);
        EXPECT_NEAR(1 * unit, y, 1e-9);
    }
}

TEST_F(SplineMoveTest, QuadraticSplineAndSplinesInIncrementalInchPrograms)
{
    // A quadratic from (0,0) through the control (5,5) to (10,0): leaves
    // towards the control point, arrives from it.
    const TraceResult q = TraceText("G0 X0 Y0 Z0\nF100\nG5.1 X10 Y0 I5 J5\n");
    ASSERT_EQ(-1, q.code) << q.errorText;
    const std::vector<MotionCmd::Data> moves = MovesOfLine(q, 2);
    ASSERT_FALSE(moves.empty());
    ExpectSmoothChain(moves, 0, 0);
    ExpectDirection(moves.front(), false, 1, 1);
    ExpectDirection(moves.back(), true, 1, -1);
    EXPECT_NEAR(10.0, moves.back().move.position.x, 1e-9);

    // The same in inches with incremental words: the moves themselves go
    // to absolute points and end at the programmed one.
    const TraceResult inch = TraceText("G20 G0 X1 Y1 Z0\nF10\nG91 G5.1 X1 Y0 I0.5 J0.5\n");
    ASSERT_EQ(-1, inch.code) << inch.errorText;
    const std::vector<MotionCmd::Data> im = MovesOfLine(inch, 2);
    ASSERT_FALSE(im.empty());
    ExpectSmoothChain(im, 25.4, 25.4);
    EXPECT_NEAR(50.8, im.back().move.position.x, 1e-9);
    EXPECT_NEAR(25.4, im.back().move.position.y, 1e-9);
}

TEST_F(SplineMoveTest, NurbsQuarterCircleIsArcsOnThatCircle)
{
    const TraceResult r = TraceText(
        "G0 X10 Y0 Z0\nF100\nG5.2 P1\nG5.2 X10 Y10 P0.7071067811865476\nG5.2 X0 Y10 P1\nG5.3\n");
    ASSERT_EQ(-1, r.code) << r.errorText;
    const std::vector<MotionCmd::Data> moves = MovesOfLine(r, 5);
    ASSERT_FALSE(moves.empty());
    ExpectSmoothChain(moves, 10, 0);
    for (const MotionCmd::Data& rec : moves) {
        ASSERT_EQ(T::MoveArc, rec.type);
        EXPECT_GT(rec.move.angle, 0);
        // Biarcs follow the sampled directions of the curve: close to the
        // circle, not on it exactly.
        EXPECT_NEAR(10.0, rec.move.radius, 0.005);
        EXPECT_NEAR(0.0, rec.move.center.x, 0.005);
        EXPECT_NEAR(0.0, rec.move.center.y, 0.005);
        EXPECT_NEAR(10.0, std::hypot(rec.move.position.x, rec.move.position.y), 1e-4);
    }
    EXPECT_NEAR(0.0, moves.back().move.position.x, 1e-9);
    EXPECT_NEAR(10.0, moves.back().move.position.y, 1e-9);
    // Nothing moves while the points are collected.
    EXPECT_TRUE(MovesOfLine(r, 3).empty());
    EXPECT_TRUE(MovesOfLine(r, 4).empty());
}

TEST_F(SplineMoveTest, NurbsOrderWord)
{
    // L4 asks for four points: three are refused; L2 leaves the order at 3.
    const TraceResult four = TraceText("G0 X0 Y0 Z0\nF100\nG5.2 X5 Y5 P1 L4\nG5.2 X10 Y0 P1\nG5.3\n");
    EXPECT_EQ(1, four.code);
    EXPECT_EQ("Spline move number of control points must be at least equal to the order", Message(four.errorText));
    const TraceResult two = TraceText("G0 X0 Y0 Z0\nF100\nG5.2 X5 Y5 P1 L2\nG5.2 X10 Y0 P1\nG5.3\n");
    ASSERT_EQ(-1, two.code) << two.errorText;
    const std::vector<MotionCmd::Data> moves = MovesOfLine(two, 4);
    ASSERT_FALSE(moves.empty());
    ExpectSmoothChain(moves, 0, 0);
    EXPECT_NEAR(10.0, moves.back().move.position.x, 1e-9);
}

TEST_F(SplineMoveTest, SplineErrors)
{
    struct Case
    {
        const char* program;
        const char* message;
    };
    const Case cases[] = {
        {"G5 X10 Y0 P1", "Spline move without Q value is not valid"},
        {"G5 X10 Y0 I1 P1 Q1", "Spline move without J value is not valid"},
        {"G5.1 X10 Y0 I1", "Spline move without J value is not valid"},
        {"G5.3", "Cannot use G5.3 without G5.2 first"},
        {"G5.2 X5 Y5\nG5.3", "Spline move number of control points must be at least equal to the order"},
        {"G5.2 X5 Y5 P1\nG5.2 X10 Y0 P0.05", "Spline move with negative or zero weight is not valid"},
        {"G5.2 X5 Y5 P1\nG5.2 X10 P1", "Spline move without Y value is not valid"},
        {"G5.2 X5 Y5 P1\nG5.2 P1", "Spline move without X, Y value is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const TraceResult r = TraceText(std::string("G0 X0 Y0 Z0\nF100\n") + c.program + "\n");
        EXPECT_EQ(1, r.code);
        EXPECT_EQ(c.message, Message(r.errorText));
        EXPECT_TRUE(MovesOfLine(r, 2).empty());
    }
}

// The motor-space planner with the axes' limits only (path acceleration and
// deceleration 0, none) and on dense polylines, beside the first planner:
// without path limits it keeps the bounds it keeps with them (each axis
// within 1.42 times its limit, the first planner's sqrt(2) of tangential and
// centripetal change, junction jumps and the change along the path together)
// and takes no more than 1.1
// times the first planner's time; along short chords of a curve it holds the
// programmed feed, and a join angle that would let it pass the chords' kinks
// never makes it slower.

#include <cmath>
#include <cstdio>
#include <string>

#include "GeneratedProgram.h"
#include "V2TestSupport.h"

using namespace V2Test;

namespace
{
// A small deterministic generator: a number in [0, 1].
double Unit(unsigned& state)
{
    state = state * 1103515245u + 12345u;
    return ((state >> 8) & 0xffff) / 65535.0;
}

// Short strokes in a random walk of steps up to 1 mm (an engraving).
std::string Engraving(int strokes)
{
    std::string text = "G21 G90 G64 P0.05\nF3000\n";
    unsigned state = 12345;
    auto unit = [&]() { return Unit(state); };
    double x = 0, y = 0;
    char line[64];
    for (int i = 0; i < strokes; ++i) {
        x += 2 * unit() - 1;
        y += 2 * unit() - 1;
        std::snprintf(line, sizeof(line), "G1 X%.3f Y%.3f\n", x, y);
        text += line;
    }
    return text + "M30\n";
}

// Moves between random points of a 50 x 50 x 10 box.
std::string Random3D(int moves)
{
    std::string text = "G21 G90 G64 P0.05\nF3000\n";
    unsigned state = 777;
    auto unit = [&]() { return Unit(state); };
    char line[80];
    for (int i = 0; i < moves; ++i) {
        std::snprintf(line, sizeof(line), "G1 X%.3f Y%.3f Z%.3f\n", 50 * unit(), 50 * unit(), 10 * unit());
        text += line;
    }
    return text + "M30\n";
}

// A rapid to (50, 0), then chords of about a given length around the circle of
// radius 50 about the origin at F1200 (20 per second, far below the curve's
// speed bound).
std::string Polyline(double chord)
{
    const double r = 50;
    const int n = static_cast<int>(2 * M_PI * r / chord);
    const double step = 2 * M_PI / n;
    std::string text = "G21 G90 G64 P0.01\nG0 X50 Y0\nF1200\n";
    char line[64];
    for (int i = 1; i <= n; ++i) {
        std::snprintf(line, sizeof(line), "G1 X%.4f Y%.4f\n", r * std::cos(i * step), r * std::sin(i * step));
        text += line;
    }
    return text + "M30\n";
}

class AxisLimits : public V2TestBase
{
protected:
    void SetUp() override
    {
        V2TestBase::SetUp();
        gSettings.motionMaxSpeed = 50;
        SetMotorLimits(50, 500, 500);
    }

    void PathLimits(double value)
    {
        gSettings.motionMaxAcceleration = gSettings.motionMaxDeceleration = value;
    }

    // Every axis within its speed and within factor times its acceleration
    // and deceleration.
    static void ExpectAxes(const RunResult& r, double factor)
    {
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(r.axis[k].v, 50 * (1 + 1e-9)) << "axis " << k;
            EXPECT_LE(r.axis[k].a, factor * 500 * (1 + 1e-9)) << "axis " << k;
            EXPECT_LE(r.axis[k].d, factor * 500 * (1 + 1e-9)) << "axis " << k;
        }
    }
};
} // namespace

TEST_F(AxisLimits, WithoutPathLimitsKeepsTheBoundsItKeepsWithThem)
{
    struct Case
    {
        const char* name;
        std::string program;
    };
    const Case cases[] = {
        {"engraving", Engraving(300)},
        {"random 3D path", Random3D(30)},
        {"generated", PlannerDriver::GeneratedProgram(4711).Make(200)},
    };
    for (const Case& c : cases) {
        for (double path : {500.0, 0.0}) {
            SCOPED_TRACE(std::string(c.name) + ", path limits " + std::to_string(path));
            PathLimits(path);
            const RunResult first = RunV1(c.program);
            const RunResult r = Run(c.program);
            ASSERT_EQ(0, first.exitCode) << first.error;
            ASSERT_EQ(0, r.exitCode) << r.error;
            EXPECT_TRUE(r.end.IsEqualTol(first.end, 1e-9));
            ExpectAxes(r, 1.42);
            EXPECT_LE(r.time, 1.1 * first.time) << "first planner " << first.time;
        }
    }
}

// The first planner holds the feed along the chords; so does the second,
// also with a join angle above the chords' angle (0.02): its motors cannot
// pass the kinks at speed, so it rounds them within the blend tolerance.
TEST_F(AxisLimits, DensePolylineHoldsTheFeed)
{
    for (double path : {500.0, 0.0}) {
        for (double chord : {1.0, 0.2}) {
            for (double joinAngle : {0.0, 0.05}) {
                SCOPED_TRACE("chord " + std::to_string(chord) + ", join angle " + std::to_string(joinAngle) +
                             ", path limits " + std::to_string(path));
                PathLimits(path);
                gSettings.motionJoinAngle[0] = joinAngle;
                const std::string program = Polyline(chord);
                const RunResult first = RunV1(program);
                const RunResult r = Run(program);
                ASSERT_EQ(0, first.exitCode) << first.error;
                ASSERT_EQ(0, r.exitCode) << r.error;
                EXPECT_LE(r.time, 1.001 * first.time) << "first planner " << first.time;
                ExpectAxes(r, 1.42);
                // The rapid takes 1.33 s.
                EXPECT_GE(MinSpeedBetween(Steps(first), 1.5, first.time - 0.1), 19.8);
                EXPECT_GE(MinSpeedBetween(Steps(r), 1.5, r.time - 0.1), 19.8);
            }
        }
    }
}

// With low limits (25) the chords' kinks would hold the motors to a crawl:
// a join angle above their angle leaves the time as it is without one.
TEST_F(AxisLimits, JoinAngleNeverSlowsTheMotors)
{
    SetMotorLimits(50, 25, 25);
    PathLimits(25);
    const std::string program = Polyline(1);
    const RunResult without = Run(program);
    gSettings.motionJoinAngle[0] = 0.05;
    const RunResult with = Run(program);
    ASSERT_EQ(0, without.exitCode) << without.error;
    ASSERT_EQ(0, with.exitCode) << with.error;
    EXPECT_LE(with.time, 1.01 * without.time);
    for (int k = 0; k < 3; ++k) {
        EXPECT_LE(with.axis[k].a, 1.42 * 25 * (1 + 1e-9)) << "axis " << k;
        EXPECT_LE(with.axis[k].d, 1.42 * 25 * (1 + 1e-9)) << "axis " << k;
    }
}

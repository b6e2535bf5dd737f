// Per-motor peaks of the motor-space planner over short programs, directly
// and under an H-bot coupling, with motor limits below the path limits
// (40, 25, 25): every motor keeps its speed limit; its acceleration and
// deceleration keep the limit on straight moves, and on curves the allowance
// the planner gives them (tangential and centripetal change each up to the
// limit directly; under the coupling 1.42 times the limit, the stage's
// junction jumps and the change along the segments together). The path keeps its own acceleration and
// deceleration limits as well: where the stage moves slower than the path
// plan for a motor's sake, it returns to the plan within the path limits.

#include <cmath>
#include <ostream>
#include <string>

#include "V2TestSupport.h"

using namespace V2Test;

namespace
{

struct PeaksCase
{
    const char* name;
    bool hbot;
    const char* program;
    double speed, acceleration, deceleration; // motor limits
    double motorFactor; // allowed motor acceleration and deceleration over their limits
    double pathFactor;  // allowed path acceleration and deceleration over 25
    double joinAngle = 0; // motionJoinAngle of XYZ (0: as set)
};

void PrintTo(const PeaksCase& c, std::ostream* os)
{
    *os << c.name << (c.hbot ? " under an H-bot" : "");
}

class MotorPeaks : public V2TestBase, public ::testing::WithParamInterface<PeaksCase>
{
};

const double kRoot2 = std::sqrt(2.0);
// Under the coupling: junction jumps and the change along the path together.
const double kHBot = 1.42;

} // namespace

TEST_P(MotorPeaks, MotorsAndPathKeepTheirLimits)
{
    const PeaksCase& c = GetParam();
    if (c.hbot)
        ReplaceKinematics(new Kinematics_HBot);
    SetMotorLimits(c.speed, c.acceleration, c.deceleration);
    if (c.joinAngle > 0)
        gSettings.motionJoinAngle[0] = c.joinAngle;
    const RunResult r = Run(c.program);
    ASSERT_EQ(0, r.exitCode) << r.error;
    EXPECT_EQ(InterpStopped, r.state);
    for (int k = 0; k < 2; ++k) {
        EXPECT_LE(r.axis[k].v, c.speed * (1 + 1e-9)) << "motor " << k;
        EXPECT_LE(r.axis[k].a, c.motorFactor * Allowed(c.acceleration)) << "motor " << k;
        EXPECT_LE(r.axis[k].d, c.motorFactor * Allowed(c.deceleration)) << "motor " << k;
    }
    if (!c.hbot) {
        // Directly, the outputs are the axis path.
        EXPECT_LE(r.path.a, c.pathFactor * Allowed(25));
        EXPECT_LE(r.path.d, c.pathFactor * Allowed(25));
    }
}

INSTANTIATE_TEST_SUITE_P(
    V2, MotorPeaks,
    ::testing::Values(
        // Each motor runs at 20 / sqrt(2) of the path speed: the motors' speed
        // limit holds the path to 28.3, and the way up to it and down from it
        // keeps the path's 25 although the motors alone would allow 35.
        PeaksCase{"diagonal", false, "G21 G90 G17\nG1 X20 Y20 F3000\nM30\n", 20, 25, 25, 1, 1},
        PeaksCase{"diagonal", true, "G21 G90 G17\nG1 X20 Y20 F3000\nM30\n", 20, 25, 25, 1, 1},
        // A kink of 0.01 rad passed moving: the stage slows down for it, as
        // the motors' change of speed across it asks, and speeds up again
        // within the path's limit.
        PeaksCase{"kink", false, "G21 G90 G17 G61\nG1 X10 Y10 F3000\nG1 X20 Y20.2\nM30\n", 40, 25, 25, 1, 1, 0.1},
        PeaksCase{"kink", true, "G21 G90 G17 G61\nG1 X10 Y10 F3000\nG1 X20 Y20.2\nM30\n", 40, 25, 25, kHBot, 0, 0.1},
        PeaksCase{"line", true, "G21 G90 G17\nG1 X30 F3000\nM30\n", 20, 20, 15, 1, 1},
        // A line of thousands of points goes to the stage in chunks only
        // where the motors follow the path plan: not under a motor speed
        // limit below the path's.
        PeaksCase{"long line", false, "G21 G90 G17\nG1 X60 F3000\nM30\n", 30, 25, 25, 1, 1},
        // Blended corners and arcs at a speed the motors' speed limit cuts.
        PeaksCase{"blended", false,
                  "G21 G90 G17 G64\nG1 X10 Y10 F3000\nG1 X20 Y8\nG1 X22 Y20\nG3 X30 Y20 I4 J0\nG1 X40 Y30\nM30\n",
                  20, 25, 25, kRoot2, kRoot2},
        PeaksCase{"blended", true,
                  "G21 G90 G17 G64\nG1 X10 Y10 F3000\nG1 X20 Y8\nG1 X22 Y20\nG3 X30 Y20 I4 J0\nG1 X40 Y30\nM30\n",
                  20, 25, 25, kHBot, 0},
        PeaksCase{"circle", false, "G21 G90 G17\nG1 X5 F3000\nG3 X5 Y0 I-5 J0\nG1 X0\nM30\n", 20, 25, 25, kRoot2,
                  kRoot2},
        PeaksCase{"circle", true, "G21 G90 G17\nG1 X5 F3000\nG3 X5 Y0 I-5 J0\nG1 X0\nM30\n", 20, 25, 25, kHBot, 0}));

// The motor-space planner under an H-bot coupling (motors 0 and 1 drive X
// and Y together): each motor keeps its own limits, which bind before the
// path limits do, and the motion ends at the programmed position.
//
// The stage bounds a motor's speed change across a junction by its limit
// times the mean duration of the two segments, and the change along the
// segments near it by what the junctions leave: a cycle that holds a
// junction changes a motor's speed by at most 1.42 times its limit times the
// cycle.

#include <cmath>
#include <ostream>
#include <string>

#include "V2TestSupport.h"

using namespace V2Test;

namespace
{

struct HBotCase
{
    const char* name;
    const char* program;
    double endX, endY;
    double time;  // the motors' shortest time (0: not checked)
};

void PrintTo(const HBotCase& c, std::ostream* os)
{
    *os << c.name;
}

class HBot : public V2TestBase, public ::testing::WithParamInterface<HBotCase>
{
protected:
    void SetUp() override
    {
        V2TestBase::SetUp();
        ReplaceKinematics(new Kinematics_HBot);
        // Motor limits below the path limits (40, 25, 25).
        SetMotorLimits(20, 20, 15);
    }
};

} // namespace

TEST_P(HBot, EveryMotorKeepsItsLimits)
{
    const HBotCase& c = GetParam();
    const RunResult r = Run(c.program);
    ASSERT_EQ(0, r.exitCode) << r.error;
    EXPECT_EQ(InterpStopped, r.state);
    // On straight moves without corners the limits hold as they are.
    const bool straight = std::string(c.name) == "line" || std::string(c.name) == "diagonal";
    for (int k = 0; k < 2; ++k) {
        if (straight) {
            EXPECT_LE(r.axis[k].a, Allowed(20)) << "motor " << k;
            EXPECT_LE(r.axis[k].d, Allowed(15)) << "motor " << k;
        }
        EXPECT_LE(r.axis[k].v, 20 + 1e-6) << "motor " << k;
        EXPECT_LE(r.axis[k].a, 1.42 * Allowed(20)) << "motor " << k;
        EXPECT_LE(r.axis[k].d, 1.42 * Allowed(15)) << "motor " << k;
    }
    if (c.time > 0) {
        EXPECT_NEAR(c.time, r.time, 0.005);
    }
    const Position9 m = Steps(r).back().position;
    EXPECT_NEAR(c.endX, (m.x + m.y) / 2, 1e-9);
    EXPECT_NEAR(c.endY, (m.x - m.y) / 2, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    V2, HBot,
    ::testing::Values(
        // Both motors run 30 at 20 (acceleration 20, deceleration 15).
        HBotCase{"line", "G21 G90 G17\nG1 X30 F3000\nM30\n", 30, 0, 30.0 / 20 + 20.0 / 40 + 20.0 / 30},
        // Motor 0 alone runs 40.
        HBotCase{"diagonal", "G21 G90 G17\nG1 X20 Y20 F3000\nM30\n", 20, 20, 40.0 / 20 + 20.0 / 40 + 20.0 / 30},
        HBotCase{"square", "G21 G90 G17 G61\nG1 X10 F3000\nG1 Y10\nG1 X0\nG1 Y0\nM30\n", 0, 0, 0},
        HBotCase{"blended", "G21 G90 G17 G64\nG1 X10 F3000\nG1 X12 Y8\nG1 X0 Y10\nG1 X-3 Y2\nG1 X0 Y0\nM30\n", 0, 0, 0},
        HBotCase{"circle", "G21 G90 G17\nG1 X5 F3000\nG3 X5 Y0 I-5 J0\nG1 X0\nM30\n", 0, 0, 0}));

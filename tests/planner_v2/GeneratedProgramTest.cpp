// The motor-space planner over a generated program of blended lines, arcs,
// runs of collinear lines and rapids (the planner benchmark's kind of
// program, a few hundred moves): every motor keeps its speed limit, and its
// acceleration and deceleration measured from the 1 ms outputs keep the
// allowance of the kinematics - directly (the motors are the axes) the path
// plan's sqrt(2) of tangential and centripetal change, as the first planner;
// under an H-bot coupling the same 1.42 times the limit: the stage's junction
// jumps and the change along the segments together. The run ends exactly at
// the programmed end.

#include <cmath>
#include <ostream>

#include "GeneratedProgram.h"
#include "V2TestSupport.h"

using namespace V2Test;

namespace
{

struct GeneratedCase
{
    const char* name;
    bool hbot;
    unsigned seed;
    double factor; // allowed motor acceleration and deceleration over the limit
};

void PrintTo(const GeneratedCase& c, std::ostream* os)
{
    *os << c.name;
}

class GeneratedProgram : public V2TestBase, public ::testing::WithParamInterface<GeneratedCase>
{
};

} // namespace

TEST_P(GeneratedProgram, MotorPeaksKeepTheAllowance)
{
    const GeneratedCase& c = GetParam();
    if (c.hbot)
        ReplaceKinematics(new Kinematics_HBot);
    // The motors' limits are the path's (40, 25, 25), as the settings have them.
    SetMotorLimits(40, 25, 25);
    PlannerDriver::GeneratedProgram program(c.seed);
    const RunResult r = Run(program.Make(400));
    ASSERT_EQ(0, r.exitCode) << r.error;
    EXPECT_EQ(InterpStopped, r.state);
    for (int k = 0; k < 2; ++k) {
        EXPECT_LE(r.axis[k].v, 40 * (1 + 1e-9)) << "motor " << k;
        EXPECT_LE(r.axis[k].a, c.factor * 25 * (1 + 1e-9)) << "motor " << k;
        EXPECT_LE(r.axis[k].d, c.factor * 25 * (1 + 1e-9)) << "motor " << k;
    }
    double axes[9];
    ASSERT_TRUE(KinematicsForward(r.end.axis, axes));
    EXPECT_NEAR(program.endX, axes[0], 1e-9);
    EXPECT_NEAR(program.endY, axes[1], 1e-9);
}

INSTANTIATE_TEST_SUITE_P(V2, GeneratedProgram,
                         ::testing::Values(GeneratedCase{"direct", false, 4711, std::sqrt(2.0)},
                                           GeneratedCase{"direct, second seed", false, 158380, std::sqrt(2.0)},
                                           GeneratedCase{"HBot", true, 4711, 1.42},
                                           GeneratedCase{"HBot, second seed", true, 55433, 1.42}));

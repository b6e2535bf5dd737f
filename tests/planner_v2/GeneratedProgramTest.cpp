// The motor-space planner over a generated program of blended lines, arcs,
// runs of collinear lines and rapids (the planner benchmark's kind of
// program, a few hundred moves): every motor keeps its speed limit, and its
// acceleration and deceleration measured from the 1 ms outputs keep the
// allowance of the kinematics - directly (the motors are the axes) the path
// plan's sqrt(2) of tangential and centripetal change, as the first planner;
// under an H-bot coupling the stage's junction allowance (the limit x the
// cycle) on top of the limit along each segment, twice the limit. The run
// ends exactly at the programmed end.

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "V2TestSupport.h"

using namespace V2Test;

namespace
{

// A small deterministic generator: the same program for a seed.
class Program
{
public:
    explicit Program(unsigned seed) : state(seed) {}

    std::string Make(int moves)
    {
        std::string text = "G21 G90 G64 G17\n";
        double heading = 0;
        int made = 0;
        while (made < moves) {
            const double pick = Unit();
            const double len = 0.5 + 4.5 * Unit();
            heading += (Unit() - 0.5) * 1.2;
            // Stay within a 200 mm square: turn back towards the middle.
            if (std::hypot(x, y) > 80)
                heading = std::atan2(-y, -x);
            const int feed = 600 + static_cast<int>(Unit() * 2400);
            if (pick < 0.05) {
                Step(len, heading);
                text += Line("G0 X%.4f Y%.4f\n", x, y);
                ++made;
            } else if (pick < 0.3) {
                // An arc of 0.5 to 5 mm, turning left or right.
                const double r = 1 + 4 * Unit();
                const double sweep = std::fmin(len / r, 2.5) * (Unit() < 0.5 ? 1 : -1);
                const double side = sweep > 0 ? 1 : -1;
                const double cx = x - side * r * std::sin(heading), cy = y + side * r * std::cos(heading);
                const double a0 = std::atan2(y - cy, x - cx);
                const double ex = cx + r * std::cos(a0 + sweep), ey = cy + r * std::sin(a0 + sweep);
                char line[160];
                std::snprintf(line, sizeof(line), "G%d X%.4f Y%.4f I%.4f J%.4f F%d\n", sweep > 0 ? 3 : 2, ex, ey,
                              cx - x, cy - y, feed);
                text += line;
                x = ex;
                y = ey;
                heading += sweep;
                ++made;
            } else if (pick < 0.45) {
                // A run of collinear lines.
                const int n = 2 + static_cast<int>(Unit() * 6);
                for (int k = 0; k < n && made < moves; ++k, ++made) {
                    Step(len, heading);
                    text += Line("G1 X%.4f Y%.4f F%d\n", x, y, feed);
                }
            } else {
                Step(len, heading);
                text += Line("G1 X%.4f Y%.4f F%d\n", x, y, feed);
                ++made;
            }
        }
        // The end as the program states it.
        char end[64];
        std::snprintf(end, sizeof(end), "%.4f %.4f", x, y);
        std::sscanf(end, "%lf %lf", &endX, &endY);
        return text + "M30\n";
    }

    double endX = 0, endY = 0;

private:
    double Unit()
    {
        state = state * 1664525u + 1013904223u;
        return ((state >> 8) % 1000000) / 1000000.0;
    }

    void Step(double len, double heading)
    {
        x += len * std::cos(heading);
        y += len * std::sin(heading);
    }

    static std::string Line(const char* format, double a, double b, int feed = 0)
    {
        char line[160];
        std::snprintf(line, sizeof(line), format, a, b, feed);
        return line;
    }

    unsigned state;
    double x = 0, y = 0;
};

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
    Program program(c.seed);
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
                                           GeneratedCase{"HBot", true, 4711, 2},
                                           GeneratedCase{"HBot, second seed", true, 55433, 2}));

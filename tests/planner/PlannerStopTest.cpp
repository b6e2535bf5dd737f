// Motion that comes to rest between moves: a record without distance never
// lets the next move start faster, whether the path has limits of its own or
// only the axes have; and the rest of the cycle in which a move comes to rest
// goes to the next move, so a program of exact stops takes its shortest time.

#include <cmath>
#include <string>

#include "PlannerTestSupport.h"

using namespace PlannerTest;

namespace
{
// The shortest time with a stop at every corner; path limits of 0 (none)
// leave the axes' limits.
double Bound(const std::string& program)
{
    const double a = gSettings.motionMaxAcceleration, d = gSettings.motionMaxDeceleration;
    if (!(a > 0))
        gSettings.motionMaxAcceleration = 1e12;
    if (!(d > 0))
        gSettings.motionMaxDeceleration = 1e12;
    const double bound = StopAtCornersBound(program);
    gSettings.motionMaxAcceleration = a;
    gSettings.motionMaxDeceleration = d;
    return bound;
}
} // namespace

class PlannerStops : public PlannerTestBase
{
protected:
    void SetUp() override
    {
        PlannerTestBase::SetUp();
        gSettings.cycleTime = 0.001;
        gSettings.motionMaxSpeed = 50;
        for (int i = 0; i < 3; ++i) {
            gSettings.motorMaxSpeed[i] = 50;
            gSettings.motorMaxAcceleration[i] = 500;
            gSettings.motorMaxDeceleration[i] = 500;
        }
    }

    // Runs the program; checks the end, every axis against its limits and
    // the time against the bound (at most `slack` cycles over it).
    void RunWithinBound(const std::string& program, double slack)
    {
        const double cycle = gSettings.cycleTime;
        const PlannerDriver::RunResult r = Run(program);
        ASSERT_EQ(0, r.exitCode) << r.error;
        EXPECT_TRUE(r.endReached);
        EXPECT_TRUE(r.end.IsEqualTol(ProgrammedEnd(program), 1e-9));
        for (int i = 0; i < 3; ++i) {
            EXPECT_LE(r.axis[i].v, Allowed(50, cycle)) << "axis " << i;
            EXPECT_LE(r.axis[i].a, Allowed(500, cycle)) << "axis " << i;
            EXPECT_LE(r.axis[i].d, Allowed(500, cycle)) << "axis " << i;
        }
        const double bound = Bound(program);
        EXPECT_GE(r.time, bound - cycle);
        EXPECT_LE(r.time, bound + slack * cycle + 1e-9);
    }
};

// X10 again after reaching X10: the move after it starts from rest at its
// axis's acceleration, with the path limits set or not (0: none).
TEST_F(PlannerStops, RecordWithoutDistanceNeverRaisesTheStartSpeed)
{
    struct Case
    {
        const char* name;
        const char* program;
        double slack;   // cycles spent at rest (a dwell after a stop inside a cycle)
    };
    const Case cases[] = {
        {"after a dwell", "G21 G90 G61\nG1 X10 F3000\nG4 P0.1\nX10\nY10\nM2\n", 2},
        {"at an exact-stop corner", "G21 G90 G61\nG1 X10 F3000\nX10\nY10\nM2\n", 1},
        {"before a reversal", "G21 G90 G61\nG1 X10 F3000\nX10\nX0\nM2\n", 1},
        {"two in a row", "G21 G90 G61\nG1 X10 F3000\nX10\nX10\nY10\nM2\n", 1},
    };
    for (double path : {0.0, 500.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", path limits " + std::to_string(path));
            gSettings.motionMaxAcceleration = gSettings.motionMaxDeceleration = path;
            RunWithinBound(c.program, c.slack);
        }
    }
}

// 300 exact stops, each inside a cycle: the program takes its shortest time
// to within the last cycle, not a part of a cycle more per stop.
TEST_F(PlannerStops, RestOfTheCycleGoesToTheNextMove)
{
    std::string program = "G21 G90 G61\nF3000\n";
    for (int i = 0; i < 150; ++i)
        program += "G1 X1.2345\nG1 X0\n";
    program += "M2\n";
    for (double path : {0.0, 500.0}) {
        SCOPED_TRACE("path limits " + std::to_string(path));
        gSettings.motionMaxAcceleration = gSettings.motionMaxDeceleration = path;
        RunWithinBound(program, 1);
    }
}

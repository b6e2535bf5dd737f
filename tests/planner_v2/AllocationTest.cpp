// The motor-space planner allocates nothing while it steps: a counting
// replacement of the global allocation functions watches every SwitchState
// of whole jobs (moves, arcs, corners, outputs, software backlash, a pause,
// an override change and a program pause).

#include "AllocationCount.h"
#include "V2TestSupport.h"

using namespace V2Test;
using AllocationCount::allocations;
using AllocationCount::CountingPlanner;

namespace
{

class Allocation : public V2TestBase
{
};

} // namespace

TEST_F(Allocation, NoneWhileStepping)
{
    gSettings.motorBacklashType = 2;
    gSettings.motorBacklash[0] = 0.2;
    ResetInterpreter();
    CountingPlanner counting(*kin);
    const char* const program = "G21 G90 G17 G64\nG1 X10 F1200\nM3 S1000\nG1 X12 Y8\nG2 X20 Y8 I4 J0\n"
                                "G1 X5 Y2\nM0\nG1 X0 Y0\nM5\nM30\n";
    RunOptions o;
    o.planner = &counting;
    o.pauseAt = 0.4;
    o.pauseResume = 0.2;
    o.overrideAt = 1.5;
    o.overrideValue = 0.7;
    allocations = 0;
    const RunResult r = PlannerDriver::RunText(program, o);
    ASSERT_EQ(0, r.exitCode) << r.error;
    EXPECT_EQ(InterpStopped, r.state);
    EXPECT_GT(r.switchCalls, 1000);
    EXPECT_EQ(0, allocations.load());
}

// The motor-space stage allocates nothing once it exists: a counting
// replacement of the global allocation functions watches a whole job.

#include <memory>
#include <string>

#include "AllocationCount.h"
#include "MotorTestSupport.h"

using namespace MotorTest;
using AllocationCount::allocations;
using AllocationCount::counting;

using MotorAllocationTest = MotorTestBase;

// A job with software backlash, a reversal, an undone reversal, a limit hit,
// the output of the chunk, a pause and the restart: no allocation.
TEST_F(MotorAllocationTest, AnalysisAndSteppingNeverAllocate)
{
    // The counter counts.
    counting = true;
    auto probe = std::make_unique<std::string>(100, 'x');
    counting = false;
    ASSERT_GE(allocations.load(), 1);
    probe.reset();

    Install(Model::HBot);
    SettingsStruct& s = gSettings;
    s.motorBacklashType = 2;
    s.motorBacklash[0] = s.motorBacklash[1] = 0.05;
    s.motorLimitPos[0] = 1.0;
    s.motorLimitPosAct[0] = 1;
    const int begin = Put(MotionCmd::Begin);
    const int slot = Put(MotionCmd::MoveLine, 0, 2);
    MotorInterpolator& m = *stage;

    allocations = 0;
    counting = true;
    m.Init();
    m.StopSlot = MotorInterpolator::RecordRef{slot, 1000, 0};
    const double start[9] = {};
    const double angles[9] = {};
    const int beginRef[2] = {begin, 0};
    m.addInitialPoint(start, angles, beginRef, 0);
    int results = 0;
    double x = 0;
    auto hand = [&](double dx, int sub) {
        x += dx;
        const double axis[9] = {x, 0.3 * x, 0, 0, 0, 0, 0, 0, 0};
        const int ref[2] = {slot, sub};
        m.PointDuration = 0.001;
        results += m.AnalyzeNewPoint(axis, angles, ref, 3);
    };
    for (int n = 0; n < 20; ++n)
        hand(0.02, n % 3);
    hand(-0.02, 0); // reversal with take-up
    hand(0.02, 0);  // undone at once
    for (int n = 0; n < 30; ++n)
        hand(-0.02, 1);
    for (int n = 0; n < 200; ++n)
        hand(0.02, 2); // runs into the limit of motor 0
    m.FirstRun = false;
    m.CurrentIndex -= 1;
    m.CalcEndVelocity();
    m.CurrentIndex = 0;
    m.OutputTime = 0;
    long outputs = 0;
    while (m.IncreaseInterpolationInterval() != 0 && outputs < 10000000)
        if (m.Interpolate() != 0) {
            ++outputs;
            m.OutputTime = 0;
        }
    m.ReSet();
    hand(-0.02, 0);
    m.Status = 4;
    m.InitPause();
    m.ReSetPause();
    hand(-0.02, 0);
    m.CalculateIntervalTimeBacklash();
    m.UnfinishedBacklash();
    counting = false;

    EXPECT_EQ(0, allocations.load());
    EXPECT_GT(outputs, 100);
    EXPECT_GE(results, MotorInterpolator::kPointLimit);
}

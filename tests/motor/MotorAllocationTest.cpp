// The motor-space stage allocates nothing once it exists: a counting
// replacement of the global allocation functions watches a whole job.

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "MotorTestSupport.h"

namespace
{
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t n)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n != 0 ? n : 1);
}

// Called through a pointer the compiler cannot follow, so that it does not
// pair the inlined release with the allocation function.
void (*volatile gRelease)(void*) = std::free;
} // namespace

void* operator new(std::size_t n)
{
    if (void* p = Allocate(n))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t n)
{
    if (void* p = Allocate(n))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}

void operator delete(void* p) noexcept
{
    gRelease(p);
}

void operator delete[](void* p) noexcept
{
    gRelease(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    gRelease(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    gRelease(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    gRelease(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    gRelease(p);
}

using namespace MotorTest;

using MotorAllocationTest = MotorTestBase;

// A job with software backlash, a reversal, an undone reversal, a limit hit,
// the output of the chunk, a pause and the restart: no allocation.
TEST_F(MotorAllocationTest, AnalysisAndSteppingNeverAllocate)
{
    // The counter counts.
    gCounting = true;
    auto probe = std::make_unique<std::string>(100, 'x');
    gCounting = false;
    ASSERT_GE(gAllocations.load(), 1);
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

    gAllocations = 0;
    gCounting = true;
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
    gCounting = false;

    EXPECT_EQ(0, gAllocations.load());
    EXPECT_GT(outputs, 100);
    EXPECT_GE(results, MotorInterpolator::kPointLimit);
}

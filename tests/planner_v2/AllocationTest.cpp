// The motor-space planner allocates nothing while it steps: a counting
// replacement of the global allocation functions watches every SwitchState
// of whole jobs (moves, arcs, corners, outputs, software backlash, a pause,
// an override change and a program pause).

#include <atomic>
#include <cstdlib>
#include <new>

#include "V2TestSupport.h"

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

using namespace V2Test;

namespace
{

// The planner interface over another planner, counting only inside its
// SwitchState.
class CountingPlanner : public MotionInterp
{
public:
    explicit CountingPlanner(MotionInterp& p) : inner(p) {}
    int GetState() override { return inner.GetState(); }
    void SetState(StateEnum s) override { inner.SetState(s); }
    int SwitchState() override
    {
        gCounting = true;
        const int s = inner.SwitchState();
        gCounting = false;
        return s;
    }
    double GetVelocity() override { return inner.GetVelocity(); }
    double GetVelocity(int g) override { return inner.GetVelocity(g); }
    double GetAcceleration() override { return inner.GetAcceleration(); }
    double GetAcceleration(int g) override { return inner.GetAcceleration(g); }
    double GetBacklash(int a) override { return inner.GetBacklash(a); }
    double GetBacklashValue(int a) override { return inner.GetBacklashValue(a); }

private:
    MotionInterp& inner;
};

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
    gAllocations = 0;
    const RunResult r = PlannerDriver::RunText(program, o);
    ASSERT_EQ(0, r.exitCode) << r.error;
    EXPECT_EQ(InterpStopped, r.state);
    EXPECT_GT(r.switchCalls, 1000);
    EXPECT_EQ(0, gAllocations.load());
}

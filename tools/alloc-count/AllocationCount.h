#pragma once
// Allocation counting for the tests and benchmarks that prove a part of the
// program allocates nothing while it runs. Linking brev_alloc_count replaces
// the global operator new and delete (all their plain, array, sized and
// nothrow forms) in the whole program: while AllocationCount::counting is
// set, every allocation adds one to AllocationCount::allocations.

#include <atomic>

#include "motion/MotionInterp.h"

namespace AllocationCount
{
extern std::atomic<bool> counting;
extern std::atomic<long> allocations;

// The planner interface over another planner, counting allocations only
// inside its SwitchState.
class CountingPlanner : public MotionInterp
{
public:
    explicit CountingPlanner(MotionInterp& p) : inner(p) {}
    int GetState() override { return inner.GetState(); }
    void SetState(StateEnum s) override { inner.SetState(s); }
    int SwitchState() override
    {
        counting = true;
        const int s = inner.SwitchState();
        counting = false;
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
} // namespace AllocationCount

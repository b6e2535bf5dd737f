#pragma once
// Allocation counting for the tests and benchmarks that prove a part of the
// program allocates nothing while it runs. Linking brev_alloc_count replaces
// the global operator new and delete (all their plain, array, sized and
// nothrow forms) in the whole program: while AllocationCount::counting is
// set, every allocation adds one to AllocationCount::allocations.

#include <atomic>

#include "../planner-driver/ForwardingPlanner.h"

namespace AllocationCount
{
extern std::atomic<bool> counting;
extern std::atomic<long> allocations;

// Counts allocations only inside the planner's SwitchState.
class CountingPlanner : public PlannerDriver::ForwardingPlanner
{
public:
    using ForwardingPlanner::ForwardingPlanner;
    int SwitchState() override
    {
        counting = true;
        const int s = inner.SwitchState();
        counting = false;
        return s;
    }
};
} // namespace AllocationCount

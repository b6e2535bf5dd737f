#pragma once
// A planner over another planner, every call passed on: the tests and
// benchmarks measure around SwitchState in a subclass.

#include "motion/MotionInterp.h"

namespace PlannerDriver
{
// The planner interface over another planner, every call passed on; a
// subclass measures around SwitchState.
class ForwardingPlanner : public MotionInterp
{
public:
    explicit ForwardingPlanner(MotionInterp& p) : inner(p) {}
    int GetState() override { return inner.GetState(); }
    void SetState(StateEnum s) override { inner.SetState(s); }
    int SwitchState() override { return inner.SwitchState(); }
    double GetVelocity() override { return inner.GetVelocity(); }
    double GetVelocity(int g) override { return inner.GetVelocity(g); }
    double GetAcceleration() override { return inner.GetAcceleration(); }
    double GetAcceleration(int g) override { return inner.GetAcceleration(g); }
    double GetBacklash(int a) override { return inner.GetBacklash(a); }
    double GetBacklashValue(int a) override { return inner.GetBacklashValue(a); }

protected:
    MotionInterp& inner;
};
} // namespace PlannerDriver

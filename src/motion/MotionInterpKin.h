#pragma once
// The planner interface over the second, motor-space planner Interpolator_v2.
//
// Nothing inside the library creates one: a host creates it on the heap (the
// wrapped planner's point list makes it about 28 MB), registers it with the
// engine and keeps it alive while it is registered; the engine never
// deletes it. Every operation forwards to the wrapped planner or reads one
// of its members, on the engine thread; no lock is taken.

#include "motion/Interpolator_v2.h"
#include "motion/MotionInterp.h"

class MotionInterpKin : public MotionInterp
{
public:
    ~MotionInterpKin() override {}
    int GetState() override { return planner.State; }
    void SetState(StateEnum s) override { planner.State = s; }
    int SwitchState() override { return planner.SwitchState(); }
    // The path velocity measured from the last outputs.
    double GetVelocity() override { return planner.PathVelocity; }
    // Magnitude of the measured motor velocities of group 0 (XYZ), 1 (ABC)
    // or 2 (UVW); 0 for another group.
    double GetVelocity(int group) override;
    // The largest group magnitude of the measured motor accelerations.
    double GetAcceleration() override;
    double GetAcceleration(int group) override;
    // motorBacklashType 1: the backlash state of the axis; 2: its software
    // take-up; otherwise (and for an axis outside 0..8) 0.
    double GetBacklash(int axis) override;
    // motorBacklashType 2: the software take-up of the axis; otherwise 0.
    double GetBacklashValue(int axis) override;

    Interpolator_v2 planner;
};

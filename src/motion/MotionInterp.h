#pragma once
// The planner interface the motion engine drives, and the default planner
// object that wraps Interpolator_v1.
//
// The engine holds one MotionInterp and, on its own thread, calls SwitchState
// once per step while a job runs, GetState to follow the job and SetState to
// reset the planner (InterpIdle) or end a job (InterpStopped). The output
// routine reads GetVelocity and GetAcceleration for every move it sends, and
// per axis GetBacklash and GetBacklashValue.

#include "motion/Interpolator_v1.h"

// The planner interface. The virtual operations keep this order: destructor,
// GetState, SetState, SwitchState, GetVelocity (), GetVelocity (group),
// GetAcceleration (), GetAcceleration (group), GetBacklash, GetBacklashValue.
class MotionInterp
{
public:
    virtual ~MotionInterp() {}
    virtual int GetState() = 0;
    virtual void SetState(StateEnum state) = 0;
    // One step of the planner; returns the state after the step.
    virtual int SwitchState() = 0;
    // Path velocity of the last step (the largest group magnitude), units/s.
    virtual double GetVelocity() = 0;
    // Velocity magnitude of axis group 0 (XYZ), 1 (ABC) or 2 (UVW).
    virtual double GetVelocity(int group) = 0;
    virtual double GetAcceleration() = 0;
    virtual double GetAcceleration(int group) = 0;
    // The backlash amount of an axis (0..8) that the controller takes up.
    virtual double GetBacklash(int axis) = 0;
    // The software backlash offset an axis (0..8) carries.
    virtual double GetBacklashValue(int axis) = 0;
};

// The default planner: the interface over one Interpolator_v1. The wrapped
// planner is a plain member placed right after the interface part.
class MotionInterpTrivial : public MotionInterp
{
public:
    ~MotionInterpTrivial() override {}
    int GetState() override { return planner.state; }
    void SetState(StateEnum s) override { planner.state = s; }
    int SwitchState() override { return planner.SwitchState(); }
    double GetVelocity() override;
    double GetVelocity(int group) override;
    double GetAcceleration() override;
    double GetAcceleration(int group) override;
    // motorBacklashType 1: the hardware backlash state of the axis; 2: its
    // software take-up; otherwise 0.
    double GetBacklash(int axis) override;
    // motorBacklashType 2: the software take-up of the axis; otherwise 0.
    double GetBacklashValue(int axis) override;

    Interpolator_v1 planner;
};

#pragma once
// The planner interface the motion engine drives, and the default planner
// object that wraps Interpolator_v1. Both classes are exported: a host builds
// its own planner on MotionInterp and registers it with
// eng_RegisterInterpolator (motion/PlannerApi.h).
//
// The engine holds one MotionInterp and, on its own thread, calls SwitchState
// once per step while a job runs, GetState to follow the job and SetState to
// reset the planner (InterpIdle) or end a job (InterpStopped). The output
// routine reads GetVelocity and GetAcceleration for every move it sends, and
// per axis GetBacklash (sent with backlash moves) and GetBacklashValue (added
// to the motor position under software backlash).
//
// The state type is StateEnum (motion/Interpolator_v1.h), shared by every
// planner and the engine: 0 idle, 1 analysing, 2 running, 3 unexpected
// signal, 4 waiting for an event, 5 paused at a program pause, 6 an operator
// pause has come to rest (InterpPausedSync), 7 soft stop reached, 8 hard stop
// requested, 9 stopped, 10 to 15 the error states whose messages the engine
// shows.
//
// Registration (MotionEngine::RegisterInterpolator): with the engine thread
// stopped, the engine deletes its previous planner only if it made that one
// itself; a planner given to it stays the caller's, who keeps it alive while
// it is registered; null makes the engine create (and own) a new
// MotionInterpTrivial. The engine's constructor does the same as null.
//
// Planners run only on the engine thread, take no locks and reach the ring
// only through the eng_ exports.

#include "motion/Interpolator_v1.h"

// The planner interface, without data. Hosts are built against the order of
// its virtual operations, which never changes: the destructor (its plain and
// deleting forms), GetState, SetState, SwitchState, GetVelocity (),
// GetVelocity (group), GetAcceleration (), GetAcceleration (group),
// GetBacklash, GetBacklashValue.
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
    // Path acceleration of the last step, units/s^2, and that of a group.
    virtual double GetAcceleration() = 0;
    virtual double GetAcceleration(int group) = 0;
    // The backlash amount of an axis (0..8) that the controller takes up.
    virtual double GetBacklash(int axis) = 0;
    // The software backlash offset an axis (0..8) carries.
    virtual double GetBacklashValue(int axis) = 0;
};

// The default planner: the interface over one Interpolator_v1. The wrapped
// planner is a plain member placed right after the interface part; the
// wrapper forwards to it or reads its members and holds nothing else. A group
// outside 0..2 or an axis outside 0..8 gives 0.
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

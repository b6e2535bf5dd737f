/*
 * Answers the velocity, acceleration and backlash queries for the motor-space planner from its
 * nine-motor arrays. The path velocity comes from a planner member of its own, so it need not
 * equal the largest group magnitude, whereas the path acceleration is that largest magnitude.
 * Nothing is stored here between calls.
 */
#include "motion/MotionInterpKin.h"

#include <cmath>

#include "settings/SettingsStruct.h"

namespace
{
double GroupMagnitude(const double* v, int group)
{
    if (group < 0 || group > 2)
        return 0.0;
    const double* x = v + 3 * group;
    return std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
}

double LargestGroup(const double* v)
{
    const double m0 = GroupMagnitude(v, 0), m1 = GroupMagnitude(v, 1), m2 = GroupMagnitude(v, 2);
    const double m = m0 > m1 ? m0 : m1;
    return m > m2 ? m : m2;
}

bool ValidAxis(int axis)
{
    return axis >= 0 && axis < 9;
}
} // namespace

double MotionInterpKin::GetVelocity(int group)
{
    return GroupMagnitude(planner.MotorVelocity, group);
}

double MotionInterpKin::GetAcceleration()
{
    return LargestGroup(planner.MotorAcceleration);
}

double MotionInterpKin::GetAcceleration(int group)
{
    return GroupMagnitude(planner.MotorAcceleration, group);
}

double MotionInterpKin::GetBacklash(int axis)
{
    if (!ValidAxis(axis))
        return 0.0;
    // The setting is read on each call, so a change of type shows at the next query.
    switch (gSettings.motorBacklashType) {
    case 1: return planner.BacklashCur[axis];
    case 2: return planner.BacklashValue[axis];
    default: return 0.0;
    }
}

double MotionInterpKin::GetBacklashValue(int axis)
{
    if (!ValidAxis(axis) || gSettings.motorBacklashType != 2)
        return 0.0;
    return planner.BacklashValue[axis];
}

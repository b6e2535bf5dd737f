/*
 * Answers the engine's velocity, acceleration and backlash queries from the planner's nine-axis
 * arrays. Values are read at the moment of the call, so a query reflects whatever the planner then
 * holds and no state is kept here. Magnitudes are taken over three axes at a time, while backlash
 * is picked per axis by the global setting.
 */
#include "motion/MotionInterp.h"

#include <cmath>

#include "settings/SettingsStruct.h"

namespace
{
double GroupMagnitude(const Position9& p, int group)
{
    if (group < 0 || group > 2)
        return 0.0;
    // Group 1 starts at axis 3; components 3, 4 and 0 there give 5.
    const double* v = p.axis + 3 * group;
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The largest of the three group magnitudes.
double LargestGroup(const Position9& p)
{
    const double m0 = GroupMagnitude(p, 0), m1 = GroupMagnitude(p, 1), m2 = GroupMagnitude(p, 2);
    const double m = m0 > m1 ? m0 : m1;
    return m > m2 ? m : m2;
}

bool ValidAxis(int axis)
{
    return axis >= 0 && axis < 9;
}
} // namespace

double MotionInterpTrivial::GetVelocity()
{
    return LargestGroup(planner.axisVelocity);
}

double MotionInterpTrivial::GetVelocity(int group)
{
    return GroupMagnitude(planner.axisVelocity, group);
}

double MotionInterpTrivial::GetAcceleration()
{
    return LargestGroup(planner.axisAcceleration);
}

double MotionInterpTrivial::GetAcceleration(int group)
{
    return GroupMagnitude(planner.axisAcceleration, group);
}

double MotionInterpTrivial::GetBacklash(int axis)
{
    if (!ValidAxis(axis))
        return 0.0;
    switch (gSettings.motorBacklashType) {
    case 1: return planner.axisBacklash[axis];
    case 2: return planner.softBacklashTakeUp[axis];
    default: return 0.0;
    }
}

double MotionInterpTrivial::GetBacklashValue(int axis)
{
    if (!ValidAxis(axis) || gSettings.motorBacklashType != 2)
        return 0.0;
    return planner.softBacklashTakeUp[axis];
}

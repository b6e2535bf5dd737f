#include "kinematics/Kinematics_Trivial.h"

#include "kinematics/KinematicsItem.h"

#include <algorithm>

Kinematics_Trivial::Kinematics_Trivial() = default;

bool Kinematics_Trivial::Forward(const double motor[9], double axis[9]) const
{
    std::copy_n(motor, 9, axis);
    return true;
}

bool Kinematics_Trivial::Inverse(const double axis[9], double motor[9]) const
{
    std::copy_n(axis, 9, motor);
    return true;
}

// The one model the operator can choose; registered while the library loads.
static KinematicsItemStore<Kinematics_Trivial> sTrivialEntry(1, "Trivial", "Direct axis to motor mapping", 0);

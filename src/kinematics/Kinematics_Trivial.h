#pragma once

#include "kinematics/KinematicsBase.h"

// Direct axis to motor mapping: the nine values pass unchanged (NaN stays NaN).
class Kinematics_Trivial : public KinematicsBase
{
public:
    Kinematics_Trivial();
    int GetId() const override { return 1; }
    bool Forward(const double motor[9], double axis[9]) const override;
    bool Inverse(const double axis[9], double motor[9]) const override;
};

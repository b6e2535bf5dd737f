#pragma once

// The planar and rotary kinematics models. None of them has a registry entry:
// they cannot be chosen as the current model.

#include "kinematics/KinematicsBase.h"

// H-bot coupling: motors 0/1 drive X/Y together, motors 6/7 drive U/V together.
class Kinematics_HBot : public KinematicsBase
{
public:
    int GetId() const override { return 100; }
    bool Forward(const double motor[9], double axis[9]) const override;
    bool Inverse(const double axis[9], double motor[9]) const override;
};

// Two wall motors at (0, 0) and (distance, 0); motors 0 and 1 are the wire
// lengths from them to the effector.
class Kinematics_Bipod : public KinematicsBase
{
public:
    static const char* const description;
    int GetId() const override { return 200; }
    void SetParams(const std::vector<double>& params) override; // exactly 1 value
    void GetParams(std::vector<double>& params) const override;
    bool Forward(const double motor[9], double axis[9]) const override;
    bool Inverse(const double axis[9], double motor[9]) const override;

private:
    double distance = 100.0;
};

// Rotary table turning about the Z axis through X0 Y0; C in degrees.
class Kinematics_RotaryC : public KinematicsBase
{
public:
    static const char* const description;
    int GetId() const override { return 500; }
    bool Forward(const double motor[9], double axis[9]) const override;
    bool Inverse(const double axis[9], double motor[9]) const override;
};

// Fourth axis A about X: the height is kept but no transformation uses it.
class Kinematics_RotaryA : public KinematicsBase
{
public:
    static const char* const description;
    int GetId() const override { return 800; }
    void SetParams(const std::vector<double>& params) override; // exactly 1 value
    void GetParams(std::vector<double>& params) const override;
    bool Forward(const double motor[9], double axis[9]) const override;
    bool Inverse(const double axis[9], double motor[9]) const override;

private:
    double height = 0.0;
};

// Fourth axis B about Y: the height is kept but no transformation uses it.
class Kinematics_RotaryB : public KinematicsBase
{
public:
    static const char* const description;
    int GetId() const override { return 810; }
    void SetParams(const std::vector<double>& params) override; // value 0 of any list, 0.0 when empty
    void GetParams(std::vector<double>& params) const override;
    bool Forward(const double motor[9], double axis[9]) const override;
    bool Inverse(const double axis[9], double motor[9]) const override;

private:
    double height = 0.0;
};

// Five-axis tables and heads without a transformation: both directions return false.
class KinematicsUnsupported : public KinematicsBase
{
public:
    bool Forward(const double motor[9], double axis[9]) const override { return false; }
    bool Inverse(const double axis[9], double motor[9]) const override { return false; }
};

#define BREV_KINEMATICS_UNSUPPORTED(cls, modelId)                 \
    class cls : public KinematicsUnsupported                      \
    {                                                             \
    public:                                                       \
        static const char* const description;                     \
        int GetId() const override { return modelId; }            \
    };

BREV_KINEMATICS_UNSUPPORTED(Kinematics_TableAC, 1000)
BREV_KINEMATICS_UNSUPPORTED(Kinematics_TableBC, 1010)
BREV_KINEMATICS_UNSUPPORTED(Kinematics_TableAB, 1020)
BREV_KINEMATICS_UNSUPPORTED(Kinematics_HeadCA, 1100)
BREV_KINEMATICS_UNSUPPORTED(Kinematics_HeadCB, 1110)
BREV_KINEMATICS_UNSUPPORTED(Kinematics_HeadBA, 1120)
BREV_KINEMATICS_UNSUPPORTED(Kinematics_HeadBTableC, 1200)
BREV_KINEMATICS_UNSUPPORTED(Kinematics_HeadBTableA, 1210)

#undef BREV_KINEMATICS_UNSUPPORTED

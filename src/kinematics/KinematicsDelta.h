#pragma once

// Delta robots: three motors move one effector through three parallelogram
// arms. Motors 0..2 drive the arms, axes 0..2 are the effector's X Y Z;
// indices 3..8 pass through unchanged. Neither model has a registry entry.

#include "kinematics/KinematicsBase.h"

// Rotary delta: each motor turns a hinge; motor positions 0..2 are hinge
// angles in degrees.
class Kinematics_Tripod : public KinematicsBase
{
public:
    static const char* const description;
    int GetId() const override { return 300; }
    // Exactly four values: armLength, effectorOffset, fixedOffset, hingeLength.
    void SetParams(const std::vector<double>& params) override;
    void GetParams(std::vector<double>& params) const override;
    bool Forward(const double motor[9], double axis[9]) const override;
    bool Inverse(const double axis[9], double motor[9]) const override;

private:
    bool ArmAngle(double x, double y, double z, double& angle) const;

    double armLength = 144.0;      // re: length of the push rods
    double effectorOffset = 68.0;  // e: effector centre to push rods
    double fixedOffset = 168.0;    // f: centre to motor axis
    double hingeLength = 40.0;     // rf: motor hinge length
};

// Linear delta: each motor lifts a carriage on a vertical column; motor
// positions 0..2 are carriage heights in millimetres.
class Kinematics_TripodLinear : public KinematicsBase
{
public:
    static const char* const description;
    Kinematics_TripodLinear();
    int GetId() const override { return 310; }
    // Exactly six values: armLength, effectorOffset, radius, offset1..offset3.
    void SetParams(const std::vector<double>& params) override;
    void GetParams(std::vector<double>& params) const override;
    bool Forward(const double motor[9], double axis[9]) const override;
    bool Inverse(const double axis[9], double motor[9]) const override;

private:
    void UpdateTowers();

    double armLength = 269.0;      // L: length of the push rods
    double effectorOffset = 32.0;  // kept and reported; no transformation uses it
    double radius = 108.0;         // R: horizontal distance of the columns from the centre
    double offset[3] = {0.0, 0.0, 0.0}; // carriage heights above the table
    double towerX[3] = {0.0, 0.0, 0.0};
    double towerY[3] = {0.0, 0.0, 0.0};
};

/*
 * Converts between motor and axis positions for two delta robots, one with rotating hinges and one
 * with vertical columns. Both Forward methods turn the motor values into three sphere centres and
 * let IntersectSpheres find the effector. Both Inverse methods solve the three arms one by one and
 * write the output only when all succeed. The first three values are converted and the other six
 * pass through unchanged.
 */
#include "kinematics/KinematicsDelta.h"

#include <algorithm>
#include <cmath>

#include "kinematics/KinematicsAxes.h"

using KinematicsAxes::PutParam;
using KinematicsAxes::WithFirstAxes;

const char* const Kinematics_Tripod::description =
    "A delta robot with rotational joints is a type of parallel robot. It consists of three arms connected to "
    "universal joints at the base. The key design feature is the use of parallelograms in the arms, which maintains "
    "the orientation of the end effector.This kinematics is often used in pick and place machines, packaging, "
    "medical and pharmaceutical industry.";

const char* const Kinematics_TripodLinear::description =
    "A delta robot with linear joints is a type of parallel robot. It consists of three arms connected to universal "
    "joints at the base. The key design feature is the use of parallelograms in the arms, which maintains the "
    "orientation of the end effector.\nThis kinematic is used on Rostock and Kossel type 3D printers.";

namespace {

constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kHalfSqrt3 = 0.8660254037844386;
// 1 / (2 * sqrt(3)): the distance from the centre of an equilateral triangle
// to a side, per unit side length. Both directions use the same value, so a
// point converted there and back returns to itself.
constexpr double kInradius = 0.5773502691896258 * 0.5;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 180.0 / 3.141592653589793;

bool AllFinite(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}


// The lower intersection point of three spheres of radius r around
// (0, y1, z1), (x2, y2, z2) and (x3, y3, z3). False when the spheres do not
// meet, or when the centres lie in one vertical plane (no unique solution).
bool IntersectSpheres(double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3,
                      double r, double& x, double& y, double& z)
{
    // Twice the signed area of the triangle the centres form seen from above. Zero means they lie
    // in one vertical plane; the finite test also stops NaN and overflow.
    const double dnm = (y2 - y1) * x3 - (y3 - y1) * x2;
    if (dnm == 0.0 || !std::isfinite(dnm))
        return false;

    const double w1 = y1 * y1 + z1 * z1;
    const double w2 = x2 * x2 + y2 * y2 + z2 * z2;
    const double w3 = x3 * x3 + y3 * y3 + z3 * z3;

    // Subtracting the first sphere's equation from the other two removes the squares and leaves x
    // = (p1 z + q1) / dnm and y = (p2 z + q2) / dnm.
    const double p1 = (z2 - z1) * (y3 - y1) - (z3 - z1) * (y2 - y1);
    const double q1 = -((w2 - w1) * (y3 - y1) - (w3 - w1) * (y2 - y1)) / 2.0;
    const double p2 = -(z2 - z1) * x3 + (z3 - z1) * x2;
    const double q2 = ((w2 - w1) * x3 - (w3 - w1) * x2) / 2.0;

    // Those lines put into the first sphere and multiplied by dnm squared give ka z² + kb z + kc =
    // 0.
    const double ka = p1 * p1 + p2 * p2 + dnm * dnm;
    const double kb = 2.0 * (p1 * q1 + p2 * (q2 - y1 * dnm) - z1 * dnm * dnm);
    const double kc = (q2 - y1 * dnm) * (q2 - y1 * dnm) + q1 * q1 + dnm * dnm * (z1 * z1 - r * r);

    const double disc = kb * kb - 4.0 * ka * kc;
    // Written as negated comparisons so that NaN fails too. ka can still be 0 when the square of a
    // tiny dnm underflows.
    if (!(disc >= 0.0) || !(ka > 0.0))
        return false;

    // With ka positive this is the smaller root, the effector below the centres. Centres at height
    // 0, 3 from the middle, with r = 5 give z = -4.
    const double zr = -0.5 * (kb + std::sqrt(disc)) / ka;
    const double xr = (p1 * zr + q1) / dnm;
    const double yr = (p2 * zr + q2) / dnm;
    if (!AllFinite(xr, yr, zr))
        return false;
    x = xr;
    y = yr;
    z = zr;
    return true;
}

} // namespace

// --- Rotary delta ---------------------------------------------------------------

void Kinematics_Tripod::SetParams(const std::vector<double>& params)
{
    // A list of any other length leaves all four values as they were.
    if (params.size() != 4)
        return;
    armLength = params[0];
    effectorOffset = params[1];
    fixedOffset = params[2];
    hingeLength = params[3];
}

void Kinematics_Tripod::GetParams(std::vector<double>& params) const
{
    PutParam(params, 0, armLength);
    PutParam(params, 1, effectorOffset);
    PutParam(params, 2, fixedOffset);
    PutParam(params, 3, hingeLength);
}

bool Kinematics_Tripod::Forward(const double m[9], double a[9]) const
{
    const double re = armLength, e = effectorOffset, f = fixedOffset, rf = hingeLength;
    // Moving each arm inward by the effector's own joint distance lets the three spheres meet at
    // the effector centre instead of at three separate joints.
    const double t = (f - e) * kInradius;
    const double th1 = m[0] * kDegToRad, th2 = m[1] * kDegToRad, th3 = m[2] * kDegToRad;

    // The first arm points along negative y. At 0 degrees the hinge arm is level, and at 90 it
    // hangs straight down, with z1 = -rf.
    const double y1 = -(t + rf * std::cos(th1));
    const double z1 = -rf * std::sin(th1);
    const double y2 = (t + rf * std::cos(th2)) * 0.5;
    // The second and third arms lie 120 degrees to either side of the first, hence x = y times the
    // root of 3, with opposite signs.
    const double x2 = y2 * kSqrt3;
    const double z2 = -rf * std::sin(th2);
    const double y3 = (t + rf * std::cos(th3)) * 0.5;
    const double x3 = -y3 * kSqrt3;
    const double z3 = -rf * std::sin(th3);

    double x, y, z;
    if (!IntersectSpheres(y1, z1, x2, y2, z2, x3, y3, z3, re, x, y, z))
        return false;
    WithFirstAxes(m, {x, y, z}, a);
    return true;
}

// The hinge angle, in degrees, of the arm whose frame the point (x, y, z) is given in.
bool Kinematics_Tripod::ArmAngle(double x, double y, double z, double& angle) const
{
    const double re = armLength, e = effectorOffset, f = fixedOffset, rf = hingeLength;
    if (z == 0.0 || !std::isfinite(z)) // the arm's plane equation divides by z
        return false;
    const double yF = -kInradius * f;     // the hinge axis of the arm
    const double yE = y - kInradius * e;  // the arm's joint on the effector
    // The elbow lies on a circle of radius rf about the hinge and at distance re from the effector
    // joint. Subtracting the two equations leaves the line zJ = aa + b yJ.
    const double aa = (x * x + yE * yE + z * z + rf * rf - re * re - yF * yF) / (2.0 * z);
    const double b = (yF - yE) / z;
    const double disc = -(aa + b * yF) * (aa + b * yF) + rf * (b * b * rf + rf);
    if (!(disc >= 0.0)) // the arm cannot reach the point
        return false;
    // The line cuts the circle twice; the minus sign picks the elbow with the smaller y.
    const double yJ = (yF - aa * b - std::sqrt(disc)) / (b * b + 1.0);
    const double zJ = aa + b * yJ;
    const double den = yF - yJ;
    double deg;
    if (den == 0.0)
    {
        // The hinge points straight up or down.
        if (zJ == 0.0 || !std::isfinite(zJ))
            return false;
        deg = zJ < 0.0 ? 90.0 : -90.0;
    }
    else
    {
        deg = std::atan(-zJ / den) * kRadToDeg;
    }
    // atan covers only -90 to 90 degrees, so an elbow past the hinge needs half a turn more. At a
    // true angle of 120, den is -0.5 rf and zJ is -0.866 rf; atan gives -60, and adding 180
    // restores 120.
    if (yJ > yF)
        deg += 180.0;
    if (!std::isfinite(deg))
        return false;
    angle = deg;
    return true;
}

bool Kinematics_Tripod::Inverse(const double a[9], double m[9]) const
{
    constexpr double cos120 = -0.5;
    constexpr double sin120 = kHalfSqrt3;
    const double x = a[0], y = a[1], z = a[2];
    double t1, t2, t3;
    if (!ArmAngle(x, y, z, t1))
        return false;
    // Turning the point by 120 degrees about z places the second arm where the first one is, so
    // ArmAngle serves all three; the third arm turns the other way.
    if (!ArmAngle(x * cos120 + y * sin120, y * cos120 - x * sin120, z, t2))
        return false;
    if (!ArmAngle(x * cos120 - y * sin120, y * cos120 + x * sin120, z, t3))
        return false;
    WithFirstAxes(a, {t1, t2, t3}, m);
    return true;
}

// --- Linear delta ---------------------------------------------------------------

Kinematics_TripodLinear::Kinematics_TripodLinear()
{
    UpdateTowers();
}

void Kinematics_TripodLinear::UpdateTowers()
{
    // The columns stand on a circle at 90, 210 and 330 degrees. These positions are derived from
    // radius, so they must be recomputed whenever it changes.
    towerX[0] = 0.0;
    towerY[0] = radius;
    towerX[1] = -radius * kHalfSqrt3;
    towerY[1] = -radius * 0.5;
    towerX[2] = radius * kHalfSqrt3;
    towerY[2] = -radius * 0.5;
}

void Kinematics_TripodLinear::SetParams(const std::vector<double>& params)
{
    if (params.size() != 6)
        return;
    armLength = params[0];
    effectorOffset = params[1];
    radius = params[2];
    offset[0] = params[3];
    offset[1] = params[4];
    offset[2] = params[5];
    UpdateTowers();
}

void Kinematics_TripodLinear::GetParams(std::vector<double>& params) const
{
    PutParam(params, 0, armLength);
    PutParam(params, 1, effectorOffset);
    PutParam(params, 2, radius);
    PutParam(params, 3, offset[0]);
    PutParam(params, 4, offset[1]);
    PutParam(params, 5, offset[2]);
}

bool Kinematics_TripodLinear::Forward(const double m[9], double a[9]) const
{
    double x, y, z;
    // The helper takes no x for the first centre because towerX[0] is 0. The offsets are
    // subtracted here and added in Inverse, which keeps the two directions consistent.
    if (!IntersectSpheres(towerY[0], m[0] - offset[0], towerX[1], towerY[1], m[1] - offset[1], towerX[2], towerY[2],
                          m[2] - offset[2], armLength, x, y, z))
        return false;
    WithFirstAxes(m, {x, y, z}, a);
    return true;
}

bool Kinematics_TripodLinear::Inverse(const double a[9], double m[9]) const
{
    const double L = armLength;
    double h[3];
    for (int i = 0; i < 3; ++i)
    {
        const double dx = towerX[i] - a[0];
        const double dy = towerY[i] - a[1];
        // The squared height of the carriage above the effector. With radius 3, arm length 5, no
        // offsets and the effector at the origin, s is 25 - 9 = 16 for each column, so all three
        // motors stand at 4.
        const double s = L * L - dx * dx - dy * dy;
        if (!(s >= 0.0)) // beyond the arm's reach from this column
            return false;
        // The positive root puts the carriage above the effector, matching the lower intersection
        // Forward chooses.
        h[i] = a[2] + std::sqrt(s) + offset[i];
        if (!std::isfinite(h[i]))
            return false;
    }
    WithFirstAxes(a, {h[0], h[1], h[2]}, m);
    return true;
}

/*
 * Converts nine-value position arrays between motor space and axis space for the planar and rotary
 * models. Forward turns motor positions into axis positions and Inverse goes back; both are const
 * and work only from their input array and the model's parameters, so a value set through
 * SetParams counts from the next call. A model that cannot place the effector returns false before
 * it writes any output, so callers must test the result before they use the array.
 */
#include "kinematics/KinematicsModels.h"

#include <algorithm>
#include <cmath>

#include "kinematics/KinematicsAxes.h"

using KinematicsAxes::PutParam;
using KinematicsAxes::WithFirstAxes;

const char* const Kinematics_Bipod::description =
    "Bipod is a device that consists of two motors placed on a wall. Wires attach each motor to effector and are "
    "always perpendicular to each other.";
const char* const Kinematics_RotaryC::description =
    "Rotary table with rotation around axis Z. Table center is at position X0 Y0.";
const char* const Kinematics_RotaryA::description = "4th axis A rotates around X axis.";
const char* const Kinematics_RotaryB::description = "4th axis B rotates around Y axis.";
// The header declares these texts inside a macro, so each class made by that macro needs its own
// definition here; a missing one fails at link time once the text is used.
const char* const Kinematics_TableAC::description = "Dual totary table with rotation around axis A and C.";
const char* const Kinematics_TableBC::description = "Dual rotary table with rotation around axis B and C.";
const char* const Kinematics_TableAB::description = "Dual rotary table with rotation around axis A and B.";
const char* const Kinematics_HeadCA::description = "Dual rotary head with rotation around axis C and A.";
const char* const Kinematics_HeadCB::description = "Dual rotary head with rotation around axis C and B.";
const char* const Kinematics_HeadBA::description = "Dual rotary head with rotation around axis B and A.";
const char* const Kinematics_HeadBTableC::description = "Rotary head B with rotary table C.";
const char* const Kinematics_HeadBTableA::description = "Rotary head B with rotary table A.";

namespace {

constexpr double kDegToRad = 3.141592653589793 / 180.0;

} // namespace

// --- H-bot ------------------------------------------------------------------

bool Kinematics_HBot::Forward(const double m[9], double a[9]) const
{
    // The result is built in a local array, so motor and axis may be the same array. Motors 10 and
    // 4 give X 7 and Y 3; Inverse needs no halving and returns 7 + 3 = 10 and 7 - 3 = 4.
    double r[9];
    r[0] = (m[0] + m[1]) * 0.5;
    r[1] = (m[0] - m[1]) * 0.5;
    std::copy(m + 2, m + 6, r + 2);
    r[6] = (m[6] + m[7]) * 0.5;
    r[7] = (m[6] - m[7]) * 0.5;
    r[8] = m[8];
    std::copy_n(r, 9, a);
    return true;
}

bool Kinematics_HBot::Inverse(const double a[9], double m[9]) const
{
    double r[9];
    r[0] = a[0] + a[1];
    r[1] = a[0] - a[1];
    std::copy(a + 2, a + 6, r + 2);
    r[6] = a[6] + a[7];
    r[7] = a[6] - a[7];
    r[8] = a[8];
    std::copy_n(r, 9, m);
    return true;
}

// --- Bipod ------------------------------------------------------------------

void Kinematics_Bipod::SetParams(const std::vector<double>& params)
{
    // A list of another length leaves the distance as it was.
    if (params.size() == 1)
        distance = params[0];
}

void Kinematics_Bipod::GetParams(std::vector<double>& params) const
{
    PutParam(params, 0, distance);
}

bool Kinematics_Bipod::Forward(const double m[9], double a[9]) const
{
    const double d = distance;
    // The negated test also refuses a NaN distance; the division by 2 * d below depends on d being
    // above zero.
    if (!(d > 0.0))
        return false;
    // Subtracting the two wire circles around (0, 0) and (d, 0) removes y and leaves x. With d =
    // 100 and wires 60 and 80, x = 7200 / 200 = 36, h = 3600 - 1296 = 2304 and y = 48.
    const double x = (m[0] * m[0] - m[1] * m[1] + d * d) / (2.0 * d);
    const double h = m[0] * m[0] - x * x;
    if (!(h >= 0.0)) // the wires cannot meet (or the lengths are not numbers)
        return false;
    // The circles meet in two points mirrored about the line through the motors; the root picks
    // the one whose Y is not negative.
    const double y = std::sqrt(h);
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    WithFirstAxes(m, {x, y}, a);
    return true;
}

bool Kinematics_Bipod::Inverse(const double a[9], double m[9]) const
{
    const double d = distance;
    if (!(d > 0.0))
        return false;
    const double w0 = std::sqrt(a[0] * a[0] + a[1] * a[1]);
    const double w1 = std::sqrt((d - a[0]) * (d - a[0]) + a[1] * a[1]);
    // Squares of very large coordinates overflow to infinity, and NaN input stays NaN; both are
    // refused here.
    if (!std::isfinite(w0) || !std::isfinite(w1))
        return false;
    WithFirstAxes(a, {w0, w1}, m);
    return true;
}

// --- Rotary table C -----------------------------------------------------------

bool Kinematics_RotaryC::Forward(const double m[9], double a[9]) const
{
    // The angle is negated here and not in Inverse, so the two undo each other for the same C. At
    // C = 90, motors X10 Y0 give axes X0 Y-10, and Inverse turns those back into X10 Y0.
    const double t = -m[5] * kDegToRad;
    const double c = std::cos(t), s = std::sin(t);
    WithFirstAxes(m, {m[0] * c - m[1] * s, m[1] * c + m[0] * s}, a);
    return true;
}

bool Kinematics_RotaryC::Inverse(const double a[9], double m[9]) const
{
    const double t = a[5] * kDegToRad;
    const double c = std::cos(t), s = std::sin(t);
    WithFirstAxes(a, {a[0] * c - a[1] * s, a[1] * c + a[0] * s}, m);
    return true;
}

// --- Rotary A / B ---------------------------------------------------------------

void Kinematics_RotaryA::SetParams(const std::vector<double>& params)
{
    if (params.size() == 1)
        height = params[0];
}

void Kinematics_RotaryA::GetParams(std::vector<double>& params) const
{
    PutParam(params, 0, height);
}

bool Kinematics_RotaryA::Forward(const double m[9], double a[9]) const
{
    std::copy_n(m, 9, a);
    return true;
}

bool Kinematics_RotaryA::Inverse(const double a[9], double m[9]) const
{
    std::copy_n(a, 9, m);
    return true;
}

void Kinematics_RotaryB::SetParams(const std::vector<double>& params)
{
    // Unlike axis A, a list of any length is taken: extra values are ignored and an empty list
    // resets the height.
    height = params.empty() ? 0.0 : params[0];
}

void Kinematics_RotaryB::GetParams(std::vector<double>& params) const
{
    PutParam(params, 0, height);
}

bool Kinematics_RotaryB::Forward(const double m[9], double a[9]) const
{
    std::copy_n(m, 9, a);
    return true;
}

bool Kinematics_RotaryB::Inverse(const double a[9], double m[9]) const
{
    std::copy_n(a, 9, m);
    return true;
}

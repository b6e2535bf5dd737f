/*
 * Walks an arc in equal angular steps and finds the middle of an arc. Setup reduces the arc to a
 * start radius vector, rates per radian and a step count; it must run before Next, which advances
 * the shared progress and counter. Next derives each point from the start rather than from the
 * previous point, so errors of position do not build up. ArcMidpoint stands alone and uses none of
 * this state.
 */
#include "interp/ArcSegmenter.h"

#include <cmath>

namespace Interpreter
{

int ArcSegmenter::Setup(const Position9& start, const Position9& end, const Position9& centreIn,
                        double angle, double radius, double tolerance,
                        const Vector3& displacement, const Vector3& rotationAxis)
{
    endPosition = end;
    startPosition = start;
    radiusVector = Vector3(start.x - centreIn.x, start.y - centreIn.y, start.z - centreIn.z);
    centre = centreIn.GetXYZ();
    axis = rotationAxis;
    sign = angle < 0 ? -1.0 : 1.0;
    total = std::fabs(angle);
    progress = 0;
    counter = 0;

    const bool finiteAngle = std::isfinite(total) && total > 0;
    // A zero or non-finite angle gives rates of 0 instead of a division by zero.
    const double perUnit = finiteAngle ? 1.0 / total : 0.0;
    displacementPerUnit = Vector3(displacement.x * perUnit, displacement.y * perUnit,
                                  displacement.z * perUnit);
    changePerUnit = Position9();
    for (int i = 3; i < 9; ++i)
        changePerUnit.AxisRef(i) = (end.GetAxis(i) - start.GetAxis(i)) * perUnit;

    // A tolerance of 0 or below would make the chord angle 0 and the number
    // of steps endless: hold it at the smallest tolerance.
    if (tolerance < kArcMinTolerance)
        tolerance = kArcMinTolerance;
    // Here steps is 0, so the first call of Next already returns the end position.
    if (!finiteAngle || std::isnan(radius) || std::isnan(tolerance) || !(radius > tolerance))
    {
        steps = 0;
        step = total;
        return steps;
    }
    // radius > tolerance keeps the argument between 0 and 1. With radius 10 and tolerance 0.01 the
    // angle is acos(0.999) = 0.0447, so a quarter turn of 1.5708 needs 35.1, rounded up to 36
    // steps.
    const double chordAngle = std::acos(1.0 - tolerance / radius);
    const double n = std::ceil(total / chordAngle);
    steps = n > kArcMaxSteps ? kArcMaxSteps : (int)n;
    step = steps > 0 ? total / steps : total;
    return steps;
}

int ArcSegmenter::SetupFromChange(const Position9& end, const Position9& centreIn,
                                  const Position9& change, double angle, double radius,
                                  double tolerance, const Vector3& displacement,
                                  const Vector3& rotationAxis)
{
    Position9 start;
    for (int i = 0; i < 9; ++i)
        start.AxisRef(i) = end.GetAxis(i) - change.GetAxis(i);
    return Setup(start, end, centreIn, angle, radius, tolerance, displacement, rotationAxis);
}

int ArcSegmenter::Next(Position9& out)
{
    ++counter;
    progress += step;
    // Of 36 steps, the first 35 are computed and the last copies endPosition, free of rounding.
    if (counter < steps)
    {
        // The helix travel may be added before the rotation because it runs along the axis, which
        // the rotation leaves unchanged.
        const Vector3 v(radiusVector.x + progress * displacementPerUnit.x,
                        radiusVector.y + progress * displacementPerUnit.y,
                        radiusVector.z + progress * displacementPerUnit.z);
        const Vector3 r = v.Transformed(axis.RotationMatrix(sign * progress));
        out.x = centre.x + r.x;
        out.y = centre.y + r.y;
        out.z = centre.z + r.z;
        for (int i = 3; i < 9; ++i)
            out.AxisRef(i) = startPosition.GetAxis(i) + progress * changePerUnit.GetAxis(i);
        return 0;
    }
    progress = total;
    out = endPosition;
    return 1;
}

double ArcMidpoint(int sign, const Vector3& start, const Vector3& end, const Vector3& centre,
                   Vector3* mid)
{
    constexpr double kTwoPi = 6.283185307179586;
    const double a0 = std::atan2(start.y - centre.y, start.x - centre.x);
    const double a1 = std::atan2(end.y - centre.y, end.x - centre.x);
    const double radius = std::hypot(start.x - centre.x, start.y - centre.y);
    // The difference lies within one turn either way, so up to two turns bring it to the wanted
    // sign; equal angles become a full circle. From 90 to -90 degrees the sweep is -180 clockwise
    // (middle at 0) and +180 otherwise (middle at 180).
    double sweep = a1 - a0;
    if (sign < 0)
    {
        for (int i = 0; i < 2 && sweep >= -1e-5; ++i)
            sweep -= kTwoPi;
    }
    else
    {
        for (int i = 0; i < 2 && sweep <= 1e-5; ++i)
            sweep += kTwoPi;
    }
    const double middle = a0 + sweep / 2;
    if (mid != nullptr)
    {
        mid->x = centre.x + radius * std::cos(middle);
        mid->y = centre.y + radius * std::sin(middle);
        mid->z = start.z;
    }
    return (1 - std::cos(std::fabs(sweep) / 2)) * radius;
}

} // namespace Interpreter

#pragma once
// Arc segmenting: walks an arc (optionally a helix, with the other axes moving
// linearly along it) in chord steps whose sagitta stays within a tolerance.
// Used for arc moves that must be cut into lines and for the path points of
// arcs.

#include "core/Position9.h"
#include "core/Vector3.h"

namespace Interpreter
{

// Smallest chord tolerance: a tolerance of 0 (or below, or tiny) would ask for
// an endless number of steps.
constexpr double kArcMinTolerance = 1e-6;
// Most steps one arc is cut into.
constexpr int kArcMaxSteps = 100000;

class ArcSegmenter
{
public:
    // start, end and centre are positions; angle is the signed total angle in
    // radians (negative: clockwise), displacement the linear travel along the
    // axis over the whole arc (helix), axis the unit rotation axis. Returns
    // the number of steps (0: the arc is taken in one step).
    int Setup(const Position9& start, const Position9& end, const Position9& centre, double angle,
              double radius, double tolerance, const Vector3& displacement, const Vector3& axis);
    // The same from the end position and the change of every axis from start
    // to end (the start is end - change).
    int SetupFromChange(const Position9& end, const Position9& centre, const Position9& change,
                        double angle, double radius, double tolerance, const Vector3& displacement,
                        const Vector3& axis);

    // The next point: 0 while more points follow, 1 for the last one, which is
    // exactly the end position.
    int Next(Position9& out);

    int GetStepCount() const { return steps; }
    double GetStepAngle() const { return step; }

private:
    Position9 endPosition;
    Vector3 radiusVector;        // start - centre, X Y Z
    Position9 startPosition;     // A..W of the start are used
    Vector3 centre;
    Vector3 displacementPerUnit; // per radian
    Position9 changePerUnit;     // A..W per radian
    Vector3 axis;
    double sign = 1;
    double total = 0;
    double progress = 0;
    double step = 0;
    int counter = 0;
    int steps = 0;
};

// The point halfway along an arc in its plane (x and y of the vectors): sign
// below 0 is clockwise. Writes the midpoint into mid (when not null) and
// returns the sagitta of the arc, (1 - cos(|sweep| / 2)) * radius.
double ArcMidpoint(int sign, const Vector3& start, const Vector3& end, const Vector3& centre,
                   Vector3* mid);

} // namespace Interpreter

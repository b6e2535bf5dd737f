#pragma once
// Corner blending: where two consecutive moves meet at an angle, the corner is
// replaced per axis group (XYZ, ABC, UVW) by a circular arc tangent to both
// moves that stays within the group's tolerance of the programmed corner.
// The first move is shortened to the arc's first tangent point and gets the
// first half of the arc as its lead-out (blendEnd); the second move gets the
// second half as its lead-in (blendStart). Lines, arcs in one plane, and a
// line with an XY arc are blended; helical arcs are not.
//
// Geometry tolerance 1e-10; the blending angle thresholds lie 0.001 rad
// around the join and break angles. Reads gSettings at each call. Runs on the
// engine thread only and takes no lock.
//
// Every corner is checked before it is changed: a construction that would
// give a non-finite value, a negative length, a reversed arc, or an arc
// farther from the corner than the tolerance leaves that group's corner as
// programmed (the planner then stops there).

#include "core/MotionCmd.h"
#include "core/Position9.h"

class Blend
{
public:
    // Per group a 3x3 matrix (rows).
    using Matrices = double[3][3][3];

    Blend();

    // Start of a job and of a pause: no corner in progress.
    void Init();
    void InitPause();

    // Decides per group whether the corner between first and second is
    // blended (from first's angleToNext, the join and break angles and the
    // tolerance) and, when any group is, blends it (StartBlend).
    void AnalyzePoints(MotionCmd::Data* first, MotionCmd::Data* second);
    // Blends the groups marked in groupBlend.
    void StartBlend(MotionCmd::Data* first, MotionCmd::Data* second);

    // Quadrant angles for arc backlash compensation: filled (-pi, -pi/2, 0,
    // pi/2, pi, 3pi/2) while motionKinematics is 1; once filled they stay.
    void CalcBacklashAngleArray(const MotionCmd::Data* record);
    // From angle a (brought into (-pi, pi]) the next quadrant angle in the
    // direction of s: for s > 0 the first above a + 1e-10, for s < 0 the last
    // below a - 1e-10 (pi/2 when none lies below). 0 for an empty table or s 0.
    double FindBacklashAngle(double a, double s) const;

    // Geometry helpers, pure functions of their arguments.
    // b - a brought into (-pi, pi); an exact pi gives -pi, an exact -pi gives pi.
    static double DeltaAngle(double a, double b);
    static double Sgn(double x) { return x >= 0 ? 1.0 : -1.0; }
    static double GetDistance(const double* a, const double* b);   // two 3-vectors
    // Per group the normal of directions a and b (nine doubles each):
    // a x b normalised (left as is when zero), negated when its z is negative.
    static void CalcNorm(const double* a, const double* b, double* n);
    // Per group the rotation that turns normal n onto +Z ((0, 0, 1) and
    // (0, 0, -1) give the identity).
    static void CalcRotation(const double* n, Matrices m);
    static void CalcInvRotation(const Matrices m, Matrices inv);   // transposes
    // Per group: out = m times v (nine doubles each).
    static void Rotate(const double* v, const Matrices m, double* out);

    // Fields in their declared order.
    int backlashAngleCount = 0;        // entries of backlashAngles: 0 or 6
    double backlashAngles[6] = {};     // quadrant angles, ascending
    bool blendEnabled = true;          // blending on (MotionMode records switch it)
    bool blendJoins = false;           // corners within the join angle are blended too
    double tolerance[3] = {};          // per group: the largest distance from the corner
    bool groupBlend[3] = {};           // per group: this corner is blended
    int typeFirst = 1;                 // first move: 0 no arc, +1/-1 corner outside/inside its arc
    int typeSecond = 1;                // the same for the second move
    Position9 dirOut;                  // per group: from the corner back towards the first move
    Position9 dirIn;                   // per group: from the corner on towards the second move
    double arcFirst = 0;               // angle of the first arc the blend may use, back from its end
    double arcSecond = 0;              // angle of the second arc the blend may use, from its start
    double radius[3] = {};             // blend radius per group
    double distance[3] = {};           // per group: corner to tangent point along straight moves
    double turn = 1.0;                 // +1 or -1: direction of the turn at the corner
    bool hasBacklash = false;          // some motorBacklash exceeds 1e-10

private:
    void DetermineType(const MotionCmd::Data* first, const MotionCmd::Data* second);
    void GetDirVectors(const MotionCmd::Data* first, const MotionCmd::Data* second);
    void CalcBlendingArc(const MotionCmd::Data* first, const MotionCmd::Data* second);

    // Corner geometry of the XYZ group with an arc, set by StartBlend for
    // the internal steps (plane coordinates: first axis, second axis).
    struct ArcCorner
    {
        int a0 = 0, a1 = 1, a2 = 2;   // plane axes
        double C[2] = {};             // the corner
        double A[2] = {};             // centre of the first arc
        double B[2] = {};             // centre of the second arc
        double R1 = 0, R2 = 0;        // radii at the corner
        double f = 0, g = 0;          // reference angles of GetDirVectors
    };
    ArcCorner corner;
};

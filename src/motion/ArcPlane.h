#pragma once
// The axes of an arc's plane, shared by the limit checks, the blending and
// the backlash compensation: the plane's first and second axis and its
// normal axis are X Y Z for the XY plane (0), Y Z X for YZ (-1) and Z X Y
// for ZX (-2).

#include <cmath>

#include "core/MotionCmd.h"

namespace ArcPlane
{

inline void Axes(int plane, int* a0, int* a1, int* a2)
{
    if (plane == -1) {
        *a0 = 1; *a1 = 2; *a2 = 0;
    } else if (plane == -2) {
        *a0 = 2; *a1 = 0; *a2 = 1;
    } else {
        *a0 = 0; *a1 = 1; *a2 = 2;
    }
}

// An arc whose normal axis does not move.
inline bool IsPlanar(const MotionCmd::Data* arc)
{
    int a0, a1, a2;
    Axes(arc->move.plane, &a0, &a1, &a2);
    return std::fabs(arc->move.segment.ratio.axis[a2]) <= 1e-10;
}

} // namespace ArcPlane

#pragma once
// Per-group arithmetic on a move that both planners do alike: the path each
// group travels, the distance between two points within a group, what is
// left of a lead-in or lead-out arc, and one axis's software backlash
// take-up. Groups are XYZ (0), ABC (1) and UVW (2), with the axes 3g..3g+2;
// lengths and angles at or below 1e-11 count as zero.

#include <cmath>

#include "core/MotionCmd.h"

namespace PlannerGroups
{

constexpr double kEps = 1e-11;

// The path of each group: its main segment, lead-in and lead-out together
// (a length that is not positive counts as none).
inline void TotalDistance(const MotionCmd::MovePayload& m, double out[3])
{
    for (int g = 0; g < 3; ++g) {
        double d = 0;
        if (m.segment.lengths[g] > 0)
            d += m.segment.lengths[g];
        if (m.blendStart.length[g] > 0)
            d += m.blendStart.length[g];
        if (m.blendEnd.length[g] > 0)
            d += m.blendEnd.length[g];
        out[g] = d;
    }
}

// The distance between two points over the axes of group g.
inline double GroupDistance(const double* a, const double* b, int g)
{
    double s = 0;
    for (int k = 3 * g; k < 3 * g + 3; ++k)
        s += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(s);
}

// Clears group g of a lead-in or lead-out completely, its radius too: a
// radius left behind would make a later cut of the same record (the pause's
// second one, at rest) take the segment for an arc still ahead and rebuild
// it from the angle last reached, around a centre that is now zero.
inline void ClearGroup(BlendSegment& e, int g)
{
    e.length[g] = e.sweep[g] = e.angleFrom[g] = e.angleTo[g] = e.arcRadius[g] = 0;
    for (int k = 3 * g; k < 3 * g + 3; ++k)
        e.end.axis[k] = e.arcCenter.axis[k] = e.arcNormal.axis[k] = 0;
}

// What is left of group g's blend arc from the angle reached; nothing where
// that angle is the arc's end.
inline void RestOfArc(BlendSegment& e, int g, double angle)
{
    if (std::fabs(angle - e.angleTo[g]) > kEps) {
        e.sweep[g] -= angle - e.angleFrom[g];
        e.angleFrom[g] = angle;
        e.length[g] = std::fabs(e.sweep[g]) * e.arcRadius[g];
    } else {
        e.length[g] = 0;
    }
}

// The software backlash take-up of one axis after a step of delta: it is used
// up while the axis moves positive and builds up to the axis's backlash while
// it moves negative. target is the backlash it builds up to: set when the
// axis turns negative, 0 once it turns positive.
inline void TrackTakeUp(double delta, double backlash, double& takeUp, double& target)
{
    if (delta > kEps) {
        if (target > kEps)
            target = 0;
        takeUp -= std::fmin(delta, takeUp);
    } else if (delta < -kEps) {
        if (target < kEps)
            target = backlash;
        takeUp += std::fmin(-delta, target - takeUp);
    }
}

} // namespace PlannerGroups

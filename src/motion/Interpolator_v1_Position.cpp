// The position update: turns the advance along the path into new axis
// positions, straight along lines and take-ups, around the centre of an arc
// in its plane (with the helical part along the normal) or around a blend arc
// in its own rotated frame; and the bookkeeping of velocities, accelerations
// and backlash.

#include "motion/Interpolator_v1.h"

#include <cmath>

#include "motion/Blend.h"
#include "motion/ArcPlane.h"
#include "motion/PlannerGroups.h"
#include "settings/SettingsStruct.h"

namespace
{

double Sign(double x)
{
    return x >= 0 ? 1.0 : -1.0;
}
} // namespace

double Interpolator_v1::ArcEndRadius(const MotionCmd::Data* record)
{
    const MotionCmd::MovePayload& m = record->move;
    int ax[3];
    ArcPlane::Axes(m.plane, &ax[0], &ax[1], &ax[2]);
    return std::hypot(m.position.axis[ax[0]] - m.center.comp[ax[0]], m.position.axis[ax[1]] - m.center.comp[ax[1]]);
}

double Interpolator_v1::ArcRadiusAt(const MotionCmd::Data* record, double endRadius, double theta)
{
    const MotionCmd::MovePayload& m = record->move;
    if (!(std::fabs(m.angle) > kEps))
        return m.radius;
    double f = (theta - m.angleStart) / m.angle;
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    return m.radius + (endRadius - m.radius) * f;
}

void Interpolator_v1::CalcRatio(MotionCmd::Data* record)
{
    MotionCmd::MovePayload& m = record->move;
    const int r = region;
    const double w = m.regionBounds[r] - RegionLower(record, r);
    CalcTotalDistance(record, regionDist);
    regionLength = GetLengthMax(record);
    const double* d = regionDist;
    const double RL = w * regionLength;
    double* ratio = m.segment.ratio.axis;
    int ax[3];
    ArcPlane::Axes(m.plane, &ax[0], &ax[1], &ax[2]);
    for (int g = 0; g < 3; ++g) {
        if (d[g] <= 0 || !(RL > 0)) {
            regionPhase[g] = 1;
            ratio[3 * g] = ratio[3 * g + 1] = ratio[3 * g + 2] = 0;
            continue;
        }
        const int phase = GroupPhase(record, d, g, r);
        regionPhase[g] = phase;
        // Per unit of path the group moves d / L.
        const double share = d[g] * w / RL;
        if (phase == 0) {
            if (m.blendStart.arcRadius[g] > kEps) {
                ratio[3 * g] = ratio[3 * g + 1] = share;
                ratio[3 * g + 2] = 0;
            } else {
                for (int k = 3 * g; k < 3 * g + 3; ++k)
                    ratio[k] = m.blendStart.dir.axis[k] * share;
            }
        } else if (phase == 2) {
            ratio[3 * g] = ratio[3 * g + 1] = share;
            ratio[3 * g + 2] = 0;
        } else if (record->type == MotionCmd::MoveArc && g == 0) {
            // The plane's axes turn by the planar part of the helix length.
            arcEndRadius = ArcEndRadius(record);
            const double planar = std::fabs(m.angle) * (m.radius + arcEndRadius) / 2;
            const double helix = m.segment.lengths[0];
            ratio[ax[0]] = ratio[ax[1]] = helix > kEps ? planar / helix * share : 0.0;
            ratio[ax[2]] = m.segment.dirStart.axis[ax[2]] * share;
        } else {
            for (int k = 3 * g; k < 3 * g + 3; ++k)
                ratio[k] = m.segment.dirStart.axis[k] * share;
        }
    }
}

void Interpolator_v1::PositionUpdate(bool snap)
{
    MotionCmd::Data* rec = interpRecord;
    const MotionCmd::MovePayload& m = rec->move;
    const double dt = stepTime;
    const double ds = velocity * dt + acceleration * dt * dt / 2;
    const double* d = regionDist;
    const double* re = m.regionBounds;
    const int r = region;
    const double* ratio = m.segment.ratio.axis;
    Position9 prev = position;
    axisCentripetal.SetZero();
    double* p = position.axis;
    int ax[3];
    ArcPlane::Axes(m.plane, &ax[0], &ax[1], &ax[2]);

    for (int g = 0; g < 3; ++g) {
        if (d[g] <= 0)
            continue;
        const int phase = regionPhase[g];
        const double q = regionLength > 0 ? (d[g] / regionLength) * (d[g] / regionLength) * velocity * velocity : 0.0;
        if (phase == 0 || phase == 2) {
            const BlendSegment& b = phase == 0 ? m.blendStart : m.blendEnd;
            double& angle = arcAngles[3 * g + phase];
            const double bound = phase == 0 ? b.length[g] / d[g] : 1.0;
            const double R = b.arcRadius[g];
            if (snap && std::fabs(bound - re[r]) < kEps) {
                angle = b.angleTo[g];
                for (int k = 3 * g; k < 3 * g + 3; ++k)
                    p[k] = b.end.axis[k];
            } else if (R > kEps) {
                angle += Sign(b.sweep[g]) * ratio[3 * g] * ds / R;
                const double local[3] = {R * std::cos(angle), R * std::sin(angle), 0.0};
                for (int i = 0; i < 3; ++i) {
                    const double* row = arcFrames[g][i];
                    p[3 * g + i] = b.arcCenter.axis[3 * g + i] + row[0] * local[0] + row[1] * local[1];
                }
            } else if (phase == 0) {
                // A straight take-up, in every group along its direction.
                for (int k = 3 * g; k < 3 * g + 3; ++k)
                    p[k] += ratio[k] * ds;
            }
            if (R > kEps)
                for (int k = 3 * g; k < 3 * g + 3; ++k)
                    axisCentripetal.axis[k] = (b.arcCenter.axis[k] - p[k]) / R * q / R;
            continue;
        }
        // The main segment.
        const double mainEnd = (d[g] - m.blendEnd.length[g]) / d[g];
        const bool arc = rec->type == MotionCmd::MoveArc && g == 0;
        if (snap && std::fabs(mainEnd - re[r]) < kEps) {
            // The end angle without wrapping, so that the swept angle stays
            // continuous (a full circle ends where it started).
            arcAngles[3 * g + 1] = m.angleStart + m.angle;
            for (int k = 3 * g; k < 3 * g + 3; ++k)
                p[k] = m.position.axis[k];
        } else if (arc && m.radius > kEps) {
            const double mean = (m.radius + arcEndRadius) / 2;
            arcAngles[1] += Sign(m.angle) * ratio[ax[0]] * ds / mean;
            const double R = ArcRadiusAt(rec, arcEndRadius, arcAngles[1]);
            p[ax[0]] = m.center.comp[ax[0]] + R * std::cos(arcAngles[1]);
            p[ax[1]] = m.center.comp[ax[1]] + R * std::sin(arcAngles[1]);
            p[ax[2]] += ratio[ax[2]] * ds;
        } else {
            for (int k = 3 * g; k < 3 * g + 3; ++k)
                p[k] += ratio[k] * ds;
        }
        if (arc && m.radius > kEps)
            for (int k = 0; k < 3; ++k)
                axisCentripetal.axis[k] = (m.center.comp[k] - p[k]) / m.radius * q / m.radius;
    }
    velocity += acceleration * dt;
    if (velocity < 0)
        velocity = 0;
    MotionUpdate(prev.axis);
    SetStepPending(interpCursor.slot, rec);
}

void Interpolator_v1::MotionUpdate(const double* prev)
{
    double D[9];
    for (int k = 0; k < 9; ++k)
        D[k] = position.axis[k] - prev[k];
    double c = 0;
    for (int g = 0; g < 3; ++g) {
        const double l = std::sqrt(D[3 * g] * D[3 * g] + D[3 * g + 1] * D[3 * g + 1] + D[3 * g + 2] * D[3 * g + 2]);
        if (l > c)
            c = l;
    }
    const double dt = stepTime;
    if (c > kEps && dt > kEps) {
        const double h = (prevStepTime + dt) / 2;
        for (int k = 0; k < 9; ++k) {
            const double n = D[k] / dt;
            axisAcceleration.axis[k] = (n - axisVelocity.axis[k]) / h;
            axisVelocity.axis[k] = n;
            axisPathAcceleration.axis[k] = planMode == PlanJog ? axisAcceleration.axis[k] : acceleration * D[k] / c;
        }
        if (planMode == PlanJog)
            axisCentripetal.SetZero();
        prevStepTime = dt;
    } else if (c > kEps) {
        prevStepTime += dt;
    } else if (dt > kEps) {
        // Time passed without motion: the machine stands.
        axisVelocity.SetZero();
        axisAcceleration.SetZero();
        axisPathAcceleration.SetZero();
    }
    // A piece of no time and no motion (a phase that ended with the cycle,
    // the next one starting at its end) measures nothing: the step goes out
    // with the speed of the cycle's motion.

    // Internal take-up: grows while an axis moves negative, up to its
    // backlash, and is used up while it moves positive.
    for (int k = 0; k < 9; ++k)
        PlannerGroups::TrackTakeUp(D[k], gSettings.motorBacklash[k], softBacklashTakeUp[k], softBacklashArmed[k]);
}

void Interpolator_v1::GetDataBacklash()
{
    if (truncated) {
        // The remainder of a cut move: its take-up was made on the first entry.
        truncated = false;
        return;
    }
    for (int i = 0; i < 9; ++i)
        axisBacklashPrev[i] = axisBacklash[i];
    const Position9& b = interpRecord->backlash;
    bool changed = false;
    for (int i = 0; i < 9; ++i) {
        axisBacklash[i] = b.axis[i];
        if (std::fabs(axisBacklash[i] - axisBacklashPrev[i]) > kEps)
            changed = true;
    }
    if (gSettings.motorBacklashType == 1 && changed && FlushPendingStep())
        Output(interpCursor.slot, interpRecord, true);
}

// Regions of a move and their speed limits.
//
// A move consists, per axis group, of a lead-in (a blend arc or a straight
// backlash take-up), a main segment and a lead-out arc. The path parameter
// 0..L (L the master length) is cut at the points where a group's lead-in
// ends or its lead-out begins, giving seven regions in which every group
// stays in one phase; each region gets one maximum velocity, acceleration
// and deceleration along the path. A group whose total distance is d moves
// d / L per unit of path, so a group limit x becomes x * L / d on the path.
// A limit of 1e-11 or less means no limit.

#include "motion/Interpolator_v1.h"

#include <algorithm>
#include <cmath>

#include "motion/ArcPlane.h"
#include "settings/SettingsStruct.h"

namespace
{
constexpr double kNormalOne = 0.99999999999;
constexpr double kEps = Interpolator_v1::kEps;


// Lowers a limit to x; a limit at most kEps counts as none and takes x.
void LowerLimit(double& limit, double x)
{
    if (x < limit || limit < kEps)
        limit = x;
}

// Lowers a limit to the axis limit of every axis of group g that is not the
// normal of a lead-in's or lead-out's arc (all of them for a straight
// take-up).
void LowerToSegmentAxes(double& limit, const BlendSegment& b, int g, const double* axisLimits)
{
    for (int k = 3 * g; k < 3 * g + 3; ++k) {
        const double A = axisLimits[k];
        if (std::fabs(b.arcNormal.axis[k]) < kNormalOne && A > kEps)
            LowerLimit(limit, A);
    }
}
} // namespace

double Interpolator_v1::SpeedFactor(const MotionCmd::Data* record) const
{
    if (record->type == MotionCmd::MoveLine || record->type == MotionCmd::MoveArc)
        return feedOverride;
    return traverseOverride;
}

void Interpolator_v1::CalcRegions(MotionCmd::Data* record)
{
    double d[3];
    CalcTotalDistance(record, d);
    MotionCmd::MovePayload& m = record->move;
    double* re = m.regionBounds;
    for (int g = 0; g < 3; ++g) {
        if (d[g] > 0) {
            re[g] = m.blendStart.length[g] / d[g];
            re[g + 3] = 1 - m.blendEnd.length[g] / d[g];
        } else {
            re[g] = 0;
            re[g + 3] = 1;
        }
    }
    re[6] = 1;
    // Ascending bounds. Lead-ins end before lead-outs begin unless the groups'
    // segments overlap; sorting all six keeps every region inside one phase
    // of each group then too.
    std::sort(re, re + 6);
}

int Interpolator_v1::GroupPhase(const MotionCmd::Data* record, const double* d, int g, int r) const
{
    const MotionCmd::MovePayload& m = record->move;
    const double c = m.regionBounds[r] - kEps;
    if (m.blendStart.length[g] / d[g] >= c)
        return 0;
    if (c >= (d[g] - m.blendEnd.length[g]) / d[g])
        return 2;
    return 1;
}

// ---------------------------------------------------------------- group limits

double Interpolator_v1::MainLimit(const MotionCmd::Data* record, int g, double pathLimit,
                                  const double* axisLimits) const
{
    const MotionCmd::MovePayload& m = record->move;
    const double* dir = m.segment.dirStart.axis;
    double a = groupEnabled[g] ? pathLimit : 0.0;
    if (record->type == MotionCmd::MoveArc && g == 0) {
        int ax[3];
        ArcPlane::Axes(m.plane, &ax[0], &ax[1], &ax[2]);
        for (int i = 0; i < 3; ++i) {
            const double A = axisLimits[i];
            if (!(A > kEps))
                continue;
            if (i == ax[2]) {
                if (std::fabs(dir[i]) > kEps && a > A / std::fabs(dir[i]))
                    a = A / std::fabs(dir[i]);
            } else {
                // The plane's axes see the full limit somewhere on the arc.
                LowerLimit(a, A);
            }
        }
    } else {
        for (int k = 3 * g; k < 3 * g + 3; ++k) {
            const double A = axisLimits[k];
            if (std::fabs(dir[k]) > kEps && A > kEps)
                LowerLimit(a, A / std::fabs(dir[k]));
        }
    }
    return a;
}

void Interpolator_v1::CalcMaxAcceleration(const MotionCmd::Data* record, double* out) const
{
    double d[3];
    CalcTotalDistance(record, d);
    const MotionCmd::MovePayload& m = record->move;
    const double* A = gSettings.motorMaxAcceleration;
    for (int g = 0; g < 3; ++g) {
        if (d[g] <= 0) {
            out[3 * g] = out[3 * g + 1] = out[3 * g + 2] = 0;
            continue;
        }
        const double a = MainLimit(record, g, gSettings.motionMaxAcceleration, A);
        out[3 * g] = out[3 * g + 1] = out[3 * g + 2] = a;
        // A blend arc also takes the limit of every axis not its normal.
        if (m.blendStart.arcRadius[g] > kEps)
            LowerToSegmentAxes(out[3 * g], m.blendStart, g, A);
        if (m.blendEnd.arcRadius[g] > kEps)
            LowerToSegmentAxes(out[3 * g + 2], m.blendEnd, g, A);
    }
}

void Interpolator_v1::CalcMaxDeceleration(const MotionCmd::Data* record, double* out) const
{
    double d[3];
    CalcTotalDistance(record, d);
    const MotionCmd::MovePayload& m = record->move;
    const double* D = gSettings.motorMaxDeceleration;
    for (int g = 0; g < 3; ++g) {
        if (d[g] <= 0) {
            out[3 * g] = out[3 * g + 1] = out[3 * g + 2] = 0;
            continue;
        }
        const double a = MainLimit(record, g, gSettings.motionMaxDeceleration, D);
        out[3 * g] = out[3 * g + 1] = out[3 * g + 2] = a;
        // The segments start from the path limit and take the limit of every
        // axis that is not the arc's normal (all axes of a straight take-up).
        if (m.blendStart.length[g] > kEps) {
            double x = gSettings.motionMaxDeceleration;
            LowerToSegmentAxes(x, m.blendStart, g, D);
            out[3 * g] = x;
        }
        if (m.blendEnd.length[g] > kEps) {
            double x = gSettings.motionMaxDeceleration;
            LowerToSegmentAxes(x, m.blendEnd, g, D);
            out[3 * g + 2] = x;
        }
    }
}

void Interpolator_v1::CalcMaxVelocity(const MotionCmd::Data* record, double* out) const
{
    double acc[9], dec[9], d[3];
    CalcMaxAcceleration(record, acc);
    CalcMaxDeceleration(record, dec);
    CalcTotalDistance(record, d);
    const MotionCmd::MovePayload& m = record->move;
    const double* dir = m.segment.dirStart.axis;
    double s = m.speed * SpeedFactor(record);
    if (gSettings.motionMaxSpeed > kEps && s > gSettings.motionMaxSpeed)
        s = gSettings.motionMaxSpeed;
    int ax[3];
    ArcPlane::Axes(m.plane, &ax[0], &ax[1], &ax[2]);
    for (int g = 0; g < 3; ++g) {
        if (d[g] <= 0) {
            out[3 * g] = out[3 * g + 1] = out[3 * g + 2] = 0;
            continue;
        }
        double v = groupEnabled[g] ? s : 0.0;
        if (record->type == MotionCmd::MoveArc && g == 0) {
            const double R = m.radius > 0 ? m.radius : 0.0;
            if (acc[1] > kEps) {
                const double c = std::sqrt(acc[1] * R);
                if (v > c + kEps || v == 0)
                    v = c;
            }
            if (dec[1] > kEps) {
                const double c = std::sqrt(dec[1] * R);
                if (v > c + kEps)
                    v = c;
            }
            for (int i = 0; i < 3; ++i) {
                const double V = gSettings.motorMaxSpeed[i];
                if (!(V > kEps))
                    continue;
                if (i == ax[2]) {
                    if (std::fabs(dir[i]) > kEps && v > V / std::fabs(dir[i]))
                        v = V / std::fabs(dir[i]);
                } else if (V < v) {
                    v = V;
                }
            }
        } else {
            for (int k = 3 * g; k < 3 * g + 3; ++k) {
                const double V = gSettings.motorMaxSpeed[k];
                if (std::fabs(dir[k]) > kEps && V > kEps && (v > V / std::fabs(dir[k]) || v == 0))
                    v = V / std::fabs(dir[k]);
            }
        }
        out[3 * g] = out[3 * g + 1] = out[3 * g + 2] = v;
        for (int side = 0; side < 2; ++side) {
            const BlendSegment& b = side == 0 ? m.blendStart : m.blendEnd;
            const int idx = side == 0 ? 3 * g : 3 * g + 2;
            const double r = b.arcRadius[g];
            if (!(r > kEps))
                continue;
            if (acc[idx] > kEps && out[idx] > std::sqrt(acc[idx] * r) + kEps)
                out[idx] = std::sqrt(acc[idx] * r);
            if (dec[idx] > kEps && out[idx] > std::sqrt(dec[idx] * r) + kEps)
                out[idx] = std::sqrt(dec[idx] * r);
            for (int k = 3 * g; k < 3 * g + 3; ++k) {
                const double V = gSettings.motorMaxSpeed[k];
                if (std::fabs(b.arcNormal.axis[k]) < kNormalOne && V > kEps && V < out[idx])
                    out[idx] = V;
            }
        }
    }
}

// ---------------------------------------------------------------- region limits
// A group value at most 1e-11 means that group sets no limit: it leaves the
// region's limit as the other groups make it.

void Interpolator_v1::RegionRateLimits(const MotionCmd::Data* record, const double* groupLimits, double pathLimit,
                                       double* out) const
{
    double d[3];
    CalcTotalDistance(record, d);
    const double L = GetLengthMax(record);
    double top = pathLimit;
    for (int i = 0; i < 9; ++i)
        top = std::max(top, groupLimits[i]);
    for (int r = 0; r < 7; ++r) {
        out[r] = top;
        for (int g = 0; g < 3; ++g) {
            if (d[g] <= 0)
                continue;
            const double value = groupLimits[3 * g + GroupPhase(record, d, g, r)];
            if (!(value > kEps))
                continue;
            const double x = L / d[g] * value;
            if (x < out[r] || out[r] <= kEps)
                out[r] = x;
        }
    }
}

void Interpolator_v1::CalcMaxAccelerationRegions(MotionCmd::Data* record)
{
    double a[9];
    CalcMaxAcceleration(record, a);
    RegionRateLimits(record, a, gSettings.motionMaxAcceleration, record->move.accelerationMax);
}

void Interpolator_v1::CalcMaxDecelerationRegions(MotionCmd::Data* record)
{
    double a[9];
    CalcMaxDeceleration(record, a);
    double* out = record->move.decelerationMax;
    RegionRateLimits(record, a, gSettings.motionMaxDeceleration, out);
    canDecelerate = true;
    for (int r = 0; r < 7; ++r)
        if (out[r] < kEps)
            canDecelerate = false;
}

void Interpolator_v1::CalcMaxVelocityRegions(MotionCmd::Data* record)
{
    double v[9], d[3];
    CalcMaxVelocity(record, v);
    CalcTotalDistance(record, d);
    const double L = GetLengthMax(record);
    MotionCmd::MovePayload& m = record->move;
    const double s = m.speed * SpeedFactor(record);
    for (int r = 0; r < 7; ++r) {
        m.velocityMax[r] = s;
        for (int g = 0; g < 3; ++g) {
            if (d[g] <= 0)
                continue;
            const double value = v[3 * g + GroupPhase(record, d, g, r)];
            if (!(value > kEps))
                continue;
            const double x = L / d[g] * value;
            if (x < m.velocityMax[r])
                m.velocityMax[r] = x;
        }
    }
}

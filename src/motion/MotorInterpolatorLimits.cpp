// MotorInterpolator: the soft limits of each motor and the software backlash
// take-up.
//
// Backlash state per motor: BacklashWanted is the offset the motor needs for
// its direction of travel (motorBacklash while it moves negative, 0 while it
// moves positive), BacklashApplied the offset in effect, BacklashDelta their
// difference at the last check. Under motorBacklashType 2 every new motor
// position carries MotorOffset = -BacklashWanted, and each take-up moves the
// motors by -BacklashDelta.

#include <algorithm>
#include <cmath>

#include "motion/MotorInterpolator.h"
#include "motion/MotorInterpolatorDetail.h"

using namespace MotorDetail;

namespace
{

// A limit mode or ignoreLimits value outside 0..3 counts as 0.
int LimitModeOf(int value)
{
    return (value >= 0 && value <= 3) ? value : 0;
}

// Speed of a take-up when no motor limits it.
constexpr double kTakeUpSpeedCap = 1e7;

} // namespace

int MotorInterpolator::CheckMotorLimits(int index)
{
    bool dropped = false;
    const int result = CheckLimitsAt(index, dropped);
    if (dropped)
        --CurrentIndex;
    return result;
}

int MotorInterpolator::CheckLimitsAt(int k, bool& dropped)
{
    dropped = false;
    if (k < 0 || k >= kPointCount)
        return 0;
    const SettingsStruct& s = gSettings;
    int ignore = LimitModeOf(s.ignoreLimits);
    const MotionCmd::Data* record = CurrentRecord;
    if (record != nullptr && record->IsMove()) {
        const int mode = LimitModeOf(record->move.ignoreLimits);
        if (mode == 1 || mode == 2) {
            if (ignore == mode)
                return 0;
            if (ignore == 0)
                ignore = mode;
        } else if (mode == 3) {
            return 0;
        }
    }
    if (ignore & 1)
        return 0;

    double* p = PointPosition[k];
    const double* dir = PointDirection[k];
    if (record != nullptr && record->type == MotionCmd::Begin) {
        // The start is never refused; remember which motors begin outside.
        for (int j = 0; j < 9; ++j) {
            OutsideNeg[j] = s.motorLimitNegAct[j] == 1 && p[j] < s.motorLimitNeg[j] - kEps;
            OutsidePos[j] = s.motorLimitPosAct[j] == 1 && p[j] > s.motorLimitPos[j] + kEps;
        }
        return 0;
    }
    if (PointLength[k] <= kEps)
        return 0;

    // With the controller taking up backlash the motors stand BacklashWanted
    // below the points.
    const bool controllerBacklash = s.motorBacklashType == 1;
    const bool mayPullBack = !controllerBacklash || k == CurrentIndex;
    if (controllerBacklash)
        for (int j = 0; j < 9; ++j)
            p[j] -= BacklashWanted[j];

    // Moves the point back along its segment until motor j lies on limit
    // (outward: the sign of the direction that leaves the range).
    auto pullBack = [&](int j, double limit, double outward) {
        if (dir[j] * outward > kEps) {
            double d = (limit - p[j]) / dir[j];
            if (PointLength[k] + d < 0)
                d = -PointLength[k];
            for (int i = 0; i < 9; ++i)
                p[i] += d * dir[i];
            PointLength[k] += d;
        } else {
            p[j] = limit; // the segment barely moves this motor
        }
    };

    int result = 0;
    for (int j = 0; j < 9 && !dropped; ++j) {
        if (s.motorLimitNegAct[j] == 1) {
            const double limit = s.motorLimitNeg[j];
            if (p[j] >= limit - kEps) {
                OutsideNeg[j] = false;
            } else if (!OutsideNeg[j]) {
                result = 1;
                if (mayPullBack)
                    pullBack(j, limit, -1.0);
            } else if (dir[j] < -kEps) {
                dropped = true; // started outside and moves further out
                result = 1;
                break;
            }
        }
        if (s.motorLimitPosAct[j] == 1) {
            const double limit = s.motorLimitPos[j];
            if (p[j] <= limit + kEps) {
                OutsidePos[j] = false;
            } else if (!OutsidePos[j]) {
                result = 1;
                if (mayPullBack)
                    pullBack(j, limit, 1.0);
            } else if (dir[j] > kEps) {
                dropped = true;
                result = 1;
            }
        }
    }

    if (controllerBacklash)
        for (int j = 0; j < 9; ++j)
            p[j] += BacklashWanted[j];
    return result;
}

void MotorInterpolator::StopAt(int i, bool dropped, bool moveEnd)
{
    const int stop = dropped ? std::max(i - 1, 0) : i;
    PointVelocity[stop] = 0;
    StopSlot = PointRecord[stop];
    if (moveEnd)
        CurrentIndex = FinalIndex = stop;
    else if (dropped)
        CurrentIndex = stop;
}

int MotorInterpolator::CheckMotorLimitsBacklash()
{
    const int type = gSettings.motorBacklashType;
    bool dropped = false;
    if (type == 2) {
        // The two take-up points, then the newest point.
        for (int step = 0; step < 3; ++step) {
            const int i = CurrentIndex - 2 + step;
            if (i < 0 || i >= kPointCount || !CheckLimitsAt(i, dropped))
                continue;
            StopAt(i, dropped, step < 2);
            return 1;
        }
        return 0;
    }
    if (type == 1) {
        int i = CurrentIndex - 1;
        if (i >= 0 && CheckLimitsAt(i, dropped)) {
            StopAt(i, dropped, true);
            return 1;
        }
        i = CurrentIndex;
        if (i >= 0 && i < kPointCount && CheckLimitsAt(i, dropped)) {
            if (dropped)
                CurrentIndex = std::max(i - 1, 0);
            StopSlot = PointRecord[CurrentIndex];
            return 1;
        }
    }
    return 0;
}

void MotorInterpolator::CalcBacklashArray()
{
    const int k = CurrentIndex;
    if (k < 0 || k >= kPointCount || PointLength[k] <= kEps)
        return;
    for (int j = 0; j < 9; ++j) {
        const double c = PointDirection[k][j];
        if (c > kEps && BacklashWanted[j] > 0)
            BacklashWanted[j] = 0;
        else if (c < -kEps && BacklashWanted[j] < gSettings.motorBacklash[j])
            BacklashWanted[j] = gSettings.motorBacklash[j];
    }
}

bool MotorInterpolator::CalcDeltaBacklash()
{
    bool changed = false;
    for (int j = 0; j < 9; ++j) {
        BacklashDelta[j] = BacklashWanted[j] - BacklashApplied[j];
        if (std::fabs(BacklashDelta[j]) > kEps)
            changed = true;
    }
    const int k = CurrentIndex;
    const bool softwareTakeUp = gSettings.motorBacklashType == 2;
    // A change right after a take-up that brings the motors back to the
    // direction they had before it: the reversal was undone at once, so the
    // take-up is removed instead of adding another.
    if (changed && softwareTakeUp && k > 3 && k < kPointCount && TakeUpIndex == k - 3) {
        bool reverses = false;
        for (int j = 0; j < 9; ++j)
            if (PointDirection[k - 4][j] * PointDirection[k][j] < -kEps)
                reverses = true;
        if (!reverses) {
            RemoveBacklash();
            changed = false;
        }
    }
    for (int j = 0; j < 9; ++j) {
        BacklashApplied[j] = BacklashWanted[j];
        if (softwareTakeUp)
            MotorOffset[j] -= BacklashDelta[j];
    }
    return changed;
}

void MotorInterpolator::AddBacklash()
{
    const int k = CurrentIndex;
    if (k < 1 || k + kEntriesPerPointMax - 1 >= kPointCount)
        return;
    const double cycle = CycleTime();
    const double* delta = BacklashDelta;

    // The newest point moves behind the take-up, shifted with it.
    CopyEntry(k, k + 2);
    for (int j = 0; j < 9; ++j)
        PointPosition[k + 2][j] = PointPosition[k][j] - delta[j];
    // The take-up runs from rest to rest from point k-1 in two halves.
    for (int half = 0; half < 2; ++half) {
        const int e = k + half;
        const double share = half == 0 ? 0.5 : 1.0;
        for (int j = 0; j < 9; ++j) {
            PointPosition[e][j] = PointPosition[k - 1][j] - share * delta[j];
            PointAngles[e][j] = PointAngles[k - 1][j];
        }
        PointRecord[e] = PointRecord[k - 1];
        PointTime[e] = PointSpan[e] = cycle;
        PointScale[e] = 0; // no path of the plan: only the motors' limits
        JunctionShare[e] = JunctionRate[e] = 0;
    }
    PointVelocity[k - 1] = 0;
    CalculateDir();
    PointVelocity[k] = PathBound(gSettings.motorMaxSpeed, PointDirection[k], kTakeUpSpeedCap);
    PointVelocity[k + 1] = 0;
    PointVelocity[k + 2] = Rate(PointLength[k + 2], PointTime[k + 2]);
    CurrentIndex = k + 1;
    CalculateDir();
    CurrentIndex = k + 2;
    UpdateDir(k + 2);
    TakeUpIndex = k;
    CheckZeroVelocity(k - 1);
}

void MotorInterpolator::RemoveBacklash()
{
    const int k = CurrentIndex;
    if (k < 4 || k >= kPointCount)
        return;
    // The points after the take-up lose its shift.
    for (int n = 0; n < 2; ++n) {
        const int from = k - 1 + n, to = k - 3 + n;
        CopyEntry(from, to);
        for (int j = 0; j < 9; ++j)
            PointPosition[to][j] -= BacklashDelta[j];
        PointVelocity[to] = Rate(PointLength[to], PointTime[to]);
    }
    PointVelocity[k - 4] = Rate(PointLength[k - 4], PointTime[k - 4]);
    CurrentIndex = k - 2;
    if (FinalIndex >= k - 1)
        FinalIndex -= 2;
    else if (FinalIndex >= k - 3)
        FinalIndex = k - 4;
    TakeUpIndex = -1;
}

void MotorInterpolator::UnfinishedBacklash()
{
    const int k = CurrentIndex;
    if (!TakeUpActive || k < 1 || k >= kPointCount)
        return;
    bool reverses = false;
    for (int j = 0; j < 9; ++j)
        if (PointDirection[k - 1][j] * PointDirection[k][j] < -kEps)
            reverses = true;
    if (!reverses) {
        TakeUpActive = false;
        PointTime[k] += PointTime[0];
        PointSpan[k] += PointSpan[0];
    } else {
        PointTime[0] += PointTime[k];
        PointSpan[0] += PointSpan[k];
    }
}

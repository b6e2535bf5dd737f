// MotorInterpolator: speed planning along the motor path and the output
// stepping.
//
// The path speed is measured along the motor path (Euclidean over the nine
// motors); motor j moves at path speed x PointDirection[k][j] on segment k,
// so a per-motor bound X becomes the path bound X / |PointDirection[k][j]|.

#include <algorithm>
#include <cmath>

#include "motion/MotorInterpolator.h"
#include "motion/MotorInterpolatorDetail.h"

using namespace MotorDetail;

namespace
{

// Path accelerations beyond this count as unlimited.
constexpr double kAccelerationCap = 1e10;

// The least part of its share a junction keeps when the junctions around it
// share one measured speed change.
constexpr double kLeastShare = 0.5;

// A cycle split in two pieces p and q gives the junctions around it up to
// 1 + p q / cycle^2 (at most 1.25) times a cycle's share where the output
// steps fall badly: around a chunk boundary whose next pieces are not known
// the junctions keep within this part of their share.
constexpr double kBoundaryShare = 0.8;

// A motor's measured change of speed per cycle, the junctions' jumps and the
// change along the segments together, stays within this times its limit;
// along a segment at least kLeastRoom of the limit is left beside jumps.
constexpr double kCombinedShare = 1.4;
constexpr double kLeastRoom = 0.25;

// A path limit setting scaled to a segment's motor length per path length;
// 0 (none) without a limit or a scale.
double ScaledPathLimit(double limit, double scale)
{
    const double l = LimitOf(limit);
    return l > 0 && scale > kEps ? l * scale : 0.0;
}

} // namespace

double MotorInterpolator::RoomBeside(double limit, double load)
{
    return std::min(limit, std::max(kCombinedShare * limit - load, kLeastRoom * limit));
}

void MotorInterpolator::JumpLoad(int k, double load[9]) const
{
    for (int j = 0; j < 9; ++j)
        load[j] = 0;
    if (k < 1 || k > ClockLast || k >= kPointCount)
        return;
    const double c = CycleTime();
    const double from = PointClock[k - 1], to = PointClock[k];
    int p = k - 1;
    while (p > 0 && from - PointClock[p - 1] < c)
        --p;
    for (; p < ClockLast && PointClock[p] - to < c; ++p) {
        // A jump at point p: from the last segment with a length up to it
        // to the next segment, when that has a length.
        if (PointLength[p + 1] <= kEps)
            continue;
        int b = p;
        while (b > 0 && PointLength[b] <= kEps)
            --b;
        const double v = PointVelocity[p];
        if (PointLength[b] <= kEps || !(v > kEps))
            continue;
        const double t = PointClock[p];
        const double d = t < from ? from - t : (t > to ? t - to : 0.0);
        const double w = 1 - d / c;
        if (!(w > 0))
            continue;
        for (int j = 0; j < 9; ++j)
            load[j] += w * v * std::fabs(PointDirection[p + 1][j] - PointDirection[b][j]) / c;
    }
}

double MotorInterpolator::SegmentAccelerationLimit(int k) const
{
    double load[9];
    JumpLoad(k, load);
    double a = kAccelerationCap;
    for (int j = 0; j < 9; ++j) {
        const double c = std::fabs(PointDirection[k][j]);
        const double limit = LimitOf(gSettings.motorMaxAcceleration[j]);
        if (c > kEps && limit > 0)
            a = std::min(a, RoomBeside(limit, load[j]) / c);
    }
    const double path = ScaledPathLimit(gSettings.motionMaxAcceleration, PointScale[k]);
    if (path > 0 && path < a)
        a = path;
    return a;
}

double MotorInterpolator::SegmentDecelerationLimit(int k) const
{
    double d = PathBound(gSettings.motorMaxDeceleration, PointDirection[k], kAccelerationCap);
    const double path = ScaledPathLimit(gSettings.motionMaxDeceleration, PointScale[k]);
    if (path > 0 && path < d)
        d = path;
    return d;
}

bool MotorInterpolator::FollowsPlan(double speed, double deceleration) const
{
    const int k = CurrentIndex - 1;
    if (k < 1 || k >= kPointCount || !(PointScale[k] > kEps) || !(speed > 0) || !(deceleration > 0))
        return false;
    const double s = PointScale[k];
    const double cap = PathBound(gSettings.motorMaxSpeed, PointDirection[k], kAccelerationCap);
    return speed * s <= cap * (1 + 1e-9) && deceleration * s <= SegmentDecelerationLimit(k) * (1 + 1e-9);
}

void MotorInterpolator::CalcEndVelocityForward(int m)
{
    if (m < 1 || m >= kPointCount)
        return;
    if (Status == 4)
        PointVelocity[m] = PointVelocity[m - 1];
    else if (PointTime[m] > kEps)
        PointVelocity[m] = PointLength[m] / PointTime[m];
    else
        PointVelocity[m] = PointVelocity[m - 1];

    if (PointLength[m] <= kEps)
        return;
    // Each motor's speed changes by path speed x |f - e| across the junction,
    // within its share of time: half the time the plan takes over each of the
    // two segments (the one before is the last with a length), at least a
    // cycle (an output step measures a change alone in full; a corner next
    // to a short piece is not held to that piece's time, and ShareJunctions
    // lowers the shares where junctions overlap); on both sides it keeps its
    // speed limit.
    int before = m - 1;
    while (before > 0 && PointLength[before] < kEps)
        --before;
    const double share = std::max((PointSpan[before] + PointSpan[m]) / 2, 0.0);
    bool bounded = false;
    double u = 0;
    double rate = 0; // path speed per second of share (0: no motor's acceleration bounds it)
    for (int j = 0; j < 9; ++j) {
        const double e = PrevDirection[j], f = Direction[j];
        if (std::fabs(e) <= kEps && std::fabs(f) <= kEps)
            continue;
        const double maxSpeed = LimitOf(gSettings.motorMaxSpeed[j]);
        bool has = false;
        double b = 0;
        auto lower = [&](double value) {
            b = has ? std::min(b, value) : value;
            has = true;
        };
        const double change = std::fabs(f - e);
        if (change >= kEps) {
            // Growing in size without changing sign (from 0 in either
            // direction) uses the acceleration limit, anything else the
            // deceleration limit.
            const bool grows = (e >= 0 && f > e) || (e <= 0 && f < e);
            const double limit =
                LimitOf(grows ? gSettings.motorMaxAcceleration[j] : gSettings.motorMaxDeceleration[j]);
            if (limit > 0) {
                lower(share * limit / change);
                rate = rate > 0 ? std::min(rate, limit / change) : limit / change;
            }
            if (maxSpeed > 0 && std::fabs(e) > kEps)
                lower(maxSpeed / std::fabs(e));
        }
        if (maxSpeed > 0 && std::fabs(f) > kEps)
            lower(maxSpeed / std::fabs(f));
        if (has) {
            u = bounded ? std::min(u, b) : b;
            bounded = true;
        }
    }
    // Of its share the junction keeps what its speed change needs at the
    // plan's speed there: junctions that barely turn (a straight line's
    // rounding, a fine curve) leave the time around them to a corner nearby.
    double used = share;
    const double nominal = std::max(PointVelocity[m], PointVelocity[before]);
    if (rate > 0 && nominal / rate < used)
        used = nominal / rate;
    JunctionShare[m - 1] = rate > 0 ? used : 0.0;
    JunctionRate[m - 1] = rate;
    // Point 0 is where the motion stands: its speed is given, and its
    // junction only counts with the ones after it.
    if (!bounded || m == 1)
        return;
    // Zero-length segments just before the junction share its bound.
    int i = m - 1;
    while (i > 0 && PointLength[i] < kEps) {
        PointVelocity[i] = std::min(PointVelocity[i], u);
        --i;
    }
    PointVelocity[i] = std::min(PointVelocity[i], u);
}

double MotorInterpolator::SharesAround(double s, int last, double* fixed, double* budget) const
{
    const double c = CycleTime();
    double before = 0, total = 0, most = c;
    for (int h = 0; h < HistoryUsed; ++h) {
        const double d = std::fabs(HistoryTime[h] - s);
        if (d < c) {
            before += HistoryShare[h] * (1 - d / c);
            most = std::max(most, HistoryShare[h]);
        }
    }
    const int from = static_cast<int>(std::lower_bound(PointClock, PointClock + last + 1, s - c) - PointClock);
    for (int i = from; i <= last && PointClock[i] < s + c; ++i) {
        if (!(JunctionShare[i] > 0) || (i == 0 && !(PointVelocity[0] > kEps)))
            continue;
        const double d = std::fabs(PointClock[i] - s);
        if (d < c) {
            // The junction at point 0 is passed at the speed the motion has.
            (i == 0 ? before : total) += JunctionShare[i] * (1 - d / c);
            most = std::max(most, JunctionShare[i]);
        }
    }
    *fixed = before;
    *budget = most;
    return before + total;
}

void MotorInterpolator::ShareJunctions(int last, int boundary)
{
    ClockLast = 0;
    if (last < 1 || last >= kPointCount)
        return;
    const double c = CycleTime();
    PointClock[0] = 0;
    bool any = false;
    for (int i = 1; i <= last; ++i) {
        PointClock[i] = PointClock[i - 1] + std::max(PointSpan[i], 0.0);
        if (JunctionShare[i] > 0)
            any = true;
    }
    ClockLast = last;
    if (!any)
        return;
    // The measured change at an output step: every speed change at a
    // junction counts with 1 - |t - s| / cycle around the step's end s, and
    // with shares of half the time on each side, evenly spaced junctions
    // give exactly a cycle's share wherever the steps fall. The sum is
    // largest where s, s - cycle or s + cycle meets a junction.
    const double edge = boundary >= 0 && boundary <= last ? PointClock[boundary] : 0.0;
    auto check = [&](double s) {
        double fixed = 0, budget = c;
        const double total = SharesAround(s, last, &fixed, &budget);
        if (boundary >= 0 && std::fabs(s - edge) < c)
            budget *= kBoundaryShare;
        if (!(total > budget * (1 + 1e-9)))
            return;
        const double own = total - fixed;
        if (!(own > 0))
            return;
        // Junctions passed already cannot change; the ones ahead give up at
        // most half their share to them (a window the passed ones fill
        // alone comes from a chunk planned on other pieces, and is not worth
        // a stop).
        const double factor = std::max(kLeastShare, (budget - fixed) / own);
        const int from = static_cast<int>(std::lower_bound(PointClock, PointClock + last + 1, s - c) - PointClock);
        for (int i = std::max(from, 1); i <= last && PointClock[i] < s + c; ++i)
            if (JunctionShare[i] > 0 && std::fabs(PointClock[i] - s) < c)
                JunctionShare[i] *= factor;
    };
    for (int h = 0; h < HistoryUsed; ++h) {
        check(HistoryTime[h]);
        check(HistoryTime[h] + c);
    }
    for (int i = 0; i <= last; ++i) {
        if (!(JunctionShare[i] > 0))
            continue;
        check(PointClock[i] - c);
        check(PointClock[i]);
        check(PointClock[i] + c);
    }
    // The lowered shares bound the speeds (zero-length segments just before
    // a junction share its bound).
    for (int m = 1; m <= last; ++m) {
        if (!(JunctionShare[m] > 0) || !(JunctionRate[m] > 0))
            continue;
        const double u = JunctionShare[m] * JunctionRate[m];
        int i = m;
        while (i > 0 && PointLength[i] < kEps) {
            PointVelocity[i] = std::min(PointVelocity[i], u);
            --i;
        }
        PointVelocity[i] = std::min(PointVelocity[i], u);
    }
}

void MotorInterpolator::KeepJunctionHistory(int k)
{
    const double c = CycleTime();
    double time[kHistoryCount], share[kHistoryCount];
    int n = 0;
    double t = 0;
    // Point k's own junction is counted again with the next chunk's first
    // segment.
    int i = k;
    for (;;) {
        if (i < k && JunctionShare[i] > 0 && (i > 0 || PointVelocity[0] > kEps) && n < kHistoryCount) {
            time[n] = -t;
            share[n] = JunctionShare[i];
            ++n;
        }
        if (i == 0)
            break;
        t += std::max(PointSpan[i], 0.0);
        if (t >= 2 * c)
            break;
        --i;
    }
    if (i == 0)
        for (int h = 0; h < HistoryUsed && n < kHistoryCount; ++h)
            if (HistoryTime[h] - t > -2 * c) {
                time[n] = HistoryTime[h] - t;
                share[n] = HistoryShare[h];
                ++n;
            }
    for (int h = 0; h < n; ++h) {
        HistoryTime[h] = time[h];
        HistoryShare[h] = share[h];
    }
    HistoryUsed = n;
}

void MotorInterpolator::CalcEndVelocity()
{
    int k = CurrentIndex;
    if (k < 0 || k >= kPointCount)
        return;
    // A plan that goes on keeps its nominal speed at the end of a chunk that
    // is output whole (the list was full); a chunk with points after its
    // final one (the lookahead of the next plan) brakes to rest at the last
    // of them, so that the motion it outputs can still stop within the path
    // analysed after it at the motors' limits.
    if (Status == 3 && FinalIndex >= k) {
        int i = k;
        if (PointLength[k] < kEps && k > 0) {
            i = k - 1;
            while (i > 0 && PointLength[i] < kEps)
                --i;
        }
        if (PointTime[i] > kEps)
            for (int n = i; n <= k; ++n)
                PointVelocity[n] = PointLength[i] / PointTime[i];
    } else if (Status != 4 && Status != 5) {
        PointVelocity[k] = 0;
        // A last segment that starts at rest as well is split, so that it
        // accelerates and brakes instead of jumping to its end.
        if (k >= 1 && PointLength[k] > kEps && PointVelocity[k - 1] < kEps) {
            CheckZeroVelocity(k);
            k = CurrentIndex;
        }
    }
    if (RampToRest)
        std::copy(PointVelocity, PointVelocity + k + 1, RampVelocity);
    ShareJunctions(k, -1);
    BrakeBackward(k);
    FollowStart(k);
    FollowRamp(k);
    // A chunk whose output ends at FinalIndex with points after it stops
    // there moving, and the next chunk goes on from there with the rest of
    // the output step as its first piece. Where the stage's own timing has
    // shifted the output steps against the plan's pieces, that piece differs
    // from the one planned after FinalIndex here: the junctions around it
    // then keep room for a cycle split anywhere.
    if (FinalIndex >= 1 && FinalIndex < k && Status != 4 && Status != 5 && !NextPieceKept(FinalIndex, k)) {
        ShareJunctions(k, FinalIndex);
        BrakeBackward(k);
        FollowStart(k);
        FollowRamp(k);
    }
}

void MotorInterpolator::BrakeBackward(int k)
{
    for (int i = k - 1; i >= 1; --i) {
        if (PointTime[i + 1] <= kEps) {
            PointVelocity[i] = PointVelocity[i + 1];
            continue;
        }
        // The jumps around the segment at the speeds planned so far (the
        // ones at and before point i only fall).
        double load[9];
        JumpLoad(i + 1, load);
        for (int j = 0; j < 9; ++j) {
            const double d = PointPosition[i + 1][j] - PointPosition[i][j];
            const double c = PointDirection[i + 1][j];
            if (std::fabs(d) <= kEps || std::fabs(c) <= kEps)
                continue;
            // The highest signed motor speed from which the motor still
            // reaches its end speed w over d, within its speed limit.
            const double w = PointVelocity[i + 1] * c;
            const double limit = LimitOf(gSettings.motorMaxDeceleration[j]);
            const double dec = limit > 0 ? RoomBeside(limit, load[j]) : 0.0;
            const double maxSpeed = LimitOf(gSettings.motorMaxSpeed[j]);
            double s;
            if (dec > 0) {
                const double x = 2 * dec * d + w * std::fabs(w);
                s = x >= 0 ? std::sqrt(x) : -std::sqrt(-x);
            } else if (maxSpeed > 0) {
                s = d > 0 ? maxSpeed : -maxSpeed;
            } else {
                continue; // neither limit: no bound from this motor
            }
            if (maxSpeed > 0 && std::fabs(s) > maxSpeed)
                s = s > 0 ? maxSpeed : -maxSpeed;
            PointVelocity[i] = std::min(PointVelocity[i], std::max(s / c, 0.0));
        }
        // Along the path the plan's deceleration limit holds as well.
        const double path = ScaledPathLimit(gSettings.motionMaxDeceleration, PointScale[i + 1]);
        if (path > 0 && PointLength[i + 1] > kEps)
            PointVelocity[i] = std::min(
                PointVelocity[i], std::sqrt(PointVelocity[i + 1] * PointVelocity[i + 1] + 2 * path * PointLength[i + 1]));
    }
}

void MotorInterpolator::FollowStart(int k)
{
    // The chunk starts at the speed the motion has. Where the bounds above
    // ask it to slow down faster than its deceleration limits allow (a
    // junction bound depends on how the plan's pieces fall around the
    // junction, and the previous chunk saw it in other pieces), the speeds
    // follow the fastest allowed deceleration instead until they meet the
    // planned speeds again, as long as that happens before a point planned
    // at rest (a rest point is never passed moving).
    for (int pass = 0; pass < 2; ++pass) {
        double v = PointVelocity[0];
        bool meets = false;
        for (int i = 1; i <= k && v > kEps; ++i) {
            if (PointVelocity[i] < kEps)
                break;
            double floor = v;
            if (PointLength[i] > kEps) {
                const double d = SegmentDecelerationLimit(i);
                if (!(d > kEps))
                    break;
                const double x = v * v - 2 * d * PointLength[i];
                floor = x > 0 ? std::sqrt(x) : 0.0;
                const double cap = PathBound(gSettings.motorMaxSpeed, PointDirection[i], kAccelerationCap);
                if (floor > cap)
                    floor = cap;
            }
            if (PointVelocity[i] >= floor) {
                meets = true;
                break;
            }
            if (pass == 1)
                PointVelocity[i] = floor;
            v = floor;
        }
        if (!meets)
            break;
    }
}

void MotorInterpolator::FollowRamp(int k)
{
    // The ramp was planned at the path's deceleration limit. The junctions'
    // shares around point 0 (the ones passed already keep theirs) and the
    // backward pass, which keeps part of the motors' deceleration back for
    // the changes of direction of a curve, can leave its first points below
    // the speed the motion has: the motion would drop at once. There
    // the speeds follow the fastest allowed deceleration instead (as the ramp
    // itself does), until they meet the backward pass's speeds; they never
    // go above the ramp, which ends at rest where the stop lies.
    if (!RampToRest)
        return;
    double v = PointVelocity[0];
    for (int i = 1; i <= k && v > kEps; ++i) {
        double floor = v;
        if (PointLength[i] > kEps) {
            const double d = SegmentDecelerationLimit(i);
            const double x = d > kEps ? v * v - 2 * d * PointLength[i] : v * v;
            floor = x > 0 ? std::sqrt(x) : 0.0;
            const double cap = PathBound(gSettings.motorMaxSpeed, PointDirection[i], kAccelerationCap);
            if (floor > cap)
                floor = cap;
        }
        if (PointVelocity[i] >= floor)
            break;
        PointVelocity[i] = std::min(floor, RampVelocity[i]);
        v = PointVelocity[i];
    }
}

bool MotorInterpolator::NextPieceKept(int b, int k) const
{
    const double c = CycleTime();
    // The piece the plan has after point b.
    int n = b + 1;
    while (n <= k && PointLength[n] <= kEps && PointSpan[n] <= kEps)
        ++n;
    if (n > k)
        return true;
    const double planned = PointSpan[n];
    // The stage's time up to point b, segment by segment as it will step
    // them (a rest inside the chunk restarts the output steps: not known).
    double v = Velocity, t = 0;
    for (int i = 1; i <= b; ++i) {
        const double length = PointLength[i];
        if (length <= kEps) {
            if (PointTime[i] > kEps)
                return false;
            continue;
        }
        if (PointVelocity[i] < kEps && i < b)
            return false;
        double vEnd = PointVelocity[i];
        const double aMax = SegmentAccelerationLimit(i);
        if (aMax > kEps)
            vEnd = std::min(vEnd, std::sqrt(2 * aMax * length + v * v));
        double d = PointTime[i];
        const double avg = (v + vEnd) / 2;
        if (avg >= kEps) {
            const double tn = 2 * length / (v + vEnd);
            if (tn <= 10 * d || avg >= 0.01)
                d = tn;
        }
        t += d;
        v = vEnd;
    }
    // The output step under way when the chunk starts ends IntervalTime
    // into it, the next ones a cycle apart; the rest of the step at point b
    // is the next chunk's first piece.
    const double start = IntervalTime > kEps ? IntervalTime : c;
    double rest = std::fmod(start - t, c);
    if (rest <= kEps)
        rest += c;
    return std::fabs(rest - planned) <= 1e-3 * c;
}

int MotorInterpolator::IncreaseInterpolationInterval()
{
    if (SegmentDuration - SegmentTime >= kEps)
        return 1;
    if (CurrentIndex < FinalIndex && CurrentIndex + 1 < kPointCount) {
        ++CurrentIndex;
        if (Status == 4 || Status == 5)
            CalculateIntervalTimePause();
        else
            CalculateIntervalTime();
        SegmentTime = 0;
        return 1;
    }
    return 0;
}

bool MotorInterpolator::StartSegment(int k, double& planned)
{
    if (k < 0 || k >= kPointCount)
        return false;
    planned = PointTime[k];
    if (PointLength[k] < kEps && PointTime[k] > kEps)
        planned = IntervalTime;
    SegmentDuration = planned;
    if (PointLength[k] <= kEps) {
        SegmentAcceleration = 0;
        return false;
    }
    return true;
}

void MotorInterpolator::TimeSegment(double v, double vEnd, double length, double planned)
{
    double t = planned;
    const double avg = (v + vEnd) / 2;
    if (avg >= kEps) {
        // Constant acceleration over the segment; a very slow segment whose
        // time would grow beyond ten times its plan keeps the plan.
        const double tn = 2 * length / (v + vEnd);
        if (tn <= 10 * t || avg >= 0.01)
            t = tn;
    }
    SegmentDuration = t;
    SegmentAcceleration = t > kEps ? (vEnd - v) / t : 0.0;
}

void MotorInterpolator::CalculateIntervalTime()
{
    const int k = CurrentIndex;
    double t = 0;
    if (!StartSegment(k, t))
        return;
    const double length = PointLength[k];
    const double v = Velocity;
    const double aMax = SegmentAccelerationLimit(k);
    if (aMax > kEps)
        PointVelocity[k] = std::min(PointVelocity[k], std::sqrt(2 * aMax * length + v * v));
    TimeSegment(v, PointVelocity[k], length, t);
}

void MotorInterpolator::CalculateIntervalTimePause()
{
    const int k = CurrentIndex;
    double t = 0;
    if (!StartSegment(k, t))
        return;
    const double length = PointLength[k];
    const double v = Velocity;
    const double dMax = SegmentDecelerationLimit(k);
    double d;
    if (k < FinalIndex && k + 1 < kPointCount && PointVelocity[k] > kEps) {
        // The deceleration the plan itself has between this segment and the next.
        const double tAvg = (PointTime[k] + PointTime[k + 1]) / 2;
        const double plan = tAvg > kEps ? (Rate(length, PointTime[k]) - Rate(PointLength[k + 1], PointTime[k + 1])) / tAvg
                                        : 0.0;
        d = plan <= kEps ? 0.0 : std::min(plan, dMax);
    } else {
        d = FinalIndex == 1 ? v * v / (2 * length) : dMax;
    }
    if (d <= kEps) {
        PointVelocity[k] = v;
    } else {
        const double x = v * v - 2 * d * length;
        const double s = x >= 0 ? std::sqrt(x) : -std::sqrt(-x);
        PointVelocity[k] = s > kEps ? std::min(PointVelocity[k], s) : 0.0;
    }
    const double vEnd = PointVelocity[k];
    TimeSegment(v, vEnd, length, t);
    if (vEnd < kEps)
        FinalIndex = k;
}

void MotorInterpolator::CalculateIntervalTimeBacklash()
{
    TakeUpActive = true;
    const int k = CurrentIndex;
    if (SegmentAcceleration <= kEps || k < 0 || k + 1 >= kPointCount) {
        FinalIndex = CurrentIndex;
        return;
    }
    double sum = 0;
    for (int j = 0; j < 9; ++j) {
        const double d = PointPosition[k][j] - CurrentPosition[j];
        sum += d * d;
    }
    PointLength[k] = std::sqrt(sum) + PointLength[k + 1];
    const double dMax = PathBound(gSettings.motorMaxDeceleration, PointDirection[k], kAccelerationCap);
    SegmentTime = 0;
    const double v = Velocity;
    const double length = PointLength[k];
    // Stop within what is left of the take-up, harder than the motors'
    // limit only when their limit would carry the motion past its end.
    const double d = (length > kEps && v * v - 2 * dMax * length >= 0) ? v * v / (2 * length) : dMax;
    SegmentAcceleration = -d;
    double s = 0;
    if (d > kEps && std::fabs(v) > kEps) {
        SegmentDuration = std::fabs(v) / d;
        s = v / 2 * std::fabs(v) / d;
    } else {
        SegmentDuration = 0;
    }
    PointVelocity[k] = 0;
    PointLength[k] = s;
    for (int j = 0; j < 9; ++j)
        PointPosition[k][j] = CurrentPosition[j] + s * PointDirection[k][j];
    FinalIndex = k;
}

int MotorInterpolator::Interpolate()
{
    const int k = CurrentIndex;
    if (k < 0 || k >= kPointCount)
        return 0;
    const double cycle = CycleTime();
    if (PointLength[k] <= kEps) {
        if (SegmentDuration > kEps) {
            SegmentTime = SegmentDuration;
            OutputTime += IntervalTime;
            IntervalTime = cycle;
            return 1;
        }
        return 0;
    }
    Acceleration = SegmentAcceleration;
    if (SegmentTime + IntervalTime < SegmentDuration) {
        SegmentTime += IntervalTime;
        AddPosition();
        OutputTime += IntervalTime;
        IntervalTime = cycle;
        return 1;
    }
    // The segment ends inside this step; the rest of the step carries over.
    const double step = IntervalTime;
    const double used = SegmentDuration - SegmentTime;
    SegmentTime = SegmentDuration;
    IntervalTime = used;
    AddPosition();
    IntervalTime = step - used;
    OutputTime += used;
    return 0;
}

void MotorInterpolator::AddPosition()
{
    const int k = CurrentIndex;
    if (k < 0 || k >= kPointCount)
        return;
    const double dt = IntervalTime, v = Velocity, a = Acceleration;
    if (std::fabs(SegmentDuration - SegmentTime) >= kEps) {
        for (int j = 0; j < 9; ++j) {
            const double c = PointDirection[k][j];
            const double p = MotorPosition[j] + dt * v * c + dt * (a / 2) * c * dt;
            MotorPosition[j] = CurrentPosition[j] = p;
        }
    } else {
        // The step ends at the point itself.
        for (int j = 0; j < 9; ++j) {
            CurrentPosition[j] = PointPosition[k][j];
            if (dt > kEps)
                MotorPosition[j] = PointPosition[k][j];
        }
    }
    Velocity += a * dt;
}

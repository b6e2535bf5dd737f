// MotorInterpolator: the point list, its life cycle and the analysis of new
// points. Speed planning and stepping are in MotorInterpolatorPlan.cpp,
// motor limits and software backlash in MotorInterpolatorLimits.cpp.

#include "motion/MotorInterpolator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kinematics/KinematicsBase.h"
#include "motion/PlannerApi.h"
#include "motion/MotorInterpolatorDetail.h"

using namespace MotorDetail;

namespace
{

// The source comes first, the reverse of memcpy's order.
void Copy9(const double* from, double* to)
{
    std::memcpy(to, from, 9 * sizeof(double));
}

void Zero9(double* v)
{
    std::memset(v, 0, 9 * sizeof(double));
}

} // namespace

MotorInterpolator::MotorInterpolator()
{
    Status = 2;
    CurrentRecord = nullptr;
    Zero9(CurrentPosition);
    Zero9(MotorPosition);
    Zero9(PrevDirection);
    Zero9(Direction);
    Velocity = Acceleration = SegmentAcceleration = 0;
    SegmentTime = SegmentDuration = IntervalTime = OutputTime = PointDuration = 0;
    PointPath = 0;
    PointSpanTime = 0;
    std::memset(PointScale, 0, sizeof PointScale);
    std::memset(PointSpan, 0, sizeof PointSpan);
    std::memset(JunctionShare, 0, sizeof JunctionShare);
    std::memset(JunctionRate, 0, sizeof JunctionRate);
    std::memset(PointClock, 0, sizeof PointClock);
    std::memset(PointTime, 0, sizeof PointTime);
    std::memset(PointVelocity, 0, sizeof PointVelocity);
    std::memset(PointRecord, 0, sizeof PointRecord);
    std::memset(PointPosition, 0, sizeof PointPosition);
    std::memset(PointDirection, 0, sizeof PointDirection);
    std::memset(PointLength, 0, sizeof PointLength);
    std::memset(PointAngles, 0, sizeof PointAngles);
    FirstRun = true;
    CurrentIndex = 0;
    FinalIndex = 0;
    // Slot -1 means no stop is set. NotAfterStop is then false for every point, so AnalyzeNewPoint
    // leaves FinalIndex where it is.
    StopSlot = RecordRef{-1, -1, 0};
    AxisBacklash = false;
    Zero9(BacklashWanted);
    Zero9(BacklashApplied);
    Zero9(BacklashDelta);
    Zero9(MotorOffset);
    BacklashPresent = false;
    std::fill(OutsideNeg, OutsideNeg + 9, false);
    std::fill(OutsidePos, OutsidePos + 9, false);
    TakeUpActive = false;
}

// Empties the list and forgets the motor position, so addInitialPoint has to run before
// AnalyzeNewPoint takes a point again. StopSlot, the backlash arrays and the outside-limit flags
// keep their values.
void MotorInterpolator::Init()
{
    Zero9(CurrentPosition);
    Zero9(MotorPosition);
    Zero9(PrevDirection);
    Zero9(Direction);
    std::memset(PointTime, 0, sizeof PointTime);
    std::memset(PointVelocity, 0, sizeof PointVelocity);
    for (RecordRef& r : PointRecord)
        r.slot = r.sub = 0;
    std::memset(PointPosition, 0, sizeof PointPosition);
    std::memset(PointDirection, 0, sizeof PointDirection);
    std::memset(PointLength, 0, sizeof PointLength);
    std::memset(PointAngles, 0, sizeof PointAngles);
    std::memset(PointScale, 0, sizeof PointScale);
    std::memset(PointSpan, 0, sizeof PointSpan);
    std::memset(JunctionShare, 0, sizeof JunctionShare);
    std::memset(JunctionRate, 0, sizeof JunctionRate);
    CurrentIndex = 0;
    FinalIndex = 0;
    SegmentTime = SegmentDuration = IntervalTime = OutputTime = PointDuration = 0;
    PointPath = 0;
    PointSpanTime = 0;
    HistoryUsed = 0;
    Velocity = Acceleration = 0;
    TakeUpActive = false;
    FirstRun = true;
    Status = 2;
    TakeUpIndex = -1;
}

// Unlike Init, this keeps the positions, directions and entry 0. With CurrentIndex at 1, the next
// analysed point forms a segment from entry 0, without a new addInitialPoint.
void MotorInterpolator::InitPause()
{
    FinalIndex = 0;
    CurrentIndex = 1;
    SegmentTime = SegmentDuration = IntervalTime = OutputTime = PointDuration = 0;
    Velocity = Acceleration = 0;
    FirstRun = true;
    Status = 2;
    TakeUpIndex = -1;
    HistoryUsed = 0;
}

// AnalyzeNewPoint needs at least kEntriesPerPointMax free entries, so it refuses a point while
// this still returns a smaller positive number.
int MotorInterpolator::GetRoom() const
{
    return std::max(0, kPointCount - std::max(CurrentIndex, 0));
}

// Walks back from the newest point until the summed spans reach the wanted span, and fails at the
// first junction met. With last 5, spans 0.2 (entry 5) and 0.3 (entry 4) and a wanted span of 0.4,
// it tests entries 4 and 3 and then returns true at 0.5. The newest point's own junction is not
// tested.
bool MotorInterpolator::NoJunctionsBefore(double span) const
{
    const int last = CurrentIndex - 1;
    if (last < 1 || last >= kPointCount)
        return false;
    double t = 0;
    for (int i = last - 1; i >= 0; --i) {
        if (JunctionShare[i] > 0)
            return false;
        t += std::max(PointSpan[i + 1], 0.0);
        if (t >= span)
            return true;
    }
    // Back at point 0: the junctions kept from the chunk before count too.
    return HistoryUsed == 0;
}

bool MotorInterpolator::testKinematics_forward(const double motors[9], double axes[9])
{
    return motors != nullptr && axes != nullptr && KinematicsForward(motors, axes);
}

bool MotorInterpolator::testKinematics_inverse(const double axes[9], double motors[9])
{
    return axes != nullptr && motors != nullptr && KinematicsInverse(axes, motors);
}

// Sub 0 is the ring record itself and sub n its extra item n - 1, so sub 3 reads DataEx(2). If the
// ring gives no record, CurrentRecord becomes null.
void MotorInterpolator::ResolveRecord(int slot, int sub)
{
    MotionCmd::Data* record = eng_Peek(slot);
    if (record != nullptr && sub > 0)
        record = record->DataEx(sub - 1);
    CurrentRecord = record;
}

// True for points up to and including the stop; within one slot the sub index decides.
bool MotorInterpolator::NotAfterStop(const RecordRef& point) const
{
    if (StopSlot.slot < 0)
        return false;
    int p = point.slot, s = StopSlot.slot;
    // Ring order starts at the oldest record the ring still holds, so a stop
    // reference past the ring's wrap still lies ahead of the points before it.
    const int n = eng_GetBufferSize();
    // Slots outside the ring are compared as they stand. Otherwise both become distances from the
    // oldest record: with 100 slots, base 90, point 95 and stop 5, they turn into 5 and 15, so the
    // point lies before the stop although 95 > 5. Adding n first keeps the remainder from going
    // negative.
    if (n > 0 && p >= 0 && p < n && s < n) {
        const int base = eng_GetFreeIdx();
        p = (p - base + n) % n;
        s = (s - base + n) % n;
    }
    return p < s || (p == s && point.sub <= StopSlot.sub);
}

void MotorInterpolator::CopyEntry(int from, int to)
{
    Copy9(PointPosition[from], PointPosition[to]);
    Copy9(PointAngles[from], PointAngles[to]);
    Copy9(PointDirection[from], PointDirection[to]);
    PointTime[to] = PointTime[from];
    PointLength[to] = PointLength[from];
    PointScale[to] = PointScale[from];
    PointSpan[to] = PointSpan[from];
    JunctionShare[to] = JunctionShare[from];
    JunctionRate[to] = JunctionRate[from];
    PointVelocity[to] = PointVelocity[from];
    PointRecord[to] = PointRecord[from];
}

// Starts a list at a known motor position, at rest and without direction. The position is already
// in motor units, so it is stored without kinematics or MotorOffset. A refused call changes
// nothing.
void MotorInterpolator::addInitialPoint(const double motorPos[9], const double angles[9], const int slotSub[2],
                                        int region)
{
    const int k = CurrentIndex;
    if (motorPos == nullptr || slotSub == nullptr || k < 0 || k > kPointCount - kEntriesPerPointMax)
        return;
    ResolveRecord(slotSub[0], slotSub[1]);
    for (int j = 0; j < 9; ++j)
        if (gSettings.motorBacklash[j] > kEps)
            BacklashPresent = true;
    // AnalyzeNewPoint adds this offset to every converted point. With type 2 and a wanted backlash
    // of 0.05, a motor position of 10 is stored as 9.95.
    for (int j = 0; j < 9; ++j)
        MotorOffset[j] = gSettings.motorBacklashType == 2 ? -BacklashWanted[j] : 0.0;
    PointRecord[k] = RecordRef{slotSub[0], slotSub[1], region};
    Copy9(motorPos, CurrentPosition);
    Copy9(motorPos, MotorPosition);
    Copy9(motorPos, PointPosition[k]);
    Zero9(PointDirection[k]);
    if (angles != nullptr)
        Copy9(angles, PointAngles[k]);
    else
        Zero9(PointAngles[k]);
    Zero9(PrevDirection);
    PointLength[k] = 0;
    PointSpan[k] = 0;
    JunctionShare[k] = JunctionRate[k] = 0;
    HistoryUsed = 0;
    CheckMotorLimits(k); // records which motors start beyond a limit
    PointVelocity[k] = 0;
    PointLength[k] = 0;
    const double cycle = CycleTime();
    SegmentTime = SegmentDuration = IntervalTime = PointDuration = OutputTime = cycle;
    Velocity = 0;
    Acceleration = 0;
    CurrentIndex = k + 1;
}

// Converts one axis point to motor space, appends it and plans its end velocity, allowing for
// backlash and limits. Entry k - 1 must already exist, from addInitialPoint or a reset.
// PointDuration, PointPath and PointSpanTime are inputs for this point and are reset once used, so
// they do not carry over to the next.
int MotorInterpolator::AnalyzeNewPoint(const double axisPos[9], const double angles[9], const int slotSub[2],
                                       int region)
{
    int k = CurrentIndex;
    // The margin is needed because one point can fill more than one entry: CheckZeroVelocity may
    // split a segment.
    if (axisPos == nullptr || slotSub == nullptr || k < 1 || k > kPointCount - kEntriesPerPointMax)
        return kPointRefused;
    const RecordRef ref{slotSub[0], slotSub[1], region};
    if (ref.slot != PointRecord[k - 1].slot || ref.sub != PointRecord[k - 1].sub)
        ResolveRecord(ref.slot, ref.sub);

    int result = kPointTaken;
    double motors[9];
    bool converted = testKinematics_inverse(axisPos, motors);
    // A NaN or infinite motor value counts as a failed conversion; stored, it would spread into
    // lengths, directions and velocities.
    for (int j = 0; converted && j < 9; ++j)
        converted = std::isfinite(motors[j]);

    if (!converted) {
        // A point without motor position cannot be run: the motion stops at
        // the previous point, as at a limit.
        PointDuration = CycleTime();
        PointPath = 0;
        PointSpanTime = 0;
        // Stepping back makes the previous point the stop. The shared ending below adds one again,
        // so with CurrentIndex 7 the stop is entry 6 and CurrentIndex ends at 7.
        --k;
        PointVelocity[k] = 0;
        StopSlot = PointRecord[k];
        CurrentIndex = k;
        result = kPointLimit;
    } else {
        for (int j = 0; j < 9; ++j)
            PointPosition[k][j] = motors[j] + MotorOffset[j];
        if (angles != nullptr)
            Copy9(angles, PointAngles[k]);
        else
            Zero9(PointAngles[k]);
        PointRecord[k] = ref;
        PointTime[k] = (PointDuration > 0 && std::isfinite(PointDuration)) ? PointDuration : 0.0;
        // Without a usable span the segment's time stands in for it.
        PointSpan[k] = (PointSpanTime > 0 && std::isfinite(PointSpanTime)) ? PointSpanTime : PointTime[k];
        JunctionShare[k] = JunctionRate[k] = 0;
        PointDuration = CycleTime();
        PointSpanTime = 0;
        const double path = (PointPath > kEps && std::isfinite(PointPath)) ? PointPath : 0.0;
        PointPath = 0;

        // Has to follow the storing of the position, which it reads, and precede the scale, which
        // divides the length it computes.
        CalculateDir();
        // Motor length per unit of path: 20 motor units over a path of 10 give 2. Zero marks a
        // point without a usable path.
        PointScale[k] = path > 0 ? PointLength[k] / path : 0.0;
        UnfinishedBacklash();
        if (TakeUpActive) {
            // The entry is overwritten by the next point.
            if (CurrentIndex > 2)
                CheckZeroVelocity(CurrentIndex - 2);
            return kPointTaken;
        }

        const int type = gSettings.motorBacklashType;
        // Here no motor backlash has to be taken up, so only limits and directions shape the
        // point.
        if (type == 0 || !BacklashPresent || AxisBacklash) {
            bool dropped = false;
            result = CheckLimitsAt(k, dropped);
            // CheckDir comes first because it may replace PrevDirection and Direction for this
            // segment, and UpdateDir last because it overwrites PrevDirection with the new
            // direction.
            if (result == 0) {
                CheckDir();
                CalcEndVelocityForward(k);
                UpdateDir(k);
            } else {
                // A dropped entry is given up and the one before it becomes the stop; otherwise
                // entry k stays in the list and is the stop itself. Either way the motion ends
                // there with velocity 0.
                if (dropped) {
                    --k;
                    CurrentIndex = k;
                } else {
                    CalcEndVelocityForward(k);
                    UpdateDir(k);
                }
                PointVelocity[k] = 0;
                StopSlot = PointRecord[k];
            }
        } else {
            CalcBacklashArray();
            const bool changed = CalcDeltaBacklash();
            k = CurrentIndex;
            if (changed && type == 2) {
                AddBacklash();
                result = CheckMotorLimitsBacklash();
            } else if (changed) {
                // The controller takes the backlash up at rest before the segment.
                PointVelocity[k - 1] = 0;
                PointVelocity[k] = Rate(PointLength[k], PointTime[k]);
                UpdateDir(k);
                result = CheckMotorLimitsBacklash();
            } else {
                CheckDir();
                CalcEndVelocityForward(k);
                UpdateDir(k);
                bool dropped = false;
                result = CheckLimitsAt(k, dropped);
                if (result != 0) {
                    if (dropped)
                        CurrentIndex = k - 1;
                    StopSlot = PointRecord[CurrentIndex];
                }
            }
        }
    }

    k = CurrentIndex;
    // FinalIndex advances only over points up to the stop. When a limit has just set StopSlot to
    // this entry's record, the equal case in NotAfterStop still lets it through.
    if (NotAfterStop(PointRecord[k]))
        FinalIndex = k;
    CurrentIndex = k + 1;
    // The check runs one segment behind the newest, because the arrival of a point can still set
    // the end velocity of the one before it to 0.
    if (CurrentIndex > 2)
        CheckZeroVelocity(CurrentIndex - 2);
    return result;
}

// Starts a new chunk in which the point reached becomes entry 0. CurrentIndex is read here as that
// point, not as the next free entry that AnalyzeNewPoint leaves in it.
void MotorInterpolator::ReSet()
{
    const int k = CurrentIndex;
    if (k < 0 || k >= kPointCount)
        return;
    // Must run before entry 0 is overwritten and its junction values are cleared.
    KeepJunctionHistory(k);
    Copy9(PointPosition[k], PointPosition[0]);
    Copy9(PointAngles[k], PointAngles[0]);
    Copy9(PointDirection[k], PointDirection[0]);
    PointRecord[0] = PointRecord[k];
    PointLength[0] = PointLength[k];
    PointSpan[0] = PointSpan[k];
    JunctionShare[0] = JunctionRate[0] = 0;
    // Carrying the present velocity over lets the new chunk begin in motion instead of from rest.
    PointVelocity[0] = Velocity;
    PointTime[0] = 0;
    UpdateDir(k);
    ResolveRecord(PointRecord[0].slot, PointRecord[0].sub);
    FinalIndex = 0;
    CurrentIndex = 1;
    FirstRun = true;
    TakeUpIndex = -1;
}

// Differs from ReSet in taking the motors' CurrentPosition as entry 0, so the next segment is
// measured from where they stand rather than from the listed point. The junction history is
// dropped instead of kept.
void MotorInterpolator::ReSetPause()
{
    const int k = CurrentIndex;
    if (k < 0 || k >= kPointCount)
        return;
    Copy9(CurrentPosition, PointPosition[0]);
    Copy9(PointAngles[k], PointAngles[0]);
    PointRecord[0] = PointRecord[k];
    PointLength[0] = PointLength[k];
    PointSpan[0] = PointSpan[k];
    JunctionShare[0] = JunctionRate[0] = 0;
    HistoryUsed = 0;
    PointVelocity[0] = Velocity;
    PointTime[0] = 0;
    UpdateDir(k);
    FinalIndex = 0;
    CurrentIndex = 1;
    FirstRun = true;
    TakeUpIndex = -1;
}

// Length is the root of the squared sum over all nine motors, and the direction is the unit vector
// along it: differences of 3 and 4 give length 5 and direction 0.6, 0.8. A segment no longer than
// kEps gets a zero direction, which avoids dividing by zero.
void MotorInterpolator::CalculateDir()
{
    const int k = CurrentIndex;
    if (k < 1 || k >= kPointCount)
        return;
    double delta[9];
    double sum = 0;
    for (int j = 0; j < 9; ++j) {
        delta[j] = PointPosition[k][j] - PointPosition[k - 1][j];
        sum += delta[j] * delta[j];
    }
    const double length = std::sqrt(sum);
    PointLength[k] = length;
    for (int j = 0; j < 9; ++j) {
        const double c = length > kEps ? delta[j] / length : 0.0;
        PointDirection[k][j] = c;
        Direction[j] = c;
    }
}

// A segment without length leaves PrevDirection alone, so a point without motion does not erase
// the last real direction.
void MotorInterpolator::UpdateDir(int index)
{
    if (index >= 0 && index < kPointCount && PointLength[index] > kEps)
        Copy9(PointDirection[index], PrevDirection);
}

// Looks for a middle segment, k - 1, that points away from both its neighbours, and replans its
// end velocity with the mean of their directions. It changes the velocities of earlier entries, so
// the caller runs it before planning point k.
void MotorInterpolator::CheckDir()
{
    const int k = CurrentIndex;
    // Entry k - 2 must be a segment with a start point of its own, hence at least 3.
    if (k < 3 || k >= kPointCount || PointLength[k - 1] <= kEps)
        return;
    const double* a = PointDirection[k - 2];
    const double* m = PointDirection[k - 1];
    const double* b = PointDirection[k];
    // Motor 0 decides the starting verdict; every other moving motor that
    // stays near a neighbour's direction vetoes it.
    bool kink;
    {
        // With neighbours at 0.6 and 0.7 the tolerance is about 0.1: a middle value of 0.65 is
        // near both and no kink, while -0.5 is far from both and is one.
        const double tol = std::fabs(b[0] - a[0]) + kEps;
        kink = std::fabs(m[0]) <= kEps ||
               (std::fabs(m[0] - a[0]) >= tol && std::fabs(m[0] - b[0]) >= tol);
    }
    for (int j = 1; j < 9; ++j) {
        const double tol = std::fabs(b[j] - a[j]) + kEps;
        if (std::fabs(m[j]) > kEps && (std::fabs(m[j] - a[j]) < tol || std::fabs(m[j] - b[j]) < tol))
            kink = false;
    }
    if (!kink)
        return;
    // The mean stands in for the middle segment's own direction while k - 1 is replanned. It is
    // not scaled back to unit length: (1, 0) and (0, 1) give (0.5, 0.5).
    Copy9(a, PrevDirection);
    for (int j = 0; j < 9; ++j)
        Direction[j] = (a[j] + b[j]) / 2;
    if (PointTime[k - 2] > kEps)
        PointVelocity[k - 2] = PointLength[k - 2] / PointTime[k - 2];
    CalcEndVelocityForward(k - 1);
    // Moves both members on one segment, so the caller's planning of point k goes from the mean
    // direction to b.
    Copy9(Direction, PrevDirection);
    Copy9(b, Direction);
}

// A segment that has length but starts and ends at zero velocity would give no speed to move with,
// so it is split at its middle and the new point gets a velocity. Length 10 in time 2 becomes two
// halves of 5 in 1, with the middle at Rate(5, 1).
void MotorInterpolator::CheckZeroVelocity(int index)
{
    const int top = CurrentIndex;
    if (index < 1 || index > top || top + 1 >= kPointCount)
        return;
    // Written as a negated whole so that a NaN in a length or velocity also leaves the list
    // unchanged.
    if (!(PointLength[index] > kEps && PointVelocity[index] < kEps && PointVelocity[index - 1] < kEps))
        return;
    // Runs from the top down so that no entry is overwritten before it has been copied. Entry
    // index keeps its old contents, so its direction and record remain right for the first half.
    for (int i = top; i >= index; --i)
        CopyEntry(i, i + 1);
    // After the shift, entry index + 1 holds the original end point.
    for (int j = 0; j < 9; ++j)
        PointPosition[index][j] = (PointPosition[index - 1][j] + PointPosition[index + 1][j]) / 2;
    Copy9(PointAngles[index - 1], PointAngles[index]);
    const double halfLength = PointLength[index + 1] / 2;
    const double halfTime = PointTime[index + 1] / 2;
    PointLength[index] = PointLength[index + 1] = halfLength;
    PointScale[index] = PointScale[index + 1];
    PointTime[index] = PointTime[index + 1] = halfTime;
    PointSpan[index] = PointSpan[index + 1] = PointSpan[index + 1] / 2;
    // The middle point is no junction: both halves run one way.
    JunctionShare[index] = JunctionRate[index] = 0;
    PointVelocity[index] = Rate(halfLength, halfTime);
    CurrentIndex = top + 1;
    // Indices into the moved entries move with them.
    if (FinalIndex >= index && FinalIndex <= top)
        ++FinalIndex;
    // An unset TakeUpIndex of -1 stays unset, since index is at least 1.
    if (TakeUpIndex >= index)
        ++TakeUpIndex;
}

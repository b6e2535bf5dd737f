// The second planner's record intake, lookahead analysis and the backward
// planning walk that fills each move's region bounds, region velocity limits
// and region end velocities.
//
// Lookahead. The stage only outputs points up to its StopSlot, one plan
// behind a plan that continues at speed. A continuing plan is made once the
// path analysed beyond the last one covers the braking distance from the
// fastest speed the motion may have there, so that every point the stage
// outputs has that much analysed path after it.

#include "motion/Interpolator_v2.h"

#include <algorithm>
#include <cmath>

#include "motion/ArcPlane.h"
#include "motion/PlannerApi.h"
#include "motion/MotorInterpolatorDetail.h"
#include "motion/PlannerGroups.h"
#include "settings/SettingsStruct.h"

using MotorDetail::LimitOf;

namespace
{
bool IsFeedMove(const MotionCmd::Data* r)
{
    return r->type == MotionCmd::MoveLine || r->type == MotionCmd::MoveArc;
}

// The programmed path speed of a move with the override, within the path
// speed limit.
double ProgrammedSpeed(const MotionCmd::Data* r, double override)
{
    double f = r->GetSpeed();
    if (!(f > 0) || !std::isfinite(f))
        return 0.0;
    if (IsFeedMove(r))
        f *= override;
    const double cap = LimitOf(gSettings.motionMaxSpeed);
    return cap > 0 && f > cap ? cap : f;
}

// The path's limit, or without one the smallest of the axis limits among
// the axes a move moves.
double PathLimit(const double* axisLimits, double pathLimit, const MotionCmd::Data* r)
{
    const double path = LimitOf(pathLimit);
    if (path > 0 || r == nullptr || !r->IsMove())
        return path;
    const MotionCmd::MovePayload& m = r->move;
    constexpr double kDir = 1e-9;
    bool moves[9];
    for (int k = 0; k < 9; ++k)
        moves[k] = std::fabs(m.segment.dirStart.axis[k]) > kDir || std::fabs(m.segment.dirEnd.axis[k]) > kDir;
    if (r->type == MotionCmd::MoveArc) {
        int a0, a1, a2;
        ArcPlane::Axes(m.plane, &a0, &a1, &a2);
        moves[a0] = moves[a1] = true;
    }
    for (const BlendSegment* b : {&m.blendStart, &m.blendEnd}) {
        for (int g = 0; g < 3; ++g) {
            if (!(b->length[g] > 0))
                continue;
            for (int k = 3 * g; k < 3 * g + 3; ++k) {
                // An arc moves every axis of its group but the one along its
                // normal; a straight lead-in the axes of its direction.
                if (b->arcRadius[g] > 0)
                    moves[k] = moves[k] || std::fabs(b->arcNormal.axis[k]) < 1 - kDir;
                else
                    moves[k] = moves[k] || std::fabs(b->dir.axis[k]) > kDir;
            }
        }
    }
    double limit = 0;
    for (int k = 0; k < 9; ++k) {
        const double l = LimitOf(axisLimits[k]);
        if (moves[k] && l > 0 && (limit == 0 || l < limit))
            limit = l;
    }
    return limit;
}

// A line without blends at no corner to the next move, or a record without
// motion that the motion passes: the stage finds no junction along them.
bool StraightRecord(const MotionCmd::Data* r)
{
    if (!r->IsMove())
        return !r->IsSpeedZero();
    if ((r->type != MotionCmd::MoveLine && r->type != MotionCmd::MoveTraverse) || r->IsSpeedZero())
        return false;
    constexpr double kCornerAngle = 1e-6;
    const MotionCmd::MovePayload& m = r->move;
    const double* a = r->GetAngleToNext();
    for (int g = 0; g < 3; ++g)
        if (a[g] > kCornerAngle || m.blendStart.length[g] > 0 || m.blendEnd.length[g] > 0)
            return false;
    return true;
}

// Whether the corner after a move is too sharp to pass moving.
bool SharpCorner(const MotionCmd::Data* r)
{
    const double* a = r->GetAngleToNext();
    for (int g = 0; g < 3; ++g)
        if (a[g] > gSettings.motionJoinAngle[g] + 0.001)
            return true;
    return false;
}
} // namespace

double Interpolator_v2::PathAcceleration(const MotionCmd::Data* record)
{
    return PathLimit(gSettings.motorMaxAcceleration, gSettings.motionMaxAcceleration, record);
}

double Interpolator_v2::PathDeceleration(const MotionCmd::Data* record)
{
    return PathLimit(gSettings.motorMaxDeceleration, gSettings.motionMaxDeceleration, record);
}

// ---------------------------------------------------------------- intake

void Interpolator_v2::ReadNewPoint()
{
    NewPoint = eng_Read();
    if (NewPoint == nullptr) {
        State = InterpErrConnection;
        return;
    }
    // A step's pause read again after a stop, now stopping, between lines
    // blended when it was read before.
    if (NewPoint->IsStepPause() && NewPoint->IsSpeedZero())
    {
        Interpolator_v1::SharpenStepStop(NewPoint->auxIndex, PlannedUntil.slot);
        RampPathValid = false;
    }
    limitReached = false;
    limitIndex = NewPoint->auxIndex;
    limitPieceCount = 0;
    CheckMotionLimits(NewPoint, 0);
    AnalyzeEnd = Backlash::Analyze(NewPoint);

    const double speed = NewPoint->GetSpeed();
    if (NewPoint->GetLengthMax() > kEps && !(speed >= kEps)) {
        // A move that cannot move: rest at the last analysed record, then
        // report it.
        StopTarget = Cursor;
        Pending = 8;
        if (StopTarget == PlannedUntil) {
            State = InterpErrZeroSpeed;
            return;
        }
        Motor.StopSlot = MotorInterpolator::RecordRef{StopTarget.slot, StopTarget.sub, 0};
        CalcSpeed(PlannedUntil, StopTarget);
        return;
    }

    if (limitReached) {
        // The record was cut at a limit: the machine comes to rest at the
        // end of the record at the limit slot.
        MotionCmd::Data* r = eng_Peek(limitIndex);
        if (r == nullptr) {
            State = InterpErrConnection;
            return;
        }
        const int sub = r->DataExCount();
        MotionCmd::Data* last = sub > 0 ? r->DataEx(sub - 1) : r;
        if (last == nullptr) {
            State = InterpErrConnection;
            return;
        }
        limitPieceCount = sub;
        NewPoint = last;
        if (last->IsMove())
            last->move.speedZero = 1;
        StopTarget = RecordPos{limitIndex, sub};
        Motor.StopSlot = MotorInterpolator::RecordRef{limitIndex, sub, 0};
        Pending = 7;
        if (StopTarget == PlannedUntil)
            State = InterpErrLimit;
        else
            CalcSpeed(PlannedUntil, StopTarget);
        return;
    }
    CheckEndPoint();
}

void Interpolator_v2::CheckEndPoint()
{
    MotionCmd::Data* r = NewPoint;
    if (r == nullptr || !(r->type == MotionCmd::End || r->IsSpeedZero()))
        return;
    // The early plans' path goes on over the records the analysis passes
    // here (the few the blending still held), so that the plan of the end
    // finds it without a walk over the window.
    if (RampPathValid && RampPathTo == Cursor.slot) {
        for (int slot = NextSlot(Cursor.slot);; slot = NextSlot(slot)) {
            const MotionCmd::Data* p = eng_Peek(slot);
            if (p == nullptr || p->DataExCount() > 0) {
                RampPathValid = false;
                break;
            }
            double d[3];
            RampDistance(p, d);
            for (int g = 0; g < 3; ++g)
                RampPath[g] += d[g];
            RampPathTo = slot;
            if (slot == r->auxIndex)
                break;
        }
    }
    Cursor = RecordPos{r->auxIndex, 0};
    CursorCount = r->DataExCount();
    AnalyzeEnd = r->auxIndex;
    Analyze();
}

void Interpolator_v2::RampDistance(const MotionCmd::Data* r, double d[3]) const
{
    CalcTotalDistance(r, d);
    for (int g = 0; g < 3; ++g)
        d[g] = std::max(0.0, d[g]);
}

bool Interpolator_v2::RampPlan(int maxRecords)
{
    const int n = RingSize();
    const int threshold = std::max(gSettings.readAhead / 2, 64);
    // A window of more than eight times the records between two plans
    // (pieces far shorter than the path of a cycle) is planned and handed to
    // the stage only up to the records committed, so that each plan's work
    // stays in proportion to the records read and committed since the last
    // one (not the window, a braking distance of pieces) and it plans often
    // enough to stay within half the ring; a shorter one is planned whole
    // (its stage output ends at the committed move) once a quarter of its
    // records came since the last plan.
    const int window = ((Cursor.slot - PlannedUntil.slot) % n + n) % n;
    const bool committedOnly = maxRecords > 0 || window >= 8 * threshold;
    if ((maxRecords <= 0 && (RampCount < threshold || (!committedOnly && RampRead < window / 4))) || Cursor.sub != 0 ||
        PlannedUntil.sub != 0 || !SlotHeld(PlannedUntil.slot))
        return false;
    // The path from the start of the record the motion stands on up to the
    // cursor, per group: kept from the last plan (less the path the motion
    // has run since) and the records read after it, else walked; pieces of
    // their own (a cut at a limit, a take-up) are no plain path.
    if (RampPathValid && RampPathFrom != PlannedUntil.slot && PlannedUntil.slot == RampCommitFrom) {
        for (int g = 0; g < 3; ++g)
            RampPath[g] = std::max(0.0, RampPath[g] - RampCommitPath[g]);
        RampPathFrom = RampCommitFrom;
    }
    RampCommitFrom = -1;
    if (!RampPathValid || RampPathFrom != PlannedUntil.slot || RampPathTo != Cursor.slot) {
        RampPathValid = false;
        double sum[3] = {0, 0, 0};
        for (int k = 0, slot = PlannedUntil.slot; k <= window; ++k, slot = NextSlot(slot)) {
            const MotionCmd::Data* r = eng_Peek(slot);
            if (r == nullptr || r->DataExCount() > 0)
                return false;
            double d[3];
            RampDistance(r, d);
            for (int g = 0; g < 3; ++g)
                sum[g] += d[g];
        }
        LongestWalk = std::max(LongestWalk, window + 1);
        std::copy(sum, sum + 3, RampPath);
        RampPathFrom = PlannedUntil.slot;
        RampPathTo = Cursor.slot;
        RampPathValid = true;
    }
    const double* L = RampPath;
    // Per group the bound on the path before a committed end: passed at
    // most at sqrt(v^2 + 2 A x) after x, the motion stops within v'^2 / 2D
    // (D the least deceleration of any limit, A the largest acceleration),
    // or within the braking distance from the path speed limit.
    const double v0 = std::fabs(Velocity);
    const double vmax = LimitOf(gSettings.motionMaxSpeed);
    double y[3];
    for (int g = 0; g < 3; ++g) {
        y[g] = HUGE_VAL;
        if (!(L[g] > 0))
            continue;
        double D = LimitOf(gSettings.motionMaxDeceleration);
        double axisA = 0;
        bool axesLimited = true;
        for (int k = 3 * g; k < 3 * g + 3; ++k) {
            const double dk = LimitOf(gSettings.motorMaxDeceleration[k]);
            if (dk > 0 && (D == 0 || dk < D))
                D = dk;
            const double ak = LimitOf(gSettings.motorMaxAcceleration[k]);
            if (ak > 0)
                axisA = std::max(axisA, ak);
            else
                axesLimited = false;
        }
        const double pathA = LimitOf(gSettings.motionMaxAcceleration);
        const double A = pathA > 0 ? pathA : axesLimited ? axisA : 0.0;
        if (!(A > 0) || !(D > 0))
            return false;
        y[g] = (2 * D * L[g] - v0 * v0) / (2 * (A + D));
        if (vmax > 0)
            y[g] = std::max(y[g], L[g] - vmax * vmax / (2 * D));
    }
    // Forward from the motion to the last move within the bounds, before
    // the last record analysed: the work is the records committed.
    int best = -1;
    double cum[3] = {0, 0, 0}, before[3] = {0, 0, 0}, beforeBest[3] = {0, 0, 0};
    for (int k = 0, slot = PlannedUntil.slot; k < window && (maxRecords <= 0 || k <= maxRecords);
         ++k, slot = NextSlot(slot)) {
        const MotionCmd::Data* r = eng_Peek(slot);
        if (r == nullptr) {
            State = InterpErrConnection;
            return false;
        }
        double d[3];
        RampDistance(r, d);
        bool within = true;
        for (int g = 0; g < 3; ++g) {
            before[g] = cum[g];
            cum[g] += d[g];
            within = within && cum[g] <= y[g];
        }
        if (!within)
            break;
        if (k > 0 && IsMove(r) && r->GetLengthMax() > kEps && !r->IsSpeedZero()) {
            best = slot;
            std::copy(before, before + 3, beforeBest);
        }
    }
    if (best < 0) {
        RampCount = threshold - 64;
        return false;
    }
    // The plan ends open at the committed move (or at the cursor): the
    // stage outputs it up to that move, and the next plan goes on from there
    // with the path after it.
    StopTarget = committedOnly ? RecordPos{best, 0} : Cursor;
    Motor.StopSlot = MotorInterpolator::RecordRef{best, 0, 0};
    Pending = 3;
    // The next plan of the braking distances counts from here, as after
    // any open plan.
    TotalDistance[0] = TotalDistance[1] = TotalDistance[2] = 0;
    CalcSpeed(PlannedUntil, StopTarget);
    RampPathValid = true;
    RampCommitFrom = best;
    std::copy(beforeBest, beforeBest + 3, RampCommitPath);
    return true;
}

namespace
{
// The stretch an end's split plan commits first, in records, and the least
// records its walk back from the End record takes per period of that
// stretch: more where the periods left of the stretch would not see the walk
// to its end otherwise (a stretch of a few periods before a window of half
// the ring), so that the plan to the End finds the walk done.
constexpr int kEndStretchRecords = 2048;
constexpr int kEndWalkRecordsPerPeriod = 2048;
} // namespace

bool Interpolator_v2::EndWalkStart()
{
    const int n = RingSize();
    const int window = ((Cursor.slot - PlannedUntil.slot) % n + n) % n;
    if (window <= 2 * kEndStretchRecords || !RampPlan(kEndStretchRecords))
        return false;
    EndWalk = true;
    EndWalkDone = false;
    EndWalkFrom = StopTarget;
    EndWalkOverride = Override;
    WalkBegin(Cursor, false);
    return true;
}

void Interpolator_v2::EndWalkStep()
{
    if (EndWalkDone)
        return;
    // The walk's records left over the periods the stage has left of the
    // stretch, this one included (a point a period).
    const int n = RingSize();
    const int left = ((WalkAt.slot - EndWalkFrom.slot) % n + n) % n + 1;
    const int periods = MotorMode ? std::max(1, StageLast - Motor.CurrentIndex + 1) : 1;
    const int budget = std::max(kEndWalkRecordsPerPeriod, (left + periods - 1) / periods);
    const int r = WalkBack(EndWalkFrom, budget);
    if (r < 0)
        EndWalk = false;
    else if (r > 0)
        EndWalkDone = true;
}

bool Interpolator_v2::EndWalkFinish()
{
    EndWalk = false;
    const MotionCmd::Data* end = SlotHeld(Cursor.slot) ? RecordAt(Cursor) : nullptr;
    if (end == nullptr || end->type != MotionCmd::End)
        return false;
    Pending = 6;
    TotalDistance[0] = TotalDistance[1] = TotalDistance[2] = 0;
    LookaheadSpeed = 0;
    StopTarget = Cursor;
    Motor.StopSlot = MotorInterpolator::RecordRef{Cursor.slot, Cursor.sub, 0};
    if (PlannedUntil != EndWalkFrom || Override != EndWalkOverride) {
        // The stretch ended elsewhere or the override changed: planned whole.
        CalcSpeed(PlannedUntil, StopTarget);
        return true;
    }
    RampCount = RampRead = 0;
    RampPathValid = false;
    if (!EndWalkDone && WalkBack(PlannedUntil, -1) < 0)
        return true;
    PlanBegin(PlannedUntil);
    return true;
}

int Interpolator_v2::AnalyzeNextPoint()
{
    // Nothing released is left (an index behind the cursor releases nothing).
    if (Cursor.slot == AnalyzeEnd || RingOrder(AnalyzeEnd) < RingOrder(Cursor.slot))
        return 1;
    const int next = NextSlot(Cursor.slot);
    if (!SlotRead(next))
        return 1;
    MotionCmd::Data* r = eng_Peek(next);
    if (r == nullptr) {
        State = InterpErrConnection;
        return 0;
    }
    if (RampPathValid && RampPathTo == Cursor.slot && r->DataExCount() == 0) {
        double d[3];
        RampDistance(r, d);
        for (int g = 0; g < 3; ++g)
            RampPath[g] += d[g];
        RampPathTo = next;
    } else {
        RampPathValid = false;
    }
    Cursor = RecordPos{next, 0};
    NewPoint = r;
    CursorCount = r->DataExCount();
    // A single step's pause that passes is no record of the program's
    // motion: the same program plans alike with the pauses and without.
    if (!(r->IsStepPause() && !r->IsSpeedZero()))
        ++RampCount;
    ++RampRead;
    Analyze();
    return 0;
}

// ---------------------------------------------------------------- classification

void Interpolator_v2::Analyze()
{
    State = InterpAnalyze;
    MotionCmd::Data* r = NewPoint;
    if (r == nullptr)
        return;

    const int type = r->type;
    if (type == MotionCmd::End) {
        Pending = 6;
    } else if (type == MotionCmd::MoveTraverse) {
        Pending = 2;
        LookaheadSpeed = std::max(LookaheadSpeed, ProgrammedSpeed(r, Override));
    } else if (type == MotionCmd::MoveLine || type == MotionCmd::MoveArc) {
        if (!r->IsSpeedZero()) {
            if (r->GetLengthMax() > kEps && SharpCorner(r))
                Pending = 2;
            double d[3];
            CalcTotalDistance(r, d);
            for (int g = 0; g < 3; ++g)
                TotalDistance[g] += d[g];
            LookaheadSpeed = std::max(LookaheadSpeed, ProgrammedSpeed(r, Override));
        }
    } else if (r->IsSpeedZero()) {
        Pending = 2;
    }

    // The lookahead may not run more than half the ring ahead of the plan.
    // The End record keeps its own kind: the job ends there.
    const int n = RingSize();
    const int ahead = ((Cursor.slot - PlannedUntil.slot) % n + n) % n;
    if (type != MotionCmd::End && ahead >= n - n / 2)
        Pending = 2;

    switch (Pending) {
    case 0:
    case 1:
        if (r->GetLengthMax() > 0) {
            double m[3];
            CalcMinDistance(r, m);
            if (TotalDistance[0] >= m[0] && TotalDistance[1] >= m[1] && TotalDistance[2] >= m[2]) {
                if (Pending == 0) {
                    Pending = 1;
                    Motor.StopSlot = MotorInterpolator::RecordRef{Cursor.slot, Cursor.sub, 0};
                } else {
                    StopTarget = Cursor;
                    Pending = 3;
                }
                // The next plan waits for a new braking distance beyond this
                // record, from the fastest speed it may be passed at.
                TotalDistance[0] = TotalDistance[1] = TotalDistance[2] = 0;
                LookaheadSpeed = ProgrammedSpeed(r, Override);
                if (Pending == 3)
                    CalcSpeed(PlannedUntil, StopTarget);
            }
            if (Pending == 0 || Pending == 1)
                RampPlan();
        }
        break;
    case 2:
    case 6:
        TotalDistance[0] = TotalDistance[1] = TotalDistance[2] = 0;
        LookaheadSpeed = 0;
        if (Pending == 6 && EndWalkStart())
            break;
        StopTarget = Cursor;
        Motor.StopSlot = MotorInterpolator::RecordRef{Cursor.slot, Cursor.sub, 0};
        CalcSpeed(PlannedUntil, StopTarget);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- per-record helpers

void Interpolator_v2::CalcTotalDistance(const MotionCmd::Data* record, double out[3]) const
{
    out[0] = out[1] = out[2] = 0;
    if (IsMove(record))
        PlannerGroups::TotalDistance(record->move, out);
}

void Interpolator_v2::CalcMinDistance(const MotionCmd::Data* record, double out[3]) const
{
    out[0] = out[1] = out[2] = 0;
    if (!IsMove(record))
        return;
    double D[3];
    CalcTotalDistance(record, D);
    const double L = record->GetLengthMax();
    const double A = PathAcceleration(record);
    const double Dd = PathDeceleration(record);
    const double* dir = record->GetDirStart();
    // The braking distance from the fastest of the current velocity, this
    // move's speed and the speeds analysed since the lookahead was last
    // covered.
    const double vRef = std::max({Velocity, ProgrammedSpeed(record, Override), LookaheadSpeed});
    for (int g = 0; g < 3; ++g) {
        if (!(D[g] > 0) || !(L > 0))
            continue;
        double sum = 0;
        for (int k = 3 * g; k < 3 * g + 3; ++k) {
            const double c = LimitOf(gSettings.motorMaxDeceleration[k]) * dir[k];
            sum += c * c;
        }
        // The smallest deceleration among the limits present; none: no
        // braking distance.
        double d = std::sqrt(sum);
        bool has = d > kEps;
        if (A > 0 && (!has || A < d)) {
            d = A;
            has = true;
        }
        if (Dd > 0 && (!has || Dd < d)) {
            d = Dd;
            has = true;
        }
        if (!has)
            continue;
        const double v = vRef * D[g] / L;
        out[g] = v * v / (2 * d);
    }
}

void Interpolator_v2::CalcRegions(MotionCmd::Data* record)
{
    if (!IsMove(record))
        return;
    MotionCmd::MovePayload& m = record->move;
    double D[3];
    CalcTotalDistance(record, D);
    double* b = m.regionBounds;
    for (int g = 0; g < 3; ++g) {
        if (D[g] > 0) {
            b[1 + g] = std::max(0.0, m.blendStart.length[g]) / D[g];
            b[4 + g] = 1 - std::max(0.0, m.blendEnd.length[g]) / D[g];
        } else {
            b[1 + g] = 0;
            b[4 + g] = 1;
        }
    }
    b[0] = 0;
    b[7] = 1;
    auto order = [](double& x, double& y) {
        if (x > y)
            std::swap(x, y);
    };
    order(b[1], b[2]);
    order(b[1], b[3]);
    order(b[2], b[3]);
    order(b[4], b[5]);
    order(b[4], b[6]);
    order(b[5], b[6]);
}

void Interpolator_v2::CalcMaxVelocity(const MotionCmd::Data* record, double out[9]) const
{
    for (int i = 0; i < 9; ++i)
        out[i] = 0;
    if (!IsMove(record))
        return;
    const MotionCmd::MovePayload& m = record->move;
    const double F = ProgrammedSpeed(record, Override);
    const double A = PathAcceleration(record);
    const double Dd = PathDeceleration(record);
    double D[3];
    CalcTotalDistance(record, D);
    // A limit on the speed around a curve of radius r.
    auto curve = [&](double v, double r) {
        if (A > 0 && v > std::sqrt(A * r) + kEps)
            v = std::sqrt(A * r);
        if (Dd > 0 && v > std::sqrt(Dd * r) + kEps)
            v = std::sqrt(Dd * r);
        return v;
    };
    for (int g = 0; g < 3; ++g) {
        if (!(D[g] > 0))
            continue;
        double mid = F;
        if (record->type == MotionCmd::MoveArc && g == 0 && m.radius > kEps)
            mid = curve(mid, m.radius);
        out[3 * g + 1] = mid;
        const double start = (record->type == MotionCmd::MoveArc && g == 0) ? mid : F;
        out[3 * g] = out[3 * g + 2] = start;
        if (m.blendStart.arcRadius[g] > kEps)
            out[3 * g] = curve(out[3 * g], m.blendStart.arcRadius[g]);
        if (m.blendEnd.arcRadius[g] > kEps)
            out[3 * g + 2] = curve(out[3 * g + 2], m.blendEnd.arcRadius[g]);
    }
}

void Interpolator_v2::CalcMaxVelocityRegions(MotionCmd::Data* record)
{
    if (!IsMove(record))
        return;
    MotionCmd::MovePayload& m = record->move;
    double M[9], D[3];
    CalcMaxVelocity(record, M);
    CalcTotalDistance(record, D);
    const double L = record->GetLengthMax();
    double F = record->GetSpeed();
    if (!(F > 0) || !std::isfinite(F))
        F = 0;
    if (IsFeedMove(record))
        F *= Override;
    const double* b = m.regionBounds;
    double* vmax = m.velocityMax;
    for (int i = 0; i < 7; ++i)
        vmax[i] = F;
    for (int g = 0; g < 3; ++g) {
        if (!(D[g] > 0))
            continue;
        const double scale = L / D[g];
        for (int i = 0; i < 3; ++i) {
            const bool leadIn = m.blendStart.length[g] / D[g] >= b[i + 1] - kEps;
            vmax[i] = std::min(vmax[i], (leadIn ? M[3 * g] : M[3 * g + 1]) * scale);
            const bool beforeLeadOut = (D[g] - m.blendEnd.length[g]) / D[g] > b[i + 4] + kEps;
            vmax[i + 4] = std::min(vmax[i + 4], (beforeLeadOut ? M[3 * g + 1] : M[3 * g + 2]) * scale);
        }
        vmax[3] = std::min(vmax[3], M[3 * g + 1] * scale);
    }
}

double Interpolator_v2::EntryVelocity(const MotionCmd::Data* record) const
{
    const MotionCmd::MovePayload& m = record->move;
    const double Dd = PathDeceleration(record);
    const double s0 = m.regionBounds[1] * record->GetLengthMax();
    double v = m.velocityEnd[0];
    if (s0 > 0)
        v = Dd > 0 ? std::sqrt(v * v + 2 * Dd * s0) : m.velocityMax[0];
    return std::min(v, m.velocityMax[0]);
}

// ---------------------------------------------------------------- the planning walk

void Interpolator_v2::CalcSpeed(RecordPos from, RecordPos to)
{
    // Only RampPlan keeps its path over its own plans.
    RampCount = RampRead = 0;
    RampPathValid = false;
    EndWalk = false;
    WalkBegin(to, Pending == 3);
    if (WalkBack(from, -1) < 0)
        return;
    PlanBegin(from);
}

void Interpolator_v2::WalkBegin(RecordPos to, bool openEnd)
{
    WalkAt = to;
    WalkOpenEnd = openEnd;
    WalkFirst = true;
    WalkNext = nullptr;
    WalkSteps = 0;
    WalkStraight = true;
    WalkStraightFrom = RecordPos{-1, -1};
}

int Interpolator_v2::WalkBack(RecordPos from, int budget)
{
    const int n = RingSize();
    RecordPos& Current = WalkAt;
    bool& first = WalkFirst;
    const MotionCmd::Data*& next = WalkNext;
    int& slotSteps = WalkSteps;
    const int startSteps = slotSteps;
    struct Measure
    {
        int& longest;
        const int& steps;
        int start;
        ~Measure() { longest = std::max(longest, steps - start); }
    } measure{LongestWalk, slotSteps, startSteps};
    while (Current != from) {
        if (budget >= 0 && budget-- == 0)
            return 0;
        MotionCmd::Data* r = RecordAt(Current);
        if (r == nullptr) {
            State = InterpErrConnection;
            return -1;
        }
        if (WalkStraight) {
            // Records without motion the walk's end rests at count as well.
            if (StraightRecord(r) || (WalkStraightFrom.slot < 0 && !r->IsMove()))
                WalkStraightFrom = Current;
            else
                WalkStraight = false;
        }
        if (r->IsMove()) {
            CalcRegions(r);
            CalcMaxVelocityRegions(r);
            MotionCmd::MovePayload& m = r->move;
            double end;
            if (first)
                end = WalkOpenEnd ? m.velocityMax[6] : 0.0;
            else if (r->IsSpeedZero() || SharpCorner(r))
                end = 0.0;
            else
                end = EntryVelocity(next); // the next move must be able to follow its plan
            m.velocityEnd[6] = std::min(end, m.velocityMax[6]);
            const double L = r->GetLengthMax();
            const double Dd = PathDeceleration(r);
            const double* b = m.regionBounds;
            double* ve = m.velocityEnd;
            const double* vmax = m.velocityMax;
            for (int k = 6; k >= 1; --k) {
                const double s = (b[k + 1] - b[k]) * L;
                if (s > 0) {
                    double v = Dd > 0 ? std::sqrt(ve[k] * ve[k] + 2 * Dd * s) : vmax[k];
                    v = std::min(v, vmax[k]);
                    ve[k - 1] = std::min(v, vmax[k - 1]);
                } else {
                    ve[k - 1] = std::min(ve[k], vmax[k - 1]);
                }
            }
            if (m.blendStart.arcRadius[0] < kEps && m.blendStart.length[0] > kEps)
                ve[0] = ve[1] = ve[2] = 0; // a straight lead-in starts and ends at rest
            next = r;
            first = false;
        }
        // One record back.
        if (Current.sub > 0) {
            Current.sub -= 1;
            continue;
        }
        Current.slot = PrevSlot(Current.slot);
        if (++slotSteps > n) {
            State = InterpErrConnection;
            return -1;
        }
        if (Current.slot == from.slot && !SlotHeld(from.slot)) {
            Current = from; // a released slot is not read
            break;
        }
        MotionCmd::Data* p = eng_Peek(Current.slot);
        if (p == nullptr) {
            State = InterpErrConnection;
            return -1;
        }
        Current.sub = p->DataExCount();
        if (Current.slot == from.slot && Current.sub < from.sub) {
            State = InterpErrConnection;
            return -1;
        }
    }
    return 1;
}

void Interpolator_v2::PlanBegin(RecordPos from)
{
    PlanStraightFrom = WalkStraightFrom;
    Current = from;
    State = InterpRun;
    NewRegion = true;
    Region = 7;
    MotorMode = false;
    ChunkMode = false;
    EventAtEnd = false;
    CarryTime = CarryLength = 0;
    MotionCmd::Data* r = SlotHeld(from.slot) ? RecordAt(from) : nullptr;
    if (r != nullptr)
        CurrentRecord = r;
    CurrentCount = SlotHeld(from.slot) ? DataExCountOf(from.slot) : 0;
}

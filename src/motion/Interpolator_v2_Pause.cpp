// The second planner's pause, soft stop, event ramp and speed override: the
// record under way is re-based on the position the motion has reached (it
// then describes only what remains of it), and the motion is planned anew
// from there: a ramp to rest, or the normal plan with the new override.
// InitPause resumes the analysis after a pause.

#include "motion/Interpolator_v2.h"

#include <cmath>
#include <cstring>

#include "core/RelaxedAtomic.h"
#include "motion/ArcPlane.h"
#include "motion/PlannerApi.h"
#include "motion/MotorInterpolatorDetail.h"
#include "motion/PlannerGroups.h"
#include "settings/SettingsStruct.h"

using MotorDetail::LimitOf;
using PlannerGroups::ClearGroup;
using PlannerGroups::GroupDistance;
using PlannerGroups::RestOfArc;

// ---------------------------------------------------------------- where the motion stands

void Interpolator_v2::WhereMotionStands(bool override)
{
    if (!MotorMode) {
        // Nothing of the plan under way has been output: the motion stands
        // at the stage's point 0, and the points handed since are dropped.
        Motor.CurrentIndex = 0;
        Motor.ReSet();
        const MotorInterpolator::RecordRef& p = Motor.PointRecord[0];
        Current = RecordPos{p.slot, p.sub};
        Region = p.region;
        MotionCmd::Data* r = RecordAt(Current);
        if (r != nullptr)
            CurrentRecord = r;
        CurrentCount = DataExCountOf(Current.slot);
        AxisOf(MotorPosition, BacklashValue, Position.axis);
        // The angles reached on the lead-in, the main arc and the lead-out.
        std::memcpy(AngleSet, Motor.PointAngles[0], sizeof AngleSet);
    } else {
        // The stage finished its segment: the motion stands at its end.
        Motor.ReSet();
        Motor.StopSlot = MotorInterpolator::RecordRef{StopTarget.slot, StopTarget.sub, 0};
        const bool software = gSettings.motorBacklashType == 2;
        for (int k = 0; k < 9; ++k) {
            Motor.BacklashWanted[k] = Motor.BacklashApplied[k] = BacklashValue[k];
            if (software)
                Motor.MotorOffset[k] = -BacklashValue[k];
        }
    }
    Velocity = StageVelocity();
    Slice = Motor.IntervalTime;
    ChunkMode = false;
    if (override)
        MotorMode = false;
}

void Interpolator_v2::Rebase()
{
    MotionCmd::Data* rec = CurrentRecord;
    if (!IsMove(rec))
        return;
    MotionCmd::MovePayload& m = rec->move;
    double D[3];
    CalcTotalDistance(rec, D);
    const double B = Region >= 0 && Region <= 6 ? m.regionBounds[Region + 1] : 1.0;
    const double* pos = Position.axis;
    for (int g = 0; g < 3; ++g) {
        if (!(D[g] > kEps))
            continue;
        const bool inLeadOut = (D[g] - m.blendEnd.length[g]) / D[g] <= B - kEps;
        const bool inLeadIn = m.blendStart.length[g] / D[g] >= B - kEps;

        // Main part.
        if (rec->type == MotionCmd::MoveArc && g == 0) {
            int a0, a1, a2;
            ArcPlane::Axes(m.plane, &a0, &a1, &a2);
            const double c = AngleSet[1];
            // The sweep still ahead (a full circle ends where it starts).
            const double rest = m.angle - (c - m.angleStart);
            if (std::fabs(rest) > kEps && !inLeadOut) {
                m.angle = rest;
                m.angleStart = c;
                const double h = m.position.axis[a2] - pos[a2];
                const double planar = std::fabs(m.angle) * m.radius;
                m.segment.lengths[0] = std::sqrt(planar * planar + h * h);
            } else {
                m.segment.lengths[0] = 0;
                m.angleStart = c;
                m.angle = 0;
            }
        } else if (inLeadOut) {
            m.segment.lengths[g] = 0;
        } else if (!inLeadIn) {
            m.segment.lengths[g] = GroupDistance(pos, m.position.axis, g);
        }

        // Lead-in.
        BlendSegment& in = m.blendStart;
        if (in.arcRadius[g] > kEps)
            RestOfArc(in, g, AngleSet[3 * g]);
        else if (Region < 3 && inLeadIn)
            in.length[g] = GroupDistance(pos, in.end.axis, g);
        else
            in.length[g] = 0;
        if (in.length[g] < kEps)
            ClearGroup(in, g);

        // Lead-out.
        BlendSegment& out = m.blendEnd;
        RestOfArc(out, g, AngleSet[3 * g + 2]);
        if (out.length[g] < kEps)
            ClearGroup(out, g);
    }
    double rest[3];
    CalcTotalDistance(rec, rest);
    if (rest[0] > kEps || rest[1] > kEps || rest[2] > kEps)
        Rebased = true;
}

void Interpolator_v2::AnalyzePause()
{
    WhereMotionStands(false);
    Rebase();
    PlannedUntil = RecordBefore(Current);
}

void Interpolator_v2::AnalyzeSpeedOverride()
{
    WhereMotionStands(true);
    Rebase();
    PlannedUntil = IsMove(CurrentRecord) && CurrentRecord->GetLengthMax() > kEps ? RecordBefore(Current) : Current;
    if (Pending == 3)
        CalcSpeed(PlannedUntil, Cursor);
    else if (Pending == 2 || Pending == 6)
        CalcSpeed(PlannedUntil, StopTarget);
}

// ---------------------------------------------------------------- the ramp to rest

Interpolator_v2::RecordPos Interpolator_v2::WalkStart(int* count) const
{
    RecordPos c = PlannedUntil;
    *count = 0;
    if (!SlotHeld(c.slot))
        c.sub = 0;
    else
        *count = DataExCountOf(c.slot);
    return c;
}

bool Interpolator_v2::RampWalk(double d, double* walked, RecordPos* end, int* endCount)
{
    int count = 0;
    RecordPos c = WalkStart(&count);
    double v = Velocity;
    *walked = 0;
    while (v > kEps) {
        RecordPos p = c;
        int pc = count;
        if (!StepForward(p, pc))
            break; // the analysed path ends here
        MotionCmd::Data* r = RecordAt(p);
        if (r == nullptr) {
            State = InterpErrConnection;
            return false;
        }
        c = p;
        count = pc;
        if (r->IsMove()) {
            CalcRegions(r);
            CalcMaxVelocityRegions(r);
            MotionCmd::MovePayload& m = r->move;
            if (!(d > kEps)) {
                for (int k = 0; k < 7; ++k)
                    m.velocityEnd[k] = 0;
                v = 0;
                break;
            }
            const double L = r->GetLengthMax();
            for (int k = 0; k < 7; ++k) {
                const double s = (m.regionBounds[k + 1] - m.regionBounds[k]) * L;
                m.velocityMax[k] = v; // a ramp never speeds up
                const double x = v * v - 2 * d * s;
                v = x > 1e-9 * v * v ? std::sqrt(x) : 0.0;
                m.velocityEnd[k] = v;
                if (s > 0)
                    *walked += s;
            }
            // Where the plan stops (a rapid's end, a sharp corner) the ramp
            // is at rest in any case.
            const double* a = m.segment.angleToNext;
            bool sharp = false;
            for (int g = 0; g < 3; ++g)
                sharp = sharp || a[g] > gSettings.motionJoinAngle[g] + 0.001;
            if (r->IsSpeedZero() || r->type == MotionCmd::MoveTraverse || sharp) {
                m.velocityEnd[6] = 0;
                v = 0;
            }
        } else if (r->type == MotionCmd::End || r->IsSpeedZero()) {
            v = 0; // the plan came to rest here in any case
        }
    }
    *end = c;
    *endCount = count;
    return !(v > kEps);
}

void Interpolator_v2::CalcSpeedPause()
{
    EndWalk = false;
    const double Dd = PathDeceleration(CurrentRecord);
    RampDeceleration = Dd;
    double walked = 0;
    RecordPos end = PlannedUntil;
    int endCount = 0;
    const bool rest = RampWalk(Dd, &walked, &end, &endCount);
    if (State == InterpErrConnection)
        return;
    if (!rest && walked > kEps) {
        // The analysed path ends before the motion would come to rest: brake
        // harder, so that it rests at the end of that path.
        RampDeceleration = Velocity * Velocity / (2 * walked) * (1 + 1e-9);
        RampWalk(RampDeceleration, &walked, &end, &endCount);
        if (State == InterpErrConnection)
            return;
    }
    StopTarget = end;
    Current = PlannedUntil;
    State = InterpRun;
    PlanStraightFrom = RecordPos{-1, -1};
    CarryTime = CarryLength = 0;
    MotorMode = false;
    ChunkMode = false;
    EventAtEnd = false;
    NewRegion = true;
    Region = 7;
    // Every point of the ramp is final: it ends at rest.
    Motor.StopSlot = MotorInterpolator::RecordRef{StopTarget.slot, StopTarget.sub, 0};
    if (!SlotHeld(PlannedUntil.slot)) {
        PlannedUntil.sub = 0;
        Current = PlannedUntil;
        CurrentCount = 0;
    } else {
        MotionCmd::Data* r = RecordAt(PlannedUntil);
        if (r != nullptr)
            CurrentRecord = r;
        CurrentCount = DataExCountOf(PlannedUntil.slot);
    }
}

// ---------------------------------------------------------------- resume

void Interpolator_v2::InitPause()
{
    EndWalk = false;
    Backlash::InitPause();
    Motor.InitPause();
    const bool programPause = State == InterpPaused;
    Cursor = programPause ? Current : PlannedUntil;
    TotalDistance[0] = TotalDistance[1] = TotalDistance[2] = 0;
    LookaheadSpeed = 0;
    Acceleration = Velocity = PrevInterval = 0;
    for (int k = 0; k < 9; ++k)
        MotorVelocity[k] = MotorAcceleration[k] = 0;
    Override = RelaxedLoad(gSettings.speedFeedOverride);
    NewRegion = true;
    MotorMode = false;
    ChunkMode = false;
    EventAtEnd = false;

    if (!(IsMove(CurrentRecord) && CurrentRecord->GetLengthMax() >= kEps))
        PlannedUntil = Cursor = Current;
    // The step's pauses read while single step was off pass. Switched on
    // while an operator's pause rested, the motion that resumes from rest
    // stops at the first of them a line ends at. (After a program stop the
    // records after it are read again and decided then.)
    RecordPos firstStop;
    const bool stepStops =
        !programPause && RelaxedLoad(gSettings.singleStepEnabled) != 0 && FindStoppableStep(&firstStop, true);
    if (stepStops)
        RecordAt(firstStop)->pause.step = MotionCmd::StepStops;
    if (programPause) {
        // Everything after the pause point is read again (and passes the
        // limits and the record analysis again).
        AnalyzeEnd = Cursor.slot;
        eng_SetReadIdx(NextSlot(Current.slot));
        // No corner is open before them (the one read last before the
        // stop is no corner of theirs).
        openIndex = -1;
    }
    CursorCount = DataExCountOf(Cursor.slot);
    Pending = 0;
    State = InterpAnalyze;
    // (Analysed up to the program's end, the plan goes there at once, unless
    // such a stop comes first: the analysis then walks up to it again.)
    if (!programPause && !stepStops && NewPoint != nullptr && NewPoint->type == MotionCmd::End) {
        Cursor = RecordPos{NewPoint->auxIndex, 0};
        Analyze();
    }
}

// ---------------------------------------------------------------- single step switched on

bool Interpolator_v2::FindStoppableStep(RecordPos* at, bool toReadEnd)
{
    int count = 0;
    RecordPos c = WalkStart(&count);
    // The ramp from where the motion stands, as the plan brakes.
    double v = Velocity;
    while (toReadEnd || c != Cursor) {
        if (!StepForward(c, count))
            return false;
        MotionCmd::Data* r = RecordAt(c);
        if (r == nullptr)
            return false;
        if (r->IsMove()) {
            if (r->move.feedMode == 4)
                return false;
            if (!(v > kEps))
                continue;
            CalcRegions(r);
            const MotionCmd::MovePayload& m = r->move;
            const double L = r->GetLengthMax();
            const double d = PathDeceleration(r);
            for (int k = 0; k < 7; ++k) {
                const double s = (m.regionBounds[k + 1] - m.regionBounds[k]) * L;
                if (!(s > 0))
                    continue;
                if (!(d > kEps))
                    return false;   // no braking there: no rest before it
                const double x = v * v - 2 * d * s;
                v = x > 1e-9 * v * v ? std::sqrt(x) : 0.0;
            }
            // Where the plan stops (a rapid's end, a sharp corner) the
            // motion is at rest in any case.
            const double* a = m.segment.angleToNext;
            bool sharp = false;
            for (int g = 0; g < 3; ++g)
                sharp = sharp || a[g] > gSettings.motionJoinAngle[g] + 0.001;
            if (r->IsSpeedZero() || r->type == MotionCmd::MoveTraverse || sharp)
                v = 0;
        } else if (r->IsStepPause() && r->pause.step == MotionCmd::StepPasses) {
            // A stop after a line whose end a blend moved forward is no
            // line's end: the next one is.
            if (!(v > kEps) &&
                Interpolator_v1::SharpenStepStop(c.slot, PlannedUntil.slot, Current.slot, &Position)) {
                *at = c;
                return true;
            }
        } else if (r->type == MotionCmd::End || r->IsSpeedZero()) {
            return false;   // the program stops there anyway
        }
    }
    return false;
}

bool Interpolator_v2::StopAtNextStep()
{
    const bool running = State == InterpRun;
    if (running) {
        // A ramp, a stop at a limit or for an error, an event and a
        // synchronised move go on as they are.
        if (Pending != 2 && Pending != 3 && Pending != 6)
            return false;
        WhereMotionStands(true);
        Rebase();
        PlannedUntil = IsMove(CurrentRecord) && CurrentRecord->GetLengthMax() > kEps ? RecordBefore(Current) : Current;
    }
    RecordPos at;
    if (FindStoppableStep(&at)) {
        RecordAt(at)->pause.step = MotionCmd::StepStops;
        // The plan ends there at rest; the lookahead beyond is counted anew.
        TotalDistance[0] = TotalDistance[1] = TotalDistance[2] = 0;
        LookaheadSpeed = 0;
        StopTarget = at;
        Pending = 2;
        Motor.StopSlot = MotorInterpolator::RecordRef{at.slot, at.sub, 0};
        CalcSpeed(PlannedUntil, StopTarget);
        return true;
    }
    if (!running)
        return false;
    if (Pending == 3)
        CalcSpeed(PlannedUntil, Cursor);
    else
        CalcSpeed(PlannedUntil, StopTarget);
    return true;
}

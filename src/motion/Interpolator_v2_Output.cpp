// The second planner's motor mode and its outputs: the stage interpolates
// the motor path, each position it produces is taken over (measured
// velocities, software backlash bookkeeping, the axis position) and sent
// through the output callback; the end of a plan decides the next state.

#include "motion/Interpolator_v2.h"

#include <cmath>
#include <cstring>

#include "motion/PlannerApi.h"
#include "motion/MotorInterpolatorDetail.h"
#include "motion/PlannerGroups.h"
#include "settings/SettingsStruct.h"

namespace
{
// The largest of the three group magnitudes of nine values.
double LargestGroup(const double* v)
{
    double best = 0;
    for (int g = 0; g < 3; ++g) {
        const double* x = v + 3 * g;
        const double m = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        if (m > best)
            best = m;
    }
    return best;
}
} // namespace

// ---------------------------------------------------------------- helpers

void Interpolator_v2::AxisOf(const double* motors, const double* backlashValue, double* axes)
{
    double m[9];
    const bool addBack = !Motor.AxisBacklash && gSettings.motorBacklashType == 2;
    for (int k = 0; k < 9; ++k)
        m[k] = motors[k] + (addBack ? backlashValue[k] : 0.0);
    Motor.testKinematics_forward(m, axes);
}

bool Interpolator_v2::Send(int slot, MotionCmd::Data* record, bool backlash)
{
    ++SentCount;
    HandSteps = 0;
    if (OutputCallback == nullptr)
        return true;
    if (!OutputCallback(slot, record, MotorPosition, backlash)) {
        State = InterpErrConnection;
        return false;
    }
    return true;
}

bool Interpolator_v2::Emit(int slot, MotionCmd::Data* record, bool backlash)
{
    std::memcpy(SentPosition, MotorPosition, sizeof SentPosition);
    return Send(slot, record, backlash);
}

bool Interpolator_v2::EmitRecord(RecordPos p, MotionCmd::Data* record)
{
    if (MoveSlot != p.slot) {
        if (MoveRecord != nullptr && MoveRecord != &MoveCopy) {
            MoveCopy = *MoveRecord;
            MoveRecord = &MoveCopy;
            MoveCopyOf = RecordPos{-1, -1};
        }
        MoveSlot = p.slot;
    }
    RecordSent = p;
    return Send(p.slot, record, false);
}

bool Interpolator_v2::TakeUpMove(int index)
{
    const MotorInterpolator& m = Motor;
    const MotorInterpolator::RecordRef& here = m.PointRecord[index];
    const int last = StageLast < MotorInterpolator::kPointCount ? StageLast : MotorInterpolator::kPointCount - 1;
    for (int j = index + 1; j <= last && j <= index + MotorInterpolator::kEntriesPerPointMax; ++j) {
        const MotorInterpolator::RecordRef& p = m.PointRecord[j];
        if (p.slot == here.slot && p.sub == here.sub)
            continue;
        const RecordPos next{p.slot, p.sub};
        if (MoveRecord == &MoveCopy && MoveCopyOf == next)
            return true;
        // The records of points not output yet are held.
        MotionCmd::Data* r = RecordAt(next);
        if (!IsMove(r))
            return false;
        MoveCopy = *r;
        MoveRecord = &MoveCopy;
        MoveCopyOf = next;
        MoveSlot = Current.slot;
        return true;
    }
    return false;
}

bool Interpolator_v2::MovedSinceOutput() const
{
    for (int k = 0; k < 9; ++k)
        if (std::fabs(MotorPosition[k] - SentPosition[k]) > kEps)
            return true;
    return false;
}

bool Interpolator_v2::EmitMotion()
{
    if (!MovedSinceOutput())
        return true;
    return Emit(MoveSlot, MoveRecord);
}

bool Interpolator_v2::RecordPoint(int index) const
{
    if (index < 1 || index >= MotorInterpolator::kPointCount || Motor.PointLength[index] > kEps)
        return false;
    const MotorInterpolator::RecordRef& a = Motor.PointRecord[index];
    const MotorInterpolator::RecordRef& b = Motor.PointRecord[index - 1];
    if (a.slot == b.slot && a.sub == b.sub)
        return false;
    const MotionCmd::Data* r = RecordAt(RecordPos{a.slot, a.sub});
    return r != nullptr && !r->IsMove() && r->type != MotionCmd::Begin;
}

double Interpolator_v2::StageVelocity() const
{
    // The stage's velocity runs along the motor path; the measured path
    // velocity is the mean of the last output interval, half a cycle behind.
    return Motor.Velocity < kEps ? 0.0 : Motor.Velocity * AxisPerMotor;
}

// ---------------------------------------------------------------- motor mode

void Interpolator_v2::MotorInterpolate()
{
    MotorInterpolator& m = Motor;
    if (m.FirstRun) {
        // The plan's last piece, too short to go alone, goes now.
        FlushCarry();
        if (State != InterpRun)
            return;
        m.FirstRun = false;
        m.CurrentIndex -= 1;
        UpdateInterpolationStatus();
        // A chunk keeps its speed at its end: the plan goes on.
        if (ChunkMode)
            m.Status = 3;
        m.RampToRest = !ChunkMode && (Pending == 4 || Pending == 5 || Pending == 9);
        m.CalcEndVelocity();
        StageLast = m.CurrentIndex;
        m.CurrentIndex = 0;
        m.OutputTime = 0;
    }
    for (int guard = 0; guard <= MotorInterpolator::kPointCount + 1; ++guard) {
        const int before = m.CurrentIndex;
        if (!m.IncreaseInterpolationInterval()) {
            // The stage stands on its last point (a last piece shorter than
            // 1e-11 s leaves the produced position that much short of it),
            // at rest when its plan ends there at rest (its velocity keeps
            // the rounding of the whole chunk).
            std::memcpy(m.MotorPosition, m.CurrentPosition, sizeof m.MotorPosition);
            if (m.CurrentIndex >= 0 && m.CurrentIndex < MotorInterpolator::kPointCount &&
                m.PointVelocity[m.CurrentIndex] < kEps)
                m.Velocity = 0;
            MotorInterpolatorUpdatePoint();
            if (State != InterpRun)
                return;
            const bool rampAtRest = (Pending == 4 || Pending == 5 || Pending == 9) && m.Velocity < kEps;
            if (ChunkMode && !rampAtRest)
                EndChunk();
            else
                SendPosition(false);
            return;
        }
        if (m.CurrentIndex != before && RecordPoint(m.CurrentIndex)) {
            // A record without motion: out when the motion reaches it. At
            // rest (or where the stage planned rest: its velocity keeps the
            // rounding of the chunk), the motion that led there goes out
            // first (the rest of that cycle is spent at rest).
            MotorInterpolatorUpdatePoint();
            if (State != InterpRun)
                return;
            if (m.Velocity < kEps || m.PointVelocity[m.CurrentIndex] < kEps) {
                MotionUpdate();
                if (MovedSinceOutput()) {
                    if (!Emit(MoveSlot, MoveRecord))
                        return;
                    m.IntervalTime = MotorDetail::CycleTime();
                }
            }
            if (!EmitRecord(Current, CurrentRecord))
                return;
            continue;
        }
        if (m.Interpolate() != 0) {
            MotorInterpolatorUpdatePoint();
            if (State == InterpRun)
                SendPosition(true);
            return;
        }
        if (m.CurrentIndex >= 0 && m.CurrentIndex < MotorInterpolator::kPointCount &&
            m.PointVelocity[m.CurrentIndex] < kEps)
            MotionUpdate();
    }
}

int Interpolator_v2::CheckMotorInterpolator()
{
    MotorInterpolator& m = Motor;
    if (MotorMode && !m.AxisBacklash && gSettings.motorBacklashType == 2) {
        bool takingUp = false;
        for (int k = 0; k < 9; ++k)
            if (std::fabs(BacklashValue[k] - BacklashCur[k]) > kEps)
                takingUp = true;
        if (takingUp) {
            // The take-up under way comes to rest first.
            if (Pending == 4 || Pending == 5 || Pending == 9)
                m.CalculateIntervalTimeBacklash();
            return 0;
        }
    }
    for (int guard = 0; guard < 1000000 && m.SegmentDuration - m.SegmentTime > kEps; ++guard) {
        const int i = m.Interpolate();
        MotorInterpolatorUpdatePoint();
        if (State != InterpRun)
            return 0;
        if (i != 0)
            SendPosition(true);
        else
            MotionUpdate();
        if (State != InterpRun)
            return 0;
    }
    // A segment that ends where the stage planned rest ends at rest (its
    // velocity keeps the rounding of the chunk).
    if (m.CurrentIndex >= 0 && m.CurrentIndex < MotorInterpolator::kPointCount &&
        m.PointVelocity[m.CurrentIndex] < kEps && !(m.SegmentDuration - m.SegmentTime > kEps))
        m.Velocity = 0;
    return 1;
}

bool Interpolator_v2::StandAt(const MotorInterpolator::RecordRef& p)
{
    MotionCmd::Data* r = RecordAt(RecordPos{p.slot, p.sub});
    if (r == nullptr) {
        State = InterpErrConnection;
        return false;
    }
    Current = RecordPos{p.slot, p.sub};
    CurrentRecord = r;
    CurrentCount = DataExCountOf(p.slot);
    return true;
}

void Interpolator_v2::MotorInterpolatorUpdatePoint()
{
    const int k = Motor.CurrentIndex;
    if (k < 0 || k >= MotorInterpolator::kPointCount)
        return;
    const MotorInterpolator::RecordRef& p = Motor.PointRecord[k];
    Region = p.region;
    if ((p.slot != Current.slot || p.sub != Current.sub) && !StandAt(p))
        return;
    if (IsMove(CurrentRecord)) {
        MoveSlot = Current.slot;
        MoveRecord = CurrentRecord;
    } else if (Motor.PointLength[k] > kEps) {
        // Motion in a point of a record without motion: a software take-up
        // after it (or after the Begin record), run before the move it
        // prepares. Without such a move in the list the motion keeps the
        // move it had (a copy since that record went out).
        TakeUpMove(k);
    }
    if (Motor.AxisBacklash) {
        if (Current != LastSent)
            GetDataBacklash();
    } else {
        GetDataBacklashMotors();
    }
}

void Interpolator_v2::MotionUpdate()
{
    MotorInterpolator& m = Motor;
    LastSent = Current;
    double oldMotor[9], oldBacklash[9];
    std::memcpy(oldMotor, MotorPosition, sizeof oldMotor);
    std::memcpy(oldBacklash, BacklashValue, sizeof oldBacklash);
    std::memcpy(MotorPosition, m.MotorPosition, sizeof MotorPosition);
    const int k = m.CurrentIndex;
    if (k >= 0 && k < MotorInterpolator::kPointCount)
        std::memcpy(AngleSet, m.PointAngles[k], sizeof AngleSet);

    double delta[9];
    for (int j = 0; j < 9; ++j)
        delta[j] = MotorPosition[j] - oldMotor[j];
    const double dt = m.OutputTime;
    if (dt > kEps) {
        for (int j = 0; j < 9; ++j) {
            const double v = delta[j] / dt;
            MotorAcceleration[j] = (v - MotorVelocity[j]) / ((dt + PrevInterval) / 2);
            MotorVelocity[j] = v;
        }
    }
    if (LargestGroup(delta) > kEps) {
        // Software take-up: used up while a motor moves up, built up to its
        // backlash while it moves down.
        for (int j = 0; j < 9; ++j)
            PlannerGroups::TrackTakeUp(delta[j], gSettings.motorBacklash[j], BacklashValue[j], BacklashTarget[j]);
    }

    double oldAxis[9];
    std::memcpy(oldAxis, Position.axis, sizeof oldAxis);
    AxisOf(oldMotor, oldBacklash, oldAxis);
    AxisOf(MotorPosition, BacklashValue, Position.axis);
    double axisDelta[9];
    for (int j = 0; j < 9; ++j)
        axisDelta[j] = Position.axis[j] - oldAxis[j];
    const double moved = LargestGroup(axisDelta);
    if (moved > kEps && dt > kEps)
        PathVelocity = moved / dt;
    double motorMoved = 0;
    for (int j = 0; j < 9; ++j)
        motorMoved += delta[j] * delta[j];
    motorMoved = std::sqrt(motorMoved);
    if (moved > kEps && motorMoved > kEps)
        AxisPerMotor = moved / motorMoved;
    if (m.Velocity < kEps)
        PathVelocity = 0;
    if (dt > kEps)
        PrevInterval = dt;
    m.OutputTime = 0;
}

// ---------------------------------------------------------------- output and the end of a plan

void Interpolator_v2::PlanReset(bool atEnd)
{
    EndWalk = false;
    PlannedUntil = Current;
    Velocity = StageVelocity();
    Slice = Motor.IntervalTime;
    Motor.ReSet();
    const bool software = gSettings.motorBacklashType == 2;
    if (software || atEnd)
        for (int k = 0; k < 9; ++k)
            Motor.BacklashWanted[k] = Motor.BacklashApplied[k] = BacklashValue[k];
    if (software)
        for (int k = 0; k < 9; ++k)
            Motor.MotorOffset[k] = -BacklashValue[k];
    MotorMode = false;
    ChunkMode = false;
}

void Interpolator_v2::EndAtEvent()
{
    // Everything read after the record is dropped and read again later; the
    // engine takes the controller event over.
    const bool signalEnded = EventAtEnd;
    const int slot = signalEnded ? EventSlot : (CurrentRecord != nullptr ? CurrentRecord->auxIndex : Current.slot);
    const bool expected = signalEnded || (CurrentRecord != nullptr && CurrentRecord->probing);
    EventAtEnd = false;
    PlanReset(false);
    eng_SetReadIdx(NextSlot(slot));
    eng_FreeUnread();
    State = expected ? InterpWaitEvent : InterpSignal;
}

void Interpolator_v2::SendPosition(bool send)
{
    MotionUpdate();
    if (send) {
        Emit(MoveSlot, MoveRecord);
        return;
    }

    const bool moving = Motor.Velocity >= kEps;
    switch (Pending) {
    case 4:
    case 5:
    case 9:
        if (moving) {
            // The stage has not come to rest yet: the ramp goes on.
            AnalyzePause();
            CalcSpeedPause();
            return;
        }
        if (!EmitMotion())
            return;
        if (Pending == 9) {
            // At rest the event code goes to the engine as a controller
            // signal at the record reached.
            EndAtEvent();
            return;
        }
        AnalyzePause();
        if (Pending == 5) {
            State = InterpStopSoft;
            return;
        }
        State = InterpPausedMidway;
        if (Current.sub == CurrentCount && !(IsMove(CurrentRecord) && CurrentRecord->GetLengthMax() >= kEps)) {
            // The ramp came to rest right where the program ends or pauses.
            const int next = NextSlot(Current.slot);
            MotionCmd::Data* r = SlotRead(next) ? eng_Peek(next) : nullptr;
            if (r != nullptr && (r->type == MotionCmd::End || (r->type == MotionCmd::Pause && r->IsSpeedZero()))) {
                CurrentCount = r->DataExCount();
                CurrentRecord = r;
                Current = RecordPos{next, 0};
                State = r->type == MotionCmd::End ? InterpStopped : InterpPaused;
                EmitRecord(Current, r);
            }
        }
        return;
    case 6:
        State = InterpStopped;
        if (!EmitMotion())
            return;
        // The End record went out when the motion reached it.
        if (CurrentRecord != nullptr && CurrentRecord->type == MotionCmd::End && RecordSent != Current &&
            !EmitRecord(Current, CurrentRecord))
            return;
        PlanReset(true);
        return;
    case 7:
        if (EmitMotion())
            State = InterpErrLimit;
        return;
    case 8:
        if (EmitMotion())
            State = InterpErrZeroSpeed;
        return;
    default:
        break;
    }

    if (EventAtEnd) {
        if (EmitMotion())
            EndAtEvent();
        return;
    }
    // A plan that handed the stage nothing (only moves to where the machine
    // stands) leaves the motion on the record the plan began from: a pause
    // there was passed when the job resumed from it, and the job goes on.
    if (!moving && CurrentRecord != nullptr && CurrentRecord->type == MotionCmd::Pause && CurrentRecord->IsSpeedZero() &&
        Current != PlannedUntil) {
        // A program pause: the job waits for the operator (the Pause record
        // went out when the motion reached it).
        if (!EmitMotion() || (RecordSent != Current && !EmitRecord(Current, CurrentRecord)))
            return;
        PlanReset(false);
        Pending = 0;
        const int ctrl = eng_GetCtrl();
        if (eng_SetCtrlPause()) {
            State = InterpPaused;
        } else if (ctrl == MotionCmd::CtrlStopSoftBegin || ctrl == MotionCmd::CtrlStopSoft) {
            eng_SetCtrlStopSoft();
            State = InterpStopSoft;
        } else if (ctrl == MotionCmd::CtrlStopHardBegin || ctrl == MotionCmd::CtrlStopHard) {
            eng_SetCtrlStopHard();
            State = InterpStopHard;
        } else {
            State = InterpPaused;
        }
        return;
    }
    State = InterpAnalyze;
    const bool toEnd = Pending == 3 && EndWalk;
    if (Pending == 3) {
        Motor.StopSlot = MotorInterpolator::RecordRef{StopTarget.slot, StopTarget.sub, 0};
        Pending = 1;
    } else {
        Pending = 0;
    }
    PlanReset(false);
    // The stretch of an end's split plan ran: the plan to the End follows.
    if (toEnd)
        EndWalkFinish();
}

// ---------------------------------------------------------------- backlash state of the output

void Interpolator_v2::GetDataBacklash()
{
    const int type = gSettings.motorBacklashType;
    if (!IsMove(CurrentRecord) || type == 0)
        return;
    if (Rebased) {
        // The rest of a re-based move: its backlash state was taken on its
        // first part.
        Rebased = false;
        return;
    }
    std::memcpy(BacklashPrev, BacklashCur, sizeof BacklashPrev);
    bool changed = false;
    for (int k = 0; k < 9; ++k) {
        BacklashCur[k] = CurrentRecord->backlash.axis[k];
        if (std::fabs(BacklashCur[k] - BacklashPrev[k]) > kEps)
            changed = true;
    }
    if (type == 1 && changed && OutputCallback != nullptr && EmitMotion())
        Emit(MoveSlot, MoveRecord, true);
}

void Interpolator_v2::GetDataBacklashMotors()
{
    const int type = gSettings.motorBacklashType;
    const int i = Motor.CurrentIndex;
    if (type == 0 || i < 0 || i >= MotorInterpolator::kPointCount || !(Motor.PointLength[i] > kEps))
        return;
    double n[9];
    std::memcpy(n, BacklashCur, sizeof n);
    std::memcpy(BacklashPrev, BacklashCur, sizeof BacklashPrev);
    bool changed = false;
    for (int k = 0; k < 9; ++k) {
        const double d = Motor.PointDirection[i][k];
        if (d > kEps && n[k] > 0)
            n[k] = 0;
        else if (d < -kEps && BacklashCur[k] < kEps)
            n[k] = gSettings.motorBacklash[k];
        if (std::fabs(n[k] - BacklashPrev[k]) > kEps)
            changed = true;
    }
    std::memcpy(BacklashCur, n, sizeof BacklashCur);
    // The controller receives the new backlash state with the position the
    // motion stands at (the motion there goes out first).
    if (type == 1 && changed && OutputCallback != nullptr && EmitMotion())
        Emit(MoveSlot, MoveRecord, true);
}

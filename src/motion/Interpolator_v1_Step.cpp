// The interpolation step: one cycle of motion along the planned window,
// region by region, each region as a profile of at most three phases of
// constant acceleration; and the passage from record to record.

#include "motion/Interpolator_v1.h"

#include <cmath>

#include "motion/Blend.h"
#include "motion/PlannerApi.h"
#include "motion/SpeedProfile.h"
#include "settings/SettingsStruct.h"

double Interpolator_v1::RegionLower(const MotionCmd::Data* record, int r) const
{
    return r > 0 ? record->move.regionBounds[r - 1] : 0.0;
}

int Interpolator_v1::FirstRegion(const MotionCmd::Data* record) const
{
    const double* re = record->move.regionBounds;
    if (re[0] >= kEps)
        return 0;
    for (int r = 1; r < 7; ++r)
        if (re[r] - re[r - 1] > kEps)
            return r;
    return 7;
}

void Interpolator_v1::Interpolate()
{
    if (IsRampMode(planMode)) {
        if (velocity < kEps) {
            RampStandstill();
            return;
        }
    } else if (planMode == PlanJog) {
        if (state == InterpRun)
            InterpolateJog();
        return;
    }
    if (regionSetupPending)
        SetupRegion();
    if (state != InterpRun || regionSetupPending)
        return;
    if (planMode == PlanSpindleSync && region == 3)
        InterpolateSpeedMode4();
    else
        InterpolateNextRegion();
}

void Interpolator_v1::SetupRegion()
{
    regionSetupPending = false;
    regionTime = 0;
    if (region < 7) {
        while (region <= 6 && interpRecord->move.regionBounds[region] - RegionLower(interpRecord, region) <= kEps)
            region += 1;
    }
    if (region >= 7) {
        AdvanceRecord();
        if (state != InterpRun || region >= 7)
            return;
    }

    MotionCmd::Data* rec = interpRecord;
    CalcRatio(rec);
    // The synchronised region follows the spindle, not a region profile.
    if (planMode == PlanSpindleSync && region == 3)
        CheckSpeedMode(rec);
    else
        CalcTimes(rec);

    // Per group the rotation of the blend arc of its current segment.
    const MotionCmd::MovePayload& m = rec->move;
    double normals[9];
    for (int g = 0; g < 3; ++g) {
        const Position9& n = regionPhase[g] == 2 ? m.blendEnd.arcNormal : m.blendStart.arcNormal;
        for (int k = 0; k < 3; ++k)
            normals[3 * g + k] = n.axis[3 * g + k];
    }
    double rotation[3][3][3];
    Blend::CalcRotation(normals, rotation);
    Blend::CalcInvRotation(rotation, arcFrames);
}

void Interpolator_v1::AdvanceRecord()
{
    const int size = RingSize();
    for (;;) {
        MotionCmd::Data* rec;
        if (interpCursor.sub >= interpSubCount) {
            interpCursor = {(interpCursor.slot + 1) % size, 0};
            rec = eng_Peek(interpCursor.slot);
            if (rec != nullptr)
                interpSubCount = rec->DataExCount();
        } else {
            interpCursor.sub += 1;
            MotionCmd::Data* parent = eng_Peek(interpCursor.slot);
            rec = parent != nullptr ? parent->DataEx(interpCursor.sub - 1) : nullptr;
        }
        if (rec == nullptr) {
            state = InterpErrConnection;
            return;
        }
        interpRecord = rec;

        if (lastEventFlag && !rec->probing) {
            // Every record expecting an event is out: the engine takes over.
            eng_SetReadIdx((rec->auxIndex + 1) % size);
            eng_FreeUnread();
            state = InterpWaitEvent;
            lastEventFlag = false;
            return;
        }
        lastEventFlag = rec->probing != 0;

        if (IsMoveRecord(rec)) {
            if (gSettings.motorBacklashType != 0) {
                GetDataBacklash();
                if (state != InterpRun)
                    return;
            }
            const MotionCmd::MovePayload& m = rec->move;
            for (int g = 0; g < 3; ++g) {
                arcAngles[3 * g] = m.blendStart.angleFrom[g];
                arcAngles[3 * g + 1] = m.angleStart;
                arcAngles[3 * g + 2] = m.blendEnd.angleFrom[g];
            }
            region = FirstRegion(rec);
            if (region < 7)
                return;
            // Nothing to move: a window that ends here ends at once.
            if (interpCursor == windowEnd) {
                EndWindowAt(false);
                return;
            }
            continue;
        }

        if (rec->type == MotionCmd::End) {
            state = InterpStopped;
            if (FlushPendingStep())
                Output(interpCursor.slot, rec);
            return;
        }

        if (rec->type == MotionCmd::Pause && rec->IsSpeedZero()) {
            if (eng_SetCtrlPause()) {
                state = InterpPaused;
            } else {
                const int ctrl = eng_GetCtrl();
                if (ctrl == MotionCmd::CtrlStopSoftBegin) {
                    eng_SetCtrlStopSoft();
                    state = InterpStopHard;
                } else if (ctrl == MotionCmd::CtrlStopHardBegin || ctrl == MotionCmd::CtrlStopHard) {
                    eng_SetCtrlStopHard();
                    state = InterpStopHard;
                } else {
                    state = InterpPaused;
                }
            }
            if (FlushPendingStep())
                Output(interpCursor.slot, rec);
            return;
        }

        if (interpCursor.slot == windowEnd.slot) {
            switch (planMode) {
            case PlanZeroSpeed: state = InterpErrZeroSpeed; break;
            case PlanLimit: state = InterpErrLimit; break;
            case PlanSyncTooFast: state = InterpErrSync; break;
            default: state = InterpAnalyze; break;
            }
            windowStart = {interpCursor.slot, 0};
            // At rest the step that brought the machine here goes out first
            // (Output sees to it).
            Output(interpCursor.slot, rec);
            return;
        }
        // A single step's pause that passes is no point of the motion: the
        // step under way goes on with the next move, at rest too.
        if (rec->IsStepPause()) {
            if (!Send(interpCursor.slot, rec, false))
                return;
            continue;
        }
        // At rest after the last move of a window its final step goes out
        // before this record; moving on, the step crossing it goes out after
        // it, with the next move (Output sees to both).
        if (!Output(interpCursor.slot, rec))
            return;
    }
}

void Interpolator_v1::EndWindowAt(bool cycleComplete)
{
    windowStart = interpCursor;
    switch (planMode) {
    case PlanLimit: state = InterpErrLimit; break;
    case PlanZeroSpeed: state = InterpErrZeroSpeed; break;
    case PlanSyncTooFast: state = InterpErrSync; break;
    default:
        state = InterpAnalyze;
        // The rest of the cycle continues in the next window, moving on or
        // from rest when the next move is in the ring already (a record
        // without motion at rest sends the step out first); with the cycle
        // used up, or nothing to move next, the step goes out here.
        if (!cycleComplete && (velocity >= kEps || NextIsMove()))
            return;
        FlushPendingStep();
        return;
    }
    FlushPendingStep();
}

bool Interpolator_v1::NextIsMove() const
{
    MotionCmd::Data* next = nullptr;
    if (interpCursor.sub < interpSubCount) {
        next = RecordAt({interpCursor.slot, interpCursor.sub + 1});
    } else {
        // A single step's pause that does not stop is passed over.
        const int size = RingSize();
        for (int slot = (interpCursor.slot + 1) % size, n = 0; n < size && SlotHeld(slot); slot = (slot + 1) % size, ++n) {
            next = eng_Peek(slot);
            if (next == nullptr || !next->IsStepPause() || next->IsSpeedZero())
                break;
            next = nullptr;
        }
    }
    return next != nullptr && IsMoveRecord(next) && GetLengthMax(next) > kEps;
}

void Interpolator_v1::InterpolateNextRegion()
{
    MotionCmd::MovePayload& m = interpRecord->move;
    const int r = region;
    double t = regionTime;
    double dt = stepTime;
    // A cycle starts whole unless it goes on from a step not yet out (one
    // that crossed into this region or window). A new plan from the current
    // position (pause, stop, override) begins its region at time 0 at the
    // start of a cycle: the length of the last cycle's final piece is no
    // measure of this one.
    if (t > kEps || dt < kEps || !stepPending)
        stepTime = dt = gSettings.cycleTime;

    // Moves on within the first or the constant phase: up to its end where
    // that comes in this cycle (a phase that ends within 1e-11 of the cycle's
    // end ends with it), and the rest of the cycle goes on after it.
    auto runPhase = [&](double phaseEnd) {
        if (phaseEnd <= t + dt + kEps) {
            stepTime = phaseEnd - t;
            PositionUpdate(false);
            t = regionTime = phaseEnd;
            dt = std::fmax(0.0, dt - stepTime);
            stepTime = dt;
        } else {
            PositionUpdate(false);
            t = regionTime = t + stepTime;
        }
    };
    if (t < phaseEnd1) {
        acceleration = phaseSign > 0 ? m.accelerationMax[r] : -m.decelerationMax[r];
        runPhase(phaseEnd1);
    }
    if (phaseEnd1 <= t && t < phaseEnd2) {
        acceleration = 0;
        runPhase(phaseEnd2);
    }
    if (phaseEnd2 <= t && t <= phaseEnd3) {
        acceleration = -m.decelerationMax[r];
        if (phaseEnd3 <= t + dt + kEps) {
            // The region ends in this cycle.
            const bool ramp = IsRampMode(planMode);
            stepTime = phaseEnd3 - t;
            PositionUpdate(!ramp);
            const double rest = std::fmax(0.0, dt - stepTime);
            stepTime = rest;
            regionTime = phaseEnd3;
            if (m.decelerationMax[r] < kEps)
                velocity = m.velocityEnd[r];
            const double re = m.regionBounds[r];
            const bool windowDone = interpCursor == windowEnd && re >= 0.99999999999 && re <= 1.00000000001;
            // A ramp's window ends at rest.
            if (ramp && windowDone)
                velocity = 0;
            if (ramp && velocity < kEps)
                return;   // standstill: the next call ends the ramp
            const bool cycleComplete = rest < kEps;
            if (windowDone) {
                EndWindowAt(cycleComplete);
                return;
            }
            region += 1;
            regionSetupPending = true;
            // The cycle goes on in the next region and is output with it;
            // a cycle that ended exactly here is output here.
            if (cycleComplete && OutputStep())
                stepTime = gSettings.cycleTime;
            return;
        }
        PositionUpdate(false);
        regionTime += stepTime;
    }
    OutputStep();
}

void Interpolator_v1::CalcTimes(MotionCmd::Data* record)
{
    const MotionCmd::MovePayload& m = record->move;
    const int r = region;
    double vb = velocity;
    const double a = m.accelerationMax[r];
    const double d = m.decelerationMax[r];
    double vm = m.velocityMax[r];
    double ve = m.velocityEnd[r];
    const double D = (m.regionBounds[r] - RegionLower(record, r)) * GetLengthMax(record);
    phaseSign = 1;

    if (a > kEps)
        ve = std::fmin(ve, std::sqrt(vb * vb + 2 * a * D));
    if (d > kEps) {
        double x = vb * vb - 2 * d * D;
        // A rounding remainder is no speed: its root would be one.
        if (std::fabs(x) <= 1e-9 * (vb * vb + 2 * d * D))
            x = 0;
        const double s = x < 0 ? -std::sqrt(-x) : std::sqrt(x);
        ve = std::fmax(ve, s);
    }
    if (ve < 0)
        ve = 0;

    if (a > kEps && d > kEps && IsRampMode(planMode)) {
        phaseEnd1 = phaseEnd2 = 0;
        phaseEnd3 = std::fabs(ve - vb) / d;
        return;
    }
    SpeedProfile::Input in;
    in.entrySpeed = vb;
    in.cruiseSpeed = vm;
    in.exitSpeed = ve;
    in.acceleration = a > kEps ? a : 0.0;
    in.deceleration = d > kEps ? d : 0.0;
    in.distance = D;
    // Cruising at no speed never ends: the position holds until a new plan.
    in.stalledCruiseNeverEnds = true;
    // Without limits a region without distance never raises the speed.
    in.noRiseOverNoDistance = true;
    const SpeedProfile::Phases p = SpeedProfile::Plan(in);
    velocity = p.speed;
    phaseSign = p.firstSign;
    phaseEnd1 = p.end1;
    phaseEnd2 = p.end2;
    phaseEnd3 = p.end3;
}

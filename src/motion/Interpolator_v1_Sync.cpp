// Spindle-synchronised moves (feed mode 4, rigid tapping): the path speed is
// the spindle's measured speed times the feed per revolution. The move runs
// as a cycle from standstill: forward pass to the end point, spindle
// reversal, return pass to the start point, second reversal, and an ordinary
// correction move onto the exact start point.
//
// Phases (syncPhase): 0 forward pass; 1 end reached, reversal requested,
// waiting for standstill; 2 return pass; 3 start reached, reversal requested;
// 4 pause requested and 5 soft stop requested (the spindle was told to stop
// and the move follows it down); 6 paused.
//
// A pause or a soft stop asked while the tool is in its hole waits until the
// cycle has brought it back to the start point (SyncHoldsCtrl): stopping the
// spindle there would leave the axis feeding into the hole with the spindle
// slowing down or stopped, at whatever rate the axis decelerates. Phases 4
// and 5 are taken only before the move is under way or while it stands
// stalled with the spindle stopped.
//
// Before the cycle starts it is checked against the active soft limits with
// the backlash states of both passes and, once the spindle's speed is known
// at the start, with the distance the axes brake over from the synchronised
// speed past the end point and past the start point; while it runs each step is checked so
// that the axes can still brake before a limit, else the move is cut there
// and ends as an ordinary move followed by InterpErrLimit. The overrides do
// not act on the synchronised speed and never cut the move.

#include "motion/Interpolator_v1.h"

#include <cmath>

#include "motion/PlannerApi.h"
#include "settings/SettingsStruct.h"

namespace
{
constexpr double kEps = Interpolator_v1::kEps;

// The smaller of two deceleration limits, a value at most kEps meaning none;
// 0 when neither limits.
double SmallerLimit(double a, double b)
{
    if (a > kEps && b > kEps)
        return std::fmin(a, b);
    if (a > kEps)
        return a;
    return b > kEps ? b : 0.0;
}

// The distance axis j brakes over from a path speed with direction d.
double SyncBrakeDistance(int j, double speed, double d)
{
    const double dec = SmallerLimit(gSettings.motorMaxDeceleration[j], gSettings.motionMaxDeceleration);
    return dec > kEps ? std::fabs(speed * speed / (2 * dec) * d) : 0.0;
}

// Whether axis j at p, moving with direction d (sign only) and braking over
// B, would pass an active limit; bound gets the nearest such limit.
bool SyncLimitCrossed(int j, double p, double d, double B, bool axisSet, bool motorSet, double* bound)
{
    bool crossed = false;
    auto check = [&](bool active, double limit, bool negative) {
        if (!active)
            return;
        if (negative ? p - B < limit - kEps : p + B > limit + kEps) {
            if (!crossed || (negative ? limit > *bound : limit < *bound))
                *bound = limit;
            crossed = true;
        }
    };
    if (axisSet) {
        const double N =
            gSettings.motionLimitNeg[j] - (gSettings.motorBacklashType == 2 ? gSettings.motorBacklash[j] : 0.0);
        if (d < 0)
            check(gSettings.motionLimitNegAct[j] == 1, N, true);
        if (d > 0)
            check(gSettings.motionLimitPosAct[j] == 1, gSettings.motionLimitPos[j], false);
    }
    if (motorSet) {
        if (d < 0)
            check(gSettings.motorLimitNegAct[j] == 1, gSettings.motorLimitNeg[j], true);
        if (d > 0)
            check(gSettings.motorLimitPosAct[j] == 1, gSettings.motorLimitPos[j], false);
    }
    return crossed;
}
} // namespace

// ---------------------------------------------------------------- intake

void Interpolator_v1::AnalyzeSpeedMode4()
{
    planKept = false;
    MotionCmd::Data* rec = analyzeRecord;
    const int size = RingSize();
    const int slot = rec->auxIndex;
    const int prev = (slot - 1 + size) % size;

    // The window ends at the last record of the slot before the move.
    auto endBefore = [&]() {
        MotionCmd::Data* p = eng_Peek(prev);
        if (p == nullptr) {
            state = InterpErrConnection;
            return false;
        }
        const int n = p->DataExCount();
        MotionCmd::Data* last = n > 0 ? p->DataEx(n - 1) : p;
        windowEnd = {prev, n};
        analyzeRecord = last != nullptr ? last : p;
        return true;
    };

    if (CheckSpeedMode4LimitsBegin(rec)) {
        // The machine stops at the end of the motion before the move, then
        // reports the limit.
        planMode = PlanLimit;
        if (prev == windowEnd.slot)
            state = InterpErrLimit;
        else if (endBefore())
            CalcSpeed(windowStart, windowEnd);
        return;
    }

    analyzeLimit = backlash.Analyze(rec);
    if (prev != windowEnd.slot) {
        // The motion before the move is planned to end at standstill first;
        // the move itself is analysed when that window is done.
        planMode = PlanStop;
        if (!endBefore())
            return;
        analyzeCursor = windowEnd;
        analyzeSubCount = windowEnd.sub;
        Analyze();
    } else {
        analyzeCursor = {slot, 0};
        analyzeLimit = slot;
        Analyze();
    }
}

bool Interpolator_v1::CheckSpeedMode4LimitsBegin(MotionCmd::Data* record)
{
    const int mode = Backlash::EffectiveLimitMode(record);
    const bool axisSet = mode == 0 || mode == 1;
    const bool motorSet = mode == 0 || mode == 2;
    const MotionCmd::MovePayload& m = record->move;
    const bool withBacklash = gSettings.motorBacklashType != 0;
    bool violation = false;
    for (int i = 0; i < 9 && !violation; ++i) {
        const double S = backlash.lastPoint.axis[i] + backlash.backlashPrev.axis[i];
        const double E = m.position.axis[i];
        double F = 0, R = 0;
        if (withBacklash) {
            F = backlash.backlashPrev.axis[i];
            const double d = m.segment.dirStart.axis[i];
            if (d > kEps) {
                F = 0;
                R = gSettings.motorBacklash[i];
            } else if (d < -kEps) {
                F = gSettings.motorBacklash[i];
                R = 0;
            } else {
                R = F;
            }
        }
        if (axisSet) {
            const double lo = gSettings.motionLimitNeg[i] - kEps;
            const double hi = gSettings.motionLimitPos[i] + kEps;
            if (gSettings.motionLimitNegAct[i] == 1 && (S < lo || E < lo))
                violation = true;
            if (gSettings.motionLimitPosAct[i] == 1 && (S > hi || E > hi))
                violation = true;
        }
        if (motorSet) {
            const double lo = gSettings.motorLimitNeg[i] - kEps;
            const double hi = gSettings.motorLimitPos[i] + kEps;
            if (gSettings.motorLimitNegAct[i] == 1 && (S - R < lo || S - F < lo || E - R < lo || E - F < lo))
                violation = true;
            if (gSettings.motorLimitPosAct[i] == 1 && (S > hi || E > hi))
                violation = true;
        }
    }
    if (!violation)
        return false;
    const int size = RingSize();
    backlash.limitIndex = (record->auxIndex - 1 + size) % size;
    record->move.feedMode = 0;
    return true;
}

void Interpolator_v1::AnalyzeMode4Record()
{
    MotionCmd::Data* r = analyzeRecord;
    // The speed the spindle gives now, when the move is about to start.
    CheckSpeedMode(r);
    planMode = PlanSpindleSync;
    const MotionCmd::MovePayload& m = r->move;
    bool tooFast = gSettings.motionMaxSpeed > kEps && m.speed > gSettings.motionMaxSpeed;
    for (int i = 0; i < 9 && !tooFast; ++i) {
        const double limit = gSettings.motorMaxSpeed[i];
        tooFast = limit > kEps && std::fabs(m.speed * m.segment.dirStart.axis[i]) > limit;
    }
    if (tooFast) {
        planMode = PlanSyncTooFast;
        state = InterpErrSync;
        return;
    }
    if (SyncOvershootBeyondLimits(r)) {
        // The machine rests at the start: refused before the tap moves.
        r->move.feedMode = 0;
        planMode = PlanLimit;
        state = InterpErrLimit;
        return;
    }
    for (int i = 0; i < 9; ++i)
        syncStart.axis[i] = position.axis[i] + axisBacklash[i];
    syncTravel = 0;
    syncPhase = 0;
    syncPhaseSaved = 0;
    syncSignForward = spindleSign;
}

bool Interpolator_v1::SyncOvershootBeyondLimits(MotionCmd::Data* record) const
{
    const int mode = Backlash::EffectiveLimitMode(record);
    const bool axisSet = mode == 0 || mode == 1;
    const bool motorSet = mode == 0 || mode == 2;
    const MotionCmd::MovePayload& m = record->move;
    for (int j = 0; j < 9; ++j) {
        const double d = m.segment.dirStart.axis[j];
        if (!(std::fabs(d) > kEps))
            continue;
        // The forward pass brakes past the end point while the spindle turns
        // round, the return pass past the start point.
        const double B = SyncBrakeDistance(j, m.speed, d);
        double bound = 0;
        if (SyncLimitCrossed(j, m.position.axis[j], d, B, axisSet, motorSet, &bound) ||
            SyncLimitCrossed(j, position.axis[j], -d, B, axisSet, motorSet, &bound))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- spindle speed

void Interpolator_v1::CheckSpeedMode4Run(MotionCmd::Data* record)
{
    MotionCmd::MovePayload& m = record->move;
    double rpm = eng_GetSpindleRPM();
    if (!std::isfinite(rpm))
        rpm = 0;
    if (std::fabs(rpm) > kEps) {
        const int s = rpm > 0 ? 1 : -1;
        if (syncPhase == 6) {
            // Paused: the move goes on only with the spindle turning the way
            // its next pass needs (forward: as the forward pass; after the
            // turn at the end point, or on the return pass: reversed).
            int required = 0;
            if (syncPhaseSaved == 0)
                required = syncSignForward;
            else if (syncPhaseSaved == 1 || syncPhaseSaved == 2)
                required = -syncSignForward;
            if (required != 0 && s != required) {
                m.speed = 0;
                return;
            }
        }
        if (spindleSign == 0) {
            spindleSign = s;
            if (syncSignForward == 0)
                syncSignForward = s;
        } else if (spindleSign != s) {
            spindleSign = s;
            syncLost = true;
            m.speed = 0;
            return;
        }
    } else if (spindleSign != 0 && (syncPhase == 1 || syncPhase == 3)) {
        // A spindle that stops instead of reversing ends the pass as well.
        syncLost = true;
        spindleSign = 0;
        m.speed = 0;
        return;
    }
    const double speed = std::fabs(rpm * m.feedValue / 60.0);
    m.speed = syncLost || !std::isfinite(speed) ? 0.0 : speed;
}

// ---------------------------------------------------------------- interpolation

void Interpolator_v1::InterpolateSpeedMode4()
{
    MotionCmd::Data* rec = interpRecord;
    MotionCmd::MovePayload& m = rec->move;
    if (syncPhase == 6 && LeaveSyncPause())
        return;

    if (stepTime < kEps)
        stepTime = gSettings.cycleTime;
    const double dt = stepTime;
    const double v = velocity;
    const double s = m.speed;
    const Position9 prev = position;

    double ds;
    if (std::fabs(v - s) < kEps) {
        ds = v * dt;
        acceleration = 0;
    } else if (v > s) {
        const double d = m.decelerationMax[3];
        if (d <= kEps) {
            velocity = s;
            ds = s * dt;
            acceleration = 0;
        } else if (v - d * dt >= s - kEps) {
            ds = v * dt - d * dt * dt / 2;
            velocity = v - d * dt;
            acceleration = -d;
        } else {
            const double t = (v - s) / d;
            ds = v * t - d * t * t / 2 + s * (dt - t);
            velocity = s;
            acceleration = -d;
        }
    } else {
        const double a = m.accelerationMax[3];
        if (a <= kEps) {
            velocity = s;
            ds = s * dt;
            acceleration = 0;
        } else if (v + a * dt <= s + kEps) {
            ds = v * dt + a * dt * dt / 2;
            velocity = v + a * dt;
            acceleration = a;
        } else {
            const double t = (s - v) / a;
            ds = v * t + a * t * t / 2 + s * (dt - t);
            velocity = s;
            acceleration = a;
        }
    }
    const double* ratio = m.segment.ratio.axis;
    for (int k = 0; k < 9; ++k)
        position.axis[k] += ratio[k] * ds;
    syncTravel += ds;

    if (CheckSpeedMode4Limits(prev.axis, v)) {
        // Cut at a limit: the rest runs as an ordinary move to standstill on
        // the limit, then InterpErrLimit.
        eng_SpindleStop();
        m.feedMode = 0;
        m.speedZero = 1;
        planMode = PlanLimit;
        CalcSpeed(windowStart, windowEnd);
        return;
    }

    MotionUpdate(prev.axis);
    SetStepPending(interpCursor.slot, rec);
    if (!OutputStep())
        return;
    SyncPhaseStep();
    stepTime = gSettings.cycleTime;
}

bool Interpolator_v1::CheckSpeedMode4Limits(const double* prev, double prevVelocity)
{
    if (!(std::fabs(velocity) > kEps))
        return false;
    MotionCmd::Data* rec = interpRecord;
    MotionCmd::MovePayload& m = rec->move;
    const int mode = Backlash::EffectiveLimitMode(rec);
    const bool axisSet = mode == 0 || mode == 1;
    const bool motorSet = mode == 0 || mode == 2;
    const double* dir = m.segment.dirStart.axis;
    const double* ratio = m.segment.ratio.axis;

    // The shortest path distance from prev to a bound that the axes could
    // no longer brake before.
    double cut = HUGE_VAL;
    auto crossing = [&](int j, double bound) {
        if (!(std::fabs(ratio[j]) > kEps))
            return;
        double a = (bound - prev[j]) / ratio[j];
        if (!(a > 0))
            a = 0;   // already on the bound
        cut = std::fmin(cut, a);
    };
    for (int j = 0; j < 9; ++j) {
        const double d = dir[j];
        if (!(std::fabs(d) > kEps))
            continue;
        double bound = 0;
        if (SyncLimitCrossed(j, position.axis[j], d, SyncBrakeDistance(j, velocity, d), axisSet, motorSet, &bound))
            crossing(j, bound);
    }
    if (cut == HUGE_VAL)
        return false;

    // The record now runs from prev to the cut point.
    for (int k = 0; k < 9; ++k)
        m.position.axis[k] = prev[k] + cut * ratio[k];
    for (int g = 0; g < 3; ++g) {
        double s2 = 0;
        for (int k = 3 * g; k < 3 * g + 3; ++k)
            s2 += (cut * ratio[k]) * (cut * ratio[k]);
        m.segment.lengths[g] = std::sqrt(s2);
    }
    position.CopyRaw(prev);
    backlash.lastPoint.CopyRaw(prev);
    m.blendStart.end.SetZero();
    m.blendStart.dir.SetZero();
    for (double& l : m.blendStart.length)
        l = 0;
    velocity = prevVelocity;
    m.speed = prevVelocity;
    return true;
}

// ---------------------------------------------------------------- phases

void Interpolator_v1::SyncPhaseStep()
{
    MotionCmd::Data* rec = interpRecord;
    MotionCmd::MovePayload& m = rec->move;
    const double main = GetLengthMax(rec) - m.blendStart.length[0];
    switch (syncPhase) {
    case 0:
        if (syncTravel > main) {
            syncPhase = 1;
            eng_SpindleReverse();
        }
        break;
    case 1:
        if (velocity < kEps) {
            syncLost = false;
            syncPhase = 2;
            UpdatePointSpindleTurn();
        }
        break;
    case 2:
        if (syncTravel > main) {
            syncPhase = 3;
            eng_SpindleReverse();
        }
        break;
    case 3:
        if (syncLost) {
            m.feedMode = 0;
            m.speed = 0;
            if (velocity < kEps)
                SyncCorrection();
        }
        break;
    case 4:
        if (velocity < kEps) {
            syncLost = false;
            if (syncPhaseSaved == 3) {
                // The return pass is over: what is left is the ordinary
                // correction move, which the pause holds before it starts.
                SyncCorrection();
                if (state == InterpRun)
                    state = InterpPausedMidway;
            } else {
                spindleSign = 0;
                syncPhase = 6;
                state = InterpPausedMidway;
            }
        }
        break;
    case 5:
        if (velocity < kEps) {
            syncLost = false;
            syncPhase = 0;
            spindleSign = 0;
            state = InterpStopSoft;
        }
        break;
    default:
        break;
    }
}

void Interpolator_v1::SyncCorrection()
{
    MotionCmd::MovePayload& m = interpRecord->move;
    syncLost = false;
    m.feedMode = 0;
    m.speed = 0;
    m.speedZero = 1;
    planMode = PlanStop;
    UpdatePointSpindleTurn();
    syncPhase = 0;
}

bool Interpolator_v1::LeaveSyncPause()
{
    MotionCmd::MovePayload& m = interpRecord->move;
    if (!(m.speed > kEps))
        return false;   // waiting for the spindle; the position holds
    if (syncPhaseSaved == 1) {
        // Paused past the end point: the turn the phase waited for is done.
        syncLost = false;
        syncPhase = 2;
        UpdatePointSpindleTurn();
        return true;
    }
    syncPhase = syncPhaseSaved;
    return false;
}

void Interpolator_v1::UpdatePointSpindleTurn()
{
    MotionCmd::Data* rec = interpRecord;
    MotionCmd::MovePayload& m = rec->move;
    for (int i = 0; i < 9; ++i) {
        m.segment.dirStart.axis[i] = -m.segment.dirStart.axis[i];
        m.segment.dirEnd.axis[i] = -m.segment.dirEnd.axis[i];
        m.position.axis[i] = syncStart.axis[i];
        m.blendStart.end.axis[i] = 0;
        m.blendStart.dir.axis[i] = 0;
        backlash.lastPoint.axis[i] = position.axis[i];
    }
    for (double& l : m.blendStart.length)
        l = 0;
    // The return pass covers the whole forward travel, overshoot included;
    // the correction the overshoot of the return pass.
    if (syncPhase == 2)
        m.segment.lengths[0] = syncTravel;
    else
        m.segment.lengths[0] = syncTravel - m.segment.lengths[0];
    syncTravel = 0;
    // Its end was set anew, unmoved by any offset.
    rec->backlash = Position9();
    backlash.Analyze(rec);
    m.speed = gSettings.speedTraverse / 60.0;
    CalcSpeed(windowStart, windowEnd);
}

// ---------------------------------------------------------------- pause and soft stop

bool Interpolator_v1::SyncHoldsCtrl()
{
    if (planMode != PlanSpindleSync)
        return false;
    // Not under way yet: the tool stands at its start point.
    if (syncPhase == 0 && syncTravel < kEps && velocity < kEps)
        return false;
    // Stalled on a pass with the spindle stopped: nothing moves, and the
    // pause holds the move where it stands until the spindle turns again.
    if ((syncPhase == 0 || syncPhase == 2) && velocity < kEps) {
        const double rpm = eng_GetSpindleRPM();
        if (!(std::fabs(rpm) > kEps))
            return false;
    }
    return true;
}

void Interpolator_v1::PauseSpindleSync(int phase)
{
    if (syncPhase < 4)
        syncPhaseSaved = syncPhase;
    syncPhase = phase;
    eng_SpindleStop();
    if (region == 3)
        CheckSpeedMode(interpRecord);
}

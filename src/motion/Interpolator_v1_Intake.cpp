// Record intake and lookahead analysis: reading records from the ring,
// classifying them, accumulating the distance ahead and deciding when a
// window of records is committed to a speed plan.

#include "motion/Interpolator_v1.h"

#include <algorithm>
#include <cmath>

#include "motion/PlannerApi.h"
#include "motion/PlannerGroups.h"
#include "settings/SettingsStruct.h"

void Interpolator_v1::ReadNextPoint(MotionCmd::Data*& record, Cursor& cursor, int& subCount)
{
    if (cursor.sub >= subCount) {
        cursor = {(cursor.slot + 1) % RingSize(), 0};
        record = eng_Peek(cursor.slot);
        subCount = record != nullptr ? record->DataExCount() : 0;
    } else {
        cursor.sub += 1;
        MotionCmd::Data* parent = eng_Peek(cursor.slot);
        record = parent != nullptr ? parent->DataEx(cursor.sub - 1) : nullptr;
    }
}

// ---------------------------------------------------------------- lengths

void Interpolator_v1::CalcTotalDistance(const MotionCmd::Data* record, double* out) const
{
    if (!IsMoveRecord(record)) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    PlannerGroups::TotalDistance(record->move, out);
}

double Interpolator_v1::GetLengthMax(const MotionCmd::Data* record) const
{
    double d[3];
    CalcTotalDistance(record, d);
    double enabled = 0, all = 0;
    for (int g = 0; g < 3; ++g) {
        if (groupEnabled[g] && d[g] > enabled)
            enabled = d[g];
        if (d[g] > all)
            all = d[g];
    }
    return enabled >= kEps ? enabled : all;
}

void Interpolator_v1::CalcMinDistance(const MotionCmd::Data* record, double* out) const
{
    double d[3];
    CalcTotalDistance(record, d);
    const double L = GetLengthMax(record);
    double f = 1.0;
    if (record->type == MotionCmd::MoveLine || record->type == MotionCmd::MoveArc)
        f = feedOverride;
    else if (record->type == MotionCmd::MoveTraverse)
        f = traverseOverride;
    const double* dir = record->move.segment.dirStart.axis;
    for (int g = 0; g < 3; ++g) {
        if (d[g] <= 0 || L <= 0) {
            out[g] = 0;
            continue;
        }
        double a = 0;
        for (int k = 3 * g; k < 3 * g + 3; ++k) {
            const double x = gSettings.motorMaxDeceleration[k] * dir[k];
            a += x * x;
        }
        for (int k = 3 * g; k < 3 * g + 3; ++k)
            a = std::fmin(a, 2 * gSettings.motorMaxDeceleration[k]);
        a = std::fmin(a, gSettings.motionMaxDeceleration);
        const double v = d[g] / L * record->move.speed * f;
        // No deceleration limit: stopping needs no distance at rest, and an
        // unbounded one while moving (the window closes by its record count).
        if (a <= kEps)
            out[g] = v > kEps ? HUGE_VAL : 0.0;
        else
            out[g] = v * v / a;
    }
}

// ---------------------------------------------------------------- feed modes

bool Interpolator_v1::CheckSpeedMode(MotionCmd::Data* record)
{
    if (!IsMoveRecord(record))
        return false;
    MotionCmd::MovePayload& m = record->move;
    if (state == InterpAnalyze) {
        switch (m.feedMode) {
        case 1:
            m.speed = m.feedValue * record->GetLengthMax() / 60.0;
            break;
        case 2:
        case 3:
            m.speed = std::fabs(eng_GetSpindleRPM()) * m.feedValue / 60.0;
            break;
        case 4: {
            // The move follows the spindle's direction: a pitch given with a
            // sign does not turn it round.
            double rpm = eng_GetSpindleRPM();
            if (!std::isfinite(rpm))
                rpm = 0;
            const double s = rpm * m.feedValue / 60.0;
            syncLost = false;
            spindleSign = !(std::fabs(s) > kEps) ? 0 : (rpm > 0 ? 1 : -1);
            m.speed = std::isfinite(s) ? std::fabs(s) : 0.0;
            break;
        }
        default:
            break;
        }
        return false;
    }
    if (state == InterpRun) {
        if (m.feedMode == 2 || m.feedMode == 3) {
            const double s = std::fabs(eng_GetSpindleRPM()) * m.feedValue / 60.0;
            if (std::fabs(s - m.speed) > kEps) {
                m.speed = s;
                return true;
            }
        } else if (m.feedMode == 4 && region == 3) {
            CheckSpeedMode4Run(record);
        }
    }
    return false;
}

// ---------------------------------------------------------------- intake

void Interpolator_v1::ReadNewPoint()
{
    MotionCmd::Data* rec = eng_Read();
    if (rec == nullptr) {
        state = InterpErrConnection;
        return;
    }
    SetNewPoint(rec);
    // A step's pause read again after a stop, now stopping, between lines
    // blended when it was read before.
    if (rec->IsStepPause() && rec->IsSpeedZero())
        SharpenStepStop(rec->auxIndex, windowStart.slot);
    CheckSpeedMode(rec);
    const bool move = IsMoveRecord(rec);
    if (move && rec->move.feedMode == 4) {
        AnalyzeSpeedMode4();
        return;
    }

    backlash.limitReached = false;
    backlash.limitPieceCount = 0;
    backlash.limitIndex = rec->auxIndex;
    backlash.CheckMotionLimits(rec, 0);
    analyzeLimit = backlash.Analyze(rec);

    if (move && GetLengthMax(rec) > kEps && rec->move.speed < kEps) {
        if (rec->move.feedMode != 0) {
            CheckEndPoint();
            return;
        }
        // Stop before the record, then report it.
        windowEnd = analyzeCursor;
        StopWindowOrFail(PlanZeroSpeed, InterpErrZeroSpeed);
        return;
    }

    if (move && rec->move.feedMode == 3) {
        bool tooFast = gSettings.motionMaxSpeed > kEps && rec->move.speed > gSettings.motionMaxSpeed;
        for (int i = 0; i < 9 && !tooFast; ++i) {
            const double limit = gSettings.motorMaxSpeed[i];
            tooFast = limit > kEps && std::fabs(rec->move.speed * rec->move.segment.dirStart.axis[i]) > limit;
        }
        if (tooFast) {
            StopWindowOrFail(PlanSyncTooFast, InterpErrSync);
            return;
        }
    }

    if (!backlash.limitReached) {
        CheckEndPoint();
        return;
    }

    // The record (or a take-up before it) was cut at a soft limit: stop at
    // the end of the record at limitIndex and report the limit there.
    MotionCmd::Data* r = eng_Peek(backlash.limitIndex);
    if (r == nullptr) {
        state = InterpErrConnection;
        return;
    }
    const int n = r->DataExCount();
    backlash.limitPieceCount = n;
    MotionCmd::Data* last = n > 0 ? r->DataEx(n - 1) : r;
    if (last == nullptr) {
        state = InterpErrConnection;
        return;
    }
    analyzeRecord = last;
    if (IsMoveRecord(last))
        last->move.speedZero = 1;
    windowEnd = {backlash.limitIndex, n};
    StopWindowOrFail(PlanLimit, InterpErrLimit);
}

void Interpolator_v1::StopWindowOrFail(int mode, StateEnum failure)
{
    planMode = mode;
    if (WindowIsEmpty())
        state = failure;
    else
        CalcSpeed(windowStart, windowEnd);
}

void Interpolator_v1::CheckEndPoint()
{
    MotionCmd::Data* r = analyzeRecord;
    if (r == nullptr)
        return;
    if (r->type == MotionCmd::End || r->type == MotionCmd::Jog || r->IsSpeedZero()) {
        analyzeCursor = {r->auxIndex, 0};
        analyzeLimit = r->auxIndex;
        Analyze();
    }
}

bool Interpolator_v1::AnalyzeNextPoint()
{
    if (analyzeCursor.slot == analyzeLimit)
        return true;
    const int from = analyzeCursor.slot;
    analyzeCursor = {(from + 1) % RingSize(), 0};
    MotionCmd::Data* r = eng_Peek(analyzeCursor.slot);
    if (r == nullptr) {
        state = InterpErrConnection;
        return false;
    }
    analyzeRecord = r;
    RampAnalysed(from, r);
    interpSubCount = analyzeSubCount = r->DataExCount();
    Analyze();
    return false;
}

// ---------------------------------------------------------------- analysis

void Interpolator_v1::LookaheadDistance(const MotionCmd::Data* record, double* out) const
{
    if (record == nullptr || (record->type != MotionCmd::MoveLine && record->type != MotionCmd::MoveArc) ||
        record->move.feedMode == 4 || record->IsSpeedZero()) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    CalcTotalDistance(record, out);
}

int Interpolator_v1::OffsetFromWindowStart(int slot) const
{
    const int size = RingSize();
    return (slot - windowStart.slot + size) % size;
}

void Interpolator_v1::SlideWindowEnd(const double* m)
{
    const int size = RingSize();
    const int last = OffsetFromWindowStart(analyzeCursor.slot);
    int slot = windowEnd.slot;
    double left[3] = {lookaheadDistance[0], lookaheadDistance[1], lookaheadDistance[2]};
    // The records that take no read-ahead up to the end, counted along for
    // the window that will start there (PassedStepPauses), once the count
    // has moved on to this window.
    PassedStepPauses();
    const bool counting = stepSpanSlideSlot == windowEnd.slot;
    int passing = 0;
    // A bounded walk: records without distance between two moves are few.
    for (int n = 0; n < 4 * kSlideRecords && OffsetFromWindowStart(slot) + 1 < last; ++n) {
        slot = (slot + 1) % size;
        const MotionCmd::Data* r = eng_Peek(slot);
        if (r == nullptr)
            return;
        double d[3];
        LookaheadDistance(r, d);
        for (int g = 0; g < 3; ++g)
            left[g] -= d[g];
        if (counting && TakesNoReadAhead(slot))
            ++passing;
        if (!(left[0] >= m[0] && left[1] >= m[1] && left[2] >= m[2]))
            return;
        // The window ends after a move, as it does where the analysis first
        // reaches the distance.
        if (IsMoveRecord(r) && GetLengthMax(r) > kEps) {
            windowEnd = {slot, 0};
            if (counting) {
                stepSpanSlideSlot = slot;
                stepSpanSlideCount += passing;
                passing = 0;
            }
            for (int g = 0; g < 3; ++g)
                lookaheadDistance[g] = left[g];
        }
    }
}

int Interpolator_v1::RampRecords() const
{
    return std::max(gSettings.readAhead, kSlideRecords);
}

void Interpolator_v1::RampDistance(const MotionCmd::Data* record, double* out) const
{
    if (IsMoveRecord(record)) {
        CalcTotalDistance(record, out);
        for (int g = 0; g < 3; ++g)
            out[g] = std::fmax(0.0, out[g]);
    } else {
        out[0] = out[1] = out[2] = 0;
    }
}

void Interpolator_v1::RampAnalysed(int from, const MotionCmd::Data* r)
{
    const int size = RingSize();
    ++rampCount;
    if (rampValid && from != rampCursor)
        rampValid = false;
    if (!rampValid) {
        // The analysis starts from the window's start: the path counts from
        // the start of the record there (the motion stands on it or after it).
        if (from != windowStart.slot || windowStart.sub != 0)
            return;
        const MotionCmd::Data* w = eng_Peek(from);
        if (w == nullptr || w->DataExCount() > 0)
            return;
        RampDistance(w, rampAhead);
        rampOrigin = (from - 1 + size) % size;
        rampPlannedEnd = -1;
        rampSpeed = 0;
        rampFeedOverride = feedOverride;
        rampTraverseOverride = traverseOverride;
        rampValid = true;
    }
    if (IsMoveRecord(r)) {
        // A speed that follows the spindle or the line's length may change
        // after the analysis: only the path's limit bounds it.
        double s = r->move.feedMode == 0 ? r->move.speed * SpeedFactor(r) : HUGE_VAL;
        if (gSettings.motionMaxSpeed > kEps)
            s = std::fmin(s, gSettings.motionMaxSpeed);
        if (!(s >= 0))
            s = HUGE_VAL;
        rampSpeed = std::fmax(rampSpeed, s);
    }
    if (r->DataExCount() > 0) {
        // Pieces of their own (a cut at a limit, a take-up) are no plain path.
        rampValid = false;
        return;
    }
    double d[3];
    RampDistance(r, d);
    for (int g = 0; g < 3; ++g)
        rampAhead[g] += d[g];
    rampCursor = (from + 1) % size;
}

void Interpolator_v1::RampCheck()
{
    if (state == InterpAnalyze && rampCount >= RampRecords())
        RampPlan();
}

bool Interpolator_v1::RampPlan(bool holdBack)
{
    const int size = RingSize();
    if (!rampValid || rampCursor != analyzeCursor.slot || windowStart.sub != 0 || interpCursor != windowStart)
        return false;
    if (feedOverride != rampFeedOverride || traverseOverride != rampTraverseOverride) {
        rampValid = false;
        return false;
    }
    // The motion has run the window of the last ramp plan (its records may
    // be released already): the origin moves up to that window's end.
    if (rampPlannedEnd >= 0) {
        if (windowStart.slot != rampPlannedEnd) {
            rampValid = false;
            return false;
        }
        for (int g = 0; g < 3; ++g)
            rampAhead[g] -= rampPlannedPath[g];
        rampOrigin = rampPlannedEnd;
        rampPlannedEnd = -1;
    }
    // Per group: the bounds of acceleration and deceleration no region of a
    // move exceeds or falls below (the path's limits where they apply, the
    // axes' limits; a blend arc takes the smallest of its axes'), and the
    // commit bound y: the motion passes the end of a move at most
    // sqrt(v^2 + 2 A x) after x from the origin and stops within v'^2 / 2D,
    // or within the stopping distance from the fastest speed analysed.
    const double v0 = std::fabs(velocity);
    double y[3];
    for (int g = 0; g < 3; ++g) {
        y[g] = HUGE_VAL;
        if (!(rampAhead[g] > 0))
            continue;
        double D = gSettings.motionMaxDeceleration > kEps ? gSettings.motionMaxDeceleration : HUGE_VAL;
        double axisA = 0;
        bool axesLimited = true;
        for (int k = 3 * g; k < 3 * g + 3; ++k) {
            const double dk = gSettings.motorMaxDeceleration[k];
            if (dk > kEps)
                D = std::fmin(D, dk);
            const double ak = gSettings.motorMaxAcceleration[k];
            if (ak > kEps)
                axisA = std::fmax(axisA, ak);
            else
                axesLimited = false;
        }
        double A = axesLimited ? std::sqrt(3.0) * axisA : HUGE_VAL;
        if (groupEnabled[g] && gSettings.motionMaxAcceleration > kEps)
            A = std::fmin(A, gSettings.motionMaxAcceleration);
        if (!std::isfinite(A) || !std::isfinite(D) || !(D > kEps))
            return false;
        const double L = rampAhead[g];
        double bound = (2 * D * L - v0 * v0) / (2 * (A + D));
        if (std::isfinite(rampSpeed))
            bound = std::fmax(bound, L - rampSpeed * rampSpeed / (2 * D));
        y[g] = bound;
    }
    // A window of many records ends in a walk back from the End in parts
    // while the motion runs the stretch committed before it: the commit
    // keeps back the path the motion runs at the fastest speed analysed in
    // the periods that walk takes (the window may grow by a plan's records
    // before the End comes), as far as the window then stays within half
    // the ring.
    const long windowRecords = (rampCursor - rampOrigin + size) % size + RampRecords();
    if (holdBack && windowRecords > 2 * kEndWalkRecords && std::isfinite(rampSpeed) && rampSpeed > 0) {
        const double periods = static_cast<double>(windowRecords / kEndWalkRecords + 2);
        const long room = size / 2 - windowRecords - RampRecords();
        for (int g = 0; g < 3; ++g) {
            if (!std::isfinite(y[g]))
                continue;
            const double perRecord = rampAhead[g] / static_cast<double>(windowRecords - RampRecords());
            const double keep = std::fmin(rampSpeed * gSettings.cycleTime * periods,
                                          static_cast<double>(std::max(0L, room)) * perRecord);
            y[g] -= keep;
        }
    }
    // Forward from the origin to the last move within the bounds, after the
    // motion and before the last record analysed.
    PassedStepPauses();
    const bool counting = stepSpanSlideSlot == windowEnd.slot && windowEnd == windowStart;
    int passing = 0, passingAtBest = 0;
    double cum[3] = {0, 0, 0}, cumAtBest[3] = {0, 0, 0};
    int best = -1;
    const int last = (rampCursor - rampOrigin + size) % size;
    const int wsOff = (windowStart.slot - rampOrigin + size) % size;
    int slot = rampOrigin;
    for (int n = 1; n < last && n <= wsOff + 8 * RampRecords(); ++n) {
        slot = (slot + 1) % size;
        const MotionCmd::Data* r = eng_Peek(slot);
        if (r == nullptr)
            break;
        double d[3];
        RampDistance(r, d);
        bool within = true;
        for (int g = 0; g < 3; ++g) {
            cum[g] += d[g];
            within = within && cum[g] <= y[g];
        }
        if (!within)
            break;
        if (n <= wsOff)
            continue;
        if (counting && TakesNoReadAhead(slot))
            ++passing;
        if (IsMoveRecord(r) && GetLengthMax(r) > kEps && !r->IsSpeedZero()) {
            best = slot;
            passingAtBest = passing;
            std::copy(cum, cum + 3, cumAtBest);
        }
    }
    if (best < 0)
        return false;
    windowEnd = {best, 0};
    rampPlannedEnd = best;
    std::copy(cumAtBest, cumAtBest + 3, rampPlannedPath);
    if (counting) {
        stepSpanSlideSlot = best;
        stepSpanSlideCount += passingAtBest;
    }
    for (int g = 0; g < 3; ++g)
        lookaheadDistance[g] = std::fmax(0.0, rampAhead[g] - cumAtBest[g]);
    slideCount = 0;
    planMode = PlanOpenEnd;
    CalcSpeed(windowStart, analyzeCursor);
    return true;
}

bool Interpolator_v1::TakesNoReadAhead(int slot) const
{
    const MotionCmd::Data* r = eng_Peek(slot);
    if (r == nullptr)
        return false;
    // A single step's pause that passes is no record of the program's motion.
    if (r->IsStepPause())
        return !r->IsSpeedZero();
    // A line that goes straight on from the line before a passing step's
    // pause, at its speed: a piece of the same straight line (the pieces a
    // joined run leaves in, one up to each line's end). Without the pauses
    // the run would be one record.
    if (r->type != MotionCmd::MoveLine || r->DataExCount() > 0 || r->move.speedZero != 0)
        return false;
    const int size = RingSize();
    const MotionCmd::Data* pause = eng_Peek((slot + size - 1) % size);
    if (pause == nullptr || !pause->IsStepPause() || pause->IsSpeedZero())
        return false;
    const MotionCmd::Data* before = eng_Peek((slot + size - 2) % size);
    return before != nullptr && Backlash::LineGoesOnStraight(before, r);
}

int Interpolator_v1::PassedStepPauses()
{
    const int size = RingSize();
    const int start = windowStart.slot;
    const int end = analyzeCursor.slot;
    // A window that starts where the last window's end was counted to keeps
    // the count of the records after it.
    if (stepSpanStart != start && stepSpanEnd >= 0 && stepSpanSlideSlot == start &&
        (start - stepSpanStart + size) % size <= (stepSpanEnd - stepSpanStart + size) % size) {
        stepSpanCount = std::max(0, stepSpanCount - stepSpanSlideCount);
        stepSpanStart = start;
        stepSpanSlideCount = 0;
    }
    // Counted on from where the last count ended while the window is the
    // same and the analysis went on from there; otherwise anew.
    if (stepSpanStart != start || stepSpanEnd < 0 ||
        (stepSpanEnd - start + size) % size > (end - start + size) % size) {
        stepSpanStart = start;
        stepSpanEnd = start;
        stepSpanCount = 0;
        stepSpanSlideSlot = start;
        stepSpanSlideCount = 0;
    }
    while (stepSpanEnd != end) {
        stepSpanEnd = (stepSpanEnd + 1) % size;
        if (TakesNoReadAhead(stepSpanEnd))
            ++stepSpanCount;
    }

    return stepSpanCount;
}

void Interpolator_v1::CountToWindowEnd()
{
    PassedStepPauses();
    stepSpanSlideSlot = analyzeCursor.slot;
    stepSpanSlideCount = stepSpanCount;
}

void Interpolator_v1::WindowCheck()
{
    const int size = RingSize();
    const int n = (analyzeCursor.slot - windowStart.slot + size) % size;
    if (n < gSettings.readAhead - 1)
        return;
    // The single step's pauses that pass, and the pieces of a straight line
    // they leave, are no records of the program's motion of their own: the
    // window looks as far ahead as without them.
    if (n - PassedStepPauses() < gSettings.readAhead - 1)
        return;
    for (double& d : lookaheadDistance)
        d = 0;
    // The plan is committed up to half of the window's records.
    int slot = windowStart.slot;
    for (int counted = 0; counted < gSettings.readAhead / 2 && slot != analyzeCursor.slot;) {
        slot = (slot + 1) % size;
        if (!TakesNoReadAhead(slot))
            ++counted;
    }
    windowEnd = {slot, 0};
    planMode = PlanWindowFull;
    CalcSpeed(windowStart, analyzeCursor);
}

void Interpolator_v1::Analyze()
{
    MotionCmd::Data* r = analyzeRecord;
    if (r == nullptr)
        return;
    state = InterpAnalyze;

    switch (r->type) {
    case MotionCmd::End:
        planMode = PlanEnd;
        break;
    case MotionCmd::MoveTraverse:
        planMode = PlanStop;
        break;
    case MotionCmd::MoveLine:
    case MotionCmd::MoveArc:
        if (r->move.feedMode == 4) {
            AnalyzeMode4Record();
        } else if (!r->IsSpeedZero()) {
            if (GetLengthMax(r) > kEps) {
                for (int g = 0; g < 3; ++g) {
                    if (r->move.segment.angleToNext[g] > gSettings.motionJoinAngle[g] + 0.001) {
                        planMode = PlanStop;
                        break;
                    }
                }
            }
            double d[3];
            LookaheadDistance(r, d);
            for (int g = 0; g < 3; ++g)
                lookaheadDistance[g] += d[g];
        }
        break;
    case MotionCmd::Jog:
        StartJog();
        break;
    default:
        if (r->IsSpeedZero())
            planMode = PlanStop;
        break;
    }
    if (state != InterpAnalyze)
        return;

    // Never hold more than half the ring in one window. A jog and a
    // synchronised move are planned alone from standstill already; turning
    // them into an ordinary stop would lose the jog or cut the thread
    // unsynchronised.
    const int size = RingSize();
    if (r->auxIndex == (windowStart.slot + size - size / 2) % size && planMode != PlanJog &&
        planMode != PlanSpindleSync)
        planMode = PlanStop;

    double m[3];
    switch (planMode) {
    case PlanAccumulate:
        if (!(GetLengthMax(r) > 0))
            return;
        CalcMinDistance(r, m);
        // A long run after an open plan whose records stand as planned: the
        // window's end slides on behind the analysis, a stopping distance
        // ahead of it, and the window is planned again after a few records,
        // which the last plan's speeds make a short pass.
        if (planKept && savedPlanMode == PlanOpenEnd &&
            OffsetFromWindowStart(analyzeCursor.slot) >= gSettings.readAhead && lookaheadDistance[0] >= m[0] &&
            lookaheadDistance[1] >= m[1] && lookaheadDistance[2] >= m[2]) {
            SlideWindowEnd(m);
            if (++slideCount >= kSlideRecords && windowEnd != windowStart) {
                slideCount = 0;
                planMode = PlanOpenEnd;
                CalcSpeed(windowStart, analyzeCursor);
                return;
            }
            WindowCheck();
            break;
        }
        if (lookaheadDistance[0] >= m[0] && lookaheadDistance[1] >= m[1] && lookaheadDistance[2] >= m[2]) {
            windowEnd = analyzeCursor;
            planMode = PlanMinReached;
            for (double& d : lookaheadDistance)
                d = 0;
            CountToWindowEnd();
        }
        WindowCheck();
        if (planMode == PlanAccumulate || planMode == PlanMinReached)
            RampCheck();
        break;
    case PlanMinReached:
        if (!(GetLengthMax(r) > 0))
            return;
        CalcMinDistance(r, m);
        if (lookaheadDistance[0] >= m[0] && lookaheadDistance[1] >= m[1] && lookaheadDistance[2] >= m[2]) {
            planMode = PlanOpenEnd;
            CalcSpeed(windowStart, analyzeCursor);
        } else {
            WindowCheck();
            if (planMode == PlanMinReached)
                RampCheck();
        }
        break;
    case PlanEnd:
        if (EndWalkStart())
            break;
        [[fallthrough]];
    case PlanStop:
        for (double& d : lookaheadDistance)
            d = 0;
        windowEnd = analyzeCursor;
        CalcSpeed(windowStart, windowEnd);
        break;
    case PlanJog:
        windowEnd = analyzeCursor;
        state = InterpRun;
        break;
    case PlanSpindleSync:
        windowEnd = analyzeCursor;
        if (IsMoveRecord(r))
            r->move.speed = gSettings.speedTraverse / 60.0;
        CalcSpeed(windowStart, windowEnd);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- the end of a long window

bool Interpolator_v1::EndWalkStart()
{
    const int size = RingSize();
    if (OffsetFromWindowStart(analyzeCursor.slot) <= 2 * kEndWalkRecords || analyzeCursor.sub != 0)
        return false;
    // The stretch is committed as a ramp plan would commit it, to the End
    // without keeping anything back: the ramp's path goes on over the
    // records the End was read after (the last moves of a run the corner
    // analysis held back) up to the End.
    const int before = (analyzeCursor.slot - 1 + size) % size;
    const int beforeOffset = OffsetFromWindowStart(before);
    for (int slot = rampCursor; rampValid && slot != before && OffsetFromWindowStart(slot) < beforeOffset;) {
        const int next = (slot + 1) % size;
        const MotionCmd::Data* r = eng_Peek(next);
        if (r == nullptr)
            return false;
        RampAnalysed(slot, r);
        slot = next;
    }
    if (!rampValid || rampCursor != before)
        return false;
    const Cursor end = analyzeCursor;
    RampAnalysed(before, analyzeRecord);
    if (!RampPlan(false)) {
        planMode = PlanEnd;
        return false;
    }
    endWalk = true;
    endWalkValid = true;
    endWalkDone = false;
    endWalkFrom = windowEnd;
    endWalkEnd = end;
    endWalkFeedOverride = feedOverride;
    endWalkTraverseOverride = traverseOverride;
    // The walk plans the records after the stretch to rest at the End.
    const int mode = planMode;
    planMode = PlanEnd;
    const bool begun = WalkBegin(endWalkFrom, endWalkEnd);
    planMode = mode;
    endWalkValid = begun;
    return true;
}

void Interpolator_v1::EndWalkStep()
{
    const int r = WalkBack(kEndWalkRecords);
    if (r < 0)
        endWalkValid = false;
    else if (r > 0)
        endWalkDone = true;
}

bool Interpolator_v1::EndWalkFinish()
{
    endWalk = false;
    // The analysis still stands at the End (nothing read it anew since).
    const MotionCmd::Data* end = SlotHeld(endWalkEnd.slot) ? RecordAt(endWalkEnd) : nullptr;
    if (analyzeCursor != endWalkEnd || end == nullptr || end->type != MotionCmd::End)
        return false;
    const bool valid = endWalkValid && windowStart == endWalkFrom && feedOverride == endWalkFeedOverride &&
                       traverseOverride == endWalkTraverseOverride;
    endWalkValid = false;
    for (double& d : lookaheadDistance)
        d = 0;
    planMode = PlanEnd;
    windowEnd = endWalkEnd;
    if (!valid)
        CalcSpeed(windowStart, windowEnd);
    else if (endWalkDone || WalkBack(-1) >= 0)
        FinishPlan(windowStart, windowEnd, PlanEnd);
    return true;
}

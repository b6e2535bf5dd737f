// The speed planning pass: walks a window of records backwards and fixes the
// velocity at the end of each region of every move, so that the forward
// interpolation never has to brake harder than allowed.

#include "motion/Interpolator_v1.h"

#include <algorithm>
#include <cmath>

#include "motion/PlannerApi.h"
#include "settings/SettingsStruct.h"

void Interpolator_v1::CalcSpeed(Cursor start, Cursor end)
{
    // A plan made now replaces the walk of the end's plan in parts.
    endWalkValid = false;
    const int openMode = planMode;
    if (!WalkBegin(start, end) || WalkBack(-1) < 0)
        return;
    FinishPlan(start, end, openMode);
}

bool Interpolator_v1::WalkBegin(Cursor start, Cursor end)
{
    const int size = RingSize();
    // The records after start up to the last plan's end stand as that plan
    // left them, but for the last few moves: the analysis of the records
    // after them may have changed their corner.
    const bool kept = planKept && planKeptEnd.slot >= 0 &&
                      (planKeptEnd.slot - start.slot + size) % size <= (end.slot - start.slot + size) % size;
    walkKeptSpan = kept ? (planKeptEnd.slot - start.slot + size) % size - 3 : -1;
    planKept = false;
    walkStart = start;
    walkAt = end;
    walkOpenEnd = planMode == PlanOpenEnd;
    walkRecord = RecordAt(end);
    walkFollowing = nullptr;
    walkFirst = true;
    walkSteps = 0;
    if (walkRecord == nullptr && end != start) {
        state = InterpErrConnection;
        return false;
    }
    return true;
}

int Interpolator_v1::WalkBack(long budget)
{
    const int size = RingSize();
    const Cursor start = walkStart;
    Cursor& c = walkAt;
    MotionCmd::Data*& r = walkRecord;
    // Each step moves one record back; a window never spans more than the ring.
    const long maxSteps = 2L * size + 16;
    long walked = 0;
    int result = 1;
    while (c != start) {
        if (budget >= 0 && walked >= budget) {
            result = 0;
            break;
        }
        ++walked;
        if (IsMoveRecord(r)) {
            const bool known = walkKeptSpan > 0 && (c.slot - start.slot + size) % size < walkKeptSpan;
            double before[7];
            if (known)
                std::copy(r->move.velocityEnd, r->move.velocityEnd + 7, before);
            PlanMove(r, walkFollowing, walkFirst, known);
            // The record keeps the speeds it had: so does every record
            // before it, which the last plan gave the same speeds after it.
            if (known && std::equal(before, before + 7, r->move.velocityEnd)) {
                c = start;
                break;
            }
            walkFirst = false;
            walkFollowing = r;
        }
        if (c.sub > 0) {
            c.sub -= 1;
            r = RecordAt(c);
        } else {
            c.slot = (c.slot - 1 + size) % size;
            if (c.slot == start.slot && start.sub == 0 && !SlotHeld(c.slot)) {
                // The record before the window was released already.
                c = start;
                break;
            }
            MotionCmd::Data* s = eng_Peek(c.slot);
            if (s == nullptr) {
                state = InterpErrConnection;
                return -1;
            }
            const int k = s->DataExCount();
            c.sub = k;
            r = k > 0 ? s->DataEx(k - 1) : s;
        }
        if ((r == nullptr && c != start) || ++walkSteps > maxSteps) {
            state = InterpErrConnection;
            return -1;
        }
    }
    longestWalk = std::max(longestWalk, walked);
    return result;
}

void Interpolator_v1::FinishPlan(Cursor start, Cursor end, int openMode)
{
    ++planPasses;
    lastPassRecords = walkSteps;
    CommitPlan(start);
    // An open plan's records stay as planned for the next pass over them.
    if (state == InterpRun && (openMode == PlanOpenEnd || openMode == PlanWindowFull)) {
        planKept = true;
        planKeptEnd = end;
    }
}

void Interpolator_v1::CommitPlan(Cursor start)
{
    rampCount = 0;
    savedPlanMode = planMode;
    if (planMode != PlanLimit && planMode != PlanZeroSpeed && planMode != PlanSpindleSync &&
        planMode != PlanSyncTooFast)
        planMode = PlanAccumulate;
    state = InterpRun;
    regionSetupPending = true;
    region = 7;
    interpCursor = start;
    interpRecord = SlotHeld(start.slot) ? eng_Peek(start.slot) : nullptr;
    if (interpRecord != nullptr) {
        interpSubCount = interpRecord->DataExCount();
    } else {
        interpCursor.sub = 0;
        interpSubCount = 0;
    }
}

double Interpolator_v1::JointVelocity(MotionCmd::Data* r, MotionCmd::Data* n)
{
    const MotionCmd::MovePayload& rm = r->move;
    const MotionCmd::MovePayload& nm = n->move;
    double dR[3], dN[3];
    CalcTotalDistance(r, dR);
    CalcTotalDistance(n, dN);
    const double LR = GetLengthMax(r);
    const double LN = GetLengthMax(n);
    // The next move's first region must be able to slow from the joint
    // velocity to its own end velocity within its own length and limit.
    const double a = nm.decelerationMax[0];
    const double u = nm.regionBounds[0];
    const double e = nm.velocityEnd[0];
    const double room = a > kEps ? 2 * a * u * LN : HUGE_VAL;
    double v = std::sqrt(e * e + room);
    for (int g = 0; g < 3; ++g) {
        const double fN = LN > kEps ? dN[g] / LN : 0.0;
        const double fR = LR > kEps ? dR[g] / LR : 0.0;
        if (groupEnabled[g] && (nm.segment.lengths[g] > 0 || dR[g] > 0)) {
            const double c = std::sqrt(fN * fN * e * e + room);
            const double candidate = fR > kEps ? c / fR : 0.0;
            v = std::min(v, candidate);
        } else if (dN[g] > kEps && dR[g] < kEps && !groupEnabled[g]) {
            // The group starts moving at the joint: it must reach its speed
            // within its deceleration, in one cycle or one motor step.
            double dec[9];
            CalcMaxDeceleration(n, dec);
            const double D = dec[3 * g + 2];
            double q = 1;
            for (int k = 3 * g; k < 3 * g + 3; ++k)
                if (std::fabs(nm.segment.ratio.axis[k]) > kEps)
                    q = std::max(q, gSettings.motorStepsPerUnit[k]);
            const double rate = fN * q * v;
            const double t = std::max(gSettings.cycleTime, rate > 0 ? 1.0 / rate : HUGE_VAL);
            if (D > kEps && std::isfinite(t) && fN * v / t > D)
                v = t * D / fN;
        } else if (dN[g] < kEps && dR[g] > kEps && !groupEnabled[g]) {
            // The group stops at the joint.
            double dec[9];
            CalcMaxDeceleration(r, dec);
            const double D = dec[3 * g + 2];
            if (D > kEps && fR * v / gSettings.cycleTime > D)
                v = gSettings.cycleTime * D / fR;
        }
    }
    v = std::min(v, nm.velocityMax[0]);
    v = std::min(v, rm.velocityMax[6]);
    return v;
}

void Interpolator_v1::PlanMove(MotionCmd::Data* r, MotionCmd::Data* n, bool first, bool limitsKnown)
{
    if (!limitsKnown) {
        CalcRegions(r);
        CalcMaxAccelerationRegions(r);
        CalcMaxDecelerationRegions(r);
        CalcMaxVelocityRegions(r);
    }
    MotionCmd::MovePayload& m = r->move;
    double* ve = m.velocityEnd;
    const double* vmax = m.velocityMax;
    const double* dec = m.decelerationMax;
    const double* re = m.regionBounds;
    const double LR = GetLengthMax(r);

    if (first || n == nullptr) {
        ve[6] = walkOpenEnd ? vmax[6] : 0.0;
    } else {
        // A synchronised move starts from rest. A record without distance
        // has no room to change speed in and no limit of its own: the motion
        // comes to rest there, as it does under the path's limits.
        bool corner = r->IsSpeedZero() || (n->move.feedMode == 4 && n->type != MotionCmd::MoveTraverse) ||
                      !(LR > kEps) || !(GetLengthMax(n) > kEps);
        for (int g = 0; g < 3 && !corner; ++g)
            corner = m.segment.angleToNext[g] > gSettings.motionJoinAngle[g] + 0.001;
        if (corner)
            ve[6] = 0;
        else if (dec[6] <= kEps)
            ve[6] = std::min(n->move.velocityMax[0], vmax[6]);
        else
            ve[6] = JointVelocity(r, n);
    }

    // Backwards over the regions: the velocity at the start of region j must
    // allow slowing to its end velocity within it.
    for (int j = 6; j >= 1; --j) {
        const double w = re[j] - re[j - 1];
        if (w > 0) {
            const double reach =
                dec[j] > kEps || !(LR > kEps) ? std::sqrt(ve[j] * ve[j] + 2 * dec[j] * w * LR) : HUGE_VAL;
            ve[j - 1] = std::min(std::min(reach, vmax[j]), vmax[j - 1]);
        } else {
            ve[j - 1] = std::min(ve[j], vmax[j - 1]);
        }
    }

    // A straight XYZ lead-in is a backlash take-up: it ends at standstill.
    if (m.blendStart.arcRadius[0] < kEps && m.blendStart.length[0] > kEps)
        ve[0] = ve[1] = ve[2] = 0;
}

/*
 * Takes the records of the motion ring one after another, cuts moves at the axis limits, shifts
 * points for backlash and blends corners, and reports the last slot whose geometry can no longer
 * change. Analyze is the entry: a move goes through the corner compensation of the chosen type or
 * straight to AnalyzeBlend, and other records settle what is still held. The offsets in force, the
 * last end point, and the held run and corner carry over from record to record, so records must
 * arrive in ring order. Straight pieces are held back so that one blend can spread over several of
 * them.
 */
#include "motion/Backlash.h"

#include <algorithm>
#include <cmath>

#include "core/RelaxedAtomic.h"
#include "motion/PlannerApi.h"
#include "motion/ArcPlane.h"
#include "settings/SettingsStruct.h"

using MotionCmd::Data;

namespace
{
// Most tests are written as !(x > kTol), a form that also sends NaN into the branch for zero
// length; turning one into x <= kTol would let NaN through.
constexpr double kTol = 1e-10;
constexpr double kPi = M_PI;

// The backlash of an axis as the compensation uses it: 0..10, 0 for NaN.
double Amount(int axis)
{
    const double v = gSettings.motorBacklash[axis];
    if (!(v > 0))
        return 0.0;
    return v > 10.0 ? 10.0 : v;
}

// The nine axes form three groups of three, and group g starts at axis 3 * g: 0 to 2, 3 to 5 and 6
// to 8. Lengths, directions and blends are kept per group throughout this code.
double GroupLength(const Position9& p, int g)
{
    const double* a = p.axis + 3 * g;
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// The longest of the three group lengths of a move's own segment.
double Longest(const Data* d)
{
    const double* l = d->move.segment.lengths;
    return std::max({l[0], l[1], l[2]});
}

// After such a record no later one can change its end, so callers return its own slot as analysed
// and leave no record open.
bool ClosesBlending(const Data* r)
{
    return r->type == MotionCmd::MoveTraverse || r->IsSpeedZero() || r->move.feedMode == 4;
}

// Gives 0 when either vector is too short to have a direction. For (1, 0, 0) and (0, 1, 0) the
// cosine is 0 and the result pi / 2.
double AngleBetween(const double* a, const double* b)
{
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    if (!(la > kTol) || !(lb > kTol))
        return 0.0;
    double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
    // Rounding can push the cosine of parallel vectors just past 1, where acos would return NaN.
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    return std::acos(c);
}

// A move's geometry cleared, for a record made from a copy of another.
void ClearGeometry(Data& d)
{
    // The positions are left alone, so the caller has to set both start and end afterwards. What
    // is not geometry, such as the speed, stays as copied from the source record.
    MotionCmd::MovePayload& m = d.move;
    m.segment = MotionSegment();
    m.blendStart = BlendSegment();
    m.blendEnd = BlendSegment();
    m.plane = 0;
    m.radius = 0;
    m.arcLength = 0;
    m.helix = Vector3();
    m.center = Vector3();
    m.normal = Vector3();
    m.angle = m.angleStart = m.angleEnd = 0;
}
} // namespace

Backlash::Backlash() = default;

// Starts at slot 0 with no open record and nothing held. The backlash offsets and the last point
// are not touched here.
void Backlash::Init()
{
    blend.Init();
    analyzeIndex = 0;
    openIndex = -1;
    ClearRun();
    ClearCorner();
}

// Unlike Init this keeps analyzeIndex and openIndex, so the analysis goes on from the slot it had
// reached; just the held run and corner are dropped.
void Backlash::InitPause()
{
    blend.InitPause();
    ClearRun();
    ClearCorner();
}

// A run is a chain of lines going straight on, from slot runFront to slot runLast, with its length
// summed per group. The value -1 means that no run is held.
void Backlash::ClearRun()
{
    runFront = runLast = -1;
    runPieces = 0;
    runLength[0] = runLength[1] = runLength[2] = 0;
}

// A held corner lies between cornerPrev and cornerNext; cornerLast is the newest piece of the line
// after it. The cornerRun fields are a copy of the run that ended at the corner, needed because
// the run fields are reused for the pieces that follow.
void Backlash::ClearCorner()
{
    cornerPrev = cornerNext = cornerLast = cornerRunFront = -1;
    cornerPieces = cornerRunPieces = 0;
    for (int g = 0; g < 3; ++g)
        cornerLength[g] = cornerRunLength[g] = 0;
}

// Besides the switch and type 1 or 2, at least one axis needs an amount above the tolerance.
// Otherwise Analyze takes the plain path, where points are not moved.
bool Backlash::CompensationOn() const
{
    if (!axisCompensation)
        return false;
    const int type = gSettings.motorBacklashType;
    if (type != 1 && type != 2)
        return false;
    for (int i = 0; i < 9; ++i)
        if (Amount(i) > kTol)
            return true;
    return false;
}

// Adding size before subtracting 1 keeps the dividend from going negative at the wrap: with 100
// slots, index 0 gives (0 + 99) % 100 = 99. Without a ring the index comes back unchanged.
int Backlash::PrevSlot(int index) const
{
    const int size = eng_GetBufferSize();
    if (size <= 0)
        return index;
    return ((index % size) + size - 1) % size;
}

// The motion of a record ends with its last appended piece, a take-up line or part of an arc, so
// whatever follows must join there and not at the record's own end.
Data* Backlash::LastOf(Data* record) const
{
    const int n = record->DataExCount();
    if (n <= 0)
        return record;
    Data* last = record->DataEx(n - 1);
    return last != nullptr ? last : record;
}

// ---------------------------------------------------------------- limits

int Backlash::EffectiveLimitMode(const Data* data)
{
    // A null record, or one that is no move, is judged by the setting alone.
    int mode = gSettings.ignoreLimits;
    if (data != nullptr && data->IsMove()) {
        const int m = data->move.ignoreLimits;
        if (m == 1 || m == 2) {
            if (mode == m)
                mode = 3;
            else if (mode == 0)
                mode = m;
        } else if (m == 3) {
            mode = 3;
        }
    }
    return mode;
}

// Set 0 selects the motionLimit arrays, any other value the motorLimit ones. The result is 1 when
// the move was shortened, in which case data itself has been changed and limitReached and
// limitIndex are set.
int Backlash::CheckMotionLimits(Data* data, int set)
{
    if (data == nullptr)
        return 0;
    const int mode = EffectiveLimitMode(data);
    const bool checked = set == 0 ? (mode == 0 || mode == 1) : (mode == 0 || mode == 2);
    if (!checked)
        return 0;

    if (data->type == MotionCmd::Begin) {
        const double* lo = set == 0 ? gSettings.motionLimitNeg : gSettings.motorLimitNeg;
        const double* hi = set == 0 ? gSettings.motionLimitPos : gSettings.motorLimitPos;
        const int* loAct = set == 0 ? gSettings.motionLimitNegAct : gSettings.motorLimitNegAct;
        const int* hiAct = set == 0 ? gSettings.motionLimitPosAct : gSettings.motorLimitPosAct;
        // Rows 0 and 1 of outsideAtStart hold the lower and upper side of set 0, rows 2 and 3
        // those of the other set.
        const int f = set == 0 ? 0 : 2;
        for (int i = 0; i < 9; ++i) {
            double p = data->begin.position.axis[i];
            // For set 1 the position is taken relative to controllerPosition: a position of 105
            // with 10 there is compared as 95 and lies within an upper limit of 100.
            if (set == 1)
                p -= data->begin.controllerPosition.axis[i];
            if (loAct[i] == 1 && p < lo[i] - kTol)
                outsideAtStart[f][i] = true;
            if (hiAct[i] == 1 && p > hi[i] + kTol)
                outsideAtStart[f + 1][i] = true;
        }
        return 0;
    }
    if (!data->IsMove())
        return 0;
    const int changed = data->type == MotionCmd::MoveArc ? CheckArc(data, set) : CheckLine(data, set);
    if (changed == 0)
        return 0;
    limitReached = true;
    limitIndex = data->auxIndex;
    return 1;
}

// Looks at the end point alone, which is enough for a straight move, and walks back along the
// ratios to the limit. Each cut updates p and the lengths at once, so the following axes are
// tested against the move already shortened.
int Backlash::CheckLine(Data* data, int set)
{
    MotionCmd::MovePayload& m = data->move;
    if (!(Longest(data) > kTol))
        return 0;
    const double* lim[2] = {set == 0 ? gSettings.motionLimitNeg : gSettings.motorLimitNeg,
                            set == 0 ? gSettings.motionLimitPos : gSettings.motorLimitPos};
    const int* act[2] = {set == 0 ? gSettings.motionLimitNegAct : gSettings.motorLimitNegAct,
                         set == 0 ? gSettings.motionLimitPosAct : gSettings.motorLimitPosAct};
    const int f = set == 0 ? 0 : 2;
    double* p = m.position.axis;
    const double* ratio = m.segment.ratio.axis;
    int changed = 0;
    for (int i = 0; i < 9; ++i) {
        for (int side = 0; side < 2; ++side) {
            if (act[side][i] != 1)
                continue;
            const double L = lim[side][i];
            const bool beyond = side == 0 ? p[i] < L - kTol : p[i] > L + kTol;
            bool& outside = outsideAtStart[f + side][i];
            if (!beyond) {
                // The axis has come back inside, so from the next move on its limit counts as
                // usual.
                outside = false;
                continue;
            }
            const double longest = Longest(data);
            // An axis that began outside may move back in, even if this move does not get all the
            // way. A move that leads further out is cancelled as a whole: the end returns to the
            // start and all lengths become 0.
            if (outside) {
                const double dir = m.segment.dirStart.axis[i];
                const bool outwards = side == 0 ? dir < -kTol : dir > kTol;
                if (outwards) {
                    for (int j = 0; j < 9; ++j)
                        p[j] -= ratio[j] * longest;
                    m.segment.lengths[0] = m.segment.lengths[1] = m.segment.lengths[2] = 0;
                    changed = 1;
                }
                continue;
            }
            // An axis that does not move is not cut; a crossing beyond the
            // end (the move heads back inwards) leaves the move alone; a
            // crossing before the start stops the move where it began.
            if (ratio[i] == 0)
                continue;
            // The signed way from the end back to the limit, in units of the longest group length.
            // From 90 to 110 with a limit of 100 and ratio 1, s is (100 - 110) / 1 = -10; the end
            // becomes 100 and the length goes from 20 to 10.
            double s = (L - p[i]) / ratio[i];
            if (!(s < 0))
                continue;
            if (s < -longest)
                s = -longest;
            for (int j = 0; j < 9; ++j)
                p[j] += s * ratio[j];
            // Each group loses the same fraction of its length, because the groups run in step
            // along the move.
            for (int g = 0; g < 3; ++g) {
                double& len = m.segment.lengths[g];
                len = longest > 0 ? std::max(0.0, len - std::fabs(s) * len / longest) : 0.0;
            }
            changed = 1;
        }
    }
    return changed;
}

// Works in two stages, as the plane's axes follow the circle and may cross a limit in mid-sweep
// while the end lies inside again; the remaining axes move linearly and can be judged by their
// end. Stage 2 starts from what stage 1 left.
int Backlash::CheckArc(Data* data, int set)
{
    MotionCmd::MovePayload& m = data->move;
    const double* lim[2] = {set == 0 ? gSettings.motionLimitNeg : gSettings.motorLimitNeg,
                            set == 0 ? gSettings.motionLimitPos : gSettings.motorLimitPos};
    const int* act[2] = {set == 0 ? gSettings.motionLimitNegAct : gSettings.motorLimitNegAct,
                         set == 0 ? gSettings.motionLimitPosAct : gSettings.motorLimitPosAct};
    int a0, a1, a2;
    ArcPlane::Axes(m.plane, &a0, &a1, &a2);
    double* p = m.position.axis;
    const double* ratio = m.segment.ratio.axis;
    const double R = m.radius;
    int changed = 0;

    // Stage 1: the plane's two axes, cut by angle at the first crossing.
    bool anyOutside = false;
    // A single flag, of either set and on any axis, cancels the arc: the sweep becomes 0 and the
    // end falls back to the start angle.
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 9; ++i)
            anyOutside = anyOutside || outsideAtStart[s][i];
    double bestSweep = m.angle, bestEnd = m.angleEnd;
    if (anyOutside) {
        bestSweep = 0;
        bestEnd = m.angleStart;
    } else if (R > kTol) {
        const int axes[2] = {a0, a1};
        for (int n = 0; n < 2; ++n) {
            const int k = axes[n];
            for (int side = 0; side < 2; ++side) {
                if (act[side][k] != 1)
                    continue;
                // The line is moved outwards by the tolerance, so an arc that just touches the
                // limit is not cut by rounding.
                const double line = side == 0 ? lim[side][k] - kTol : lim[side][k] + kTol;
                const double q = (line - m.center.comp[k]) / R;
                // Beyond 1 the circle never reaches this line; the negated test also skips NaN,
                // which acos and asin could not turn into an angle.
                if (!(std::fabs(q) <= 1.0))
                    continue;
                double cand[2];
                // A circle meets the line at two angles. For the first axis these are plus and
                // minus the arc cosine; for the second, t and its mirror about the vertical, kept
                // within -pi to pi: t = -0.5 gives -pi + 0.5, about -2.64.
                if (n == 0) {
                    const double t = std::acos(q);
                    cand[0] = t;
                    cand[1] = -t;
                } else {
                    const double t = std::asin(q);
                    cand[0] = t;
                    cand[1] = t > 0 ? kPi - t : -kPi - t;
                }
                double bestD = 0, bestC = 0;
                for (int c = 0; c < 2; ++c) {
                    // The crossing has to be measured in the sweep's own sense. For a clockwise
                    // arc a difference of +0.5 becomes -(2 pi - 0.5), about -5.78, the way round
                    // the other side.
                    double d = Blend::DeltaAngle(m.angleStart, cand[c]);
                    if ((d > 0 && m.angle < 0) || (d < 0 && m.angle > 0))
                        d = -Blend::Sgn(d) * (2 * kPi - std::fabs(d));
                    if (c == 0 || std::fabs(d) < std::fabs(bestD)) {
                        bestD = d;
                        bestC = cand[c];
                    }
                }
                // Of all axes and sides the crossing reached first wins; one at or past the end of
                // the sweep is ignored.
                if (std::fabs(bestD) < std::fabs(m.angle) && std::fabs(bestD) < std::fabs(bestSweep)) {
                    bestSweep = bestD;
                    bestEnd = bestC;
                }
            }
        }
    }
    if (std::fabs(bestSweep) < std::fabs(m.angle)) {
        const double longest = Longest(data);
        const double old = std::fabs(m.angle);
        const double removedAngle = old - std::fabs(bestSweep);
        // The removed part in master-length units; the fraction of the sweep
        // when the plane axes carry no share of the master length.
        double removed = std::fabs(ratio[a0]) > kTol ? removedAngle * R / std::fabs(ratio[a0])
                                                     : (old > 0 ? removedAngle / old * longest : 0.0);
        removed = std::min(removed, longest);
        m.angle = bestSweep;
        m.angleEnd = bestEnd;
        p[a0] = m.center.comp[a0] + R * std::cos(bestEnd);
        p[a1] = m.center.comp[a1] + R * std::sin(bestEnd);
        // The other axes go back by the length taken away, so that they still match the shorter
        // sweep.
        for (int j = 0; j < 9; ++j)
            if (j != a0 && j != a1)
                p[j] -= removed * ratio[j];
        for (int g = 0; g < 3; ++g) {
            double& len = m.segment.lengths[g];
            len = longest > 0 ? std::max(0.0, len - removed * len / longest) : 0.0;
        }
        // The stored angles belonged to the old end point and no longer describe the way into the
        // next move.
        m.segment.angleToNext[0] = m.segment.angleToNext[1] = m.segment.angleToNext[2] = 0;
        changed = 1;
    }

    // Stage 2: the axes that move linearly, cut by length.
    const double longest = Longest(data);
    if (longest > kTol) {
        // The longest overshoot of the linear axes decides, so that after one cut each of them is
        // back at or within its limit. An axis beyond its limit but heading inwards does not
        // count.
        double d = 0;
        for (int j = 0; j < 9; ++j) {
            if (j == a0 || j == a1 || ratio[j] == 0)
                continue;
            for (int side = 0; side < 2; ++side) {
                if (act[side][j] != 1)
                    continue;
                const double L = lim[side][j];
                const bool outwards = side == 0 ? (p[j] < L - kTol && ratio[j] < 0) : (p[j] > L + kTol && ratio[j] > 0);
                if (outwards)
                    d = std::max(d, std::fabs((L - p[j]) / ratio[j]));
            }
        }
        if (d > kTol) {
            d = std::min(d, longest);
            // Sweep and lengths shrink by the same fraction: with a longest length of 20 and d =
            // 5, three quarters of the sweep remain.
            m.angle = (longest - d) / longest * m.angle;
            m.angleEnd = m.angleStart + m.angle;
            p[a0] = m.center.comp[a0] + R * std::cos(m.angleEnd);
            p[a1] = m.center.comp[a1] + R * std::sin(m.angleEnd);
            for (int j = 0; j < 9; ++j)
                if (j != a0 && j != a1)
                    p[j] -= d * ratio[j];
            for (int g = 0; g < 3; ++g) {
                double& len = m.segment.lengths[g];
                len = std::max(0.0, len - d * len / longest);
            }
            m.segment.angleToNext[0] = m.segment.angleToNext[1] = m.segment.angleToNext[2] = 0;
            changed = 1;
        }
    }
    (void)a2;
    return changed;
}

// ---------------------------------------------------------------- analysis

bool Backlash::AnalyzePlane(const Data* first, const Data* second)
{
    // Tells whether a corner between the two may be given to the blending. Two lines pass, two
    // arcs must share a plane and have no motion along its normal, and a line with an arc passes
    // just in the XY plane.
    if (first == nullptr || second == nullptr)
        return false;
    const bool arc1 = first->type == MotionCmd::MoveArc, arc2 = second->type == MotionCmd::MoveArc;
    const bool line1 = first->type == MotionCmd::MoveLine, line2 = second->type == MotionCmd::MoveLine;
    if (arc1 && arc2)
        return first->move.plane == second->move.plane && ArcPlane::IsPlanar(first) && ArcPlane::IsPlanar(second);
    if ((line1 && arc2) || (arc1 && line2)) {
        const Data* arc = arc1 ? first : second;
        if (arc->move.plane != 0 || !ArcPlane::IsPlanar(arc))
            return false;
        // The normal across the corner must be plus Z. A tangential joint, a clockwise corner or
        // one leaning out of the plane does not give that vector and is refused.
        double n[9];
        Blend::CalcNorm(first->move.segment.dirEnd.axis, second->move.segment.dirStart.axis, n);
        return std::fabs(n[0]) <= kTol && std::fabs(n[1]) <= kTol && std::fabs(n[2] - 1.0) <= kTol;
    }
    return (!arc1 || ArcPlane::IsPlanar(first)) && (!arc2 || ArcPlane::IsPlanar(second));
}

int Backlash::GetAnalyzeIndex(Data* record)
{
    if (record == nullptr)
        return analyzeIndex;
    if (record->type == MotionCmd::MoveTraverse || record->IsSpeedZero()) {
        openIndex = -1;
        analyzeIndex = record->auxIndex;
    } else {
        // The end of this record may still be shortened by a blend into the next one, so the slot
        // before it is the last that is final.
        analyzeIndex = PrevSlot(record->auxIndex);
        openIndex = record->auxIndex;
    }
    return analyzeIndex;
}

int Backlash::Analyze(Data* record)
{
    if (record == nullptr)
        return analyzeIndex;
    if (record->IsMove()) {
        if (CompensationOn()) {
            // A record read again may still be split from the first time. It has to be whole
            // before its offsets and its blend are worked out anew.
            if (record->type == MotionCmd::MoveArc)
                JoinArcPieces(record);
            if (gSettings.motorBacklashType == 2)
                AnalyzeCornerBacklash(record);
            else
                AnalyzeCornerBacklashExternal(record);
            AnalyzeArcBacklash(record);
        } else {
            CheckMotionLimits(record, 1);
            AnalyzeBlend(record);
        }
        // The next take-up starts here, so this is stored after all cutting, shifting and
        // splitting of the record.
        lastPoint = LastOf(record)->move.position;
        return analyzeIndex;
    }
    // Any record but a passing step's pause ends the pieces after a corner
    // held; it is blended before the record's settings apply.
    if (cornerPrev != -1 && !(record->IsStepPause() && !record->IsSpeedZero())) {
        const int held = analyzeIndex;
        ResolveCorner(blendOverRuns && RelaxedLoad(gSettings.singleStepEnabled) == 0);
        // With the corner settled, the oldest record that can still change is the front of the run
        // after it, or the open record when there is no run.
        if (openIndex != -1)
            analyzeIndex = PrevSlot(runFront != -1 ? runFront : openIndex);
        ReleaseHeld(held);
    }
    if (record->type == MotionCmd::MotionMode) {
        blend.blendEnabled = record->motionMode.blend != 0;
        for (int g = 0; g < 3; ++g) {
            // The program can tighten the blend tolerance but not exceed the setting. A NaN,
            // infinite or negative value becomes 0.
            double t = std::min(record->motionMode.tolerance, gSettings.motionBlendTolerance[g]);
            blend.tolerance[g] = std::isfinite(t) && t > 0 ? t : 0.0;
        }
    }
    // The motion stops here, so nothing before it can be blended any further and the slot itself
    // is released.
    if (record->IsSpeedZero()) {
        openIndex = -1;
        ClearRun();
        ClearCorner();
        analyzeIndex = record->auxIndex;
    }
    return analyzeIndex;
}

void Backlash::AnalyzeBlend(Data* record)
{
    // With single step on every piece's end is a stop: no run is held.
    const bool overRuns = blendOverRuns && RelaxedLoad(gSettings.singleStepEnabled) == 0;
    // The pieces after a corner held go on, or the corner is blended now.
    if (cornerPrev != -1) {
        const int size = eng_GetBufferSize();
        const Data* last = eng_Peek(cornerLast);
        // The line after the corner grows while straight pieces keep coming. The piece count and
        // the distance in slots, below 25 in a ring of 100, bound the wait; whatever breaks the
        // chain has the corner blended now.
        const bool more = overRuns && blend.blendEnabled && !ClosesBlending(record) && last != nullptr &&
                          openIndex == cornerLast && cornerPieces < MotionCmd::kMostJoinedLines && size > 0 &&
                          (record->auxIndex - cornerNext + size) % size < std::max(2, size / 4) &&
                          GoesOnStraight(last, record);
        if (more) {
            cornerLast = record->auxIndex;
            ++cornerPieces;
            for (int g = 0; g < 3; ++g)
                cornerLength[g] += record->move.segment.lengths[g];
        } else {
            ResolveCorner(overRuns);
        }
    }
    if (ClosesBlending(record)) {
        openIndex = -1;
        ClearRun();
        analyzeIndex = record->auxIndex;
        return;
    }
    // The pieces of a run held until now are handed to the analysis a few
    // at a time, so that a long run's end brings no burst of work.
    const int held = analyzeIndex;
    analyzeIndex = PrevSlot(record->auxIndex);
    if (!blend.blendEnabled) {
        ClearRun();
        ReleaseHeld(held);
        return;
    }
    if (!overRuns)
        ClearRun();
    bool holds = false;
    if (openIndex != -1) {
        if (Data* previous = eng_Peek(openIndex)) {
            Data* previousLast = LastOf(previous);
            // A straight continuation needs no blend and just lengthens the run. While a corner is
            // held, its later pieces form a run here too, ready for the corner that may come next.
            if (overRuns && GoesOnStraight(previous, record)) {
                HoldRun(previous, record);
                holds = true;
            } else if (previousLast->IsMove() && AnalyzePlane(previousLast, record)) {
                // The run counts as the line before this corner only if it ends exactly at the
                // open record. It is copied now, because ClearRun below wipes the run fields.
                const bool runBefore = runFront != -1 && runLast == openIndex;
                if (overRuns && record->type == MotionCmd::MoveLine) {
                    // Held until the pieces of the line after it are read.
                    cornerPrev = openIndex;
                    cornerNext = cornerLast = record->auxIndex;
                    cornerPieces = 1;
                    for (int g = 0; g < 3; ++g) {
                        cornerLength[g] = record->move.segment.lengths[g];
                        cornerRunLength[g] = runBefore ? runLength[g] : 0;
                    }
                    cornerRunFront = runBefore ? runFront : -1;
                    cornerRunPieces = runBefore ? runPieces : 0;
                } else {
                    // When the next move is no line, or runs are not used, there is nothing to
                    // wait for and the corner is blended with the neighbouring pieces alone.
                    blend.AnalyzePoints(previousLast, record);
                }
            }
        }
    }
    if (!holds)
        ClearRun();
    openIndex = record->auxIndex;
    // Records from the front of a run on can still be changed by a later blend. A held corner
    // reaches further back than the run after it, so its slot is set last and wins.
    if (runFront != -1)
        analyzeIndex = PrevSlot(runFront);
    if (cornerPrev != -1)
        analyzeIndex = PrevSlot(cornerRunFront != -1 ? cornerRunFront : cornerPrev);
    ReleaseHeld(held);
}

void Backlash::ReleaseHeld(int held)
{
    // With single step on a stop comes at the next line's end the motion
    // can reach: the analysis goes on at once.
    if (!blendOverRuns || held < 0 || RelaxedLoad(gSettings.singleStepEnabled) != 0)
        return;
    const int size = eng_GetBufferSize();
    if (size <= 0)
        return;
    // At most kReleaseSlots slots past the last index returned, while the
    // new one lies ahead of it (less than half the ring).
    const int ahead = (analyzeIndex - held + size) % size;
    if (ahead > kReleaseSlots && ahead < size / 2)
        analyzeIndex = (held + kReleaseSlots) % size;
}

// Blends the held corner with the lines on both sides taken as single long lines, then shares the
// shortening out over the real pieces. The state is copied and cleared first, so every way out
// leaves no corner held.
void Backlash::ResolveCorner(bool overRuns)
{
    Data* previous = eng_Peek(cornerPrev);
    Data* record = eng_Peek(cornerNext);
    const int first = cornerNext, last = cornerLast;
    double length[3] = {cornerLength[0], cornerLength[1], cornerLength[2]};
    const int savedFront = runFront, savedLast = runLast, savedPieces = runPieces;
    const double savedLength[3] = {runLength[0], runLength[1], runLength[2]};
    const int beforeFront = cornerRunFront, beforePieces = cornerRunPieces;
    const double beforeLength[3] = {cornerRunLength[0], cornerRunLength[1], cornerRunLength[2]};
    const int prevSlot = cornerPrev;
    ClearCorner();
    if (previous == nullptr || record == nullptr)
        return;
    Data* previousLast = LastOf(previous);
    // Without runs the corner is blended as two single pieces, each limited by its own length.
    if (!overRuns) {
        blend.AnalyzePoints(previousLast, record);
        return;
    }
    // The pieces as one line: the first piece's start and direction, the
    // length of the pieces held.
    Data joined(*record);
    for (int g = 0; g < 3; ++g)
        joined.move.segment.lengths[g] = length[g];
    if (beforeFront != -1) {
        // The run before it as one line too, with the run's bookkeeping.
        runFront = beforeFront;
        runLast = prevSlot;
        runPieces = beforePieces;
        for (int g = 0; g < 3; ++g)
            runLength[g] = beforeLength[g];
        BlendOverRun(previous, &joined);
        runFront = savedFront;
        runLast = savedLast;
        runPieces = savedPieces;
        for (int g = 0; g < 3; ++g)
            runLength[g] = savedLength[g];
    } else {
        blend.AnalyzePoints(previousLast, &joined);
    }
    // How much the blending shortened the joined line in each group. That copy is thrown away, so
    // just this amount and the start blend reach the real pieces.
    double shrink[3] = {0, 0, 0};
    bool any = false;
    for (int g = 0; g < 3; ++g) {
        if (!blend.groupBlend[g])
            continue;
        shrink[g] = length[g] - joined.move.segment.lengths[g];
        any = any || shrink[g] > 0;
    }
    if (!any)
        return;
    record->move.blendStart = joined.move.blendStart;

    // The first pieces, on until they are twice as long as the way the arc
    // takes off the line (or all of them): they share the rest of that
    // way in proportion to their lengths, the last keeping its end.
    double scale[3];
    const int end = SpanPieces(first, last, true, shrink, scale);
    const Position9 dir = record->move.segment.dirStart;
    // The new start of the line: its old start moved forward by the shortening. It must be worked
    // out before SpreadPieces changes the first piece's length. With a start at 0 and a shortening
    // of 1, pieces of length 1 and 1 become 1 to 1.5 and 1.5 to 2.
    double from[9];
    for (int g = 0; g < 3; ++g)
        for (int k = 3 * g; k < 3 * g + 3; ++k)
            from[k] = record->move.position.axis[k] - dir.axis[k] * record->move.segment.lengths[g] +
                      dir.axis[k] * shrink[g];
    SpreadPieces(first, end, from, dir, scale, true);
    // The run held after the corner (from its first piece) is shorter now.
    if (runFront != -1) {
        for (int g = 0; g < 3; ++g)
            runLength[g] = 0;
        for (int slot = runFront; slot != -1; slot = NextPieceSlot(slot, runLast)) {
            const Data* r = eng_Peek(slot);
            if (r == nullptr)
                break;
            for (int g = 0; g < 3; ++g)
                runLength[g] += r->move.segment.lengths[g];
            if (slot == runLast)
                break;
        }
    }
}

// Two plain lines count as one if speed and feed mode are equal, neither has appended pieces or a
// stop, their shared end carries no blend, and the directions agree within 1e-9 on each axis.
bool Backlash::LineGoesOnStraight(const Data* previous, const Data* record)
{
    if (previous->type != MotionCmd::MoveLine || record->type != MotionCmd::MoveLine ||
        previous->DataExCount() > 0 || record->DataExCount() > 0 || previous->move.speedZero != 0 ||
        record->move.speedZero != 0 || previous->move.speed != record->move.speed ||
        previous->move.feedMode != record->move.feedMode)
        return false;
    const MotionCmd::MovePayload& a = previous->move;
    const MotionCmd::MovePayload& b = record->move;
    for (int g = 0; g < 3; ++g)
        if (a.blendEnd.length[g] > 0 || b.blendStart.length[g] > 0)
            return false;
    for (int k = 0; k < 9; ++k)
        if (!(std::fabs(a.segment.dirEnd.axis[k] - b.segment.dirStart.axis[k]) <= 1e-9))
            return false;
    return true;
}

bool Backlash::GoesOnStraight(const Data* previous, const Data* record) const
{
    if (!LineGoesOnStraight(previous, record))
        return false;
    // Only passing step's pauses between them, at least one.
    const int size = eng_GetBufferSize();
    if (size <= 0)
        return false;
    // One to four passing pauses may stand between the two lines. Lines in neighbouring slots give
    // a count of 0 and are refused, as is an empty slot or a pause that stops the motion.
    int slot = (previous->auxIndex + 1) % size;
    int pauses = 0;
    for (; slot != record->auxIndex && pauses < 4; slot = (slot + 1) % size, ++pauses) {
        const Data* r = eng_Peek(slot);
        if (r == nullptr || !r->IsStepPause() || r->IsSpeedZero())
            return false;
    }
    return slot == record->auxIndex && pauses > 0;
}

// Steps over the pauses to the next move. The bound itself can still be returned; starting on it,
// or meeting an empty slot, gives -1, which ends the callers' loops.
int Backlash::PieceSlot(int slot, int bound, bool forward) const
{
    const int size = eng_GetBufferSize();
    while (slot != bound && size > 0) {
        slot = forward ? (slot + 1) % size : PrevSlot(slot);
        const Data* r = eng_Peek(slot);
        if (r == nullptr)
            return -1;
        if (r->IsMove())
            return slot;
    }
    return -1;
}

int Backlash::NextPieceSlot(int slot, int last) const
{
    return PieceSlot(slot, last, true);
}

int Backlash::PrevPieceSlot(int slot, int first) const
{
    return PieceSlot(slot, first, false);
}

// Walks from the corner outwards until each blended group has at least twice the length to be
// taken off, and returns the slot reached. With 1 to take off pieces of 0.8, three are needed:
// 0.8, 1.6, 2.4, and the scale is 1.4 / 2.4, about 0.58.
int Backlash::SpanPieces(int from, int bound, bool forward, const double shrink[3], double scale[3]) const
{
    double span[3] = {0, 0, 0};
    int reached = from;
    for (int slot = from; slot != -1; slot = PieceSlot(slot, bound, forward)) {
        const Data* r = eng_Peek(slot);
        if (r == nullptr)
            break;
        reached = slot;
        bool enough = true;
        for (int g = 0; g < 3; ++g) {
            span[g] += r->move.segment.lengths[g];
            enough = enough && (!blend.groupBlend[g] || span[g] >= 2 * shrink[g]);
        }
        if (enough)
            break;
    }
    // A group without a blend keeps scale 1. When the pieces run out before the shortening is
    // covered, the scale stops at 0, so lengths never turn negative.
    for (int g = 0; g < 3; ++g)
        scale[g] = blend.groupBlend[g] && span[g] > kTol ? std::max(0.0, span[g] - shrink[g]) / span[g] : 1.0;
    return reached;
}

// Lays the pieces from first to end along dir, starting at from, each with its length scaled.
// Groups without a blend are not touched.
void Backlash::SpreadPieces(int first, int end, const double from[9], const Position9& dir, const double scale[3],
                            bool keepLastEnd)
{
    double along[3] = {0, 0, 0};
    for (int slot = first; slot != -1; slot = NextPieceSlot(slot, end)) {
        Data* r = eng_Peek(slot);
        if (r == nullptr)
            break;
        MotionCmd::MovePayload& m = r->move;
        for (int g = 0; g < 3; ++g) {
            if (!blend.groupBlend[g])
                continue;
            // The sum takes the length before it is scaled, since the end position applies the
            // scale to the whole sum. Pieces of 2 and 2 from 10 with scale 0.5 end at 11 and 12.
            along[g] += m.segment.lengths[g];
            m.segment.lengths[g] *= scale[g];
            // For the line after a corner the end of the last piece is where the next untouched
            // piece begins, so it must stay exactly as it was.
            if (!(keepLastEnd && slot == end))
                for (int k = 3 * g; k < 3 * g + 3; ++k)
                    m.position.axis[k] = from[k] + dir.axis[k] * along[g] * scale[g];
        }
        if (slot == end)
            break;
    }
}

void Backlash::HoldRun(Data* previous, Data* record)
{
    // A run that does not end at the previous record is stale, and a new one starts with that
    // record as its first piece.
    if (runFront == -1 || runLast != previous->auxIndex) {
        runFront = runLast = previous->auxIndex;
        runPieces = 1;
        for (int g = 0; g < 3; ++g)
            runLength[g] = previous->move.segment.lengths[g];
    }
    // The record starts the run's next joined line: the pieces before it
    // are no part of the line before the next corner.
    if (runPieces % MotionCmd::kMostJoinedLines == 0) {
        runFront = record->auxIndex;
        runLength[0] = runLength[1] = runLength[2] = 0;
    }
    // The count also keeps the pieces dropped from the front below, so the boundary between joined
    // lines stays at the same piece.
    ++runPieces;
    runLast = record->auxIndex;
    for (int g = 0; g < 3; ++g)
        runLength[g] += record->move.segment.lengths[g];
    // A quarter of the ring at most waits unanalysed.
    const int size = eng_GetBufferSize();
    const int most = std::max(2, size / 4);
    while (runFront != runLast && (runLast - runFront + size) % size >= most) {
        const Data* front = eng_Peek(runFront);
        const int next = NextPieceSlot(runFront, runLast);
        if (front == nullptr || next == -1)
            break;
        // The dropped piece leaves the summed length too; the floor at 0 catches rounding in the
        // repeated subtraction.
        for (int g = 0; g < 3; ++g)
            runLength[g] = std::max(0.0, runLength[g] - front->move.segment.lengths[g]);
        runFront = next;
    }
}

// Expects previous to be the record at runLast and the run fields to describe the line before the
// corner. The blend's part on the far side is written straight into record, which is the caller's
// copy.
void Backlash::BlendOverRun(Data* previous, Data* record)
{
    // The run as one line: the last piece's end and direction, the length
    // of the pieces held.
    Data joined(*previous);
    for (int g = 0; g < 3; ++g)
        joined.move.segment.lengths[g] = runLength[g];
    blend.AnalyzePoints(&joined, record);
    bool any = false;
    double shrink[3] = {0, 0, 0};
    for (int g = 0; g < 3; ++g) {
        if (!blend.groupBlend[g])
            continue;
        shrink[g] = runLength[g] - joined.move.segment.lengths[g];
        any = true;
    }
    if (!any)
        return;

    // The last pieces, back until they are twice as long as the way the
    // arc takes off the line (or the whole run): they share the rest of the
    // line in proportion to their lengths, each keeping at least half of
    // its own (a quarter when the run is shorter).
    double scale[3];
    const int first = SpanPieces(runLast, runFront, false, shrink, scale);
    const Data* start = eng_Peek(first);
    if (start == nullptr)
        return;
    // The start of the first piece that changes, found from its end, direction and length while
    // these are still the old ones.
    double from[9];
    for (int g = 0; g < 3; ++g)
        for (int k = 3 * g; k < 3 * g + 3; ++k)
            from[k] = start->move.position.axis[k] - start->move.segment.dirEnd.axis[k] * start->move.segment.lengths[g];
    SpreadPieces(first, runLast, from, previous->move.segment.dirEnd, scale, false);
    // The last piece takes its end, angle and end blend from the joined line directly, so that it
    // meets the arc without the rounding of the scaled sums.
    MotionCmd::MovePayload& last = previous->move;
    for (int g = 0; g < 3; ++g) {
        if (!blend.groupBlend[g])
            continue;
        for (int k = 3 * g; k < 3 * g + 3; ++k)
            last.position.axis[k] = joined.move.position.axis[k];
        last.segment.angleToNext[g] = joined.move.segment.angleToNext[g];
    }
    last.blendEnd = joined.move.blendEnd;
}

// Sets the offset each axis needs while this move runs: 0 in the positive direction, its backlash
// amount in the negative. An axis that does not move keeps what it had, as its slack is still
// taken up on the same side.
void Backlash::CalcBacklashArray(Data* record)
{
    const MotionCmd::MovePayload& m = record->move;
    Position9 d = m.segment.dirStart;
    if (record->type == MotionCmd::MoveArc) {
        int a0, a1, a2;
        ArcPlane::Axes(m.plane, &a0, &a1, &a2);
        // At a quadrant point one plane axis stands still and its direction would be missed.
        // Turning the vector by 18 degrees in the sense of the sweep gives the sign it is about to
        // have.
        if (std::fabs(d.axis[a0]) < kTol || std::fabs(d.axis[a1]) < kTol) {
            // Starting at a quadrant point: the direction just after it.
            const double a = Blend::Sgn(m.angle) * kPi / 10;
            const double d1 = d.axis[a0], d2 = d.axis[a1];
            d.axis[a0] = d1 * std::cos(a) - d2 * std::sin(a);
            d.axis[a1] = d1 * std::sin(a) + d2 * std::cos(a);
        }
    }
    for (int g = 0; g < 3; ++g) {
        if (!(m.segment.lengths[g] > kTol))
            continue;
        for (int i = 3 * g; i < 3 * g + 3; ++i) {
            if (d.axis[i] > kTol)
                backlash.axis[i] = 0.0;
            else if (d.axis[i] < -kTol && backlash.axis[i] < kTol)
                backlash.axis[i] = Amount(i);
        }
    }
    // Stored with the record so that a second reading knows by how much the points were already
    // moved.
    record->backlash = backlash;
}

// The same rule as in CalcBacklashArray, applied at a turn inside the arc: angle is measured from
// the start of the record, and the start direction is turned 9 degrees beyond it to get the signs
// after the turn.
void Backlash::CalcBacklashArrayArc(Data* record, double angle)
{
    const MotionCmd::MovePayload& m = record->move;
    int a0, a1, a2;
    ArcPlane::Axes(m.plane, &a0, &a1, &a2);
    Position9 d = m.segment.dirStart;
    const double a = angle + Blend::Sgn(m.angle) * kPi / 20;
    const double d1 = d.axis[a0], d2 = d.axis[a1];
    d.axis[a0] = d1 * std::cos(a) - d2 * std::sin(a);
    d.axis[a1] = d1 * std::sin(a) + d2 * std::cos(a);
    for (int i = 0; i < 9; ++i) {
        if (d.axis[i] > kTol)
            backlash.axis[i] = 0.0;
        else if (d.axis[i] < -kTol && backlash.axis[i] < kTol)
            backlash.axis[i] = Amount(i);
    }
}

// Old offset minus new, which is the take-up motion itself: an axis with 0.05 that turns from
// positive to negative gives 0 - 0.05 = -0.05. Since this also makes the new offsets the old ones,
// it must run once per change.
void Backlash::DeltaBacklash()
{
    for (int i = 0; i < 9; ++i)
        backlashDelta.axis[i] = backlashPrev.axis[i] - backlash.axis[i];
    backlashPrev = backlash;
}

// Moves the end by the offsets less those already contained in it. With 0.05 in force and nothing
// moved before, 10 becomes 9.95. An arc's centre has to go along, or its radius would no longer
// fit the end.
void Backlash::MovePoint(Data* record, const Position9& moved)
{
    for (int i = 0; i < 9; ++i)
        record->move.position.axis[i] -= backlash.axis[i] - moved.axis[i];
    if (record->type == MotionCmd::MoveArc)
        for (int i = 0; i < 3; ++i)
            record->move.center.comp[i] -= backlash.axis[i] - moved.axis[i];
}

// Current and previous offsets are set to the same values, so the first record read again sees a
// take-up just where it really reverses.
void Backlash::ReadAgainFrom(const Position9& point, const double offsets[9])
{
    lastPoint = point;
    for (int i = 0; i < 9; ++i)
        backlash.axis[i] = backlashPrev.axis[i] = offsets[i];
}

// Builds the short line that runs from start through the change of offsets. Feed data come from
// source, but probing and the stop are cleared, as those belong to the programmed move.
Data Backlash::TakeUpSegment(const Data& source, const Position9& start) const
{
    Data seg(source);
    seg.type = MotionCmd::MoveLine;
    seg.probing = 0;
    seg.move.speedZero = 0;
    seg.move.probe = 0;
    ClearGeometry(seg);
    seg.move.positionStart = start;
    for (int i = 0; i < 9; ++i)
        seg.move.position.axis[i] = start.axis[i] + backlashDelta.axis[i];
    seg.move.segment.delta = backlashDelta;
    for (int g = 0; g < 3; ++g) {
        const double len = GroupLength(backlashDelta, g);
        // The square is compared, so a group shorter than 1e-5 gets no length or direction,
        // although the end point still includes its shift.
        if (!(len * len > kTol))
            continue;
        seg.move.segment.lengths[g] = len;
        for (int i = 3 * g; i < 3 * g + 3; ++i) {
            const double u = backlashDelta.axis[i] / len;
            seg.move.segment.dirStart.axis[i] = seg.move.segment.dirEnd.axis[i] = seg.move.segment.ratio.axis[i] = u;
        }
    }
    seg.backlash = backlash;
    return seg;
}

// The take-up runs before the record, so it is checked first. If it is cut, the result is 1 and
// the record is not analysed further; a cut of the record itself still gives 0, and the analysis
// goes on with the shortened move.
int Backlash::CheckLimits(Data* record)
{
    bool delta = false;
    for (int i = 0; i < 9; ++i)
        delta = delta || std::fabs(backlashDelta.axis[i]) > kTol;
    if (delta) {
        Data seg = TakeUpSegment(*record, lastPoint);
        if (CheckMotionLimits(&seg, 1) != 0) {
            // The take-up carries the record's own slot number, which CheckMotionLimits has just
            // entered; the stop belongs one slot earlier, before the record.
            limitIndex = PrevSlot(record->auxIndex);
            return 1;
        }
    }
    CheckMotionLimits(record, 1);
    return 0;
}

// Here the controller adds the offsets, so the record is shifted into motor coordinates just for
// the check and shifted back before returning, on a hit as well.
int Backlash::CheckLimitsExternal(Data* record)
{
    MovePoint(record, Position9());
    bool delta = false;
    for (int i = 0; i < 9; ++i)
        delta = delta || std::fabs(backlashDelta.axis[i]) > kTol;
    bool hit = false;
    if (delta) {
        // In motor coordinates the take-up ends at the previous end minus
        // the new offsets.
        Position9 start;
        // New offset plus change equals the old offset, so this is the last point less the old
        // offsets. From 10, with offsets going from 0 to 0.05, the take-up starts at 10 and ends
        // at 9.95.
        for (int i = 0; i < 9; ++i)
            start.axis[i] = lastPoint.axis[i] - backlash.axis[i] - backlashDelta.axis[i];
        Data seg = TakeUpSegment(*record, start);
        hit = CheckMotionLimits(&seg, 1) != 0;
    }
    if (!hit)
        CheckMotionLimits(record, 1);
    for (int i = 0; i < 9; ++i)
        record->move.position.axis[i] += backlash.axis[i];
    if (record->type == MotionCmd::MoveArc)
        for (int i = 0; i < 3; ++i)
            record->move.center.comp[i] += backlash.axis[i];
    if (hit) {
        limitIndex = PrevSlot(record->auxIndex);
        return 1;
    }
    return 0;
}

// Puts the take-up into the record's start blend as a straight lead-in, for corners where no
// separate line is inserted.
void Backlash::AddCornerBacklash(Data* record)
{
    BlendSegment& in = record->move.blendStart;
    for (int i = 0; i < 9; ++i)
        in.end.axis[i] = lastPoint.axis[i] + backlashDelta.axis[i];
    for (int g = 0; g < 3; ++g) {
        const double len = GroupLength(backlashDelta, g);
        if (!(len * len > kTol))
            continue;
        in.length[g] = len;
        for (int i = 3 * g; i < 3 * g + 3; ++i)
            in.dir.axis[i] = backlashDelta.axis[i] / len;
    }
}

// lastNode remembers the tail so that a long list is not walked for each piece. It has to be null
// whenever the record's list is empty, which AnalyzeArcBacklash sees to.
void Backlash::AppendPiece(Data* record, Data* piece)
{
    MotionCmd::data_node_struct** tail = lastNode != nullptr ? &lastNode->next : &record->dataExHead;
    record->DataExAdd(tail, piece);
    lastNode = *tail;
}

// Hangs the take-up behind the previous record as a line of its own, so that both of its ends can
// be blended. The angles to its neighbours are set here, since the old angle skipped over it.
Data* Backlash::AppendCornerBacklash(Data* previous, Data* previousLast, Data* record)
{
    Data* seg = new Data(TakeUpSegment(*previous, lastPoint));
    MotionCmd::data_node_struct** tail = &previous->dataExHead;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    previous->DataExAdd(tail, seg);
    for (int g = 0; g < 3; ++g) {
        if (!(seg->move.segment.lengths[g] > 0))
            continue;
        const int k = 3 * g;
        previousLast->move.segment.angleToNext[g] =
            AngleBetween(previousLast->move.segment.dirEnd.axis + k, seg->move.segment.dirStart.axis + k);
        seg->move.segment.angleToNext[g] =
            AngleBetween(seg->move.segment.dirEnd.axis + k, record->move.segment.dirStart.axis + k);
    }
    return seg;
}

// Tries to do without a take-up line by lengthening or shortening both lines to the point where
// they meet. It solves s * e + t * b = dl, with the previous direction e and the next one b. For e
// along X, b along minus Y and dl = (0, -0.05, 0), s is 0 and t is 0.05: the second line simply
// starts at the old end.
bool Backlash::FindIntersection(Data* previousLast, Data* record)
{
    // All changed groups must meet their intersection, else none is moved.
    double X[9];
    bool join[3] = {false, false, false};
    for (int g = 0; g < 3; ++g) {
        if (!groupChanged[g])
            continue;
        if (!(record->move.segment.lengths[g] > kTol))
            return false;
        const int k = 3 * g;
        const double* e = previousLast->move.segment.dirEnd.axis + k;
        const double* b = record->move.segment.dirStart.axis + k;
        const double* dl = backlashDelta.axis + k;
        const double ee = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
        const double bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
        const double eb = e[0] * b[0] + e[1] * b[1] + e[2] * b[2];
        const double ed = e[0] * dl[0] + e[1] * dl[1] + e[2] * dl[2];
        const double bd = b[0] * dl[0] + b[1] * dl[1] + b[2] * dl[2];
        const double det = ee * bb - eb * eb;
        if (!(std::fabs(det) > kTol))
            return false;   // parallel directions never meet
        const double s = (ed * bb - bd * eb) / det;
        const double t = (bd * ee - ed * eb) / det;
        // In space two lines may pass each other without touching. The solution is then merely the
        // closest fit, so it is put back into the equation to see whether it really meets.
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(s * e[j] + t * b[j] - dl[j]) <= kTol))
                return false;
        const double* end = previousLast->move.position.axis + k;
        double o2 = 0, u2 = 0;
        for (int j = 0; j < 3; ++j) {
            X[k + j] = end[j] + s * e[j];
            const double du = end[j] + dl[j] - X[k + j];
            o2 += (end[j] - X[k + j]) * (end[j] - X[k + j]);
            u2 += du * du;
        }
        const double o = std::sqrt(o2), u = std::sqrt(u2);
        const double tol = blend.tolerance[g];
        // The meeting point may lie no further from either end than the blend tolerance or the
        // length of that line.
        if (!(o < tol && u < tol && o < previousLast->move.segment.lengths[g] && u < record->move.segment.lengths[g]))
            return false;
        join[g] = true;
    }
    // The moves are changed in this second pass, after each affected group has passed, so a
    // refusal above leaves both records as they were.
    for (int g = 0; g < 3; ++g) {
        if (!join[g])
            continue;
        const int k = 3 * g;
        double* end = previousLast->move.position.axis + k;
        const double* e = previousLast->move.segment.dirEnd.axis + k;
        double o2 = 0, ahead = 0, rest2 = 0;
        for (int j = 0; j < 3; ++j) {
            o2 += (X[k + j] - end[j]) * (X[k + j] - end[j]);
            ahead += (X[k + j] - end[j]) * e[j];
        }
        const double o = std::sqrt(o2);
        double& prevLen = previousLast->move.segment.lengths[g];
        // A meeting point beyond the old end lengthens the previous line, one before it shortens
        // the line.
        prevLen = ahead > 0 ? prevLen + o : std::max(0.0, prevLen - o);
        for (int j = 0; j < 3; ++j) {
            end[j] = X[k + j];
            const double r = record->move.position.axis[k + j] - X[k + j];
            rest2 += r * r;
        }
        record->move.segment.lengths[g] = std::sqrt(rest2);
        // The end blend described the old corner point, so this group's part is emptied before the
        // caller blends the joined lines again.
        BlendSegment& out = previousLast->move.blendEnd;
        for (int j = k; j < k + 3; ++j)
            out.end.axis[j] = out.arcCenter.axis[j] = out.arcNormal.axis[j] = 0;
        out.length[g] = out.arcRadius[g] = out.sweep[g] = out.angleFrom[g] = out.angleTo[g] = 0;
        groupJoined[g] = true;
    }
    return true;
}

void Backlash::AnalyzeCornerBacklash(Data* record)
{
    // A record read again after a program stop was moved by the offsets it
    // carries (a new record carries none): it is moved by the difference
    // only, and its take-up, appended when the record after it was read,
    // is made again when that record is read again.
    const Position9 moved = record->backlash;
    // Arcs are left out, as JoinArcPieces has already emptied their list.
    if (record->type == MotionCmd::MoveLine || record->type == MotionCmd::MoveTraverse)
        record->DataExClear();
    CalcBacklashArray(record);
    DeltaBacklash();
    MovePoint(record, moved);
    if (CheckLimits(record) != 0)
        return;
    bool delta = false;
    for (int g = 0; g < 3; ++g) {
        groupChanged[g] = false;
        groupJoined[g] = false;
        for (int i = 3 * g; i < 3 * g + 3; ++i)
            groupChanged[g] = groupChanged[g] || std::fabs(backlashDelta.axis[i]) > kTol;
        delta = delta || groupChanged[g];
    }
    // The take-up then stands between the lines.
    if (BlendedWithoutReversal(record, delta))
        return;
    // No blend can cross this record, so it is final at once and the take-up becomes its lead-in.
    if (ClosesBlending(record)) {
        openIndex = -1;
        analyzeIndex = record->auxIndex;
        AddCornerBacklash(record);
        return;
    }
    analyzeIndex = PrevSlot(record->auxIndex);
    bool taken = false;   // the take-up was appended or joined away
    if (blend.blendEnabled) {
        Data* previous = openIndex != -1 ? eng_Peek(openIndex) : nullptr;
        if (previous != nullptr && previous->IsMove()) {
            Data* previousLast = LastOf(previous);
            // Mode 2 first tries to let the lines meet, and if that fails goes on like mode 1 with
            // an inserted take-up line. With other modes the take-up ends up in the record's start
            // blend.
            const int mode = gSettings.motionBlendBacklash;
            if (mode == 2 && previousLast->type == MotionCmd::MoveLine &&
                record->type == MotionCmd::MoveLine && FindIntersection(previousLast, record)) {
                if (AnalyzePlane(previousLast, record))
                    blend.AnalyzePoints(previousLast, record);
                openIndex = record->auxIndex;
                return;
            }
            if (mode == 1 || mode == 2) {
                Data* seg = AppendCornerBacklash(previous, previousLast, record);
                // The short take-up line has two corners. They are blended in the order of travel,
                // the second working on the line as the first has left it.
                if (AnalyzePlane(previousLast, seg))
                    blend.AnalyzePoints(previousLast, seg);
                if (AnalyzePlane(seg, record))
                    blend.AnalyzePoints(seg, record);
                taken = true;
            }
        }
        openIndex = record->auxIndex;
    }
    if (!taken)
        AddCornerBacklash(record);
}

// Where no axis reverses the points are only moved by the offsets in force:
// runs and corners are held and blended as without compensation (true).
// At a reversal a corner or a run held ends there, blended as it stands.
bool Backlash::BlendedWithoutReversal(Data* record, bool reverses)
{
    if (!reverses) {
        AnalyzeBlend(record);
        return true;
    }
    if (cornerPrev != -1)
        ResolveCorner(blendOverRuns && RelaxedLoad(gSettings.singleStepEnabled) == 0);
    ClearRun();
    return false;
}

// Leaves the points as programmed; what it adds at a reversal is a stop at the end of the previous
// record.
void Backlash::AnalyzeCornerBacklashExternal(Data* record)
{
    CalcBacklashArray(record);
    DeltaBacklash();
    if (CheckLimitsExternal(record) != 0)
        return;
    bool delta = false;
    for (int i = 0; i < 9; ++i)
        delta = delta || std::fabs(backlashDelta.axis[i]) > kTol;
    if (BlendedWithoutReversal(record, delta))
        return;
    // The controller takes the backlash up at the reversal: stop there.
    if (blend.blendEnabled && openIndex != -1)
        if (Data* previous = eng_Peek(openIndex))
            LastOf(previous)->move.speedZero = 1;
    if (!ClosesBlending(record)) {
        analyzeIndex = PrevSlot(record->auxIndex);
        openIndex = record->auxIndex;
    } else {
        openIndex = -1;
        analyzeIndex = record->auxIndex;
    }
}

// ---------------------------------------------------------------- arcs

Data* Backlash::SplitArc(Data* piece, double s)
{
    // Shortens piece to the signed sweep s and returns the rest as a new record, which the caller
    // must append or delete. A sweep of pi cut at pi / 4 with a length of 10 leaves 2.5 in the
    // piece and 7.5 in the rest.
    MotionCmd::MovePayload& P = piece->move;
    int a0, a1, a2;
    ArcPlane::Axes(P.plane, &a0, &a1, &a2);
    // Copied before the piece is changed, so the rest keeps the original end point, end angle and
    // end direction.
    Data* rest = new Data(*piece);
    MotionCmd::MovePayload& R = rest->move;
    R.blendStart = BlendSegment();
    R.blendEnd = BlendSegment();

    const double A = P.angle, L0 = P.segment.lengths[0];
    const double frac = A != 0 ? std::fabs(s / A) : 0.0;
    const double newL0 = frac * L0;
    R.angle = A - s;
    P.angle = s;
    P.angleEnd = P.angleStart + s;
    R.angleStart = P.angleEnd;
    P.segment.lengths[0] = newL0;
    R.segment.lengths[0] = std::max(0.0, L0 - newL0);
    P.position.axis[a0] = P.center.comp[a0] + P.radius * std::cos(P.angleEnd);
    P.position.axis[a1] = P.center.comp[a1] + P.radius * std::sin(P.angleEnd);
    // Along the plane's normal the piece ends earlier by the length handed to the rest, which
    // keeps a helix climbing evenly.
    P.position.axis[a2] -= P.segment.dirStart.axis[a2] * (L0 - newL0);
    {
        // The direction at the cut is the start direction turned by the sweep s; it serves both as
        // the end of the piece and as the start of the rest.
        const double d1 = P.segment.dirStart.axis[a0], d2 = P.segment.dirStart.axis[a1];
        P.segment.dirEnd.axis[a0] = d1 * std::cos(s) - d2 * std::sin(s);
        P.segment.dirEnd.axis[a1] = d1 * std::sin(s) + d2 * std::cos(s);
    }
    for (int i = 0; i < 3; ++i)
        R.segment.dirStart.axis[i] = P.segment.dirEnd.axis[i];
    rest->backlash = backlash;

    // The groups ABC and UVW share out in proportion.
    for (int g = 1; g < 3; ++g) {
        const double len = P.segment.lengths[g];
        P.segment.angleToNext[g] = 0;
        P.segment.lengths[g] = len * frac;
        R.segment.lengths[g] = std::max(0.0, len - len * frac);
        // Counted back from the end of the rest, so that both parts together still arrive at the
        // original end.
        for (int i = 3 * g; i < 3 * g + 3; ++i)
            P.position.axis[i] = R.position.axis[i] - P.segment.dirEnd.axis[i] * R.segment.lengths[g];
    }
    R.positionStart = P.position;
    return rest;
}

// The controller takes up the backlash by itself, so the arc just needs a stop at the turn and no
// line in between.
void Backlash::AddArcBacklashExternal(Data* record, double angle)
{
    Data* piece = lastPiece;
    Data* rest = SplitArc(piece, angle);
    piece->move.segment.angleToNext[0] = 0;
    piece->move.speedZero = 1;
    AppendPiece(record, rest);
    lastPiece = rest;
    ++pieceCount;
}

// Returns 0 when the piece or its take-up meets a motor limit. The arc then ends with that piece,
// and the caller stops splitting.
int Backlash::AddArcBacklash(Data* record, double angle)
{
    Data* piece = lastPiece;
    Data* rest = SplitArc(piece, angle);
    const double* dl = backlashDelta.axis;
    const double len = std::sqrt(dl[0] * dl[0] + dl[1] * dl[1] + dl[2] * dl[2]);
    if (!(len > kTol)) {
        // No offset changes here: the arc simply goes on.
        piece->move.segment.angleToNext[0] = 0;
        AppendPiece(record, rest);
        lastPiece = rest;
        ++pieceCount;
        return 1;
    }
    // After the take-up the rest of the arc runs shifted, so end, start and centre all move by the
    // same amount.
    for (int i = 0; i < 3; ++i) {
        rest->move.position.axis[i] += dl[i];
        rest->move.center.comp[i] += dl[i];
        rest->move.positionStart.axis[i] += dl[i];
    }
    // The take-up line between the two pieces.
    Data* line = new Data(*piece);
    line->type = MotionCmd::MoveLine;
    line->probing = 0;
    line->move.speedZero = 0;
    line->move.probe = 0;
    ClearGeometry(*line);
    line->move.positionStart = piece->move.position;
    line->move.position = piece->move.position;
    line->move.segment.lengths[0] = len;
    for (int i = 0; i < 3; ++i) {
        line->move.position.axis[i] += dl[i];
        line->move.segment.delta.axis[i] = dl[i];
        line->move.segment.dirStart.axis[i] = line->move.segment.dirEnd.axis[i] =
            line->move.segment.ratio.axis[i] = dl[i] / len;
    }
    line->backlash = backlash;
    // At its turning point the arc runs square to the axis that reverses, while the take-up runs
    // along that axis, so both corners are right angles.
    piece->move.segment.angleToNext[0] = kPi / 2;
    line->move.segment.angleToNext[0] = kPi / 2;

    if (CheckMotionLimits(piece, 1) != 0 || CheckMotionLimits(line, 1) != 0) {
        // Neither of the two has been appended yet, so nothing else would free them.
        delete line;
        delete rest;
        return 0;
    }
    AppendPiece(record, line);
    AppendPiece(record, rest);
    lastPiece = rest;
    pieceCount += 2;
    return 1;
}

// Undoes an earlier split: sweeps and lengths of the arc pieces are added up, take-up lines are
// left out, and the end values come from the last arc piece. The list is emptied in the end,
// whether or not an arc piece was found.
void Backlash::JoinArcPieces(Data* record)
{
    const int n = record->DataExCount();
    if (n <= 0)
        return;
    MotionCmd::MovePayload& m = record->move;
    const Data* last = nullptr;
    double angle = m.angle;
    double lengths[3] = {m.segment.lengths[0], m.segment.lengths[1], m.segment.lengths[2]};
    for (int i = 0; i < n; ++i) {
        const Data* piece = record->DataEx(i);
        if (piece == nullptr || piece->type != MotionCmd::MoveArc)
            continue;   // a take-up line
        last = piece;
        angle += piece->move.angle;
        for (int g = 0; g < 3; ++g)
            lengths[g] += piece->move.segment.lengths[g];
    }
    if (last != nullptr) {
        const MotionCmd::MovePayload& e = last->move;
        m.angle = angle;
        m.angleEnd = m.angleStart + angle;
        for (int g = 0; g < 3; ++g) {
            m.segment.lengths[g] = lengths[g];
            m.segment.angleToNext[g] = e.segment.angleToNext[g];
        }
        m.segment.dirEnd = e.segment.dirEnd;
        m.position = e.position;
        // The program's take-ups moved the pieces after them in XYZ by the
        // offsets' change: back to the offsets the record carries.
        if (gSettings.motorBacklashType == 2)
            for (int i = 0; i < 3; ++i)
                m.position.axis[i] += last->backlash.axis[i] - record->backlash.axis[i];
        m.speedZero = e.speedZero;
        m.blendEnd = e.blendEnd;
    }
    record->DataExClear();
}

void Backlash::AnalyzeArcBacklash(Data* record)
{
    if (record->type != MotionCmd::MoveArc || limitIndex != record->auxIndex)
        return;
    blend.CalcBacklashAngleArray(record);
    if (blend.backlashAngleCount == 0)
        return;
    const MotionCmd::MovePayload& m = record->move;
    double q = blend.FindBacklashAngle(m.angleStart, m.angle);
    double first = Blend::DeltaAngle(m.angleStart, q);
    double total = first;
    pieceCount = 0;
    record->DataExClear();
    lastPiece = record;
    lastNode = nullptr;
    const bool internal = gSettings.motorBacklashType == 2;
    double a = m.angle;
    // The sweep of the last piece is compared with the angle to the next turn. The margin leaves
    // out a turn right at the end, which would otherwise split off an empty piece.
    while (std::fabs(a) >= std::fabs(first) + kTol) {
        // A turn with a take-up adds two pieces, the line and the rest, so there must be room for
        // both before splitting.
        if (pieceCount + 2 > kMaxArcPieces) {
            // Too many turns to compensate: the move stops at this point.
            delete SplitArc(lastPiece, first);
            limitReached = true;
            limitIndex = record->auxIndex;
            break;
        }
        // Here the angle counts from the start of the whole arc, because the record's start
        // direction is the one being turned. The split below needs the angle from the start of the
        // last piece.
        CalcBacklashArrayArc(record, total);
        DeltaBacklash();
        if (internal) {
            if (AddArcBacklash(record, first) == 0)
                break;
        } else {
            AddArcBacklashExternal(record, first);
        }
        const Data* last = lastPiece;
        a = last->move.angle;
        const double q2 = blend.FindBacklashAngle(last->move.angleStart, a);
        first = Blend::DeltaAngle(last->move.angleStart, q2);
        total += Blend::DeltaAngle(q, q2);
        q = q2;
    }
    // The last piece was shifted by the take-ups before it: it must keep
    // to the motor limits too.
    if (internal && lastPiece != record)
        CheckMotionLimits(lastPiece, 1);
    // Both point into this record's list and must not outlive the call, as the list is emptied
    // when the record is read again.
    lastPiece = nullptr;
    lastNode = nullptr;
}

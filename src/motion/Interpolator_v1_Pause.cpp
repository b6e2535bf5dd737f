// Pause, soft stop, event ramps and speed override. Each cuts the record
// under interpolation at the current position (the record then describes only
// the rest of its move), plans a ramp to standstill or a new speed plan from
// there, and lets the ordinary interpolation run it. A resume re-opens the
// analysis at the cut.

#include "motion/Interpolator_v1.h"

#include <cmath>

#include "core/RelaxedAtomic.h"
#include "motion/ArcPlane.h"
#include "motion/PlannerApi.h"
#include "motion/PlannerGroups.h"
#include "settings/SettingsStruct.h"

using PlannerGroups::ClearGroup;
using PlannerGroups::GroupDistance;
using PlannerGroups::RestOfArc;

void Interpolator_v1::CutRecord()
{
    MotionCmd::Data* rec = interpRecord;
    if (!IsMoveRecord(rec))
        return;
    MotionCmd::MovePayload& m = rec->move;
    double d[3];
    CalcTotalDistance(rec, d);
    const int r = region < 7 ? region : 6;
    for (int g = 0; g < 3; ++g) {
        if (!(d[g] > kEps))
            continue;
        const int phase = GroupPhase(rec, d, g, r);

        // Main segment.
        if (rec->type == MotionCmd::MoveArc && g == 0) {
            int first, second, normal;
            ArcPlane::Axes(m.plane, &first, &second, &normal);
            const double theta = arcAngles[1];
            // The sweep still ahead (a full circle ends where it starts).
            const double rest = m.angle - (theta - m.angleStart);
            if (std::fabs(rest) > kEps && phase != 2) {
                m.radius = ArcRadiusAt(rec, ArcEndRadius(rec), theta);
                m.angle = rest;
                m.angleStart = theta;
                const double h = m.position.axis[normal] - position.axis[normal];
                m.segment.lengths[0] = std::sqrt((std::fabs(m.angle) * m.radius) * (std::fabs(m.angle) * m.radius) + h * h);
            } else {
                m.segment.lengths[0] = 0;
                m.angleStart = theta;
                m.angle = 0;
            }
        } else if (phase == 2) {
            m.segment.lengths[g] = 0;
        } else if (phase == 1) {
            m.segment.lengths[g] = GroupDistance(position.axis, m.position.axis, g);
        }

        // Lead-in.
        if (m.blendStart.arcRadius[g] > kEps)
            RestOfArc(m.blendStart, g, arcAngles[3 * g]);
        else if (phase == 0)
            m.blendStart.length[g] = GroupDistance(position.axis, m.blendStart.end.axis, g);
        else
            m.blendStart.length[g] = 0;
        if (m.blendStart.length[g] < kEps)
            ClearGroup(m.blendStart, g);

        // Lead-out.
        RestOfArc(m.blendEnd, g, arcAngles[3 * g + 2]);
        if (m.blendEnd.length[g] < kEps)
            ClearGroup(m.blendEnd, g);
    }
    double rest[3];
    CalcTotalDistance(rec, rest);
    if (rest[0] > kEps || rest[1] > kEps || rest[2] > kEps)
        truncated = true;
}

void Interpolator_v1::AnalyzePause()
{
    // The plan changes from here: no record keeps its speeds for the next.
    planKept = false;
    endWalkValid = false;
    CutRecord();
    // The new plan starts inside the move under way when some of it is left;
    // otherwise after the record the cursor stands on, which is out already
    // (a ramp planned a moment ago stands on the record before its move, and
    // a halt that comes then must not send that record again).
    if (GetLengthMax(interpRecord) > kEps)
        windowStart = RecordBefore(interpCursor);
    else
        windowStart = interpCursor;
}

Interpolator_v1::Cursor Interpolator_v1::WalkStart(int* subCount, bool* released) const
{
    Cursor c = windowStart;
    *subCount = 0;
    const bool gone = !SlotHeld(c.slot);
    if (released != nullptr)
        *released = gone;
    if (gone) {
        c.sub = 0;
    } else {
        MotionCmd::Data* s = eng_Peek(c.slot);
        *subCount = s != nullptr ? s->DataExCount() : 0;
    }
    return c;
}

void Interpolator_v1::CalcSpeedPause()
{
    planKept = false;
    endWalkValid = false;
    int subCount = 0;
    bool released = false;
    Cursor c = WalkStart(&subCount, &released);
    double v = velocity;
    const long maxSteps = 2L * RingSize() + 16;
    long steps = 0;
    while (v > kEps) {
        MotionCmd::Data* rec = nullptr;
        ReadNextPoint(rec, c, subCount);
        if (rec == nullptr || ++steps > maxSteps) {
            state = InterpErrConnection;
            return;
        }
        if (IsMoveRecord(rec)) {
            CalcRegions(rec);
            CalcMaxAccelerationRegions(rec);
            CalcMaxDecelerationRegions(rec);
            CalcMaxVelocityRegions(rec);
            MotionCmd::MovePayload& m = rec->move;
            bool unbraked = false;
            for (int i = 0; i < 7; ++i) {
                if (m.decelerationMax[i] < kEps) {
                    m.velocityEnd[i] = 0;
                    unbraked = true;
                }
            }
            if (unbraked) {
                v = 0;
                break;
            }
            const double L = GetLengthMax(rec);
            for (int i = 0; i < 7; ++i) {
                const double w = m.regionBounds[i] - RegionLower(rec, i);
                m.velocityMax[i] = v;   // a ramp never speeds up
                const double radicand = v * v - 2 * m.decelerationMax[i] * w * L;
                const double x = radicand > 1e-9 * v * v ? std::sqrt(radicand) : 0.0;
                if (w * L <= 0 || x < m.velocityEnd[i]) {
                    m.velocityEnd[i] = x;
                    v = x;
                } else {
                    v = m.velocityEnd[i];
                }
            }
        } else if (rec->type == MotionCmd::End) {
            break;
        }
    }
    windowEnd = c;
    interpCursor = windowStart;
    state = InterpRun;
    regionSetupPending = true;
    region = 7;
    if (released) {
        windowStart.sub = 0;
        interpCursor = windowStart;
        interpRecord = nullptr;
        interpSubCount = 0;
    } else {
        interpRecord = RecordAt(windowStart);
        MotionCmd::Data* s = eng_Peek(windowStart.slot);
        interpSubCount = s != nullptr ? s->DataExCount() : 0;
    }
}

bool Interpolator_v1::NextIsStopRecord(Cursor* at, MotionCmd::Data** record) const
{
    if (interpCursor.sub != interpSubCount || !IsMoveRecord(interpRecord) || !(GetLengthMax(interpRecord) < kEps))
        return false;
    const int next = (interpCursor.slot + 1) % RingSize();
    if (!SlotHeld(next))
        return false;
    MotionCmd::Data* r = eng_Peek(next);
    if (r == nullptr)
        return false;
    if (r->type != MotionCmd::End && !(r->type == MotionCmd::Pause && r->IsSpeedZero()))
        return false;
    *at = {next, 0};
    *record = r;
    return true;
}

void Interpolator_v1::RampStandstill()
{
    const int size = RingSize();
    switch (planMode) {
    case PlanStopping:
        if (FlushPendingStep())
            state = InterpStopSoft;
        return;
    case PlanEvent: {
        if (!FlushPendingStep())
            return;
        const int slot = interpRecord != nullptr ? interpRecord->auxIndex : interpCursor.slot;
        eng_SetReadIdx((slot + 1) % size);
        eng_FreeUnread();
        ChooseEventState(interpRecord);
        return;
    }
    case PlanPausing: {
        AnalyzePause();
        Cursor at;
        MotionCmd::Data* next = nullptr;
        if (!FlushPendingStep())
            return;
        if (NextIsStopRecord(&at, &next)) {
            // The ramp ended right where the program ends or pauses.
            interpCursor = at;
            interpSubCount = next->DataExCount();
            interpRecord = next;
            state = next->type == MotionCmd::End ? InterpStopped : InterpPaused;
            Output(interpCursor.slot, interpRecord);
        } else {
            state = InterpPausedMidway;
        }
        return;
    }
    default:
        return;
    }
}

void Interpolator_v1::InitPause()
{
    planKept = false;
    // The analysis starts again and plans the End anew when it gets there.
    endWalk = endWalkValid = false;
    slideCount = 0;
    backlash.InitPause();
    const bool paused = state == InterpPaused;
    if (paused)
        analyzeCursor = interpCursor;
    else if (!(IsMoveRecord(analyzeRecord) && analyzeRecord->move.feedMode == 4 && region == 3))
        analyzeCursor = windowStart;

    for (double& d : lookaheadDistance)
        d = 0;
    velocity = 0;
    acceleration = 0;
    prevStepTime = 0;
    const bool stepStops = StopAtFirstStepAfterRest(paused);
    feedOverride = RelaxedLoad(gSettings.speedFeedOverride);
    traverseOverride = RelaxedLoad(gSettings.speedTraverseOverride);
    axisVelocity.SetZero();
    axisAcceleration.SetZero();
    axisPathAcceleration.SetZero();
    axisCentripetal.SetZero();
    regionSetupPending = true;

    if (!(GetLengthMax(interpRecord) >= kEps))
        windowStart = analyzeCursor = interpCursor;

    const int size = RingSize();
    if (paused) {
        // The records after the stop are read again: no corner is open
        // before them (the one read last before the stop is no corner of
        // theirs).
        backlash.openIndex = -1;
        // They are analysed from where the motion stands, with the offsets
        // it carries there (those of the last move it made, take-up pieces
        // included).
        if (gSettings.motorBacklashType != 0)
            backlash.ReadAgainFrom(position, axisBacklash);
        analyzeLimit = analyzeCursor.slot;
        eng_SetReadIdx((interpCursor.slot + 1) % size);
    }
    MotionCmd::Data* s = eng_Peek(analyzeCursor.slot);
    analyzeSubCount = s != nullptr ? s->DataExCount() : 0;

    // (Analysed up to the program's end, the plan goes there at once, unless
    // such a stop comes first: the analysis then walks up to it again.)
    if (!paused && !stepStops && analyzeRecord != nullptr && analyzeRecord->type == MotionCmd::End) {
        state = InterpAnalyze;
        analyzeCursor = {analyzeRecord->auxIndex, 0};
        planMode = savedPlanMode = PlanAccumulate;
        Analyze();
    } else if (!(IsMoveRecord(analyzeRecord) && analyzeRecord->move.feedMode == 4)) {
        state = InterpAnalyze;
        planMode = savedPlanMode = PlanAccumulate;
    } else if (region == 3) {
        state = InterpRun;
        regionSetupPending = false;
    }
}

void Interpolator_v1::AnalyzeSpeedOverride()
{
    const int mode = savedPlanMode;
    const bool toAnalyzed = mode == PlanOpenEnd || mode == PlanWindowFull;
    const bool toWindowEnd = mode == PlanStop || mode == PlanEnd || mode == PlanLimit || mode == PlanZeroSpeed ||
                             mode == PlanSyncTooFast;
    // Without a plan to redo the running one continues as it is.
    if (!toAnalyzed && !toWindowEnd)
        return;
    AnalyzePause();
    planMode = mode;
    CalcSpeed(windowStart, toAnalyzed ? analyzeCursor : windowEnd);
}

// ---------------------------------------------------------------- single step switched on

namespace
{
// Where line ends as programmed (next starts there), in the coordinates the
// planner moves in: less the line's backlash offsets where the program
// takes the backlash up itself (its points are moved by them).
Position9 ProgrammedEnd(const MotionCmd::Data* line, const MotionCmd::Data* next)
{
    Position9 p = next->move.positionStart;
    if (gSettings.motorBacklashType == 2)
        for (int k = 0; k < 9; ++k)
            p.axis[k] -= line->backlash.axis[k];
    return p;
}

// Where a line of a straight run starts as programmed, the same way (the
// line before it carries the same offsets).
Position9 ProgrammedStart(const MotionCmd::Data* line)
{
    return ProgrammedEnd(line, line);
}
} // namespace

bool Interpolator_v1::SharpenCorner(MotionCmd::Data* first, MotionCmd::Data* second)
{
    if (first == nullptr || second == nullptr || first->type != MotionCmd::MoveLine ||
        second->type != MotionCmd::MoveLine)
        return false;
    MotionCmd::MovePayload& a = first->move;
    MotionCmd::MovePayload& b = second->move;
    // The corner: where the first line ends and the second starts.
    const Position9 corner = ProgrammedEnd(first, second);
    bool any = false;
    double grow1[3] = {0, 0, 0}, grow2[3] = {0, 0, 0};
    for (int g = 0; g < 3; ++g) {
        const bool out = a.blendEnd.arcRadius[g] > kEps;
        const bool in = b.blendStart.arcRadius[g] > kEps;
        if (!out && !in)
            continue;
        // Both halves of one corner's arc, or the corner is left as it is.
        if (out != in)
            return false;
        double along1 = 0, along2 = 0;
        for (int k = 3 * g; k < 3 * g + 3; ++k) {
            if (!(std::fabs(a.blendEnd.arcCenter.axis[k] - b.blendStart.arcCenter.axis[k]) <= 1e-9))
                return false;
            along1 += (corner.axis[k] - a.position.axis[k]) * a.segment.dirEnd.axis[k];
            along2 += (b.blendStart.end.axis[k] - corner.axis[k]) * b.segment.dirStart.axis[k];
        }
        // The corner (where the second line starts) lies on the first line
        // past its shortened end, and the second line's shortened start on
        // it past the corner.
        for (int k = 3 * g; k < 3 * g + 3; ++k) {
            const double off1 = corner.axis[k] - a.position.axis[k] - along1 * a.segment.dirEnd.axis[k];
            const double off2 = b.blendStart.end.axis[k] - corner.axis[k] - along2 * b.segment.dirStart.axis[k];
            if (!(std::fabs(off1) <= 1e-7) || !(std::fabs(off2) <= 1e-7))
                return false;
        }
        if (!(along1 >= -1e-9) || !(along2 >= -1e-9))
            return false;
        grow1[g] = std::fmax(along1, 0.0);
        grow2[g] = std::fmax(along2, 0.0);
        any = true;
    }
    if (!any)
        return false;
    for (int g = 0; g < 3; ++g) {
        if (!(a.blendEnd.arcRadius[g] > kEps))
            continue;
        double dot = 0;
        for (int k = 3 * g; k < 3 * g + 3; ++k) {
            a.position.axis[k] = corner.axis[k];
            dot += a.segment.dirEnd.axis[k] * b.segment.dirStart.axis[k];
        }
        a.segment.lengths[g] += grow1[g];
        b.segment.lengths[g] += grow2[g];
        a.segment.angleToNext[g] = std::acos(std::fmax(-1.0, std::fmin(1.0, dot)));
        PlannerGroups::ClearGroup(a.blendEnd, g);
        PlannerGroups::ClearGroup(b.blendStart, g);
    }
    a.speedZero = 1;
    return true;
}

namespace
{
bool MovedForwardAlong(const MotionCmd::Data* line, const MotionCmd::Data* next, double* ahead);

// Whether a point on a line blended into the next lies past the line's
// shortened end, on the arc of its lead-out.
bool RestsOnBlendOut(const MotionCmd::Data* line, const Position9& at)
{
    if (line->type != MotionCmd::MoveLine)
        return false;
    const MotionCmd::MovePayload& m = line->move;
    for (int g = 0; g < 3; ++g) {
        if (!(m.blendEnd.arcRadius[g] > 1e-9))
            continue;
        double along = 0;
        for (int k = 3 * g; k < 3 * g + 3; ++k)
            along += (at.axis[k] - m.position.axis[k]) * m.segment.dirEnd.axis[k];
        if (along > 1e-9)
            return true;
        // Off the line: on the arc's turn already.
        for (int k = 3 * g; k < 3 * g + 3; ++k)
            if (std::fabs(at.axis[k] - m.position.axis[k] - along * m.segment.dirEnd.axis[k]) > 1e-7)
                return true;
    }
    return false;
}
} // namespace

bool Interpolator_v1::SharpenStepStop(int slot, int planStart, int restSlot, const Position9* rest)
{
    const int size = RingSize();
    // The line before it, after where the plan starts (the records up to
    // there have run), and the line after it.
    MotionCmd::Data* before = nullptr;
    for (int k = 1; k <= 8 && before == nullptr; ++k) {
        const int s = (slot - k + size) % size;
        if (s == planStart)
            return true;
        MotionCmd::Data* r = eng_Peek(s);
        if (r == nullptr || (!IsMoveRecord(r) && r->IsSpeedZero()))
            return true;
        if (IsMoveRecord(r)) {
            before = r->DataExCount() > 0 ? r->DataEx(r->DataExCount() - 1) : r;
            if (s == restSlot && rest != nullptr && RestsOnBlendOut(before, *rest))
                return false;
        }
    }
    int afterSlot = slot;
    MotionCmd::Data* after = NextLineOfStep(&afterSlot);
    if (SharpenCorner(before, after)) {
        RestoreRunFromCorner(after, afterSlot);
        return true;
    }
    double ahead[3];
    if (MovedForwardAlong(before, after, ahead))
        return false;
    SharpenRunToCorner(before, after, afterSlot);
    return true;
}

MotionCmd::Data* Interpolator_v1::NextLineOfStep(int* slot)
{
    const int size = RingSize();
    for (int k = 1; k <= 8; ++k) {
        const int s = (*slot + k) % size;
        MotionCmd::Data* r = eng_Peek(s);
        if (r == nullptr || (!IsMoveRecord(r) && r->IsSpeedZero()))
            return nullptr;
        if (IsMoveRecord(r)) {
            *slot = s;
            return r;
        }
    }
    return nullptr;
}

namespace
{
// The way from a line's end along it to where the next line starts as
// programmed, per group, times sign (+1: the start lies ahead of the end,
// -1: behind it); true when the start lies on the line that way and some
// group's way is more than nothing.
bool MovedAlong(const MotionCmd::Data* line, const MotionCmd::Data* next, double sign, double* way)
{
    if (line == nullptr || next == nullptr || line->type != MotionCmd::MoveLine || next->type != MotionCmd::MoveLine)
        return false;
    const MotionCmd::MovePayload& a = line->move;
    const Position9 end = ProgrammedEnd(line, next);
    bool moved = false;
    for (int g = 0; g < 3; ++g) {
        way[g] = 0;
        for (int k = 3 * g; k < 3 * g + 3; ++k)
            way[g] += sign * (end.axis[k] - a.position.axis[k]) * a.segment.dirEnd.axis[k];
        for (int k = 3 * g; k < 3 * g + 3; ++k) {
            const double off = sign * (end.axis[k] - a.position.axis[k]) - way[g] * a.segment.dirEnd.axis[k];
            if (!(std::fabs(off) <= 1e-7))
                return false;
        }
        if (!(way[g] >= -1e-9))
            return false;
        moved = moved || way[g] > 1e-12;
    }
    return moved;
}

// A line of a straight run whose end the blend of the corner after the run
// moved back along it: the next line starts at the end as programmed, on
// this line ahead of where it now ends. The way to that end per group.
bool MovedBackAlong(const MotionCmd::Data* line, const MotionCmd::Data* next, double* along)
{
    return MovedAlong(line, next, 1.0, along);
}

// A line of a straight run whose end the blend of the corner before the
// run moved forward along it: it ends past where the next line starts as
// programmed. The way past that start per group.
bool MovedForwardAlong(const MotionCmd::Data* line, const MotionCmd::Data* next, double* ahead)
{
    return MovedAlong(line, next, -1.0, ahead);
}

bool HasLeadOutArc(const MotionCmd::Data* line)
{
    for (int g = 0; g < 3; ++g)
        if (line->move.blendEnd.arcRadius[g] > Interpolator_v1::kEps)
            return true;
    return false;
}
} // namespace

void Interpolator_v1::SharpenRunToCorner(MotionCmd::Data* before, MotionCmd::Data* after, int afterSlot)
{
    // The lines from the stop's line on, each moved back, up to the one
    // whose arc rounds the corner; the corner must sharpen as it stands.
    double along[3];
    if (!MovedBackAlong(before, after, along) || HasLeadOutArc(before))
        return;
    const double grow[3] = {along[0], along[1], along[2]};
    MotionCmd::Data* corner = after;
    int slot = afterSlot;
    MotionCmd::Data* next = NextLineOfStep(&slot);
    const int most = RingSize();
    for (int n = 0; n < most && !HasLeadOutArc(corner); ++n) {
        if (!MovedBackAlong(corner, next, along))
            return;
        corner = next;
        next = NextLineOfStep(&slot);
    }
    if (next == nullptr || !HasLeadOutArc(corner))
        return;
    {
        MotionCmd::Data a(*corner), b(*next);
        if (!SharpenCorner(&a, &b))
            return;
    }
    // The stop's line (its rest, when it is under way) grows to its end;
    // the lines after it take their programmed ends and lengths again.
    MotionCmd::MovePayload& m = before->move;
    for (int g = 0; g < 3; ++g)
        m.segment.lengths[g] += grow[g];
    m.position = ProgrammedEnd(before, after);
    slot = afterSlot;
    for (MotionCmd::Data* r = after; r != corner;) {
        MotionCmd::Data* following = NextLineOfStep(&slot);
        r->move.position = ProgrammedEnd(r, following);
        const Position9 start = ProgrammedStart(r);
        for (int g = 0; g < 3; ++g)
            r->move.segment.lengths[g] = GroupDistance(start.axis, r->move.position.axis, g);
        r = following;
    }
    const uint8_t atRest = corner->move.speedZero;
    SharpenCorner(corner, next);
    const Position9 cornerStart = ProgrammedStart(corner);
    for (int g = 0; g < 3; ++g)
        corner->move.segment.lengths[g] = GroupDistance(cornerStart.axis, corner->move.position.axis, g);
    corner->move.speedZero = atRest;
}

void Interpolator_v1::RestoreRunFromCorner(MotionCmd::Data* first, int firstSlot)
{
    // The lines from first on whose ends were moved forward take their
    // programmed ends again, up to the first line whose end was not moved;
    // each starts where the line before it ends as programmed.
    double ahead[3];
    int slot = firstSlot;
    MotionCmd::Data* next = NextLineOfStep(&slot);
    if (!MovedForwardAlong(first, next, ahead))
        return;
    const int most = RingSize();
    MotionCmd::Data* r = first;
    for (int n = 0; n < most && r != nullptr; ++n) {
        const bool moved = MovedForwardAlong(r, next, ahead);
        if (moved)
            r->move.position = ProgrammedEnd(r, next);
        const Position9 start = ProgrammedStart(r);
        for (int g = 0; g < 3; ++g)
            r->move.segment.lengths[g] = GroupDistance(start.axis, r->move.position.axis, g);
        if (!moved)
            return;
        r = next;
        next = NextLineOfStep(&slot);
    }
}

bool Interpolator_v1::FindStoppableStep(Cursor* at, bool toReadEnd)
{
    int subCount = 0;
    Cursor c = WalkStart(&subCount);
    // The ramp from where the motion stands, as a pause would brake.
    double v = velocity;
    const int size = RingSize();
    const int readEnd = toReadEnd ? eng_GetReadIdx() : -1;
    const long maxSteps = 2L * size + 16;
    for (long steps = 0; (toReadEnd || c != analyzeCursor) && ++steps <= maxSteps;) {
        if (toReadEnd && c.sub >= subCount && (c.slot + 1) % size == readEnd)
            return false;
        MotionCmd::Data* rec = nullptr;
        ReadNextPoint(rec, c, subCount);
        if (rec == nullptr)
            return false;
        if (IsMoveRecord(rec)) {
            if (rec->move.feedMode == 4)
                return false;
            if (!(v > kEps))
                continue;
            CalcRegions(rec);
            CalcMaxDecelerationRegions(rec);
            const MotionCmd::MovePayload& m = rec->move;
            const double L = GetLengthMax(rec);
            for (int i = 0; i < 7; ++i) {
                const double w = (m.regionBounds[i] - RegionLower(rec, i)) * L;
                if (!(w > 0))
                    continue;
                if (m.decelerationMax[i] < kEps)
                    return false;   // no braking there: no rest before it
                const double x = v * v - 2 * m.decelerationMax[i] * w;
                v = x > 1e-9 * v * v ? std::sqrt(x) : 0.0;
            }
        } else if (rec->IsStepPause() && rec->pause.step == MotionCmd::StepPasses) {
            // A stop after a line whose end a blend moved forward is no
            // line's end: the next one is.
            if (!(v > kEps) && SharpenStepStop(c.slot, windowStart.slot, interpCursor.slot, &position)) {
                *at = c;
                return true;
            }
        } else if (rec->type == MotionCmd::End || rec->IsSpeedZero()) {
            return false;   // the program stops there anyway
        }
    }
    return false;
}

bool Interpolator_v1::StopAtNextStep()
{
    planKept = false;
    const int mode = savedPlanMode;
    const bool running = state == InterpRun;
    // Only a plan of the program's motion is planned anew; a ramp, a jog, a
    // synchronised move and a plan that ends in an error go on as they are.
    const bool toAnalyzed = mode == PlanOpenEnd || mode == PlanWindowFull;
    if (running && !toAnalyzed && mode != PlanStop && mode != PlanEnd)
        return false;
    if (!running && (planMode == PlanJog || planMode == PlanSpindleSync))
        return false;
    AnalyzePause();
    Cursor at;
    if (FindStoppableStep(&at)) {
        MotionCmd::Data* r = RecordAt(at);
        r->pause.step = MotionCmd::StepStops;
        // The window ends there at rest; what was analysed beyond is
        // counted again from there.
        for (double& d : lookaheadDistance)
            d = 0;
        windowEnd = at;
        planMode = PlanStop;
        CalcSpeed(windowStart, windowEnd);
        return true;
    }
    if (!running)
        return false;
    planMode = mode;
    CalcSpeed(windowStart, toAnalyzed ? analyzeCursor : windowEnd);
    return true;
}

bool Interpolator_v1::StopAtFirstStepAfterRest(bool programStop)
{
    // The step's pauses read while single step was off pass. Switched on
    // while an operator's pause rested, the motion that resumes from rest
    // stops at the first of them a line ends at. (After a program stop the
    // records after it are read again and decided then.)
    if (programStop || RelaxedLoad(gSettings.singleStepEnabled) == 0)
        return false;
    if (planMode == PlanJog || planMode == PlanSpindleSync)
        return false;
    Cursor at;
    if (!FindStoppableStep(&at, true))
        return false;
    RecordAt(at)->pause.step = MotionCmd::StepStops;
    return true;
}

// The second planner's interpolation in axis space: the passage from record
// to record, the set-up of each region (ratios, radii, the time profile and
// the blend-arc rotations), the stepping through the profile in pieces of at
// most one cycle, and the position update along lines, arcs and blend arcs.
// Every piece's end point goes to the motor-space stage.

#include "motion/Interpolator_v2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "motion/ArcPlane.h"
#include "motion/Blend.h"
#include "motion/PlannerApi.h"
#include "motion/MotorInterpolatorDetail.h"
#include "motion/PlannerGroups.h"
#include "motion/SpeedProfile.h"
#include "settings/SettingsStruct.h"

using MotorDetail::LimitOf;
using PlannerGroups::GroupDistance;

namespace
{
double Sign(double x)
{
    return x >= 0 ? 1.0 : -1.0;
}

// Corners up to this angle (radians) count as none.
constexpr double kCornerAngle = 1e-6;

bool RampKind(int pending)
{
    return pending == 4 || pending == 5 || pending == 9;
}
} // namespace

int Interpolator_v2::GroupPart(const MotionCmd::Data* record, const double* D, int g, int k) const
{
    const MotionCmd::MovePayload& m = record->move;
    if (!(D[g] > 0) || k < 0 || k > 6)
        return 1;
    const double* b = m.regionBounds;
    if (k >= 4 && (D[g] - m.blendEnd.length[g]) / D[g] <= b[k + 1] - kEps)
        return 2;
    if (k <= 2 && m.blendStart.length[g] / D[g] >= b[k + 1] - kEps)
        return 0;
    return 1;
}

int Interpolator_v2::HandOver(bool always, bool partial)
{
    if (!always) {
        // A piece much shorter than a cycle (a phase that ends just after
        // another) goes with the next one: as a point of its own its
        // direction is rounding, and the stage would bound the speed at its
        // junctions by its tiny duration.
        const double dt = (Motor.PointDuration > kEps ? Motor.PointDuration : 0.0) + CarryTime;
        const double length = PieceLength + CarryLength;
        if (!(dt > kEps))
            return MotorInterpolator::kPointTaken;
        if ((partial || dt < 0.01 * MotorDetail::CycleTime()) && !MotorMode) {
            CarryTime = dt;
            CarryLength = length;
            return MotorInterpolator::kPointTaken;
        }
        CarryTime = CarryLength = 0;
        return HandPiece(dt, length);
    }
    // A point of its own (a record without motion, a ramp at rest): a piece
    // still waiting goes first.
    const double given = Motor.PointDuration;
    const int r = FlushCarry();
    if (r != MotorInterpolator::kPointTaken)
        return r;
    Motor.PointDuration = given;
    return HandPoint();
}

int Interpolator_v2::FlushCarry()
{
    if (!(CarryTime > 0))
        return MotorInterpolator::kPointTaken;
    const double dt = CarryTime, length = CarryLength;
    CarryTime = CarryLength = 0;
    return HandPiece(dt, length);
}

int Interpolator_v2::HandPiece(double dt, double length)
{
    // The stage takes a point's speed as its length over its duration: the
    // duration given is the piece's length over the plan's speed at its end,
    // so that the stage's speeds are the plan's (with the piece's own time it
    // would run half a cycle behind through every ramp). Its junctions are
    // timed with the piece's own time.
    Motor.PointDuration = Velocity > kEps && length > kEps ? length / Velocity : dt;
    Motor.PointSpanTime = dt;
    Motor.PointPath = length;
    return HandPoint();
}

int Interpolator_v2::HandPoint()
{
    const int ref[2] = {Current.slot, Current.sub};
    const int r = Motor.AnalyzeNewPoint(Position.axis, AngleSet, ref, Region);
    if (r == MotorInterpolator::kPointTaken)
        return r;
    if (r == MotorInterpolator::kPointRefused) {
        // Cannot happen while the reserve is kept; rest at the last point.
        const int last = Motor.CurrentIndex - 1;
        if (last >= 0) {
            Motor.StopSlot = Motor.PointRecord[last];
            Motor.FinalIndex = last;
        }
    }
    // A motor limit, or a point without motor position: the stage brings the
    // motors to rest, and the plan ends at the limit.
    MotorMode = true;
    ChunkMode = false;
    Pending = 7;
    return r;
}

// ---------------------------------------------------------------- chunks

void Interpolator_v2::StartChunk()
{
    ChunkMode = true;
    MotorMode = true;
    ChunkPosition = Position;
    std::memcpy(ChunkAngles, AngleSet, sizeof ChunkAngles);
    ChunkCurrent = Current;
    ChunkRecord = CurrentRecord;
    ChunkCount = CurrentCount;
    ChunkRegion = Region;
    ChunkStatus = Motor.Status;
    // Every point handed so far goes out; the motion commits to the record
    // under way when the stage's stop reference lies behind it.
    const RecordPos stop{Motor.StopSlot.slot, Motor.StopSlot.sub};
    if (stop.slot < 0 || Before(stop, Current))
        Motor.StopSlot = MotorInterpolator::RecordRef{Current.slot, Current.sub, 0};
    Motor.FinalIndex = Motor.CurrentIndex - 1;
}

bool Interpolator_v2::ChunkDue() const
{
    if (Motor.GetRoom() < kChunkReserve)
        return true;
    if (HandSteps < kChunkSteps || RampKind(Pending) || CarryTime > 0 || Motor.CurrentIndex < 2)
        return false;
    const RecordPos stop{Motor.StopSlot.slot, Motor.StopSlot.sub};
    if (stop.slot < 0 || Before(stop, Current) || PlanStraightFrom.slot < 0 || Before(Current, PlanStraightFrom))
        return false;
    // The fastest the plan may run: the path's speed limit, else the
    // record's own limits.
    double speed = LimitOf(gSettings.motionMaxSpeed);
    if (!(speed > 0) && IsMove(CurrentRecord))
        speed = *std::max_element(CurrentRecord->move.velocityMax, CurrentRecord->move.velocityMax + 7);
    return Motor.NoJunctionsBefore(2 * MotorDetail::CycleTime()) &&
           Motor.FollowsPlan(speed, PathDeceleration(CurrentRecord));
}

void Interpolator_v2::EndChunk()
{
    // The stage stands at its last point with the rest of a cycle to run:
    // no output here, the step goes on with the next chunk.
    MotionUpdate();
    Position = ChunkPosition;
    std::memcpy(AngleSet, ChunkAngles, sizeof AngleSet);
    Current = ChunkCurrent;
    CurrentRecord = ChunkRecord;
    CurrentCount = ChunkCount;
    Region = ChunkRegion;
    Motor.ReSet();
    Motor.Status = ChunkStatus;
    MotorMode = false;
    ChunkMode = false;
}

// ---------------------------------------------------------------- one step

void Interpolator_v2::Interpolate()
{
    if ((Pending == 4 || Pending == 5) && Velocity < kEps) {
        // A ramp has come to rest.
        MotorMode = true;
        return;
    }
    if (Pending == 9 && Velocity < kEps) {
        // At rest the point names the record the motion stands at (the
        // stage's point 0), not the record before it the ramp would have
        // started from: that one has gone out already.
        const MotorInterpolator::RecordRef& at = Motor.PointRecord[0];
        if (RecordPos{at.slot, at.sub} != Current) {
            if (!StandAt(at))
                return;
            Region = at.region;
        }
        Motor.PointDuration = 0;
        HandOver(true);
        MotorMode = true;
        return;
    }
    // The stage's list is nearly full, or the plan handed it many steps'
    // points: it outputs what it holds first.
    if (ChunkDue()) {
        StartChunk();
        return;
    }
    ++HandSteps;
    if (NewRegion) {
        NewRegion = false;
        RegionTime = 0;
        if (Region < 7) {
            const double* b = CurrentRecord->move.regionBounds;
            while (Region <= 6 && b[Region + 1] - b[Region] <= kEps)
                Region += 1;
        }
        if (Region >= 7) {
            // The next record.
            Region = 0;
            for (;;) {
                if (Motor.GetRoom() < kChunkReserve) {
                    Region = 7;
                    NewRegion = true;
                    StartChunk();
                    return;
                }
                RecordPos p = Current;
                int count = CurrentCount;
                if (Before(StopTarget, Current) || Current == StopTarget || !StepForward(p, count)) {
                    // The plan ends here.
                    MotorMode = true;
                    return;
                }
                MotionCmd::Data* r = RecordAt(p);
                if (r == nullptr) {
                    State = InterpErrConnection;
                    return;
                }
                // A single step's pause that passes is no point of the
                // motion (unless the plan ends there): the motion goes on
                // through it as if it were not there.
                const bool passes = r->IsStepPause() && !r->IsSpeedZero() && !(PrevExpectSignal > r->probing) &&
                                    p.slot != StopTarget.slot;
                if (passes) {
                    Current = p;
                    CurrentCount = count;
                    CurrentRecord = r;
                    continue;
                }
                if (!r->IsMove() || PrevExpectSignal > r->probing) {
                    // A piece of the motion before still waiting goes to the
                    // stage as a point of the record it belongs to, not of
                    // this one (the output reaches this record's point after
                    // it, and its motion goes with that record).
                    if (FlushCarry() != MotorInterpolator::kPointTaken || MotorMode || State != InterpRun)
                        return;
                }
                Current = p;
                CurrentCount = count;
                CurrentRecord = r;
                if (PrevExpectSignal > r->probing) {
                    // The records that expected a controller signal have
                    // ended: once they are out, the engine takes over.
                    PrevExpectSignal = 0;
                    EventAtEnd = true;
                    EventSlot = p.slot;
                    EventExpected = r->probing;
                    MotorMode = true;
                    return;
                }
                PrevExpectSignal = r->probing;
                if (r->IsMove()) {
                    const MotionCmd::MovePayload& m = r->move;
                    for (int g = 0; g < 3; ++g) {
                        AngleSet[3 * g] = m.blendStart.angleFrom[g];
                        AngleSet[3 * g + 1] = m.angleStart;
                        AngleSet[3 * g + 2] = m.blendEnd.angleFrom[g];
                    }
                    const double* b = m.regionBounds;
                    while (Region <= 6 && b[Region + 1] - b[Region] <= kEps)
                        Region += 1;
                    if (Region <= 6)
                        break;
                    Region = 0;
                    continue; // nothing to move in this record
                }
                // A record without motion passes as a point of no length and
                // no duration; at the plan's end the stage stops there.
                Motor.PointDuration = 0;
                HandOver(true);
                if (MotorMode || State != InterpRun)
                    return;
                if (r->type == MotionCmd::End || (r->type == MotionCmd::Pause && r->IsSpeedZero()) ||
                    p.slot == StopTarget.slot) {
                    MotorMode = true;
                    return;
                }
            }
        }
        SetupRegion();
        if (State != InterpRun)
            return;
    }
    if (!MotorMode)
        InterpolateNextRegion();
}

void Interpolator_v2::SetupRegion()
{
    MotionCmd::Data* r = CurrentRecord;
    if (MotorMode || !IsMove(r))
        return;
    CalcRatio(r);
    CalcRadius(r);
    CalcTimes(r);
    const BlendSegment& e = Region > 3 ? r->move.blendEnd : r->move.blendStart;
    double rotation[3][3][3];
    Blend::CalcRotation(e.arcNormal.axis, rotation);
    Blend::CalcInvRotation(rotation, InvRotation);
}

// ---------------------------------------------------------------- region set-up

void Interpolator_v2::CalcRatio(MotionCmd::Data* record)
{
    if (!IsMove(record))
        return;
    MotionCmd::MovePayload& m = record->move;
    const int k = Region < 0 ? 0 : (Region > 6 ? 6 : Region);
    const double f = m.regionBounds[k + 1] - m.regionBounds[k];
    double D[3];
    CalcTotalDistance(record, D);
    const double L = record->GetLengthMax();
    const double S = f * L;
    double* ratio = m.segment.ratio.axis;
    int ax[3];
    ArcPlane::Axes(m.plane, &ax[0], &ax[1], &ax[2]);
    for (int g = 0; g < 3; ++g) {
        double* q = ratio + 3 * g;
        if (!(D[g] > 0) || !(S > kEps)) {
            q[0] = q[1] = q[2] = 0;
            continue;
        }
        // Per unit of path the group moves D[g] / L.
        const double share = D[g] * f / S;
        const int part = GroupPart(record, D, g, k);
        if (part == 0 && m.blendStart.arcRadius[g] > kEps) {
            q[0] = q[1] = share;
            q[2] = 0;
        } else if (part == 0) {
            // A straight lead-in, in every group along its own direction.
            for (int i = 0; i < 3; ++i)
                q[i] = m.blendStart.dir.axis[3 * g + i] * share;
        } else if (part == 2) {
            q[0] = q[1] = share;
            q[2] = 0;
        } else if (record->type == MotionCmd::MoveArc && g == 0) {
            // The plane's axes turn by the planar part of the helix length.
            const double helix = m.segment.lengths[0];
            const double planar = helix > kEps ? std::fabs(m.angle) * m.radius / helix : 0.0;
            ratio[ax[0]] = ratio[ax[1]] = planar * share;
            ratio[ax[2]] = m.segment.dirStart.axis[ax[2]] * share;
        } else {
            for (int i = 0; i < 3; ++i)
                q[i] = m.segment.dirStart.axis[3 * g + i] * share;
        }
    }
}

void Interpolator_v2::CalcRadius(MotionCmd::Data* record)
{
    RadiusDrift[0] = RadiusDrift[1] = RadiusDrift[2] = 0;
    if (!IsMove(record))
        return;
    MotionCmd::MovePayload& m = record->move;
    const int k = Region < 0 ? 0 : (Region > 6 ? 6 : Region);
    double D[3];
    CalcTotalDistance(record, D);
    const double* pos = Position.axis;
    for (int g = 0; g < 3; ++g) {
        if (!(D[g] > 0))
            continue;
        const int part = GroupPart(record, D, g, k);
        if (part != 1) {
            BlendSegment& e = part == 2 ? m.blendEnd : m.blendStart;
            if (!(e.arcRadius[g] > kEps))
                continue;
            const double r = GroupDistance(e.arcCenter.axis, pos, g);
            if (!(r > kEps))
                continue;
            RadiusDrift[g] = GroupDistance(e.arcCenter.axis, e.end.axis, g) - r;
            e.arcRadius[g] = r;
        } else if (record->type == MotionCmd::MoveArc && g == 0) {
            // Over the plane's axes: a helix rises along the third.
            int a0, a1, a2;
            ArcPlane::Axes(m.plane, &a0, &a1, &a2);
            const double* c = m.center.comp;
            const double r = std::hypot(pos[a0] - c[a0], pos[a1] - c[a1]);
            if (!(r > kEps))
                continue;
            RadiusDrift[0] = std::hypot(m.position.axis[a0] - c[a0], m.position.axis[a1] - c[a1]) - r;
            m.radius = r;
        }
    }
}

void Interpolator_v2::CalcTimes(MotionCmd::Data* record)
{
    if (!IsMove(record))
        return;
    const MotionCmd::MovePayload& m = record->move;
    const int k = Region < 0 ? 0 : (Region > 6 ? 6 : Region);
    const double A = PathAcceleration(record);
    const double Dd = PathDeceleration(record);
    double u = Velocity;
    double vm = m.velocityMax[k];
    double ve = m.velocityEnd[k];
    const double s = (m.regionBounds[k + 1] - m.regionBounds[k]) * record->GetLengthMax();
    RampSign = 1;
    if (A > 0)
        ve = std::fmin(ve, std::sqrt(u * u + 2 * A * s));
    if (Dd > 0) {
        const double x = u * u - 2 * Dd * s;
        ve = std::fmax(ve, x >= 0 ? std::sqrt(x) : -std::sqrt(-x));
    }
    if (RampKind(Pending) && Dd > 0) {
        // A ramp: a pure deceleration to the end velocity the ramp planned.
        RampEnd = CruiseEnd = 0;
        RegionEnd = std::fabs(m.velocityEnd[k] - u) / RampDeceleration;
        return;
    }
    SpeedProfile::Input in;
    in.entrySpeed = u;
    in.cruiseSpeed = vm;
    in.exitSpeed = ve;
    in.acceleration = A > 0 ? A : 0.0;
    in.deceleration = Dd > 0 ? Dd : 0.0;
    in.distance = s;
    const SpeedProfile::Phases p = SpeedProfile::Plan(in);
    Velocity = p.speed;
    RampSign = p.firstSign;
    RampEnd = p.end1;
    CruiseEnd = p.end2;
    RegionEnd = p.end3;
}

// ---------------------------------------------------------------- stepping

void Interpolator_v2::InterpolateNextRegion()
{
    const double cycle = MotorDetail::CycleTime();
    const double A = PathAcceleration(CurrentRecord);
    const double Dd = PathDeceleration(CurrentRecord);
    const bool ramp = RampKind(Pending);
    // Deceleration of the final ramp and of a decelerating first ramp: the
    // limit the profile was timed with.
    const double dec = ramp && Dd > 0 ? RampDeceleration : Dd;
    double t = RegionTime;
    if (t > kEps || Slice < kEps)
        Slice = cycle;
    // A phase that ends within 1e-11 s of a cycle's end ends with that cycle.
    int r = 0;
    // A piece that ends inside a cycle at the end of a phase goes to the stage
    // with the rest of that cycle, so that the stage's junctions keep a cycle
    // apart: on a curve inside the region, and at the region's end (where the
    // final ramp's step below decides, as the record may end there). On a
    // straight part the point keeps the phase's end exactly; its direction
    // does not change there.
    auto joins = [&](double end) {
        return Slice > kEps && !ramp && !MotorMode && (end >= RegionEnd - kEps || CurvedRegion());
    };
    auto done = [&]() {
        RegionTime = t;
        if (r != 0 || State != InterpRun)
            return true;
        return false;
    };
    // A slice that ends inside the phase ending at end: one point, and the
    // cycle is used (true).
    auto insidePhase = [&](double end) {
        if (!(t + Slice < end - kEps))
            return false;
        Motor.PointDuration = Slice;
        PositionUpdate(false);
        t += Slice;
        r = HandOver();
        RegionTime = t;
        return true;
    };
    // The slice cut at the end of the first ramp or the constant part; true
    // when that uses up the cycle before the region's end.
    auto toPhaseEnd = [&](double end) {
        const double dt = end - t, rest = Slice;
        Slice = dt;
        Motor.PointDuration = dt;
        PositionUpdate(end >= RegionEnd);
        t = end;
        Slice = rest - dt;
        r = HandOver(false, joins(t));
        if (Slice <= kEps && t < RegionEnd) {
            RegionTime = t;
            return true;
        }
        return false;
    };

    // First ramp.
    if (t < RampEnd) {
        Acceleration = RampSign > 0 ? A : -dec;
        if (insidePhase(RampEnd) || toPhaseEnd(RampEnd))
            return;
    }
    // Constant part.
    if (t >= RampEnd && t < CruiseEnd) {
        if (done())
            return;
        Acceleration = 0;
        if (insidePhase(CruiseEnd) || toPhaseEnd(CruiseEnd))
            return;
    }
    // Final ramp, up to the region's end.
    if (t >= CruiseEnd && t <= RegionEnd) {
        if (done())
            return;
        Acceleration = -dec;
        if (insidePhase(RegionEnd))
            return;
        const double dt = RegionEnd - t, rest = Slice;
        Slice = dt;
        Motor.PointDuration = dt;
        const bool atEnd = !ramp || Velocity - dec * dt > kEps;
        PositionUpdate(atEnd);
        Slice = rest - dt;
        t = RegionEnd;
        if (!(Dd > 0) && IsMove(CurrentRecord))
            Velocity = CurrentRecord->move.velocityEnd[Region];
        if (ramp && Velocity < kEps) {
            // At rest: the region is not advanced.
        } else if (Current == StopTarget && IsMove(CurrentRecord) &&
                   std::fabs(CurrentRecord->move.regionBounds[Region + 1] - 1.0) <= 1e-11) {
            MotorMode = true; // the plan's last region is done
        } else {
            Region += 1;
            NewRegion = true;
        }
        r = HandOver(false, Slice > kEps && !ramp && !MotorMode && MayJoinNext());
    }
    RegionTime = t;
}

void Interpolator_v2::PositionUpdate(bool regionEnd)
{
    MotionCmd::Data* rec = CurrentRecord;
    if (!IsMove(rec))
        return;
    const MotionCmd::MovePayload& m = rec->move;
    const double dt = Slice;
    const double v = Velocity, a = Acceleration;
    double ds = v * dt + a * dt * dt / 2;
    double vNew = v + a * dt;
    if (vNew < 0) {
        // The piece comes to rest before its end.
        ds = a < 0 ? v * v / (2 * -a) : 0.0;
        vNew = 0;
    }
    if (!(ds > 0))
        ds = 0;
    PieceLength = ds;
    const int k = Region < 0 ? 0 : (Region > 6 ? 6 : Region);
    double D[3];
    CalcTotalDistance(rec, D);
    const double* b = m.regionBounds;
    const double* ratio = m.segment.ratio.axis;
    double* p = Position.axis;
    int ax[3];
    ArcPlane::Axes(m.plane, &ax[0], &ax[1], &ax[2]);

    for (int g = 0; g < 3; ++g) {
        if (!(D[g] > 0))
            continue;
        const int part = GroupPart(rec, D, g, k);
        if (part != 1) {
            const BlendSegment& e = part == 0 ? m.blendStart : m.blendEnd;
            const int slot = 3 * g + part;
            const double partEnd = part == 0 ? e.length[g] / D[g] : 1.0;
            // Only a region end that is the end of the segment lands on it.
            const bool snap = regionEnd && std::fabs(partEnd - b[k + 1]) <= kEps;
            const double R = e.arcRadius[g];
            if (R > kEps) {
                if (snap) {
                    AngleSet[slot] = e.angleTo[g];
                    for (int i = 3 * g; i < 3 * g + 3; ++i)
                        p[i] = e.end.axis[i];
                } else {
                    const double c = AngleSet[slot] + Sign(e.sweep[g]) * ratio[3 * g] * ds / R;
                    AngleSet[slot] = c;
                    double radius = R;
                    if (std::fabs(e.sweep[g]) > kEps)
                        radius += RadiusDrift[g] * (c - e.angleFrom[g]) / e.sweep[g];
                    const double local[2] = {radius * std::cos(c), radius * std::sin(c)};
                    for (int i = 0; i < 3; ++i) {
                        const double* row = InvRotation[g][i];
                        p[3 * g + i] = e.arcCenter.axis[3 * g + i] + row[0] * local[0] + row[1] * local[1];
                    }
                }
            } else if (snap) {
                const double* to = part == 0 ? e.end.axis : m.position.axis;
                for (int i = 3 * g; i < 3 * g + 3; ++i)
                    p[i] = to[i];
            } else {
                for (int i = 3 * g; i < 3 * g + 3; ++i)
                    p[i] += ratio[i] * ds;
            }
            continue;
        }
        // The main part.
        const double mainEnd = (D[g] - m.blendEnd.length[g]) / D[g];
        const bool snap = regionEnd && std::fabs(mainEnd - b[k + 1]) <= kEps;
        const bool arc = rec->type == MotionCmd::MoveArc && g == 0 && m.radius > kEps;
        if (snap) {
            // The end angle unwrapped: a full circle ends where it started.
            if (rec->type == MotionCmd::MoveArc && g == 0)
                AngleSet[1] = m.angleStart + m.angle;
            for (int i = 3 * g; i < 3 * g + 3; ++i)
                p[i] = m.position.axis[i];
        } else if (arc) {
            const double c = AngleSet[1] + Sign(m.angle) * ratio[ax[0]] * ds / m.radius;
            AngleSet[1] = c;
            double radius = m.radius;
            if (std::fabs(m.angle) > kEps)
                radius += RadiusDrift[0] * (c - m.angleStart) / m.angle;
            p[ax[0]] = m.center.comp[ax[0]] + radius * std::cos(c);
            p[ax[1]] = m.center.comp[ax[1]] + radius * std::sin(c);
            p[ax[2]] += ratio[ax[2]] * ds;
        } else {
            for (int i = 3 * g; i < 3 * g + 3; ++i)
                p[i] += ratio[i] * ds;
        }
    }
    Velocity = vNew;
}

bool Interpolator_v2::MayJoinNext() const
{
    if (!IsMove(CurrentRecord))
        return false;
    const double* b = CurrentRecord->move.regionBounds;
    for (int k = Region; k >= 0 && k <= 6; ++k)
        if (b[k + 1] - b[k] > kEps)
            return true;
    // The record ends here: the stage's output of this plan, or of the
    // chunk before it, may end with it, and the next plan goes on from a
    // point at its end. A corner the motion passes (not blended) keeps its
    // point as well: a chord across it would turn twice, within a cycle each.
    const RecordPos stop{Motor.StopSlot.slot, Motor.StopSlot.sub};
    const double* corner = CurrentRecord->GetAngleToNext();
    for (int g = 0; g < 3; ++g)
        if (corner[g] > kCornerAngle)
            return false;
    return Current != StopTarget && Current != stop;
}

bool Interpolator_v2::CurvedRegion() const
{
    if (!IsMove(CurrentRecord))
        return false;
    double D[3];
    CalcTotalDistance(CurrentRecord, D);
    const MotionCmd::MovePayload& m = CurrentRecord->move;
    for (int g = 0; g < 3; ++g) {
        if (!(D[g] > 0))
            continue;
        const int part = GroupPart(CurrentRecord, D, g, Region);
        if ((part == 0 && m.blendStart.arcRadius[g] > kEps) || (part == 2 && m.blendEnd.arcRadius[g] > kEps) ||
            (part == 1 && g == 0 && CurrentRecord->type == MotionCmd::MoveArc))
            return true;
    }
    return false;
}

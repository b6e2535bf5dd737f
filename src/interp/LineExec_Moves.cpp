// Straight moves: traverse, feed line, return to a home position and storing
// it, probing, spindle-synchronised moves, dwell, setting the machine
// position and the modal motion code; with their speeds and the warp
// correction of the program's Z.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "interp/Interp.h"
#include "interp/LineExec.h"
#include "settings/SettingsStruct.h"

namespace Interpreter
{

namespace
{
// Passed as polar angle and radius when a move has no polar words; ResolveTarget tests for it with
// isnan.
constexpr double kNaN = Position9::kUnset;

// Units 1 means inches. Axes 3 to 5 are rotary and hold angles, so they are left out of the
// conversion: 254 on axis 0 becomes 10, on axis 3 it stays 254.
void ToProgramUnits(Position9& p, int units)
{
    if (units == 1)
        for (int i : {0, 1, 2, 6, 7, 8})
            p.AxisRef(i) = p.GetAxis(i) / 25.4;
}

// The inverse of ToProgramUnits, again without the rotary axes.
void ToMillimetres(Position9& p, int units)
{
    if (units == 1)
        for (int i : {0, 1, 2, 6, 7, 8})
            p.AxisRef(i) = p.GetAxis(i) * 25.4;
}
} // namespace

// ---------------------------------------------------------------- helpers

void LineExecCls::SetPositions(const Position9& controller, const Position9& machine, const Position9& work)
{
    // The three positions change together. The controller position is where the last record ended,
    // warp included; the machine position is the same point without warp. The next move starts its
    // record from the first and resolves its words from the others.
    ProgramStateCls& st = owner->state;
    st.controllerPosition = controller;
    st.machinePosition = machine;
    st.workPosition = work;
}

namespace
{
// Exactly +0.0 on every axis (a -0.0 takes the full conversion, which is
// only slower).
bool IsZero9(const Position9& p)
{
    // All bits 0 on every axis, tested inline (this runs for every move).
    uint64_t bits = 0;
    // The bits of all axes are ORed together, so one set bit anywhere makes the result false. An
    // axis that is not a number has bits set and fails as well.
    for (const double& v : p.axis) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof(b));
        bits |= b;
    }
    return bits == 0;
}

bool IsZeroOrUnset3(const Vector3& v)
{
    // A component that is not a number means "not given" and counts as neutral, so it does not
    // force the full conversion.
    for (double c : v.comp)
        if (c != 0.0 && !std::isnan(c))
            return false;
    return true;
}

bool IsOneOrUnset3(const Vector3& v)
{
    for (double c : v.comp)
        if (c != 1.0 && !std::isnan(c))
            return false;
    return true;
}
} // namespace

bool LineExecCls::IdentityChain() const
{
    // ResolveTarget skips the whole conversion when this is true. Any new modal setting that
    // moves, scales or turns the target must be tested here too, or plain moves would ignore it.
    const ModalStateCls& m = owner->state.modal;
    return m.latheMode == 0 && m.coordRotation == 0.0 && m.rotationAngle == 0.0 && IsZero9(m.coordOffsets) &&
           IsZero9(m.axisOffset) && IsZero9(m.workOffset) && IsZero9(m.toolOffset) &&
           IsOneOrUnset3(m.scaleFactors) && IsZeroOrUnset3(m.scaleCentre) && IsZeroOrUnset3(m.rotationCentre) &&
           (m.transEnabled == 0 || !owner->transform.IsTransformed());
}

int LineExecCls::ResolveTarget(const Position9& words, double polarAngle, double polarRadius,
                               Position9* machineTarget, Position9* workTarget, bool machineCoordinates,
                               int distanceOverride, int rotaryOverride)
{
    ProgramStateCls& st = owner->state;
    // Without offsets, scaling, rotation and transformation the work and the
    // machine coordinates are the same: the target is the words (in
    // millimetres, increments added) over the current position. This is the
    // common case of every plain move, and the full conversion is the most
    // expensive step of a line.
    if (!machineCoordinates && std::isnan(polarAngle) && std::isnan(polarRadius) && IdentityChain()) {
        const ModalStateCls& m = st.modal;
        // An override of -1 means none was given, so the modal distance mode applies; 1 is
        // incremental. The rotary axes have a mode of their own.
        const int d = distanceOverride != -1 ? distanceOverride : m.distanceMode;
        const int e = rotaryOverride != -1 ? rotaryOverride : m.distanceModeABC;
        // Starting from the current positions makes axes without a word hold their place.
        Position9 machine = st.machinePosition;
        Position9 work = st.workPosition;
        for (int i = 0; i < 9; ++i) {
            double t = words.axis[i];
            if (!Position9::IsSetValue(t))
                continue;
            const bool rotary = i >= 3 && i <= 5;
            if (!rotary && m.units == 1)
                t *= 25.4;
            // The word is already in millimetres here, as the position is. In inches, an increment
            // of 2 from 10 mm gives 50.8 + 10 = 60.8.
            if ((rotary ? e : d) == 1)
                t += st.workPosition.axis[i];
            work.axis[i] = t;
            // Adding 0.0 turns a -0.0 into +0.0 and changes no other value.
            machine.axis[i] = t + 0.0;
        }
        *machineTarget = machine;
        *workTarget = work;
        return 0;
    }
    // ComputeTarget also delivers this position, but the callers need only the machine and work
    // targets.
    Position9 programTarget;
    return owner->conv.ComputeTarget(st.machinePosition, st.workPosition, words, polarAngle, polarRadius,
                                     &programTarget, machineTarget, workTarget, machineCoordinates, true,
                                     distanceOverride, rotaryOverride);
}

bool LineExecCls::WarpActive() const
{
    // Warp needs all three: a line that is not manual input, the modal switch on, and warp data in
    // the transform.
    const InterpCls& I = *owner;
    return !I.state.manualInput && I.state.modal.warpEnabled == 1 && I.transform.HasWarp();
}

Position9 LineExecCls::ApplyWarp(const Position9& target) const
{
    Position9 out = target;
    // Starts at 0 so that Z stays as it is if no offset gets written. Only Z is corrected.
    double dz = 0;
    owner->transform.GetWarpOffset(target, &dz);
    out.AxisRef(2) = out.GetAxis(2) + dz;
    return out;
}

int LineExecCls::SplitWarpLine(const Position9& from, const Position9& to, double resolution,
                               std::vector<Position9>& points) const
{
    points.clear();
    // Written as a negation so that a resolution that is not a number is caught along with zero
    // and negative ones.
    if (!(resolution > 0)) {
        // No step: the whole line is one warped piece.
        points.push_back(ApplyWarp(to));
        return 1;
    }
    owner->transform.WarpLine(points, from, to, resolution, true);
    // At least one point is guaranteed. Cmd_MoveLine relies on it: with an empty list it would
    // send nothing and still record the target as reached.
    if (points.empty())
        points.push_back(ApplyWarp(to));
    return (int)points.size();
}

double LineExecCls::RapidSpeed(const MotionCmd::Data& rec) const
{
    const Position9& d = rec.move.segment.delta;
    const double z = Position9::kZeroTolerance;
    bool onlyABC = true;
    // The two tests treat a delta that is not a number differently: on a linear axis it counts as
    // movement, on a rotary axis it does not.
    for (int i : {0, 1, 2, 6, 7, 8})
        if (!(std::fabs(d.GetAxis(i)) <= z))
            onlyABC = false;
    bool anyABC = false;
    for (int i : {3, 4, 5})
        if (std::fabs(d.GetAxis(i)) > z)
            anyABC = true;
    // The settings are per minute and records per second: 3000 becomes 50. The rotary speed
    // applies only if nothing but rotary axes move; a move of zero length takes the normal
    // traverse speed.
    return (onlyABC && anyABC ? gSettings.speedTraverseABC : gSettings.speedTraverse) / 60.0;
}

// ---------------------------------------------------------------- handlers

int LineExecCls::Cmd_SetMotionCode(int line, int code)
{
    (void)line;
    // A negative code means "leave the modal motion alone". The move handlers follow the same
    // rule, which lets Cmd_Home_GoTo use Cmd_MoveRapid without changing the mode.
    if (code >= 0)
        owner->state.modal.motion = code;
    return 0;
}

int LineExecCls::EmitTraverse(int line, const Position9& target)
{
    MotionCmd::Data rec;
    rec.type = MotionCmd::MoveTraverse;
    rec.lineIndex = line;
    rec.move.positionStart = owner->state.controllerPosition;
    rec.move.position = target;
    // Has to come before RapidSpeed, which reads the segment's deltas.
    CalcMoveGeometry(&rec);
    rec.move.feedMode = 0;
    rec.move.speed = rec.move.feedValue = RapidSpeed(rec);
    return MotionCmd_Process(&rec);
}

int LineExecCls::Cmd_MoveRapid(int line, int code, const Position9& words, double polarAngle, double polarRadius,
                               uint8_t machine)
{
    ProgramStateCls& st = owner->state;
    if (code >= 0)
        st.modal.motion = code;
    Position9 machineTarget, work;
    int r = ResolveTarget(words, polarAngle, polarRadius, &machineTarget, &work, machine != 0);
    if (r != 0)
        return PassOn(r, "Cmd_MoveRapid");
    // The correction goes on the finished machine target. Uncorrected, machineTarget is still kept
    // for SetPositions, so the offset does not add up from move to move.
    const Position9 target = WarpActive() ? ApplyWarp(machineTarget) : machineTarget;

    if ((r = EmitTraverse(line, target)) != 0)
        return PassOn(r, "Cmd_MoveRapid");
    // Reached only after the record was accepted; a failed move leaves the positions unchanged.
    SetPositions(target, machineTarget, work);
    st.moveCount++;
    return 0;
}

int LineExecCls::Cmd_MoveLine(int line, int code, const Position9& words, double polarAngle, double polarRadius,
                              uint8_t machine, double speed, double F)
{
    InterpCls& I = *owner;
    ProgramStateCls& st = I.state;
    if (code >= 0)
        st.modal.motion = code;
    // A finite speed given by the caller replaces the feed calculation, so the F word is then not
    // required even in inverse time mode.
    const bool explicitSpeed = std::isfinite(speed);
    if (!explicitSpeed && st.modal.feedMode == 1 && !std::isfinite(F))
        return I.LogError(1, "Cmd_MoveLine", true, "Inverse time move without %s word is not valid", "F");

    Position9 machineTarget, work;
    int r = ResolveTarget(words, polarAngle, polarRadius, &machineTarget, &work, machine != 0);
    if (r != 0)
        return PassOn(r, "Cmd_MoveLine");

    Position9 last;
    if (WarpActive()) {
        std::vector<Position9> points;
        // The split runs between the machine positions, which carry no warp. The records below are
        // chained from the controller position, where the previous one really ended.
        const int n = SplitWarpLine(st.machinePosition, machineTarget, gSettings.transWarpRes, points);
        Position9 prev = st.controllerPosition;
        // In inverse time mode F is one over the duration in minutes of the whole line, so each
        // piece needs n times as much. F 2 over 4 pieces gives 8: four times 1/8 minute is again
        // half a minute.
        const double pieceF = std::isfinite(F) ? F * n : F;
        for (const Position9& p : points) {
            if ((r = MotionCmd_MoveLine(line, prev, p, speed, pieceF)) != 0)
                return PassOn(r, "Cmd_MoveLine");
            prev = p;
        }
        last = prev;
    } else {
        if ((r = MotionCmd_MoveLine(line, st.controllerPosition, machineTarget, speed, F)) != 0)
            return PassOn(r, "Cmd_MoveLine");
        last = machineTarget;
    }
    SetPositions(last, machineTarget, work);
    st.moveCount++;
    // When the count reaches 1, the pending line is flushed at once instead of being left for a
    // later command to flush.
    if (st.moveCount == 1 && (r = FlushPendingLine(true)) != 0)
        return PassOn(r, "Cmd_MoveLine");
    return 0;
}

int LineExecCls::Cmd_Home_Set(int line, int home, const Position9& words)
{
    (void)line;
    ModalStateCls& modal = owner->state.modal;
    // Any other home number is ignored and reported as success.
    if (home != 1 && home != 2)
        return 0;
    Position9& stored = home == 1 ? modal.home1 : modal.home2;
    if (words.IsAnySet()) {
        // Homes are stored in millimetres like the machine position, which the other branch copies
        // directly, so the words are converted before they are merged.
        Position9 mm = words;
        ToMillimetres(mm, modal.units);
        Position9 p = stored;
        p.MergeSet(mm);
        stored = p;
    } else {
        stored = owner->state.machinePosition;
    }
    return 0;
}

int LineExecCls::Cmd_Home_GoTo(int line, int home, const Position9& words, uint8_t machine)
{
    ProgramStateCls& st = owner->state;
    const Position9& homePos = home == 1 ? st.modal.home1 : st.modal.home2;
    int r;
    Position9 target;
    // Without words the move goes straight to the home position. With words it first goes to the
    // point they give, and then only the axes named there go home; the others stay unset and hold
    // their place.
    if (!words.IsAnySet()) {
        target = homePos;
    } else {
        if ((r = Cmd_MoveRapid(line, -1, words, kNaN, kNaN, machine)) != 0)
            return PassOn(r, "Cmd_Home_GoTo");
        target.SetUnset();
        for (int i = 0; i < 9; ++i)
            if (Position9::IsSetValue(words.GetAxis(i)))
                target.AxisRef(i) = homePos.GetAxis(i);
    }
    // The homes are in millimetres but ResolveTarget expects program units, so the values are
    // converted back first. Machine coordinates and the two 0 overrides make the target absolute
    // even while the program is in incremental mode.
    ToProgramUnits(target, st.modal.units);
    Position9 machineTarget, work;
    if ((r = ResolveTarget(target, kNaN, kNaN, &machineTarget, &work, true, 0, 0)) != 0)
        return PassOn(r, "Cmd_Home_GoTo");

    if ((r = EmitTraverse(line, machineTarget)) != 0)
        return PassOn(r, "Cmd_Home_GoTo");
    // No warp is applied on the way home, so the controller and machine positions are the same.
    SetPositions(machineTarget, machineTarget, work);
    st.moveCount++;
    return 0;
}

int LineExecCls::Cmd_MoveProbe(int line, int code, const Position9& words, int probeType, int probeValue,
                               uint8_t machine, double F)
{
    InterpCls& I = *owner;
    ProgramStateCls& st = I.state;
    if (code >= 0)
        st.modal.motion = code;
    if (st.modal.feedMode == 1 && !std::isfinite(F))
        return I.LogError(1, "Cmd_MoveProbe", true, "Inverse time move without %s word is not valid", "F");

    Position9 machineTarget, work;
    int r;
    // For type 1 the words give only a direction. Resolving an empty set yields the current
    // position, and each nonzero word then moves its axis 100000 that way: -5 on Z aims 100000
    // below the present Z, while a word of 0 adds nothing.
    if (probeType == 1) {
        Position9 none;
        none.SetUnset();
        if ((r = ResolveTarget(none, kNaN, kNaN, &machineTarget, &work, machine != 0)) != 0)
            return PassOn(r, "Cmd_MoveProbe");
        for (int i = 0; i < 9; ++i) {
            const double w = words.GetAxis(i);
            if (Position9::IsSetValue(w) && w != 0)
                machineTarget.AxisRef(i) = machineTarget.GetAxis(i) + (w > 0 ? 100000.0 : -100000.0);
        }
    } else if ((r = ResolveTarget(words, kNaN, kNaN, &machineTarget, &work, machine != 0)) != 0) {
        return PassOn(r, "Cmd_MoveProbe");
    }

    // Sent ahead of the move, so that the probe mode and value are in place when the motion
    // arrives.
    MotionCmd::Data probe;
    probe.type = MotionCmd::Probe;
    probe.probe.probeMode = probeType;
    probe.probe.probeValue = probeValue;
    if ((r = MotionCmd_Process(&probe)) != 0)
        return PassOn(r, "Cmd_MoveProbe");

    // A type 1 target is only a far point in the right direction, so warp is not applied to it.
    const Position9 target = (probeType != 1 && WarpActive()) ? ApplyWarp(machineTarget) : machineTarget;
    MotionCmd::Data rec;
    rec.type = MotionCmd::MoveLine;
    rec.lineIndex = line;
    rec.move.speedZero = 1;
    rec.move.probe = probeType;
    rec.move.ignoreLimits = 3;
    rec.probing = (probeType >= 1 && probeType <= 5) ? 1 : 0;
    rec.move.positionStart = st.controllerPosition;
    rec.move.position = target;
    CalcMoveGeometry(&rec);
    if ((r = MotionCmd_MoveLineSetSpeed(&rec, F)) != 0)
        return PassOn(r, "Cmd_MoveProbe");
    // EmitRecord is called directly here, so a line still pending must go out first or the probe
    // move would overtake it.
    if ((r = FlushPendingLine(false)) != 0 || (r = EmitRecord(&rec)) != 0)
        return PassOn(r, "Cmd_MoveProbe");

    // The probe marker of the tool path: 25 units out along the move, and back.
    if (I.runRangeOutput && I.HasPathCallback()) {
        // The line of the outermost frame is reported, so inside a subroutine the marker belongs
        // to the calling line of the main program.
        const int frameLine = st.frames[0].frameLine;
        Position9 marker = st.machinePosition;
        for (int i = 0; i < 9; ++i) {
            const double d = rec.move.segment.delta.GetAxis(i);
            if (d != 0 && d == d)
                marker.AxisRef(i) = marker.GetAxis(i) + (d > 0 ? 25.0 : -25.0);
        }
        // A result of 0 from the callback ends the command with code 2.
        if (I.CallPathCallback(frameLine, &marker, 6) == 0 ||
            I.CallPathCallback(frameLine, &st.machinePosition, 6) == 0)
            return PassOn(2, "Cmd_MoveProbe");
    }

    MotionCmd::Data sync;
    sync.type = MotionCmd::Synchronize;
    sync.lineIndex = line;
    if ((r = MotionCmd_Process(&sync)) != 0) {
        // The code is passed on under two names, so the report shows that the synchronisation
        // failed and not the move itself.
        PassOn(r, "Cmd_StopAndSync");
        return PassOn(r, "Cmd_MoveProbe");
    }
    // SetPositions is not called: the target is only where the move would end without contact, so
    // it can't be taken as the position reached.
    st.moveCount++;
    return 0;
}

int LineExecCls::Cmd_MoveSynch(int line, int code, const Position9& words, double pitch, uint8_t reverse,
                               uint8_t machine)
{
    InterpCls& I = *owner;
    ProgramStateCls& st = I.state;
    if (code >= 0)
        st.modal.motion = code;
    if (!std::isfinite(pitch))
        return I.LogError(1, "Cmd_MoveSynch", true, "Synchronized move without pitch value is not valid");

    Position9 machineTarget, work;
    int r = ResolveTarget(words, kNaN, kNaN, &machineTarget, &work, machine != 0);
    if (r != 0)
        return PassOn(r, "Cmd_MoveSynch");
    const Position9 target = WarpActive() ? ApplyWarp(machineTarget) : machineTarget;

    MotionCmd::Data rec;
    rec.type = MotionCmd::MoveLine;
    rec.lineIndex = line;
    rec.move.positionStart = st.controllerPosition;
    rec.move.position = target;
    CalcMoveGeometry(&rec);
    // The feed value is the pitch in millimetres per spindle turn, whatever the program units.
    rec.move.feedValue = I.ToMillimetres(pitch);
    double spindle = I.GetSpindleSpeed();
    if (!reverse) {
        rec.move.feedMode = 3;
        spindle = std::fabs(spindle);
    } else {
        rec.move.feedMode = 4;
    }
    // Turns per minute times millimetres per turn, over 60: 600 rpm with pitch 1.5 gives 15 mm/s.
    // The reverse mode keeps the sign of the spindle speed, the other uses its absolute value.
    rec.move.speed = spindle * rec.move.feedValue / 60.0;
    // As in Cmd_MoveProbe, the pending line goes first to keep the order.
    if ((r = FlushPendingLine(false)) != 0 || (r = EmitRecord(&rec)) != 0)
        return PassOn(r, "Cmd_MoveSynch");

    if (I.runRangeOutput && I.HasPathCallback()) {
        if (I.CallPathCallback(line, &target, 5) == 0)
            return PassOn(2, "Cmd_MoveSynch");
        if (reverse && I.CallPathCallback(line, &st.machinePosition, 5) == 0)
            return PassOn(2, "Cmd_MoveSynch");
    }
    // The reverse form ends where it began, so its stored positions stay as they are; the path
    // output above likewise returns to the start.
    if (!reverse)
        SetPositions(target, machineTarget, work);
    st.moveCount++;
    return 0;
}

int LineExecCls::Cmd_Dwell(int line, double seconds, uint8_t flag)
{
    MotionCmd::Data rec;
    rec.type = MotionCmd::Delay;
    rec.lineIndex = line;
    rec.delay.seconds = seconds;
    rec.delay.sync = flag;
    const int r = MotionCmd_Process(&rec);
    return r != 0 ? PassOn(r, "Cmd_Dwell") : 0;
}

int LineExecCls::Cmd_Set_MachinePosition(int line, const Position9& words)
{
    Position9 mm = words;
    ToMillimetres(mm, owner->state.modal.units);
    MotionCmd::Data rec;
    rec.type = MotionCmd::SetPosition;
    rec.lineIndex = line;
    // Bit i marks axis i as given: words on axes 0 and 2 make 1 + 4 = 5. The mask is what tells a
    // word of 0 from a missing one, since both leave 0 in values.
    rec.setPosition.axisMask = 0;
    rec.setPosition.values.SetZero();
    for (int i = 0; i < 9; ++i) {
        if (Position9::IsSetValue(mm.GetAxis(i))) {
            rec.setPosition.axisMask |= (1 << i);
            rec.setPosition.values.AxisRef(i) = mm.GetAxis(i);
        }
    }
    // Only the record is sent; the interpreter's own positions are not changed here.
    const int r = MotionCmd_Process(&rec);
    return r != 0 ? PassOn(r, "Cmd_Set_MachinePosition") : 0;
}

} // namespace Interpreter

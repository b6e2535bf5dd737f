// Arcs, helices and circles: G2/G3 by centre words or radius, with full
// turns, sent as one arc record or, when the arc cannot stay a circle on the
// machine (transformation, warp, unequal scaling, or the arc interpolation
// setting), as a chain of feed lines; G12/G13 full circles and circular
// pockets built from such arcs.
//
// The arc's geometry is worked out in work coordinates (millimetres), or in
// machine coordinates for a G53 arc. A record's centre, start and end are
// then machine coordinates; a cut arc converts every point it steps through.

#include <algorithm>
#include <cmath>

#include "interp/ArcSegmenter.h"
#include "interp/Interp.h"
#include "interp/LineExec.h"
#include "interp/MoveModeGuard.h"
#include "settings/SettingsStruct.h"

namespace Interpreter
{

namespace
{
// Marks a word as not given. IsSet recognises it by testing for NaN, so the two have to change
// together.
constexpr double kNaN = Position9::kUnset;
constexpr double kTwoPi = 2.0 * M_PI;
const char* const kArcName = "Cmd_MoveArc";
const char* const kCircleName = "Cmd_MoveCircle";

bool IsSet(double v)
{
    // Infinity counts as set here, so a caller that needs a usable number must also test
    // std::isfinite, as the R check in MoveArcImpl does.
    return !std::isnan(v);
}

// The signed sweep from start angle a0 to the end angle a1 of an arc with
// `turns` passes (0 counts as 1, negative reverses the direction). a1 comes
// back as the end angle without the extra turns.
double Sweep(double a0, double* a1, bool clockwise, int turns)
{
    // Widened to long long so that negating the lowest int cannot overflow. After the flip, the
    // sign of n alone gives the direction: a clockwise arc with negative turns runs
    // counter-clockwise.
    long long n = turns == 0 ? 1 : turns;
    if (clockwise)
        n = -n;
    double extra = 0;
    // The end angle is moved until it lies strictly beyond the start in the direction of travel.
    // Equal angles therefore become a whole turn, which is how a full circle arises. For example,
    // a0 = 0 and a1 = pi/2 clockwise gives a1 = -3pi/2 and a sweep of -3pi/2; with turns = 2,
    // extra adds another -2pi, for -7pi/2 in total.
    if (n < 0) {
        // At most two steps: both angles come from atan2.
        for (int i = 0; i < 4 && !(a0 > *a1 + 1e-12); ++i)
            *a1 -= kTwoPi;
        if (n < -1)
            extra = static_cast<double>(n + 1) * kTwoPi;
    } else {
        for (int i = 0; i < 4 && !(*a1 > a0 + 1e-12); ++i)
            *a1 += kTwoPi;
        if (n >= 2)
            extra = static_cast<double>(n - 1) * kTwoPi;
    }
    return *a1 - a0 + extra;
}
} // namespace

int LineExecCls::Cmd_MoveArc(int line, int code, const Position9& words, double polarAngle, double polarRadius,
                             uint8_t clockwise, const Vector3& centreWords, double R, int turns, uint8_t machine,
                             double F)
{
    // A programmed arc allows the opening rapid to zero, whereas Cmd_MoveCircle calls MoveArcImpl
    // directly with that switched off.
    return MoveArcImpl(line, code, words, polarAngle, polarRadius, clockwise, centreWords, R, turns, machine, F,
                       true);
}

int LineExecCls::MoveArcImpl(int line, int code, const Position9& words, double polarAngle, double polarRadius,
                             uint8_t clockwise, const Vector3& centreWords, double R, int turns, uint8_t machine,
                             double F, bool firstMoveRapid)
{
    InterpCls& I = *owner;
    ProgramStateCls& st = I.state;
    ModalStateCls& m = st.modal;

    // This comes before the modal change, so an arc refused here leaves m.motion as it was. Arcs
    // refused by the later checks have already changed it.
    if (m.feedMode == 1 && !std::isfinite(F))
        return I.LogError(1, kArcName, true, "Inverse time move without %s word is not valid", "F");
    // A negative code leaves the modal motion alone. Cmd_MoveCircle uses this so that its arcs do
    // not overwrite the 120 or 130 it has set.
    if (code >= 0)
        m.motion = code;

    // a0 and a1 are the two axes the circle lies in and a2 is the normal, along which a helix
    // rises. The geometry below is written in these indexes and so serves whichever plane is
    // active.
    int a0 = 0, a1 = 1, a2 = 2;
    PlaneAxisIndexes(m.plane, &a0, &a1, &a2);
    static const char* const kLetters[3] = {"I", "J", "K"};
    static const char* const kAxisNames[3] = {"X", "Y", "Z"};

    // ---- word checks (before any motion)
    const bool hasR = IsSet(R);
    const bool hasCentre = IsSet(centreWords.comp[0]) || IsSet(centreWords.comp[1]) || IsSet(centreWords.comp[2]);
    if (hasR && hasCentre)
        return I.LogError(1, kArcName, true, "Arc with IJK and R at same time is not valid");
    if (!hasR && !hasCentre)
        return I.LogError(1, kArcName, true, "Arc without IJK or R is not valid");
    Vector3 centreIn = centreWords;
    if (hasR) {
        // With R, some end word is required: if the end equals the start, infinitely many circles
        // of that radius fit and no centre can be chosen.
        if (!IsSet(words.GetAxis(a0)) && !IsSet(words.GetAxis(a1)) && !IsSet(polarAngle) && !IsSet(polarRadius))
            return I.LogError(1, kArcName, true, "Arc with R and without words %s or %s is not valid in %s plane",
                              kAxisNames[a0], kAxisNames[a1], PlaneName(m.plane));
        // An infinite R passes IsSet and would spoil the centre calculation, so it is stopped
        // here.
        if (!std::isfinite(R))
            return I.LogError(1, kArcName, true, "Arc radius is too small to reach end position");
    } else {
        if (IsSet(centreWords.comp[a2]))
            return I.LogError(1, kArcName, true, "Arc with %s word is invalid in %s plane", kLetters[a2],
                              PlaneName(m.plane));
        // In incremental centre mode a missing word means offset 0, so the centre shares the
        // start's coordinate on that axis. In absolute mode there is no such natural default and
        // the word is required.
        for (int a : {a0, a1}) {
            if (IsSet(centreWords.comp[a]))
                continue;
            if (m.arcCentreMode != 1)
                return I.LogError(1, kArcName, true, "Arc without %s is not valid in absolute mode", kLetters[a]);
            centreIn.comp[a] = 0.0;
        }
    }

    // ---- an arc that opens a program starts from a defined point where the
    // start position is not the machine's (preview and exports)
    int r;
    // Zeroes just the axes named in words.axis. This has to happen before the start position S is
    // read below, so that the arc begins where the rapid ended.
    if (firstMoveRapid && st.moveCount == 0 && !st.manualInput && !I.tables.followMachine) {
        Position9 zero;
        zero.SetUnset();
        for (int i = 0; i < 9; ++i)
            if (IsSet(words.axis[i]))
                zero.axis[i] = 0.0;
        if (zero.IsAnySet() && (r = Cmd_MoveRapid(line, -1, zero, kNaN, kNaN, machine)) != 0)
            return PassOn(r, kArcName);
    }

    // ---- linearise decision
    double scale[3];
    // An unset scale factor counts as 1, which keeps NaN out of the comparison below. That
    // comparison takes only the two plane axes, because scaling along the normal stretches the
    // rise and leaves the circle round.
    for (int i = 0; i < 3; ++i)
        scale[i] = IsSet(m.scaleFactors.comp[i]) ? m.scaleFactors.comp[i] : 1.0;
    bool linearise = gSettings.arcInterpolation != 0;
    if (!machine && ((m.transEnabled == 1 && I.transform.IsTransformed()) ||
                     (m.warpEnabled == 1 && I.transform.HasWarp())))
        linearise = true;
    if (std::fabs(scale[a0] - scale[a1]) >= 1e-13)
        linearise = true;

    // ---- start and end in the frame of the geometry
    Position9 machineTarget, workTarget;
    if ((r = ResolveTarget(words, polarAngle, polarRadius, &machineTarget, &workTarget, machine != 0)) != 0)
        return PassOn(r, kArcName);
    // S is a copy on purpose: SetPositions moves the state's positions on while a cut arc is being
    // sent, but the geometry must keep the original start.
    const Position9 S = machine ? st.machinePosition : st.workPosition;
    const Position9 E = machine ? machineTarget : workTarget;
    const double s0 = S.GetAxis(a0), s1 = S.GetAxis(a1);
    const double e0 = E.GetAxis(a0), e1 = E.GetAxis(a1);

    // ---- centre
    double c0 = 0, c1 = 0;
    if (hasR) {
        if (std::fabs(e0 - s0) <= 1e-13 && std::fabs(e1 - s1) <= 1e-13)
            return I.LogError(1, kArcName, true, "Arc with same start and end position is not valid");
        // R is in program units while the positions are in millimetres, so it is converted before
        // being compared with h, half the distance from start to end.
        const double radius = I.ToMillimetres(R);
        const double h = std::hypot(e0 - s0, e1 - s1) / 2.0;
        if (h - std::fabs(radius) > 1e-4)
            return I.LogError(1, kArcName, true, "Arc radius is too small to reach end position");
        // The ratio h / radius feeds asin, which is undefined above 1. The tolerance above lets h
        // exceed the radius slightly, so q is clamped and the centre then falls on the middle of
        // the chord. A zero radius takes 1.0 to avoid dividing by zero.
        double q = std::fabs(radius) > 0 ? h / std::fabs(radius) : 1.0;
        if (q > 0.999999999999)
            q = 1.0;
        const bool ccw = !clockwise;
        double dir = std::atan2(e1 - s1, e0 - s0);
        // The centre lies at right angles to the chord, and the sign of R picks the side: positive
        // gives the short arc, negative the long one. Going counter-clockwise from (0,0) to (10,0)
        // with R = 10, h = 5, q = 0.5 and d = 8.66, so the centre is (5, 8.66) and the sweep 60
        // degrees. With R = -10 the centre is (5, -8.66) and the sweep 300 degrees.
        dir += ((ccw && radius < 0) || (!ccw && radius > 0)) ? -M_PI / 2 : M_PI / 2;
        const double d = std::cos(std::asin(q)) * std::fabs(radius);
        c0 = (s0 + e0) / 2.0 + d * std::cos(dir);
        c1 = (s1 + e1) / 2.0 + d * std::sin(dir);
    } else {
        // The centre goes through ResolveTarget like an end position, so it ends up in the same
        // frame as S and E. The last argument passes the arc centre mode explicitly, since it is a
        // separate setting from the one for end positions.
        Position9 cw;
        cw.SetUnset();
        cw.axis[a0] = centreIn.comp[a0];
        cw.axis[a1] = centreIn.comp[a1];
        Position9 machineCentre, workCentre;
        if ((r = ResolveTarget(cw, kNaN, kNaN, &machineCentre, &workCentre, machine != 0,
                               m.arcCentreMode == 1 ? 1 : 0)) != 0)
            return PassOn(r, kArcName);
        const Position9& c = machine ? machineCentre : workCentre;
        c0 = c.GetAxis(a0);
        c1 = c.GetAxis(a1);
    }
    // Needed before the radius checks, because comparisons with NaN are false and a bad coordinate
    // would pass them all.
    if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(s0) || !std::isfinite(s1) ||
        !std::isfinite(e0) || !std::isfinite(e1))
        return I.LogError(1, kArcName, true, "Arc with zero radius is invalid");

    // ---- radius check
    const double r1 = std::hypot(s0 - c0, s1 - c1);
    const double r2 = std::hypot(e0 - c0, e1 - c1);
    const double dr = std::fabs(r1 - r2);
    // A mismatch must exceed both the relative and the small absolute limit to be refused, unless
    // it is above the large absolute limit. Radii of 10 and 10.2 differ by about 2 percent of the
    // end radius and pass; 10 and 10.5 differ by 4.8 percent and fail. Tiny arcs are spared by the
    // absolute limit: a difference of 0.02 at radius 0.5 is 4 percent but passes.
    if (dr > 2.8284271247461903 || (dr / r2 > 0.028284271247461905 && dr > 0.028284271247461905))
        return I.LogError(1, kArcName, true, "Arc radius to end point and arc radius to start point are different");
    if (r1 < 1e-4 || r2 < 1e-4)
        return I.LogError(1, kArcName, true, "Arc with zero radius is invalid");

    // The centre as a position of the frame (the normal axis at the start's).
    Position9 centre = S;
    centre.axis[a0] = c0;
    centre.axis[a1] = c1;

    if (linearise) {
        double endAngle = std::atan2(e1 - c1, e0 - c0);
        const double sweep = Sweep(std::atan2(s1 - c1, s0 - c0), &endAngle, clockwise != 0, turns);
        Vector3 axis(0, 0, 0);
        axis.comp[a2] = 1.0;
        Vector3 rise(0, 0, 0);
        rise.comp[a2] = E.GetAxis(a2) - S.GetAxis(a2);
        // The arc interpolation of the machine follows the curve tolerance;
        // previews and exports step at the display resolution. The stepper
        // holds both at its smallest tolerance and its most steps.
        double tolerance = owner == &gInterpreter ? gSettings.curveTolerance : gSettings.displayResolution;
        // Written as a negated comparison so that a NaN tolerance is also replaced by the minimum.
        if (!(tolerance >= kArcMinTolerance))
            tolerance = kArcMinTolerance;
        ArcSegmenter seg;
        const int n = seg.Setup(S, E, centre, sweep, r1, tolerance, rise, axis);
        // When the stepper yields no pieces, the arc becomes a single feed line to the same
        // target, built from the original words and the undivided F.
        if (n < 1) {
            if ((r = Cmd_MoveLine(line, -1, words, polarAngle, polarRadius, machine, kNaN, F)) != 0)
                return PassOn(r, kArcName);
            return 0;
        }
        // An inverse-time F states how often the whole move fits into a unit of time. Each of n
        // pieces gets 1/n of that time, so F grows by n: F = 2 over 10 pieces sends 20 with each.
        // An unset F is passed on unchanged.
        const double pieceF = std::isfinite(F) ? F * n : F;
        const bool warp = WarpActive();
        for (int step = 0; step <= n; ++step) {
            Position9 p;
            const bool last = seg.Next(p) != 0;
            Position9 mp, wp;
            // The last piece takes the resolved target itself, so stepping errors and a small
            // difference between the two radii do not shift the end point.
            if (last) {
                mp = machineTarget;
                wp = workTarget;
            } else if (machine) {
                mp = p;
                if ((r = I.ToWork(mp, &wp)) != 0)
                    return PassOn(r, kArcName);
            } else {
                wp = p;
                if ((r = I.ToMachine(wp, &mp)) != 0)
                    return PassOn(r, kArcName);
            }
            // Warp changes just the position sent to the controller. The machine position is
            // stored without it, so that the correction does not leak into later moves.
            const Position9 cp = warp ? ApplyWarp(mp) : mp;
            if ((r = MotionCmd_MoveLine(line, st.controllerPosition, cp, kNaN, pieceF)) != 0)
                return PassOn(r, kArcName);
            // Updated after each piece, because the next one starts from st.controllerPosition. If
            // a later piece fails, the state stands at the last piece sent.
            SetPositions(cp, mp, wp);
            st.moveCount++;
            if (last)
                break;
        }
        return 0;
    }

    // ---- one arc record in machine coordinates
    Position9 machineCentre = centre;
    if (!machine && (r = I.ToMachine(centre, &machineCentre)) != 0)
        return PassOn(r, kArcName);
    const Position9& ms = st.machinePosition;
    const double mc0 = machineCentre.GetAxis(a0), mc1 = machineCentre.GetAxis(a1);
    // The angles and the radius are measured again in machine coordinates, since equal scaling of
    // both axes keeps the circle round but can change its size.
    const double startAngle = std::atan2(ms.GetAxis(a1) - mc1, ms.GetAxis(a0) - mc0);
    double endAngle = std::atan2(machineTarget.GetAxis(a1) - mc1, machineTarget.GetAxis(a0) - mc0);
    const double sweep = Sweep(startAngle, &endAngle, clockwise != 0, turns);
    const double radius = std::hypot(ms.GetAxis(a0) - mc0, ms.GetAxis(a1) - mc1);
    const double rise = machineTarget.GetAxis(a2) - ms.GetAxis(a2);

    MotionCmd::Data rec;
    rec.type = MotionCmd::MoveArc;
    rec.lineIndex = line;
    rec.move.probe = 0;
    rec.move.ignoreLimits = 0;
    rec.move.speedZero = 0;
    rec.move.positionStart = ms;
    rec.move.position = machineTarget;
    rec.move.plane = -m.plane;
    rec.move.radius = radius;
    // The length of a helix is that of its unrolled path: radius 10, one full turn and a rise of 5
    // give hypot(62.83, 5) = 63.03.
    rec.move.arcLength = std::hypot(radius * std::fabs(sweep), rise);
    Vector3 normal(0, 0, 0);
    normal.comp[a2] = 1.0;
    Vector3 helix(0, 0, 0);
    helix.comp[a2] = rise;
    rec.move.normal = normal;
    rec.move.helix = helix;
    Vector3 c(0, 0, 0);
    c.comp[a0] = mc0;
    c.comp[a1] = mc1;
    c.comp[a2] = ms.GetAxis(a2);
    rec.move.center = c;
    // With several turns, angle holds the complete sweep while angleEnd leaves out the extra
    // turns, so angleEnd - angleStart is not the sweep. The helix vector likewise holds the rise
    // of the entire arc, not of one turn.
    rec.move.angle = sweep;
    rec.move.angleStart = startAngle;
    rec.move.angleEnd = endAngle;
    CalcMoveGeometry(&rec);
    if ((r = MotionCmd_MoveLineSetSpeed(&rec, F)) != 0)
        return PassOn(r, kArcName);
    if ((r = MotionCmd_Process(&rec)) != 0)
        return PassOn(r, kArcName);
    // Reached only when the record has been processed without error, so a failed arc leaves the
    // positions and the move count at its start.
    SetPositions(machineTarget, machineTarget, workTarget);
    st.moveCount++;
    return 0;
}

// ---------------------------------------------------------------- circles

int LineExecCls::Cmd_MoveCircle(int line, uint8_t clockwise, double I_, double J_, double P, double Q,
                                uint8_t leadIn, uint8_t machine)
{
    // Cuts a circle about the current position, with (I, J) as the vector from the centre to a
    // point on it. P and Q turn it into a pocket: Q is the radius of the first ring and P the
    // growth per ring. The moves go through Cmd_MoveLine and MoveArcImpl, and the path ends back
    // at the centre.
    InterpCls& I = *owner;
    ProgramStateCls& st = I.state;
    ModalStateCls& m = st.modal;
    const char* const gName = clockwise ? "G12" : "G13";
    m.motion = clockwise ? 120 : 130;

    // The moves below are sent without an F, which inverse time mode would refuse.
    if (m.feedMode != 0)
        return I.LogError(1, kCircleName, true, "Feed mode %s in not valid with %s", FeedModeName(m.feedMode), gName);
    if (m.plane != 0)
        return I.LogError(1, kCircleName, true, "Circle is invalid in %s plane", PlaneName(m.plane));
    if (m.toolComp != 0)
        return I.LogError(1, kCircleName, true, "Circle is invalid with tool compensation");
    const double ci = std::isfinite(I_) ? I_ : 0.0;
    const double cj = std::isfinite(J_) ? J_ : 0.0;
    // Also protects the divisions by full further down, which would otherwise divide by zero.
    if (ci == 0.0 && cj == 0.0)
        return I.LogError(1, kCircleName, true, "Circle with zero value %s is invalid", "I, J");
    const char* const zeroMsg = "Circle with zero value %s is invalid";
    const char* const negMsg = "Spiral pocket with negative value %s is invalid";
    const bool hasP = IsSet(P), hasQ = IsSet(Q);
    if (hasP && P == 0.0)
        return I.LogError(1, kCircleName, true, zeroMsg, "P");
    if (hasP && P < 0.0)
        return I.LogError(1, kCircleName, true, negMsg, "P");
    if (hasP && !hasQ)
        return I.LogError(1, kCircleName, true, zeroMsg, "Q");
    if (hasQ && Q < 0.0)
        return I.LogError(1, kCircleName, true, negMsg, "Q");
    if (hasQ && !hasP)
        return I.LogError(1, kCircleName, true, zeroMsg, "P");
    if ((hasP && !std::isfinite(P)) || (hasQ && !std::isfinite(Q)))
        return I.LogError(1, kCircleName, true, zeroMsg, !std::isfinite(P) ? "P" : "Q");
    const bool pocket = hasP;

    // Centre: the current position in program units.
    Position9 here = machine ? st.machinePosition : st.workPosition;
    // Positions are kept in millimetres, but the moves below take their words in program units, as
    // I, J, P and Q are.
    const double cx = I.ToProgramUnits(here.x), cy = I.ToProgramUnits(here.y);
    const double full = std::hypot(ci, cj);
    // q is the current ring's radius and u its share of the full radius, capped at 1 so that the
    // last ring lands on the programmed circle. With I = 10, J = 0, P = 3 and Q = 4 the rings are
    // at 4, 7 and 10. Q = 0 starts with a ring of radius P.
    double q = pocket ? (Q == 0.0 ? P : Q) : 0.0;
    double u = pocket ? std::min(q / full, 1.0) : 1.0;
    double v = u * ci, w = u * cj;

    MoveModeGuard guard(m);
    const bool incrementalCentre = m.arcCentreMode == 1;
    int r;
    // Incremental centre words count from the start of the arc, so both helpers must record where
    // their move ended.
    double atX = cx, atY = cy;   // where the last move ended
    auto lineTo = [&](double x, double y) {
        Position9 t;
        t.SetUnset();
        t.x = x;
        t.y = y;
        const int rc = Cmd_MoveLine(line, -1, t, kNaN, kNaN, machine, kNaN, kNaN);
        atX = x;
        atY = y;
        return rc;
    };
    auto arcTo = [&](double x, double y, double ox, double oy) {
        Position9 t;
        t.SetUnset();
        t.x = x;
        t.y = y;
        // The third word stays unset because MoveArcImpl refuses a centre word along the plane's
        // normal.
        Vector3 cw = incrementalCentre ? Vector3(ox - atX, oy - atY, kNaN) : Vector3(ox, oy, kNaN);
        // The opening rapid is off: it would move the start to zero after the centre offset had
        // been worked out from atX and atY.
        const int rc = MoveArcImpl(line, -1, t, kNaN, kNaN, clockwise, cw, kNaN, 1, machine, kNaN, false);
        atX = x;
        atY = y;
        return rc;
    };

    // Most rings of a pocket: the step-over is checked above, this only
    // bounds a step-over that rounds to nothing against the radius.
    constexpr int kMaxRings = 1000000;
    if (!leadIn) {
        for (int ring = 0; ring < kMaxRings; ++ring) {
            if ((r = lineTo(cx + v, cy + w)) != 0)
                return PassOn(r, kCircleName);
            // The end point equals the start point, which Sweep turns into one whole turn.
            if ((r = arcTo(cx + v, cy + w, cx, cy)) != 0)
                return PassOn(r, kCircleName);
            if (u >= 1.0 || !pocket)
                break;
            q += P;
            u = std::min(q / full, 1.0);
            v = u * ci;
            w = u * cj;
        }
        if ((r = lineTo(cx, cy)) != 0)
            return PassOn(r, kCircleName);
        return 0;
    }

    // Lead-in is a half circle from the centre out to the first ring, about the midpoint between
    // them, so no straight move is needed.
    if ((r = arcTo(cx + v, cy + w, cx + v / 2, cy + w / 2)) != 0)
        return PassOn(r, kCircleName);
    for (int ring = 0; ring < kMaxRings; ++ring) {
        double f = 1.0;
        if (pocket) {
            q += P;
            f = std::min(q / full, 1.0);
        }
        // The spiral grows by di, dj per turn, half of it in each half circle, and the arc centres
        // are shifted by a quarter so that both ends have equal radius. Going from 4 to 7 along X,
        // the first half runs from +4 to -5.5 about -0.75 (radius 4.75), the second from -5.5 to
        // +7 about +0.75 (radius 6.25). Without a pocket di and dj are 0, and the two halves form
        // the plain circle.
        const double di = f * ci - v, dj = f * cj - w;
        if ((r = arcTo(cx - v - di / 2, cy - w - dj / 2, cx - di / 4, cy - dj / 4)) != 0)
            return PassOn(r, kCircleName);
        if ((r = arcTo(cx + v + di, cy + w + dj, cx + di / 4, cy + dj / 4)) != 0)
            return PassOn(r, kCircleName);
        v += di;
        w += dj;
        if (!pocket || f >= 1.0)
            break;
    }
    // The spiral touches the full radius just at its end, so a pocket needs one more complete
    // circle to finish the wall.
    if (pocket && (r = arcTo(cx + v, cy + w, cx, cy)) != 0)
        return PassOn(r, kCircleName);
    // Leaves the wall on a half circle that mirrors the lead-in and ends at the centre.
    if ((r = arcTo(cx, cy, cx + v / 2, cy + w / 2)) != 0)
        return PassOn(r, kCircleName);
    return 0;
}

} // namespace Interpreter

// Canned cycles (G73, G81, G82, G83, G85 .. G89) and the helical spiral
// pocket (G12.1/G13.1), made of ordinary traverses, feed lines, arcs, dwells
// and spindle commands. The cycle's moves go to absolute targets in program
// units: the distance mode of the program is read for the words and held
// absolute while the moves go out.

#include <algorithm>
#include <cmath>

#include "interp/Interp.h"
#include "interp/InterpState.h"
#include "interp/LineExec.h"
#include "interp/MoveModeGuard.h"

namespace Interpreter
{

namespace
{
constexpr double kNaN = Position9::kUnset;
const char* const kDrillName = "Cmd_CycleDrilling";
const char* const kPocketName = "Cmd_CycleSpiralPocket";

// Word slots of the cycle state.
enum
{
    kX = 0, kY, kZ, kR, kQ, kP, kL, kD, kE, kH, kI, kJ, kK
};

bool IsSet(double v)
{
    return !std::isnan(v);
}

// Most repetitions, pecks, depth passes and spiral rings of one cycle: far
// beyond any real part, they only keep a tiny step or a huge count from
// running without end.
constexpr long long kMaxRepeats = 100000;

// The moves of one cycle call: the current position in program units and
// the traverse and feed steps along Z.
struct CycleMoves
{
    LineExecCls& exec;
    InterpCls& I;
    int line;
    uint8_t machine;
    double x = 0, y = 0, z = 0;

    // The current position: machine coordinates with G53, else program
    // coordinates, in program units.
    void TakePosition()
    {
        const Position9& p = machine ? I.state.machinePosition : I.state.workPosition;
        x = I.ToProgramUnits(p.x);
        y = I.ToProgramUnits(p.y);
        z = I.ToProgramUnits(p.z);
    }

    int Rapid(double tx, double ty, double tz)
    {
        Position9 t;
        t.SetUnset();
        t.x = tx;
        t.y = ty;
        t.z = tz;
        const int r = exec.Cmd_MoveRapid(line, -1, t, kNaN, kNaN, machine);
        if (r == 0) {
            if (IsSet(tx)) x = tx;
            if (IsSet(ty)) y = ty;
            if (IsSet(tz)) z = tz;
        }
        return r;
    }

    // Traverse along Z to level unless already there.
    int LevelRapid(double level)
    {
        if (z == level)
            return 0;
        const int r = Rapid(kNaN, kNaN, level);
        return r != 0 ? exec.PassOn(r, "Cmd_CycleLevelRapid") : 0;
    }

    // Feed along Z to level unless already there.
    int LevelMove(double level)
    {
        if (z == level)
            return 0;
        Position9 t;
        t.SetUnset();
        t.z = level;
        const int r = exec.Cmd_MoveLine(line, -1, t, kNaN, kNaN, machine, kNaN, kNaN);
        if (r != 0)
            return exec.PassOn(r, "Cmd_CycleLevelMove");
        z = level;
        return 0;
    }

    int FeedTo(double tx, double ty)
    {
        Position9 t;
        t.SetUnset();
        t.x = tx;
        t.y = ty;
        const int r = exec.Cmd_MoveLine(line, -1, t, kNaN, kNaN, machine, kNaN, kNaN);
        if (r == 0) {
            x = tx;
            y = ty;
        }
        return r;
    }

    // An arc in the XY plane to (tx, ty) about (ox, oy), one turn.
    int ArcTo(bool clockwise, double tx, double ty, double ox, double oy)
    {
        Position9 t;
        t.SetUnset();
        t.x = tx;
        t.y = ty;
        const Vector3 centre = I.state.modal.arcCentreMode == 1 ? Vector3(ox - x, oy - y, kNaN)
                                                                : Vector3(ox, oy, kNaN);
        const int r =
            exec.MoveArcImpl(line, -1, t, kNaN, kNaN, clockwise ? 1 : 0, centre, kNaN, 1, machine, kNaN, false);
        if (r == 0) {
            x = tx;
            y = ty;
        }
        return r;
    }

    int Dwell(double seconds)
    {
        return IsSet(seconds) ? exec.Cmd_Dwell(line, seconds, 0) : 0;
    }
};

long long RoundedCount(double v)
{
    if (!std::isfinite(v))
        return 1;
    return std::max(1LL, std::min(kMaxRepeats, static_cast<long long>(std::llround(std::min(v, 1e9)))));
}
} // namespace

// ---------------------------------------------------------------- drilling

int LineExecCls::Cmd_CycleDrilling(int line, CycleStateCls& cycle, uint8_t machine)
{
    InterpCls& I = *owner;
    ModalStateCls& m = I.state.modal;
    const double* w = cycle.values;

    if (m.feedMode != 0)
        return I.LogError(1, kDrillName, true, "Feed mode %s in not valid with %s", FeedModeName(m.feedMode), "G81");
    if (m.plane != 0)
        return I.LogError(1, kDrillName, true, "Cycle is invalid in %s plane", PlaneName(m.plane));
    if (!std::isfinite(w[kZ]))
        return I.LogError(1, kDrillName, true, "Cycle is invalid without %s word", "Z");
    if (!std::isfinite(w[kR]))
        return I.LogError(1, kDrillName, true, "Cycle is invalid without %s word", "R");
    // In incremental distance mode Z counts from the R level (and R from the
    // start), so the bottom lies above R exactly when the Z word is above 0.
    if (m.distanceMode == 1 ? w[kZ] > 0.0 : w[kZ] > w[kR])
        return I.LogError(1, kDrillName, true, "Cycle is invalid when %s is less than %s", "R", "Z");

    const int code = cycle.cycleCode;
    m.motion = code;
    const long long repeats = IsSet(w[kL]) ? RoundedCount(w[kL]) : 1;
    const bool incremental = m.distanceMode == 1;
    const bool returnToInitial = m.cycleReturnMode != 0;

    MoveModeGuard guard(m);
    CycleMoves mv{*this, I, line, machine};
    int r;

    // First: R and clearance levels, and up to R when below it.
    mv.TakePosition();
    // The cycle's start level: where its first block found the tool. After
    // a G99 block the tool waits at R, so in incremental mode R must not be
    // taken from there again, or every further hole would go deeper.
    if (!IsSet(cycle.startLevel))
        cycle.startLevel = I.ToMillimetres(mv.z);
    const double startZ = incremental ? I.ToProgramUnits(cycle.startLevel) : mv.z;
    const double rLevel = w[kR] + (incremental ? startZ : 0.0);
    const double clearance = (returnToInitial && rLevel < startZ) ? startZ : rLevel;
    if (mv.z < rLevel && (r = mv.Rapid(kNaN, kNaN, rLevel)) != 0) {
        PassOn(r, "Cmd_CycleFirst");
        return PassOn(r, kDrillName);
    }
    const double bottom = w[kZ] + (incremental ? rLevel : 0.0);
    const double q = IsSet(w[kQ]) ? std::fabs(w[kQ]) : 0.0;

    auto fail = [&](int code) { return PassOn(code, kDrillName); };
    for (long long rep = 0; rep < repeats; ++rep) {
        // Start: over the hole.
        const bool hasX = IsSet(w[kX]), hasY = IsSet(w[kY]);
        if (hasX || hasY) {
            const double tx = hasX ? (incremental ? mv.x + w[kX] : w[kX]) : kNaN;
            const double ty = hasY ? (incremental ? mv.y + w[kY] : w[kY]) : kNaN;
            if ((r = mv.Rapid(tx, ty, kNaN)) != 0) {
                PassOn(r, "Cmd_CycleStart");
                return fail(r);
            }
        }
        if ((r = mv.LevelRapid(rLevel)) != 0)
            return fail(r);

        switch (code) {
        case 730:
        case 830: {
            double depth = rLevel;
            for (long long peck = 0; q > 0 && peck < kMaxRepeats; ++peck) {
                const double next = depth - q;
                if (bottom >= next)
                    break;
                if ((r = mv.LevelMove(next)) != 0)
                    return fail(r);
                if ((r = mv.LevelRapid(code == 730 ? next + q / 10.0 : rLevel)) != 0)
                    return fail(r);
                depth = next;
            }
            if ((r = mv.LevelMove(bottom)) != 0 || (r = mv.Dwell(w[kP])) != 0)
                return fail(r);
            break;
        }
        case 850:
        case 890:
            if ((r = mv.LevelMove(bottom)) != 0 || (r = mv.Dwell(w[kP])) != 0 || (r = mv.LevelMove(rLevel)) != 0)
                return fail(r);
            break;
        case 860:
            if ((r = mv.LevelMove(bottom)) != 0 || (r = mv.Dwell(w[kP])) != 0 || (r = Cmd_Spindle(line, 0)) != 0 ||
                (r = mv.LevelRapid(rLevel)) != 0)
                return fail(r);
            break;
        case 880:
            if ((r = mv.LevelMove(bottom)) != 0 || (r = mv.Dwell(w[kP])) != 0 || (r = Cmd_Spindle(line, 0)) != 0)
                return fail(r);
            break;
        case 810:
            if ((r = mv.LevelMove(bottom)) != 0)
                return fail(r);
            break;
        default:  // 820, 870
            if ((r = mv.LevelMove(bottom)) != 0 || (r = mv.Dwell(w[kP])) != 0)
                return fail(r);
            break;
        }
        if ((r = mv.LevelRapid(clearance)) != 0)
            return fail(r);
    }
    return 0;
}

// ---------------------------------------------------------------- spiral pocket

int LineExecCls::Cmd_CycleSpiralPocket(int line, CycleStateCls& cycle, uint8_t machine)
{
    InterpCls& I = *owner;
    ModalStateCls& m = I.state.modal;
    const double* w = cycle.values;
    const int code = cycle.cycleCode;
    const char* const zeroMsg = "Spiral pocket with zero value %s is invalid";
    const char* const negMsg = "Spiral pocket with negative value %s is invalid";

    if (code != 121 && code != 131)
        return I.LogError(1, kPocketName, true, "Unexpected");
    if (m.feedMode != 0)
        return I.LogError(1, kPocketName, true, "Feed mode %s in not valid with %s", FeedModeName(m.feedMode),
                          code == 121 ? "G12.1" : "G13.1");
    if (m.plane != 0)
        return I.LogError(1, kPocketName, true, "Spiral pocket is invalid in %s plane", PlaneName(m.plane));
    if (m.toolComp != 0)
        return I.LogError(1, kPocketName, true, "Spiral pocket is invalid with tool compensation");
    const double R = w[kR];
    if (!IsSet(R) || R == 0.0)
        return I.LogError(1, kPocketName, true, zeroMsg, "R");
    if (R < 0.0)
        return I.LogError(1, kPocketName, true, negMsg, "R");
    const double D = IsSet(w[kD]) ? w[kD] : 0.0;
    if (D < 0.0)
        return I.LogError(1, kPocketName, true, negMsg, "D");
    if (D > 1.5 * R)
        return I.LogError(1, kPocketName, true, "Spiral pocket value %s is invalid", "D");
    if (!IsSet(w[kP]) || w[kP] == 0.0)
        return I.LogError(1, kPocketName, true, zeroMsg, "P");
    double step = IsSet(w[kI]) ? std::fabs(w[kI]) : 0.4 * D;
    if (!(step > 0.0))
        return I.LogError(1, kPocketName, true, zeroMsg, "I");
    if (!IsSet(w[kK]) || w[kK] == 0.0)
        return I.LogError(1, kPocketName, true, zeroMsg, "K");
    if (!IsSet(w[kE]) || w[kE] == 0.0)
        return I.LogError(1, kPocketName, true, zeroMsg, "E");
    if (w[kE] < 0.0)
        return I.LogError(1, kPocketName, true, negMsg, "E");
    if (!std::isfinite(R) || !std::isfinite(D) || !std::isfinite(w[kP]) || !std::isfinite(step) ||
        !std::isfinite(w[kK]) || !std::isfinite(w[kE]))
        return I.LogError(1, kPocketName, true, "Spiral pocket value %s is invalid", "R, D, P, I, K, E");
    const long long finalCircles = IsSet(w[kH]) ? RoundedCount(w[kH]) : 1;
    const bool clockwise = code == 121;
    const bool incremental = m.distanceMode == 1;
    m.motion = code;

    MoveModeGuard guard(m);
    CycleMoves mv{*this, I, line, machine};
    int r;
    auto fail = [&](int c) { return PassOn(c, kPocketName); };

    // The modal feed, kept in millimetres: the plunges change it.
    const double savedFeed = m.feedPerMinute;
    auto restoreFeed = [&]() {
        if (savedFeed > 0)
            return Cmd_FeedSpeed(line, I.ToProgramUnits(savedFeed));
        m.feedPerMinute = savedFeed;
        return 0;
    };

    // In incremental distance mode X, Y and Z count from where the tool is,
    // as for every other move.
    mv.TakePosition();
    if (IsSet(w[kX]) || IsSet(w[kY])) {
        const double tx = IsSet(w[kX]) && incremental ? mv.x + w[kX] : w[kX];
        const double ty = IsSet(w[kY]) && incremental ? mv.y + w[kY] : w[kY];
        if ((r = mv.Rapid(tx, ty, kNaN)) != 0)
            return fail(r);
        mv.TakePosition();
    }
    const double returnZ = mv.z;
    if (IsSet(w[kZ]) && (r = mv.Rapid(kNaN, kNaN, incremental ? mv.z + w[kZ] : w[kZ])) != 0)
        return fail(r);
    const double startZ = mv.z;
    const double cx = mv.x, cy = mv.y;
    const double depth = std::fabs(w[kP]);
    const double perPass = std::fabs(w[kK]);
    const double rMax = R - D / 2.0;
    const double firstStep = std::min(step, rMax);

    double level = 0.0;
    for (long long pass = 0; pass < kMaxRepeats; ++pass) {
        level -= perPass;
        const bool lastLevel = level <= -depth || pass + 1 == kMaxRepeats;
        if (lastLevel)
            level = -depth;

        // Plunge at the centre at feed E.
        if ((r = Cmd_FeedSpeed(line, w[kE])) != 0 || (r = mv.LevelMove(startZ + level)) != 0 ||
            (r = restoreFeed()) != 0)
            return fail(r);

        // Out along X in growing half circles to the largest radius.
        double a = firstStep;
        if ((r = mv.ArcTo(clockwise, cx + a, cy, cx + a / 2.0, cy)) != 0)
            return fail(r);
        for (long long ring = 0; a < rMax; ++ring) {
            const double next = ring + 1 >= kMaxRepeats ? rMax : std::min(a + step, rMax);
            if ((r = mv.ArcTo(clockwise, cx - a, cy, cx, cy)) != 0)
                return fail(r);
            if ((r = mv.ArcTo(clockwise, cx + next, cy, cx + (next - a) / 2.0, cy)) != 0)
                return fail(r);
            a = next;
        }
        const long long circles = lastLevel ? finalCircles : 1;
        for (long long c = 0; c < circles; ++c)
            if ((r = mv.ArcTo(clockwise, cx + rMax, cy, cx, cy)) != 0)
                return fail(r);
        if ((r = mv.ArcTo(clockwise, cx, cy, cx + rMax / 2.0, cy)) != 0)
            return fail(r);
        if (lastLevel)
            break;
    }
    if ((r = mv.Rapid(kNaN, kNaN, returnZ)) != 0 || (r = restoreFeed()) != 0)
        return fail(r);
    return 0;
}

} // namespace Interpreter

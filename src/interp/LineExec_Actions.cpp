// The actions of one line in their fixed order: each code or word of the
// line becomes one or more command records for ExecCmd. After an action its
// code slot is cleared (and the words it names as used), so that the check
// for leftover codes sees only what nothing used.

#include <cmath>
#include <cstdio>

#include "interp/CodeTables.h"
#include "interp/IntRounding.h"
#include "interp/Interp.h"
#include "interp/LineExec.h"

namespace Interpreter
{

namespace
{
// The mark for a word that was not given. It is a NaN, so a handler can tell a missing word from
// an explicit 0, and it stays unset when it is negated, multiplied or divided.
constexpr double kNaN = Position9::kUnset;

// Reads a word with a default. ClearWords drops just the given flag, so a spent word yields the
// default here even though its old number is still in the slot; read value directly only after
// testing given.
double Or(const WordSlot& s, double d)
{
    return s.given ? s.value : d;
}


// Rounds to an int and raises negatives to 0, so -3 gives 0. Used for the literal data of M64, M65
// and M66.
int ToUInt(double v)
{
    const int i = RoundClampToInt(v);
    return i < 0 ? 0 : i;
}

// The tolerance is far below any usable word value, so 0.001 is not zero. A NaN compares false and
// therefore counts as not zero.
bool IsZero(double v)
{
    return std::fabs(v) < 1e-13;
}

// Takes a string of single letters, so "XYZ" names three slots. A letter for which Slot returns
// null is skipped. The stored numbers stay; later steps see the words as not given.
void ClearWords(BlockCls& b, const char* letters)
{
    for (const char* p = letters; *p != 0; ++p)
        if (WordSlot* s = b.Slot(*p))
            s->given = false;
}

// Runs one action record; a failure joins the error trail under "ExecLine".
int RunRecord(LineExecCls& exec, CommandRecord& c)
{
    // Every record built in this file for ExecCmd goes through here, so a handler's error code
    // reaches the caller with the "ExecLine" entry added and no second message.
    const int res = exec.ExecCmd(c);
    if (res != 0)
        return exec.owner->LogError(res, "ExecLine", false, nullptr);
    return 0;
}

// Runs one action record and, when it went through, marks the words it
// read as used.
int RunAndClear(LineExecCls& exec, CommandRecord& c, const char* words)
{
    const int res = RunRecord(exec, c);
    if (res != 0)
        return res;
    // Reached only on success: after a failed command the words are still marked as given.
    ClearWords(exec.owner->line, words);
    return 0;
}
} // namespace

// Runs the numbered steps in this order whatever the order on the line, so modes, tool, spindle
// and offsets are in force before the motion of step 33, and program end comes last. Returns 0
// when done, -1 at program end and otherwise an error code. *macroStarted is only ever set to true
// here, so the caller must clear it first; with it set, the 0 returned means the remaining steps
// did not run.
int LineExecCls::ExecActions(int L, bool* macroStarted)
{
    InterpCls& I = *owner;
    BlockCls& b = I.line;
    ProgramStateCls& st = I.state;
    int r;

    auto run = [this](CommandRecord& c) { return RunRecord(*this, c); };
    // Shortcut for actions whose handler takes at most one integer; for those that take none, the
    // callers pass 0.
    auto simple = [&](int type, int value) -> int {
        CommandRecord c(type, L);
        c.value[0] = value;
        return run(c);
    };
    // Offers an M code to the macro call; true when the line must end now.
    auto offer = [&](int code, int* result) -> bool {
        bool started = false;
        const int res = OfferMCodeMacro(code, &started);
        if (res != 0) {
            *result = I.LogError(res, "ExecLine", false, nullptr);
            return true;
        }
        // A started macro ends the line with result 0. The step that offered the code then returns
        // before its own command and before clearing its slot.
        if (started) {
            *macroStarted = true;
            *result = 0;
            return true;
        }
        return false;
    };
    // Expects a format with exactly two string arguments; a fixed text goes through "%s%s" with an
    // empty second one.
    auto fail = [&](const char* format, const char* a, const char* c2) -> int {
        return I.LogError(1, "ExecLine", true, format, a, c2);
    };

    // These point into the line itself, so writing -1 empties the real slot. G codes are held
    // times ten (G54.1 is 541), M codes as they are, and -1 means that the group has no code on
    // this line.
    int* G = b.gCodes;
    int* M = b.mCodes;

    // 1. Modal state store and restore.
    if (M[MGroupModalState] != -1) {
        const int m = M[MGroupModalState];
        if (offer(m, &r))
            return r;
        // The stored state belongs to the current program frame, so a subprogram that stores its
        // own modes does not overwrite what its caller stored.
        ProgramFrameCls& f = st.Current();
        switch (m) {
        case 70:
        case 73:
            // M70 and M73 store the same copy. M73 also raises modalRestore, which asks for the
            // modes to be brought back when this level returns; after M70 only an explicit M72
            // does so.
            f.frameModal = st.modal;
            f.modalStored = true;
            f.modalRestore = (m == 73);
            break;
        case 71:
            // Dropping modalStored makes a later M72 on this level fail instead of restoring an
            // old copy.
            f.modalStored = false;
            f.modalRestore = false;
            break;
        case 72:
            if (!f.modalStored)
                return I.LogError(1, "ExecLine", true, "Modal state can not be restored");
            // The false keeps the work offset and the tool offset as they are now. modalStored
            // stays true, so a second M72 can return to the same stored state.
            if ((r = RestoreModalState(f.frameModal, false)) != 0)
                return I.LogError(r, "ExecLine", false, nullptr);
            break;
        default:
            return I.LogError(1, "ExecLine", true, "Unexpected");
        }
        M[MGroupModalState] = -1;
    }

    // 2. Exact stop.
    if (G[GGroupNonModal] == 90) {
        // In the times-ten notation 90 is G9; G90 is 900 and sits in the distance group.
        if ((r = simple(kCmdStopAndSync, 0)) != 0)
            return r;
        G[GGroupNonModal] = -1;
    }

    // 3..10. Plain modal setters.
    struct Setter
    {
        int group;
        int type;
        // codes[i] stands for values[i]. The filler -2 matches nothing, because an empty slot is
        // -1 and is skipped before the search.
        int codes[3];
        int values[3];
    };
    // The rows run from top to bottom, so units come first and the feed mode last. The plane row
    // shows how pairs are read: 170, 190 and 180 (G17, G19, G18) give 0, 1 and 2.
    static const Setter kSetters[] = {
        {GGroupUnits, kCmdUnits, {200, 700, -2}, {1, 1, 0}},
        {GGroupPlane, kCmdPlane, {170, 190, 180}, {0, 1, 2}},
        {GGroupDistance, kCmdDistanceMode, {900, 910, -2}, {0, 1, 0}},
        {GGroupArcDistance, kCmdArcCentreMode, {901, 911, -2}, {0, 1, 0}},
        {GGroupRotaryDistance, kCmdDistanceModeABC, {902, 912, -2}, {0, 1, 0}},
        {GGroupPolar, kCmdPolarMode, {150, 160, -2}, {0, 1, 0}},
        {GGroupCycleReturn, kCmdCycleReturnMode, {980, 990, -2}, {1, 0, 0}},
        {GGroupFeedMode, kCmdFeedMode, {940, 930, 950}, {0, 1, 2}},
    };
    for (const Setter& s : kSetters) {
        const int code = G[s.group];
        if (code == -1)
            continue;
        int value = -1;
        // Units have four accepted codes, more than a row's three pairs, so they are mapped here:
        // G20 and G70 give 1 (inch), G21 and G71 give 0 (millimetres).
        if (s.group == GGroupUnits) {
            value = (code == 200 || code == 700) ? 1 : (code == 210 || code == 710) ? 0 : -1;
        } else {
            for (int i = 0; i < 3; ++i)
                if (s.codes[i] == code)
                    value = s.values[i];
        }
        // A code that matched nothing leaves value at -1, which no valid setting uses.
        if (value < 0)
            return I.LogError(1, "ExecLine", true, "Unexpected");
        if ((r = simple(s.type, value)) != 0)
            return r;
        G[s.group] = -1;
    }

    // 11. Feed (G10 and G32 use F as data).
    if (b.F.given && G[GGroupNonModal] != 100 && G[GGroupMotion] != 320) {
        // The steps before this one have already set units and feed mode. F stays given, because
        // ExecMotion passes it on again with straight moves, arcs and probes. For G10 and G32 it
        // must not become the modal feed: G10 L3 takes it as one of six values and G32 as the
        // pitch.
        CommandRecord c(kCmdFeedSpeed, L);
        c.num[0] = b.F.value;
        if ((r = run(c)) != 0)
            return r;
    }

    // 12. Spindle mode.
    if (G[GGroupSpindleMode] != -1) {
        CommandRecord c(kCmdSpindleMode, L);
        if (G[GGroupSpindleMode] == 960) {
            c.value[0] = 1;
            // D is the speed limit of G96. It is cleared at once because step 29 also reads D:
            // with G96 D2000 G41 on one line, 2000 would otherwise be taken as a tool number.
            c.num[0] = Or(b.D, kNaN);
            b.D.given = false;
        } else if (G[GGroupSpindleMode] == 970) {
            c.value[0] = 0;
        } else {
            return I.LogError(1, "ExecLine", true, "Unexpected");
        }
        if ((r = run(c)) != 0)
            return r;
        G[GGroupSpindleMode] = -1;
    }

    // 13. Spindle speed.
    if (b.S.given) {
        CommandRecord c(kCmdSpindleSpeed, L);
        // Runs after the spindle mode, so the S of a G96 or G97 line arrives with the new mode
        // already set.
        c.num[0] = b.S.value;
        if ((r = run(c)) != 0)
            return r;
    }

    // 14. Tool select.
    if (b.T.given) {
        // Selecting before changing is what makes T5 M6 work on one line: 5 is selected here, and
        // the change in the next step carries no tool number of its own.
        if ((r = simple(kCmdToolSelect, RoundClampToInt(b.T.value))) != 0)
            return r;
    }

    // 15. Tool change.
    if (M[MGroupTool] != -1) {
        const int m = M[MGroupTool];
        if (offer(m, &r))
            return r;
        if (m == 6) {
            if ((r = simple(kCmdToolChange, 0)) != 0)
                return r;
        } else if (m == 61) {
            // M61 names its tool with Q; without Q it sets tool 0. Q is then cleared so that later
            // steps such as blending do not read it.
            if ((r = simple(kCmdToolSet, RoundClampToInt(Or(b.Q, 0)))) != 0)
                return r;
            b.Q.given = false;
        } else {
            return I.LogError(1, "ExecLine", true, "Unexpected");
        }
        M[MGroupTool] = -1;
    }

    // 16. Spindle.
    if (M[MGroupSpindle] != -1) {
        const int m = M[MGroupSpindle];
        if (offer(m, &r))
            return r;
        // M3 gives 1, M4 gives 2 and M5 gives 0. The code was offered to a macro before this
        // check, so a macro takes precedence over the built-in meaning.
        const int value = m == 3 ? 1 : m == 4 ? 2 : m == 5 ? 0 : -1;
        if (value < 0)
            return I.LogError(1, "ExecLine", true, "Unexpected");
        if ((r = simple(kCmdSpindle, value)) != 0)
            return r;
        M[MGroupSpindle] = -1;
    }

    // 17. Coolant.
    if (M[MGroupCoolantOff] != -1) {
        if (offer(M[MGroupCoolantOff], &r))
            return r;
        // One code switches off both coolants. If the mist command fails, the flood command is not
        // sent.
        if ((r = simple(kCmdMist, 0)) != 0 || (r = simple(kCmdFlood, 0)) != 0)
            return r;
        M[MGroupCoolantOff] = -1;
    }
    // The off code has been handled before this loop, so a line that holds both off and on codes
    // ends with the coolant on. Mist and flood have a slot each and can both run on one line.
    for (int group : {(int)MGroupMist, (int)MGroupFlood}) {
        const int m = M[group];
        if (m == -1)
            continue;
        if (offer(m, &r))
            return r;
        const int type = group == MGroupMist ? kCmdMist : kCmdFlood;
        int value = 1;
        // Codes 17 and 18 take their state from P: only a P above 0 switches on, and a missing P
        // means off. The other codes of these two groups always switch on.
        if (m == 17 || m == 18) {
            value = (b.P.given && b.P.value > 0) ? 1 : 0;
        }
        if ((r = simple(type, value)) != 0)
            return r;
        if (m == 17 || m == 18)
            b.P.given = false;
        M[group] = -1;
    }

    // 18. Input and output.
    if (M[MGroupInputOutput] != -1) {
        const int m = M[MGroupInputOutput];
        if (offer(m, &r))
            return r;
        // ExecIOAction clears the words it used itself; only the group slot is left to clear here.
        if ((r = ExecIOAction(L, m)) != 0)
            return r;
        M[MGroupInputOutput] = -1;
    }

    // 19. Switches.
    if (M[MGroupSwitches] != -1) {
        const int m = M[MGroupSwitches];
        if (offer(m, &r))
            return r;
        if (m == 48 || m == 49) {
            // M48 and M49 set both overrides together and do not look at P, unlike the single
            // switches below.
            const int value = m == 48 ? 1 : 0;
            if ((r = simple(kCmdEnableFeedOverride, value)) != 0 ||
                (r = simple(kCmdEnableSpindleOverride, value)) != 0)
                return r;
        } else {
            int type = -1;
            switch (m) {
            case 50: type = kCmdEnableFeedOverride; break;
            case 51: type = kCmdEnableSpindleOverride; break;
            case 53: type = kCmdEnablePause; break;
            case 54: type = kCmdEnableTHC; break;
            case 55: type = kCmdEnableTransform; break;
            case 56: type = kCmdEnableWarp; break;
            case 57: type = kCmdEnableCustom; break;
            default: return I.LogError(1, "ExecLine", true, "Unexpected");
            }
            // Only an explicit P0 switches off. A missing P means on, so M53 enables and M53 P0
            // disables; this is the opposite default to the P of codes 17 and 18 above.
            const int value = (b.P.given && IsZero(b.P.value)) ? 0 : 1;
            if ((r = simple(type, value)) != 0)
                return r;
        }
        M[MGroupSwitches] = -1;
    }

    // 20. Other M codes go to the macro call; without a macro they stay.
    if (M[MGroupOther] != -1) {
        if (offer(M[MGroupOther], &r))
            return r;
    }

    // 21. Settings.
    if (G[GGroupNonModal] == 100) {
        // Handled before the offset and motion steps, because G10 uses the axis words as table
        // data.
        if ((r = ExecSettingsAction(L)) != 0)
            return r;
        // These letters were data for G10. Left as given, X, Y or Z would become the target of a
        // motion on the same line, and P could be taken as a coordinate system number or a dwell
        // time.
        ClearWords(b, "LPXYZABCUVWRDEFIJK");
        G[GGroupNonModal] = -1;
    }

    // 22. Coordinate system.
    if (G[GGroupCoordSystem] != -1) {
        const int code = G[GGroupCoordSystem];
        int number = -1;
        bool run22 = true;
        switch (code) {
        case 540: number = 1; break;
        case 550: number = 2; break;
        case 560: number = 3; break;
        case 570: number = 4; break;
        case 580: number = 5; break;
        case 590:
            number = 6;
            // P replaces the 6 of a plain G59 and is the system number itself, from 1 to 300, so
            // G59 P7 selects the same system as G59.1.
            if (b.P.given) {
                number = RoundClampToInt(b.P.value);
                if (number < 1 || number > 300)
                    return I.LogError(1, "ExecLine", true, "Coordinate system number is not valid");
            }
            break;
        case 591: number = 7; break;
        case 592: number = 8; break;
        case 593: number = 9; break;
        case 541:
            if (!b.P.given) {
                // G54.1 without P selects nothing: the active system stays, no error is raised and
                // the slot is cleared as usual.
                run22 = false;
                break;
            }
            number = RoundClampToInt(b.P.value);
            // G54.1 counts from the first system after G59, hence the 6 added below: P1 selects
            // system 7 and the highest P, 294, selects 300, the same top as G59 P.
            if (number < 1 || number > 294)
                return I.LogError(1, "ExecLine", true, "Coordinate system number is not valid");
            number += 6;
            break;
        default:
            return I.LogError(1, "ExecLine", true, "Unexpected");
        }
        if (run22 && (r = simple(kCmdCoordinateSystem, number)) != 0)
            return r;
        b.P.given = false;
        G[GGroupCoordSystem] = -1;
    }

    // Must be read while the G53 code is still in its slot; that slot is emptied after the motion
    // step.
    const uint8_t machine = b.HasMachineCoordinates() ? 1 : 0;

    // 23. Work offset.
    if (G[GGroupWorkOffset] != -1) {
        CommandRecord c(kCmdWorkOffset, L);
        c.words = b.GetPosition(kNaN);
        // 921 is G92.1, which cancels the offset. Axes without a word go to the handler as unset,
        // not as 0.
        c.flag = G[GGroupWorkOffset] == 921 ? 1 : 0;
        c.machine = machine;
        if ((r = run(c)) != 0)
            return r;
        // The axis words were offsets, not a target. A motion code on the same line now finds
        // these axes unset.
        ClearWords(b, "XYZABCUVW");
        G[GGroupWorkOffset] = -1;
    }

    // 24. Tool length offset.
    if (G[GGroupToolOffset] != -1) {
        const int code = G[GGroupToolOffset];
        CommandRecord c(kCmdToolOffset, L);
        if (code == 430 || code == 440) {
            // H is a tool number here, and without H the current tool is used. The offsets come
            // from the tool table.
            const int tool = b.H.given ? RoundClampToInt(b.H.value) : st.modal.currentTool;
            Position9 off;
            I.GetToolOffsets(tool, &off);
            if (code == 440)
                off.Scale(-1.0);
            // The table holds millimetres while the command takes program units, so in inch mode
            // 25.4 becomes 1. Axes 3, 4 and 5 are rotary and are left alone.
            if (st.modal.units == 1)
                for (int i : {0, 1, 2, 6, 7, 8})
                    off.AxisRef(i) = off.GetAxis(i) / 25.4;
            c.words = off;
            b.H.given = false;
        } else if (code == 431 || code == 441) {
            // G43.1 and G44.1 take the offsets straight from the axis words, already in program
            // units, so nothing is converted. Negating an unset axis leaves it unset.
            c.words = b.GetPosition(kNaN);
            if (code == 441)
                for (int i = 0; i < 9; ++i)
                    c.words.AxisRef(i) = -c.words.GetAxis(i);
        } else if (code == 490) {
            // G49 sends zeros rather than unset values, so that every axis offset is removed and
            // none is kept.
            c.words.SetZero();
        } else {
            return I.LogError(1, "ExecLine", true, "Unexpected");
        }
        if ((r = run(c)) != 0)
            return r;
        // Only the forms that read axis words clear them. In G43 H1 G1 Z5 the Z must stay given,
        // because it is the target of the move in step 33.
        if (code == 431 || code == 441)
            ClearWords(b, "XYZABCUVW");
        G[GGroupToolOffset] = -1;
    }

    // 25. Lathe mode.
    if (G[GGroupLatheMode] != -1) {
        // 70 is G7 in the times-ten notation (G70 would be 700 in the units group). Any other code
        // of this group switches the mode off.
        if ((r = simple(kCmdLatheMode, G[GGroupLatheMode] == 70 ? 1 : 0)) != 0)
            return r;
        G[GGroupLatheMode] = -1;
    }

    // 26. Axis offset.
    if (G[GGroupAxisOffset] != -1) {
        CommandRecord c(kCmdAxisOffset, L);
        // G52 takes its offsets from the axis words, and axes not named go out as unset. The other
        // code of the group sends zeros for all axes, and its axis words stay available for a
        // motion.
        if (G[GGroupAxisOffset] == 520) {
            c.words = b.GetPosition(kNaN);
        } else {
            c.words.SetZero();
        }
        if ((r = run(c)) != 0)
            return r;
        if (G[GGroupAxisOffset] == 520)
            ClearWords(b, "XYZABCUVW");
        G[GGroupAxisOffset] = -1;
    }

    // 27. Scaling.
    if (G[GGroupScale] != -1) {
        CommandRecord c(kCmdAxisScale, L);
        // Centre 0 and factors 1 are the neutral scaling. A code other than G51 sends exactly
        // this, which is how scaling is switched off.
        c.vec1 = Vector3(0, 0, 0);
        c.vec2 = Vector3(1, 1, 1);
        if (G[GGroupScale] == 510) {
            c.vec1 = Vector3(Or(b.X, 0), Or(b.Y, 0), Or(b.Z, 0));
            // I, J and K scale X, Y and Z separately, and a letter left out counts as 1: I2 alone
            // gives 2, 1, 1. P scales all three alike. G51 with neither keeps factors of 1.
            if (b.HasAnyIJK()) {
                if (b.P.given)
                    return fail("Words '%s' and '%s' can not be used at same time", "IJK", "P");
                c.vec2 = Vector3(Or(b.I, 1), Or(b.J, 1), Or(b.K, 1));
            } else if (b.P.given) {
                c.vec2 = Vector3(b.P.value, b.P.value, b.P.value);
            }
            // A factor of 0 would turn every work position read back from the
            // machine into a division by zero.
            for (double f : {c.vec2.x, c.vec2.y, c.vec2.z})
                if (!std::isfinite(f) || std::fabs(f) < 1e-13)
                    return fail("%s%s", "Scale factor is not valid", "");
        }
        if ((r = run(c)) != 0)
            return r;
        G[GGroupScale] = -1;
    }

    // 28. Rotation.
    if (G[GGroupRotation] != -1) {
        CommandRecord c(kCmdAxisRotation, L);
        // Centre and angle 0 are what a code other than G68 sends, and that ends the rotation. For
        // G68 itself, a missing centre word or a missing R also counts as 0.
        c.vec1 = Vector3(0, 0, 0);
        c.num[0] = 0;
        if (G[GGroupRotation] == 680) {
            c.vec1 = Vector3(Or(b.X, 0), Or(b.Y, 0), Or(b.Z, 0));
            c.num[0] = Or(b.R, 0);
        }
        if ((r = run(c)) != 0)
            return r;
        G[GGroupRotation] = -1;
    }

    // 29. Cutter compensation.
    if (G[GGroupCompensation] != -1) {
        const int code = G[GGroupCompensation];
        CommandRecord c(kCmdCompensation, L);
        c.value[0] = 0;
        c.num[0] = 0;
        if (code == 410 || code == 420) {
            c.value[0] = code == 410 ? 1 : 2;
            // In G41 and G42, D is a tool number whose diameter is looked up; in G41.1 and G42.1
            // below, D is the diameter itself. G41 D3 uses the table entry of tool 3, while G41.1
            // D3 compensates for a diameter of 3 program units.
            const int tool = b.D.given ? RoundClampToInt(b.D.value) : st.modal.currentTool;
            double dia = 0;
            I.GetToolGeometry(tool, &dia);
            // The table holds millimetres; the setter takes program units.
            c.num[0] = I.ToProgramUnits(dia);
            // Cleared so that a cycle on the same line does not read the tool number as its own D.
            b.D.given = false;
        } else if (code == 411 || code == 421) {
            c.value[0] = code == 411 ? 1 : 2;
            // Without a diameter the compensation would be switched off
            // silently and the tool would cut on the programmed path.
            if (!b.D.given)
                return fail("Command '%s' without required '%s' word", code == 411 ? "G41.1" : "G42.1", "D");
            c.num[0] = b.D.value;
        } else if (code != 400) {
            return I.LogError(1, "ExecLine", true, "Unexpected");
        }
        if ((r = run(c)) != 0)
            return r;
        G[GGroupCompensation] = -1;
    }

    // 30. Blending.
    if (G[GGroupBlend] != -1) {
        CommandRecord c(kCmdBlendMode, L);
        if (G[GGroupBlend] == 640) {
            // A missing P or Q goes out as unset, so the handler can tell it from a tolerance of
            // 0.
            c.value[0] = 0;
            c.num[0] = Or(b.P, kNaN);
            c.num[1] = Or(b.Q, kNaN);
            // P and Q have further meanings in the motion step. In G64 P0.05 G2 the P would
            // otherwise become the arc's turn count and round to 0.
            b.P.given = false;
            b.Q.given = false;
        } else {
            c.value[0] = 1;
            c.num[0] = 0;
            c.num[1] = kNaN;
        }
        if ((r = run(c)) != 0)
            return r;
        G[GGroupBlend] = -1;
    }

    // 31. Dwell.
    if (G[GGroupNonModal] == 40) {
        CommandRecord c(kCmdDwell, L);
        // A missing P is passed as unset, not as 0 seconds. The dwell comes before any motion of
        // the same line.
        c.num[0] = Or(b.P, kNaN);
        c.flag = 1;
        if ((r = run(c)) != 0)
            return r;
        G[GGroupNonModal] = -1;
    }

    // 32. Home positions.
    if (G[GGroupNonModal] == 281 || G[GGroupNonModal] == 301) {
        CommandRecord c(kCmdHomeSet, L);
        // Homes 1 and 2 are the same numbers that G28 and G30 use in ExecMotion. Being set before
        // the motion step, a home is stored before any move of this line.
        c.value[0] = G[GGroupNonModal] == 281 ? 1 : 2;
        if ((r = run(c)) != 0)
            return r;
        G[GGroupNonModal] = -1;
    }

    // 33. Motion.
    if (G[GGroupMotion] != -1) {
        // Last user of the axis words: everything that could claim them as offsets or table data
        // has run by now.
        if ((r = ExecMotion(L)) != 0)
            return r;
        G[GGroupMotion] = -1;
        // A G53 belongs to the motion just made, so its slot is emptied too. The test that follows
        // does the same for a G53 on a line without a motion code.
        G[GGroupNonModal] = -1;
    }
    if (G[GGroupNonModal] == 530)
        G[GGroupNonModal] = -1;

    // 34. Program stop and end.
    if (M[MGroupProgram] != -1) {
        const int m = M[MGroupProgram];
        if (m == 0 || m == 1) {
            // Called directly instead of through a record, so the error is logged here. M0 and M1
            // are not offered to a macro, and the line index comes from GetFrameLineIndex, not
            // from L.
            if ((r = Cmd_Pause(I.GetFrameLineIndex(), m == 1 ? 1 : 0)) != 0)
                return I.LogError(r, "ExecLine", false, nullptr);
            M[MGroupProgram] = -1;
        } else if (m == 2 || m == 30) {
            if (offer(m, &r))
                return r;
            if (!I.runRangeOutput) {
                // RestoreModalState sends the differences between st.modal and its target. So
                // st.modal first goes back to savedOutputState, and this copy of the state reached
                // by the scan becomes the target. Without the copy, the next assignment would lose
                // that state. The offsets are included in this restore.
                const ModalStateCls scanned = st.modal;
                st.modal = st.savedOutputState;
                I.runRangeOutput = true;
                if ((r = RestoreModalState(scanned)) != 0)
                    return I.LogError(r, "ExecLine", false, nullptr);
            }
            M[MGroupProgram] = -1;
            // Signals program end and is not an error, so it is not logged. Callers must test for
            // it before treating a nonzero result as a failure.
            return -1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- motion

int LineExecCls::ExecMotion(int L)
{
    InterpCls& I = *owner;
    BlockCls& b = I.line;
    // Each case packs the line's words into a single record and leaves the checks to its handler;
    // missing words mostly go along as unset. The caller empties the motion slot after success.
    // Cases that end in RunAndClear also mark their words as used.
    const int code = b.gCodes[GGroupMotion];
    const uint8_t machine = b.HasMachineCoordinates() ? 1 : 0;
    int r;

    auto run = [this](CommandRecord& c) { return RunRecord(*this, c); };
    // The target with its polar values.
    auto polarTarget = [&](CommandRecord& c) -> int {
        Position9 words = b.GetPosition(kNaN);
        double angle = kNaN, radius = kNaN;
        // Splits the line's target into axis words and a polar angle and radius. They always take
        // num[0] and num[1], which is why the further values of lines and arcs start at num[2].
        const int res = I.conv.SplitPolarWords(words, &c.words, &angle, Or(b.polarAngle, kNaN),
                                               Or(b.polarDistance, kNaN), &radius);
        if (res != 0)
            return I.LogError(res, "ExecLine", false, nullptr);
        c.num[0] = angle;
        c.num[1] = radius;
        return 0;
    };

    switch (code) {
    case 0: {
        CommandRecord c(kCmdMoveRapid, L);
        c.value[0] = 0;
        if ((r = polarTarget(c)) != 0)
            return r;
        c.machine = machine;
        return run(c);
    }
    case 10: {
        CommandRecord c(kCmdMoveLine, L);
        c.value[0] = 10;
        if ((r = polarTarget(c)) != 0)
            return r;
        c.machine = machine;
        // The separate speed argument is left unset; a programmed line carries just its F, in
        // num[3].
        c.num[2] = kNaN;
        c.num[3] = Or(b.F, kNaN);
        return run(c);
    }
    case 20:
    case 30: {
        CommandRecord c(kCmdMoveArc, L);
        c.value[0] = code;
        if ((r = polarTarget(c)) != 0)
            return r;
        c.flag = code == 20 ? 1 : 0;
        // Centre words and radius are both passed on as given or unset; which form applies is
        // decided in the arc handler.
        c.vec1 = Vector3(Or(b.I, kNaN), Or(b.J, kNaN), Or(b.K, kNaN));
        c.num[2] = Or(b.R, kNaN);
        // P counts the turns of the arc. Without P it is 1, the plain arc.
        c.value[1] = b.P.given ? RoundClampToInt(b.P.value) : 1;
        c.machine = machine;
        c.num[3] = Or(b.F, kNaN);
        return run(c);
    }
    case 50: {
        CommandRecord c(kCmdMoveCubicSpline, L);
        c.words = b.GetPosition(kNaN);
        c.vec1 = Vector3(Or(b.I, kNaN), Or(b.J, kNaN), Or(b.K, kNaN));
        // P, Q and R are the X, Y and Z of the second control vector here, not a dwell, a depth or
        // a radius. They are therefore cleared together with the axis words after the command.
        c.vec2 = Vector3(Or(b.P, kNaN), Or(b.Q, kNaN), Or(b.R, kNaN));
        c.machine = machine;
        return RunAndClear(*this, c, "XYZIJKPQR");
    }
    case 51: {
        CommandRecord c(kCmdMoveQuadraticSpline, L);
        c.words = b.GetPosition(kNaN);
        c.vec1 = Vector3(Or(b.I, kNaN), Or(b.J, kNaN), Or(b.K, kNaN));
        c.machine = machine;
        return RunAndClear(*this, c, "XYZIJK");
    }
    case 52: {
        CommandRecord c(kCmdMoveNURBSSplineAdd, L);
        c.words = b.GetPosition(kNaN);
        // For a spline control point, P is the weight and L the order; either may be missing.
        c.num[0] = Or(b.P, kNaN);
        c.num[1] = Or(b.L, kNaN);
        c.machine = machine;
        return RunAndClear(*this, c, "XYZPL");
    }
    case 53: {
        CommandRecord c(kCmdMoveNURBSSpline, L);
        // Takes no words from the line: the control points were added one by one by the G5.2 lines
        // before it.
        c.machine = machine;
        return run(c);
    }
    case 120:
    case 130: {
        CommandRecord c(kCmdMoveCircle, L);
        c.flag = code == 120 ? 1 : 0;
        c.num[0] = Or(b.I, kNaN);
        c.num[1] = Or(b.J, kNaN);
        c.num[2] = Or(b.P, kNaN);
        c.num[3] = Or(b.Q, kNaN);
        // H is a plain switch here: only a value above 0 asks for the lead-in. The record gets no
        // target words, since a circle is described by I, J, P and Q alone.
        c.flag2 = (b.H.given && b.H.value > 0) ? 1 : 0;
        c.machine = machine;
        return run(c);
    }
    case 280:
    case 300: {
        CommandRecord c(kCmdHomeGoTo, L);
        c.value[0] = code == 280 ? 1 : 2;
        // Axis words are optional here and are passed on to the home move, with unset axes marked
        // as such.
        c.words = b.GetPosition(kNaN);
        c.machine = machine;
        return run(c);
    }
    case 310: {
        CommandRecord c(kCmdMoveProbe, L);
        c.value[0] = 310;
        c.words = b.GetPosition(kNaN);
        // G31 always uses probe type 2, the type that G38.2 gets below, and adds the value from
        // its P word.
        c.value[1] = 2;
        c.value[2] = b.P.given ? RoundClampToInt(b.P.value) : 0;
        c.machine = machine;
        c.num[0] = Or(b.F, kNaN);
        return run(c);
    }
    case 381: case 382: case 383: case 384: case 385: {
        CommandRecord c(kCmdMoveProbe, L);
        c.value[0] = code;
        c.words = b.GetPosition(kNaN);
        // The digit after the point is the probe type: 381 gives 1 and 385 gives 5.
        c.value[1] = code - 380;
        c.value[2] = 0;
        c.machine = machine;
        c.num[0] = Or(b.F, kNaN);
        return RunAndClear(*this, c, "XYZABCUVW");
    }
    case 320: {
        CommandRecord c(kCmdMoveSynch, L);
        c.value[0] = 320;
        c.words = b.GetPosition(kNaN);
        // For G32 the pitch is the F word. Step 11 of ExecActions leaves F alone on such a line,
        // so the modal feed does not change.
        c.num[0] = Or(b.F, kNaN);
        c.flag = 0;
        c.machine = machine;
        return run(c);
    }
    case 330:
    case 331: {
        CommandRecord c(kCmdMoveSynch, L);
        c.value[0] = code;
        c.words = b.GetPosition(kNaN);
        // G33 and G33.1 take the pitch from K, so an F on the line has already been set as the
        // normal feed. Only G33.1 sets the reverse flag.
        c.num[0] = Or(b.K, kNaN);
        c.flag = code == 331 ? 1 : 0;
        c.machine = machine;
        return RunAndClear(*this, c, "XYZK");
    }
    case 730: case 810: case 820: case 830: case 850: case 860: case 870: case 880: case 890: {
        CommandRecord c(kCmdCycle, L);
        c.value[0] = code;
        // The position in this array is the index in num, so the order must match the cycle layout
        // described at CommandRecord.
        const WordSlot* order[7] = {&b.X, &b.Y, &b.Z, &b.R, &b.Q, &b.P, &b.L};
        for (int i = 0; i < 7; ++i)
            c.num[i] = Or(*order[i], kNaN);
        c.machine = machine;
        return RunAndClear(*this, c, "XYZRQPLDIJKEH");
    }
    case 121:
    case 131: {
        CommandRecord c(kCmdCycle, L);
        c.value[0] = code;
        // The indexes are fixed places in the cycle layout X Y Z R Q P L D E H I J K. Q, L and J
        // (4, 6 and 11) are not filled for the spiral pocket cycles.
        c.num[0] = Or(b.X, kNaN);
        c.num[1] = Or(b.Y, kNaN);
        c.num[2] = Or(b.Z, kNaN);
        c.num[3] = Or(b.R, kNaN);
        c.num[5] = Or(b.P, kNaN);
        c.num[7] = Or(b.D, kNaN);
        c.num[8] = Or(b.E, kNaN);
        c.num[9] = Or(b.H, kNaN);
        c.num[10] = Or(b.I, kNaN);
        c.num[12] = Or(b.K, kNaN);
        c.machine = machine;
        return RunAndClear(*this, c, "XYZRQPLDIJKEH");
    }
    case 800: {
        CommandRecord c(kCmdSetMotionCode, L);
        // Changes only the active motion code; no target is read and nothing moves.
        c.value[0] = 800;
        return run(c);
    }
    case 740:
    case 840:
        ClearWords(b, "XYZRQPLDIJKEH");
        // Two entries in the error trail: this one carries the message under the command's name,
        // and the next passes the failure on as "ExecLine" without a message. The line ends with
        // an error.
        I.LogError(1, "G74, G84", true, "Not implemented in this version");
        return I.LogError(1, "ExecLine", false, nullptr);
    case 760:
        I.LogError(1, "G76", true, "Not implemented in this version");
        return I.LogError(1, "ExecLine", false, nullptr);
    default:
        return I.LogError(1, "ExecLine", true, "Unexpected");
    }
}

// ---------------------------------------------------------------- G10

int LineExecCls::ExecSettingsAction(int L)
{
    InterpCls& I = *owner;
    BlockCls& b = I.line;
    ProgramStateCls& st = I.state;
    int r;
    // A missing L becomes -1 and so ends in the default case with the settings number error.
    const int l = b.L.given ? RoundClampToInt(b.L.value) : -1;

    auto run = [this](CommandRecord& c) { return RunRecord(*this, c); };
    auto computed = [&](const Position9& present, Position9* out) -> int {
        Position9 work;
        // Finds the offset that makes the present position read as the programmed value. With a
        // work position of 10, a present offset of 5 and the word 0, the result is 10 + 5 - 0 =
        // 15; under an offset of 15 the same point reads 0. The result is in millimetres.
        const int res = I.ToWork(st.machinePosition, &work);
        if (res != 0)
            return I.LogError(res, "ExecLine", false, nullptr);
        const Position9 words = b.GetPosition(kNaN);
        // Axes without a word stay unset, so the table write can tell them from an offset of 0.
        out->SetUnset();
        for (int i = 0; i < 9; ++i) {
            double v = words.GetAxis(i);
            if (!Position9::IsSetValue(v))
                continue;
            // Linear words are brought to millimetres to match the work position and the stored
            // offsets. Rotary axes are angles and keep their value.
            if (st.modal.units == 1 && i != 3 && i != 4 && i != 5)
                v *= 25.4;
            out->AxisRef(i) = work.GetAxis(i) + present.GetAxis(i) - v;
        }
        return 0;
    };

    // The P word of a table write: required, rounded, and from lowest to 300.
    auto tableNumber = [&](const char* command, int lowest, const char* invalid, int* out) -> int {
        if (!b.P.given)
            return I.LogError(1, "ExecLine", true, "Command '%s' without required '%s' word", command, "P");
        *out = RoundClampToInt(b.P.value);
        // The lower limit differs: tool 0 is accepted, coordinate system 0 is not. The test
        // follows the rounding, so P0.4 counts as 0.
        if (*out < lowest || *out > 300)
            return I.LogError(1, "ExecLine", true, "%s", invalid);
        return 0;
    };

    switch (l) {
    case 1:
    case 10: {
        int tool = 0;
        if ((r = tableNumber(l == 1 ? "G10 L1" : "G10 L10", 0, "Tool number is not valid", &tool)) != 0)
            return r;
        CommandRecord c(kCmdSetToolTable, L);
        c.value[0] = tool;
        // The tool table holds millimetres: L1's words are converted here the
        // same way L10's computed offsets are.
        if (l == 1) {
            c.words = b.GetPosition(kNaN);
            // No test for missing axes is needed, because an unset value multiplied by 25.4 is
            // still unset.
            if (st.modal.units == 1)
                for (int i : {0, 1, 2, 6, 7, 8})
                    c.words.AxisRef(i) = c.words.GetAxis(i) * 25.4;
        } else if ((r = computed(st.modal.toolOffset, &c.words)) != 0) {
            return r;
        }
        c.num[0] = I.ToMillimetres(b.D.given ? b.D.value : b.R.given ? 2 * b.R.value : kNaN);
        c.num[1] = Or(b.I, kNaN);
        c.num[2] = Or(b.J, kNaN);
        return run(c);
    }
    case 2:
    case 20: {
        int number = 0;
        if ((r = tableNumber(l == 2 ? "G10 L2" : "G10 L20", 1, "Coordinate system number is not valid",
                             &number)) != 0)
            return r;
        CommandRecord c(kCmdSetCoordinateSystem, L);
        c.value[0] = number;
        if (l == 2) {
            // L2 passes its words as programmed, in program units; the L20 branch has to end in
            // the same units because both feed the same command.
            c.words = b.GetPosition(kNaN);
        } else {
            if ((r = computed(st.modal.coordOffsets, &c.words)) != 0)
                return r;
            // The computed values are whole offsets. The table write adds its
            // words in the incremental distance modes, so there they go as
            // the change from the stored offset.
            if (const CoordSysRec* rec = I.tables.coordSystems.Get(number)) {
                for (int i = 0; i < 9; ++i) {
                    // Rotary axes have a distance mode of their own, so one axis can be
                    // incremental while another is absolute.
                    const bool rotary = i >= 3 && i <= 5;
                    const int mode = rotary ? st.modal.distanceModeABC : st.modal.distanceMode;
                    // Example in incremental mode: with a stored offset of 10 and a computed one
                    // of 15, 5 is sent, and the table write adds it to 10. If there is no stored
                    // record, the computed value goes out unchanged.
                    if (mode == 1 && Position9::IsSetValue(c.words.GetAxis(i)))
                        c.words.AxisRef(i) = c.words.GetAxis(i) - rec->offsets.GetAxis(i);
                }
            }
            // Must follow the subtraction: stored and computed offsets are both in millimetres up
            // to here, and dividing first would mix inches with millimetres.
            if (st.modal.units == 1)
                for (int i : {0, 1, 2, 6, 7, 8})
                    c.words.AxisRef(i) = c.words.GetAxis(i) / 25.4;
        }
        c.num[0] = Or(b.R, kNaN);
        return run(c);
    }
    case 3: {
        CommandRecord c(kCmdSetTransformation, L);
        // Without P the value is 0. The six numbers go in the order D, E, F, I, J, K, which the
        // command receives as one array.
        c.value[0] = RoundClampToInt(Or(b.P, 0));
        c.num[0] = Or(b.D, kNaN);
        c.num[1] = Or(b.E, kNaN);
        c.num[2] = Or(b.F, kNaN);
        c.num[3] = Or(b.I, kNaN);
        c.num[4] = Or(b.J, kNaN);
        c.num[5] = Or(b.K, kNaN);
        return run(c);
    }
    case 9: {
        CommandRecord c(kCmdSetMachinePosition, L);
        c.words = b.GetPosition(kNaN);
        return run(c);
    }
    default:
        return I.LogError(1, "ExecLine", true, "Settings number is not valid");
    }
}

// ---------------------------------------------------------------- M group 8

int LineExecCls::ExecIOAction(int L, int m)
{
    InterpCls& I = *owner;
    BlockCls& b = I.line;
    auto run = [this](CommandRecord& c) { return RunRecord(*this, c); };
    auto unused = [&](const char* letter) -> int {
        // Refuses a word that the chosen form of a command would ignore, so that a mistyped line
        // stops instead of switching the wrong output.
        return I.LogError(1, "ExecLine", true, "'%s' word without command that uses it", letter);
    };
    auto required = [&](const char* code, const char* letter) -> int {
        return I.LogError(1, "ExecLine", true, "Command '%s' without required '%s' word", code, letter);
    };
    // The words present decide which form of a command runs. The flags are taken once, before any
    // word is cleared.
    const bool P = b.P.given, Q = b.Q.given, R = b.R.given, E = b.E.given, D = b.D.given, Lw = b.L.given;
    int r;

    switch (m) {
    case 59: {
        CommandRecord c(kCmdInputWait, L);
        // Without P the input number is 0; the same default holds for the P and Q of M62, M67 and
        // M69.
        c.value[0] = RoundClampToInt(Or(b.P, 0));
        return RunAndClear(*this, c, "P");
    }
    case 62: {
        CommandRecord c(kCmdOutput, L);
        c.value[0] = RoundClampToInt(Or(b.P, 0));
        c.value[1] = RoundClampToInt(Or(b.Q, 0));
        return RunAndClear(*this, c, "PQ");
    }
    case 63: {
        // M63 has two forms: R drives a servo output, and Q without R drives a PWM output. With
        // neither word there is nothing to send.
        if (!R && !Q)
            return required("M63", "Q");
        if (!R) {
            // Q is the duty (the required word), E the frequency with 50 Hz
            // by default: the handler takes frequency, then duty.
            CommandRecord c(kCmdOutputPWM, L);
            c.value[0] = RoundClampToInt(Or(b.P, 0));
            // M63 P1 Q20 goes out as pin 1, frequency 50, duty 20.
            c.num[0] = Or(b.E, 50);
            c.num[1] = b.Q.value;
            if ((r = run(c)) != 0)
                return r;
        } else {
            // R has chosen the servo form, which uses just P and R, so the PWM words are errors
            // here.
            if (Q)
                return unused("Q");
            if (E)
                return unused("E");
            CommandRecord c(kCmdOutputServo, L);
            c.value[0] = RoundClampToInt(Or(b.P, 0));
            c.num[0] = b.R.value;
            if ((r = run(c)) != 0)
                return r;
        }
        ClearWords(b, "PQRE");
        return 0;
    }
    case 64: {
        const int h = RoundClampToInt(Or(b.H, 0));
        // An explicit L0 is a form of its own that sends only the channel from H; data and length
        // are not set. The other forms follow from the words present: neither E nor P sends Q as
        // data, P alone addresses a pin, and E sends a run of parameters.
        if (Lw && IsZero(b.L.value)) {
            if (P)
                return unused("P");
            if (Q)
                return unused("Q");
            if (E)
                return unused("E");
            CommandRecord c(kCmdOutputSPI, L);
            c.value[0] = h;
            if ((r = run(c)) != 0)
                return r;
        } else if (!E && !P) {
            CommandRecord c(kCmdOutputSPI, L);
            c.value[0] = h;
            c.value[1] = ToUInt(Or(b.Q, 0));
            // -1 tells the handler that no length was given.
            c.value[2] = Lw ? RoundClampToInt(b.L.value) : -1;
            if ((r = run(c)) != 0)
                return r;
        } else if (!E) {
            CommandRecord c(kCmdOutputSPIpin, L);
            c.value[0] = h;
            c.value[1] = RoundClampToInt(b.P.value);
            // Q is the pin state here: a value above 0 is on, while a missing Q, 0 or a negative
            // value is off. Without L the length is 1.
            c.flag = (Q && b.Q.value > 0) ? 1 : 0;
            c.value[2] = Lw ? RoundClampToInt(b.L.value) : 1;
            if ((r = run(c)) != 0)
                return r;
        } else {
            CommandRecord c(kCmdOutputSPIparam, L);
            c.value[0] = h;
            c.value[1] = RoundClampToInt(Or(b.Q, 0));
            c.value[2] = RoundClampToInt(b.E.value);
            // Q is the first parameter and E the count. Without L the length equals the count, so
            // Q100 E4 gives first 100, count 4, length 4.
            c.value[3] = Lw ? RoundClampToInt(b.L.value) : RoundClampToInt(b.E.value);
            if ((r = run(c)) != 0)
                return r;
        }
        ClearWords(b, "PQEL");
        return 0;
    }
    case 65: {
        // E decides how Q is read: without E, Q is the data itself, with negatives raised to 0;
        // with E, Q is the first parameter and E the number of parameters to send.
        if (!E) {
            CommandRecord c(kCmdOutputTX, L);
            c.value[0] = ToUInt(Or(b.Q, 0));
            if ((r = run(c)) != 0)
                return r;
        } else {
            CommandRecord c(kCmdOutputTXparam, L);
            c.value[0] = RoundClampToInt(Or(b.Q, 0));
            c.value[1] = RoundClampToInt(b.E.value);
            if ((r = run(c)) != 0)
                return r;
        }
        ClearWords(b, "QE");
        return 0;
    }
    case 66: {
        const int h = RoundClampToInt(Or(b.H, 0));
        if (!E) {
            // R and D go together and only with E. They are refused without E, D is refused
            // without R, and R demands D.
            if (R)
                return unused("R");
            if (D)
                return unused("D");
            CommandRecord c(kCmdOutputI2C, L);
            c.value[0] = h;
            c.value[1] = ToUInt(Or(b.Q, 0));
            if ((r = run(c)) != 0)
                return r;
        } else if (!R) {
            if (D)
                return unused("D");
            CommandRecord c(kCmdOutputI2Cparam, L);
            c.value[0] = h;
            c.value[1] = RoundClampToInt(Or(b.Q, 0));
            c.value[2] = RoundClampToInt(b.E.value);
            if ((r = run(c)) != 0)
                return r;
        } else {
            if (!D)
                return required("M66", "D");
            CommandRecord c(kCmdOutputI2Cparam, L);
            c.value[0] = h;
            c.value[1] = RoundClampToInt(Or(b.Q, 0));
            c.value[2] = RoundClampToInt(b.E.value);
            c.value[3] = RoundClampToInt(b.R.value);
            c.value[4] = RoundClampToInt(b.D.value);
            if ((r = run(c)) != 0)
                return r;
        }
        ClearWords(b, "HQERD");
        return 0;
    }
    case 67:
    case 69: {
        // Both codes use the same layout, P as the input and Q as the target; only the command
        // type differs.
        CommandRecord c(m == 67 ? kCmdInput : kCmdInputAux, L);
        c.value[0] = RoundClampToInt(Or(b.P, 0));
        c.value[1] = RoundClampToInt(Or(b.Q, 0));
        return RunAndClear(*this, c, "PQ");
    }
    case 68: {
        const int h = RoundClampToInt(Or(b.H, 0));
        // P selects the form that reads a single pin, where E has no meaning and is refused.
        if (P) {
            if (E)
                return unused("E");
            CommandRecord c(kCmdInputSPIpin, L);
            c.value[0] = h;
            c.value[1] = RoundClampToInt(b.P.value);
            c.value[2] = RoundClampToInt(Or(b.Q, 0));
            if ((r = run(c)) != 0)
                return r;
        } else {
            CommandRecord c(kCmdInputSPI, L);
            c.value[0] = h;
            c.value[1] = RoundClampToInt(Or(b.Q, 0));
            // Only an E above 1 is used; a missing E, 0, 1 or a negative value gives 1.
            c.value[2] = (E && b.E.value > 1) ? RoundClampToInt(b.E.value) : 1;
            if ((r = run(c)) != 0)
                return r;
        }
        ClearWords(b, "HPQE");
        return 0;
    }
    default:
        return I.LogError(1, "ExecLine", true, "Unexpected");
    }
}

} // namespace Interpreter

// Code checks of a line (words shared by two codes, required words missing)
// and the restore of a stored modal state through the command handlers.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineExec.h"

namespace Interpreter
{

namespace
{
constexpr char kSameWords[] = "Commands that use same words are not allowed";
constexpr char kRequired[] = "Command '%s' without required '%s' word";

// Claims one letter; returns true on a conflict.
bool ClaimLetter(char letter, WordUseCounts& counts)
{
    // ClaimWords reads a zero-terminated list, so the letter is passed as a list of one.
    const char one[2] = {letter, 0};
    return BlockCls::ClaimWords(one, counts) != 0;
}

// The tolerance is absolute. Two NaNs are near, a NaN and a number are not, because a comparison
// with NaN is false.
bool Near(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-13;
}

// Equal values, or both unset.
bool Same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

// Depends on the counters that CheckGCode and CheckMCode fill, so it has to run after the codes of
// the line have been checked. For G4 P1 X5, G4 claims only P; X is given with a counter of 0 and
// 'X' is returned.
char LineExecCls::FirstUnclaimedWord(const BlockCls& b, const WordUseCounts& counts)
{
    // The letters in the order they are reported, with their slots and
    // counters (the same rule as BlockCls::UnclaimedWord, without the letter
    // lookups: this runs for every line).
    struct Entry
    {
        char letter;
        WordSlot BlockCls::*slot;
        int counter;
    };
    static const Entry kOrder[] = {
        {'X', &BlockCls::X, WordUseCounts::X}, {'Y', &BlockCls::Y, WordUseCounts::Y},
        {'Z', &BlockCls::Z, WordUseCounts::Z}, {'A', &BlockCls::A, WordUseCounts::A},
        {'B', &BlockCls::B, WordUseCounts::B}, {'C', &BlockCls::C, WordUseCounts::C},
        {'U', &BlockCls::U, WordUseCounts::U}, {'V', &BlockCls::V, WordUseCounts::V},
        {'W', &BlockCls::W, WordUseCounts::W}, {'@', &BlockCls::polarDistance, WordUseCounts::PolarDistance},
        {'^', &BlockCls::polarAngle, WordUseCounts::PolarAngle}, {'I', &BlockCls::I, WordUseCounts::I},
        {'J', &BlockCls::J, WordUseCounts::J}, {'K', &BlockCls::K, WordUseCounts::K},
        {'P', &BlockCls::P, WordUseCounts::P}, {'Q', &BlockCls::Q, WordUseCounts::Q},
        {'R', &BlockCls::R, WordUseCounts::R}, {'D', &BlockCls::D, WordUseCounts::D},
        {'E', &BlockCls::E, WordUseCounts::E}, {'H', &BlockCls::H, WordUseCounts::H},
        {'L', &BlockCls::L, WordUseCounts::L},
    };
    for (const Entry& e : kOrder)
        if ((b.*(e.slot)).given && counts.counts[e.counter] == 0)
            return e.letter;
    // The M word has no value slot for the table above, only the mWord flag; CheckMCode raises its
    // counter.
    if (b.mWord && counts.counts[WordUseCounts::M] == 0)
        return 'M';
    return 0;
}

// Claims the letters of one G code and then looks for its required words. counts is shared by all
// codes of the line, so it must be cleared before the first one and not in between.
int LineExecCls::CheckGCode(int code10, WordUseCounts& counts)
{
    InterpCls& I = *owner;
    const GCodeDef* def = (code10 >= 0 && code10 < kGCodeIndexSize) ? FindGCode(code10) : nullptr;
    if (def == nullptr)
        return I.LogError(1, "CheckGCode", true, "Unexpected");
    // The whole allowed list is claimed, not just the words on the line. G2 and G64 both list P,
    // so the pair is refused even when the line has no P.
    if (BlockCls::ClaimWords(GCodeAllowedWords(*def), counts) != 0)
        return I.LogError(1, "CheckGCode", true, kSameWords);
    const char missing = I.line.MissingWord(GCodeRequiredWords(*def));
    if (missing != 0) {
        char code[24];
        // code10 is the code times ten: 530 prints as G53, 382 as G38.2.
        if (code10 % 10 == 0)
            std::snprintf(code, sizeof(code), "G%d", code10 / 10);
        else
            std::snprintf(code, sizeof(code), "G%.1f", code10 / 10.0);
        char word[8] = {missing, 0};
        if (missing == '*')
            std::strcpy(word, "AXIS");
        return I.LogError(1, "CheckGCode", true, kRequired, code, word);
    }
    return 0;
}

// Works like CheckGCode, but reports a shared letter of a listed code only when the line has that
// letter. A code below 0 means an empty M group and claims nothing.
int LineExecCls::CheckMCode(int code, WordUseCounts& counts)
{
    InterpCls& I = *owner;
    if (code < 0)
        return 0;
    // The M word itself is used by every M code of the line.
    counts.counts[WordUseCounts::M]++;
    const MCodeDef* def = code <= 99 ? FindMCode(code) : nullptr;
    if (def == nullptr) {
        // A code outside the table is taken to use P, Q and R. A letter already claimed is an
        // error here even if the line lacks it, and no word is required.
        for (char c : {'P', 'Q', 'R'})
            if (ClaimLetter(c, counts))
                return I.LogError(1, "CheckMCode", true, kSameWords);
        return 0;
    }
    // After G2 has claimed P, M18 claims it again: without a P word on the line this passes, with
    // one it is an error.
    for (const char* p = MCodeAllowedWords(*def); *p != 0; ++p) {
        if (ClaimLetter(*p, counts) && I.line.HasWord(*p))
            return I.LogError(1, "CheckMCode", true, kSameWords);
    }
    const char missing = I.line.MissingWord(MCodeRequiredWords(*def));
    if (missing != 0) {
        char text[24];
        std::snprintf(text, sizeof(text), "M%d", code);
        char word[8] = {missing, 0};
        if (missing == '*')
            std::strcpy(word, "AXIS");
        return I.LogError(1, "CheckMCode", true, kRequired, text, word);
    }
    return 0;
}

// Takes an M code and its words back out of the line record, so that later steps see them as not
// read. The values stay in the slots; only the given flags and the group entry change.
int LineExecCls::ClearMCodeFlags(int code)
{
    BlockCls& b = owner->line;
    const MCodeDef* def = (code >= 0 && code <= 99) ? FindMCode(code) : nullptr;
    // An unlisted code clears the same P, Q and R that CheckMCode claims for it. A negative code
    // takes this branch too, so pass only a code the line holds.
    if (def == nullptr) {
        b.P.given = b.Q.given = b.R.given = false;
        b.mCodes[MGroupOther] = -1;
        return 0;
    }
    for (const char* p = MCodeAllowedWords(*def); *p != 0; ++p)
        if (WordSlot* s = b.Slot(*p))
            s->given = false;
    if (def->group >= 0 && def->group < MGroupCount)
        b.mCodes[def->group] = -1;
    return 0;
}

void LineExecCls::CopyModalState(ModalStateCls& destination, const ModalStateCls& source)
{
    destination = source;
}

// Brings the live modal state to S by running commands for the settings that differ, in a fixed
// order. The first failing command ends it with a logged error; what earlier steps changed stays
// changed. offsets tells whether the work and tool offsets are taken over as well.
int LineExecCls::RestoreModalState(const ModalStateCls& S, bool offsets)
{
    InterpCls& I = *owner;
    ModalStateCls& m = I.state.modal;
    const int L = I.GetFrameLineIndex();
    int r = 0;

    auto fail = [&](int code) { return I.LogError(code, "RestoreModalState", false, nullptr); };
    auto set = [&](int type, int value) -> int {
        CommandRecord c(type, L);
        c.value[0] = value;
        return ExecCmd(c);
    };
    // The stored lengths are in millimetres but a command takes program units. m is a reference,
    // so the units in force at the call count: in inches (1) a stored 50.8 is sent as 2. This is
    // why the units are restored before any length is sent.
    auto toProgram = [&](double v) { return m.units == 1 ? v / 25.4 : v; };
    auto positionToProgram = [&](const Position9& p) {
        Position9 out = p;
        // Indices 0 to 2 and 6 to 8 are the linear axes; 3 to 5 are A B C, angles that have no
        // inch form.
        if (m.units == 1)
            for (int i : {0, 1, 2, 6, 7, 8})
                out.AxisRef(i) = out.GetAxis(i) / 25.4;
        return out;
    };
    auto vectorToProgram = [&](const Vector3& v) {
        return m.units == 1 ? Vector3(v.x / 25.4, v.y / 25.4, v.z / 25.4) : v;
    };

    // 1. Custom scripts.
    if (m.customEnabled != S.customEnabled && (r = set(kCmdEnableCustom, S.customEnabled)) != 0)
        return fail(r);

    // 2. Plain modes.
    if (m.units != S.units && (r = set(kCmdUnits, S.units)) != 0)
        return fail(r);
    if (m.plane != S.plane && (r = set(kCmdPlane, S.plane)) != 0)
        return fail(r);
    if (m.distanceMode != S.distanceMode && (r = set(kCmdDistanceMode, S.distanceMode)) != 0)
        return fail(r);
    if (m.arcCentreMode != S.arcCentreMode && (r = set(kCmdArcCentreMode, S.arcCentreMode)) != 0)
        return fail(r);
    if (m.distanceModeABC != S.distanceModeABC && (r = set(kCmdDistanceModeABC, S.distanceModeABC)) != 0)
        return fail(r);
    if (m.polarMode != S.polarMode && (r = set(kCmdPolarMode, S.polarMode)) != 0)
        return fail(r);
    if (m.cycleReturnMode != S.cycleReturnMode && (r = set(kCmdCycleReturnMode, S.cycleReturnMode)) != 0)
        return fail(r);

    // 3. Feed.
    m.feedPerMinute = S.feedPerMinute;
    m.feedInverseTime = S.feedInverseTime;
    m.feedPerRev = S.feedPerRev;
    // The three feed values above are copied without a command, so a change of the feed number
    // alone runs nothing here. With a new mode, the mode is set first and then the feed that
    // belongs to it.
    if (m.feedMode != S.feedMode) {
        if ((r = set(kCmdFeedMode, S.feedMode)) != 0)
            return fail(r);
        CommandRecord c(kCmdFeedSpeed, L);
        // Inverse time feed is not a length per time and is sent unconverted.
        c.num[0] = S.feedMode == 1 ? S.feedInverseTime
                                   : toProgram(S.feedMode == 2 ? S.feedPerRev : S.feedPerMinute);
        if ((r = ExecCmd(c)) != 0)
            return fail(r);
    }

    // 4. Spindle speed.
    m.spindleRpm = S.spindleRpm;
    m.spindleCss = S.spindleCss;
    m.spindleMaxSpeed = S.spindleMaxSpeed;
    if (m.spindleMode != S.spindleMode) {
        CommandRecord c(kCmdSpindleMode, L);
        CommandRecord s(kCmdSpindleSpeed, L);
        if (S.spindleMode == 0) {
            c.value[0] = 0;
            s.num[0] = S.spindleRpm;
        } else {
            c.value[0] = 1;
            c.num[0] = S.spindleMaxSpeed;
            // Stored in millimetres, sent in feet or metres: 60960 becomes 200 with inch units,
            // 200000 becomes 200 with millimetres.
            s.num[0] = S.spindleCss / (m.units == 1 ? 304.8 : 1000.0);
        }
        if ((r = ExecCmd(c)) != 0 || (r = ExecCmd(s)) != 0)
            return fail(r);
    }

    // 5. Spindle, coolant and the switches.
    if (m.spindle != S.spindle && (r = set(kCmdSpindle, S.spindle)) != 0)
        return fail(r);
    if (m.mist != S.mist && (r = set(kCmdMist, S.mist)) != 0)
        return fail(r);
    if (m.flood != S.flood && (r = set(kCmdFlood, S.flood)) != 0)
        return fail(r);
    const struct
    {
        int ModalStateCls::*field;
        int type;
    } switches[] = {
        {&ModalStateCls::feedOverrideEnabled, kCmdEnableFeedOverride},
        {&ModalStateCls::spindleOverrideEnabled, kCmdEnableSpindleOverride},
        {&ModalStateCls::pauseEnabled, kCmdEnablePause},
        {&ModalStateCls::thcEnabled, kCmdEnableTHC},
        {&ModalStateCls::transEnabled, kCmdEnableTransform},
        {&ModalStateCls::warpEnabled, kCmdEnableWarp},
        {&ModalStateCls::customEnabled, kCmdEnableCustom},
    };
    // customEnabled was restored in step 1 already and is compared again here, which catches a
    // command in between that changed it.
    for (const auto& sw : switches)
        if (m.*(sw.field) != S.*(sw.field) && (r = set(sw.type, S.*(sw.field))) != 0)
            return fail(r);

    // 6. Coordinate system.
    bool coordDiffers = m.coordSystem != S.coordSystem || !Near(m.coordRotation, S.coordRotation);
    for (int i = 0; i < 9 && !coordDiffers; ++i)
        coordDiffers = !Near(m.coordOffsets.GetAxis(i), S.coordOffsets.GetAxis(i));
    // Runs also when only the rotation or an offset differs. The command carries just the number
    // of the system.
    if (coordDiffers && (r = set(kCmdCoordinateSystem, S.coordSystem)) != 0)
        return fail(r);

    // 7. Work and tool offsets.
    if (offsets) {
        m.workOffset = S.workOffset;
        m.toolOffset = S.toolOffset;
    }

    // 8. Lathe mode.
    if (m.latheMode != S.latheMode && (r = set(kCmdLatheMode, S.latheMode)) != 0)
        return fail(r);

    // 9. Axis offset.
    if (m.axisOffset.IsNotEqual(S.axisOffset)) {
        CommandRecord c(kCmdAxisOffset, L);
        c.words = positionToProgram(S.axisOffset);
        if ((r = ExecCmd(c)) != 0)
            return fail(r);
    }

    // 10. Scaling.
    auto vecDiffers = [](const Vector3& a, const Vector3& b) {
        // Same treats two unset values as equal; a plain != would find NaN different from NaN and
        // run the command each time.
        return !Same(a.x, b.x) || !Same(a.y, b.y) || !Same(a.z, b.z);
    };
    if (vecDiffers(m.scaleCentre, S.scaleCentre) || vecDiffers(m.scaleFactors, S.scaleFactors)) {
        CommandRecord c(kCmdAxisScale, L);
        c.vec1 = vectorToProgram(S.scaleCentre);
        c.vec2 = S.scaleFactors;
        if ((r = ExecCmd(c)) != 0)
            return fail(r);
    }

    // 11. Rotation.
    if (!Near(m.rotationAngle, S.rotationAngle) || vecDiffers(m.rotationCentre, S.rotationCentre)) {
        CommandRecord c(kCmdAxisRotation, L);
        c.vec1 = vectorToProgram(S.rotationCentre);
        c.num[0] = S.rotationAngle;
        if ((r = ExecCmd(c)) != 0)
            return fail(r);
    }

    // 12. Cutter compensation.
    if (m.toolComp != S.toolComp || !Same(m.toolCompDia, S.toolCompDia)) {
        CommandRecord c(kCmdCompensation, L);
        c.value[0] = S.toolComp;
        c.num[0] = toProgram(S.toolCompDia);
        if ((r = ExecCmd(c)) != 0)
            return fail(r);
    }

    // 13. Blending.
    m.camTol = S.camTol;
    // A change of camTol alone does not trigger the command: it has just been copied and is not
    // compared.
    if (m.blendMode != S.blendMode || !Same(m.blendTol, S.blendTol)) {
        CommandRecord c(kCmdBlendMode, L);
        c.value[0] = S.blendMode;
        c.num[0] = toProgram(S.blendTol);
        c.num[1] = std::isfinite(S.camTol) ? toProgram(S.camTol) : Position9::kUnset;
        if ((r = ExecCmd(c)) != 0)
            return fail(r);
    }
    return 0;
}

} // namespace Interpreter

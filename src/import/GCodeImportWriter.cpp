/*
 * Builds program text one line at a time: words are appended to a fixed buffer and FlushLine
 * passes the finished line to the output. The moves convert millimetres to output units, offer the
 * target to the script hook and then write the words that differ from the modal state. That state
 * is shared by moves, tool changes and outputs, so whoever writes a word must also record it, or
 * later lines will leave out something the machine still needs. A tool change must come before its
 * length offset is switched on.
 */
#include "import/GCodeImportWriter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/TextHelpers.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

namespace
{
constexpr double kInch = 25.4;
constexpr double kPi = 3.14159265358979323846;
// In the order of Position9's axis array, so one index serves for both the letter and the value.
const char kAxisLetters[] = "XYZABCUVW";

bool IsLinearAxis(int axis)
{
    // Indices 3 to 5 are A, B and C, which are angles and must not be converted to inches.
    return axis < 3 || axis > 5;
}

// An unset target is no change, while an unset last value makes any set target one. That is how
// the first move of a program writes its axes.
bool Changed(double target, double last)
{
    return Position9::IsSetValue(target) &&
           (!Position9::IsSetValue(last) || std::fabs(target - last) > GCode_ImportWriter::kChangeTolerance);
}
} // namespace

GCode_ImportWriter::GCode_ImportWriter()
{
    lastPosition.SetUnset();
    knifeAngle = Position9::kUnset;
    scriptTarget.SetUnset();
    line[0] = 0;
}

GCode_ImportWriter::~GCode_ImportWriter()
{
    // The iterator refers to the map, so it goes first. The map holds plain pointers, and clearing
    // it would not delete the layers.
    layerIterator.reset();
    for (LayerMap::Iterator i(layers); i.next();)
        delete i.getValue();
    layers.clear();
}

void GCode_ImportWriter::Append(const char* text, int length)
{
    // Keeps used at or below 510, so the closing zero still fits the 512 bytes. The text needs no
    // terminator of its own, because the length counts.
    const int room = kLineLimit - used;
    if (output == nullptr || room <= 0 || length <= 0)
        return;
    const int n = length < room ? length : room;
    std::memcpy(line + used, text, (size_t)n);
    used += n;
    line[used] = 0;
}

void GCode_ImportWriter::Printf(const char* format, ...)
{
    if (output == nullptr || used >= kLineLimit || format == nullptr)
        return;
    char text[kLineSize];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, which may exceed the buffer; the count is then
    // limited to the 511 characters really there. A negative result is an error and appends
    // nothing.
    if (n > 0)
        Append(text, n < (int)sizeof text ? n : (int)sizeof text - 1);
}

void GCode_ImportWriter::PrintNumber(double value)
{
    // The letter is appended separately, so a caller has to test the value before writing the
    // letter.
    if (!std::isfinite(value))
        return;
    char text[kDoubleTextSize];
    Append(text, FormatDouble(text, value));
}

void GCode_ImportWriter::FlushLine()
{
    if (output != nullptr)
        output->AppendLine(used, line);
    used = 0;
    line[0] = 0;
}

char GCode_ImportWriter::RemapLetter(char letter) const
{
    // One row per plane, read at the position of the given letter: with Plane 1, X becomes Z and J
    // becomes I. Any other Plane value uses the first row.
    static const char* const kTurned[3] = {"XYZIJK", "ZXYKIJ", "YZXJKI"};
    const char* given = std::strchr("XYZIJK", letter);
    // strchr also finds the closing zero of a string, so a zero letter has to be excluded first.
    if (letter != 0 && given != nullptr)
        return kTurned[(Plane >= 0 && Plane <= 2) ? Plane : 0][given - "XYZIJK"];
    if (letter != 0 && std::strchr("ABCUVW", letter) != nullptr)
        return letter;
    return '?';
}

void GCode_ImportWriter::AxisWord(char letter)
{
    const char c = RemapLetter(letter);
    Append(&c, 1);
}

double GCode_ImportWriter::ToOutput(double millimetres) const
{
    // The setting is read at each call. It must not change during a program, or the stored modal
    // values would be in the wrong unit.
    return gSettings.units != 0 ? millimetres / kInch : millimetres;
}

Position9 GCode_ImportWriter::ToOutput(const Position9& millimetres) const
{
    Position9 out = millimetres;
    for (int k = 0; k < 9; ++k)
        if (IsLinearAxis(k))
            out.axis[k] = ToOutput(out.axis[k]);
    return out;
}

bool GCode_ImportWriter::CallMoveHook(const char* hook, const double* args, int count)
{
    return false;
}

void GCode_ImportWriter::MoveTraverse(const Position9& position)
{
    StraightMove(true, position);
}

void GCode_ImportWriter::MoveFeed(const Position9& position)
{
    StraightMove(false, position);
}

void GCode_ImportWriter::MoveTo(bool traverse, const Position9& position)
{
    StraightMove(traverse, position);
}

void GCode_ImportWriter::StraightMove(bool traverse, const Position9& position)
{
    StraightMoveOut(traverse, ToOutput(position));
}

void GCode_ImportWriter::StraightMoveOut(bool traverse, const Position9& target)
{
    scriptTarget = target;
    // When the hook answers true, lastPosition, lastF and forceFlag are left untouched here.
    if (CallMoveHook(traverse ? "onImportMoveTraverse" : "onImportMoveFeed", target.axis, 9))
        return;

    // All axes are decided before anything is written, because a move without any axis word gives
    // no line at all.
    bool write[9];
    bool any = false;
    for (int k = 0; k < 9; ++k) {
        const bool changed = Changed(target.axis[k], lastPosition.axis[k]);
        const bool forced = forceFlag && Position9::IsSetValue(target.axis[k]);
        bool w;
        // Z, like W below, is written in 3D mode alone and is not forced. In 2D the height belongs
        // to ZMove.
        if (k < 3)
            w = AxesXYZ && (k == 2 ? changed && Mode == 1 : changed || forced);
        else if (k < 6)
            w = AxesABC && changed;
        else
            w = AxesUVW && (k == 8 ? changed && Mode == 1 : changed || forced);
        write[k] = w;
        any = any || w;
    }
    // Used up by this move, even if no line comes of it.
    forceFlag = false;
    if (!any)
        return;

    Printf("%s", traverse ? "G00" : "G01");
    for (int k = 0; k < 9; ++k) {
        if (!write[k])
            continue;
        Printf(" ");
        AxisWord(kAxisLetters[k]);
        PrintNumber(target.axis[k]);
        // Just the written axes are recorded. In 2D the target's Z is therefore not stored, and
        // lastPosition.z keeps the real tool height for MoveUp.
        lastPosition.axis[k] = target.axis[k];
    }
    const double feed = ToOutput(FeedSpeed);
    // A rapid leaves a changed feed pending, since lastF stays as it was, and the next cutting
    // move writes it.
    if (!traverse && std::isfinite(feed) && feed != lastF) {
        Printf(" F");
        PrintNumber(feed);
        lastF = feed;
    }
    FlushLine();
}

void GCode_ImportWriter::MoveArc(bool counterClockwise, const Position9& end, double i, double j, double centreX,
                                 double centreY, double sweep)
{
    const Position9 target = ToOutput(end);
    const double oi = ToOutput(i);
    const double oj = ToOutput(j);
    scriptTarget = target;
    const double args[5] = {target.x, target.y, target.z, oi, oj};
    if (CallMoveHook("onImportMoveArc", args, 5))
        return;

    Printf("%s", counterClockwise ? "G03" : "G02");
    // X and Y always (a value that is not finite has no word).
    for (int k = 0; k < 3; ++k) {
        if (!Position9::IsSetValue(target.axis[k]))
            continue;
        // Z goes along in 3D mode when it changes, which makes the arc a helix.
        if (k == 2 && !(Changed(target.z, lastPosition.z) && Mode == 1))
            continue;
        Printf(" ");
        AxisWord(kAxisLetters[k]);
        PrintNumber(target.axis[k]);
        lastPosition.axis[k] = target.axis[k];
    }
    if (oi != 0 && std::isfinite(oi)) {
        Printf(" ");
        AxisWord('I');
        PrintNumber(oi);
    }
    if (oj != 0 && std::isfinite(oj)) {
        Printf(" ");
        AxisWord('J');
        PrintNumber(oj);
    }
    if (TangKnifeEnabled && Mode == 0) {
        if (!Position9::IsSetValue(knifeAngle))
            knifeAngle = 0;
        // The knife follows the tangent through the arc: a counterclockwise quarter turn adds 90
        // degrees. KnifeAlign must have set the start direction before.
        knifeAngle += sweep * 180.0 / kPi;
        Printf(" C");
        PrintNumber(std::round(knifeAngle * 100.0) / 100.0);
    }
    const double feed = ToOutput(FeedSpeed);
    if (std::isfinite(feed) && feed != lastF) {
        Printf(" F");
        PrintNumber(feed);
        lastF = feed;
    }
    FlushLine();
}

void GCode_ImportWriter::ToolChange(int toolNumber)
{
    // Tool 0 is written each time; another number is skipped when it is already loaded.
    if (toolNumber != 0 && toolNumber == tool)
        return;
    Printf("T%d M06", toolNumber);
    FlushLine();
    tool = toolNumber;
}

void GCode_ImportWriter::ToolLengthOn()
{
    if (tool <= 0 || tool == activeH)
        return;
    // An offset still active for another tool is cancelled first: going from tool 1 to tool 2
    // writes G49 and then G43 H2.
    if (activeH > 0) {
        Printf("G49");
        FlushLine();
        activeH = -1;
    }
    Printf("G43 H%d", tool);
    FlushLine();
    activeH = tool;
}

void GCode_ImportWriter::ToolLengthOff()
{
    if (activeH <= 0)
        return;
    Printf("G49");
    FlushLine();
    activeH = -1;
}

void GCode_ImportWriter::OutputsOn()
{
    if (UseFlood && !floodOn) {
        Printf("M08");
        FlushLine();
        floodOn = true;
    }
    if (UseMist && !mistOn) {
        Printf("M07");
        FlushLine();
        mistOn = true;
    }
    // The coolant lines come before the spindle line.
    if (UseSpindle && !spindleOn)
        SpindleOnLine();
}

void GCode_ImportWriter::SpindleOnLine()
{
    Printf("M03");
    // lastS survives M05, so a restart at the same speed writes M03 alone. A speed of 0 or below,
    // such as the default -1, writes no S word.
    if (SpindleSpeed > 0 && SpindleSpeed != lastS && std::isfinite(SpindleSpeed)) {
        Printf(" S");
        PrintNumber(SpindleSpeed);
        lastS = SpindleSpeed;
    }
    FlushLine();
    spindleOn = true;
}

void GCode_ImportWriter::OutputsOff()
{
    if (spindleOn) {
        Printf("M05");
        FlushLine();
        spindleOn = false;
    }
    // One M09 ends both coolants, so both flags are cleared with it.
    if (floodOn || mistOn) {
        Printf("M09");
        FlushLine();
        floodOn = false;
        mistOn = false;
    }
}

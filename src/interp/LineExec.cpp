// Line execution: one parsed line through its stages (checks, run range,
// O-words, skipping, assignments, subprogram calls, scripts, comments, the
// actions, leftover codes), and the command dispatch.

#include "interp/LineExec.h"

#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>

#include "core/TextHelpers.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/StartScript.h"

namespace Interpreter
{

// Numbers and words start as unset, so a handler can tell a value the line did not give from a
// real 0.
CommandRecord::CommandRecord()
{
    for (double& d : num)
        d = Position9::kUnset;
    words.SetUnset();
}

// Delegating first means that a record made for a type also starts with all its values unset.
CommandRecord::CommandRecord(int t, int line) : CommandRecord()
{
    type = t;
    lineIndex = line;
}

LineExecCls::LineExecCls(InterpCls* o) : owner(o)
{
    pendingStart.SetUnset();
}

LineExecCls::~LineExecCls()
{
    DestroyPending();
    delete spareNode;
}

// Hands on the code of a failed inner call with the name of this stage and no message text, and
// returns what the log gives back.
int LineExecCls::PassOn(int code, const char* name)
{
    return owner->errorLog.LogError(code, name, false, nullptr);
}

namespace
{
// "G1" or "G38.2".
const char* GText(int code10, char* buffer, int size)
{
    // G codes are held as ten times their number, so 10 prints as G1 and 382 as G38.2. M codes are
    // held as they are.
    if (code10 % 10 == 0)
        std::snprintf(buffer, size, "G%d", code10 / 10);
    else
        std::snprintf(buffer, size, "G%.1f", code10 / 10.0);
    return buffer;
}

// Whether every group of codes[0..count) is -1 (no code). -1 has every bit
// set, so the AND of all entries is -1 exactly then; the loop has no branch
// and runs for every line.
inline bool NoCodeIn(const int* codes, int count)
{
    int all = -1;
    for (int i = 0; i < count; ++i)
        all &= codes[i];
    return all == -1;
}

// End callback for the frame pushed by StartFromLine, which has nothing to do when it ends.
int NoopFrameEnd(InterpCls*, ProgramFrameCls*)
{
    return 0;
}
} // namespace

// ---------------------------------------------------------------- stages

int LineExecCls::EndLine()
{
    InterpCls& I = *owner;
    I.state.executedLines++;
    // A line from a script does not move the frame's program line, and a repeated line has to be
    // met again, so neither advances the frame.
    if (!I.line.fromScript && !I.line.repeatLine)
        I.AdvanceFrameLine();
    // The flag holds for one pass only; left set, it would keep the frame on this line.
    I.line.repeatLine = false;
    return 0;
}

// Returns 0 when the line is dealt with, otherwise an error code. Stages that leave early do not
// pass through EndLine, so each of them either advances the frame itself or leaves that to the
// function it returns through.
int LineExecCls::ExecLine()
{
    InterpCls& I = *owner;
    BlockCls& b = I.line;
    ProgramStateCls& st = I.state;
    MachineTablesCls& t = I.tables;
    const int lineIndex = I.GetFrameLineIndex();
    int r;

    // 1. Validation of codes and words.
    if (I.skipLabel.IsEmpty()) {
        // Each checked code records in counts the words it uses. What remains unclaimed afterwards
        // is reported as an error, so these checks come before any stage that changes state.
        WordUseCounts counts;
        counts.Clear();
        // In group order; groups without a code are passed over four at a time.
        for (int g0 = 0; g0 < GGroupCount; g0 += 4) {
            // The last batch is cut at GGroupCount, so that the test does not read beyond the
            // array when the count is not a multiple of four.
            const int end = g0 + 4 < GGroupCount ? g0 + 4 : GGroupCount;
            if (NoCodeIn(b.gCodes + g0, end - g0))
                continue;
            for (int g = g0; g < end; ++g) {
                const int code = b.gCodes[g];
                if (code == -1)
                    continue;
                if ((r = CheckGCode(code, counts)) != 0)
                    return I.LogError(r, "ExecLine", false, nullptr);
            }
        }
        // Most lines hold no M code: only the groups that have one are checked.
        if (!NoCodeIn(b.mCodes, MGroupCount)) {
            for (int m = 0; m < MGroupCount; ++m) {
                if (b.mCodes[m] < 0)
                    continue;
                if ((r = CheckMCode(b.mCodes[m], counts)) != 0)
                    return I.LogError(r, "ExecLine", false, nullptr);
            }
        }
        // The line has axis or polar words, but none of its codes took them. Without a motion code
        // on the line they belong to the modal motion.
        if (counts.counts[WordUseCounts::AxisTotal] == 0 && (b.HasAnyAxis() || b.HasPolar())) {
            const int motion = b.gCodes[GGroupMotion];
            if (motion == 800) {
                if ((r = CheckGCode(motion, counts)) != 0)
                    return I.LogError(r, "ExecLine", false, nullptr);
            } else if (motion != -1) {
                return I.LogError(1, "ExecLine", true, "Unexpected");
            } else {
                // With G80 (800) active, bare axis words move as G1 (10): "X5" after G80 is
                // handled as "G1 X5". The code is written into the line itself, so later stages
                // see it as if programmed, and it is checked so that it claims the axis words.
                int modal = st.modal.motion;
                if (modal == 800)
                    modal = 10;
                b.gCodes[GGroupMotion] = modal;
                if ((r = CheckGCode(modal, counts)) != 0)
                    return I.LogError(r, "ExecLine", false, nullptr);
            }
        }
        const char unused = FirstUnclaimedWord(b, counts);
        if (unused != 0) {
            // The word letter becomes a terminated one-character text, since the message takes a
            // string.
            const char text[2] = {unused, 0};
            return I.LogError(1, "ExecLine", true, "'%s' word without command that uses it", text);
        }
        if (b.HasPolar()) {
            static const char kPlaneAxes[3][2] = {{'X', 'Y'}, {'Y', 'Z'}, {'Z', 'X'}};
            // Polar words replace the two axes of the active plane. With plane 2, Z and X are
            // refused but Y is still allowed. A plane number outside 0 to 2 is treated as plane 0,
            // which also keeps the table index in range.
            const int plane = st.modal.plane >= 0 && st.modal.plane <= 2 ? st.modal.plane : 0;
            for (char axis : kPlaneAxes[plane]) {
                if (b.HasWord(axis)) {
                    const char text[2] = {axis, 0};
                    return I.LogError(1, "ExecLine", true, "Polar coordinates and %s word not allowed", text);
                }
            }
        }
    }

    // 2. Run range.
    const int current = st.frames[0].frameLine;
    // The range is compared with the line of frame 0, whichever frame is running, so lines of a
    // subprogram follow the position in the main program.
    if (I.runRangeOutput) {
        if ((t.firstLine > 0 && current < t.firstLine) || (t.lastLine > 0 && current > t.lastLine)) {
            // Pending work is flushed while output is still on. The modal state is saved
            // afterwards, as the state StartFromLine later goes back to.
            if ((r = FlushPendingLine(false)) != 0)
                return PassOn(r, "ExecLine");
            I.runRangeOutput = false;
            st.savedOutputState = st.modal;
        }
    } else if (t.firstLine > 0 && current >= t.firstLine) {
        return StartFromLine(lineIndex);
    }

    // 3. O-word.
    if (b.oWordName.IsNotEmpty())
        return ExecOWord();

    // 4. Skipping to an O-word or to an N number.
    if (I.skipLabel.IsNotEmpty()) {
        // Lines with an O-word have already left through ExecOWord, which therefore has to
        // recognise the target; only lines to be passed over arrive here.
        if (b.fromScript)
            return I.LogError(1, "ExecLine", true, "O-word inside script is not allowed");
        if (!b.repeatLine)
            I.AdvanceFrameLine();
        b.repeatLine = false;
        return 0;
    }
    if (I.skipToNumber > 0) {
        // The N word has to be present as well as equal. The matching line is not skipped: it
        // clears the target and carries on with its assignments.
        if (!(b.N.given && b.N.value == I.skipToNumber)) {
            if (!b.repeatLine && !b.fromScript)
                I.AdvanceFrameLine();
            b.repeatLine = false;
            return 0;
        }
        I.skipToNumber = 0;
    }

    // 5. Parameter assignments.
    for (ListNodeRec* n = b.paramSets.First(); n != nullptr; n = n->next) {
        // The values are finished numbers, so nothing is evaluated here. Only parameters 1 to 5000
        // are written; other indexes are ignored without an error.
        auto* e = static_cast<LocalNumberedEntry*>(n->data);
        if (e != nullptr && e->index >= 1 && e->index <= 5000)
            st.numbered[e->index] = e->value;
    }
    for (NamedParamRec* p = b.namedParamSets.First(); p != nullptr; p = p->next) {
        // The leading underscore decides the scope: "_depth" goes to the global parameters,
        // "depth" to the frame now running.
        if (p->name[0] == '_')
            st.globalParams.SetNamedParam(p->name, 0, 0, p->value);
        else if (st.frameIndex >= 0 && st.frameIndex < kFrameCount)
            st.frames[st.frameIndex].localParams.SetNamedParam(p->name, 0, 0, p->value);
    }

    // 6. Subprogram calls.
    const int progM = b.mCodes[MGroupProgram];
    if (!b.fromScript) {
        // M98 and G65 (650) are turned into an O-word call of kind 7 and share its code path. The
        // rounded P value becomes the name, padded with blanks to four characters: P1234 gives
        // "1234" and P100 gives " 100".
        if (progM == 98 || b.gCodes[GGroupMacroCall] == 650) {
            if (!b.P.given)
                return I.LogError(1, "ExecLine", true, "Unexpected");
            char name[32];
            std::snprintf(name, sizeof(name), "%4d", RoundClampToInt(b.P.value));
            b.oWordKind = 7;
            b.oWordName.Set(name, (int)std::strlen(name));
            return ExecOWord();
        }
        if (progM == 99) {
            // M99 becomes an O-word of kind 5 that carries the running frame's own name, with its
            // value unset because M99 supplies none.
            const TextCls& fname = st.Current().frameName;
            b.oWordKind = 5;
            b.oWordName.Set(fname.Text(), fname.Length());
            b.oWordValue = Position9::kUnset;
            return ExecOWord();
        }
    }

    // 7. Script lines.
    if (b.scriptText.IsNotEmpty() || b.scriptEnd || b.scriptBlankLine) {
        if (b.fromScript)
            return I.LogError(1, "ExecLine", true, "Script inside script is not allowed");
        return ExecScriptLine();
    }

    // 8. Comment commands.
    if (b.commentClosed && b.comment.IsNotEmpty()) {
        // A comment command does not end the line: unless it fails, codes beside it are still
        // executed below.
        bool handled = false;
        if ((r = ExecComment(&handled)) != 0)
            return PassOn(r, "ExecLine");
    }

    // 9. Nothing to execute.
    if (b.itemCount == 0)
        return EndLine();

    // 10. Calls inside script output.
    if (b.fromScript && (progM == 98 || progM == 99 || b.gCodes[GGroupMacroCall] != -1))
        return I.LogError(1, "ExecLine", true, "Macro inside script is not allowed");

    // 11. The actions.
    bool macroStarted = false;
    r = ExecActions(lineIndex, &macroStarted);
    if (r != 0)
        return r;
    // The line has started a frame of its own, so it is not finished here: EndLine is not called,
    // and the line is neither counted nor advanced.
    if (macroStarted)
        return 0;

    // 12. Codes nothing used.
    char text[32];
    // A code still present after the actions counts as unknown, so whatever handles a code has to
    // set its group back to -1. The first three M groups and G group 0 are exempt from this test.
    if (!NoCodeIn(b.mCodes + 3, MGroupCount - 3)) {
        for (int m = 3; m < MGroupCount; ++m) {
            if (b.mCodes[m] != -1) {
                std::snprintf(text, sizeof(text), "M%d", b.mCodes[m]);
                return I.LogError(1, "ExecLine", true, "Unknown M-code '%s'", text);
            }
        }
    }
    if (!NoCodeIn(b.gCodes + 1, GGroupCount - 1)) {
        for (int g = 1; g < GGroupCount; ++g) {
            if (b.gCodes[g] != -1)
                return I.LogError(1, "ExecLine", true, "Unknown G-code '%s'", GText(b.gCodes[g], text, sizeof(text)));
        }
    }

    // 13. End.
    return EndLine();
}

// The start-from-line sequence: output is switched on at the first line of
// the run range, the scanned modal state is sent to the machine, and on the
// machine interpreter a frame that moves to the start position runs first.
int LineExecCls::StartFromLine(int lineIndex)
{
    (void)lineIndex;
    InterpCls& I = *owner;
    ProgramStateCls& st = I.state;
    BlockCls& b = I.line;
    int r;

    // The line that triggered the start has not been executed yet, so it has to be met again after
    // this sequence.
    b.repeatLine = true;
    // With firstLine at 0 neither range test for the start can apply again, so the sequence runs
    // once and output is not switched off for lying before the start.
    I.tables.firstLine = 0;

    // Keeps the modes gathered while output was off, then goes back to those in force when it was
    // switched off. RestoreModalState thus works from the old state towards the scanned one, with
    // output already on.
    const ModalStateCls scanned = st.modal;
    st.modal = st.savedOutputState;
    I.runRangeOutput = true;
    if ((r = RestoreModalState(scanned)) != 0)
        return PassOn(r, "ExecLine");
    // The selected tool is set directly from the scan, whatever the restore left in it.
    st.modal.selectedTool = scanned.selectedTool;

    // The position is later written as program text, which is read in the active units. In inch
    // mode the linear axes XYZ and UVW are divided by 25.4, so 50.8 becomes 2; indexes 3 to 5 are
    // the rotary axes ABC and stay as they are.
    Position9 start = st.machinePosition;
    if (st.modal.units == 1)
        for (int i : {0, 1, 2, 6, 7, 8})
            start.AxisRef(i) = start.GetAxis(i) / 25.4;
    if ((r = Cmd_Program_Begin(-1)) != 0)
        return PassOn(r, "ExecLine");

    // Any other interpreter stops here with repeatLine still set, so it goes on with the
    // triggering line and no start move.
    if (owner != &gInterpreter)
        return 0;

    // The start sequence runs as a subprogram whose text is built here, so its lines go through
    // the same stages as program lines.
    ProgramFrameCls* frame = PushSubCall(&NoopFrameEnd, &b);
    if (frame == nullptr)
        return PassOn(b.errorCode != 0 ? b.errorCode : 1, "ExecLine");
    // The copied line runs again when the frame ends.
    b.repeatLine = false;
    LineListCls* text = frame->frameProgram;
    if (text == nullptr)
        return I.LogError(1, "ExecLine", true, "Unexpected");
    text->Clear();
    const char* name = frame->frameName.Text();
    // The opening and closing lines use the name of the pushed frame, so the generated text forms
    // one complete subprogram around the script and the move.
    text->AppendFormat("O<%s>sub", name);
    const std::string script = StartCommandScript();
    size_t pos = 0;
    while (pos < script.size()) {
        // The last part may lack a line feed; end is then the script size and pos passes it, which
        // ends the loop. Empty lines are kept.
        size_t end = script.find('\n', pos);
        if (end == std::string::npos)
            end = script.size();
        std::string part = script.substr(pos, end - pos);
        if (!part.empty() && part.back() == '\r')
            part.pop_back();
        text->AppendLine((int)part.size(), part.c_str());
        pos = end + 1;
    }
    // The move follows the script, so the axes go to the start position after whatever the script
    // did.
    const std::string move = FormatStartMove(start);
    text->AppendLine((int)move.size(), move.c_str());
    text->AppendFormat("G09");
    text->AppendFormat("O<%s>endsub", name);
    // The index is built last, once all lines are in place.
    text->BuildIndex();
    return 0;
}

std::string LineExecCls::StartCommandScript()
{
    return GetStartScript();
}

std::string LineExecCls::FormatStartMove(const Position9& position)
{
    static const char kAxes[] = "XYZABCUVW";
    std::string out = "G53 G00";
    for (int i = 0; i < 9; ++i) {
        const double v = position.GetAxis(i);
        // An unset axis is left out of the text, so the move does not command it. With only X and
        // Z set, the line holds just those two words after "G53 G00".
        if (!Position9::IsSetValue(v))
            continue;
        char number[kDoubleTextSize];
        FormatDouble(number, v);
        out += ' ';
        out += kAxes[i];
        out += number;
    }
    return out;
}

// ---------------------------------------------------------------- dispatch

int LineExecCls::ExecCmd(CommandRecord& c)
{
    InterpCls& I = *owner;
    // Counts every record handed in, including empty ones and those that fail.
    I.line.commandCount++;
    const int L = c.lineIndex;
    // The meaning of each slot in value and num depends on the type, so code that fills a record
    // has to agree with the argument order in the switch below.
    const int* v = c.value;
    const double* n = c.num;

    // This compares positions in the command enum, so a command inserted between these two also
    // discards the stored cycle values.
    if (c.type >= kCmdHomeSet && c.type <= kCmdMoveProbe)
        I.state.cycleState.Reset();

    switch (c.type) {
    case kCmdNone: return 0;
    case kCmdDummy: return Cmd_Dummy(L);
    case kCmdProgramBegin: return Cmd_Program_Begin(L);
    case kCmdProgramEnd: return Cmd_Program_End(L, v[0]);
    case kCmdStopAndSync: return Cmd_StopAndSync(L);
    case kCmdPause: return Cmd_Pause(L, c.flag);
    case kCmdUnits: return Cmd_SetUnits(L, v[0]);
    case kCmdPlane: return Cmd_SetPlane(L, v[0]);
    case kCmdDistanceMode: return Cmd_SetDistanceMode(L, v[0]);
    case kCmdArcCentreMode: return Cmd_SetArcCentreMode(L, v[0]);
    case kCmdDistanceModeABC: return Cmd_SetDistanceModeABC(L, v[0]);
    case kCmdPolarMode: return Cmd_SetPolarMode(L, v[0]);
    case kCmdCycleReturnMode: return Cmd_SetCycleReturnMode(L, v[0]);
    case kCmdFeedMode: return Cmd_SetFeedMode(L, v[0]);
    case kCmdFeedSpeed: return Cmd_FeedSpeed(L, n[0]);
    case kCmdSpindleMode: return Cmd_SetSpindleMode(L, v[0], n[0]);
    case kCmdSpindleSpeed: return Cmd_SpindleSpeed(L, n[0]);
    case kCmdToolSelect: return Cmd_ToolSelect(L, v[0]);
    case kCmdToolCurrent: return Cmd_ToolCurrent(L, v[0]);
    case kCmdToolChange: return Cmd_ToolChange(L);
    case kCmdToolSet: return Cmd_ToolSet(L, v[0]);
    case kCmdSpindle: return Cmd_Spindle(L, v[0]);
    case kCmdMist: return Cmd_Mist(L, v[0]);
    case kCmdFlood: return Cmd_Flood(L, v[0]);
    case kCmdInputWait: return Cmd_InputWait(L, v[0]);
    case kCmdOutput: return Cmd_Output(L, v[0], v[1]);
    case kCmdOutputPWM: return Cmd_OutputPWM(L, v[0], n[0], n[1]);
    case kCmdOutputServo: return Cmd_OutputServo(L, v[0], n[0]);
    case kCmdOutputSPI: return Cmd_OutputSPI(L, v[0], v[1], v[2]);
    case kCmdOutputSPIpin: return Cmd_OutputSPIpin(L, v[0], v[1], c.flag, v[2]);
    case kCmdOutputSPIparam: return Cmd_OutputSPIparam(L, v[0], v[1], v[2], v[3]);
    case kCmdOutputTX: return Cmd_OutputTX(L, v[0]);
    case kCmdOutputTXparam: return Cmd_OutputTXparam(L, v[0], v[1]);
    case kCmdOutputI2C: return Cmd_OutputI2C(L, v[0], v[1]);
    case kCmdOutputI2Cparam: return Cmd_OutputI2Cparam(L, v[0], v[1], v[2], v[3], v[4]);
    case kCmdInput: return Cmd_Input(L, v[0], v[1]);
    case kCmdInputSPI: return Cmd_InputSPI(L, v[0], v[1], v[2]);
    case kCmdInputSPIpin: return Cmd_InputSPIpin(L, v[0], v[1], v[2]);
    case kCmdInputAux: return Cmd_InputAux(L, v[0], v[1]);
    case kCmdEnableFeedOverride: return Cmd_EnableFeedOverride(L, v[0]);
    case kCmdEnableSpindleOverride: return Cmd_EnableSpindleOverride(L, v[0]);
    case kCmdEnablePause: return Cmd_EnablePause(L, v[0]);
    case kCmdEnableTHC: return Cmd_EnableTHC(L, v[0]);
    case kCmdEnableTransform: return Cmd_EnableTransform(L, v[0]);
    case kCmdEnableWarp: return Cmd_EnableWarp(L, v[0]);
    case kCmdEnableCustom: return Cmd_EnableCustom(L, v[0]);
    case kCmdSetMachinePosition: return Cmd_Set_MachinePosition(L, c.words);
    case kCmdSetToolTable: return Cmd_Set_ToolTable(L, v[0], c.words, n[0], n[1], n[2]);
    case kCmdSetCoordinateSystem: return Cmd_Set_CoordinateSystem(L, v[0], c.words, n[0]);
    // The whole number array is passed on here, not single slots.
    case kCmdSetTransformation: return Cmd_Set_Transformation(L, v[0], n);
    case kCmdCoordinateSystem: return Cmd_CoordinateSystem(L, v[0]);
    case kCmdWorkOffset: return Cmd_WorkOffset(L, c.words, c.flag, c.machine);
    case kCmdToolOffset: return Cmd_ToolOffset(L, c.words);
    case kCmdLatheMode: return Cmd_SetLatheMode(L, v[0]);
    case kCmdAxisOffset: return Cmd_AxisOffset(L, c.words);
    case kCmdAxisScale: return Cmd_AxisScale(L, c.vec1, c.vec2);
    case kCmdAxisRotation: return Cmd_AxisRotation(L, c.vec1, n[0]);
    case kCmdCompensation: return Cmd_SetCompensation(L, v[0], n[0]);
    case kCmdBlendMode: return Cmd_BlendMode(L, v[0], n[0], n[1]);
    case kCmdDwell: return Cmd_Dwell(L, n[0], c.flag);
    case kCmdHomeSet: return Cmd_Home_Set(L, v[0], c.words);
    case kCmdHomeGoTo: return Cmd_Home_GoTo(L, v[0], c.words, c.machine);
    case kCmdSetMotionCode: return Cmd_SetMotionCode(L, v[0]);
    case kCmdMoveRapid: return Cmd_MoveRapid(L, v[0], c.words, n[0], n[1], c.machine);
    case kCmdMoveLine: return Cmd_MoveLine(L, v[0], c.words, n[0], n[1], c.machine, n[2], n[3]);
    case kCmdMoveArc:
        return Cmd_MoveArc(L, v[0], c.words, n[0], n[1], c.flag, c.vec1, n[2], v[1], c.machine, n[3]);
    case kCmdMoveCubicSpline: return Cmd_MoveCubicSpline(L, c.words, c.vec1, c.vec2, c.machine);
    case kCmdMoveQuadraticSpline: return Cmd_MoveQuadraticSpline(L, c.words, c.vec1, c.machine);
    case kCmdMoveNURBSSplineAdd: return Cmd_MoveNURBSSplineAdd(L, c.words, n[0], n[1], c.machine);
    case kCmdMoveNURBSSpline: return Cmd_MoveNURBSSpline(L, c.machine);
    case kCmdMoveCircle: return Cmd_MoveCircle(L, c.flag, n[0], n[1], n[2], n[3], c.flag2, c.machine);
    case kCmdMoveSynch: return Cmd_MoveSynch(L, v[0], c.words, n[0], c.flag, c.machine);
    case kCmdMoveProbe: return Cmd_MoveProbe(L, v[0], c.words, v[1], v[2], c.machine, n[0]);
    case kCmdCycle: {
        CycleStateCls& cs = I.state.cycleState;
        const int code = v[0];
        // Changing to one of these cycles drops the values of the previous one. Changing between
        // the drilling cycles keeps them: G83 after G81 still has the earlier depth unless its
        // block gives a new one.
        if (code != cs.cycleCode && (code == 760 || code == 121 || code == 131))
            cs.Reset();
        cs.cycleCode = code;
        // In incremental distance mode X and Y are steps from where the tool
        // stands: a block moves only by the steps written on it.
        if (I.state.modal.distanceMode == 1)
            cs.values[0] = cs.values[1] = std::numeric_limits<double>::quiet_NaN();
        // Only finite numbers overwrite, so a value the block leaves out keeps its earlier
        // setting. If slot 2 holds -10 and the next block gives only X and Y, it stays -10.
        for (int i = 0; i < 13; ++i)
            if (std::isfinite(n[i]))
                cs.values[i] = n[i];
        switch (code) {
        case 730: case 810: case 820: case 830: case 850: case 860: case 870: case 880: case 890:
            // The handler gets the merged cycle state and not the record, so it also sees values
            // from earlier blocks.
            return Cmd_CycleDrilling(L, cs, c.machine);
        case 121: case 131:
            return Cmd_CycleSpiralPocket(L, cs, c.machine);
        default:
            return I.LogError(1, "ExecCmd", true, "Not implemented in this version");
        }
    }
    default:
        // A type without a case is an error, while kCmdNone succeeds without doing anything; a new
        // command therefore needs its own case here.
        return I.LogError(1, "ExecCmd", true, "Unexpected");
    }
}

} // namespace Interpreter

#pragma once
// The block executor of an interpreter instance: runs the parsed line
// (ExecLine), dispatches every action through ExecCmd to its command handler,
// checks codes and words, and is the single exit of motion records (line
// joining, the process and path callbacks).
//
// Handler bodies live in group files:
//   LineExec.cpp           ExecLine, ExecCmd
//   LineExec_Actions.cpp   the actions of a line and their arguments
//   CodeChecks.cpp         code checks, modal state restore
//   MotionOutput.cpp       record output and line joining
//   LineExec_Program.cpp   program begin/end, pause, modal setters, feed,
//                          tools, spindle, coolant
//   LineExec_IO.cpp        input and output commands
//   LineExec_Offsets.cpp   coordinate systems, offsets, scale, rotation,
//                          compensation, blending, G10
//   LineExec_Moves.cpp     straight moves, homing, probing, dwell
//   LineExec_Arcs.cpp, LineExec_Splines.cpp, LineExec_Cycles.cpp
//   LineExec_OWords.cpp    O-word control flow
//   LineExec_Macros.cpp    subprogram frames, M-code macros
//   LineExec_Comments.cpp  comment commands
//   LineExec_Scripts.cpp   script blocks and operator dialogs

#include <cstdint>
#include <string>
#include <vector>

#include "core/MotionCmd.h"
#include "core/Position9.h"
#include "core/Vector3.h"
#include "interp/BlockRecord.h"
#include "interp/IntRounding.h"

namespace Interpreter
{

class InterpCls;
class ModalStateCls;
class ProgramFrameCls;
struct CycleStateCls;
class LineListCls;

// Command record types (the dispatch table of ExecCmd).
enum CmdType
{
    kCmdNone = 0,
    kCmdDummy = 1,
    kCmdProgramBegin = 2,
    kCmdProgramEnd = 3,
    kCmdStopAndSync = 4,
    kCmdPause = 5,
    kCmdUnits = 6,
    kCmdPlane = 7,
    kCmdDistanceMode = 8,
    kCmdArcCentreMode = 9,
    kCmdDistanceModeABC = 10,
    kCmdPolarMode = 11,
    kCmdCycleReturnMode = 12,
    kCmdFeedMode = 13,
    kCmdFeedSpeed = 14,
    kCmdSpindleMode = 15,
    kCmdSpindleSpeed = 16,
    kCmdToolSelect = 17,
    kCmdToolCurrent = 18,
    kCmdToolChange = 19,
    kCmdToolSet = 20,
    kCmdSpindle = 21,
    kCmdMist = 22,
    kCmdFlood = 23,
    kCmdInputWait = 24,
    kCmdOutput = 25,
    kCmdOutputPWM = 26,
    kCmdOutputServo = 27,
    kCmdOutputSPI = 28,
    kCmdOutputSPIpin = 29,
    kCmdOutputSPIparam = 30,
    kCmdOutputTX = 31,
    kCmdOutputTXparam = 32,
    kCmdOutputI2C = 33,
    kCmdOutputI2Cparam = 34,
    kCmdInput = 35,
    kCmdInputSPI = 36,
    kCmdInputSPIpin = 37,
    kCmdInputAux = 38,
    kCmdEnableFeedOverride = 39,
    kCmdEnableSpindleOverride = 40,
    kCmdEnablePause = 41,
    kCmdEnableTHC = 42,
    kCmdEnableTransform = 43,
    kCmdEnableWarp = 44,
    kCmdEnableCustom = 45,
    kCmdSetMachinePosition = 46,
    kCmdSetToolTable = 47,
    kCmdSetCoordinateSystem = 48,
    kCmdSetTransformation = 49,
    kCmdCoordinateSystem = 50,
    kCmdWorkOffset = 51,
    kCmdToolOffset = 52,
    kCmdLatheMode = 53,
    kCmdAxisOffset = 54,
    kCmdAxisScale = 55,
    kCmdAxisRotation = 56,
    kCmdCompensation = 57,
    kCmdBlendMode = 58,
    kCmdDwell = 59,
    kCmdHomeSet = 60,
    kCmdHomeGoTo = 61,
    kCmdSetMotionCode = 62,
    kCmdMoveRapid = 63,
    kCmdMoveLine = 64,
    kCmdMoveArc = 65,
    kCmdMoveCubicSpline = 66,
    kCmdMoveQuadraticSpline = 67,
    kCmdMoveNURBSSplineAdd = 68,
    kCmdMoveNURBSSpline = 69,
    kCmdMoveCircle = 70,
    kCmdMoveSynch = 71,
    kCmdMoveProbe = 72,
    kCmdCycle = 73,
    kCmdTypeCount = 74
};

// One action for ExecCmd. A flat record: each type reads the fields its
// handler takes (see ExecCmd), the others are ignored.
//   value[0..4]  ints in table order ("value", tool, pin, home number,
//                motion or cycle code, probe type and value, turns P)
//   num[0..12]   doubles in table order (F, S, D, seconds, polar angle and
//                radius, speed, R, pitch, ...; cycles: X Y Z R Q P L D E H I J K)
//   words        axis words (NaN = not given), program units
//   vec1, vec2   Vector3 arguments (centre/IJK, factors/PQR)
//   flag, flag2  byte arguments (optional, clockwise, cancel, reverse, lead-in)
//   machine      the line holds G53
struct CommandRecord
{
    int type = kCmdNone;
    int lineIndex = -1;
    int value[5] = {0, 0, 0, 0, 0};
    double num[13];
    Position9 words;
    Vector3 vec1;
    Vector3 vec2;
    uint8_t flag = 0;
    uint8_t flag2 = 0;
    uint8_t machine = 0;
    MotionCmd::Data* raw = nullptr;   // not used by the table; kept for callers

    CommandRecord();
    explicit CommandRecord(int t, int line = -1);
};

// A node of the pending run of joinable feed lines.
struct PendingLineNode
{
    MotionCmd::Data record;
    PendingLineNode* newer = nullptr;
    PendingLineNode* older = nullptr;
};

// Frame callback of a pushed subprogram frame: runs when the frame ends.
using FrameEndCallback = int (*)(InterpCls* owner, ProgramFrameCls* frame);

class LineExecCls
{
public:
    explicit LineExecCls(InterpCls* owner);
    ~LineExecCls();
    LineExecCls(const LineExecCls&) = delete;
    LineExecCls& operator=(const LineExecCls&) = delete;

    InterpCls* owner;

    // ---- line execution
    int ExecLine();
    int ExecCmd(CommandRecord& rec);

    // ---- code checks and modal state restore
    // Validates a G code (times 10) of the line and claims its words.
    int CheckGCode(int code10, WordUseCounts& counts);
    int CheckMCode(int code, WordUseCounts& counts);
    // The first word of the line that no code claimed (X..W @ ^ I J K P Q R
    // D E H L M), or 0.
    static char FirstUnclaimedWord(const BlockCls& line, const WordUseCounts& counts);
    // Sends the changes from the current modal state to `target` as commands
    // and leaves the modal state equal to target. With `offsets` false the
    // work offset (G92) and the tool offset stay as they are: M72 and the
    // return of an M73 level bring back modes, while the offsets a program
    // measured and set meanwhile (like the table values a G10 wrote) stay.
    int RestoreModalState(const ModalStateCls& target, bool offsets = true);
    // Marks the words and the group slot of an M code as used (a macro took it).
    int ClearMCodeFlags(int mCode);
    static void CopyModalState(ModalStateCls& destination, const ModalStateCls& source);

    // ---- motion output and line joining
    int MotionCmd_Process(MotionCmd::Data* rec);
    int MotionCmd_MoveLine(int lineIndex, const Position9& start, const Position9& end, double speed, double F);
    int MotionCmd_MoveLineAppend(MotionCmd::Data* rec);
    int MotionCmd_MoveLineSetSpeed(MotionCmd::Data* rec, double F);
    int FlushPendingLine(bool separate);
    int DiscardPendingLine();
    // A single step's pause after a line (MotionCmd::PauseStep): line is the
    // record's line index, lineCount the interpreter's count of lines after
    // this one, text the line's text. While single step is off and lines wait
    // to be joined, it waits with them and goes out after the newest of them
    // (the joined line is then sent in pieces, one up to each such pause, all
    // on the joined line, so that the run can stop at each line's end);
    // otherwise it goes out now.
    int Cmd_StepPause(int line, uint32_t lineCount, const std::string& text);
    int EmitRecord(MotionCmd::Data* rec);
    int WritePathRecord(MotionCmd::Data* rec);
    static void CalcMoveGeometry(MotionCmd::Data* rec);
    bool HasPendingLine() const { return pendingHead != nullptr; }
    int PendingLineCount() const { return pendingCount; }

    // ---- program begin and end, pause, modal setters, feed, tools, spindle, coolant
    int Cmd_Dummy(int line);
    int Cmd_Program_Begin(int line);
    int Cmd_Program_End(int line, int code);
    int Cmd_StopAndSync(int line);
    int Cmd_Pause(int line, uint8_t optional);
    int Cmd_SetUnits(int line, int value);
    int Cmd_SetPlane(int line, int value);
    int Cmd_SetDistanceMode(int line, int value);
    int Cmd_SetArcCentreMode(int line, int value);
    int Cmd_SetDistanceModeABC(int line, int value);
    int Cmd_SetPolarMode(int line, int value);
    int Cmd_SetCycleReturnMode(int line, int value);
    int Cmd_SetFeedMode(int line, int value);
    int Cmd_FeedSpeed(int line, double F);
    int Cmd_SetSpindleMode(int line, int value, double maxSpeed);
    int Cmd_SpindleSpeed(int line, double S);
    int Cmd_ToolSelect(int line, int tool);
    int Cmd_ToolCurrent(int line, int tool);
    int Cmd_ToolChange(int line);
    int Cmd_ToolSet(int line, int tool);
    int Cmd_Spindle(int line, int value);
    int Cmd_Mist(int line, int value);
    int Cmd_Flood(int line, int value);
    int Cmd_EnableFeedOverride(int line, int value);
    int Cmd_EnableSpindleOverride(int line, int value);
    int Cmd_EnablePause(int line, int value);
    int Cmd_EnableTHC(int line, int value);
    int Cmd_EnableTransform(int line, int value);
    int Cmd_EnableWarp(int line, int value);
    int Cmd_EnableCustom(int line, int value);
    int Cmd_Clear(int line);
    int Cmd_Raw(int line, MotionCmd::Data* rec);

    // ---- input and output
    int Cmd_InputWait(int line, int input);
    int Cmd_Output(int line, int pin, int value);
    int Cmd_OutputPWM(int line, int pin, double frequency, double duty);
    int Cmd_OutputServo(int line, int pin, double percent);
    int Cmd_OutputSPI(int line, int channel, int data, int length);
    int Cmd_OutputSPIpin(int line, int channel, int pin, uint8_t state, int length);
    int Cmd_OutputSPIparam(int line, int channel, int first, int count, int length);
    int Cmd_OutputTX(int line, int data);
    int Cmd_OutputTXparam(int line, int first, int count);
    int Cmd_OutputI2C(int line, int address, int data);
    int Cmd_OutputI2Cparam(int line, int address, int first, int count, int v4, int v5);
    int Cmd_Input(int line, int pin, int target);
    int Cmd_InputSPI(int line, int channel, int v2, int v3);
    int Cmd_InputSPIpin(int line, int channel, int v2, int v3);
    int Cmd_InputAux(int line, int input, int target);

    // ---- coordinate systems, offsets, scaling, rotation, compensation, blending, G10
    int Cmd_Set_ToolTable(int line, int tool, const Position9& offsets, double diameter, double I, double J);
    int Cmd_Set_CoordinateSystem(int line, int number, const Position9& offsets, double rotation);
    int Cmd_Set_Transformation(int line, int value, const double* six);
    int Cmd_CoordinateSystem(int line, int number);
    int Cmd_WorkOffset(int line, const Position9& words, uint8_t cancel, uint8_t machine);
    int Cmd_ToolOffset(int line, const Position9& offsets);
    int Cmd_SetLatheMode(int line, int value);
    int Cmd_AxisOffset(int line, const Position9& words);
    int Cmd_AxisScale(int line, const Vector3& centre, const Vector3& factors);
    int Cmd_AxisRotation(int line, const Vector3& centre, double angle);
    int Cmd_SetCompensation(int line, int mode, double diameter);
    int Cmd_BlendMode(int line, int mode, double P, double Q);

    // ---- straight moves, homing, probing, synchronised moves, dwell
    int Cmd_Set_MachinePosition(int line, const Position9& words);
    int Cmd_Dwell(int line, double seconds, uint8_t flag);
    int Cmd_Home_Set(int line, int home, const Position9& words);
    int Cmd_Home_GoTo(int line, int home, const Position9& words, uint8_t machine);
    int Cmd_SetMotionCode(int line, int code);
    int Cmd_MoveRapid(int line, int code, const Position9& words, double polarAngle, double polarRadius,
                      uint8_t machine);
    int Cmd_MoveLine(int line, int code, const Position9& words, double polarAngle, double polarRadius,
                     uint8_t machine, double speed, double F);
    int Cmd_MoveSynch(int line, int code, const Position9& words, double pitch, uint8_t reverse, uint8_t machine);
    int Cmd_MoveProbe(int line, int code, const Position9& words, int probeType, int probeValue, uint8_t machine,
                      double F);

    // ---- arcs and circles
    int Cmd_MoveArc(int line, int code, const Position9& words, double polarAngle, double polarRadius,
                    uint8_t clockwise, const Vector3& centreWords, double R, int turns, uint8_t machine, double F);
    int Cmd_MoveCircle(int line, uint8_t clockwise, double I, double J, double P, double Q, uint8_t leadIn,
                       uint8_t machine);

    // ---- splines
    int Cmd_MoveCubicSpline(int line, const Position9& words, const Vector3& first, const Vector3& second,
                            uint8_t machine);
    int Cmd_MoveQuadraticSpline(int line, const Position9& words, const Vector3& control, uint8_t machine);
    int Cmd_MoveNURBSSplineAdd(int line, const Position9& words, double weight, double order, uint8_t machine);
    int Cmd_MoveNURBSSpline(int line, uint8_t machine);

    // ---- canned cycles
    int Cmd_CycleDrilling(int line, CycleStateCls& cycle, uint8_t machine);
    int Cmd_CycleSpiralPocket(int line, CycleStateCls& cycle, uint8_t machine);

    // ---- O-word control flow: runs the line's O-word (also the O-word
    // calls and returns that M98, M99 and G65 become).
    int ExecOWord();

    // ---- subprogram frames and M-code macros
    // Pushes a subprogram frame with a temporary name, an end callback and
    // its own program text; null when no frame is left.
    // lineCopy (may be null) is kept with the frame and runs again when the
    // frame ends.
    ProgramFrameCls* PushSubCall(FrameEndCallback onEnd, BlockCls* lineCopy);
    // Runs a macro text as a subprogram call.
    int CallMacroSub(const char* name, LineListCls* text);
    // Offers an M code to the M-code macro call; *started when a macro runs.
    int OfferMCodeMacro(int mCode, bool* started);

    // ---- comment commands (the line's closed comment); *handled when the
    // comment was a command.
    int ExecComment(bool* handled);

    // ---- script blocks and operator dialogs
    // Stage of a line that carries script text or ends a script block.
    int ExecScriptLine();
    // Shows the pending operator dialog and waits; 0 when none is pending.
    int ShowDlg();

    // ---- helpers shared by the handler files
    // The error of a failed action passed on under a name (no message).
    int PassOn(int code, const char* name);
    // Stores the modal state's position triple after a move.
    void SetPositions(const Position9& controller, const Position9& machine, const Position9& work);
    // Resolves target words into the machine target and the new work
    // position (distance modes: -1 modal).
    int ResolveTarget(const Position9& words, double polarAngle, double polarRadius, Position9* machineTarget,
                      Position9* workTarget, bool machineCoordinates, int distanceOverride = -1,
                      int rotaryOverride = -1);
    // No offsets, scaling, rotation or transformation are active: work and
    // machine coordinates are the same.
    bool IdentityChain() const;
    // Whether the warp correction applies to moves now.
    bool WarpActive() const;
    // The Z raised by the warp correction at the target's X and Y.
    Position9 ApplyWarp(const Position9& machineTarget) const;
    // Splits a line into warped points (never fewer than one piece).
    int SplitWarpLine(const Position9& from, const Position9& to, double resolution,
                      std::vector<Position9>& points) const;
    // The start-from-line move text "G53 G00 X.. Y.." (unset axes left out).
    static std::string FormatStartMove(const Position9& position);
    // The script of the Start command (StartScript.h; empty without the
    // command table).
    static std::string StartCommandScript();
    // The arc of Cmd_MoveArc; firstMoveRapid allows the traverse that opens a
    // program with an arc (off for the arcs of circles, cycles and splines).
    int MoveArcImpl(int line, int code, const Position9& words, double polarAngle, double polarRadius,
                    uint8_t clockwise, const Vector3& centreWords, double R, int turns, uint8_t machine, double F,
                    bool firstMoveRapid);

private:
    int ExecActions(int lineIndex, bool* macroStarted);
    int ExecMotion(int lineIndex);
    int ExecSettingsAction(int lineIndex);
    int ExecIOAction(int lineIndex, int mCode);
    int StartFromLine(int lineIndex);
    int EndLine();
    void DestroyPending();
    void ReleaseNode(PendingLineNode* node);
    // EmitRecord of a run's joined line for a path heard line by line
    // (InterpCls::SetPathPointPerLine): the older lines of the run, still
    // pending, each give a point of their own before the joined line's end.
    int EmitJoinedRecord(MotionCmd::Data* rec);
    double RapidSpeed(const MotionCmd::Data& rec) const;
    // Emits one rapid move from the controller position to the machine target.
    int EmitTraverse(int line, const Position9& target);

    // Longest run of pending lines the joining test walks: a longer run is
    // sent and a new one starts, so the cost per line stays bounded.
    static constexpr int kMaxPendingLines = MotionCmd::kMostJoinedLines;

    // Sends the pending run with its step pauses (pendingMarks) as pieces of
    // the joined line; see Cmd_StepPause.
    int EmitPiecesWithMarks(bool separate);
    int EmitMark(size_t index);

    PendingLineNode* pendingHead = nullptr;   // newest
    PendingLineNode* pendingTail = nullptr;   // oldest
    Position9 pendingStart;
    int pendingCount = 0;
    // The step pauses waiting with the pending run: each after the line it
    // follows, counted from the oldest pending line (1) on.
    struct PendingMark
    {
        int afterLine;
        int line;
        uint32_t lineCount;
        std::string text;
    };
    std::vector<PendingMark> pendingMarks;
    size_t pendingMarkCount = 0;   // entries of pendingMarks in use (the rest keep their memory)
    PendingLineNode* spareNode = nullptr;     // one node kept for reuse
};

} // namespace Interpreter

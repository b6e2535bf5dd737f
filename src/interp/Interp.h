#pragma once
// One complete G-code interpreter: error log, machine tables, program state
// with its frames, parameters and modal state, the parsed line with its
// reader, the block executor, the program transformation, the bound program,
// the caller's callbacks and an expression evaluator.
//
// Callers drive an instance in this order:
//   Setup -> SetRunContext / SetProcessCallback -> run options ->
//   ScanSubs until non-zero -> StartProgram -> exec.Cmd_Program_Begin ->
//   ProcessLine until non-zero -> exec.Cmd_Program_End(result).
// Results: 0 go on, -1 end of program, any other value an error whose text
// GetErrorText gives (1 recorded error, 2 a callback refused a record).
//
// gInterpreter is the machine's instance. Private instances (preview,
// exports, program check) start from a copy of its tables and state; that copy
// is taken under gInterpreter's sharedLock, which every writer of
// gInterpreter's tables and state outside its own run thread also takes
// (profile set-up, engine start, table editors).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <juce_core/juce_core.h>

#include "core/MotionCmd.h"
#include "core/PiMutex.h"
#include "core/Position9.h"
#include "core/RelaxedAtomic.h"
#include "expr/ExprEval.h"
#include "interp/BlockRecord.h"
#include "interp/Conversions.h"
#include "interp/InterpErrors.h"
#include "interp/InterpState.h"
#include "interp/LineExec.h"
#include "interp/LineList.h"
#include "interp/LineReader.h"
#include "interp/Nurbs.h"
#include "interp/ScriptBlocks.h"
#include "interp/SystemParams.h"
#include "interp/Transform.h"

namespace Interpreter
{

// The parsed line is the reader's block record.
using ParsedLineCls = BlockCls;

// Receives one tool-path point: kind 2 traverse end, 3 feed-line end, 4 arc
// point, 5 synchronised-move point, 6 probe marker; feed is the modal feed
// per minute. 0 refuses.
using PathCallback = int (*)(void* user, int lineIndex, const Position9* point, int kind, double feed);
// Receives every finished record; non-zero when it took a copy, 0 refuses.
using ProcessCallbackFn = int (*)(void* user, MotionCmd::Data* record);
// Called on the run thread when a line begins (true) and ends (false) its
// wait for an operator dialog's answer.
using OperatorWaitFn = void (*)(void* user, bool waiting);
// Asked on the run thread while a line waits for an operator dialog or for a
// script block: true answers the dialog as Cancel, and gives the script up (a
// stop was requested).
using OperatorCancelFn = bool (*)(void* user);

class InterpCls
{
public:
    InterpCls();
    ~InterpCls();
    InterpCls(const InterpCls&) = delete;
    InterpCls& operator=(const InterpCls&) = delete;

    // ---- run protocol
    // Binds the program (may be null) and prepares a run. Source tables and
    // state (either may be null, or this instance's own) are copied; a source
    // instance's sharedLock is held while copying. Result 0.
    int Setup(LineListCls* prog, MachineTablesCls* sourceTables, ProgramStateCls* sourceState);
    // The same, with tables, state (and the lock) of a source instance.
    int SetupFrom(LineListCls* prog, InterpCls& source);
    void SetRunContext(void* user, PathCallback callback, double resolution);
    // With each set, a run of joined feed lines reaches the path callback
    // line by line: every line's end, moved onto the joined line, under its
    // own line index, so that each program line keeps its own stretch of the
    // path (the preview's picking and highlighting). The path is the joined
    // line either way, and the process callback sees the one joined record.
    // Cleared by Setup.
    void SetPathPointPerLine(bool each) { pathPointPerLine = each; }
    void SetProcessCallback(void* user, ProcessCallbackFn callback);
    // A caller that holds sharedLock around its calls of the run protocol
    // (the motion engine) installs this to let go of the lock while a line
    // waits for an operator, and the question whether a stop cancels the
    // dialog or gives a running script up (null: never; a script is also
    // given up when the run's thread is asked to exit); cleared by Setup.
    void SetOperatorWaitCallback(void* user, OperatorWaitFn callback, OperatorCancelFn cancel = nullptr);
    void CallOperatorWait(bool waiting);
    bool OperatorCancelRequested();
    LineListCls* GetProgram() const { return program; }
    int StartProgram();
    int ScanSubs();
    // One line of the program. In a machine run (tables.engineRun) a line
    // that executed a command is followed by a single step's pause
    // (MotionCmd::PauseStep), which stops only while single step is on;
    // none comes between two codes of one line (inside the script an M code
    // of the line runs). The line count goes up with every call.
    int ProcessLine();
    int UpdateStatePositions(bool* changed);
    // Whether a frame on the stack runs part of a line that goes on after it
    // (an M code's script, the start of a run from a line).
    bool InsideALine();
    // The calls of ProcessLine since the set-up (a single step's pause
    // carries the count after its line: the engine sees from it whether
    // lines were read past it).
    uint32_t GetLineCount() const { return lineCount.load(); }

    bool HasPathCallback() const { return pathCallback != nullptr; }
    bool HasProcessCallback() const { return processCallback != nullptr; }
    int CallPathCallback(int lineIndex, const Position9* point, int kind);
    int CallProcessCallback(MotionCmd::Data* record);
    double GetPathResolution() const;

    // Evaluates an expression text with the instance's evaluator.
    bool EvalExpression(const char* text, double* value);

    // The parameter file of the profile (see NamedParams.h / InterpState.h).
    int ReadParameters(const std::wstring& fileName);
    int WriteParameters();

    // ---- errors
    juce::String GetErrorText() const { return errorLog.GetErrorText(); }
    int LogError(int code, const char* name, bool withLine, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 5, 6)))
#endif
        ;

    // ---- frames and line indexes (current frame; frame 0 outside 0..100)
    int GetFrameLine() { return state.GetLine(); }
    void AdvanceFrameLine() { state.SetLine(state.GetLine() + 1); }
    void SetFrameLine(int n) { state.SetLine(n); }
    // Line index of the main program, -1 while manual input runs.
    int GetFrameLineIndex() const { return state.manualInput ? -1 : state.GetFrameLineIndex(); }

    // ---- positions and units
    int ToWork(const Position9& machine, Position9* work) { return conv.ToWork(machine, work, true); }
    int ToMachine(const Position9& work, Position9* machine) { return conv.ToMachine(work, machine, true); }
    double ToMillimetres(double v) const { return state.modal.units == 1 ? v * 25.4 : v; }
    double ToProgramUnits(double v) const { return state.modal.units == 1 ? v / 25.4 : v; }
    double GetSpindleSpeed() const { return conv.GetSpindleSpeed(); }
    int GetToolGeometry(int tool, double* diameter) const;
    int GetToolOffsets(int tool, Position9* offsets) const;

    // ---- the program check: the error text, empty when the program ran to
    // its end. sourceType 0 text, 1 file path, 2 memory buffer.
    static juce::String CheckGCode(int sourceType, const juce::String& text, const juce::String& path,
                                   const juce::MemoryBlock* buffer);

    // ---- members, in order
    ErrorLogCls errorLog;
    InterpCls* lookupLink;
    MachineTablesCls tables;
    ProgramStateCls state;
    ParsedLineCls line;
    InterpCls* readerLink;
    LineReaderCls reader;             // reads into `line`; linked to `state`
    LineExecCls exec;
    // The script context (ScriptBlocks.h): made by the script service the
    // first time a script line needs it, null until then and without one.
    std::unique_ptr<ScriptBlockContext> script;
    // The script context, made now when there is none and a service can.
    ScriptBlockContext* GetScript();
    TransformCls transform;
    ConversionsCls conv;              // bound to state.modal, transform, tables
    SystemParamsContext sysParams;    // system parameters and the reader's values
    LineListCls* program = nullptr;   // bound by Setup, not owned
    void* pathUser = nullptr;
    PathCallback pathCallback = nullptr;
    double pathResolution = 0;
    bool pathPointPerLine = false;
    void* processUser = nullptr;
    ProcessCallbackFn processCallback = nullptr;
    void* operatorWaitUser = nullptr;
    OperatorWaitFn operatorWaitCallback = nullptr;
    OperatorCancelFn operatorCancelCallback = nullptr;
    std::wstring parameterFile;
    bool stepPaused = false;
    RelaxedAtomic<uint32_t> lineCount{0};
    // The text and the line index of the line a single step's pause
    // follows, and whether the line executed commands (also in the scripts
    // of its codes).
    std::string stepText;
    int stepLine = -1;
    bool stepCommands = false;
    ExprEval::Expression expression;
    ExprEval::ValueList values;
    ExprEval::FunctionList functions;

    // Guards tables, state and transform of an instance that others copy
    // from (gInterpreter). SetupFrom holds the source's lock while it copies;
    // the writers that change the machine interpreter as a whole hold it too:
    // the profile set-up, Setup, program begin and the table saves at program
    // end, and the table editors outside the interpreter. The motion engine
    // holds it around each call of a job (a line never waits for the ring),
    // and lets go of it while a line waits for an operator dialog.
    mutable PiRecursiveMutex sharedLock;

    // Run state of line execution kept beside the program state: the O-word
    // the lines are skipped to (and the value kept with it), the N number
    // lines are skipped to, the operator dialog's answer and whether records
    // are output (cleared while the lines before a run range are scanned).
    TextCls skipLabel;
    double skipValue = Position9::kUnset;
    int skipToNumber = 0;
    bool dialogAccepted = false;
    bool runRangeOutput = true;
    // The lines a script generated wait while set: code run between two
    // lines of the program (the motion engine's resume) must not take the
    // program's generated lines, nor run a script of its own, which would
    // drop them.
    bool scriptOutputHeld = false;

    // Control points of the spline being built (G5, G5.1, G5.2 .. G5.3).
    SplineListCls splinePoints;

    // O-word control flow: the nesting level of open control blocks, the
    // level each frame was called at (restored when it returns) and the end
    // callback of each pushed generated frame (null for O-word calls).
    int oWordLevel = 0;
    int frameOWordLevel[kFrameCount] = {};
    FrameEndCallback frameEndCallbacks[kFrameCount] = {};

    // Loop passes of the whole run (every loop going back for another pass,
    // every further repetition of a numbered program), counted while a loop
    // limit is set; reset by StartProgram. The loop limit ends each loop, and
    // RunLoopCap ends the run: nested loops would otherwise multiply the limit.
    long long loopPasses = 0;

    // Script kinematics through the profile's kinematics script (the script
    // service), while the run option scriptKinematics is on: 0 done, 1 not
    // available.
    int CallScriptForward(Position9& a, Position9& b);
    int CallScriptInverse(Position9& a, Position9& b);

    // The tables and parameters a program that ended normally saves
    // (coordinate systems, tool table, parameter file). The motion engine
    // defers them until the program's motion has come to rest, so that no
    // file is written while the controller runs down its last moves: with
    // deferProgramEndSaves set, Cmd_Program_End only marks them pending.
    bool deferProgramEndSaves = false;
    bool programEndSavesPending = false;
    // Writes them now (pending or not); 0.
    int SaveProgramEndTables();

    // Read buffer of ScanSubs and ProcessLine.
    char lineBuffer[kReaderBufferSize];

    // One line of the subprogram scan (O-word definitions); 0 or an error.
    int ScanLine(char* text, int length);

private:
    void WireReader();
    void ResetForSetup();
    int CopySource(MachineTablesCls* sourceTables, ProgramStateCls* sourceState);
    static void ConversionError(void* user, const char* message);
    static int ExecSysParamCmd(void* user, const SysParamCmd& cmd);
    void LinkReaderState();
};

// The run-wide cap of loop passes for a loop limit above 0 (no cap for 0):
// twice the passes of two nested loops that both run to the limit, and at
// least 10000. At the default limit of 100 it is 20402, so two nested loops
// always run to their end while a third level ends the run at once.
long long RunLoopCap(int loopLimit);

// Applies the run options a caller sets after Setup (kind: 0 profile set-up
// of gInterpreter, 1 engine start, 2 program check, 3 preview and exports).
void ApplyRunOptions(MachineTablesCls& tables, int kind);

// The profile set-up of the machine interpreter: resets it, fills the
// subprogram folders, reads the coordinate systems, tool table and parameter
// file of the profile folder and sets its run options. Holds its sharedLock.
// keepState (a settings apply): the same set-up of the files and options,
// but the modal state (units, offsets, tool in the spindle, spindle and
// coolant, ...) and the parameters stay as the machine left them.
int SetupMachineInterpreter(InterpCls& interp, const juce::File& profileFolder, bool keepState = false);

// Runs a set-up instance to its end: the subprogram scan, StartProgram,
// program begin, every line, program end. -1 when the program ended normally,
// else the error code (the text is GetErrorText).
int RunProgram(InterpCls& interp);

} // namespace Interpreter

// The machine's interpreter.
extern Interpreter::InterpCls gInterpreter;

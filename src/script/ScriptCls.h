#pragma once
// The script context: one JavaScript heap (duktape) with the functions a
// script may call to reach the interpreter.
//
// Every interpreter owns one with all function groups; it runs the program's
// script blocks (the "!" lines collected in `block`) and keeps the G-code
// lines the script generates (`output`), which the interpreter executes
// before its next program line. gScript (ScriptKinematics.h) is the
// application's context with the groups Utils and Math only.
//
// Functions of the enabled groups are properties of the global object under
// their own names, and every group name ("Utils", "Math", "Program", "GCode",
// "Misc") is bound to the global object itself, so Math.Round(x) and Round(x)
// are the same function (the standard Math object is replaced while the Math
// group is enabled). Program and GCode functions act only when called as a
// member of a group name (Program.GetParam(10)); called plainly they give 0.
//
// Errors never leave the context: every evaluation and call runs protected,
// and a failure is kept as the error text. The engine's fatal-error handler
// (reached only by a fault of the engine itself) aborts the process.
//
// A context is used by one thread at a time. RunBlock with a stop question
// evaluates the block on the context's own script thread and waits for it,
// asking the question every few milliseconds; when it answers true the
// script is given up: the call returns at once, the heap stays with the
// script thread (never touched again by the context, freed there if the
// script ever ends) and the context gets a fresh heap. A script cannot be
// interrupted from inside (the engine has no interrupt check), so a script
// that never ends keeps its thread; that thread is detached, runs at the
// lowest scheduling class and is never joined.

#include <cstdint>
#include <memory>

#include "interp/LineList.h"
#include "script/ScriptThread.h"

struct duk_hthread;  // the engine's context type (duk_context)

namespace Interpreter {

class InterpCls;
class ScriptProgramAccess;
struct ScriptHeapLink;

enum ScriptGroup {
    kScriptUtils = 0,
    kScriptMath = 1,
    kScriptProgram = 2,
    kScriptGCode = 3,
    kScriptMisc = 4,
    kScriptGroupCount = 5,
};

// Longest error text kept, in bytes (without terminator).
constexpr int kScriptErrorMax = 511;
// Bytes of a Print text that reach the log window.
constexpr int kScriptPrintLogMax = 512;
// Include may nest this deep; a deeper Include (a file that includes itself)
// is a script error instead of a stack overflow.
constexpr int kScriptIncludeDepthMax = 32;

class ScriptCls {
public:
    ScriptCls(InterpCls* owner, bool utils, bool math, bool program, bool gcode, bool misc);
    ~ScriptCls();
    ScriptCls(const ScriptCls&) = delete;
    ScriptCls& operator=(const ScriptCls&) = delete;

    // Not evaluated, no error, a fresh heap with the functions registered,
    // block and output empty. The program access stays installed.
    void Reset();

    // PrepareBlock, then EvalBlock; the block is cleared in every case.
    // With a stop question the block runs on the script thread (see above).
    bool RunBlock(ScriptStopFn stop = nullptr, void* stopUser = nullptr);
    // Makes the collected lines visible; false with "Context not valid"
    // (no heap) or "Block too large" (the text fills two or more text
    // blocks), block and output then cleared.
    bool PrepareBlock();
    // Evaluates the block's text as a global script. On success the
    // generated lines are visible in output and the context counts as
    // evaluated; on an error the error text is the script engine's message
    // and output is empty. With a stop question the block runs on the script
    // thread; a script given up fails with "Script stopped" (WasStopped).
    bool EvalBlock(ScriptStopFn stop = nullptr, void* stopUser = nullptr);
    // The last evaluation was given up by its stop question.
    bool WasStopped() const { return stopped; }
    // Script threads given up since the process started (all contexts).
    static int StoppedScriptCount();

    // Message of the last failure, or null.
    const char* GetError() const { return errorText; }
    // Replaces the error text by a copy of at most kScriptErrorMax bytes.
    void SetError(const char* text);

    bool IsEvaluated() const { return evaluated; }
    duk_hthread* GetContext() const { return heap; }
    InterpCls* GetOwner() const { return owner; }

    // The interpreter's implementation of the Program functions (not owned;
    // null: they read 0 and write nothing).
    void SetProgramAccess(ScriptProgramAccess* programAccess) { access = programAccess; }
    ScriptProgramAccess* GetProgramAccess() const { return access; }

    // Empties output and sets outputIndex to 0.
    void ClearOutput();
    // True while a generated line waits to be executed.
    bool HasOutputLine() const { return outputIndex < (uint32_t)output.GetLineCount(); }
    // Copies the generated line at outputIndex into buffer (size bytes, always
    // terminated) and moves on; once the last line is taken the output is
    // cleared. Returns the line's length (as LineListCls::GetLine), or -1
    // when no generated line waits.
    int TakeOutputLine(char* buffer, int size);

    // Called by the Include function: true when one more nested Include is
    // allowed (the depth is then raised); EndInclude lowers it again.
    bool BeginInclude();
    void EndInclude();

    LineListCls block;       // lines of the script block being collected
    LineListCls output;      // G-code lines generated with GCode.Add
    uint32_t outputIndex;    // next generated line to execute
    InterpCls* owner;        // interpreter the Program functions act on
    duk_hthread* heap;       // null when creation failed
    char* errorText;         // owned, at most kScriptErrorMax bytes, or null
    bool evaluated;          // a block evaluated without error since Reset
    bool stopped = false;    // the last evaluation was given up
    bool groupEnabled[kScriptGroupCount];  // Utils, Math, Program, GCode, Misc

private:
    void CreateHeap();
    void DestroyHeap();
    void FreeError();
    bool EvalOnWorker(const char* text, size_t size, ScriptStopFn stop, void* stopUser);

    ScriptProgramAccess* access;
    ScriptHeapLink* link = nullptr;          // the heap's link, owned with the heap
    std::shared_ptr<ScriptThread> worker;    // the script thread, started at its first block
};

}  // namespace Interpreter

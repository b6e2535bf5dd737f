#pragma once
// Script blocks and the kinematics script, as the interpreter uses them.
//
// The interpreter collects a program's script lines ("!" lines, and the lines
// between "!{" and "!}") in a script context of its own, runs the block when
// it ends and executes the G-code lines the script generated before its next
// program line. It asks the installed script service for that context (the
// first time a script line needs it) and for the calls of the profile's
// kinematics script. The script side installs its service when the library
// loads, as it builds the application's script context then (a test installs
// a fake, and puts back what was installed before); while none is installed,
// an interpreter has no script context: a script block fails with "Context
// not valid" and script kinematics is not available.
//
// SetScriptService and GetScriptService may be called from any thread; the
// installed service must stay valid while it is installed (the script side's
// is a static object).

#include <memory>

struct Position9;

namespace Interpreter
{

class InterpCls;

// Asked on the waiting thread while a block runs on the script thread: true
// gives the block up.
using ScriptStopFn = bool (*)(void* user);
// What the waiting thread lets go of while it only waits for a block:
// hold(user, true) when the wait begins and after each call the script made
// into the program, hold(user, false) before each such call and when the
// block's run returns.
using ScriptHoldFn = void (*)(void* user, bool waiting);

// The script context of one interpreter; used by one thread at a time.
class ScriptBlockContext
{
public:
    virtual ~ScriptBlockContext() = default;

    // A fresh context: no block, no output, no error, nothing evaluated.
    virtual void Reset() = 0;
    // Appends one line to the block being collected.
    virtual void AppendBlockLine(int length, const char* text) = 0;
    // Empties the block being collected.
    virtual void ClearBlock() = 0;
    // Runs the collected block (cleared in every case) while the calling
    // thread waits, asking stop every few milliseconds (a true answer gives
    // the block up at once, WasStopped then tells) and letting go of what
    // hold names while it only waits. True when the block ran without error:
    // its generated lines are then waiting in the output.
    virtual bool RunBlock(ScriptStopFn stop, void* stopUser, ScriptHoldFn hold, void* holdUser) = 0;
    // The last block was given up by its stop question.
    virtual bool WasStopped() const = 0;
    // The message of the last failure, or null.
    virtual const char* GetError() const = 0;

    // True while a generated line waits to be executed.
    virtual bool HasOutputLine() const = 0;
    // Copies the next generated line into buffer (size bytes, always
    // terminated) and moves on; returns the line's length (at least size when
    // it does not fit), -1 when no line waits.
    virtual int TakeOutputLine(char* buffer, int size) = 0;
    // Drops the generated lines that wait.
    virtual void ClearOutput() = 0;
};

class ScriptService
{
public:
    virtual ~ScriptService() = default;

    // A script context whose Program functions act on owner's parameters;
    // null when none can be made.
    virtual std::unique_ptr<ScriptBlockContext> CreateContext(InterpCls& owner) = 0;
    // The profile's kinematics script, its "Forward" and "Inverse": 0 when
    // the function ran and returned a true value; 1 when script kinematics is
    // off or the script cannot give the result.
    virtual int KinematicsForward(bool scriptKinematics, Position9& a, Position9& b) = 0;
    virtual int KinematicsInverse(bool scriptKinematics, Position9& a, Position9& b) = 0;
};

// Installs the service (null removes it).
void SetScriptService(ScriptService* service);
ScriptService* GetScriptService();

} // namespace Interpreter

#pragma once
// What the native functions of one script heap reach (internal to the script
// folder): the heap's user pointer, kept for the heap's whole life.
//
// A block runs either on the thread that owns the context (the kinematics
// script at start-up, the tests' direct evaluations) or on the context's
// script thread while the owner's thread waits for it (RunBlock with a stop
// question). On the script thread the natives never touch the context or its
// interpreter: generated lines go to runOutput (handed to the context when
// the block ends), the Program functions are carried out by the waiting
// thread (ScriptThread::Forward), and once the waiting side has given the
// script up (stopped) every native raises "Script stopped" and the heap is
// never handed back to the context.

#include <string>

#include "interp/LineList.h"

namespace Interpreter {

class ScriptCls;
class ScriptThread;

// One Program function call, carried out on the thread that waits for the
// script (or at once on the owner's thread).
struct ScriptAccessCall {
    enum Kind { GetParam, SetParam, GetNamedParam, SetNamedParam };
    Kind kind = GetParam;
    int number = 0;
    const char* name = "";
    double value = 0;
    double result = 0;
};

struct ScriptHeapLink {
    ScriptCls* owner = nullptr;       // read on the owner's thread only
    ScriptThread* thread = nullptr;   // set while a block runs on the script thread
    int includeDepth = 0;
    LineListCls runOutput;            // GCode lines of a block run on the script thread
    std::string source;               // the text of a block run on the script thread

    // The block running on the script thread was given up: the heap is that
    // thread's alone.
    bool Stopped() const;
    // The lines GCode.Add and GCode.Clear act on.
    LineListCls& Output();
    // Carries the call out (on the waiting thread while a block runs on the
    // script thread). False when the script was given up (nothing was done).
    bool Access(ScriptAccessCall& call);
    // Carries the call out on this thread through the owner's program access.
    void CarryOut(ScriptAccessCall& call);
};

}  // namespace Interpreter

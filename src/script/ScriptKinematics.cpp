/*
 * Runs a profile script once at start-up, then serves position transforms by calling the functions
 * that script left on its global object. The one heap behind gScript is shared:
 * InitKinematicsScript resets and fills it, and CallKinematics answers 1 until a block has been
 * evaluated in it. Each call passes through two protected layers, the outer for engine errors
 * while the arguments are built, the inner for errors of the script itself.
 */
#include "script/ScriptKinematics.h"

#include <string>

#include <duktape.h>

#include "core/Position9.h"
#include "settings/Profile.h"
#include "script/ScriptPosition.h"
#include "core/Report.h"

Interpreter::ScriptCls* gScript = nullptr;

namespace {

// Makes gScript when the library loads and deletes it when it unloads.
struct GlobalScriptHolder {
    GlobalScriptHolder() { gScript = new Interpreter::ScriptCls(nullptr, true, true, false, false, false); }
    ~GlobalScriptHolder()
    {
        delete gScript;
        gScript = nullptr;
    }
};

GlobalScriptHolder gScriptHolder;

struct CallRecord {
    const char* function;
    Position9* a;
    Position9* b;
    bool succeeded;
};

// Runs protected. The position objects stay on the stack during the call and
// are detached after it, so a script that keeps them cannot reach the native
// positions later.
duk_ret_t CallKinematicsFunction(duk_context* ctx, void* udata)
{
    CallRecord* call = static_cast<CallRecord*>(udata);
    call->succeeded = false;
    const duk_idx_t a = duk_get_top(ctx);
    Interpreter::PushScriptPosition(ctx, call->a);
    const duk_idx_t b = duk_get_top(ctx);
    Interpreter::PushScriptPosition(ctx, call->b);
    duk_get_global_string(ctx, call->function);
    // The call consumes its arguments, so it gets copies; the originals keep their indexes a and b
    // for the detaching below.
    duk_dup(ctx, a);
    duk_dup(ctx, b);
    // A missing function is pushed as undefined and fails here like a script error. Being
    // protected, the call returns either way, so the detaching still runs.
    const duk_int_t rc = duk_pcall(ctx, 2);
    call->succeeded = rc == DUK_EXEC_SUCCESS && duk_to_boolean(ctx, -1);
    duk_pop(ctx);
    Interpreter::DetachScriptPosition(ctx, a);
    Interpreter::DetachScriptPosition(ctx, b);
    return 0;
}

int CallKinematics(const char* function, bool scriptKinematics, Position9& a, Position9& b)
{
    if (!scriptKinematics || gScript == nullptr || !gScript->IsEvaluated() || gScript->GetContext() == nullptr)
        return 1;
    duk_context* ctx = gScript->GetContext();
    const duk_idx_t top = duk_get_top(ctx);
    CallRecord call{function, &a, &b, false};
    const duk_int_t rc = duk_safe_call(ctx, &CallKinematicsFunction, &call, 0, 1);
    // Drops the one value duk_safe_call leaves, a result or an error, so repeated calls don't grow
    // the stack.
    duk_set_top(ctx, top);
    return rc == DUK_EXEC_SUCCESS && call.succeeded ? 0 : 1;
}

}  // namespace

namespace Interpreter {

bool InitKinematicsScript()
{
    if (gScript == nullptr)
        return true;
    gScript->Reset();
    const juce::File file = GetProfileFile(kKinematicsScriptFile);
    if (file == juce::File())
        return true;
    gScript->block.LoadFromPath(file.getFullPathName());
    gScript->block.BuildIndex();
    if (gScript->block.GetLineCount() < 1) {
        gScript->block.Clear();
        return true;
    }
    const bool ok = gScript->PrepareBlock() && gScript->EvalBlock();
    gScript->block.Clear();
    if (ok)
        return true;
    // Copied before the Reset below, which discards the context's error text.
    const std::string reason = gScript->GetError() != nullptr ? gScript->GetError() : "";
    // Also drops globals a half-run script had already defined.
    gScript->Reset();
    Report::Log("ERROR: Kinematics failed to initialize");
    if (!reason.empty())
        Report::Log(std::string(kKinematicsScriptFile) + ": " + reason);
    return false;
}

int CallScriptForward(bool scriptKinematics, Position9& a, Position9& b)
{
    return CallKinematics("Forward", scriptKinematics, a, b);
}

int CallScriptInverse(bool scriptKinematics, Position9& a, Position9& b)
{
    return CallKinematics("Inverse", scriptKinematics, a, b);
}

}  // namespace Interpreter

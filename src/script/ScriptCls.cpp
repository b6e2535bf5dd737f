#include "script/ScriptCls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <duktape.h>

#include "script/ScriptAccess.h"
#include "script/ScriptFunctions.h"
#include "script/ScriptHeapLink.h"

namespace Interpreter {

namespace {

// Reached only by a fault of the engine itself (every script runs
// protected): there is no safe way on, so the process stops.
void ScriptFatal(void* udata, const char* msg)
{
    std::fprintf(stderr, "Script engine fatal error: %s\n", msg != nullptr ? msg : "(no message)");
    std::fflush(stderr);
    std::abort();
}

// Runs protected on the script thread. The text is the link's copy: a
// script given up may still be reading it.
duk_ret_t EvalOnThread(duk_context* ctx, void* udata)
{
    const auto* link = static_cast<const ScriptHeapLink*>(udata);
    duk_eval_lstring(ctx, link->source.c_str(), link->source.size());
    return 1;
}

// A given-up heap, freed by the script thread if its script ever ends.
void DisposeHeap(duk_context* ctx, void* user)
{
    duk_destroy_heap(ctx);
    delete static_cast<ScriptHeapLink*>(user);
}

struct ForwardedAccess {
    ScriptHeapLink* link;
    ScriptAccessCall* call;
};

void CarryOutForwarded(void* user)
{
    auto* f = static_cast<ForwardedAccess*>(user);
    f->link->CarryOut(*f->call);
}

// The trace of the error on the stack top; run protected (the property may
// be a getter of the script's).
duk_ret_t ErrorStack(duk_context* ctx, void*)
{
    if (!duk_is_error(ctx, -1)) {
        duk_push_undefined(ctx);
        return 1;
    }
    duk_get_prop_string(ctx, -1, "stack");
    return 1;
}

// The block's line in a trace: the outermost frame of the block's own code
// ("eval:N", listed last), the top-level statement that failed. An error
// raised inside a function (the block's, the program's or an included
// file's) is so placed at the block's line that called it.
int BlockLineOfTrace(const std::string& trace)
{
    const std::string mark = "(eval:";
    size_t at = trace.rfind(mark);
    while (at != std::string::npos) {
        size_t i = at + mark.size();
        long line = 0;
        while (i < trace.size() && trace[i] >= '0' && trace[i] <= '9' && line < 1000000000L)
            line = line * 10 + (trace[i++] - '0');
        if (i < trace.size() && trace[i] == ')' && line > 0)
            return (int)line;
        if (at == 0)
            break;
        at = trace.rfind(mark, at - 1);
    }
    return 0;
}

// The text of the error on the stack top, with the line of the block it
// came from when the engine's message does not name it already ("line 3 of
// the script": the program line shown with it is the block's last).
std::string ErrorText(duk_context* ctx)
{
    int line = 0;
    duk_dup(ctx, -1);
    if (duk_safe_call(ctx, &ErrorStack, nullptr, 1, 1) == DUK_EXEC_SUCCESS && duk_is_string(ctx, -1))
        line = BlockLineOfTrace(duk_get_string(ctx, -1));
    duk_pop(ctx);
    std::string text = duk_safe_to_string(ctx, -1);
    if (line > 0 && text.find("(line ") == std::string::npos)
        text += " (line " + std::to_string(line) + " of the script)";
    return text;
}

}  // namespace

bool ScriptHeapLink::Stopped() const
{
    return thread != nullptr && thread->IsGivenUp();
}

LineListCls& ScriptHeapLink::Output()
{
    return thread != nullptr || owner == nullptr ? runOutput : owner->output;
}

bool ScriptHeapLink::Access(ScriptAccessCall& c)
{
    if (Stopped())
        return false;
    if (thread != nullptr) {
        ForwardedAccess forwarded{this, &c};
        return thread->Forward(&CarryOutForwarded, &forwarded);
    }
    CarryOut(c);
    return true;
}

void ScriptHeapLink::CarryOut(ScriptAccessCall& c)
{
    ScriptProgramAccess* access = owner != nullptr ? owner->GetProgramAccess() : nullptr;
    c.result = 0;
    if (access == nullptr)
        return;
    switch (c.kind) {
    case ScriptAccessCall::GetParam: c.result = access->GetParam(c.number); break;
    case ScriptAccessCall::SetParam: access->SetParam(c.number, c.value); break;
    case ScriptAccessCall::GetNamedParam: c.result = access->GetNamedParam(c.name); break;
    case ScriptAccessCall::SetNamedParam: access->SetNamedParam(c.name, c.value); break;
    }
}

int ScriptCls::StoppedScriptCount()
{
    return ScriptThread::GivenUpCount();
}

ScriptCls::ScriptCls(InterpCls* ownerInterp, bool utils, bool math, bool program, bool gcode, bool misc)
    : outputIndex(0),
      owner(ownerInterp),
      heap(nullptr),
      errorText(nullptr),
      evaluated(false),
      groupEnabled{utils, math, program, gcode, misc},
      access(nullptr)
{
    CreateHeap();
    block.Clear();
    ClearOutput();
}

ScriptCls::~ScriptCls()
{
    FreeError();
    DestroyHeap();
    if (worker != nullptr)
        worker->Quit();
}

void ScriptCls::CreateHeap()
{
    link = new ScriptHeapLink;
    link->owner = this;
    heap = duk_create_heap(nullptr, nullptr, nullptr, link, &ScriptFatal);
    if (heap == nullptr) {
        DestroyHeap();
        return;
    }
    // Registration runs protected, so even a failing allocation in it can
    // only leave the context without a heap.
    if (duk_safe_call(heap, &RegisterScriptFunctions, this, 0, 1) != DUK_EXEC_SUCCESS) {
        DestroyHeap();
        return;
    }
    duk_set_top(heap, 0);
}

void ScriptCls::DestroyHeap()
{
    if (heap != nullptr)
        duk_destroy_heap(heap);
    heap = nullptr;
    delete link;
    link = nullptr;
}

void ScriptCls::Reset()
{
    evaluated = false;
    FreeError();
    DestroyHeap();
    CreateHeap();
    block.Clear();
    ClearOutput();
}

void ScriptCls::FreeError()
{
    std::free(errorText);
    errorText = nullptr;
}

void ScriptCls::SetError(const char* text)
{
    char* copy = static_cast<char*>(std::malloc(kScriptErrorMax + 1));
    if (copy != nullptr)
        CopyTextLimited(copy, text != nullptr ? text : "", kScriptErrorMax);
    FreeError();
    errorText = copy;
}

void ScriptCls::ClearOutput()
{
    output.Clear();
    outputIndex = 0;
}

int ScriptCls::TakeOutputLine(char* buffer, int size)
{
    const int count = output.GetLineCount();
    if (outputIndex >= (uint32_t)count) {
        if (count > 0)
            ClearOutput();
        if (buffer != nullptr && size > 0)
            buffer[0] = 0;
        return -1;
    }
    const int length = output.GetLine((int)outputIndex, buffer, size);
    ++outputIndex;
    if (outputIndex >= (uint32_t)count)
        ClearOutput();
    return length;
}

bool ScriptCls::BeginInclude()
{
    if (link == nullptr || link->includeDepth >= kScriptIncludeDepthMax)
        return false;
    ++link->includeDepth;
    return true;
}

void ScriptCls::EndInclude()
{
    if (link != nullptr && link->includeDepth > 0)
        --link->includeDepth;
}

bool ScriptCls::PrepareBlock()
{
    FreeError();
    if (heap == nullptr) {
        SetError("Context not valid");
        block.Clear();
        ClearOutput();
        return false;
    }
    block.BuildIndex();
    if (block.GetBlockCount() >= 2) {
        SetError("Block too large");
        block.Clear();
        ClearOutput();
        return false;
    }
    return true;
}

bool ScriptCls::EvalBlock(ScriptStopFn stop, void* stopUser)
{
    ClearOutput();
    stopped = false;
    if (heap == nullptr) {
        SetError("Context not valid");
        return false;
    }
    int length = 0;
    const char* text = block.GetBlock(0, &length);
    if (text == nullptr || length < 0)
        length = 0;
    // The index ends the text at a zero byte; the script ends there too.
    const size_t size = text != nullptr ? strnlen(text, (size_t)length) : 0;
    if (stop != nullptr)
        return EvalOnWorker(size > 0 ? text : "", size, stop, stopUser);

    const duk_idx_t top = duk_get_top(heap);
    const duk_int_t rc = duk_peval_lstring(heap, size > 0 ? text : "", size);
    if (rc != DUK_EXEC_SUCCESS) {
        SetError(ErrorText(heap).c_str());
        duk_set_top(heap, top);
        ClearOutput();
        return false;
    }
    duk_set_top(heap, top);
    output.BuildIndex();
    evaluated = true;
    return true;
}

bool ScriptCls::EvalOnWorker(const char* text, size_t size, ScriptStopFn stop, void* stopUser)
{
    if (worker == nullptr)
        worker = ScriptThread::Start();
    if (worker == nullptr) {
        SetError("No thread for the script");
        return false;
    }
    link->includeDepth = 0;
    link->runOutput.Clear();
    link->thread = worker.get();
    link->source.assign(text, size);
    duk_int_t rc = DUK_EXEC_SUCCESS;
    const duk_idx_t top = duk_get_top(heap);
    if (!worker->Run(heap, &EvalOnThread, link, stop, stopUser, &DisposeHeap, link, rc)) {
        // The heap and its link went with the script thread.
        heap = nullptr;
        link = nullptr;
        worker.reset();
        stopped = true;
        SetError("Script stopped");
        CreateHeap();
        return false;
    }
    link->thread = nullptr;
    link->source.clear();
    if (rc != DUK_EXEC_SUCCESS) {
        SetError(ErrorText(heap).c_str());
        duk_set_top(heap, top);
        link->runOutput.Clear();
        return false;
    }
    duk_set_top(heap, top);
    output.CopyFrom(link->runOutput);
    link->runOutput.Clear();
    output.BuildIndex();
    outputIndex = 0;
    evaluated = true;
    return true;
}

bool ScriptCls::RunBlock(ScriptStopFn stop, void* stopUser)
{
    bool ok = PrepareBlock();
    if (ok)
        ok = EvalBlock(stop, stopUser);
    block.Clear();
    return ok;
}

}  // namespace Interpreter

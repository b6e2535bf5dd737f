#include "script/ScriptCls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <duktape.h>

#include "script/ScriptFunctions.h"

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

}  // namespace

ScriptCls::ScriptCls(InterpCls* ownerInterp, bool utils, bool math, bool program, bool gcode, bool misc)
    : outputIndex(0),
      owner(ownerInterp),
      heap(nullptr),
      errorText(nullptr),
      evaluated(false),
      groupEnabled{utils, math, program, gcode, misc},
      access(nullptr),
      includeDepth(0)
{
    CreateHeap();
    block.Clear();
    ClearOutput();
}

ScriptCls::~ScriptCls()
{
    FreeError();
    DestroyHeap();
}

void ScriptCls::CreateHeap()
{
    heap = duk_create_heap(nullptr, nullptr, nullptr, this, &ScriptFatal);
    if (heap == nullptr)
        return;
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
    includeDepth = 0;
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
    if (includeDepth >= kScriptIncludeDepthMax)
        return false;
    ++includeDepth;
    return true;
}

void ScriptCls::EndInclude()
{
    if (includeDepth > 0)
        --includeDepth;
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

bool ScriptCls::EvalBlock()
{
    ClearOutput();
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

    const duk_idx_t top = duk_get_top(heap);
    const duk_int_t rc = duk_peval_lstring(heap, size > 0 ? text : "", size);
    if (rc != DUK_EXEC_SUCCESS) {
        SetError(duk_safe_to_string(heap, -1));
        duk_set_top(heap, top);
        ClearOutput();
        return false;
    }
    duk_set_top(heap, top);
    output.BuildIndex();
    evaluated = true;
    return true;
}

bool ScriptCls::RunBlock()
{
    bool ok = PrepareBlock();
    if (ok)
        ok = EvalBlock();
    block.Clear();
    return ok;
}

}  // namespace Interpreter

#pragma once
// The native functions of the script context (internal to the script folder).
//
// Every function here that calls the engine may raise a script error by a
// long jump; callers run them inside a protected call only.

#include <duktape.h>

namespace Interpreter {

class ScriptCls;
struct ScriptHeapLink;

// The link of the heap of ctx (the heap's user pointer).
ScriptHeapLink* ScriptLinkOf(duk_context* ctx);

// Registers "Include", "Debug", "Print" and the functions of the enabled
// groups on the global object. Runs protected (duk_safe_call form: udata is
// the ScriptCls).
duk_ret_t RegisterScriptFunctions(duk_context* ctx, void* udata);

// Copies at most maxBytes of text into dst (room for maxBytes + 1), cutting
// before a partial UTF-8 sequence; returns the bytes copied.
int CopyTextLimited(char* dst, const char* text, int maxBytes);

}  // namespace Interpreter

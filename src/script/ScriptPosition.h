#pragma once
// Positions handed to a script: objects with the accessor properties "X" to
// "W" (or "X", "Y", "Z" for the three-axis form) that read and write the
// native position directly, and a "toString" that prints every axis with six
// decimals ("X%f Y%f Z%f A%f B%f C%f U%f V%f W%f", or "X%f Y%f Z%f").
//
// The object reaches the native position through a link in a hidden
// property (scripts cannot see it). A position object must not outlive the
// native position: detach it when the call that received it returns (a script
// may keep the object, even frozen); a detached object reads 0 on every axis
// and ignores writes.
//
// These functions call the engine and may raise a script error (out of
// memory): call them inside a protected call only.

#include <duktape.h>

struct Position9;
struct Vector3;

namespace Interpreter {

// Pushes a nine-axis position object attached to position (may be null).
void PushScriptPosition(duk_context* ctx, Position9* position);
// Pushes a three-axis position object attached to vector (may be null).
void PushScriptPosition3(duk_context* ctx, Vector3* vector);
// Detaches the position object at idx from its native position.
void DetachScriptPosition(duk_context* ctx, duk_idx_t idx);

}  // namespace Interpreter

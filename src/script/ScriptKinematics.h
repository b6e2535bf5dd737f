#pragma once
// The application's script context gScript (groups Utils and Math only), its
// start-up run of the profile's "Kinematics.txt", and the calls of that
// script's global functions "Forward" and "Inverse".

#include "script/ScriptCls.h"

struct Position9;

// Built when the library loads, deleted when it unloads; used by the message
// thread. Code that uses it skips its work while it is null.
extern Interpreter::ScriptCls* gScript;

namespace Interpreter {

// The profile's kinematics script.
constexpr const char* kKinematicsScriptFile = "Kinematics.txt";

// Start-up of gScript: reset, "Kinematics.txt" of the profile loaded into the
// block and, when it holds at least one line, prepared and evaluated. When
// that fails the context is reset again and the log gets
// "ERROR: Kinematics failed to initialize" (followed by the script's error).
// Returns false only for that failure; a missing or empty file (or no
// gScript) is no failure.
bool InitKinematicsScript();

// Call "Forward" (respectively "Inverse") of gScript with two position
// objects attached to a and b; the script writes its results through them.
// 0 when the function ran and returned a true value; 1 when script
// kinematics is off, gScript has no heap or has evaluated no block, the
// function is missing, raises an error or returns a false value.
int CallScriptForward(bool scriptKinematics, Position9& a, Position9& b);
int CallScriptInverse(bool scriptKinematics, Position9& a, Position9& b);

}  // namespace Interpreter

#pragma once
// The lines a start from a chosen line runs before its move to that line's
// start: the script of the Start command. The command table installs the
// source of that text when it is built; while none is installed the text is
// empty. Both functions may be called from any thread.

#include <string>

namespace Interpreter
{

using StartScriptSource = std::string (*)();

// Installs the source (null removes it).
void SetStartScriptSource(StartScriptSource source);
// The source's text, empty without one.
std::string GetStartScript();

} // namespace Interpreter

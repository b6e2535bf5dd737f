#pragma once
// Checks shared by the interpreter and the motion engine for the comment
// commands that reach outside the program: which programs "(exec,...)" and
// "(execwait,...)" may start, and which names "(logopen,...)",
// "(logappend,...)" and "(probeopen,...)" may open.

#include <string>
#include <vector>

namespace Interpreter
{

// Splits a command line into tokens at blanks, tabs, carriage returns and
// line feeds; a stretch in double quotes stays one token (quotes removed).
std::vector<std::string> SplitExecCommandLine(const std::string& commandLine);

// The part of a path after its last "/".
std::string ExecFileName(const std::string& program);

// Whether the program (the first token of an exec command line) may run: the
// whitelist text is split into entries at ";", ",", blanks, tabs and line
// ends, and one entry must be the program's file name exactly (letter case
// counts) or the program text itself. An empty file name never passes, and a
// name that is only part of a listed name does not pass either.
bool IsExecAllowed(const std::wstring& whitelist, const std::string& program);
bool IsExecAllowed(const std::string& whitelistUtf8, const std::string& program);

// A file name a comment command may open: not empty or blank, not ending in
// "/", and not an existing folder. On refusal *reason (may be null) gets the
// message to show.
bool IsUsableCommentFileName(const std::string& name, std::string* reason);

} // namespace Interpreter

#pragma once
// Hands a file address or web address to the desktop's opener ("xdg-open",
// looked up in PATH) as one argument, never through a shell. Returns at
// once; the opener runs on its own (no zombie is left behind).

#include <string>

// False when the target is empty, begins with "-" (it would read as an
// option) or holds a NUL or a line end, or when the opener could not be
// started.
bool OpenExternal(const std::string& target);

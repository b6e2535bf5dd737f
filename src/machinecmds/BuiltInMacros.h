#pragma once
// The built-in G-code macros of the machine commands: one constant text per
// command id (moves, positions, offsets, coordinate systems, homing,
// measuring, tool change and select). A command runs its macro when its
// script file in the profile is missing or empty, and writes it there first.
//
// No GUI code: the command-line tools use the texts too.

#include <string>
#include <vector>

// The macro of a command id; empty for an id without one. Lines end in a
// line feed; the texts of 276, 577, 903, 904, 907 to 922, 924 and 928 to 938
// have none after their last line.
const std::string& BuiltInMacroText(int id);

// The ids that have a macro, ascending (112 of them).
std::vector<int> BuiltInMacroIds();

#pragma once
// Texts of the scripts the system writes into a profile's "Scripts" folder
// when they are missing: the M-code scripts and the default user commands.
// No GUI code.

#include <juce_core/juce_core.h>

#include <string>

// The default script of M-code n: M2 to M6 have one (only M6's ends with a
// line feed); every other n gives the empty text.
std::string DefaultMCodeText(unsigned n);

// The default user commands in the order they are added: "Square", "Rounded
// Square", "Pocket 1", "Pocket 2", "Pocket Rect"; each text ends with a line
// feed.
struct DefaultUserScript
{
    const char* name;
    std::string text;
};
const DefaultUserScript* DefaultUserScripts(int* count);

// The header of a user command's file: from the top, lines that are empty
// (after trimming) or begin with ";" are skipped, a line beginning with
// "(name," (any case) sets name and mode, and any other line ends the scan;
// the last header line wins. The rest of a header line, without the closing
// brackets, splits at commas outside double quotes (the quotes stay): the
// first token is the name, the second read as a decimal integer (leading
// blanks skipped, up to the first non-digit, no digits 0, beyond the int range
// saturated) the mode; with one token it is the name and the mode 0. Without
// a header line name is empty and mode 0.
struct UserScriptHeader
{
    juce::String name;
    int mode = 0;
};
UserScriptHeader ReadUserScriptHeader(const juce::String& text);

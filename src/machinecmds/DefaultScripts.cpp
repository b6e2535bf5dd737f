// The M-code defaults, the default user commands and the user-command header.

#include "machinecmds/DefaultScripts.h"

#include <cctype>
#include <climits>

namespace
{
// Supplies default G-code texts and reads the name line of user scripts. DefaultMCodeText picks a
// text by M number, and DefaultUserScripts returns a table of ready-made commands. Two texts are
// derived from others: M4 from the M3 text and "Pocket 2" from "Pocket 1", so editing a source
// text changes its copy too. ReadUserScriptHeader scans the leading lines of a script and passes
// each name line to ReadHeaderLine, which splits it and has ReadMode turn the second part into a
// number.
const char* const kM3 =
    "M3\n"
    "O<Brevantic> if[#<_io_spindle_start> GT 0]\n"
    "G04 P#<_io_spindle_start>\n"
    "O<Brevantic> endif\n";

// The dwell comes after the M5 and only for a value above 0, so a zero setting adds no G04 at all.
const char* const kM5 =
    "M5\n"
    "O<Brevantic> if[#<_io_spindle_stop> GT 0]\n"
    "G04 P#<_io_spindle_stop>\n"
    "O<Brevantic> endif\n";

// The spindle state is saved before M5 because stopping changes it. At the end 3 restarts with M3
// and 4 with M4; any other saved state leaves the spindle stopped.
const char* const kM6 =
    "#<spindle> = #<_spindle> ;store spindle state\n"
    "M5; stop spindle\n"
    "(msgdlg,Change tool #<_current_tool,0> to #<_selected_tool,0>)\n"
    "M6; toolchange\n"
    "O<Brevantic> if[#<spindle> EQ 3] ;restart the spindle as M3 and M4 start it, waiting for it\n"
    "M3\n"
    "O<Brevantic> elseif[#<spindle> EQ 4]\n"
    "M4\n"
    "O<Brevantic> endif\n";

// A dialog value is read under the script name and its own name, in lower case with underscores
// for blanks and a hyphen between: Size of Square is _square-size. Size is half a side here: 30
// puts the corners at -30 and +30, a square of 60. The first G01 goes to a corner, the other four
// cut the sides.
const char* const kSquare =
    "(name,Square, 0)\n"
    "(dlg,Size, 2, 30, 0, 100) ;paramname, decimals, default, min, max\n"
    "\n"
    "G01 X-#<_square-size> Y-#<_square-size>\n"
    "G01 X-#<_square-size> Y+#<_square-size>\n"
    "G01 X+#<_square-size> Y+#<_square-size>\n"
    "G01 X+#<_square-size> Y-#<_square-size>\n"
    "G01 X-#<_square-size> Y-#<_square-size>\n"
    "M02\n";

// The straight sides run from Radius to Size and the arcs add one radius beyond, so the outline is
// Size + Radius wide: 30 and 5 span 0 to 35. Each round ends at X = Radius, Y0, where it began, so
// the repeats join without a gap.
const char* const kRoundedSquare =
    "(name,Rounded Square, 1)\n"
    "(dlg,Size, 2, 30, 0, 1000)\n"
    "(dlg,Radius, 2, 5, 0, 100)\n"
    "(dlg,Speed, 1, 1000, 1, 50000)\n"
    "(dlg,Loop, 0, 3, 1, 100)\n"
    "\n"
    "F#<_rounded_square-speed>\n"
    "G00 X[#<_rounded_square-radius>] Y0\n"
    "\n"
    "o<loop> repeat[#<_rounded_square-loop>]\n"
    "  G01 X[#<_rounded_square-size>] Y0\n"
    "  G03 X[#<_rounded_square-size>+#<_rounded_square-radius>] Y[#<_rounded_square-radius>] J[#<_rounded_square-radius>]\n"
    "  G01 Y[#<_rounded_square-size>]\n"
    "  G03 X[#<_rounded_square-size>] Y[#<_rounded_square-size>+#<_rounded_square-radius>] I-[#<_rounded_square-radius>]\n"
    "  G01 X[#<_rounded_square-radius>]\n"
    "  G03 X0 Y[#<_rounded_square-size>] J-[#<_rounded_square-radius>]\n"
    "  G01 Y[#<_rounded_square-radius>]\n"
    "  G03 X[#<_rounded_square-radius>] Y0 I[#<_rounded_square-radius>]\n"
    "o<loop> endrepeat\n"
    "M02\n";

// The stepover is 0.40 of the tool diameter, 2.4 for a tool of 6. Pocket2 searches this text for
// exact strings, so the name, radius and depth lines and the _pocket_1- prefix must be changed in
// both places.
const char* const kPocket1 =
    "(name,Pocket 1, 1)\n"
    "(dlg,Position X, 3, 0, -10000, 10000)\n"
    "(dlg,Position Y, 3, 0, -10000, 10000)\n"
    "(dlg,Position Z, 3, 0, -10000, 10000)\n"
    "(dlg,Radius, 3, 22, 0, 1000)\n"
    "(dlg,Tool Diameter, 3, 6, 0, 1000)\n"
    "(dlg,Depth, 3, 7, 0, 1000)\n"
    "(dlg,Pass Depth, 3, 1, 0.001, 1000)\n"
    "(dlg,Plunge Speed, 2, 100, 0.01, 10000)\n"
    "(dlg,Finish Passes, 0, 2, 0, 1000)\n"
    "\n"
    "#<_pocket_1-stepover> = [0.40 * #<_pocket_1-tool_diameter>]\n"
    "G00 X#<_pocket_1-position_x> Y#<_pocket_1-position_y>\n"
    "G00 Z#<_pocket_1-position_z>\n"
    "G12.1 R#<_pocket_1-radius> D#<_pocket_1-tool_diameter> P#<_pocket_1-depth> I#<_pocket_1-stepover> K#<_pocket_1-pass_depth> E#<_pocket_1-plunge_speed> H#<_pocket_1-finish_passes>\n"
    "M02\n";

const char* const kPocketRect =
    "(name,Pocket Rect, 1)\n"
    "(dlg,Position X, 3, 0, -10000, 10000)\n"
    "(dlg,Position Y, 3, 0, -10000, 10000)\n"
    "(dlg,Position Z, 3, 0, -10000, 10000)\n"
    "(dlg,Size X, 3, 40, 0, 10000)\n"
    "(dlg,Size Y, 3, 30, 0, 10000)\n"
    "(dlg,Tool Diameter, 3, 6, 0.001, 1000)\n"
    "(dlg,Tool Stepover, 3, 0.4, 0.001, 1)\n"
    "(dlg,Depth, 3, 12, 0, 1000)\n"
    "(dlg,Pass Depth, 3, 1, 0.001, 1000)\n"
    "(dlg,Plunge Speed, 2, 100, 0.01, 10000)\n"
    "\n"
    "#<delta> = [#<_pocket_rect-tool_diameter> * #<_pocket_rect-tool_stepover>]\n"
    "o100 if[#<delta> GE #<_pocket_rect-size_x>]\n"
    "  (print,Size X is too small)\n"
    "  M2\n"
    "o100 endif\n"
    "\n"
    "o100 if[#<delta> GE #<_pocket_rect-size_y>]\n"
    "  (print,Size Y is too small)\n"
    "  M2\n"
    "o100 endif\n"
    "\n"
    "M70\n"
    "G90 (absolute mode)\n"
    "G94 (units per minute mode)\n"
    "\n"
    "#<start_x> = #<_x>\n"
    "#<start_y> = #<_y>\n"
    "#<start_z> = #<_z>\n"
    "#<start_feed> = #<_feedspeed>\n"
    "\n"
    "#<straight_x> = 0\n"
    "#<straight_y> = 0\n"
    "o100 if[#<_pocket_rect-size_x> GT #<_pocket_rect-size_y>]\n"
    "  #<size_max> = #<_pocket_rect-size_x>\n"
    "  #<size_min> = #<_pocket_rect-size_y>\n"
    "  #<straight_x> = [[#<size_max> - #<size_min>] / 2]\n"
    "o100 endif\n"
    "o100 if[#<_pocket_rect-size_x> LT #<_pocket_rect-size_y>]\n"
    "  #<size_max> = #<_pocket_rect-size_y>\n"
    "  #<size_min> = #<_pocket_rect-size_x>\n"
    "  #<straight_y> = [[#<size_max> - #<size_min>] / 2]\n"
    "o100 endif\n"
    "\n"
    "#<px> = [#<_pocket_rect-position_x> + #<straight_x>]\n"
    "#<py> = [#<_pocket_rect-position_y> + #<straight_y>]\n"
    "#<pz> = #<_pocket_rect-position_z>\n"
    "\n"
    "G00 X#<_pocket_rect-position_x> Y#<_pocket_rect-position_y>\n"
    "G00 X#<px> Y#<py>\n"
    "G00 Z#<pz>\n"
    "\n"
    "o100 while[#<pz> GT [-1 * #<_pocket_rect-depth>]]\n"
    "  #<px> = [#<_pocket_rect-position_x> + #<straight_x>]\n"
    "  #<py> = [#<_pocket_rect-position_y> + #<straight_y>]\n"
    "\n"
    "  #<pz> = [#<pz> - #<_pocket_rect-pass_depth>]\n"
    "  o200 if[#<pz> LT [-1 * #<_pocket_rect-depth>]]\n"
    "    #<pz> = [-1 * #<_pocket_rect-depth>]\n"
    "  o200 endif\n"
    "\n"
    "  F#<_pocket_rect-plunge_speed>\n"
    "  G01 Z#<pz>\n"
    "\n"
    "  F#<start_feed>\n"
    "\n"
    "  #<cnt> = 0\n"
    "  #<cont_x> = 1\n"
    "  #<cont_y> = 1\n"
    "  o300 while[#<cont_x> OR #<cont_y>]\n"
    "\n"
    "    o400 if[#<cnt> EQ 0]\n"
    "      #<delta_x> = [#<delta> / 2]\n"
    "      #<delta_y> = [#<delta> / 2]\n"
    "    o400 else\t\n"
    "      #<delta_x> = #<delta>\n"
    "      #<delta_y> = #<delta>\n"
    "    o400 endif\n"
    "\n"
    "    o400 if[ [#<px> + #<delta_x>] GT [#<_pocket_rect-position_x> + #<_pocket_rect-size_x>/2 - #<_pocket_rect-tool_diameter>/2] ]\n"
    "      #<cont_x> = 0\n"
    "      #<delta_x> = [[#<_pocket_rect-position_x> + #<_pocket_rect-size_x>/2 - #<_pocket_rect-tool_diameter>/2] - #<px>]\n"
    "    o400 endif\n"
    "\n"
    "    o400 if[ [#<py> + #<delta_y>] GT [#<_pocket_rect-position_y> + #<_pocket_rect-size_y>/2 - #<_pocket_rect-tool_diameter>/2] ]\n"
    "      #<cont_y> = 0\n"
    "      #<delta_y> = [[#<_pocket_rect-position_y> + #<_pocket_rect-size_y>/2 - #<_pocket_rect-tool_diameter>/2] - #<py>]\n"
    "    o400 endif\n"
    "\n"
    "    ;diagonal\n"
    "    #<px> = [#<px> + #<delta_x>]\n"
    "    #<py> = [#<py> + #<delta_y>]\n"
    "    G01 X#<px> Y#<py>\n"
    "\n"
    "    ;down\n"
    "    #<py> = [#<py> - [2 * #<delta_y> + 2 * #<straight_y>]]\n"
    "    o400 if[#<cnt> GT 0]\n"
    "      #<py> = [#<py> - [[2 * #<cnt> - 1] * #<delta>]]\n"
    "    o400 endif\n"
    "    G01 X#<px> Y#<py>\n"
    "\n"
    "    ;left\n"
    "    #<px> = [#<px> - [2 * #<delta_x> + 2 * #<straight_x>]]\n"
    "    o400 if[#<cnt> GT 0]\n"
    "      #<px> = [#<px> - [[2 * #<cnt> - 1] * #<delta>]]\n"
    "    o400 endif\n"
    "    G01 X#<px> Y#<py>\n"
    "\n"
    "    ;up\n"
    "    #<py> = [#<py> + [2 * #<delta_y> + 2 * #<straight_y>]]\n"
    "    o400 if[#<cnt> GT 0]\n"
    "      #<py> = [#<py> + [[2 * #<cnt> - 1] * #<delta>]]\n"
    "    o400 endif\n"
    "    G01 X#<px> Y#<py>\n"
    "\n"
    "    ;right\n"
    "    #<px> = [#<px> + [2 * #<delta_x> + 2 * #<straight_x>]]\n"
    "    o400 if[#<cnt> GT 0]\n"
    "      #<px> = [#<px> + [[2 * #<cnt> - 1] * #<delta>]]\n"
    "    o400 endif\n"
    "    G01 X#<px> Y#<py>\n"
    "\n"
    "    #<cnt> = [#<cnt> + 1]\n"
    "  o300 endwhile\n"
    "o100 endwhile\n"
    "\n"
    "G00 Z#<start_z>\n"
    "G00 X#<start_x> Y#<start_y>\n"
    "M72\n"
    "M02\n";

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the search text
    // is not replaced again. An empty search text must not be passed: it matches everywhere and
    // the loop would not end.
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
    return s;
}

// "Pocket 2" is "Pocket 1" under its own name and parameter names, with a
// smaller radius and a deeper pocket.
std::string Pocket2()
{
    // A search text that is not found leaves the script unchanged without any notice, so these
    // strings must match kPocket1 to the character.
    std::string s = ReplaceAll(kPocket1, "(name,Pocket 1, 1)", "(name,Pocket 2, 1)");
    // Must go along with the new name above, because the dialog values are read under a prefix
    // made from the script name.
    s = ReplaceAll(s, "_pocket_1-", "_pocket_2-");
    s = ReplaceAll(s, "(dlg,Radius, 3, 22, 0, 1000)", "(dlg,Radius, 3, 10, 0, 1000)");
    return ReplaceAll(s, "(dlg,Depth, 3, 7, 0, 1000)", "(dlg,Depth, 3, 12, 0, 1000)");
}

std::string WithoutLastLineFeed(const char* text)
{
    std::string s = text;
    // Removes one line feed at most. The test for empty comes first because back() on an empty
    // string is undefined.
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// The mode token: blanks skipped, an optional sign, digits up to the first
// other character; saturated to the int range.
int ReadMode(const juce::String& token)
{
    const std::string s = token.toStdString();
    size_t i = 0;
    // The cast is needed because isspace is undefined for negative values, which a plain char of
    // non-ASCII text can have.
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    bool negative = false;
    // Takes the sign and steps past it in one go. Only one sign is accepted, directly before the
    // digits: " -12abc" gives -12, while "+ 5" and a token without digits give 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    {
        v = v * 10 + (s[i] - '0');
        // Holds v at 2147483648, so the next multiplication by ten stays well inside long long
        // however many digits follow. The limit is one above INT_MAX so that -2147483648 can still
        // be reached.
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        v = -v;
    // Only a positive value can still be one too large here; the negated limit is exactly INT_MIN.
    if (v > INT_MAX)
        v = INT_MAX;
    return static_cast<int>(v);
}

void ReadHeaderLine(const juce::String& line, UserScriptHeader& header)
{
    // Skips the six characters of "(name,", which the caller has already checked.
    juce::String rest = line.substring(6);
    // Removes all closing brackets at the end. If a remark follows the bracket, it stays in the
    // text, and ReadMode stops at it: " 1) ;x" still gives 1.
    while (rest.endsWithChar(')'))
        rest = rest.dropLastCharacters(1);
    juce::StringArray tokens;
    juce::String token;
    bool quoted = false;
    for (auto p = rest.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        // The quote only switches the state and is then added to the token like any other
        // character. So "A, B", 1 gives a name that keeps its comma and its quotes, and mode 1.
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted)
        {
            tokens.add(token);
            token.clear();
        }
        else
            token += juce::String::charToString(c);
    }
    // The last token has no comma after it, so it is added here; even an empty line rest yields
    // one token.
    tokens.add(token);
    // Tokens after the second are ignored. The name is taken as written, including blanks after
    // the comma that opens it.
    if (tokens.size() >= 2)
    {
        header.name = tokens[0];
        header.mode = ReadMode(tokens[1]);
    }
    else
    {
        header.name = rest;
        header.mode = 0;
    }
}
} // namespace

// Numbers without a default give an empty string. The texts for 2 to 5 come without a final line
// feed, the one for 6 keeps it.
std::string DefaultMCodeText(unsigned n)
{
    switch (n)
    {
        case 2: return "M2";
        case 3: return WithoutLastLineFeed(kM3);
        // Puts M4 in place of the first two characters, so kM3 must go on starting with exactly
        // "M3"; the dwell after it is then shared by both directions.
        case 4: return "M4" + WithoutLastLineFeed(kM3).substr(2);
        case 5: return WithoutLastLineFeed(kM5);
        case 6: return kM6;
        default: return {};
    }
}

const DefaultUserScript* DefaultUserScripts(int* count)
{
    // Built once, at the first call, and kept until the program ends, so the returned pointer
    // stays valid and the caller must not free it.
    static const DefaultUserScript scripts[] = {
        {"Square", kSquare},     {"Rounded Square", kRoundedSquare}, {"Pocket 1", kPocket1},
        {"Pocket 2", Pocket2()}, {"Pocket Rect", kPocketRect},
    };
    if (count != nullptr)
        *count = 5;
    return scripts;
}

UserScriptHeader ReadUserScriptHeader(const juce::String& text)
{
    UserScriptHeader header;
    juce::StringArray lines;
    lines.addLines(text);   // splits at CR, LF or CR LF
    // Looks only at the top of the script: blank lines and lines starting with a semicolon are
    // passed over, and the first other line that is no name line, such as a "(dlg," line, ends the
    // search. A name line further down is not seen.
    for (const juce::String& raw : lines)
    {
        const juce::String line = raw.trim();
        if (line.isEmpty() || line.startsWithChar(';'))
            continue;
        if (!line.startsWithIgnoreCase("(name,"))
            break;
        // The scan goes on after a hit, so with several name lines at the top the last one counts.
        ReadHeaderLine(line, header);
    }
    // Without a name line this is the header as it was default-constructed.
    return header;
}

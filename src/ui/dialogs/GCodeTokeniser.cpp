/*
 * Splits G-code text into tokens to be coloured. readNextToken skips blanks, peeks at one
 * character and hands the iterator to the scanner for it, which moves past the token and returns
 * its type. G, F, S, M, T and N words include a plain number in their own token, while axis and
 * IJKR letters leave it to the following call. No state is kept between calls; a copy of the
 * iterator looks back where a token must begin its line.
 */
#include "ui/dialogs/GCodeTokeniser.h"

#include "settings/SettingsStruct.h"

#include <cstring>

namespace
{
using Iterator = juce::CodeDocument::Iterator;

struct SchemeEntry
{
    const char* name;
    SettingsColour SettingsStruct::*colour;
};

// Entries stand in TokenType order: GetTypeName indexes the table with the type, and the editor
// indexes the scheme built from it. A new type needs its entry at the same position, or colours
// shift.
const SchemeEntry kScheme[GCodeTokeniser::tokenTypeCount] = {
    {"Error", &SettingsStruct::colorGCodeError},          {"Other", &SettingsStruct::colorGCodeOther},
    {"LineNo", &SettingsStruct::colorGCodeLineNo},        {"GWord", &SettingsStruct::colorGCodeGWord},
    {"MWord", &SettingsStruct::colorGCodeMWord},          {"AxisWord", &SettingsStruct::colorGCodeAxisWord},
    {"IJKRWord", &SettingsStruct::colorGCodeIJKRWord},    {"NWord", &SettingsStruct::colorGCodeNWord},
    {"OWord", &SettingsStruct::colorGCodeOWord},          {"SWord", &SettingsStruct::colorGCodeSWord},
    {"TWord", &SettingsStruct::colorGCodeTWord},          {"FWord", &SettingsStruct::colorGCodeFWord},
    {"Number", &SettingsStruct::colorGCodeNumber},        {"Parameter", &SettingsStruct::colorGCodeParam},
    {"Expression", &SettingsStruct::colorGCodeExpression}, {"Comment", &SettingsStruct::colorGCodeComment},
    {"Script", &SettingsStruct::colorGCodeScript},
};

// Lower case, because OWord lowers the letters before comparing. Lengths run from 2 ("if") to 10
// ("endprogram"), within the 2 to 16 it accepts.
const char* const kOWordKeywords[] = {"sub",   "return", "endsub", "program", "endprogram", "call",
                                      "if",    "elseif", "else",   "endif",   "do",         "while",
                                      "endwhile", "repeat", "endrepeat", "break", "continue"};

bool IsDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

bool IsLineBreak(juce::juce_wchar c)
{
    return c == '\n' || c == '\r';
}

// Only blanks (whitespace other than line breaks) between the start of the
// iterator's line and the iterator.
bool AtLineStart(const Iterator& source)
{
    // A copy walks back, so the caller's iterator stays put. In "G1 N5" the walk from N passes the
    // blank, meets 1 and answers false.
    Iterator back(source);
    while (!back.isSOF())
    {
        const juce::juce_wchar c = back.previousChar();
        if (IsLineBreak(c))
            return true;
        if (!juce::CharacterFunctions::isWhitespace(c))
            return false;
    }
    return true;
}

// Depth counting from the opening character (not yet consumed) to its
// closing one, the line's end or the document's end; the character it stops
// at is consumed too. True when balanced.
bool BracketScan(Iterator& source, juce::juce_wchar open, juce::juce_wchar close)
{
    // Starts at 1 for the opening character, which the first skip passes. For "(a(b)c)" the depth
    // goes 1, 2, 1, 0 and the scan succeeds; "(a(b)" reaches the line's end at 1 and fails.
    int depth = 1;
    for (;;)
    {
        source.skip();
        const juce::juce_wchar c = source.peekNextChar();
        if (c == open)
            ++depth;
        else if (c == close)
            --depth;
        if (depth <= 0 || IsLineBreak(c) || c == 0)
            break;
    }
    source.skip();
    return depth == 0;
}

// A signed value with at most one point; true with at least one digit.
bool ValueScan(Iterator& source)
{
    juce::juce_wchar c = source.peekNextChar();
    if (c == '+' || c == '-')
        source.skip();
    // A second point ends the scan: of "1.2.3" this takes 1.2, and ".3" becomes a number token of
    // its own.
    bool point = false;
    int digits = 0;
    for (;;)
    {
        c = source.peekNextChar();
        if (c == '.' && !point)
            point = true;
        else if (IsDigit(c))
            ++digits;
        else
            break;
        source.skip();
    }
    return digits > 0;
}

// A signed whole number; true with at least one digit.
bool IntegerScan(Iterator& source)
{
    const juce::juce_wchar c = source.peekNextChar();
    if (c == '+' || c == '-')
        source.skip();
    // A point is not taken: of "M3.5" this reads 3, and ".5" becomes a separate number token.
    int digits = 0;
    while (IsDigit(source.peekNextChar()))
    {
        source.skip();
        ++digits;
    }
    return digits > 0;
}

bool SkipDigits(Iterator& source)
{
    int digits = 0;
    while (IsDigit(source.peekNextChar()))
    {
        source.skip();
        ++digits;
    }
    return digits > 0;
}

// The letter and the blanks after it; the type when a value follows, else an error.
int WordLetter(Iterator& source, int type)
{
    // The value is only peeked at: "X10" gives an axis token for X, then a number token for 10. In
    // "XY" the X is an error and Y is judged afresh.
    source.skip();
    source.skipWhitespace();
    const juce::juce_wchar c = source.peekNextChar();
    if (c == '[' || c == '#' || c == '+' || c == '-' || c == '.' || IsDigit(c))
        return type;
    return GCodeTokeniser::tokenError;
}

// F, G, S: the letter with its value (or the letter alone before an
// expression or a parameter).
int ValueWord(Iterator& source, int type)
{
    source.skip();
    source.skipWhitespace();
    const juce::juce_wchar c = source.peekNextChar();
    // The bracket or # stays unread, so "F[#1*2]" becomes an F word followed by an expression
    // token.
    if (c == '[' || c == '#')
        return type;
    return ValueScan(source) ? type : GCodeTokeniser::tokenError;
}

// M, T, N: the same with a whole number.
int IntegerWord(Iterator& source, int type)
{
    source.skip();
    source.skipWhitespace();
    const juce::juce_wchar c = source.peekNextChar();
    if (c == '[' || c == '#')
        return type;
    return IntegerScan(source) ? type : GCodeTokeniser::tokenError;
}

// After "!{" the block runs on until a line whose first characters after blanks are "!}"; one
// further along a line does not close it. All of it is one token, and text behind the closing "!}"
// is tokenised normally.
int ScriptBlock(Iterator& source)
{
    source.skip();   // "!"
    if (source.peekNextChar() != '{')
    {
        source.skipToEndOfLine();
        return GCodeTokeniser::tokenScript;
    }
    source.skipToEndOfLine();
    for (;;)
    {
        source.skipWhitespace();
        // An unclosed block takes the rest of the document as a single error token.
        if (source.isEOF())
            return GCodeTokeniser::tokenError;
        if (source.peekNextChar() == '!')
        {
            source.skip();
            if (source.peekNextChar() == '}')
            {
                source.skip();
                return GCodeTokeniser::tokenScript;
            }
        }
        source.skipToEndOfLine();
    }
}

int ParameterToken(Iterator& source)
{
    source.skip();   // "#"
    source.skipWhitespace();
    const juce::juce_wchar c = source.peekNextChar();
    if (c == '<')
        return BracketScan(source, '<', '>') ? GCodeTokeniser::tokenParameter : GCodeTokeniser::tokenError;
    if (IsDigit(c))
    {
        SkipDigits(source);
        return GCodeTokeniser::tokenParameter;
    }
    return GCodeTokeniser::tokenError;
}

int NumberToken(Iterator& source, juce::juce_wchar first)
{
    // A leading point counts as the one allowed. A later sign ends the token: "1-2" is read as 1,
    // then -2.
    bool point = first == '.';
    source.skip();
    source.skipWhitespace();
    int digits = 0;
    for (;;)
    {
        const juce::juce_wchar c = source.peekNextChar();
        if (c == '.' && !point)
            point = true;
        else if (IsDigit(c))
            ++digits;
        else
            break;
        source.skip();
    }
    // The first character was skipped before counting, so a lone "7" has digits at 0 and passes
    // through IsDigit(first); a lone "-" fails.
    return digits > 0 || IsDigit(first) ? GCodeTokeniser::tokenNumber : GCodeTokeniser::tokenError;
}

// One token covers the label and its keyword. The label may be digits, <name>, # with digits or
// #<name>, as in "o100 sub" or "O<probe> call"; a bracketed condition after the keyword is left
// for the next call.
int OWord(Iterator& source)
{
    source.skip();   // "O"
    source.skipWhitespace();
    juce::juce_wchar c = source.peekNextChar();
    if (c == '#')
    {
        source.skip();
        source.skipWhitespace();
        c = source.peekNextChar();
        if (c == '<')
        {
            if (!BracketScan(source, '<', '>'))
                return GCodeTokeniser::tokenError;
        }
        else if (!SkipDigits(source))
            return GCodeTokeniser::tokenError;
    }
    else if (c == '<')
    {
        if (!BracketScan(source, '<', '>'))
            return GCodeTokeniser::tokenError;
    }
    else if (!SkipDigits(source))
        return GCodeTokeniser::tokenError;

    source.skipWhitespace();
    // Twenty letters and the terminating zero the initialiser leaves. Longer words are still
    // consumed and counted, just not stored. Letters outside ASCII become '?', which no keyword
    // holds, so they cannot match.
    char word[21] = {};
    int letters = 0;
    while (juce::CharacterFunctions::isLetter(source.peekNextChar()))
    {
        const juce::juce_wchar letter = juce::CharacterFunctions::toLowerCase(source.nextChar());
        if (letters < 20)
            word[letters] = letter < 128 ? static_cast<char>(letter) : '?';
        ++letters;
    }
    if (letters < 2 || letters > 16)
        return GCodeTokeniser::tokenError;
    for (const char* keyword : kOWordKeywords)
        if (std::strcmp(word, keyword) == 0)
            return GCodeTokeniser::tokenOWord;
    return GCodeTokeniser::tokenError;
}
} // namespace

int GCodeTokeniser::readNextToken(juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();
    const juce::juce_wchar ch = source.peekNextChar();
    if (ch == 0)
    {
        // A zero inside a document is consumed like any unknown character.
        if (!source.isEOF())
            source.skip();
        return tokenError;
    }

    switch (ch)
    {
    case '!':
    case '%':
    case 'N':
    case 'n':
    case 'O':
    case 'o':
        // Must run before the character is consumed, since it looks back from the iterator. In "G1
        // N5 X2" the N is out of place, and "N5 X2" becomes one error token.
        if (!AtLineStart(source))
        {
            source.skipToEndOfLine();
            return tokenError;
        }
        if (ch == '!')
            return ScriptBlock(source);
        if (ch == '%')
        {
            source.skipToEndOfLine();
            return tokenOther;
        }
        if (ch == 'N' || ch == 'n')
            return IntegerWord(source, tokenNWord);
        return OWord(source);

    case '#': return ParameterToken(source);
    case '(': return BracketScan(source, '(', ')') ? tokenComment : tokenError;
    case '[': return BracketScan(source, '[', ']') ? tokenExpression : tokenError;

    case '+':
    case '-':
    case '.':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
        return NumberToken(source, ch);

    case '/':
        source.skip();
        // The first slash is already consumed. With the setting on, a single slash is its own
        // token and the code behind it is coloured as usual; with it off, or for "//", the line
        // from here is a comment.
        if (gSettings.gcodeOptionalBlock != 0 && source.peekNextChar() != '/')
            return tokenOther;
        source.skipToEndOfLine();
        return tokenComment;

    case ';':
        source.skipToEndOfLine();
        return tokenComment;

    case '=':
        source.skip();
        return tokenOther;

    case '@': case '^':
    case 'A': case 'B': case 'C': case 'U': case 'V': case 'W': case 'X': case 'Y': case 'Z':
    case 'a': case 'b': case 'c': case 'u': case 'v': case 'w': case 'x': case 'y': case 'z':
        return WordLetter(source, tokenAxisWord);

    case 'D': case 'E': case 'H': case 'I': case 'J': case 'K': case 'L': case 'P': case 'Q': case 'R':
    case 'd': case 'e': case 'h': case 'i': case 'j': case 'k': case 'l': case 'p': case 'q': case 'r':
        return WordLetter(source, tokenIJKRWord);

    case 'F': case 'f': return ValueWord(source, tokenFWord);
    case 'G': case 'g': return ValueWord(source, tokenGWord);
    case 'S': case 's': return ValueWord(source, tokenSWord);
    case 'M': case 'm': return IntegerWord(source, tokenMWord);
    case 'T': case 't': return IntegerWord(source, tokenTWord);

    // Consuming the character guarantees progress, so a caller looping over the document cannot
    // stall on it.
    default:
        source.skip();
        return tokenError;
    }
}

juce::CodeEditorComponent::ColourScheme GCodeTokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme scheme;
    // set() appends a new name and overwrites a known one, so the names must differ for positions
    // to equal types.
    for (const SchemeEntry& e : kScheme)
        scheme.set(e.name, juce::Colour(gSettings.*(e.colour)));
    return scheme;
}

const char* GCodeTokeniser::GetTypeName(int type)
{
    return type >= 0 && type < tokenTypeCount ? kScheme[type].name : "";
}

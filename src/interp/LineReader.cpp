/*
 * Turns one line of program text into the fields of the block record, word by word, and stops at
 * the first error. ReadLine first settles what depends on the program state (script blocks, "%",
 * O-words, skipped lines), then hands each word to the reader for its letter, which takes the
 * value and moves readPos behind it. The readers share readPos, readEnd and itemCount with
 * ReadLine; itemCount tells whether something already stands on the line and so what may still
 * follow. ReadG and ReadM also refuse codes that exclude each other.
 */
#include "interp/LineReader.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/TextHelpers.h"
#include "interp/CodeTables.h"
#include "interp/InterpState.h"

namespace Interpreter
{

namespace
{

// The code already on the line goes in first, the one just read second.
const char kConflict[] = "Commands '%s' and '%s' can not be used in same line";

// "M%d" of an M number.
const char* MText(int m, char* buffer, int size)
{
    std::snprintf(buffer, (size_t)size, "M%d", m);
    return buffer;
}

} // namespace

// The own fields are declared after these pointers and are not constructed yet at this point; only
// their addresses are taken here.
LineReaderCls::LineReaderCls(BlockCls& blockRecord, ErrorLogCls& errorLog)
    : programState(&ownProgramState),
      frameLevel(&ownFrameLevel),
      lineNumber(&ownLineNumber),
      skipTarget(&ownSkipTarget),
      pendingDialog(&ownDialog),
      block(blockRecord),
      errors(errorLog)
{
}

LineReaderCls::~LineReaderCls()
{
    // Only the reader's own request is freed. Once LinkValues has run, pendingDialog points into
    // the linked state, and a request there is left to that state.
    delete ownDialog;
}

void LineReaderCls::LinkValues(SystemParamsContext* context)
{
    // The context is kept by pointer and must outlive its use here. Line number and skip target
    // are not part of this step: whoever owns them sets those two pointers directly.
    values = context;
    if (context != nullptr && context->state != nullptr)
    {
        programState = &context->state->readerState;
        frameLevel = &context->state->frameIndex;
        pendingDialog = &context->state->dialogRequest;
    }
}

SystemParamsContext& LineReaderCls::Values()
{
    // A linked context without state counts as no context, so the result has a state in either
    // case and State() can dereference it.
    if (values != nullptr && values->state != nullptr)
        return *values;
    // A reader on its own keeps a parameter set of its own.
    if (!ownState)
    {
        // Made on the first request only, so a linked reader does not pay for a parameter set it
        // never uses. Later calls return the same one.
        ownState.reset(new ProgramStateCls());
        ownValues.state = ownState.get();
        ownValues.errors = &errors;
    }
    return ownValues;
}

// ---------------------------------------------------------------- helpers

void LineReaderCls::SkipSpaceSlow()
{
    // SkipSpace comes here at the first character it can't decide itself, such as a tab or a byte
    // above 126, and the loop then finishes the whole run of spaces.
    while (block.readPos < readEnd)
    {
        const unsigned char c = (unsigned char)block.lineText[block.readPos];
        // A printable ASCII character other than the blank is never a space in
        // any locale; only the rest needs the C library's classification.
        if ((c > ' ' && c < 127) || !std::isspace(c))
            break;
        ++block.readPos;
    }
}

int LineReaderCls::Error(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int code = errors.LogErrorV(1, name, true, format, args);
    va_end(args);
    return code;
}

int LineReaderCls::PassOn(int code, const char* name)
{
    return errors.LogError(code, name, false, nullptr);
}

void LineReaderCls::DiscardPendingDialog()
{
    // Deleting and clearing go through the pointer, so a linked interpreter sees its request gone
    // as well. Deleting null does nothing.
    delete *pendingDialog;
    *pendingDialog = nullptr;
}

int LineReaderCls::ShowPendingDialog()
{
    if (*pendingDialog == nullptr)
        return 0;
    // The callback runs while the request still exists; it is discarded only after the result has
    // been taken.
    const int result = showDialog != nullptr ? showDialog(showDialogUser) : 0;
    DiscardPendingDialog();
    return result;
}

// ---------------------------------------------------------------- ReadLine

int LineReaderCls::ReadLine(char* line, int length, bool injected)
{
    // The block is about to be filled with a whole line, so the promise that it holds only what
    // ReadSubs left ends here.
    subsBlockCleared = false;
    block.Clear();
    block.fromScript = injected;
    block.lineText = line;
    block.readPos = 0;
    readEnd = 0;
    if (line == nullptr)
        return 0;

    // A line longer than the reader reads is refused, never cut: the words
    // after the cut would silently be lost.
    int measured = (int)strnlen(line, kReaderBufferSize);
    // A caller may pass a buffer that already holds a shortened line. With 511 characters in the
    // buffer and a length of 700, measured becomes 700 and the line is refused; a length of -1 or
    // one below the measured length changes nothing.
    if (length > measured)
        measured = length;
    if (measured > kReaderLineMax)
    {
        readEnd = kReaderLineMax;
        return Error("ReadLine", "Line too long (more than %d characters)", kReaderLineMax);
    }
    readEnd = measured;

    bool onlyComment = false;   // after "!}" only a comment may follow
    char text[4];
    // Each pass deals with one word or comment. A branch either returns, continues with the next
    // word, or reaches the test at the bottom.
    for (;;)
    {
        SkipSpace();
        const char c = Peek();
        if (c == 0)
        {
            // Inside a script block a blank line is still a line of the
            // script: its later lines keep the numbers the author sees.
            if (!injected && *programState == 2)
                block.scriptBlankLine = true;
            return 0;
        }
        // Only the first character of a word is tested here, after the spaces are skipped. "~"
        // (126) is refused along with control characters and bytes above 127.
        if ((unsigned char)c < 32 || (unsigned char)c > 125)
            return Error("ReadLine", "Invalid character");

        if (!injected)
        {
            const int state = *programState;
            if (state == 2)
            {
                // In a script block "!" at the start of a line can only begin the closing "!}".
                // The pair switches the state back to 1, so the next pass reads the rest of the
                // line as program text, limited to a comment.
                if (c == '!')
                {
                    if (Peek(1) != '}')
                    {
                        text[0] = Peek(1);
                        text[1] = 0;
                        return Error("ReadLine", "Unknown character '%s'", text);
                    }
                    block.readPos += 2;
                    block.scriptEnd = true;
                    *programState = 1;
                    onlyComment = true;
                    continue;
                }
                const int r = ReadScriptLine();
                return r != 0 ? PassOn(r, "ReadLine") : 0;
            }
            if (state > 2)
                return Error("ReadLine", "Unexpected");
            if (c == '%' && block.itemCount == 0)
            {
                if (state == 0)
                    *programState = 1;
                else if (*frameLevel == 0 && *lineNumber > 0)
                {
                    block.programEnd = true;
                    // Recorded as if the line held M2.
                    block.mCodes[MGroupProgram] = 2;
                    block.itemCount++;
                }
                return 0;
            }
            *programState = 1;
        }
        else if (c == '%' && block.itemCount == 0)
            return Error("ReadLine", "Invalid character");

        // O-words are tested before the skip check below: while lines are being skipped, the
        // O-word that ends the skipping must still be read.
        if ((c == 'O' || c == 'o') && block.itemCount == 0 && block.oWordKind == 0 && !onlyComment)
        {
            if (injected)
                return Error("ReadLine", "O-word inside script is not allowed");
            ShowPendingDialog();
            const int r = ReadO();
            if (r != 0)
                return PassOn(r, "ReadLine");
            continue;
        }

        // The rest of a skipped line is dropped unread, so wrong words in it raise no error.
        if (skipTarget != nullptr && skipTarget->IsNotEmpty())
            return 0;

        if (block.oWordKind != 0 || onlyComment)
        {
            if (c == '(' || c == '/' || c == ';')
            {
                const int r = ReadComment(false);
                if (r != 0)
                    return PassOn(r, "ReadLine");
                continue;
            }
            if (onlyComment)
            {
                text[0] = c;
                text[1] = 0;
                return Error("ReadLine", "Unknown character '%s'", text);
            }
            return Error("ReadLine", "Only comment allowed after O-word");
        }

        // An N after another item fails this test and reaches the switch, which reports its
        // position.
        if ((c == 'N' || c == 'n') && block.itemCount == 0)
        {
            const int r = ReadN();
            if (r != 0)
                return PassOn(r, "ReadLine");
            continue;
        }

        if (c == '(')
        {
            // A dialog definition stands at the start of a line, before any
            // word (a line number aside); after a word "(name," and "(dlg,"
            // are plain comments, which execution refuses.
            const bool dialogForms = block.itemCount == 0 || (block.itemCount == 1 && block.N.given);
            const int r = ReadComment(dialogForms);
            if (r != 0)
                return PassOn(r, "ReadLine");
            continue;
        }

        // N words and "(" comments were handled above and leave a waiting dialog alone; what gets
        // this far shows it first, a ";" comment included. A nonzero result stops the line before
        // its word is read.
        if (*pendingDialog != nullptr && ShowPendingDialog() != 0)
            return 2;

        int r = 0;
        // Folds ASCII letters by hand, independent of the locale.
        switch (c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c)
        {
        case '!':
            if (injected)
                return Error("ReadLine", "Script inside script is not allowed");
            r = ReadScriptBlock();
            break;
        case '#':
            block.readPos++;
            r = ReadParameterSet();
            break;
        case '/':
            // With optionalBlock set, a single "/" before the first item is stepped over and the
            // line read on: "/G1 X5" reads like "G1 X5". A "//", or a slash after an item, goes to
            // ReadOptional.
            if (Peek(1) != '/' && block.itemCount == 0 && optionalBlock)
            {
                block.readPos++;
                continue;
            }
            r = ReadOptional();
            break;
        case ';':
            r = ReadComment(false);
            break;
        case 'X': r = ReadX(); break;
        case 'Y': r = ReadY(); break;
        case 'Z': r = ReadZ(); break;
        case 'A': r = ReadA(); break;
        case 'B': r = ReadB(); break;
        case 'C': r = ReadC(); break;
        case 'U': r = ReadU(); break;
        case 'V': r = ReadV(); break;
        case 'W': r = ReadW(); break;
        case 'I': r = ReadI(); break;
        case 'J': r = ReadJ(); break;
        case 'K': r = ReadK(); break;
        case 'P': r = ReadP(); break;
        case 'Q': r = ReadQ(); break;
        case 'R': r = ReadR(); break;
        case 'D': r = ReadD(); break;
        case 'E': r = ReadE(); break;
        case 'H': r = ReadH(); break;
        case 'L': r = ReadL(); break;
        case 'F': r = ReadF(); break;
        case 'S': r = ReadS(); break;
        case 'T': r = ReadT(); break;
        case 'G': r = ReadG(); break;
        case 'M': r = ReadM(); break;
        case '@': r = ReadPolarDist(); break;
        case '^': r = ReadPolarAngle(); break;
        // Reached only when an item already stands on the line, since a leading N or O was taken
        // before the switch.
        case 'N':
            return Error("ReadLine", "N should be first word in line");
        case 'O':
            return Error("ReadLine", "O should be first word in line");
        default:
            text[0] = c;
            text[1] = 0;
            return Error("ReadLine", "Unknown character '%s'", text);
        }
        if (r != 0)
            return PassOn(r, "ReadLine");
        // A script line takes the rest of the line.
        if (block.readPos >= readEnd)
            return 0;
    }
}

// ---------------------------------------------------------------- words

int LineReaderCls::ReadWord(char letter, WordSlot& slot, const char* name)
{
    const char c = Peek();
    char text[4] = {c, 0, 0, 0};
    // Both cases of the letter are accepted. For "@" and "^" the lower-case form is the character
    // itself.
    if (c != letter && c != (char)std::tolower((unsigned char)letter))
        return Error(name, "Unexpected character '%s'", text);
    block.readPos++;
    // Refused before the value is read: in "X10 Y5 X3" the second X fails and X keeps 10.
    if (slot.given)
    {
        text[0] = letter;
        return Error(name, "Multiple %s codes in one line", text);
    }
    // Read into a local, so a failing value leaves the slot not given and itemCount unchanged.
    double value = 0;
    const int r = ReadNumberValue(&value);
    if (r != 0)
        return PassOn(r, name);
    slot.value = value;
    slot.given = true;
    block.itemCount++;
    return 0;
}

// Each letter has its own slot, so repeats are found per letter and the order of the words on the
// line does not matter.
int LineReaderCls::ReadX() { return ReadWord('X', block.X, "ReadX"); }
int LineReaderCls::ReadY() { return ReadWord('Y', block.Y, "ReadY"); }
int LineReaderCls::ReadZ() { return ReadWord('Z', block.Z, "ReadZ"); }
int LineReaderCls::ReadA() { return ReadWord('A', block.A, "ReadA"); }
int LineReaderCls::ReadB() { return ReadWord('B', block.B, "ReadB"); }
int LineReaderCls::ReadC() { return ReadWord('C', block.C, "ReadC"); }
int LineReaderCls::ReadU() { return ReadWord('U', block.U, "ReadU"); }
int LineReaderCls::ReadV() { return ReadWord('V', block.V, "ReadV"); }
int LineReaderCls::ReadW() { return ReadWord('W', block.W, "ReadW"); }
int LineReaderCls::ReadI() { return ReadWord('I', block.I, "ReadI"); }
int LineReaderCls::ReadJ() { return ReadWord('J', block.J, "ReadJ"); }
int LineReaderCls::ReadK() { return ReadWord('K', block.K, "ReadK"); }
int LineReaderCls::ReadP() { return ReadWord('P', block.P, "ReadP"); }
int LineReaderCls::ReadQ() { return ReadWord('Q', block.Q, "ReadQ"); }
int LineReaderCls::ReadR() { return ReadWord('R', block.R, "ReadR"); }
int LineReaderCls::ReadD() { return ReadWord('D', block.D, "ReadD"); }
int LineReaderCls::ReadE() { return ReadWord('E', block.E, "ReadE"); }
int LineReaderCls::ReadH() { return ReadWord('H', block.H, "ReadH"); }
int LineReaderCls::ReadL() { return ReadWord('L', block.L, "ReadL"); }
int LineReaderCls::ReadF() { return ReadWord('F', block.F, "ReadF"); }
int LineReaderCls::ReadS() { return ReadWord('S', block.S, "ReadS"); }
int LineReaderCls::ReadT() { return ReadWord('T', block.T, "ReadT"); }
int LineReaderCls::ReadPolarDist() { return ReadWord('@', block.polarDistance, "ReadPolarDist"); }
int LineReaderCls::ReadPolarAngle() { return ReadWord('^', block.polarAngle, "ReadPolarAngle"); }

int LineReaderCls::ReadIntegerValue(int* value)
{
    // The value may be a parameter or an expression too: "M#5" reads as M3 when parameter 5 holds
    // 3.
    double v = 0;
    const int r = ReadNumberValue(&v);
    if (r != 0)
        return PassOn(r, "ReadIntegerValue");
    return WholeNumber(v, value, "ReadIntegerValue");
}

int LineReaderCls::ReadN()
{
    const char c = Peek();
    if (c != 'N' && c != 'n')
    {
        char text[2] = {c, 0};
        return Error("ReadN", "Unexpected character '%s'", text);
    }
    // ReadLine has tested this already; it is repeated for callers that use ReadN directly.
    if (block.itemCount > 0)
        return Error("ReadN", "N should be first word in line");
    block.readPos++;
    int n = 0;
    const int r = ReadIntegerValue(&n);
    if (r != 0)
        return PassOn(r, "ReadN");
    block.N.given = true;
    block.N.value = n;
    // The line number counts as an item. After it, a "%", an O-word or a script start on the same
    // line is refused, while ReadLine makes an exception for dialog definitions.
    block.itemCount++;
    return 0;
}

int LineReaderCls::ReadG()
{
    const char c = Peek();
    if (c != 'G' && c != 'g')
    {
        char text[2] = {c, 0};
        return Error("ReadG", "Unexpected character '%s'", text);
    }
    block.readPos++;
    double value = 0;
    int r = ReadNumberValue(&value);
    if (r != 0)
        return PassOn(r, "ReadG");

    char text[40];
    // G-codes are looked up and stored in tenths, so that codes with a decimal stay integers: G1
    // becomes 10, G38.2 becomes 382.
    const double code = value * 10;
    // Written as a negated range so that NaN fails it too. It also keeps the conversion to int
    // below within range.
    if (!(code > -1e6 && code < 1e6))
    {
        std::snprintf(text, sizeof(text), "G%.2f", value);
        return Error("ReadG", "Unknown G-code '%s'", text);
    }
    int k = (int)std::floor(code);
    // Absorbs the rounding of the multiplication: 592.9999999 has floor 592 and fraction
    // 0.9999999, so k becomes 593. G1.05 gives 10.5, whose fraction 0.5 is a real second decimal
    // and is refused.
    const double fraction = code - std::floor(code);
    if (fraction > 0.999)
        ++k;
    else if (fraction > 0.001)
    {
        std::snprintf(text, sizeof(text), "G%.2f", value);
        return Error("ReadG", "Unknown G-code '%s'", text);
    }
    const GCodeDef* def = FindGCode(k);
    if (def == nullptr)
        return Error("ReadG", "Unknown G-code '%s'", FormatGCode(k, text, sizeof(text)));

    const int g = def->group;
    char first[40];
    // -1 marks a free group. One code per group is allowed, so the same code written twice is a
    // conflict as well.
    if (block.gCodes[g] != -1)
        return Error("ReadG", kConflict, FormatGCode(block.gCodes[g], first, sizeof(first)),
                     FormatGCode(k, text, sizeof(text)));
    // An M-code in group 9 or 2 excludes any G-code. ReadM makes the matching test for the
    // opposite order of words.
    for (int mg : {9, 2})
        if (block.mCodes[mg] != -1)
            return Error("ReadG", kConflict, MText(block.mCodes[mg], first, sizeof(first)),
                         FormatGCode(k, text, sizeof(text)));
    // A macro call must come before its M word: "G65 M3" takes the 3 as an argument in ReadM,
    // while "M3 G65" ends here as a conflict.
    if (g == GGroupMacroCall)
        for (int mg : {0, 1, 3, 4, 5, 6, 7, 8, 9})
            if (block.mCodes[mg] != -1)
                return Error("ReadG", kConflict, MText(block.mCodes[mg], first, sizeof(first)),
                             FormatGCode(k, text, sizeof(text)));
    // Stored only after the checks have passed, so a refused code does not change the block.
    block.gCodes[g] = k;
    block.itemCount++;
    return 0;
}

int LineReaderCls::ReadM()
{
    const char c = Peek();
    if (c != 'M' && c != 'm')
    {
        char text[2] = {c, 0};
        return Error("ReadM", "Unexpected character '%s'", text);
    }
    block.readPos++;

    if (block.gCodes[GGroupMacroCall] != -1)
    {
        // After G65 the M word is an argument of the macro call.
        if (block.macroM.given)
            return Error("ReadM", "Multiple %s codes in one line", "M");
        // An argument is neither looked up nor made whole, so a fraction is kept. No M group is
        // occupied by it.
        double value = 0;
        const int r = ReadNumberValue(&value);
        if (r != 0)
            return PassOn(r, "ReadM");
        block.macroM.given = true;
        block.macroM.value = value;
        block.mWord = true;
        block.itemCount++;
        return 0;
    }

    int m = 0;
    const int r = ReadIntegerValue(&m);
    if (r != 0)
        return PassOn(r, "ReadM");
    char text[24];
    char first[40];
    // Formatted ahead of the checks because each error message below names this code.
    MText(m, text, sizeof(text));
    if (m < 0 || m >= 1000)
        return Error("ReadM", "Unknown M-code '%s'", text);
    // Codes 100 to 999 are accepted without a lookup. They share MGroupOther with codes below 100
    // that the table does not know, so two of them can't stand on one line.
    const MCodeDef* def = m < 100 ? FindMCode(m) : nullptr;
    const int g = def != nullptr ? def->group : MGroupOther;

    auto conflict = [&](int existing) {
        return Error("ReadM", kConflict, MText(existing, first, sizeof(first)), text);
    };
    if (block.mCodes[g] != -1)
        return conflict(block.mCodes[g]);
    // Coolant off is refused next to mist or flood in either order. Mist and flood do not exclude
    // each other.
    if (g == MGroupCoolantOff)
    {
        for (int mg : {7, 6})
            if (block.mCodes[mg] != -1)
                return conflict(block.mCodes[mg]);
    }
    else if (g == MGroupMist || g == MGroupFlood)
    {
        if (block.mCodes[MGroupCoolantOff] != -1)
            return conflict(block.mCodes[MGroupCoolantOff]);
    }
    // A code of these two groups tolerates no other M-code and no G-code on its line. Value words
    // are not checked, so "M100 P1 Q2" passes.
    if (g == MGroupProgram || g == MGroupOther)
    {
        for (int mg = 0; mg < MGroupCount; ++mg)
            if (block.mCodes[mg] != -1)
                return conflict(block.mCodes[mg]);
        for (int gg = 0; gg < GGroupCount; ++gg)
            if (block.gCodes[gg] != -1)
                return Error("ReadM", kConflict, FormatGCode(block.gCodes[gg], first, sizeof(first)),
                             text);
    }
    else
    {
        // The same rule from the other side: an ordinary M-code may not follow a code of group 9
        // or 2.
        for (int mg : {9, 2})
            if (block.mCodes[mg] != -1)
                return conflict(block.mCodes[mg]);
    }
    block.mCodes[g] = m;
    // Assigned, not accumulated: each M word stored here sets the flag anew.
    block.programEnd = (m == 2 || m == 30);
    block.mWord = true;
    block.itemCount++;
    return 0;
}

int LineReaderCls::ReadScriptBlock()
{
    // Nothing may stand before the "!", not even a line number.
    if (block.itemCount > 0)
        return Error("ReadScriptBlock", "! should be first character in script line");
    block.readPos++;
    const char c = Peek();
    if (c == '}')
        return Error("ReadScriptBlock", "Unexpected character '%s'", "}");
    // "!{" opens a block of several lines: state 2 makes ReadLine pass the following lines to
    // ReadScriptLine until "!}". A "!" without the brace is a script of this one line, so its end
    // is marked at once.
    if (c == '{')
    {
        *programState = 2;
        block.readPos++;
        block.scriptEnd = false;
    }
    else
        block.scriptEnd = true;
    const int r = ReadScriptLine();
    return r != 0 ? PassOn(r, "ReadScriptBlock") : 0;
}

int LineReaderCls::ReadScriptLine()
{
    SkipSpace();
    // Takes everything up to readEnd, with leading spaces dropped. The length is 0 when nothing
    // follows, as after a bare "!{".
    block.scriptText.Set(block.lineText + block.readPos, readEnd - block.readPos);
    // Moving readPos to the end makes ReadLine stop after this script text instead of reading it
    // as words.
    block.readPos = readEnd;
    block.itemCount++;
    return 0;
}

} // namespace Interpreter

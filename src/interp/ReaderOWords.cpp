// The line reader's O-words, comments (with the operator dialog forms) and the
// scan for subprogram definitions that runs over every line before a program.

#include "interp/LineReader.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/TextHelpers.h"
#include "interp/InterpState.h"

namespace Interpreter
{

namespace
{

// Stands for "no value": ReadO stores it for a return or endsub without an expression, and
// ReadComment starts a parameter's value with it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One keyword and the number ReadO stores in oWordKind for it. The numbers matter: ReadO switches
// on them and treats those up to 7 as using plain names, those above as control flow. 4 is missing
// here because it means a label with no keyword after it.
struct OKeyword
{
    // Must be lower case, since StartsWithNoCase folds only the text from the line and not this
    // word.
    const char* word;
    int type;
};

// In matching order: "endsub" after "sub" never matters (it starts with "e"),
// but "elseif" must come before "else" and "endwhile" after "endif".
const OKeyword kOKeywords[] = {
    {"sub", 1},     {"return", 2},   {"endsub", 3},     {"call", 6},    {"if", 8},
    {"elseif", 9},  {"else", 10},    {"endif", 11},     {"do", 12},     {"while", 13},
    {"endwhile", 14}, {"repeat", 15}, {"endrepeat", 16}, {"break", 17}, {"continue", 18},
};

// True if text begins with word. This is a prefix test only, so whatever follows the match is left
// for the caller to judge. A text shorter than word fails at its terminator and is not read beyond
// it.
bool StartsWithNoCase(const char* text, const char* word)
{
    for (; *word != 0; ++word, ++text)
        if (*text == 0 || std::tolower((unsigned char)*text) != *word)
            return false;
    return true;
}

// Appends text to out (size bytes, n used) without overflowing it.
void Append(char* out, int size, int& n, const char* text)
{
    // Stopping at size - 1 keeps one byte for the terminator, so text that doesn't fit is cut and
    // out stays a valid string.
    for (; *text != 0 && n < size - 1; ++text)
        out[n++] = *text;
    out[n] = 0;
}

} // namespace

// Tests for word at the read position without moving it; on a match the caller adds the word's
// length to readPos itself.
bool LineReaderCls::MatchWord(const char* word) const
{
    const int len = (int)std::strlen(word);
    // The length check comes first so that a match can't run past readEnd, even where the buffer
    // holds more text behind it.
    return block.lineText != nullptr && block.readPos + len <= readEnd
           && StartsWithNoCase(block.lineText + block.readPos, word);
}

// ---------------------------------------------------------------- O-words

int LineReaderCls::ReadOLabel(char* label, const char* name)
{
    int length = 0;
    // Two label forms are accepted: a name in angle brackets, or an integer.
    if (Peek() == '<')
    {
        block.readPos++;
        const int r = ReadString(label, &length, '>', true, true, false, true);
        return r != 0 ? PassOn(r, name) : 0;
    }
    int number = 0;
    const int r = ReadInteger(&number);
    if (r != 0)
        return PassOn(r, name);
    // The number is written back from the parsed int, not copied from the line, so ReadO and
    // ReadSubs get the same text for the same number.
    std::snprintf(label, kReaderBufferSize, "%d", number);
    return 0;
}

// Reads a whole O-word: label, keyword, then whatever that keyword takes. The kind and name are
// stored before any expression is read. itemCount rises only when the word takes effect, so a word
// passed over while skipping can return 0 without being counted.
int LineReaderCls::ReadO()
{
    const char c = Peek();
    if (c != 'O' && c != 'o')
    {
        char text[2] = {c, 0};
        return Error("ReadO", "Unexpected character '%s'", text);
    }
    block.readPos++;
    if (block.itemCount > 0)
        return Error("ReadO", "O should be first word in line");
    SkipSpace();
    char label[kReaderBufferSize];
    int r = ReadOLabel(label, "ReadO");
    if (r != 0)
        return r;

    SkipSpace();
    int type = 0;
    // The first match wins and matching is by prefix, which is why the order of the table counts.
    for (const OKeyword& k : kOKeywords)
        if (MatchWord(k.word))
        {
            block.readPos += (int)std::strlen(k.word);
            type = k.type;
            break;
        }
    if (type == 0)
    {
        const char n = Peek();
        // Nothing but the end of the line or a comment may follow a bare label, which gets kind 4.
        // Anything else is an unknown keyword.
        if (n == 0 || n == '(' || n == '/' || n == ';')
            type = 4;
        else
        {
            char word[kReaderBufferSize];
            ReadLetters(word, sizeof(word));
            // No letters were read, so the offending character itself goes into the message.
            if (word[0] == 0)
            {
                word[0] = n;
                word[1] = 0;
            }
            return Error("ReadO", "Unknown O-word '%s'", word);
        }
    }
    block.oWordKind = type;
    SkipSpace();

    const int level = *frameLevel;
    // Kinds up to 7 keep the bare label, the same form ReadSubs puts in the O-word table. Control
    // flow is prefixed with the frame's name: label 5 in a frame named "main" becomes "main#5", so
    // the same number in another subprogram doesn't collide.
    if (type <= 7)
        block.oWordName.Set(label, (int)std::strlen(label));
    else
    {
        // Control-flow labels are unique per frame.
        const char* frameName = "";
        if (level >= 1 && level < kFrameCount)
            frameName = State().frames[level].frameName.Text();
        else if (level == -1)
            frameName = skipTarget != nullptr ? skipTarget->Text() : "";
        char unique[2 * kReaderBufferSize + 2];
        std::snprintf(unique, sizeof(unique), "%s#%s", frameName, label);
        // The joined text can be longer than one reader buffer, so the length handed over is
        // capped at kReaderBufferSize - 1.
        block.oWordName.Set(unique, (int)strnlen(unique, kReaderBufferSize - 1));
    }

    // At level -1 only the kind and name are wanted: the word is counted and no expression or
    // argument is evaluated.
    if (level == -1)
    {
        block.itemCount++;
        return 0;
    }
    // A non-empty skipTarget names the O-word being looked for; until it turns up, expressions on
    // other O-words must not be evaluated.
    const bool skipping = skipTarget != nullptr && skipTarget->IsNotEmpty();
    switch (type)
    {
    case 2:
    case 3:
        // Not the word being looked for: return before the expression is read and without counting
        // the item.
        if (skipping && skipTarget->Differs(block.oWordName))
            return 0;
        // The value is optional here, so NaN remains when no "[" follows.
        block.oWordValue = kNaN;
        if (Peek() == '[')
        {
            r = ReadNumberValue(&block.oWordValue);
            if (r != 0)
                return PassOn(r, "ReadO");
        }
        break;
    case 8:
    case 9:
    case 13:
    case 15:
        if (skipping && skipTarget->Differs(block.oWordName))
            return 0;
        // These kinds decide or count by their value, so unlike return and endsub they can't go
        // without an expression.
        if (Peek() != '[')
            return Error("ReadO", "Expected expression");
        r = ReadNumberValue(&block.oWordValue);
        if (r != 0)
            return PassOn(r, "ReadO");
        break;
    case 6:
    case 7:
        if (skipping)
        {
            // A call met while skipping is erased by setting the kind back to 0, and its arguments
            // are not evaluated.
            block.oWordKind = 0;
            return 0;
        }
        r = ReadCallArguments();
        if (r != 0)
            return PassOn(r, "ReadO");
        break;
    // The remaining kinds take no expression. They are counted even while skipping.
    default:
        break;
    }
    block.itemCount++;
    return 0;
}

// Stores bracketed values as parameters 1, 2 and so on in block.paramSets. For "[1] (x) [2]" the
// comment steps i back, so 2 lands in parameter 2, not 3.
int LineReaderCls::ReadCallArguments()
{
    for (int i = 1;; ++i)
    {
        SkipSpace();
        const char c = Peek();
        // Ends the list at the end of the line or once 30 arguments are stored.
        if (c == 0 || i > 30)
            return 0;
        if (c == '(')
        {
            // The dialog forms are off here, so "(name,...)" after a call is an ordinary comment.
            const int r = ReadComment(false);
            if (r != 0)
                return r;
            --i;   // a comment is no argument
            continue;
        }
        if (c == ';')
            return ReadComment(false);
        if (c != '[')
        {
            char text[2] = {c, 0};
            return Error("ReadO", "Unknown character '%s'", text);
        }
        double v = 0;
        const int r = ReadNumberValue(&v);
        if (r != 0)
            return r;
        // A NaN argument ends the list without an error; it and anything after it are not stored.
        if (std::isnan(v))
            return 0;
        if (block.paramSets.Set(i, v) < 0)
            return Error("ReadO", "Out of memory");
    }
}

// ---------------------------------------------------------------- comments

int LineReaderCls::ReadOptional()
{
    if (Peek() != '/')
    {
        char text[2] = {Peek(), 0};
        return Error("ReadOptional", "Unexpected character '%s'", text);
    }
    // A single leading slash with optionalBlock set is just stepped over, and the rest of the line
    // is read as usual. In every other case the slash starts a comment that swallows the rest, so
    // those words take no effect.
    if (Peek(1) != '/' && block.itemCount == 0 && optionalBlock)
    {
        block.readPos++;
        return 0;
    }
    const int r = ReadComment(false);
    return r != 0 ? PassOn(r, "ReadOptional") : 0;
}

int LineReaderCls::ReadDialogName()
{
    // After "name,": the title up to the first "," or ")".
    const char* text = block.lineText + block.readPos;
    const int rest = readEnd - block.readPos;
    int close = -1;
    int comma = -1;
    // Finds the first ")" and the first "," in one pass. The comma counts only if it comes before
    // the bracket, so "Part 1,x)" gives the title "Part 1".
    for (int p = 0; p < rest; ++p)
    {
        if (text[p] == ')' && close < 0)
            close = p;
        if (text[p] == ',' && comma < 0)
            comma = p;
    }
    if (close < 0)
        return Error("ReadComment", "Unclosed comment");
    // At most one dialog is pending, so an earlier one still waiting is dropped before the new one
    // takes its place.
    DiscardPendingDialog();
    auto* dialog = new DlgRequestCls();
    const int end = (comma >= 0 && comma < close) ? comma : close;
    dialog->SetTitle(text, end < kReaderBufferSize - 1 ? end : kReaderBufferSize - 1);
    *pendingDialog = dialog;
    block.dialogLine = true;
    block.readPos += close + 1;
    return 0;
}

// Handles "(dlg,label,decimals,default,minimum,maximum)" and adds the field to the pending dialog.
// Values left off the end leave that part of the field unchanged.
int LineReaderCls::ReadDialogField()
{
    const char* text = block.lineText + block.readPos;
    const int rest = readEnd - block.readPos;
    int close = -1;
    for (int p = 0; p < rest; ++p)
        if (text[p] == ')')
        {
            close = p;
            break;
        }
    if (close < 0)
        return Error("ReadComment", "Unclosed comment");
    // Moves past the comment before looking for a dialog, so with none pending the text is
    // consumed and ignored.
    block.readPos += close + 1;
    DlgRequestCls* dialog = *pendingDialog;
    if (dialog == nullptr)
        return 0;
    block.dialogLine = true;

    // strtok_r writes terminators into its input, so it works on a copy and the line stays intact.
    char fields[kReaderBufferSize];
    const int n = close < kReaderBufferSize - 1 ? close : kReaderBufferSize - 1;
    std::memcpy(fields, text, (size_t)n);
    fields[n] = 0;

    DlgFieldRec* field = nullptr;
    int index = 0;
    char* save = nullptr;
    for (char* piece = strtok_r(fields, ",", &save); piece != nullptr; piece = strtok_r(nullptr, ",", &save))
    {
        ++index;
        if (index == 1)
        {
            field = dialog->FindOrCreateField(piece);
            if (field == nullptr)
                return Error("ReadComment", "Out of memory");
            // "_", the title, "-" and the label, made a parameter name.
            char name[kDlgTextMax];
            int len = 0;
            name[0] = 0;
            Append(name, sizeof(name), len, "_");
            Append(name, sizeof(name), len, dialog->title.Text());
            Append(name, sizeof(name), len, "-");
            Append(name, sizeof(name), len, piece);
            // Only lower-case letters, digits, "-" and "_" survive. Title "Part 1" with label
            // "Depth" gives "_part_1-depth".
            for (int k = 0; k < len; ++k)
            {
                const char ch = name[k];
                if (ch == ' ')
                    name[k] = '_';
                else if (ch == '-' || ch == '_' || std::isdigit((unsigned char)ch))
                    continue;
                else
                {
                    const char lower = (char)std::tolower((unsigned char)ch);
                    name[k] = (lower >= 'a' && lower <= 'z') ? lower : '_';
                }
            }
            std::memcpy(field->paramName, name, (size_t)len + 1);
            continue;
        }
        char* end = piece;
        const double v = StrToDouble(piece, &end);
        // A piece that isn't a number is passed over but still holds its position: in "Depth,x,5"
        // the decimals stay as they were and 5 becomes the default.
        if (end == piece)
            continue;
        switch (index)
        {
        case 2:
            // The limit keeps the conversion to int in range; NaN and infinity are refused too.
            if (std::isfinite(v) && std::fabs(v) < 1e6)
                field->decimals = (int)std::round(v);
            break;
        case 3: field->defaultValue = v; break;
        case 4: field->minimum = v; break;
        case 5: field->maximum = v; break;
        default: break;
        }
    }
    return 0;
}

// Reads "/", "//" and ";" comments to the end of the line, and "(" comments to their matching
// bracket. With dialogForms set, "name," and "dlg," comments build a dialog instead and leave
// block.comment alone.
int LineReaderCls::ReadComment(bool dialogForms)
{
    const char c = Peek();
    if (c != '(' && c != '/' && c != ';')
    {
        char text[2] = {c, 0};
        return Error("ReadComment", "Unexpected character '%s'", text);
    }
    // commentClosed is tested as well because "()" leaves the comment text empty yet still counts
    // as the line's one comment.
    if (block.comment.IsNotEmpty() || block.commentClosed)
        return Error("ReadComment", "Multiple comments in one line");
    if (c == '/' || c == ';')
    {
        // An ordinary comment ends the gathering of fields, so the pending dialog is shown first.
        // The dialog forms return before the same call further down, which lets several "dlg,"
        // lines add to one dialog.
        ShowPendingDialog();
        block.readPos++;
        if (Peek() == '/')
            block.readPos++;
        // The rest of the line is taken as written: "#" references are replaced only in bracketed
        // comments.
        block.comment.Set(block.lineText + block.readPos, readEnd - block.readPos);
        block.commentClosed = false;
        block.readPos = readEnd;
        return 0;
    }
    block.readPos++;
    if (dialogForms && MatchWord("name,"))
    {
        block.readPos += 5;
        return ReadDialogName();
    }
    if (dialogForms && MatchWord("dlg,"))
    {
        block.readPos += 4;
        return ReadDialogField();
    }

    ShowPendingDialog();
    // Outside the comment commands a comment is free text: a "#" that starts
    // no readable parameter reference there is kept as written.
    const bool freeText = !StartsWithCommentCommand(block.lineText + block.readPos);
    char text[kReaderBufferSize];
    const int maxText = kReaderBufferSize - 1;
    int n = 0;
    // Counts open brackets so that inner pairs stay in the text: "(a (b) c)" gives "a (b) c".
    int depth = 1;
    for (;;)
    {
        const char ch = Peek();
        if (ch == 0)
        {
            if (block.readPos >= kReaderBufferSize)
                break;   // the readable part ended: taken as closed
            text[n] = 0;
            return Error("ReadComment", "Unclosed comment");
        }
        block.readPos++;
        if (ch == '(')
            ++depth;
        else if (ch == ')' && --depth == 0)
            break;
        else if (ch == '#')
        {
            double v = kNaN;
            // Stays -1 when the reference gives no precision, which prints three decimals: 2.5
            // becomes "2.500".
            int precision = -1;
            const int afterHash = block.readPos;
            const int r = ReadParameter(&v, &precision, false);
            if (r != 0 && freeText)
            {
                // Undo the failed read, both the error and the position, so the text after "#" is
                // read again as plain characters.
                errors.Clear();
                block.errorCode = 0;
                block.readPos = afterHash;
                if (n < maxText)
                    text[n++] = '#';
                continue;
            }
            if (r != 0)
                return PassOn(r, "ReadComment");
            char number[64];
            // NaN and infinity have no useful digits, so a fixed row of marks is printed.
            if (!std::isfinite(v))
                std::snprintf(number, sizeof(number), "######");
            else if (precision == 0)
                std::snprintf(number, sizeof(number), "%.0f", std::round(v) + 0.0);
            else
                std::snprintf(number, sizeof(number), "%.*f", precision > 0 ? (precision > 30 ? 30 : precision) : 3, v);
            text[n] = 0;
            Append(text, sizeof(text), n, number);
            continue;
        }
        // Characters beyond the buffer are dropped, but the loop goes on to find the closing
        // bracket.
        if (n < maxText)
            text[n++] = ch;
    }
    text[n] = 0;
    block.comment.Set(text, n);
    block.commentClosed = true;
    return 0;
}

// ---------------------------------------------------------------- subprogram scan

int LineReaderCls::ReadSubs(char* line)
{
    // Most lines hold nothing the scan looks for: in the program (state 1)
    // anything but "%", "!" and an O-word, in a script block (state 2)
    // anything but "!". When the previous call left the block cleared (and
    // nothing has read a line into it since), such a line only moves the
    // read position: the block is not cleared again. The first line of a
    // scan always takes the full path.
    if (line != nullptr && subsBlockCleared && *lineNumber != 0)
    {
        // programState carries over from line to line: 0 before the program, 1 inside it, 2 inside
        // a script block. The short path is only for 1 and 2, since in state 0 even an ordinary
        // line must change the state.
        const int state = *programState;
        if (state == 1 || state == 2)
        {
            // Positions from 512 on are the end of the line (as below).
            const int end = (int)strnlen(line, kReaderLineMax);
            int pos = 0;
            while (pos < end)
            {
                const unsigned char ch = (unsigned char)line[pos];
                if ((ch > ' ' && ch < 127) || !std::isspace(ch))
                    break;
                ++pos;
            }
            const unsigned char c = pos < end ? (unsigned char)line[pos] : 0;
            // Blank lines, characters outside 32 to 125 and the markers the scan acts on all fail
            // this test and take the full path, where errors and state changes are handled.
            const bool plain = c >= 32 && c <= 125 && c != '!'
                               && (state == 2 || (c != '%' && c != 'O' && c != 'o'));
            if (plain)
            {
                block.lineText = line;
                block.readPos = pos;
                readEnd = end;
                return 0;
            }
        }
    }

    block.Clear();
    // Set early and withdrawn on each path below that may put something in the block, so the next
    // line then gets a fresh clear.
    subsBlockCleared = true;
    block.lineText = line;
    block.readPos = 0;
    readEnd = 0;
    if (line == nullptr)
        return 0;
    // Positions from 512 on are the end of the line.
    readEnd = (int)strnlen(line, kReaderLineMax);

    SkipSpace();
    const char c = Peek();
    if (c == 0)
        return 0;
    if ((unsigned char)c < 32 || (unsigned char)c > 125)
    {
        subsBlockCleared = false;
        return Error("ReadSubs", "Invalid character");
    }

    int& state = *programState;
    if (state == 0 || state == 1)
    {
        if (c == '%')
        {
            // The first "%" opens the program. One met in state 1 ends the scan with -1, even if
            // the program began without a "%".
            if (state == 0)
            {
                state = 1;
                return 0;
            }
            return -1;
        }
        // Any other non-blank line also starts the program, so the opening "%" is optional.
        state = 1;
        // A script block's lines are no G-code: they are passed over until
        // its end, so a script line beginning with "o" defines nothing.
        if (c == '!' && Peek(1) == '{')
        {
            state = 2;
            return 0;
        }
        if (c != 'O' && c != 'o')
            return 0;
    }
    else if (state == 2)
    {
        if (c == '!')
        {
            subsBlockCleared = false;
            // Inside a script block a line starting with "!" must be "!}"; another character after
            // it is an error.
            if (Peek(1) != '}')
            {
                char text[2] = {Peek(1), 0};
                return Error("ReadSubs", "Unknown character '%s'", text);
            }
            block.scriptEnd = true;
            state = 1;
        }
        return 0;
    }
    else
    {
        subsBlockCleared = false;
        return Error("ReadSubs", "Unexpected");
    }

    // An O-word line: the readers below may fill more of the block.
    subsBlockCleared = false;
    // Definitions are gathered only while no subprogram frame is active.
    if (*frameLevel > 0)
        return Error("ScanSubs", "Unexpected");
    block.readPos++;
    SkipSpace();
    char label[kReaderBufferSize];
    int r = ReadOLabel(label, "ScanSubs");
    if (r != 0)
        return PassOn(r, "ReadSubs");
    SkipSpace();
    int kind = 0;
    // Only "sub" and a bare label define something. A line such as "o5 call" has other text after
    // the label and returns without touching the table.
    if (MatchWord("sub"))
    {
        block.readPos += 3;
        kind = OWordCls::kSub;
    }
    else
    {
        const char n = Peek();
        if (n != 0 && n != '(' && n != '/' && n != ';')
            return 0;
        kind = OWordCls::kLabel;
    }
    OWordTableCls& table = State().oWords;
    // Subs and bare labels share one table, so "o5" and "o5 sub" in the same program clash just as
    // two subs would.
    if (table.FindOWord(label) != nullptr)
    {
        Error("ScanSubs", "O-word with same name exists '%s'", label);
        return PassOn(1, "ReadSubs");
    }
    // Definitions found by the scan live until the table is cleared.
    if (table.AddOWord(label, *lineNumber, kind, -1) == nullptr)
        return Error("ReadSubs", "Out of memory");
    return 0;
}

} // namespace Interpreter

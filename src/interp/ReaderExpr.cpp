// The line reader's values: numbers, parameter references, assignments and
// the bracket expressions with their own operators and functions. The reader
// evaluates while it reads, left to right, and keeps no expression tree.

#include "interp/LineReader.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "core/TextHelpers.h"
#include "interp/Conversions.h"
#include "interp/InterpState.h"

namespace Interpreter
{

namespace
{

// Stands for a missing parameter and, outside strict mode, for a function's invalid argument. With
// strictNumbers set, ReadNumberValue turns it into an error.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 3.141592653589793;

// Inline forms of the reader's Peek and of the test whether SkipSpace has
// anything to skip, for the number path that runs for every word of a line.
// The character at pos; 0 outside the line or without a line.
inline char CharAt(const char* text, int pos, int end)
{
    return (text == nullptr || pos < 0 || pos >= end) ? 0 : text[pos];
}
// A printable ASCII character other than the blank (never a space in any
// locale), or the end of the line: SkipSpace would not move.
inline bool NothingToSkip(const char* text, int pos, int end)
{
    if (pos >= end)
        return true;
    const unsigned char c = (unsigned char)text[pos];
    return c > ' ' && c < 127;
}

// OpEnd stands for the closing bracket. Treating it as an operator of the lowest precedence lets
// ReadExpression finish its pending operations without a separate step.
enum BinaryOp
{
    OpAdd = 1, OpSub, OpMul, OpDiv, OpMod, OpPow, OpEq, OpNe, OpGt, OpLt, OpGe, OpLe,
    OpAnd, OpOr, OpXor, OpEnd
};

enum FunctionCode
{
    FnAbs = 1, FnSqrt, FnSqr, FnSin, FnCos, FnTan, FnAsin, FnAcos, FnAtan, FnAtan2, FnPi,
    FnDeg, FnRad, FnPow, FnExp, FnExp10, FnExp2, FnLog, FnLog10, FnLog2, FnDatetime,
    FnYear, FnMonth, FnDay, FnHour, FnMinute, FnSecond, FnMin, FnMax, FnAnd, FnOr, FnXor,
    FnNot, FnShl, FnShr, FnHex, FnBin, FnRound, FnFloor, FnCeil, FnTrunc, FnToMachine,
    FnToWork, FnExists
};

struct FunctionName
{
    const char* name;
    int code;
    int args;   // -1: a text argument (hex, bin) or a parameter reference (exists)
};

// In matching order: a name that begins another comes after it.
const FunctionName kFunctions[] = {
    {"abs", FnAbs, 1},          {"sqrt", FnSqrt, 1},       {"sqr", FnSqr, 1},
    {"sin", FnSin, 1},          {"cos", FnCos, 1},         {"tan", FnTan, 1},
    {"asin", FnAsin, 1},        {"acos", FnAcos, 1},       {"atan2", FnAtan2, 2},
    {"atan", FnAtan, 1},        {"pi", FnPi, 0},           {"deg", FnDeg, 1},
    {"rad", FnRad, 1},          {"pow", FnPow, 2},         {"exp10", FnExp10, 1},
    {"exp2", FnExp2, 1},        {"exp", FnExp, 1},         {"log10", FnLog10, 1},
    {"log2", FnLog2, 1},        {"log", FnLog, 1},         {"datetime", FnDatetime, 0},
    {"year", FnYear, 1},        {"month", FnMonth, 1},     {"day", FnDay, 1},
    {"hour", FnHour, 1},        {"minute", FnMinute, 1},   {"second", FnSecond, 1},
    {"min", FnMin, 2},          {"max", FnMax, 2},         {"and", FnAnd, 2},
    {"or", FnOr, 2},            {"xor", FnXor, 2},         {"not", FnNot, 1},
    {"shl", FnShl, 2},          {"shr", FnShr, 2},         {"hex", FnHex, -1},
    {"bin", FnBin, -1},         {"round", FnRound, 1},     {"floor", FnFloor, 1},
    {"fix", FnFloor, 1},        {"ceil", FnCeil, 1},       {"fup", FnCeil, 1},
    {"trunc", FnTrunc, 1},      {"tomachine", FnToMachine, 2}, {"towork", FnToWork, 2},
    {"exists", FnExists, -1},
};

// The word must be lower case, since only the text is folded. Nothing checks what follows the
// word, so a longer run of letters matches too; the order of the tables decides between names that
// share a beginning.
bool StartsWithNoCase(const char* text, const char* word)
{
    for (; *word != 0; ++word, ++text)
        if (*text == 0 || std::tolower((unsigned char)*text) != *word)
            return false;
    return true;
}

// Rounded (halves away from zero) and held in 0..4294967295; NaN gives 0.
uint32_t ToU32(double v)
{
    // Written as a negated comparison so that NaN ends up here with zero and the negatives.
    if (!(v > 0))
        return 0;
    const double r = std::round(v);
    // Held before the cast, since converting a double beyond the range of uint32_t is undefined.
    if (r >= 4294967295.0)
        return 4294967295u;
    return (uint32_t)r;
}

double Deg(double rad) { return rad * 180.0 / kPi; }
double Rad(double deg) { return deg * kPi / 180.0; }

// A parameter's value as text: "%d" of the rounded value when precision is
// below minDecimals, else "%.*f" with the precision (3 when it is -1 and
// defaultDecimals is set). Writes at most size - 1 characters.
int FormatParamValue(char* out, int size, double v, int precision, bool wholeBelowOne)
{
    // snprintf gives the length the full text would have, which can exceed the buffer, so callers
    // limit the result before they copy.
    if (std::isnan(v))
        return std::snprintf(out, (size_t)size, "nan");
    if (!std::isfinite(v))
        return std::snprintf(out, (size_t)size, v > 0 ? "inf" : "-inf");
    // Adding 0.0 turns a negative zero into a plain one: -0.3 rounds to -0.0 and prints as 0, not
    // -0.
    if (wholeBelowOne ? precision < 1 : precision <= 0)
        return std::snprintf(out, (size_t)size, "%.0f", std::round(v) + 0.0);
    return std::snprintf(out, (size_t)size, "%.*f", precision > 30 ? 30 : precision, v);
}

} // namespace

// ---------------------------------------------------------------- numbers

int LineReaderCls::WholeNumber(double v, int* out, const char* name)
{
    // Beyond the int range (or NaN) no whole number can be made.
    if (!(v >= -2147483647.0 && v <= 2147483646.0))
        return Error(name, "Invalid number %s", "");
    // Accepts values within 0.0001 of a whole number, so that small rounding errors pass. 2.99995
    // has the floor 2 and a rest of 0.99995, so it gives 3; 3.00005 gives 3 as well; 2.5 is an
    // error. The range test above leaves room for the k + 1.
    const double k = std::floor(v);
    if (v - k > 0.9999)
        *out = (int)k + 1;
    else if (v - k > 0.0001)
        return Error(name, "Invalid number %s", "");
    else
        *out = (int)k;
    return 0;
}

// Reads a literal number at the read position. Exponents are not part of the run: in 1E3 the run
// is 1, and the E is left for whatever reads next. On an error the read position stays at the
// start of the run.
int LineReaderCls::ReadNumber(double* value)
{
    if (!NothingToSkip(block.lineText, block.readPos, readEnd))
        SkipSpace();
    // The longest run of signs, then of digits and points.
    const int start = block.readPos;
    int end = start;
    while (end < readEnd && (block.lineText[end] == '+' || block.lineText[end] == '-'))
        ++end;
    // (isdigit is the ten decimal digits in every locale.)
    while (end < readEnd
           && ((block.lineText[end] >= '0' && block.lineText[end] <= '9') || block.lineText[end] == '.'))
        ++end;
    // A run followed by a character that cannot continue a number (no digit,
    // point or exponent) is read in place: the quick parser then stops where
    // it would stop on a copy of the run. What follows the readable text is
    // unknown: a run that reaches its end is copied.
    const char after = end < readEnd ? block.lineText[end] : 'e';
    if (after != 'e' && after != 'E' && end - start < kReaderBufferSize - 1)
    {
        const char* stop = nullptr;
        double v = 0;
        if (StrToDoubleQuick(block.lineText + start, &v, &stop))
        {
            block.readPos = (int)(stop - block.lineText);
            *value = v;
            return 0;
        }
    }
    char run[kReaderBufferSize];
    const int n = end - start < kReaderBufferSize - 1 ? end - start : kReaderBufferSize - 1;
    // Copied a character at a time: runs are short, and a block copy's
    // set-up costs more than the whole of such a run.
    for (int i = 0; i < n; ++i)
        run[i] = block.lineText[start + i];
    run[n] = 0;
    const char* stop = run;
    const double v = StrToDouble(run, &stop);
    if (stop == run)
        return Error("ReadNumber", "Invalid number %s", "");
    block.readPos = start + (int)(stop - run);
    *value = v;
    return 0;
}

// Takes a literal number; a parameter or an expression is not accepted here. WholeNumber decides
// what counts as whole.
int LineReaderCls::ReadInteger(int* value)
{
    double v = 0;
    const int r = ReadNumber(&v);
    if (r != 0)
        return PassOn(r, "ReadInteger");
    return WholeNumber(v, value, "ReadInteger");
}

// Reads one operand and picks the reader by its first character: a bracket, a parameter, a
// function name or a plain number. ReadExpression, ReadParameter and the two-argument functions
// call back into it, which is how nesting works.
int LineReaderCls::ReadNumberValue(double* value)
{
    if (!NothingToSkip(block.lineText, block.readPos, readEnd))
        SkipSpace();
    const char c = CharAt(block.lineText, block.readPos, readEnd);
    if (c == 0)
        return Error("ReadNumberValue", "Unexpected end of line");
    const char next = CharAt(block.lineText, block.readPos + 1, readEnd);
    const bool numberFollows = (next >= '0' && next <= '9') || next == '.';
    double v = 0;
    int r = 0;
    // A sign that is not part of a literal applies to the whole operand after it, so -[2+3] gives
    // -5 and --5 gives 5. It binds tighter than the operators: with #1 = 3, [-#1 ** 2] is 9.
    if ((c == '+' || c == '-') && !numberFollows)
    {
        block.readPos++;
        r = ReadNumberValue(&v);
        if (r != 0)
            return PassOn(r, "ReadNumberValue");
        *value = c == '-' ? -v : v;
        return 0;
    }
    if (c == '[')
        r = ReadExpression(&v);
    else if (c == '#')
    {
        block.readPos++;
        // A precision suffix matters to texts and names, not to a calculation, so it is dropped
        // here.
        int precision = -1;
        r = ReadParameter(&v, &precision, true);
    }
    // (A digit, point or sign is never a letter in any locale: plain numbers
    // need no classification.)
    else if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') && std::isalpha((unsigned char)c))
        r = ReadFunction(&v);
    else
        r = ReadNumber(&v);
    if (r != 0)
        return PassOn(r, "ReadNumberValue");
    // Checked where brackets, parameters, functions and literals come together, so in strict mode
    // no operand reaches a caller as NaN or infinity. A signed operand was checked by the inner
    // call.
    if (strictNumbers)
    {
        if (std::isnan(v))
            return Error("ReadNumberValue", "Invalid number %s", "'NAN'");
        if (std::isinf(v))
            return Error("ReadNumberValue", "Invalid number %s", "'INF'");
    }
    *value = v;
    return 0;
}

// ---------------------------------------------------------------- parameters

int LineReaderCls::ReadParameter(double* value, int* precision, bool mustExist)
{
    // Entered with the # already consumed. What follows is a name in angle brackets or a number,
    // which may itself be computed: #[1+2] reads parameter 3, and ##5 reads the one whose number
    // parameter 5 holds.
    SkipSpace();
    ProgramStateCls& st = State();
    if (Peek() == '<')
    {
        char name[kReaderBufferSize];
        int length = 0;
        int suffix = -1;
        int r = ReadParameterName(name, &length, &suffix);
        if (r != 0)
            return PassOn(r, "ReadParameter");
        if (length == 0)
            return Error("ReadParameter", "Invalid parameter name");
        // Stays NaN when the name is unknown and mustExist is false; exists and ReadString rely on
        // that.
        double v = kNaN;
        bool found = false;
        // A leading underscore selects the global list; other names belong to the current frame.
        if (name[0] == '_')
        {
            NamedParamRec* rec = st.globalParams.FindNamedParam(name);
            if (rec != nullptr)
            {
                found = true;
                v = rec->value;
                // Lengths are kept in millimetres; an inch program reads inches.
                if (st.modal.units != 0 && rec->unitClass == kUnitLength)
                    v /= 25.4;
            }
        }
        else
        {
            const int level = *frameLevel;
            if (level >= 0 && level < kFrameCount)
            {
                NamedParamRec* rec = st.frames[level].localParams.FindNamedParam(name);
                if (rec != nullptr)
                {
                    found = true;
                    v = rec->value;
                }
            }
        }
        if (!found && mustExist)
            return Error("ReadParameter", "Parameter does not exist '%s'", name);
        *value = v;
        *precision = suffix;
        return 0;
    }

    // The value comes from the state, not from block.paramSets, so an assignment that is still
    // waiting there is not seen.
    double v = 0;
    int r = ReadNumberValue(&v);
    if (r != 0)
        return PassOn(r, "ReadParameter");
    // The index gets the same tolerance as other whole numbers. The caller's precision is left
    // untouched on this path, so callers preset it to -1.
    int n = 0;
    r = WholeNumber(v, &n, "ReadIntegerValue");
    if (r != 0)
        return PassOn(r, "ReadParameter");
    if (n < 0 || n >= kNumberedParamCount)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", n);
        return Error("ReadParameter", "Parameter is out of range '%s'", text);
    }
    *value = st.numbered[n];
    return 0;
}

// Builds a name from the text between angle brackets. Inner pairs are kept as part of it, so
// <a<b>c> gives a<b>c. A # inside is replaced by the parameter's value: with #1 = 3, <hole#1>
// gives hole3. A closing suffix such as ,2 sets the precision.
int LineReaderCls::ReadParameterName(char* name, int* length, int* precision)
{
    name[0] = 0;
    *length = 0;
    *precision = -1;
    if (Peek() != '<')
    {
        char text[2] = {Peek(), 0};
        return Error("ReadParameterName", "Unexpected character '%s'", text);
    }
    block.readPos++;
    SkipSpace();
    const int maxName = kReaderBufferSize - 1;   // 511 characters and the terminator
    int n = 0;
    int depth = 1;
    auto unclosed = [&]() {
        name[n] = 0;
        *length = n;
        return Error("ReadParameterName", "Unclosed parameter '%s'", name);
    };
    for (;;)
    {
        const char c = Peek();
        if (c == 0)
            return unclosed();
        if (c == '>')
        {
            if (--depth == 0)
                break;
        }
        else if (c == '<')
            ++depth;
        else if (c == '#')
        {
            block.readPos++;
            double v = 0;
            int p = -1;
            const int r = ReadParameter(&v, &p, true);
            if (r != 0)
                return PassOn(r, "ReadParameterName");
            char text[64];
            const int written = FormatParamValue(text, sizeof(text), v, p, true);
            const int k = written < (int)sizeof(text) ? written : (int)sizeof(text) - 1;
            // Refused before copying, so the name stays within its buffer with room for the
            // terminator.
            if (n + k > maxName)
                return unclosed();
            std::memcpy(name + n, text, (size_t)k);
            n += k;
            // ReadParameter has already moved the read position past the reference, so the common
            // step below must be skipped.
            continue;
        }
        else if (c == ',')
        {
            block.readPos++;
            int p = 0;
            const int r = ReadInteger(&p);
            if (r != 0)
            {
                // Whatever is wrong with the precision, the caller gets the result for an unclosed
                // parameter.
                PassOn(r, "ReadParameterName");
                return unclosed();
            }
            SkipSpace();
            // The suffix must be the last thing before the outermost bracket. The position stays
            // on that bracket, which the step after the loop consumes.
            if (Peek() != '>' || depth != 1)
                return unclosed();
            *precision = p;
            break;
        }
        if (n >= maxName)
            return unclosed();
        name[n++] = c;
        block.readPos++;
    }
    name[n] = 0;
    *length = n;
    block.readPos++;   // the closing ">"
    return 0;
}

// Reads one assignment behind its #, the target, the equal sign and the value, and records it in
// the block. The record is made last, so a failed value leaves the block's lists and count as they
// were.
int LineReaderCls::ReadParameterSet()
{
    SkipSpace();
    double v = 0;
    if (Peek() == '<')
    {
        char name[kReaderBufferSize];
        int length = 0;
        int precision = -1;
        int r = ReadParameterName(name, &length, &precision);
        if (r != 0)
            return PassOn(r, "ReadParameterSet");
        if (length == 0)
            return Error("ReadParameterSet", "Invalid parameter name");
        SkipSpace();
        if (Peek() != '=')
            return Error("ReadParameterSet", "Equal sign missing '%s'", name);
        block.readPos++;
        r = ReadNumberValue(&v);
        if (r != 0)
            return PassOn(r, "ReadParameterSet");
        block.namedParamSets.SetNamedParam(name, 0, 0, v);
        block.itemCount++;
        return 0;
    }

    int n = 0;
    int r = ReadIntegerValue(&n);
    if (r != 0)
        return PassOn(r, "ReadParameterSet");
    char text[16];
    std::snprintf(text, sizeof(text), "%d", n);
    // Parameter 0 can be read but not assigned, so the lower bound is 1 here and 0 in
    // ReadParameter.
    if (n < 1 || n >= kNumberedParamCount)
        return Error("ReadParameterSet", "Parameter is out of range '%s'", text);
    SkipSpace();
    if (Peek() != '=')
        return Error("ReadParameterSet", "Equal sign missing '%s'", text);
    block.readPos++;
    r = ReadNumberValue(&v);
    if (r != 0)
        return PassOn(r, "ReadParameterSet");
    // A number may be set once per block; a second assignment is an error, not an overwrite.
    if (block.paramSets.Find(n) != nullptr)
        return Error("ReadParameterSet", "Unexpected");
    if (block.paramSets.Set(n, v) < 0)
        return Error("ReadParameterSet", "Out of memory");
    block.itemCount++;
    return 0;
}

// ---------------------------------------------------------------- expressions

int LineReaderCls::BinaryOperatorPrecedence(int code)
{
    // Operators of one level run left to right, powers included: [2**3**2] is 64. The logical
    // three share a level as well, so [1 or 0 and 0] is 0.
    switch (code)
    {
    case OpPow: return 6;
    case OpMul: case OpDiv: case OpMod: return 5;
    case OpAdd: case OpSub: return 4;
    case OpEq: case OpNe: case OpGt: case OpLt: case OpGe: case OpLe: return 3;
    case OpAnd: case OpOr: case OpXor: return 2;
    default: return 1;
    }
}

// The read position must be on the opening bracket; no blanks are skipped here. On success it is
// behind the matching closing bracket, which ReadBinaryOperator consumes as OpEnd.
int LineReaderCls::ReadExpression(double* value)
{
    if (Peek() != '[')
    {
        char text[2] = {Peek(), 0};
        return Error("ReadExpression", "Unexpected character '%s'", text);
    }
    block.readPos++;
    // Entries are pushed only while precedences strictly rise (2 to 6 above
    // the end's 1), so six entries suffice; two more guard the bound.
    double values[8];
    int ops[8];
    int r = ReadNumberValue(&values[0]);
    if (r == 0)
        r = ReadBinaryOperator(&ops[0]);
    if (r != 0)
        return PassOn(r, "ReadExpression");
    int i = 1;
    while (ops[0] != OpEnd)
    {
        r = ReadNumberValue(&values[i]);
        if (r == 0)
            r = ReadBinaryOperator(&ops[i]);
        if (r != 0)
            return PassOn(r, "ReadExpression");
        // A tighter operator makes the earlier one wait. In [2+3*4] the * outranks the +, so 2 and
        // + stay in entry 0 while 3 and * stay in entry 1, and 4 is read into entry 2.
        if (BinaryOperatorPrecedence(ops[i]) > BinaryOperatorPrecedence(ops[i - 1]) && i < 7)
        {
            ++i;
            continue;
        }
        // Folds entry i into the one below and carries its operator down. For [2+3*4] this gives
        // 3*4 = 12 in entry 1 with the bracket as its operator; that does not outrank the +, so a
        // second round gives 2+12 = 14 in entry 0 and the outer loop ends.
        for (;;)
        {
            r = ExecBinary(&values[i - 1], ops[i - 1], values[i]);
            if (r != 0)
                return PassOn(r, "ReadExpression");
            ops[i - 1] = ops[i];
            if (i > 1 && BinaryOperatorPrecedence(ops[i - 1]) <= BinaryOperatorPrecedence(ops[i - 2]))
            {
                --i;
                continue;
            }
            break;
        }
    }
    *value = values[0];
    return 0;
}

int LineReaderCls::ReadLetters(char* buffer, int size)
{
    int n = 0;
    while (n < size - 1 && std::isalpha((unsigned char)Peek(n)))
    {
        buffer[n] = Peek(n);
        ++n;
    }
    buffer[n] = 0;
    return n;
}

int LineReaderCls::ReadBinaryOperator(int* code)
{
    SkipSpace();
    const char c = Peek();
    if (c == 0)
        return Error("ReadBinaryOperator", "Missing right expression bracket");
    struct Op
    {
        const char* text;
        int code;
    };
    // ** stands before *, otherwise a power would be read as a multiplication followed by a stray
    // *.
    static const Op symbols[] = {{"]", OpEnd}, {"+", OpAdd}, {"-", OpSub}, {"**", OpPow},
                                 {"*", OpMul}, {"/", OpDiv}};
    static const Op words[] = {{"mod", OpMod}, {"and", OpAnd}, {"or", OpOr}, {"xor", OpXor},
                               {"eq", OpEq},   {"ne", OpNe},   {"ge", OpGe}, {"gt", OpGt},
                               {"le", OpLe},   {"lt", OpLt}};
    const char* rest = block.lineText + block.readPos;
    for (const Op& op : symbols)
    {
        const int len = (int)std::strlen(op.text);
        if (block.readPos + len <= readEnd && std::strncmp(rest, op.text, (size_t)len) == 0)
        {
            block.readPos += len;
            *code = op.code;
            return 0;
        }
    }
    for (const Op& op : words)
    {
        const int len = (int)std::strlen(op.text);
        // No blank is needed around a word: in [7mod4] the operand ends at the m and the word is
        // matched there.
        if (block.readPos + len <= readEnd && StartsWithNoCase(rest, op.text))
        {
            block.readPos += len;
            *code = op.code;
            return 0;
        }
    }
    char name[kReaderBufferSize];
    if (ReadLetters(name, sizeof(name)) == 0)
    {
        name[0] = c;
        name[1] = 0;
    }
    return Error("ReadBinaryOperator", "Unknown operator '%s'", name);
}

int LineReaderCls::ExecBinary(double* left, int code, double right)
{
    const double l = *left;
    switch (code)
    {
    case OpAdd: *left = l + right; return 0;
    case OpSub: *left = l - right; return 0;
    case OpMul: *left = l * right; return 0;
    // A zero divisor is an error with or without strictNumbers, unlike the function errors that go
    // through DomainError.
    case OpDiv:
        if (right == 0.0)
            return Error("ExecBinary", "Invalid argument for '%s'", "/");
        *left = l / right;
        return 0;
    case OpMod: {
        // fmod keeps the sign of the left side, so the divisor's size is added to a negative
        // result: -7 mod 3 is -1, then 2. A divisor of 0 gives NaN.
        double r = std::fmod(l, right);
        if (r < 0)
            r += std::fabs(right);
        *left = r;
        return 0;
    }
    case OpPow:
        if (l < 0 && right != std::floor(right))
            return Error("ExecBinary", "Invalid argument for '%s'", "**");
        *left = std::pow(l, right);
        return 0;
    // Equality has a tolerance but the orderings below are exact: with 0.1+0.2 on the left and 0.3
    // on the right, eq gives 1 while le gives 0.
    case OpEq: *left = std::fabs(l - right) < 0.000001 ? 1.0 : 0.0; return 0;
    case OpNe: *left = std::fabs(l - right) < 0.000001 ? 0.0 : 1.0; return 0;
    case OpGt: *left = l > right ? 1.0 : 0.0; return 0;
    case OpLt: *left = l < right ? 1.0 : 0.0; return 0;
    case OpGe: *left = l >= right ? 1.0 : 0.0; return 0;
    case OpLe: *left = l <= right ? 1.0 : 0.0; return 0;
    // Here any non-zero value counts as true and the result is 0 or 1; the functions of the same
    // names work on bits.
    case OpAnd: *left = (l != 0 && right != 0) ? 1.0 : 0.0; return 0;
    case OpOr: *left = (l != 0 || right != 0) ? 1.0 : 0.0; return 0;
    case OpXor: *left = ((l != 0) != (right != 0)) ? 1.0 : 0.0; return 0;
    default: return Error("ExecBinary", "Unexpected");
    }
}

// ---------------------------------------------------------------- functions

int LineReaderCls::ReadFunctionOperator(int* code, int* argumentCount)
{
    SkipSpace();
    const char* rest = block.lineText != nullptr ? block.lineText + block.readPos : "";
    for (const FunctionName& f : kFunctions)
    {
        const int len = (int)std::strlen(f.name);
        if (block.readPos + len <= readEnd && StartsWithNoCase(rest, f.name))
        {
            block.readPos += len;
            *code = f.code;
            *argumentCount = f.args;
            return 0;
        }
    }
    char name[kReaderBufferSize];
    ReadLetters(name, sizeof(name));
    return Error("ReadFunctionOperator", "Unknown function '%s'", name);
}

// Reads a name, its opening bracket and the arguments. The bracket is checked but not consumed
// here; ExecFuction steps over it on each of its paths.
int LineReaderCls::ReadFunction(double* value)
{
    int code = 0;
    int args = 0;
    int r = ReadFunctionOperator(&code, &args);
    if (r != 0)
        return PassOn(r, "ReadFunction");
    SkipSpace();
    if (Peek() != '[')
        return Error("ReadFunction", "Missing left expression bracket");
    r = ExecFuction(code, args, value);
    if (r != 0)
        return PassOn(r, "ReadFunction");
    if (args == 1)
        return 0;   // the argument's own bracket closed the call
    SkipSpace();
    if (Peek() != ']')
        return Error("ReadFunction", "Missing right expression bracket");
    block.readPos++;
    return 0;
}

int LineReaderCls::DomainError(const char* name, double* value)
{
    // Strict mode reports an error; otherwise the function succeeds with NaN, which then travels
    // through the calculation.
    if (strictNumbers)
        return Error("ExecFuction", "Invalid argument for '%s'", name);
    *value = kNaN;
    return 0;
}

// Angles go in and come out in degrees, so the trigonometric cases convert around the library
// calls.
int LineReaderCls::ExecOneArgFunction(int code, double x, double* value)
{
    switch (code)
    {
    case FnAbs: *value = std::fabs(x); return 0;
    case FnSqrt:
        if (x < 0)
            return DomainError("SQRT", value);
        *value = std::sqrt(x);
        return 0;
    case FnSqr: *value = x * x; return 0;
    case FnSin: *value = std::sin(Rad(x)); return 0;
    case FnCos: *value = std::cos(Rad(x)); return 0;
    case FnTan: *value = std::tan(Rad(x)); return 0;
    // Outside -1..1 asin and acos give NaN from the library; in strict mode ReadNumberValue
    // rejects it.
    case FnAsin: *value = Deg(std::asin(x)); return 0;
    case FnAcos: *value = Deg(std::acos(x)); return 0;
    case FnAtan: *value = Deg(std::atan(x)); return 0;
    case FnDeg: *value = Deg(x); return 0;
    case FnRad: *value = Rad(x); return 0;
    case FnExp: *value = std::exp(x); return 0;
    case FnExp10: *value = std::pow(10.0, x); return 0;
    case FnExp2: *value = std::exp2(x); return 0;
    case FnLog:
        if (!(x > 0))
            return DomainError("LOG", value);
        *value = std::log(x);
        return 0;
    case FnLog10:
        if (!(x > 0))
            return DomainError("LOG10", value);
        *value = std::log10(x);
        return 0;
    case FnLog2:
        if (!(x > 0))
            return DomainError("LOG2", value);
        *value = std::log2(x);
        return 0;
    case FnYear: case FnMonth: case FnDay: case FnHour: case FnMinute: case FnSecond: {
        // The time is cut to a 32-bit int the way a C cast of the integer would.
        if (!std::isfinite(x) || std::fabs(x) > 9.0e18)
        {
            *value = kNaN;
            return 0;
        }
        // The limit of 9.0e18 above keeps the first cast within 64 bits. The following ones keep
        // the low 32 bits: 4294967301 becomes 5.
        const time_t t = (time_t)(int32_t)(uint32_t)(uint64_t)(int64_t)x;
        struct tm parts;
        if (localtime_r(&t, &parts) == nullptr)
        {
            *value = kNaN;
            return 0;
        }
        switch (code)
        {
        case FnYear: *value = parts.tm_year + 1900; break;
        case FnMonth: *value = parts.tm_mon + 1; break;
        case FnDay: *value = parts.tm_mday; break;
        case FnHour: *value = parts.tm_hour; break;
        case FnMinute: *value = parts.tm_min; break;
        default: *value = parts.tm_sec; break;
        }
        return 0;
    }
    // Works on the rounded value, so 0.4 and negative numbers count as zero and give 1.
    case FnNot: *value = ToU32(x) == 0 ? 1.0 : 0.0; return 0;
    // The four differ for negatives: -2.5 gives -3 by round, -3 by floor, -2 by ceil and -2 by
    // trunc.
    case FnRound: *value = std::round(x); return 0;
    case FnFloor: *value = std::floor(x); return 0;
    case FnCeil: *value = std::ceil(x); return 0;
    case FnTrunc: *value = std::trunc(x); return 0;
    default: return Error("ExecFuction", "Unexpected");
    }
}

// The argument count selects the path. One argument is a complete bracket expression and ends
// behind its closing bracket; the others leave the position in front of it for ReadFunction.
int LineReaderCls::ExecFuction(int code, int argumentCount, double* value)
{
    int r = 0;
    if (argumentCount == 0)
    {
        block.readPos++;   // "["
        if (code == FnPi)
            *value = kPi;
        else
            *value = (double)std::time(nullptr);
        return 0;
    }
    if (argumentCount == 1)
    {
        double x = 0;
        r = ReadExpression(&x);
        if (r != 0)
            return PassOn(r, "ExecFuction");
        return ExecOneArgFunction(code, x, value);
    }
    if (code == FnHex || code == FnBin)
    {
        block.readPos++;
        SkipSpace();
        const bool hex = code == FnHex;
        const int start = block.readPos;
        int end = start;
        while (end < readEnd
               && (hex ? std::isxdigit((unsigned char)block.lineText[end]) != 0
                       : (block.lineText[end] == '0' || block.lineText[end] == '1')))
            ++end;
        if (end == start)
            return Error(hex ? "ReadHex" : "ReadBin", "Invalid number %s", "");
        // The result has 32 bits: of a longer run just the last 8 hex or 32 binary digits count,
        // so hex[123456789] gives the same as hex[23456789].
        const int keep = hex ? 8 : 32;
        uint32_t v = 0;
        for (int p = end - keep > start ? end - keep : start; p < end; ++p)
        {
            const char d = block.lineText[p];
            const int digit = std::isdigit((unsigned char)d) ? d - '0'
                                                              : std::tolower((unsigned char)d) - 'a' + 10;
            // Shifts in one digit at a time: hex 1F gives 1, then 1 * 16 + 15 = 31.
            v = hex ? (v << 4) | (uint32_t)digit : (v << 1) | (uint32_t)digit;
        }
        block.readPos = end;
        SkipSpace();
        *value = (double)v;
        return 0;
    }
    if (code == FnExists)
    {
        block.readPos++;
        SkipSpace();
        if (Peek() != '#')
        {
            char text[2] = {Peek(), 0};
            return Error("ReadParameter", "Unexpected character '%s'", text);
        }
        block.readPos++;
        double v = kNaN;
        int precision = -1;
        // mustExist is false, so an unknown name comes back as NaN and not as an error. A
        // parameter that holds NaN or infinity counts as missing too.
        r = ReadParameter(&v, &precision, false);
        if (r != 0)
            return PassOn(r, "ExecFuction");
        *value = std::isfinite(v) ? 1.0 : 0.0;
        return 0;
    }

    // Two values separated by ",".
    block.readPos++;
    double a = 0;
    double b = 0;
    // Each argument is a single operand, not an expression, so a calculation needs its own
    // brackets: max[[1+2],4].
    r = ReadNumberValue(&a);
    if (r != 0)
        return PassOn(r, "ExecFuction");
    SkipSpace();
    if (Peek() != ',')
    {
        char text[2] = {Peek(), 0};
        return Error("ExecFuction", "Unexpected character '%s'", text);
    }
    block.readPos++;
    r = ReadNumberValue(&b);
    if (r != 0)
        return PassOn(r, "ExecFuction");

    switch (code)
    {
    // The first argument is the y part: atan2[1,0] gives 90.
    case FnAtan2:
        if (a == 0 && b == 0)
            return DomainError("ATAN2", value);
        *value = Deg(std::atan2(a, b));
        return 0;
    case FnPow:
        if (a < 0 && b != std::floor(b))
            return DomainError("POW", value);
        *value = std::pow(a, b);
        return 0;
    // A comparison with NaN is false, so the second argument is returned whenever either one is
    // NaN.
    case FnMin: *value = a < b ? a : b; return 0;
    case FnMax: *value = a > b ? a : b; return 0;
    // Bitwise on the rounded unsigned values: and[6,3] is 2, whereas the operator form [6 and 3]
    // is 1.
    case FnAnd: *value = (double)(ToU32(a) & ToU32(b)); return 0;
    case FnOr: *value = (double)(ToU32(a) | ToU32(b)); return 0;
    case FnXor: *value = (double)(ToU32(a) ^ ToU32(b)); return 0;
    case FnShl:
    case FnShr: {
        // Counts wrap at 256, so 257 shifts by 1. From 32 to 255 the result is 0 by an explicit
        // test, because C++ leaves such a shift of a 32-bit value undefined. Bits shifted out at
        // the top are lost.
        const uint32_t count = ToU32(b) % 256u;
        const uint32_t v = ToU32(a);
        *value = count >= 32 ? 0.0 : (double)(code == FnShl ? v << count : v >> count);
        return 0;
    }
    case FnToMachine:
    case FnToWork: {
        const char* name = code == FnToMachine ? "TOMACHINE" : "TOWORK";
        // Refuses NaN as well, and keeps the rounded axis index within 0 to 8.
        if (!(b >= 0 && b <= 8))
            return Error("ExecFuction", "Invalid argument for '%s'", name);
        const int axis = (int)std::round(b);
        SystemParamsContext& ctx = Values();
        ProgramStateCls& st = *ctx.state;
        ConversionsCls conv(&st.modal, ctx.transform, ctx.tables);
        // The other axes come from the current position, so that the conversion gets a complete
        // point; just the requested one is replaced by the argument, and just that one is
        // returned.
        Position9 from = code == FnToMachine ? st.workPosition : st.machinePosition;
        from.axis[axis] = a;
        Position9 to;
        if (code == FnToMachine)
            conv.ToMachine(from, &to, true);
        else
            conv.ToWork(from, &to, true);
        *value = to.axis[axis];
        return 0;
    }
    default: return Error("ExecFuction", "Unexpected");
    }
}

// ---------------------------------------------------------------- texts

int LineReaderCls::ReadString(char* buffer, int* length, char terminator, bool allowLetters,
                              bool allowDigits, bool allowAny, bool substitute)
{
    const int maxText = kReaderBufferSize - 1;   // 511 characters and the terminator
    int n = 0;
    // Copies text until the terminator, the end of the line or a full buffer; the last two end it
    // without an error.
    buffer[0] = 0;
    for (;;)
    {
        const char c = Peek();
        if (c == 0 || block.readPos >= kReaderBufferSize || n >= maxText)
            break;
        if (c == terminator)
        {
            block.readPos++;
            break;
        }
        // With a blank as terminator, other white space ends the text too, but it is left unread,
        // while the blank itself was consumed above.
        if (terminator == ' ' && std::isspace((unsigned char)c))
            break;
        if (substitute && c == '#')
        {
            block.readPos++;
            double v = kNaN;
            int precision = -1;
            // An unknown named parameter is no error inside a text; it adds nothing.
            const int r = ReadParameter(&v, &precision, false);
            if (r != 0)
            {
                buffer[n] = 0;
                *length = n;
                return PassOn(r, "ReadString");
            }
            if (std::isfinite(v))
            {
                char text[64];
                // Without a suffix the precision is -1 and the value is rounded: 2.5 is written as
                // 3, and as 2.50 through a name with ,2.
                const int written = FormatParamValue(text, sizeof(text), v, precision, false);
                for (int k = 0; k < written && k < (int)sizeof(text) - 1 && n < maxText; ++k)
                    buffer[n++] = text[k];
            }
            continue;
        }
        const bool letter = std::isalpha((unsigned char)c) != 0;
        const bool digit = std::isdigit((unsigned char)c) != 0;
        // allowAny admits further characters but does not lift the bans on letters and digits.
        if ((letter && !allowLetters) || (digit && !allowDigits)
            || (!allowAny && !letter && !digit && !std::isspace((unsigned char)c) && c != '_'
                && c != '.' && c != '-'))
        {
            // The part read so far is handed back terminated, even though the call fails.
            buffer[n] = 0;
            *length = n;
            return Error("ReadString", "Invalid string");
        }
        buffer[n++] = c;
        block.readPos++;
    }
    buffer[n] = 0;
    *length = n;
    return 0;
}

} // namespace Interpreter

/*
 * Converts a text list of points into a program of G01 moves between two "%" lines. Convert loads
 * the file and hands its text to ConvertText, which walks it row by row. ReadRow changes only the
 * axes a row names in a running position, so the others keep their earlier values, and WriteMove
 * writes the axes that differ from the last position written. CSV2GCodeThread runs the same
 * conversion on its own thread, with ImportFrame handling the start and the reporting.
 */
#include "import/CSV2GCode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Position9.h"
#include "core/SafeFile.h"
#include "core/TextHelpers.h"
#include "import/ImportFrame.h"
#include "interp/LineList.h"

namespace
{
const char kAxisLetters[] = "XYZABCUVW";

bool IsSeparator(char c)
{
    return c == '\t' || c == ';' || c == ' ' || c == ',';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The axis of a field's leading letter, or -1.
int AxisOfLetter(char c)
{
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    // strchr also finds the terminating zero, so a zero byte is kept out; it would otherwise give
    // index 9, past the last axis.
    const char* hit = c != 0 ? std::strchr(kAxisLetters, c) : nullptr;
    return hit != nullptr ? static_cast<int>(hit - kAxisLetters) : -1;
}

// Applies one row (at most kRowLimit characters) to the current position;
// false when a number of it lies beyond the value limit.
bool ReadRow(const char* text, size_t length, Position9& current)
{
    // A row whose fields are parted by ";" or tabs may write its numbers with
    // a decimal comma (1,5;2,5): a comma between two digits is then the
    // point, not a separator, which would move the next axes instead.
    char row[CSV2GCode::kRowLimit + 1];
    // The copy is needed because the commas are changed in place and text belongs to the caller.
    length = std::min(length, sizeof row - 1);
    std::memcpy(row, text, length);
    if (std::memchr(row, ';', length) != nullptr || std::memchr(row, '\t', length) != nullptr) {
        for (size_t k = 1; k + 1 < length; ++k)
            if (row[k] == ',' && IsDigit(row[k - 1]) && IsDigit(row[k + 1]))
                row[k] = '.';
    }
    size_t p = 0;
    for (int field = 0; field < CSV2GCode::kMaxFields; ++field) {
        // A run of separators counts as one, so "1;;3" sets X and Y.
        while (p < length && IsSeparator(row[p]))
            ++p;
        if (p >= length)
            return true;
        const size_t start = p;
        while (p < length && !IsSeparator(row[p]))
            ++p;
        int axis = AxisOfLetter(row[start]);
        size_t numberStart = start + 1;
        if (axis < 0) {
            // Without a letter the field's place in the row picks the axis, and lettered fields
            // count as places too: "1 B2 3" sets X to 1, B to 2 and Z to 3. kMaxFields must
            // therefore not exceed the number of axes.
            axis = field;
            numberStart = start;
        }
        double value = 0;
        const int read = CSV2GCode::ParseNumber(row + numberStart, p - numberStart, &value);
        // A number out of range ends the row, while a field without a number (read is 0) leaves
        // its axis alone. A heading row such as "X Y Z" thus changes nothing.
        if (read < 0)
            return false;
        if (read > 0)
            current.axis[axis] = value;
    }
    return true;
}

// Appends "G01" and the changed axes; the last position follows.
void WriteMove(Position9& last, const Position9& current, Interpreter::LineListCls& program)
{
    char text[Interpreter::kLineListAppendMax + 1] = "G01";
    int used = 3;
    for (int k = 0; k < 9; ++k) {
        // Compared exactly, unlike the caller's test with a tolerance: once a move is due, even a
        // tiny change on another axis is written with it.
        if (current.axis[k] == last.axis[k])
            continue;
        char number[kDoubleTextSize];
        const int n = FormatDouble(number, current.axis[k]);
        // Values are within +-1e9: a word never passes the line limit.
        if (used + 2 + n > Interpreter::kLineListAppendMax)
            break;
        text[used++] = ' ';
        text[used++] = kAxisLetters[k];
        std::memcpy(text + used, number, (size_t)n);
        used += n;
    }
    program.AppendLine(used, text);
    last = current;
}
} // namespace

bool CSV2GCode::ReadNumber(const char* text, size_t length, double* value)
{
    return ParseNumber(text, length, value) > 0;
}

// Reads the number at the start of text and ignores what follows it, so "12mm" gives 12. Returns 1
// with value set, 0 when there is no number and -1 when it is not finite or beyond kValueLimit;
// value is untouched in the last two cases.
int CSV2GCode::ParseNumber(const char* text, size_t length, double* value)
{
    size_t p = 0;
    if (p < length && (text[p] == '+' || text[p] == '-'))
        ++p;
    const size_t mantissa = p;
    size_t digits = 0;
    while (p < length && IsDigit(text[p]))
        ++p, ++digits;
    // "0x..." is hexadecimal, which a point list does not use.
    if (p == mantissa + 1 && text[mantissa] == '0' && p < length && (text[p] == 'x' || text[p] == 'X'))
        return 0;
    if (p < length && text[p] == '.') {
        ++p;
        while (p < length && IsDigit(text[p]))
            ++p, ++digits;
    }
    // digits counts both sides of the point: "5." and ".5" are numbers, "." alone is not.
    if (digits == 0)
        return 0;
    if (p < length && (text[p] == 'e' || text[p] == 'E')) {
        size_t q = p + 1;
        if (q < length && (text[q] == '+' || text[q] == '-'))
            ++q;
        // The exponent is taken only with at least one digit, so "5e" reads as 5.
        if (q < length && IsDigit(text[q])) {
            while (q < length && IsDigit(text[q]))
                ++q;
            p = q;
        }
    }
    // text has no terminator of its own; the copy ends right after the characters accepted above.
    char copy[kRowLimit + 1];
    const size_t n = p < sizeof copy - 1 ? p : sizeof copy - 1;
    std::memcpy(copy, text, n);
    copy[n] = 0;
    const double v = StrToDouble(copy, nullptr);
    if (!std::isfinite(v) || std::fabs(v) > kValueLimit)
        return -1;
    *value = v;
    return 1;
}

namespace
{
// The end of the row that begins at pos: LF, CR LF or a lone CR ends it.
size_t RowLength(const char* text, size_t size, size_t pos)
{
    size_t end = pos;
    while (end < size && text[end] != '\n' && text[end] != '\r')
        ++end;
    return end - pos;
}

size_t PastRowEnd(const char* text, size_t size, size_t end)
{
    if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n')
        return end + 2;
    // At the end of the text this returns size + 1, which still ends the callers' pos < size
    // loops.
    return end + 1;
}
} // namespace

bool CSV2GCode::ConvertText(const char* text, size_t size, Interpreter::LineListCls& program, const Step& step,
                            std::string* error)
{
    // A first pass counts the rows, so that step can be given the total from the first row on.
    size_t rows = 0;
    for (size_t pos = 0; pos < size; ++rows)
        pos = PastRowEnd(text, size, pos + RowLength(text, size, pos));

    Position9 last;   // zero on all nine axes
    Position9 current;
    program.AppendLine(1, "%");
    size_t row = 0;
    for (size_t pos = 0; pos < size; ++row) {
        // A stop by step leaves error untouched, which is how Convert tells it from a refused
        // value. The program then keeps the lines written so far, without the closing "%".
        if (step && !step(row, rows))
            return false;
        const char* begin = text + pos;
        const size_t length = RowLength(text, size, pos);
        pos = PastRowEnd(text, size, pos + length);
        if (length == 0 || begin[0] == '#')
            continue;
        // Characters past kRowLimit are ignored.
        if (!ReadRow(begin, length < (size_t)kRowLimit ? length : (size_t)kRowLimit, current)) {
            // row also counts blank and "#" rows, so the number matches the line in the file.
            if (error != nullptr)
                *error = "line " + std::to_string(row + 1) + ": a value beyond +-1e9";
            return false;
        }
        // last moves on only when a line is written, so steps within the tolerance add up until
        // they pass it. A first row at zero writes no move.
        if (!current.IsEqualTol(last, Position9::kZeroTolerance))
            WriteMove(last, current, program);
    }
    program.AppendLine(1, "%");
    return true;
}

int CSV2GCode::Convert(const juce::String& path, Interpreter::LineListCls& program, ImportProgress& progress)
{
    std::string text;
    juce::String refused;
    const ImportFrame::FileRead read = ImportFrame::ReadFile(path, text, refused);
    if (read == ImportFrame::FileRead::Unreadable)
        return -1;
    if (read == ImportFrame::FileRead::Refused)
        return ImportFrame::Refuse(program, path, refused);
    program.SetFileName(path.toWideCharPointer());
    std::string error;
    const bool done = ConvertText(text.data(), text.size(), program,
                                  [&progress](size_t row, size_t rows) { return progress.Step(row, rows); }, &error);
    PostImportProgress(0);
    // A refused value goes through Refuse with its reason; a stopped conversion returns -1, as an
    // unreadable file does.
    if (!error.empty())
        return ImportFrame::Refuse(program, path, juce::String::fromUTF8(error.c_str()));
    return done ? 1 : -1;
}

CSV2GCodeThread::CSV2GCodeThread() : juce::Thread("CSV2GCode")
{
}

CSV2GCodeThread::~CSV2GCodeThread()
{
    // A negative timeout waits without limit: run uses path, which must not be destroyed before it
    // ends.
    stopThread(-1);
}

void CSV2GCodeThread::Start(const juce::String& path)
{
    // Made at the first call and shared by all later ones.
    static CSV2GCodeThread thread;
    thread.StartConversion(path);
}

bool CSV2GCodeThread::StartConversion(const juce::String& newPath)
{
    // The callback holds newPath by reference, so it must run before this call returns.
    return ImportFrame::Start(*this, [this, &newPath] { path = newPath; });
}

void CSV2GCodeThread::run()
{
    ImportFrame::RunReporting(*this, [this](Interpreter::LineListCls& program, ImportProgress& progress) {
        return CSV2GCode::Convert(path, program, progress);
    });
}

/*
 * Turns the text of a Gerber file into a list of drawn objects (flashes, tracks and regions) plus
 * the apertures they refer to. ParseFileBytes decodes the bytes and cuts them at the end code,
 * ParseText takes statements one by one from a StatementCutter, and Parse, HandleStatement and
 * HandleAfterG sort them by code until DataBlock and Draw add objects. Statements are modal:
 * units, number format, interpolation, polarity, aperture and last position stay in the members,
 * so statements must be handled in file order. A handler that returns false ends the parse, and
 * the first error text is kept.
 */
#include "import/Gerber2GCode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/SafeFile.h"
#include "core/TextHelpers.h"
#include "import/ImportFrame.h"
#include "settings/SettingsStruct.h"

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kArcStep = 0.17453292519943295;   // 10 degrees
constexpr double kInch = 25.4;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string Trim(const std::string& s, bool (*strip)(char))
{
    size_t a = 0, b = s.size();
    while (a < b && strip(s[a]))
        ++a;
    while (b > a && strip(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

bool IsPercent(char c)
{
    return c == '%';
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Also false for NaN and infinity, so a value that passes can go on into sums and angles without
// further checks.
bool InRange(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kGerberLengthLimit;
}

// The characters from `from` on that pass `take`; blanks skipped when asked.
// The values after the first "A" and the first "B" of an image parameter,
// times unit; a letter that is absent or last leaves its value.
void ReadAB(const std::string& s, double unit, double* a, double* b)
{
    int p = Gerber2GCode::FindAfter(s, 'A', 0);
    if (p >= 0)
        *a = Gerber2GCode::ReadDouble(s, p) * unit;
    p = Gerber2GCode::FindAfter(s, 'B', 0);
    if (p >= 0)
        *b = Gerber2GCode::ReadDouble(s, p) * unit;
}

// A negative `from`, as FindAfter gives for a missing letter, collects nothing. `next` receives
// the index of the first character not taken, or the text size, which lets callers go on from
// there. With blanks skipped, "1 2" reads as "12".
std::string Collect(const std::string& text, int from, bool (*take)(char), bool skipBlanks, int* next)
{
    std::string out;
    int p = from < 0 ? (int) text.size() : from;
    for (; p < (int) text.size(); ++p) {
        const char c = text[(size_t) p];
        if (take(c))
            out += c;
        else if (!(skipBlanks && (c == ' ' || c == '\t')))
            break;
    }
    if (next != nullptr)
        *next = p;
    return out;
}

bool IsIntChar(char c)
{
    return IsDigit(c) || c == '+' || c == '-';
}

bool IsNumberChar(char c)
{
    return IsIntChar(c) || c == '.';
}

// A number of an aperture or step-and-repeat statement at `from`: at least
// one digit, a plain decimal, finite, followed by the end, "*", "%", a blank
// or one of the letters `then`. False for anything else ("nan", "1e5", an
// empty field).
bool ReadStrictNumber(const std::string& s, int from, double* value, int* next, const char* then = "X")
{
    int end = from;
    const std::string t = Collect(s, from, IsNumberChar, true, &end);
    // Set before any check can fail, so the caller's position moves on even when the number is
    // refused.
    if (next != nullptr)
        *next = end;
    bool digit = false;
    for (char c : t)
        digit = digit || IsDigit(c);
    double v = 0;
    if (!digit || !StrToDoubleChecked(t.c_str(), &v) || !std::isfinite(v))
        return false;
    if (end < (int) s.size()) {
        const char c = s[(size_t) end];
        // strchr also finds the terminating zero of `then`, so a zero byte has to be refused
        // before the call.
        if (c != '*' && c != '%' && !IsBlank(c) && (c == 0 || std::strchr(then, c) == nullptr))
            return false;
    }
    *value = v;
    return true;
}

// The bytes of the first `count` characters of UTF-8 text (a character is a
// lead byte and the continuation bytes after it).
size_t Utf8Prefix(const std::string& s, int count)
{
    // Example: for a two-byte letter followed by "B", a count of 2 gives 3 bytes. Cutting at 2
    // bytes would drop the "B", and cutting at 1 would split the letter.
    size_t k = 0;
    for (int n = 0; n < count && k < s.size(); ++n) {
        ++k;
        while (k < s.size() && ((unsigned char) s[k] & 0xC0) == 0x80)
            ++k;
    }
    return k;
}
// Cuts a file's text into statements: at "*", and "%" blocks that open
// where a statement begins, whatever the line breaks.
class StatementCutter
{
public:
    StatementCutter(const char* text, size_t size) : text(text), size(size) {}

    // The next ended statement (Statement, Line, Offset); false at the end of
    // the text, where Statement holds what was left unended.
    bool Next()
    {
        statement.clear();
        inBlock = false;
        blankSoFar = true;
        while (at < size) {
            const char c = text[at++];
            if (c == '\n')
                ++line;
            // Line breaks and zero bytes never enter a statement, so one that is broken over two
            // lines is joined without a gap. The line count has already been raised by then.
            if (c == '\n' || c == '\r' || c == '\0')
                continue;
            if (!IsBlank(c))
                textLine = line;
            // A "%" opens a block only where nothing but blanks came before. Assigning rather than
            // appending drops those blanks, so a block's text starts with "%", which Parse relies
            // on. The `continue` keeps this opening sign from being taken as the closing one just
            // below.
            if (!inBlock && c == '%' && blankSoFar) {
                inBlock = true;
                statement.assign(1, '%');
                continue;
            }
            statement += c;
            blankSoFar = blankSoFar && IsBlank(c);
            // Inside a block "*" is ordinary text, which keeps a macro with many "*" parts
            // together as one statement. The terminator stays in the statement.
            if (inBlock ? c == '%' : c == '*')
                return true;
        }
        return false;
    }

    const std::string& Statement() const { return statement; }
    // The last line that holds text so far (1-based; 1 before any).
    int Line() const { return textLine; }
    // Where the text after the statement starts.
    size_t Offset() const { return at; }
    // At the end: a "%" block is still open, or what is left is blank.
    bool InBlock() const { return inBlock; }
    // Opening a block does not clear this, so an open block that holds nothing yet still counts as
    // blank. Callers that want to know whether text is left must ask InBlock as well.
    bool RestBlank() const { return blankSoFar; }

private:
    const char* text;
    size_t size;
    size_t at = 0;
    std::string statement;
    bool inBlock = false;
    bool blankSoFar = true;
    int line = 1;
    int textLine = 1;
};

// Whether a statement as HandleStatement takes it ends the file: M02, or
// M00, its older form ("MO" and "MI" are statements of their own).
bool IsEndCode(const std::string& s)
{
    if (s.empty() || s[0] != 'M' || StartsWith(s, "MO") || StartsWith(s, "MI"))
        return false;
    // FindAfter gives -1 for a lone "M", which is mapped to -1 so that it does not pass for M00.
    const int at = Gerber2GCode::FindAfter(s, 'M', 0);
    const int m = at < 0 ? -1 : Gerber2GCode::ReadInt(s, at);
    return m == 2 || m == 0;
}

// Where the statements of a text end: the offset after its first end code,
// with that statement's line; npos when it has none.
size_t EndOfStatements(const char* text, size_t size, int* line)
{
    StatementCutter cut(text, size);
    while (cut.Next()) {
        const std::string& st = cut.Statement();
        // Trimmed the way Parse trims before it calls HandleStatement. If one of the two changes,
        // the other must follow, or the text is cut at a different place from where the parser
        // sees the end.
        const std::string piece = st[0] == '%' ? Trim(Trim(st, IsBlank), IsPercent) : st.substr(0, st.find('*'));
        if (IsEndCode(Trim(Trim(piece, IsBlank), IsPercent))) {
            *line = cut.Line();
            return cut.Offset();
        }
    }
    return std::string::npos;
}

// A zero byte is not blank here, so zero padding after the end code is counted in trailingBytes,
// while closing line breaks are not.
bool AllBlank(const char* text, size_t size)
{
    for (size_t k = 0; k < size; ++k)
        if (!IsBlank(text[k]))
            return false;
    return true;
}
} // namespace

// An object without points gives 0, which Draw reads as "already there". That is why Draw gives a
// new path its start point before it asks.
double GerberObject::DistanceToLast(double px, double py) const
{
    if (points.empty())
        return 0;
    return std::hypot(px - points.back().x, py - points.back().y);
}

const Vector3* GerberObject::GetPoint(int index) const
{
    if (index < 0 || index >= GetPointCount())
        return nullptr;
    return &points[(size_t) index];
}

Gerber2GCode::Gerber2GCode()
{
    Reset();
}

Gerber2GCode::~Gerber2GCode() = default;

// Sets the modal state a file starts with: linear interpolation, inches, absolute coordinates, 2
// integer and 3 decimal digits, dark polarity and no aperture. It leaves the object, aperture and
// macro lists and the stored error alone; the lists are emptied by ClearLists.
void Gerber2GCode::Reset()
{
    // 0 is linear, 1 clockwise and 2 counterclockwise, as set by G01, G02 and G03. DataBlock and
    // Draw compare against these numbers.
    interpolation = 0;
    regionMode = false;
    metric = 0;
    multiQuadrant = 0;
    incremental = 0;
    trailingZeros = 0;
    xIntDigits = 2;
    xDecDigits = 3;
    yIntDigits = 2;
    yDecDigits = 3;
    polarityDark = 1;
    imageRotation = 0;
    mirrorA = mirrorB = false;
    offsetA = offsetB = 0;
    scaleA = scaleB = 1.0;
    dCode = lastDCode = 0;
    endSeen = false;
    x = y = i = j = 0;
    prevX = prevY = 0;
    currentAperture = nullptr;
    currentPath = nullptr;
    repeatStart = 0;
    repeatX = repeatY = 1;
    repeatI = repeatJ = 0;
}

// The current pointers refer into the lists, so they are cleared first. The objects go before the
// apertures because each flash and track was given a pointer to an aperture that the aperture list
// owns.
void Gerber2GCode::ClearLists()
{
    currentAperture = nullptr;
    currentPath = nullptr;
    while (!objects.empty())
        objects.pop_back();
    totalPoints = 0;
    apertures.clear();
    macros.clear();
}

void Gerber2GCode::Comment(const char* text, int lineNumber)
{
    static const char kError[] = ";ERROR: ";
    // The ";ERROR: " prefix has an effect: it decides whether a message is stored as the import's
    // error. Only the first is stored, so when ParseAperture reports a precise cause and
    // HandleAfterG adds ";ERROR: AD" after it, the precise one remains. `sizeof` counts the
    // closing zero, hence the - 1.
    if (error.empty() && std::strncmp(text, kError, sizeof kError - 1) == 0) {
        error = text + sizeof kError - 1;
        errorLine = lineNumber;
    }
    Printf("%s; line:%d", text, lineNumber);
    FlushLine();
}

void Gerber2GCode::LogError(const juce::String& path) const
{
    if (error.empty())
        return;
    std::string message = "Gerber import of " + path.toStdString() + ": ";
    // A line of 0 or less means that no line is known, and the message then leaves it out.
    if (errorLine > 0)
        message += "line " + std::to_string(errorLine) + ": ";
    ImportFrame::LogLine(message + error);
}

bool Gerber2GCode::ReadFileBytes(const juce::String& path, FileBytes& bytes, std::string* why)
{
    if (why != nullptr)
        why->clear();
    // An empty or relative path fails with `why` left empty, so a caller cannot count on a reason
    // being given.
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return false;
    return ReadInputFile(path.toRawUTF8(), bytes, why);
}

bool Gerber2GCode::ParseFileBytes(const char* bytes, size_t size, const std::function<bool(size_t, size_t)>& step)
{
    trailingBytes = 0;
    endLine = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // Only a byte order mark selects UTF-16. Its two-byte units hold zero bytes for plain ASCII
    // letters, so this text must be decoded before the search for the end code, and the zero byte
    // test of the other branch cannot be applied to it.
    const bool utf16 = size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
    std::string text;
    if (utf16) {
        text = TextFromFileBytes(bytes, size).toStdString();
        const size_t end = EndOfStatements(text.data(), text.size(), &endLine);
        if (end != std::string::npos && !AllBlank(text.data() + end, text.size() - end)) {
            // Counted as the file holds them: two bytes a UTF-16 unit.
            trailingBytes = juce::CharPointer_UTF16::getBytesRequiredFor(juce::CharPointer_UTF8(text.c_str() + end));
            text.resize(end);
        }
    } else {
        // The bytes after the end code are no statements of the file (some
        // writers pad a file with zero bytes). Before it, a Gerber file is
        // text; a zero byte means UTF-16 without its mark or no text at all,
        // which would read as statements of nothing.
        const void* zero = size > 0 ? std::memchr(bytes, 0, size) : nullptr;
        // The search stops at the first zero byte. An end code before it makes the zero part of
        // the trailing bytes; with no end code before it the file is refused.
        const size_t textSize = zero != nullptr ? (size_t) (static_cast<const char*>(zero) - bytes) : size;
        // Statements are cut at ASCII characters only, which every decoding
        // keeps: the end found in the bytes (after a UTF-8 mark, which the
        // decoding drops) is the end of their text.
        const size_t mark = size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
        size_t end = textSize >= mark ? EndOfStatements(bytes + mark, textSize - mark, &endLine) : std::string::npos;
        // The end was counted from after the mark, while trailingBytes and the decoding below
        // count from the start of the file.
        if (end != std::string::npos)
            end += mark;
        if (end == std::string::npos && zero != nullptr) {
            const size_t line = ImportFrame::ZeroByteLine(bytes, size);
            Comment(";ERROR: Zero byte, not a text file", (int) std::min<size_t>(line, INT_MAX));
            return false;
        }
        // With no end code, or only blanks after it, the whole file is parsed and trailingBytes
        // comes out as 0.
        if (end == std::string::npos || AllBlank(bytes + end, size - end))
            end = size;
        trailingBytes = size - end;
        text = TextFromFileBytes(bytes, end).toStdString();
    }
    if (!ParseText(text.data(), text.size(), step))
        return false;
    // A file with no text at all passes and yields no objects. Once there is text, an end code
    // must have been handled, otherwise the file may have been cut short.
    if (lastTextLine > 0 && !endSeen) {
        Comment(";ERROR: M02 missing", lastTextLine);
        return false;
    }
    return true;
}

// Gives the index just after the first `c`, or -1 when the letter is absent or is the last
// character, so a result of 0 or more can be indexed. Example: in "X15Y", 'X' gives 1 and 'Y'
// gives -1.
int Gerber2GCode::FindAfter(const std::string& text, char c, int from)
{
    if (from < 0)
        from = 0;
    const size_t p = text.find(c, (size_t) from);
    if (p == std::string::npos || p + 1 >= text.size())
        return -1;
    return (int) p + 1;
}

// Text without digits reads as 0. strtoll stops at its own limits on overflow and the result is
// then clamped to int, so "99999999999" gives INT_MAX instead of wrapping round to some valid
// code.
int Gerber2GCode::ReadInt(const std::string& text, int from, int* next)
{
    const std::string s = Collect(text, from, IsIntChar, false, next);
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int) v;
}

double Gerber2GCode::ReadDouble(const std::string& text, int from, int* next)
{
    const std::string s = Collect(text, from, IsNumberChar, true, next);
    return StrToDouble(s.c_str(), nullptr);
}

// With a width, zeros are added on the right until there are that many digits, which restores
// omitted trailing zeros. Example with a width of 5: "15" becomes "15000", and "-15" becomes
// "-15000" because the sign is not counted. A width of 0 adds nothing.
double Gerber2GCode::ReadCoordinate(const std::string& text, int from, int width, int* next)
{
    std::string s = Collect(text, from, IsNumberChar, true, next);
    if (width > 0) {
        int digits = 0;
        for (char c : s)
            digits += IsDigit(c) ? 1 : 0;
        for (; digits < width; ++digits)
            s += '0';
    }
    return StrToDouble(s.c_str(), nullptr);
}

void Gerber2GCode::ReportProgress(double fraction)
{
    if (progress != nullptr && !progress->Step(fraction))
        stopped = true;
}

bool Gerber2GCode::ParseText(const char* text, size_t size, const std::function<bool(size_t, size_t)>& step)
{
    StatementCutter cut(text, size);
    lastTextLine = 0;
    while (cut.Next()) {
        lastTextLine = cut.Line();
        // `step` gets the offset of the statement's last character and the text size. It is asked
        // before the statement is handled, and when it returns false the parse stops without an
        // error being stored.
        if (step && !step(cut.Offset() - 1, size))
            return false;
        if (!Parse(cut.Statement(), cut.Line()))
            return false;
    }
    // Both tests are needed, since a lone "%" opens a block whose rest still counts as blank.
    if (!cut.RestBlank() || cut.InBlock())
        lastTextLine = cut.Line();
    if (cut.InBlock()) {
        Comment(";ERROR: %", cut.Line());
        return false;
    }
    // Text after the last "*" is handled as a statement even though it was never ended. Its
    // failure fails the parse like any other.
    if (!cut.RestBlank() && !Parse(cut.Statement(), cut.Line()))
        return false;
    // Covers a text that ends inside a step-and-repeat block. After an end code this does nothing,
    // because the first call has set the counts back to 1.
    return CloseStepRepeat(cut.Line());
}

bool Gerber2GCode::Parse(const std::string& text, int lineNumber)
{
    if (!text.empty() && text[0] == '%')
        return HandleStatement(Trim(Trim(text, IsBlank), IsPercent), lineNumber);
    size_t start = 0;
    // `<=` lets the loop reach the empty piece after a closing "*", which is then skipped. substr
    // accepts a start equal to the size.
    while (start <= text.size()) {
        size_t end = text.find('*', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty() || piece == "%")
            continue;
        if (!HandleStatement(Trim(Trim(piece, IsBlank), IsPercent), lineNumber))
            return false;
    }
    return true;
}

bool Gerber2GCode::HandleStatement(const std::string& s, int lineNumber)
{
    if (s.empty() || StartsWith(s, "G04"))
        return true;
    if (s[0] == 'G') {
        int next = 0;
        const int at = FindAfter(s, 'G', 0);
        // A lone "G" leaves g at 0, which falls into the default case and is an error.
        const int g = at < 0 ? 0 : ReadInt(s, at, &next);
        switch (g) {
        case 1: interpolation = 0; break;
        case 2: interpolation = 1; break;
        case 3: interpolation = 2; break;
        case 4:
        case 54:
        case 55: break;
        case 36: regionMode = true; break;
        case 37: regionMode = false; break;
        case 70: metric = 0; break;
        case 71: metric = 1; break;
        case 74: multiQuadrant = 0; break;
        case 75: multiQuadrant = 1; break;
        case 90: incremental = 0; break;
        case 91: incremental = 1; break;
        default:
            Comment(";ERROR: G", lineNumber);
            return false;
        }
        // A G code may stand before data in the same statement: "G01X100D01" sets the
        // interpolation, and "X100D01" then goes on to HandleAfterG. The mode has to be set first
        // because DataBlock uses it.
        const std::string rest = Trim(s.substr((size_t) next), IsBlank);
        return rest.empty() || HandleAfterG(rest, lineNumber);
    }
    return HandleAfterG(s, lineNumber);
}

bool Gerber2GCode::HandleAfterG(const std::string& s, int lineNumber)
{
    if (s[0] == 'D' || s[0] == 'X' || s[0] == 'Y')
        return DataBlock(s, lineNumber);
    // Any statement here that is not data ends the path being drawn, so the next D01 starts a new
    // object. This is needed for LP, for example: Draw copies the polarity into a path only when
    // it creates it.
    currentPath = nullptr;
    // Example: in "FSLAX24Y24", L and A set the zero and coordinate modes, X moves to stage 1, "2"
    // is stored as X integer digits, and "4" as X decimal digits. The stage then returns to 0,
    // where further characters are ignored until the next X or Y.
    if (StartsWith(s, "FS")) {
        int* expected = nullptr;
        int stage = 0;   // 1 X integer, 2 X decimal, 3 Y integer, 4 Y decimal
        for (size_t p = 2; p < s.size(); ++p) {
            const char c = s[p];
            // strchr also matches the terminating zero, so a zero character is excluded
            // separately.
            if (std::strchr("AILTNGDM", c) != nullptr && c != 0) {
                if (c == 'A')
                    incremental = 0;
                else if (c == 'I')
                    incremental = 1;
                else if (c == 'L')
                    trailingZeros = 0;
                else if (c == 'T')
                    trailingZeros = 1;
                stage = 0;
            } else if (c == 'X') {
                stage = 1;
            } else if (c == 'Y') {
                stage = 3;
            } else if (stage != 0) {
                expected = stage == 1 ? &xIntDigits : stage == 2 ? &xDecDigits : stage == 3 ? &yIntDigits : &yDecDigits;
                *expected = IsDigit(c) ? c - '0' : 0;
                stage = stage == 1 ? 2 : stage == 3 ? 4 : 0;
            }
        }
        return true;
    }
    if (StartsWith(s, "MO")) {
        if (StartsWith(s, "MOIN"))
            metric = 0;
        else if (StartsWith(s, "MOMM"))
            metric = 1;
        else {
            Comment(";ERROR: MO", lineNumber);
            return false;
        }
        return true;
    }
    if (StartsWith(s, "AD")) {
        if (!ParseAperture(s, lineNumber)) {
            Comment(";ERROR: AD", lineNumber);
            return false;
        }
        return true;
    }
    if (StartsWith(s, "AM")) {
        ParseMacro(s);
        return true;
    }
    if (StartsWith(s, "SR"))
        return StepAndRepeat(s, lineNumber);
    if (StartsWith(s, "LP")) {
        if (StartsWith(s, "LPD"))
            polarityDark = 1;
        else if (StartsWith(s, "LPC"))
            polarityDark = 0;
        else {
            Comment(";ERROR: LP", lineNumber);
            return false;
        }
        return true;
    }
    // The deprecated image codes from here on are reported when they ask for something other than
    // the default, but return true, so the import goes on. Only an IP that is neither POS nor NEG
    // is an error among them.
    if (StartsWith(s, "AS")) {
        if (!StartsWith(s, "ASAXBY"))
            Comment(";Unsupported & deprecated code AS", lineNumber);
        return true;
    }
    if (StartsWith(s, "IN"))
        return true;
    if (StartsWith(s, "IP")) {
        if (StartsWith(s, "IPNEG"))
            Comment(";Unsupported & deprecated code IP", lineNumber);
        else if (!StartsWith(s, "IPPOS")) {
            Comment(";ERROR: IP", lineNumber);
            return false;
        }
        return true;
    }
    if (StartsWith(s, "IR")) {
        imageRotation = ReadDouble(s, 2);
        if (imageRotation != 0)
            Comment(";Unsupported & deprecated code IR", lineNumber);
        return true;
    }
    if (StartsWith(s, "MI")) {
        int p = FindAfter(s, 'A', 0);
        if (p >= 0)
            mirrorA = ReadInt(s, p) == 1;
        p = FindAfter(s, 'B', 0);
        if (p >= 0)
            mirrorB = ReadInt(s, p) == 1;
        if (mirrorA || mirrorB)
            Comment(";Unsupported & deprecated code MI", lineNumber);
        return true;
    }
    if (StartsWith(s, "OF")) {
        ReadAB(s, metric == 0 ? kGerberInchCoordinate : 1.0, &offsetA, &offsetB);
        if (offsetA != 0 || offsetB != 0)
            Comment(";Unsupported & deprecated code OF", lineNumber);
        return true;
    }
    if (StartsWith(s, "SF")) {
        ReadAB(s, 1.0, &scaleA, &scaleB);
        if (scaleA != 1 || scaleB != 1) {
            Printf(";Unsupported & deprecated code SF");
            FlushLine();
        }
        return true;
    }
    if (StartsWith(s, "LN"))
        return true;
    if (StartsWith(s, "IJ")) {
        if (!StartsWith(s, "IJ*") && !StartsWith(s, "IJALBL"))
            Comment(";Unsupported & deprecated code IJ", lineNumber);
        return true;
    }
    for (const char* code : {"IO", "PF", "KO", "RO"}) {
        if (StartsWith(s, code)) {
            Printf(";Unsupported & deprecated code %s", code);
            FlushLine();
            return true;
        }
    }
    if (s[0] == 'M') {
        // M02 ends the file; M00 (program stop) is its older form.
        if (IsEndCode(s)) {
            endSeen = true;
            // The end code also closes an open step-and-repeat block, so its copies are made
            // before the import ends.
            return CloseStepRepeat(lineNumber);
        }
        return true;
    }
    // Cut by characters, not bytes, so the message does not end in half a UTF-8 character.
    Printf(";Unsupported & deprecated code %s; line:%d", s.substr(0, Utf8Prefix(s, 2)).c_str(), lineNumber);
    FlushLine();
    return true;
}

bool Gerber2GCode::StepAndRepeat(const std::string& s, int lineNumber)
{
    // The previous block is copied first, since its counts and steps are overwritten below. Blocks
    // therefore follow one another and do not nest.
    if (!CloseStepRepeat(lineNumber))
        return false;
    // SRX<count>Y<count>I<step>J<step>; counts of 1 (or none given) end the
    // repetition.
    double counts[2] = {1, 1}, steps[2] = {0, 0};
    const char letters[4] = {'X', 'Y', 'I', 'J'};
    for (int k = 0; k < 4; ++k) {
        // The search starts after "SR". A letter that is missing keeps its default, a count of 1
        // or a step of 0.
        const size_t at = s.find(letters[k], 2);
        if (at == std::string::npos)
            continue;
        double v = 0;
        const bool read = ReadStrictNumber(s, (int) at + 1, &v, nullptr, "XYIJ");
        // Counts must be whole numbers from 1 to INT_MAX, which makes the casts to int below
        // exact. Steps may be negative or have decimals.
        if (!read || (k < 2 && (v < 1 || v != std::floor(v) || v > INT_MAX))) {
            Comment(";ERROR: SR", lineNumber);
            return false;
        }
        if (k < 2)
            counts[k] = v;
        else
            steps[k - 2] = v * (metric == 0 ? kGerberInchCoordinate : 1.0);
    }
    // Checks the shift of the farthest copy. Example: a count of 3 with a step of 5 shifts the
    // last copy by 10.
    if (!InRange(steps[0] * (counts[0] - 1)) || !InRange(steps[1] * (counts[1] - 1))) {
        Comment(";ERROR: Value out of range", lineNumber);
        return false;
    }
    // The block starts at the next object to be added. CloseStepRepeat later copies everything
    // from this index on.
    repeatStart = objects.size();
    repeatX = (int) counts[0];
    repeatY = (int) counts[1];
    repeatI = steps[0];
    repeatJ = steps[1];
    return true;
}

bool Gerber2GCode::CloseStepRepeat(int lineNumber)
{
    const size_t end = objects.size();
    // Keeps the start inside the list when the list is now shorter than it was when the index was
    // taken.
    const size_t start = std::min(repeatStart, end);
    // The original is one of the X times Y places, hence the - 1. The product is formed in long
    // long because two int counts can overflow an int.
    const long long copies = (long long) repeatX * repeatY - 1;
    repeatStart = 0;
    const int nx = repeatX;
    // The counts are reset before any return, so a second call cannot copy the same block again.
    // `nx` keeps the column count for the loop below.
    repeatX = repeatY = 1;
    if (copies < 1 || start == end)
        return true;
    // The block's last path must not be extended once it has been copied, so the next D01 starts a
    // new object.
    currentPath = nullptr;
    size_t blockPoints = 0;
    for (size_t k = start; k < end; ++k)
        blockPoints += objects[k]->points.size();
    const size_t room = kGerberMaxPoints - std::min(totalPoints, kGerberMaxPoints);
    // Dividing the room by the block size avoids a product that could overflow. Example: with room
    // for 100 points and a block of 30, 3 copies fit and 4 are refused. This is tested before
    // memory is reserved.
    if (blockPoints > 0 && (unsigned long long) copies > room / blockPoints) {
        Comment(";ERROR: Value out of range", lineNumber);
        return false;
    }
    objects.reserve(end + (size_t) copies * (end - start));
    for (long long c = 1; c <= copies; ++c) {
        // Copy c goes to column c % nx and row c / nx, filling one row along X before the next.
        // Example: for 3 by 2 places, c = 4 gives column 1 and row 1, a shift of repeatI and
        // repeatJ. c starts at 1 because place 0 holds the original.
        const double dx = (double) (c % nx) * repeatI, dy = (double) (c / nx) * repeatJ;
        for (size_t k = start; k < end; ++k) {
            auto copy = std::make_unique<GerberObject>(*objects[k]);
            for (Vector3& p : copy->points) {
                p.x += dx;
                p.y += dy;
            }
            objects.push_back(std::move(copy));
        }
    }
    totalPoints += (size_t) copies * blockPoints;
    return true;
}

bool Gerber2GCode::ReadAxis(const std::string& s, char letter, bool xDigits, bool relative, double previous,
                            double* value, int lineNumber)
{
    const int p = FindAfter(s, letter, 0);
    // An absent letter is no error and leaves `value` as it was, which is how DataBlock keeps the
    // previous X or Y. `value` is also left alone on every failure.
    if (p < 0)
        return true;
    const int intDigits = xDigits ? xIntDigits : yIntDigits;
    const int decDigits = xDigits ? xDecDigits : yDecDigits;
    int digitAt = p;
    // A value needs a digit: "Xnan" or "X" alone would read as 0.
    while (digitAt < (int) s.size() && !IsDigit(s[(size_t) digitAt]) &&
           (IsNumberChar(s[(size_t) digitAt]) || s[(size_t) digitAt] == ' ' || s[(size_t) digitAt] == '\t'))
        ++digitAt;
    if (digitAt >= (int) s.size() || !IsDigit(s[(size_t) digitAt])) {
        Comment(";ERROR: Number", lineNumber);
        return false;
    }
    // Coordinates are written without a decimal point, so the digits are scaled by the format.
    // Example with 2 integer and 3 decimal digits: "15" is 0.015 when leading zeros are omitted,
    // but with trailing zeros omitted it is padded to "15000" and gives 15. The inch factor comes
    // next, and the previous position is added last because it is already scaled.
    double v = ReadCoordinate(s, p, trailingZeros == 1 ? intDigits + decDigits : 0) / std::pow(10.0, decDigits);
    if (metric == 0)
        v *= kGerberInchCoordinate;
    if (relative)
        v += previous;
    if (!InRange(v)) {
        Comment(";ERROR: Value out of range", lineNumber);
        return false;
    }
    *value = v;
    return true;
}

bool Gerber2GCode::DataBlock(const std::string& s, int lineNumber)
{
    dCode = lastDCode;
    x = prevX;
    y = prevY;
    i = j = 0;
    if (!ReadAxis(s, 'X', true, incremental == 1, prevX, &x, lineNumber) ||
        !ReadAxis(s, 'Y', false, incremental == 1, prevY, &y, lineNumber))
        return false;
    if (interpolation == 1 || interpolation == 2) {
        if (!ReadAxis(s, 'I', true, false, 0, &i, lineNumber) || !ReadAxis(s, 'J', false, false, 0, &j, lineNumber))
            return false;
        if (multiQuadrant == 0) {
            const bool right = x >= prevX, up = y >= prevY;
            bool negI = false, negJ = false;
            if (interpolation == 1) {
                if (right && !up)
                    negI = negJ = true;
                else if (right)
                    negJ = true;
                else if (!up)
                    negI = true;
            } else {
                if (!right && up)
                    negI = negJ = true;
                else if (!right)
                    negJ = true;
                else if (up)
                    negI = true;
            }
            if (negI)
                i = -i;
            if (negJ)
                j = -j;
        }
    }
    const int p = FindAfter(s, 'D', 0);
    if (p >= 0)
        dCode = ReadInt(s, p);
    // A region outline needs no aperture, and a track that is being continued took its aperture
    // when it was created.
    if ((dCode == 3 || (dCode == 1 && !regionMode && currentPath == nullptr)) && currentAperture == nullptr) {
        // A flash or track needs the shape it is made with.
        Comment(";ERROR: Aperture", lineNumber);
        return false;
    }
    if (dCode == 1) {
        if (!Draw(lineNumber))
            return false;
    } else if (dCode == 2) {
        // A move only ends the path. The new position, stored at the end of this method, becomes
        // the start of the next one.
        currentPath = nullptr;
    } else if (dCode == 3) {
        currentPath = nullptr;
        auto flash = std::make_unique<GerberObject>();
        flash->type = GerberObject::kFlash;
        flash->aperture = currentAperture;
        flash->clear = polarityDark == 0;
        flash->AddPoint(x, y);
        ++totalPoints;
        objects.push_back(std::move(flash));
    } else if (dCode >= 4) {
        currentPath = nullptr;
        // A code that no aperture has leaves the pointer null, which is no error until a flash or
        // a new track needs it. If a code was defined twice, the first definition is found.
        currentAperture = nullptr;
        for (const auto& a : apertures) {
            if (a->dCode == dCode) {
                currentAperture = a.get();
                break;
            }
        }
    }
    lastDCode = dCode;
    // Stored only after the operation, because Draw needs prevX and prevY as the start of the
    // segment.
    prevX = x;
    prevY = y;
    return true;
}

bool Gerber2GCode::Draw(int lineNumber)
{
    if (currentPath == nullptr) {
        auto path = std::make_unique<GerberObject>();
        path->type = regionMode ? GerberObject::kRegion : GerberObject::kTrack;
        path->aperture = currentAperture;
        path->clear = polarityDark == 0;
        // The path begins at the previous position, and the end of the segment is added below.
        path->AddPoint(prevX, prevY);
        ++totalPoints;
        // A plain pointer to an object the list owns. It stays valid when the list grows, since
        // the objects are held by unique_ptr and do not move.
        currentPath = path.get();
        objects.push_back(std::move(path));
    }
    GerberObject& path = *currentPath;
    if (interpolation == 0) {
        // A segment of no length adds nothing, but the path made above with its single start point
        // remains.
        if (path.DistanceToLast(x, y) != 0) {
            if (++totalPoints > kGerberMaxPoints) {
                Comment(";ERROR: Value out of range", lineNumber);
                return false;
            }
            path.AddPoint(x, y);
        }
        return true;
    }
    // In single quadrant mode an arc back to its start is empty. In multi quadrant mode it goes on
    // and becomes a full circle.
    if (multiQuadrant == 0 && x == prevX && y == prevY)
        return true;
    const double r = std::sqrt(i * i + j * j);
    const double cx = prevX + i, cy = prevY + j;
    double a0 = AngleOf(prevX - cx, prevY - cy);
    double a1 = AngleOf(x - cx, y - cy);
    double sweep;
    const bool clockwise = interpolation == 1;
    // One angle is raised by a full turn where needed so that the sweep is positive in the drawing
    // direction. Example: clockwise from 10 to 350 degrees, the start becomes 370 and the sweep
    // 20. Equal angles give a whole turn.
    if (clockwise) {
        if (a0 <= a1)
            a0 += kTwoPi;
        sweep = a0 - a1;
    } else {
        if (a0 >= a1)
            a1 += kTwoPi;
        sweep = a1 - a0;
    }
    double n = std::ceil(sweep / kArcStep);
    const double t = gSettings.curveTolerance;
    if (t > 0) {
        // The tolerance raises the count when steps of 10 degrees are too coarse. Example: radius
        // 10 and tolerance 0.1 give acos(0.99), about 0.1415 rad, so a quarter turn takes 11
        // steps. With a radius of 0 acos yields NaN, the comparison below is false, and the coarse
        // count stands.
        const double m = std::round(std::fabs(sweep) / std::acos(1 - t / r));
        if (m > n)
            n = m;
    }
    // Written as a negation so that NaN is caught as well.
    if (!(n >= 1))
        n = 1;
    // Tested while n is still a double, since a very small angle per step can make it larger than
    // an int can hold.
    if (n > kGerberMaxSteps || totalPoints + (size_t) n > kGerberMaxPoints) {
        Comment(";ERROR: Value out of range", lineNumber);
        return false;
    }
    const int steps = (int) n;
    totalPoints += (size_t) steps;
    // The inner points divide the sweep into steps - 1 equal parts, and the end is added as given
    // rather than computed, so the path meets the file's own coordinates. Example: 10 steps make 8
    // inner points and the end, 9 chords.
    for (int k = 1; k <= steps - 2; ++k) {
        const double a = clockwise ? a0 - k * sweep / (steps - 1) : a0 + k * sweep / (steps - 1);
        path.AddPoint(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    path.AddPoint(x, y);
    return true;
}

bool Gerber2GCode::ParseAperture(const std::string& s, int lineNumber)
{
    // Example: "ADD10C,0.5*" has its second D at index 2, then code 10, and the name "C" up to the
    // comma.
    if (s.size() <= 4 || s[2] != 'D')
        return false;
    int next = 3;
    const int code = ReadInt(s, 3, &next);
    const size_t sep = s.find_first_of(",*%", (size_t) next);
    if (sep == std::string::npos)
        return false;
    const std::string name = s.substr((size_t) next, sep - (size_t) next);
    if (name == "C" || name == "R" || name == "O" || name == "P") {
        if (s[sep] != ',')
            return false;
        const double unit = metric == 0 ? kInch : 1.0;
        int pos = (int) sep + 1;
        // Parameter k: the first after the comma, each further after the next
        // "X". read answers whether it was there; one that is there but does
        // not read as a number fails the definition (bad).
        int index = 0;
        bool bad = false;
        auto read = [&](double* value, bool length) {
            if (bad)
                return false;
            if (index > 0) {
                // The search for the next "X" goes on from where the last number ended. Because
                // the calls are chained with &&, a missing parameter also stops the ones after it,
                // as they depend on their position.
                const int at = FindAfter(s, 'X', pos);
                if (at < 0)
                    return false;
                pos = at;
            }
            ++index;
            double v = 0;
            if (!ReadStrictNumber(s, pos, &v, &pos)) {
                bad = true;
                return false;
            }
            *value = v * (length ? unit : 1.0);
            return true;
        };
        std::unique_ptr<GerberAperture> made;
        GerberAperture* ap = nullptr;
        bool ok = true;
        int vertices = 0;
        double rotation = 0;
        if (name == "C") {
            auto c = std::make_unique<GerberApertureCircle>();
            read(&c->diameter, true) && read(&c->holeX, true) && read(&c->holeY, true);
            made = std::move(c);
        } else if (name == "R") {
            auto r = std::make_unique<GerberApertureRectangle>();
            read(&r->sizeX, true);
            // A rectangle with one size is a square: the second read replaces this only when the
            // value is there.
            r->sizeY = r->sizeX;
            read(&r->sizeY, true) && read(&r->holeX, true) && read(&r->holeY, true);
            made = std::move(r);
        } else if (name == "O") {
            auto o = std::make_unique<GerberApertureOval>();
            read(&o->sizeX, true);
            ok = read(&o->sizeY, true);
            ok && read(&o->holeX, true) && read(&o->holeY, true);
            made = std::move(o);
        } else {
            auto p = std::make_unique<GerberAperturePoly>();
            read(&p->diameter, true);
            double count = 0;
            ok = read(&count, false) && count == std::floor(count) && count >= 3 && count <= kGerberMaxSteps;
            if (ok) {
                p->vertices = vertices = (int) count;
            } else if (!bad && count > kGerberMaxSteps) {
                // A whole number that is too large is not stored, since it may not fit an int. One
                // above the limit is enough to fail the range check below, which gives the more
                // precise message.
                p->vertices = vertices = kGerberMaxSteps + 1;
                ok = true;   // refused below as out of range
            }
            ok && read(&p->rotation, false) && read(&p->holeX, true) && read(&p->holeY, true);
            rotation = p->rotation;
            made = std::move(p);
        }
        ok = ok && !bad;
        made->dCode = code;
        ap = made.get();
        apertures.push_back(std::move(made));
        // The aperture is already in the list when a bad one is refused. That has no effect on
        // drawing, since returning false ends the parse.
        if (!ok)
            return false;
        const double largest = ap->GetLargestSize();
        // Apertures are measured here, before use, so sizes that are too large, or circles needing
        // too many steps, end the import at the definition.
        if (!InRange(largest) || !InRange(rotation) || vertices > kGerberMaxSteps ||
            GerberCircleCount(largest / 2) > kGerberMaxSteps) {
            Comment(";ERROR: Value out of range", lineNumber);
            return false;
        }
        return true;
    }
    const GerberApertureMacro* definition = nullptr;
    for (const auto& m : macros) {
        if (m->name == name) {
            definition = m.get();
            break;
        }
    }
    // The lookup sees only macros parsed so far, so AM has to come before the AD that uses it.
    if (definition == nullptr) {
        Comment(";ERROR: Macro missing", lineNumber);
        return false;
    }
    // Each AD gets its own macro object, evaluated with its own modifiers, while the entry in
    // `macros` keeps the plain body. One definition can so serve several apertures. Example: for
    // "ADD11DONUT,0.5X0.3*" the modifiers are "0.5X0.3".
    auto macro = std::make_unique<GerberApertureMacro>();
    macro->name = definition->name;
    macro->body = definition->body;
    macro->dCode = code;
    std::string modifiers;
    if (sep + 1 < s.size()) {
        modifiers = s.substr(sep + 1);
        modifiers = Trim(modifiers, [](char c) { return c == '*'; });
    }
    if (!EvalMacro(*macro, modifiers, metric == 1)) {
        Comment(";ERROR: Macro definition", lineNumber);
        return false;
    }
    apertures.push_back(std::move(macro));
    return true;
}

void Gerber2GCode::ParseMacro(const std::string& s)
{
    const size_t star = s.find('*', 2);
    // Without a "*" the name has no end, and the statement is passed over without an error.
    if (star == std::string::npos)
        return;
    const std::string name = s.substr(2, star - 2);
    for (const auto& m : macros)
        if (m->name == name)
            return;
    auto macro = std::make_unique<GerberApertureMacro>();
    macro->name = name;
    macro->body = s.substr(star);
    macros.push_back(std::move(macro));
}

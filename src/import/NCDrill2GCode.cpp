/*
 * Turns the text of an NC drill file into a G-code program, or in detect mode only works out its
 * units, zero suppression and digit format. Both modes share the line loop of ConvertText:
 * detection gathers hints and settles them after the last line, while conversion collects holes
 * and slots per tool in millimetres. Emit then hands the tools to an import writer as layers, a
 * hole being a path of one point and a slot one of two. Conversion takes units and format from the
 * members, not from the file, so they must be set or detected first. The thread at the end runs
 * conversions in the background on a copy of its converter.
 */
#include "import/NCDrill2GCode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/SafeFile.h"
#include "core/TextHelpers.h"
#include "import/GCodeImportWriter.h"
#include "import/ImportFrame.h"
#include "import/ImportOptions.h"
#include "interp/LineList.h"
#include "settings/SettingsStruct.h"
#include "core/Report.h"

namespace
{
// Plain ASCII ranges, here and in the next two tests, do not depend on the locale and are well
// defined for negative char values, as the bytes of UTF-8 text can be. The range 9 to 13 runs from
// tab to carriage return.
bool IsSpace(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// No length test is needed: compare sees a shorter s as different from the prefix.
bool BeginsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool Contains(const std::string& s, const char* text)
{
    return s.find(text) != std::string::npos;
}

// The run of digits and points that starts at from.
std::string NumberRun(const std::string& s, size_t from)
{
    size_t end = from;
    while (end < s.size() && (IsDigit(s[end]) || s[end] == '.'))
        ++end;
    // A start beyond the end is pulled back to the size, because substr throws for a position
    // greater than that; the result is then empty.
    return s.substr(from < s.size() ? from : s.size(), end - (from < s.size() ? from : s.size()));
}

// The decimal integer of the digits at the start of text, saturated at
// int64's limit; 0 when there are none.
int64_t LeadingInteger(const std::string& text)
{
    int64_t v = 0;
    for (char c : text) {
        if (!IsDigit(c))
            break;
        // Tested before the multiplication, with room for a last digit of 9, so the sum below
        // cannot overflow. An overlong tool number thus becomes huge and fails the range check in
        // ConvertTool instead of wrapping to a small valid one.
        if (v > (std::numeric_limits<int64_t>::max() - 9) / 10)
            return std::numeric_limits<int64_t>::max();
        v = v * 10 + (c - '0');
    }
    return v;
}

// The decimal number at the start of text (0 when there is none).
double LeadingValue(const std::string& text)
{
    return StrToDouble(text.c_str(), nullptr);
}

// value * 10^exponent, exact for the small exponents of real files.
double Scale10(double value, int64_t exponent)
{
    if (value == 0)
        return 0;
    // Beyond these exponents the power of ten would leave the range of a double, so the result
    // goes straight to zero or to infinity. CoordinateValue reports the infinity as a failure.
    if (exponent < -400 || exponent > 400)
        return exponent < 0 ? value * 0.0 : value * HUGE_VAL;
    return exponent < 0 ? value / std::pow(10.0, (double)-exponent) : value * std::pow(10.0, (double)exponent);
}

// The coordinate text of the first letter in the line: from after it to the
// next letter.
std::string CoordinateText(const std::string& line, char letter, bool* present)
{
    const size_t at = line.find(letter);
    *present = at != std::string::npos;
    if (!*present)
        return {};
    // Any letter ends the text, so "X0125Y03" gives "0125" for X and "03" for Y. A letter with
    // nothing after it gives an empty text with present set, which ReadPoint tells apart from a
    // missing letter.
    size_t end = at + 1;
    while (end < line.size() && !IsLetter(line[end]))
        ++end;
    return line.substr(at + 1, end - at - 1);
}

// The start of a text for a message: at most 40 bytes, whole characters.
std::string Shown(const std::string& text)
{
    size_t length = std::min<size_t>(text.size(), 40);
    // Steps back while the first byte left out is a UTF-8 continuation byte. With a two-byte
    // character at offsets 39 and 40 the cut moves from 40 to 39, and the whole character is
    // dropped.
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

// A coordinate text: a sign at most, then digits with one point at most.
bool IsNumberText(const std::string& text)
{
    size_t p = 0;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        ++p;
    size_t digits = 0, points = 0;
    for (; p < text.size(); ++p) {
        if (IsDigit(text[p]))
            ++digits;
        else if (text[p] == '.' && points == 0)
            ++points;
        else
            return false;
    }
    // At least one digit is required: "12." and ".5" pass, while "", "-" and "." do not. A space
    // inside the text fails it too.
    return digits > 0;
}

// The limit is in millimetres and inclusive, so callers convert inches first. NaN and infinity are
// refused.
bool InLimit(double millimetres)
{
    return std::isfinite(millimetres) && std::fabs(millimetres) <= NCDrill2GCode::kValueLimit;
}

// The lines of a text split at LF, CR LF and CR.
std::vector<std::pair<size_t, size_t>> SplitLines(const char* text, size_t size)
{
    // Each pair is a start offset and a length without the line end. Empty lines stay in the list
    // so that an index plus one is the line number shown in errors. A last line without a line end
    // is included, and a line end at the very end adds no empty line.
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.emplace_back(start, i - start);
            if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < size)
        lines.emplace_back(start, size - start);
    return lines;
}
} // namespace

// What detect mode has learned so far. The Known flags mark what needs no guess any more, and
// SettleFormat fills in the rest from the lengths and zeros seen in the coordinates.
struct NCDrill2GCode::Detect
{
    bool unitsKnown = false;
    bool zerosKnown = false;
    bool formatKnown = false;
    size_t largestLength = 0;
    bool leadingZeroSeen = false;
    bool trailingZeroSeen = false;
};

// Starts as inches with all zeros kept. A format of 0:0 means that none is set; CoordinateValue
// then derives the decimals from the text's length or from the unit.
NCDrill2GCode::NCDrill2GCode()
{
    Metric = false;
    KeepLeadingZeros = true;
    KeepTrailingZeros = true;
    FormatInteger = 0;
    FormatDecimal = 0;
}

// ------------------------------------------------------------ detect mode

void NCDrill2GCode::DetectHeader(const std::string& line, Detect& d)
{
    const size_t format = line.find("FILE_FORMAT=");
    if (format != std::string::npos) {
        const std::string text = line.substr(format + std::strlen("FILE_FORMAT="));
        // "FILE_FORMAT=2:4" gives two integer digits and four decimals. Without a colon, or with
        // nothing before it, the format stays unknown and is worked out at the end.
        const size_t colon = text.find(':');
        if (colon != std::string::npos && colon > 0) {
            const int64_t i = LeadingInteger(text.substr(0, colon));
            const int64_t dec = LeadingInteger(text.substr(colon + 1));
            // Digit counts a coordinate cannot have are no format.
            if (i >= 1 && i <= 9 && dec >= 1 && dec <= 9) {
                FormatInteger = (int32_t)i;
                FormatDecimal = (int32_t)dec;
                d.formatKnown = true;
            }
        }
        return;
    }
    const bool inch = Contains(line, "INCH");
    if (inch || Contains(line, "METRIC")) {
        // INCH wins when a line names both units. The zero flags are only ever cleared here: TZ
        // says that trailing zeros are present and leading ones dropped, LZ the reverse.
        Metric = !inch;
        if (line.find("TZ", 1) != std::string::npos) {
            KeepLeadingZeros = false;
            d.zerosKnown = true;
        }
        if (line.find("LZ", 1) != std::string::npos) {
            KeepTrailingZeros = false;
            d.zerosKnown = true;
        }
        d.unitsKnown = true;
    } else if (BeginsWith(line, "M71") || BeginsWith(line, "M72")) {
        Metric = BeginsWith(line, "M71");
        d.unitsKnown = true;
    }
}

void NCDrill2GCode::DetectTool(const std::string& line, Detect& d)
{
    const std::string toolText = NumberRun(line, 1);
    if (toolText.empty() || LeadingInteger(toolText) == 0)
        return;
    const size_t c = line.find('C', 1);
    if (c == std::string::npos)
        return;
    // How a diameter is written says nothing of the coordinates' format.
    const std::string diameter = NumberRun(line, c + 1);
    // A diameter of about 1 or more is taken as millimetres, since a drill of one inch is
    // improbable: "T1C1.2" settles on metric, while "T1C0.035" leaves the unit open. This is only
    // a guess, and a header line read later still overrides it.
    if (!d.unitsKnown && LeadingValue(diameter) >= 0.999999) {
        Metric = true;
        d.unitsKnown = true;
    }
}

void NCDrill2GCode::DetectCoordinates(const std::string& line, Detect& d)
{
    bool present = false;
    for (char letter : {'X', 'Y'}) {
        const std::string t = CoordinateText(line, letter, &present);
        d.largestLength = std::max(d.largestLength, t.size());
        if (!t.empty() && t.front() == '0')
            d.leadingZeroSeen = true;
        if (!t.empty() && t.back() == '0')
            d.trailingZeroSeen = true;
    }
}

// Runs once after the last line, because the guesses need the longest coordinate of the whole
// file. The order matters: the zeros and the unit are settled first, as the choice of digits below
// depends on both.
void NCDrill2GCode::SettleFormat(const Detect& d)
{
    if (!d.zerosKnown) {
        KeepLeadingZeros = d.leadingZeroSeen;
        KeepTrailingZeros = d.trailingZeroSeen;
    }
    const int64_t largest = (int64_t)d.largestLength;
    if (!d.unitsKnown) {
        // Without a stated unit, a stated format decides by its integer digits, otherwise a
        // coordinate text of eight or more characters means millimetres. If neither applies,
        // Metric keeps its value.
        if (d.formatKnown)
            Metric = FormatInteger >= 3;   // 2 integer digits: inches
        else if (largest >= 8)
            Metric = true;
    }
    if (d.formatKnown && FormatInteger >= 1 && FormatInteger <= 9 && FormatDecimal >= 1 && FormatDecimal <= 9)
        return;
    // Inches are written 2:4 and millimetres 3:3 unless the coordinates need
    // more digits; coordinates written at full width (both zeros kept) give
    // the decimals by their length.
    int64_t integer = Metric ? 3 : 2;
    int64_t decimals = Metric ? 3 : 4;
    // For millimetres a longest text of 8 gives 4:4 and one of 6 stays at 3:3. For inches a
    // longest text of 7 gives 2:5, and one of 5 gives 2:3 when both kinds of zeros are kept, but
    // stays at 2:4 otherwise.
    if (Metric && largest >= 8) {
        integer = 4;
        decimals = largest - 4;
    } else if (!Metric && (largest > integer + decimals || (KeepLeadingZeros && KeepTrailingZeros && largest >= 5)))
        decimals = largest - integer;
    FormatInteger = (int32_t)integer;
    // Clamped to 1 to 9, the range a stated format must meet too, so detection never leaves a
    // zero, which CoordinateValue would read as no format.
    FormatDecimal = (int32_t)std::min<int64_t>(std::max<int64_t>(decimals, 1), 9);
}

// ----------------------------------------------------------- convert mode

bool NCDrill2GCode::CoordinateValue(const std::string& text, bool otherDot, double* value) const
{
    const double literal = LeadingValue(text);
    double v;
    // A written decimal point makes the number literal and the format is ignored. ReadPoint passes
    // otherDot for Y when X has a point, so in "X1.5Y2" the Y is 2 and not a scaled integer.
    if (text.find('.') != std::string::npos || otherDot) {
        v = literal;
    } else {
        // Signs are not digits and must not count towards the width that decides the scaling
        // below.
        size_t signs = 0;
        while (signs < text.size() && (text[signs] == '+' || text[signs] == '-'))
            ++signs;
        const int64_t n = (int64_t)(text.size() - signs);
        if (FormatInteger != 0 && FormatDecimal != 0) {
            const int64_t wanted = (int64_t)FormatInteger + FormatDecimal;
            // Dropped trailing zeros are put back by the exponent. With 2:4 and "0125", two of six
            // digits are missing, so 125 is scaled by 10^(2-4) to 1.25, the same as "012500"
            // written in full. With trailing zeros kept, only the decimals count: "12500" is 12500
            // / 10^4 = 1.25.
            const int64_t appended = !KeepTrailingZeros && n < wanted ? wanted - n : 0;
            v = Scale10(literal, appended - FormatDecimal);
        } else {
            // With no format set, kept leading zeros fix the integer part at 4 digits for
            // millimetres or 2 for inches, and the remaining digits are decimals: "012500" in
            // inches has 6 - 2 = 4 and gives 1.25. Without leading zeros the length tells nothing,
            // so 3 or 4 decimals are assumed.
            const int64_t decimals = KeepLeadingZeros ? n - (Metric ? 4 : 2) : (Metric ? 3 : 4);
            v = Scale10(literal, -decimals);
        }
    }
    *value = v;
    return std::isfinite(v);
}

// Finds the entry of a tool number or adds one, so a tool selected again continues its own list.
// toolIndex stores positions in tools, which must therefore only grow between the two clears in
// ConvertText.
NCDrill2GCode::Tool& NCDrill2GCode::ToolOf(int32_t number)
{
    const auto known = toolIndex.find(number);
    if (known != toolIndex.end())
        return tools[known->second];
    toolIndex.emplace(number, tools.size());
    tools.emplace_back();
    tools.back().number = number;
    return tools.back();
}

bool NCDrill2GCode::Fail(size_t index, const std::string& why)
{
    // The index counts from 0 and the message from 1, as an editor does.
    error = "line " + std::to_string(index + 1) + ": " + why;
    return false;
}

bool NCDrill2GCode::ConvertTool(const std::string& line, size_t index, int32_t* current)
{
    const std::string toolText = NumberRun(line, 1);
    // Words that merely begin with T carry no number and leave the current tool as it is.
    if (toolText.empty())
        return true;
    const int64_t number = LeadingInteger(toolText);
    if (number > std::numeric_limits<int32_t>::max())
        return Fail(index, "tool number out of range");
    *current = (int32_t)number;
    // T0 changes the current number but defines no tool here. Coordinates that follow it, or that
    // come before the first T, are collected under tool 0 by ConvertHole.
    if (number == 0)
        return true;
    const size_t c = line.find('C', 1);
    Tool& tool = ToolOf(*current);
    if (c == std::string::npos)
        return true;
    // The diameter's digits follow the C, or the next field's letter does.
    if (c + 1 < line.size() && !IsDigit(line[c + 1]) && line[c + 1] != '.' && !(line[c + 1] >= 'A' && line[c + 1] <= 'Z'))
        return Fail(index, "tool diameter is no number");
    // Diameters are kept in millimetres whatever the file's unit: "C0.035" in inches becomes
    // 0.889.
    const double diameter = LeadingValue(NumberRun(line, c + 1)) * (Metric ? 1.0 : 25.4);
    if (!InLimit(diameter))
        return Fail(index, "tool diameter out of range");
    tool.diameter = diameter;
    return true;
}

// x and y come in holding the previous position, in the file's unit, and only an axis named in the
// text is replaced. After "X1.0Y1.0" the line "X2.0" thus means X 2, Y 1.
bool NCDrill2GCode::ReadPoint(const std::string& text, size_t index, double* x, double* y, bool* any)
{
    bool hasX = false, hasY = false;
    const std::string xText = CoordinateText(text, 'X', &hasX);
    const std::string yText = CoordinateText(text, 'Y', &hasY);
    *any = !xText.empty() || !yText.empty();
    if ((hasX && !IsNumberText(xText)) || (hasY && !IsNumberText(yText)))
        return Fail(index, "coordinate \"" + Shown(hasX && !IsNumberText(xText) ? "X" + xText : "Y" + yText) +
                               "\" is no number");
    if (!xText.empty() && !CoordinateValue(xText, false, x))
        return Fail(index, "coordinate out of range");
    if (!yText.empty() && !CoordinateValue(yText, xText.find('.') != std::string::npos, y))
        return Fail(index, "coordinate out of range");
    const double factor = Metric ? 1.0 : 25.4;
    // Both axes are checked after conversion to millimetres, because the limit is in that unit; x
    // and y themselves stay in the file's unit.
    if (!InLimit(*x * factor) || !InLimit(*y * factor))
        return Fail(index, "coordinate out of range");
    return true;
}

bool NCDrill2GCode::ConvertHole(const std::string& line, size_t index, int32_t current, double* lastX, double* lastY)
{
    // "X..Y..G85X..Y..": a slot from the first point to the second, milled.
    const size_t slot = line.find("G85");
    double x = *lastX, y = *lastY;
    bool any = false;
    // Only the part before G85 is read as the start, since CoordinateText finds the first X and Y
    // of a text and the end point uses the same letters.
    if (!ReadPoint(slot == std::string::npos ? line : line.substr(0, slot), index, &x, &y, &any))
        return false;
    if (!any && slot == std::string::npos)
        return true;
    const double factor = Metric ? 1.0 : 25.4;
    *lastX = x;
    *lastY = y;
    if (slot == std::string::npos) {
        ToolOf(current).holes.emplace_back(x * factor, y * factor);
        return true;
    }
    bool endGiven = false;
    // The last position already holds the slot's start, so an axis left out of the end keeps the
    // start's value: "X1.0Y1.0G85X2.0" ends at 2, 1. Afterwards it holds the end, from which the
    // next line continues.
    if (!ReadPoint(line.substr(slot + 3), index, lastX, lastY, &endGiven))
        return false;
    if (!endGiven)
        return Fail(index, "slot without its end point");
    ToolOf(current).slots.push_back({x * factor, y * factor, *lastX * factor, *lastY * factor});
    return true;
}

// Returns 1 on success and 0 with the reason in error. The results of an earlier run are cleared
// first, so one object can convert repeatedly. A null program collects the tools without writing
// them, which lets Convert report progress before it calls Emit itself.
int NCDrill2GCode::ConvertText(const char* text, size_t size, Interpreter::LineListCls* program, const Step& step)
{
    tools.clear();
    toolIndex.clear();
    error.clear();
    Detect d;
    int32_t current = 0;
    double lastX = 0, lastY = 0;
    const auto lines = SplitLines(text, size);
    for (size_t index = 0; index < lines.size(); ++index) {
        if (step && !step(index, lines.size())) {
            // Convert and the thread's run compare with this exact text to keep a stop by the user
            // out of the log and the messages; a change here must be made there as well.
            error = "stopped";
            return 0;
        }
        size_t begin = lines[index].first;
        size_t end = begin + lines[index].second;
        while (begin < end && IsSpace(text[begin]))
            ++begin;
        while (end > begin && IsSpace(text[end - 1]))
            --end;
        const std::string line(text + begin, end - begin);
        if (line.empty() || line[0] == '%')
            continue;
        if (DetectFormat) {
            // The three words may stand anywhere in the line, so a comment such as
            // ";FILE_FORMAT=2:4" counts too, while the M codes and FMAT must begin it. The
            // continue keeps such a line from being read as a tool or coordinate line as well.
            if (Contains(line, "FILE_FORMAT=") || Contains(line, "INCH") || Contains(line, "METRIC") ||
                BeginsWith(line, "M71") || BeginsWith(line, "M72") || BeginsWith(line, "FMAT")) {
                DetectHeader(line, d);
                continue;
            }
        }
        const char first = line[0];
        bool ok = true;
        // Lines that begin with any other character are passed over without an error.
        if (first == 'T')
            ok = DetectFormat ? (DetectTool(line, d), true) : ConvertTool(line, index, &current);
        else if (first == 'X' || first == 'Y')
            ok = DetectFormat ? (DetectCoordinates(line, d), true) : ConvertHole(line, index, current, &lastX, &lastY);
        if (!ok)
            return 0;
    }
    if (DetectFormat) {
        SettleFormat(d);
        return 1;
    }
    if (program != nullptr && !Emit(*program))
        return 0;
    return 1;
}

int NCDrill2GCode::Convert(const juce::String& path)
{
    return Convert(path, gProgram, nullptr);
}

int NCDrill2GCode::Convert(const juce::String& path, Interpreter::LineListCls& program, ImportProgress* progress)
{
    std::string text;
    juce::String refused;
    error.clear();
    const ImportFrame::FileRead read = ImportFrame::ReadFile(path, text, refused);
    // Only a refused file leaves a reason in error. Any other failed read leaves it empty, which
    // run answers with -1 and no message.
    if (read == ImportFrame::FileRead::Refused)
        error = refused.toStdString();
    if (read != ImportFrame::FileRead::Read)
        return 0;
    Step step;
    if (progress != nullptr)
        step = [progress](size_t line, size_t lines) { return progress->Step(line, lines); };
    if (DetectFormat) {
        // The detection runs on the caller's thread (the option dialog's: the
        // message thread), where nothing else would catch it.
        int result = 0;
        try {
            result = ConvertText(text.data(), text.size(), nullptr, step);
        } catch (const std::bad_alloc&) {
            error = "out of memory";
            result = 0;
        }
        PostImportProgress(0);
        return result;
    }
    // Set only once the file has been read, so a failed read leaves the program's file name
    // unchanged.
    program.SetFileName(path.toWideCharPointer());
    int result = ConvertText(text.data(), text.size(), nullptr, step);
    if (result == 1) {
        PostImportProgress(0.9);
        result = Emit(program) ? 1 : 0;
        PostImportProgress(0);
    }
    if (result != 1 && error != "stopped")
        Report::Log("NC drill import of " + path.toStdString() + ": " + error);
    return result;
}

// ------------------------------------------------------------- generation

bool NCDrill2GCode::Emit(Interpreter::LineListCls& program)
{
    GCode_ImportWriter writer;
    writer.SetOutput(&program);
    writer.fileName = FileName;
    writer.ScriptEnabled = ScriptEnabled;
    writer.FeedSpeed = FeedSpeed;
    writer.PlungeSpeed = PlungeSpeed;
    writer.SafeHeight = SafeHeight;
    writer.StartHeight = StartHeight;
    writer.CutHeight = CutHeight;
    writer.UseToolChange = UseToolChange;
    writer.UseSpindle = UseSpindle;
    writer.SpindleSpeed = -1;
    writer.UseFlood = UseFlood;
    writer.UseMist = UseMist;
    writer.Mode = 0;
    writer.Plane = 0;
    writer.AxesXYZ = true;
    writer.AxesABC = false;
    writer.AxesUVW = false;
    writer.Scale = 1.0;
    writer.SafeHeightEnabled = true;
    writer.UseToolChangePause = false;

    for (const Tool& tool : tools) {
        ImportLayer* layer = writer.GetLayer("Tool: " + juce::String(tool.number));
        layer->SetTool(tool.number, tool.diameter);
        for (const auto& hole : tool.holes) {
            Position9 p;
            // Only X and Y are given a value after SetUnset; a drill file says nothing about the
            // other axes.
            p.SetUnset();
            p.x = hole.first;
            p.y = hole.second;
            auto* path = new ImportPath();
            path->AddPoint(p, 0.0);
            layer->AddPath(path);
        }
        for (const auto& slot : tool.slots) {
            Position9 p;
            p.SetUnset();
            auto* path = new ImportPath();
            p.x = slot[0];
            p.y = slot[1];
            path->AddPoint(p, 0.0);
            p.x = slot[2];
            p.y = slot[3];
            path->AddPoint(p, 0.0);
            layer->AddPath(path);
        }
    }

    Position9 min, max;
    writer.GetExtents(min, max);
    double sizeX = PCBSizeX, sizeY = PCBSizeY;
    // A board size of zero or less means that none was given, and the extent of the drilled and
    // milled points takes its place as the width for mirroring.
    if (sizeX <= 0)
        sizeX = max.x - min.x;
    if (sizeY <= 0)
        sizeY = max.y - min.y;
    if (Mirror)
        writer.MirrorX(sizeX);
    writer.OptimizeOrder(0);

    auto line = [&writer](const char* text) {
        // The text goes through "%s" because the lone percent lines would otherwise be read as the
        // start of a format.
        writer.Printf("%s", text);
        writer.FlushLine();
    };
    line("%");
    // With nothing to drill, the program is just this note between the two percent lines, without
    // header or footer, and still counts as a success.
    if (writer.GetPathCount() == 0) {
        line("(no elements)");
    } else {
        line(Metric ? ";  Units: Millimeters" : ";  Units: Inches");
        writer.Printf(";  Format: %d : %d", FormatInteger, FormatDecimal);
        writer.FlushLine();
        line(KeepLeadingZeros ? ";  Keep Leading Zeros" : ";  Suppress Leading Zeros");
        line(KeepTrailingZeros ? ";  Keep Trailing Zeros" : ";  Suppress Trailing Zeros");
        juce::StringArray names;
        std::vector<bool> milled;
        writer.FirstLayer();
        while (ImportLayer* layer = writer.NextLayer()) {
            names.add(layer->GetName());
            bool slots = false;
            // More than one point marks a slot. One slot is enough to have the whole layer, its
            // plain holes included, written by WriteLayer. The flag is stored at the same index as
            // the name, which the loop after the header relies on.
            for (int k = 0; k < layer->GetPathCount(); ++k)
                slots = slots || layer->GetPath(k)->GetPointCount() > 1;
            milled.push_back(slots);
            const double mm = layer->GetToolDiameter();
            // Diameters are held in millimetres. With inch units a tool of 0.889 is listed as
            // 0.035" (0.9mm).
            if (gSettings.units == 0)
                writer.Printf(";  Tool: %d; Dia: %.1f%s", layer->GetTool(), mm, "mm");
            else
                writer.Printf(";  Tool: %d; Dia: %.3f%s (%.1f%s)", layer->GetTool(), mm / 25.4, "\"", mm, "mm");
            writer.FlushLine();
        }
        writer.Header();
        // A layer with slots is written as paths: a slot is plunged at its
        // start and milled to its end.
        for (int k = 0; k < names.size(); ++k) {
            if (milled[(size_t)k])
                writer.WriteLayer(names[k], 0);
            else
                writer.WriteDrillLayer(names[k]);
        }
        writer.Footer();
    }
    line("%");
    return true;
}

// --------------------------------------------------------------- thread

NCDrill2GCodeThread::NCDrill2GCodeThread() : juce::Thread("NCDrill2GCode")
{
    converter.FileName = {};
}

NCDrill2GCodeThread::~NCDrill2GCodeThread()
{
    // A negative timeout waits without limit, so the thread has left run before converter, which
    // run reads, is destroyed.
    stopThread(-1);
}

void NCDrill2GCodeThread::Start(const ImportNCDrillOptions& options)
{
    // One thread object serves all imports; it is created at the first call and lives until the
    // program ends.
    static NCDrill2GCodeThread thread;
    thread.StartConversion(options);
}

bool NCDrill2GCodeThread::StartConversion(const ImportNCDrillOptions& options)
{
    // The lambda refers to the caller's options instead of copying them, so it must not be called
    // after they are gone.
    return ImportFrame::Start(*this, [this, &options] { SetOptions(options); });
}

void NCDrill2GCodeThread::SetOptions(const ImportNCDrillOptions& options)
{
    converter.CopyOptions(options);
}

void NCDrill2GCodeThread::run()
{
    ImportFrame::RunReporting(*this, [this](Interpreter::LineListCls& program, ImportProgress& progress) {
        // Works on a copy, so the collected tools, the error and the changed detect flag never
        // reach the member. Detection is switched off because the thread has to produce a program
        // whatever the options say.
        NCDrill2GCode conversion = converter;
        conversion.SetDetectFormat(false);
        if (conversion.Convert(conversion.FileName, program, &progress) == 1)
            return 1;
        // A file refused shows why, naming its line.
        const std::string& why = conversion.GetError();
        // A stop or an exit request ends quietly, as does a failure without a reason; other
        // failures go to Refuse with their text.
        if (why.empty() || why == "stopped" || progress.ShouldExit())
            return -1;
        return ImportFrame::Refuse(program, conversion.FileName, juce::String::fromUTF8(why.c_str()));
    });
}

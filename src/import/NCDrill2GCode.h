#pragma once
// The drill-file import: an Excellon drill file becomes a drilling program,
// one writer layer "Tool: <n>" per tool whose paths are single holes, emitted
// as drill layers (thread "NCDrill2GCode").
//
// Two modes. Detect mode (DetectFormat true, run on the message thread by the
// option dialog) reads the file and sets the five file-format fields (Metric,
// KeepLeadingZeros, KeepTrailingZeros, FormatInteger, FormatDecimal) from the
// header words (";FILE_FORMAT=I:D", "INCH"/"METRIC" with ",TZ" or ",LZ",
// "M71", "M72"), the tool diameters and the coordinate texts. Convert mode
// reads the file with those fields and writes the program.
//
// Detection takes the units from the header (or a tool of 1 or more: mm) and
// the format from ";FILE_FORMAT=" or else 2:4 for inches and 3:3 for
// millimetres, widened when the coordinates have more digits (how the tool
// diameters are written says nothing of the coordinates).
//
// Only tool definitions and selections (T, C for the diameter) and hole lines
// (beginning with X or Y) are read; every other line is skipped. A slot line
// ("X..Y..G85X..Y..") is milled from its start to its end: its tool's layer is
// then written as paths. A coordinate text runs from its letter to the next
// letter. A text holding "." is its value as written; otherwise it is scaled
// by the number format (given, or derived from its digit count). Coordinate
// texts that are no numbers, coordinates and diameters that are not finite or
// lie beyond +-1e9 mm, tool numbers beyond the int32 range and a zero byte in
// the file (a UTF-16 file without byte-order mark) end a conversion with an
// error naming the line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "import/ImportOptions.h"

class ImportProgress;

namespace Interpreter
{
class LineListCls;
}

// The converter holds the fields of the option record (file name, the five
// file-format fields, the thirteen import options) and DetectFormat.
class NCDrill2GCode : public ImportNCDrillOptions
{
public:
    static constexpr double kValueLimit = 1e9;   // millimetres

    // Detect mode, inches, both zeros kept, format 0 : 0.
    NCDrill2GCode();

    bool DetectFormat = true;

    // The fields of an option record (DetectFormat not touched).
    void CopyOptions(const ImportNCDrillOptions& options) { ImportNCDrillOptions::operator=(options); }

    // Reads the file at path: 0 when it cannot be read (nothing changes) or
    // the conversion failed, 1 otherwise. Detect mode sets the file-format
    // fields; convert mode writes the program into gProgram.
    int Convert(const juce::String& path);
    // Convert mode into program, paced by progress (may be null).
    int Convert(const juce::String& path, Interpreter::LineListCls& program, ImportProgress* progress);

    // The conversion of a file's text (size bytes). step gets the line index
    // and the line count before each line; false from it ends the conversion
    // with 0. Detect mode ignores program (may be null).
    using Step = std::function<bool(size_t line, size_t lines)>;
    int ConvertText(const char* text, size_t size, Interpreter::LineListCls* program, const Step& step);

    void SetDetectFormat(bool detect) { DetectFormat = detect; }
    bool GetDetectFormat() const { return DetectFormat; }
    bool GetMetric() const { return Metric; }
    bool GetKeepLeadingZeros() const { return KeepLeadingZeros; }
    bool GetKeepTrailingZeros() const { return KeepTrailingZeros; }
    int GetFormatInteger() const { return FormatInteger; }
    int GetFormatDecimal() const { return FormatDecimal; }

    // Why the last conversion failed (empty after a success).
    const std::string& GetError() const { return error; }

    // A hole or tool of the drawing as read (millimetres).
    struct Tool
    {
        int32_t number = 0;
        double diameter = 0;
        std::vector<std::pair<double, double>> holes;
        std::vector<std::array<double, 4>> slots;   // start X, Y, end X, Y
    };
    // The tools of the last conversion in the order of their first mention.
    const std::vector<Tool>& GetTools() const { return tools; }

    // The value of a coordinate text in the file's units by the number rules
    // (otherDot: the X text of the same line held "."); false when it is not
    // finite.
    bool CoordinateValue(const std::string& text, bool otherDot, double* value) const;

private:
    struct Detect;
    void DetectHeader(const std::string& line, Detect& d);
    void DetectTool(const std::string& line, Detect& d);
    void DetectCoordinates(const std::string& line, Detect& d);
    void SettleFormat(const Detect& d);
    bool ConvertTool(const std::string& line, size_t index, int32_t* current);
    bool ConvertHole(const std::string& line, size_t index, int32_t current, double* lastX, double* lastY);
    // The X and Y of a coordinate text into x and y (those not given stay);
    // any: one of them was given.
    bool ReadPoint(const std::string& text, size_t index, double* x, double* y, bool* any);
    Tool& ToolOf(int32_t number);
    bool Fail(size_t index, const std::string& why);
    bool Emit(Interpreter::LineListCls& program);

    std::vector<Tool> tools;
    std::map<int32_t, size_t> toolIndex;
    std::string error;
};

class NCDrill2GCodeThread : public juce::Thread
{
public:
    NCDrill2GCodeThread();
    // Stops a running conversion (which posts state 6) before it goes.
    ~NCDrill2GCodeThread() override;

    // Starts the import on the one thread of its kind (made at the first
    // start), stopping a running one first.
    static void Start(const ImportNCDrillOptions& options);
    // The same on this thread object; false when a running conversion did not
    // stop in time (state 6 is then posted) or the thread did not start.
    bool StartConversion(const ImportNCDrillOptions& options);
    void SetOptions(const ImportNCDrillOptions& options);

    void run() override;

private:
    NCDrill2GCode converter;
};

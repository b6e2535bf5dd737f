#pragma once
// The CSV import: a text file of coordinate rows becomes a program of linear
// moves, on the thread "CSV2GCode".
//
// Rows end at LF, CR LF or a lone CR. A row is split into fields at tabs,
// ";", "," and blanks (several in a row count as one); only its first 511
// characters and its first nine fields count.
// Field j sets the axis of its leading letter (X Y Z A B C U V W, either
// case, the number after it) or else the j-th axis in that order. A number is
// decimal only (sign, digits, point, exponent), read the same in every
// locale; anything else or a hexadecimal number leaves the axis as it was. A
// value beyond +-1e9 (or not finite) refuses the file, naming its line; so
// does a zero byte (a UTF-16 file without byte-order mark). Rows beginning
// with "#" are comments. Each row that
// moves writes "G01" with the words of the axes that changed; the program
// begins and ends with "%". The values are written as the file gives them.

#include <cstddef>
#include <functional>
#include <string>

#include <juce_core/juce_core.h>

class ImportProgress;

namespace Interpreter
{
class LineListCls;
}

class CSV2GCode
{
public:
    static constexpr int kRowLimit = 511;        // characters of a row that are read
    static constexpr int kMaxFields = 9;
    static constexpr double kValueLimit = 1e9;

    // Reads the CSV file at path into program (its file name becomes path):
    // 1 when converted; 0 when refused, program then holding "%", the reason
    // as a comment naming the file and line, "%"; -1 when the file cannot be
    // read or progress asked to stop.
    static int Convert(const juce::String& path, Interpreter::LineListCls& program, ImportProgress& progress);

    // The conversion of text (size bytes) into program lines. step gets the
    // row index and the number of rows before each row; false from it stops
    // the conversion, which then returns false. A value beyond the limit
    // stops it too, with error (when given) "line N: ...".
    using Step = std::function<bool(size_t row, size_t rows)>;
    static bool ConvertText(const char* text, size_t size, Interpreter::LineListCls& program, const Step& step,
                            std::string* error = nullptr);

    // A decimal number at the start of text (length characters); characters
    // after it are ignored. False when none is there, when it is written in
    // hexadecimal, or when it is not finite or beyond +-kValueLimit.
    static bool ReadNumber(const char* text, size_t length, double* value);
    // The same telling the cases apart: 1 read, 0 no number, -1 a number
    // not finite or beyond +-kValueLimit.
    static int ParseNumber(const char* text, size_t length, double* value);
};

class CSV2GCodeThread : public juce::Thread
{
public:
    CSV2GCodeThread();
    // Stops a running conversion (which posts state 6) before it goes.
    ~CSV2GCodeThread() override;

    // Starts the CSV import of the file on the one thread of its kind (made at
    // the first start), stopping a running one first.
    static void Start(const juce::String& path);
    // The same on this thread object; false when a running conversion did not
    // stop in time (state 6 is then posted) or the thread did not start.
    bool StartConversion(const juce::String& path);

    void run() override;

private:
    juce::String path;
};

// A CSV point list through the CSV import as a conversion reads it: the file's
// bytes decoded to text, then every row. Unless a value beyond the limit
// refuses it (naming the line), the program begins and ends with "%", every
// line between is a linear move within the append limit, and each number
// field alone is read or refused.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "core/SafeFile.h"
#include "import/CSV2GCode.h"
#include "interp/LineList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const juce::String text = TextFromFileBytes(data, size);
    Interpreter::LineListCls program;
    size_t steps = 0;
    std::string error;
    const bool done = CSV2GCode::ConvertText(text.toRawUTF8(), text.getNumBytesAsUTF8(), program,
                                             [&steps](size_t row, size_t rows) {
                                                 CHECK(row < rows);
                                                 ++steps;
                                                 return true;
                                             },
                                             &error);
    // Refused only for a value beyond the limit, naming its line.
    CHECK(done == error.empty());
    if (!done) {
        CHECK(error.rfind("line ", 0) == 0);
        return 0;
    }
    CHECK(program.BuildIndex() >= 2);
    const int lines = program.GetLineCount();
    CHECK(program.GetLineString(0, 0) == "%");
    CHECK(program.GetLineString(lines - 1, 0) == "%");
    char line[Interpreter::kLineListLineBuffer];
    for (int n = 1; n < lines - 1; ++n) {
        const int length = program.GetLine(n, line, (int)sizeof line);
        CHECK(length > 4 && length <= Interpreter::kLineListAppendMax);
        CHECK(std::strncmp(line, "G01 ", 4) == 0);
    }
    CHECK((size_t)(lines - 2) <= steps);

    double value = 0;
    if (CSV2GCode::ReadNumber(reinterpret_cast<const char*>(data), size, &value))
        CHECK(std::isfinite(value) && std::fabs(value) <= CSV2GCode::kValueLimit);
    return 0;
}

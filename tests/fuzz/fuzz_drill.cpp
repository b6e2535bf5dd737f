// A drill file through the drill import as its option dialog and the
// conversion read it: the file's bytes decoded to text, the format detected,
// then the text converted with the detected format, the first byte choosing
// the units, the zero handling, the mirror and a given or derived format.
// Detection always ends with digit counts a coordinate can have; a
// conversion either names the line that failed or gives a program that
// begins and ends with "%" and holds no line beyond the append limit, its
// holes finite and within the value limit.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "core/SafeFile.h"
#include "import/NCDrill2GCode.h"
#include "interp/LineList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    FuzzSupport::LoadDefaultSettings();
    const uint8_t flags = data[0];
    const juce::String text = TextFromFileBytes(data + 1, size - 1);
    const char* bytes = text.toRawUTF8();
    const size_t length = text.getNumBytesAsUTF8();

    NCDrill2GCode detector;
    CHECK(detector.ConvertText(bytes, length, nullptr, {}) == 1);
    CHECK(detector.GetFormatInteger() >= 1 && detector.GetFormatInteger() <= 9);
    CHECK(detector.GetFormatDecimal() >= 0 && detector.GetFormatDecimal() <= 9);

    NCDrill2GCode converter = detector;
    converter.SetDetectFormat(false);
    if (flags & 1)
        converter.Metric = !converter.Metric;
    if (flags & 2)
        converter.KeepLeadingZeros = !converter.KeepLeadingZeros;
    if (flags & 4)
        converter.KeepTrailingZeros = !converter.KeepTrailingZeros;
    if (flags & 8)
        converter.FormatInteger = converter.FormatDecimal = 0;
    converter.Mirror = (flags & 16) != 0;
    converter.SafeHeight = 5;
    converter.CutHeight = -1;
    converter.FeedSpeed = 1000;
    converter.PlungeSpeed = 100;
    converter.UseToolChange = (flags & 32) != 0;

    Interpreter::LineListCls program;
    if (converter.ConvertText(bytes, length, &program, {}) != 1) {
        CHECK(converter.GetError().rfind("line ", 0) == 0);
        return 0;
    }
    for (const auto& tool : converter.GetTools()) {
        CHECK(std::isfinite(tool.diameter) && std::fabs(tool.diameter) <= NCDrill2GCode::kValueLimit);
        for (const auto& hole : tool.holes)
            CHECK(std::fabs(hole.first) <= NCDrill2GCode::kValueLimit &&
                  std::fabs(hole.second) <= NCDrill2GCode::kValueLimit);
        for (const auto& slot : tool.slots)
            for (double v : slot)
                CHECK(std::fabs(v) <= NCDrill2GCode::kValueLimit);
    }
    CHECK(program.BuildIndex() >= 2);
    const int lines = program.GetLineCount();
    CHECK(program.GetLineString(0, 0) == "%");
    CHECK(program.GetLineString(lines - 1, 0) == "%");
    char line[Interpreter::kLineListLineBuffer];
    for (int n = 0; n < lines; ++n)
        CHECK(program.GetLine(n, line, (int)sizeof line) <= Interpreter::kLineListAppendMax);
    return 0;
}

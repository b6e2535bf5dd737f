// A DXF file through the DXF import as a conversion reads it: the file's
// bytes decoded to text, the count groups checked, the reader run into the
// layers, then placed and written with options taken from the first byte
// (mode, extents corner, arc interpolation, tool changes, inch drawing). A
// drawing that reads gives a program that begins and ends with "%" and holds
// no line beyond the append limit; one that does not gives its reason.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/SafeFile.h"
#include "import/Dxf2GCode.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    gSettings.curveTolerance = 0.05;
    const uint8_t flags = data[0];
    const juce::String text = TextFromFileBytes(data + 1, size - 1);
    Dxf2GCode dxf;
    if (!dxf.ReadText(text.toRawUTF8(), text.getNumBytesAsUTF8())) {
        CHECK(dxf.GetError().isNotEmpty());
        return 0;
    }
    ImportCADOptions options;
    options.Mode = flags & 1;
    options.Extents = (flags >> 1) & 7;
    options.InterpolateArcs = (flags & 16) != 0;
    options.UseToolChange = (flags & 32) != 0;
    options.UnitsMM = (flags & 64) == 0;
    options.StepDown = (flags & 128) != 0 ? 0.5 : 0;
    options.FeedSpeed = 1000;
    options.PlungeSpeed = 100;
    options.SafeHeight = 5;
    options.CutHeight = -1;
    Interpreter::LineListCls program;
    const bool written = dxf.Generate(options, program);
    CHECK(program.BuildIndex() >= 3);
    const int lines = program.GetLineCount();
    CHECK(program.GetLineString(0, 0) == "%");
    CHECK(program.GetLineString(lines - 1, 0) == "%");
    if (!written)
        CHECK(program.GetLineString(1, 0).startsWith(";  "));
    char line[Interpreter::kLineListLineBuffer];
    for (int n = 0; n < lines; ++n)
        CHECK(program.GetLine(n, line, (int)sizeof line) <= Interpreter::kLineListAppendMax);
    return 0;
}

// An HP-GL file through the HP-GL import as a conversion reads it: the file's
// bytes decoded to text, the instructions read into the pen layers, then
// placed and written with options taken from the first byte (mode, extents
// corner, arc interpolation, tool changes, inch drawing, depth steps). The
// program begins and ends with "%" and holds no line beyond the append limit;
// one that cannot be written gives its reason as its second line.

#include <cstddef>
#include <cstdint>

#include "FuzzCADChecks.h"
#include "FuzzSupport.h"
#include "core/SafeFile.h"
#include "import/HPGL2GCode.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    gSettings.curveTolerance = 0.05;
    const uint8_t flags = data[0];
    const juce::String text = TextFromFileBytes(data + 1, size - 1);
    HPGL2GCode hpgl;
    const int result = hpgl.ParseText(text.toRawUTF8(), text.getNumBytesAsUTF8());
    CHECK(result == 0 || result == 1);
    // A drawing cut short by an error names the line.
    if (hpgl.GetError().isNotEmpty())
        CHECK(result == 0 && hpgl.GetError().startsWith("line "));
    Interpreter::LineListCls program;
    CheckCADProgram(program, hpgl.Generate(FuzzCADOptions(flags), program));
    return 0;
}

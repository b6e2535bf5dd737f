// A DXF file through the DXF import as a conversion reads it: the file's
// bytes decoded to text, the count groups checked, the reader run into the
// layers, then placed and written with options taken from the first byte
// (mode, extents corner, arc interpolation, tool changes, inch drawing). A
// drawing that reads gives a program that begins and ends with "%" and holds
// no line beyond the append limit; one that does not gives its reason,
// naming its line.

#include <cstddef>
#include <cstdint>

#include "FuzzCADChecks.h"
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
        CHECK(dxf.GetError().startsWith("line "));
        return 0;
    }
    Interpreter::LineListCls program;
    CheckCADProgram(program, dxf.Generate(FuzzCADOptions(flags), program));
    return 0;
}

// A paths file through the paths import as a conversion reads it: the file's
// bytes decoded to text, read into layers, then placed and written with
// options taken from the first byte (mode, extents corner, knife, tool
// changes, safe height). A file that reads gives a program that begins and
// ends with "%" and holds no line beyond the append limit; one that does not
// names its line.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "core/SafeFile.h"
#include "import/GCodeImportWriter.h"
#include "import/PathsImport.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    gSettings.curveTolerance = 0.05;
    const uint8_t flags = data[0];
    const juce::String text = TextFromFileBytes(data + 1, size - 1);
    GCode_ImportWriter writer;
    juce::StringArray drill;
    juce::String error;
    if (!PathsImport::Read(text.toRawUTF8(), text.getNumBytesAsUTF8(), writer, drill, error)) {
        CHECK(error.startsWith("line "));
        return 0;
    }
    ImportCADOptions options;
    options.Mode = flags & 1;
    options.Extents = (flags >> 1) & 7;
    options.TangKnifeEnabled = (flags & 16) != 0;
    options.UseToolChange = (flags & 32) != 0;
    options.SafeHeightEnabled = (flags & 64) != 0;
    options.Plane = (flags & 128) != 0 ? 1 : 0;
    options.FeedSpeed = 1000;
    options.PlungeSpeed = 100;
    options.SafeHeight = 5;
    options.CutHeight = -1;
    Interpreter::LineListCls program;
    CHECK(PathsImport::Generate(options, writer, drill, program, error));
    CHECK(program.BuildIndex() >= 3);
    const int lines = program.GetLineCount();
    CHECK(program.GetLineString(0, 0) == "%");
    CHECK(program.GetLineString(lines - 1, 0) == "%");
    char line[Interpreter::kLineListLineBuffer];
    for (int n = 0; n < lines; ++n)
        CHECK(program.GetLine(n, line, (int)sizeof line) <= Interpreter::kLineListAppendMax);
    return 0;
}

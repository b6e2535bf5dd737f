// A Gerber copper layer through the Gerber import as a conversion reads it:
// the file's bytes decoded to text, every statement parsed, and, when the
// parse ends well, the copper outline grown by a tool radius with and without
// holes. Every outline path is closed and every comment line is a comment.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "core/SafeFile.h"
#include "import/Gerber2GCode.h"
#include "interp/LineList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const juce::String text = TextFromFileBytes(data, size);
    Interpreter::LineListCls program;
    Gerber2GCode gerber;
    gerber.SetOutput(&program);
    const size_t bytes = text.getNumBytesAsUTF8();
    const bool ok = gerber.ParseText(text.toRawUTF8(), bytes, [bytes](size_t done, size_t total) {
        CHECK(done < total && total == bytes);
        return true;
    });
    for (const auto& object : gerber.objects) {
        CHECK(object->GetPointCount() >= 1);
        CHECK(object->type != GerberObject::kFlash || object->GetPointCount() == 1);
    }
    if (ok) {
        for (bool holes : {true, false}) {
            ClipperLib::Paths out;
            if (!gerber.BuildOutline(true, true, true, 0.1, holes, 0, 1, out))
                break;
            for (const auto& path : out)
                CHECK(path.size() >= 4 && path.front() == path.back());
        }
    }
    program.BuildIndex();
    char line[Interpreter::kLineListLineBuffer];
    for (int n = 0; n < program.GetLineCount(); ++n) {
        const int length = program.GetLine(n, line, (int) sizeof line);
        CHECK(length > 0 && line[0] == ';');
    }
    return 0;
}

// The script file reader: any bytes as a file that a script block includes
// ("Include"), read and evaluated in a context of the Utils and Math groups.
// Whatever the file holds, the block ends with success or an error text of at
// most the kept length, and the context, reset, runs a plain block again.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "script/ScriptCls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string include = [] {
        FuzzSupport::LoadDefaultSettings();
        const juce::File file = FuzzSupport::ScratchFolder().getChildFile("included.js");
        return "Include(\"" + file.getFullPathName().toStdString() + "\");";
    }();
    static const juce::File file = FuzzSupport::ScratchFolder().getChildFile("included.js");
    if (size > 16 * 1024)
        return 0;
    FuzzSupport::WriteBytes(file, data, size);
    Interpreter::ScriptCls script(nullptr, true, true, false, false, false);
    script.block.AppendLine((int)include.size(), include.c_str());
    script.block.BuildIndex();
    if (!script.RunBlock()) {
        CHECK(script.GetError() != nullptr);
        CHECK(std::strlen(script.GetError()) <= (size_t)Interpreter::kScriptErrorMax);
    }
    script.Reset();
    const char after[] = "var kept = 1 + 1;";
    script.block.AppendLine((int)std::strlen(after), after);
    script.block.BuildIndex();
    CHECK(script.RunBlock());
    return 0;
}

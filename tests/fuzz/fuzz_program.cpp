// A whole program through one preview pass: the loader puts it into the
// loaded program, rebuilds the index and runs its interpreter (subprogram
// scan, program begin, every line, program end) into its path callback, with
// the default loop limit and small line and time limits. Every run of every
// line must lie inside the toolpath and every vertex must name a line of the
// program.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "settings/SettingsStruct.h"
#include "ui/view3d/GCodeLoader.h"

using namespace Interpreter;

namespace
{
void CheckToolpath(GCode_Loader& loader)
{
    const juce::ScopedReadLock hold(loader.GetToolpathLock());
    CHECK(!loader.IsPassRunning());
    const int state = loader.GetEndState();
    CHECK(state == 1 || state == 2);
    CHECK(loader.IsLoaded() == (state == 1));
    const int vertices = loader.GetVertexCount();
    const int lines = gProgram.GetLineCount();
    if (state == 1) {
        for (int i = 0; i < lines; ++i)
            for (const ToolpathLineRun* r = gProgram.GetLineRecord(i)->attachments; r != nullptr; r = r->next)
                CHECK(r->count >= 1 && r->first >= 0 && r->first + r->count <= vertices);
        for (int i = 0; i < vertices; ++i)
            CHECK(loader.GetVertex(i)->line >= 0 && loader.GetVertex(i)->line < lines);
    } else {
        CHECK(lines == 0);
        CHECK(loader.GetErrorText().isNotEmpty());
    }
    const int k = loader.FindVertexByLength(vertices > 0 ? loader.GetVertex(vertices - 1)->length / 3 : 1.0f);
    CHECK(k >= 0 && k <= vertices);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GCode_Loader* loader = [] {
        FuzzSupport::LoadDefaultSettings();
        gSettings.displayLineLimit = 20000;
        gSettings.displayTimeLimit = 2;
        InitCodeTables();
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        ApplyRunOptions(gInterpreter.tables, 0);
        return new GCode_Loader();
    }();
    if (size > 64 * 1024)
        return 0;

    gProgram.Clear();
    gProgram.LoadFromMemory(reinterpret_cast<const char*>(data), (int) size);
    loader->RunPass();
    CheckToolpath(*loader);
    loader->Clear();
    gProgram.Clear();
    return 0;
}

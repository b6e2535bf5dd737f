#pragma once
// The preview pass of the fuzz targets that run a program: the loader over
// the machine interpreter's set-up, and the checks of the toolpath it leaves.

#include "FuzzSupport.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "settings/SettingsStruct.h"
#include "preview/GCodeLoader.h"

namespace FuzzPreview
{
// The loader, made once: default settings with small line and time limits,
// the code tables, the machine interpreter set up with the run options.
inline GCode_Loader& Loader()
{
    static GCode_Loader* loader = [] {
        FuzzSupport::LoadDefaultSettings();
        gSettings.displayLineLimit = 20000;
        gSettings.displayTimeLimit = 2;
        Interpreter::InitCodeTables();
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        Interpreter::ApplyRunOptions(gInterpreter.tables, 0);
        return new GCode_Loader();
    }();
    return *loader;
}

// Every run of every line lies inside the toolpath and every vertex names a
// line of the program; a pass that failed leaves no program and says why.
inline void CheckToolpath(GCode_Loader& loader)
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

// Runs the program text through one preview pass and checks it.
inline void RunProgram(const char* text, size_t size)
{
    GCode_Loader& loader = Loader();
    gProgram.Clear();
    gProgram.LoadFromMemory(text, (int)size);
    loader.RunPass();
    CheckToolpath(loader);
    loader.Clear();
    gProgram.Clear();
}
} // namespace FuzzPreview

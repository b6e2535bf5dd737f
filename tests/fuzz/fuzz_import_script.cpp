// The import script file: any bytes as the profile's "Scripts.txt", run by a
// scripted import of a small drawing (two layers, an arc, a drill layer).
// Whatever the script does, the program holds the header and ends with the
// footer's lines, no line passes the writer's line limit, and the heap is
// gone after the footer.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "import/GCodeImportWriter.h"
#include "import/ImportScript.h"
#include "interp/LineList.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const juce::File script = [] {
        FuzzSupport::LoadDefaultSettings();
        const juce::File profiles = FuzzSupport::ScratchFolder().getChildFile("profiles");
        profiles.getChildFile("Fuzz").createDirectory();
        CopyToWide(gSettings.profilePath, 4096, 4095, profiles.getFullPathName() + "/");
        CopyToWide(gSettings.profileName, 4097, 4096, "Fuzz");
        return profiles.getChildFile("Fuzz/Scripts.txt");
    }();
    if (size > 64 * 1024)
        return 0;
    FuzzSupport::WriteBytes(script, data, size);

    Interpreter::LineListCls program;
    GCode_ImportWriter w;
    w.SetOutput(&program);
    w.ScriptEnabled = true;
    w.UseToolChange = true;
    w.CutHeight = -1;
    w.fileName = juce::String::fromUTF8("/drawings/\xc3\xa9t\xc3\xa9.dxf");
    ImportLayer* cut = w.GetLayer("Cut");
    cut->SetTool(1, 3);
    auto* path = new ImportPath();
    cut->AddPath(path);
    Position9 p;
    p.SetUnset();
    p.x = 0, p.y = 0, p.z = 0;
    path->AddPoint(p, 0.5);
    p.x = 10;
    path->AddPoint(p, 0);
    p.y = 10;
    path->AddPoint(p, 0);
    ImportLayer* holes = w.GetLayer("Holes");
    holes->SetTool(2, 1);
    p.z = Position9::kUnset;
    auto* hole = new ImportPath();
    hole->AddPoint(p, 0);
    holes->AddPath(hole);
    w.Header();
    w.WriteLayer("Cut", 0);
    w.WriteDrillLayer("Holes");
    w.Footer();
    CHECK(w.GetScriptHeap() == nullptr);

    const int lines = program.BuildIndex();
    CHECK(lines >= 3);
    char line[Interpreter::kLineListLineBuffer];
    bool header = false;
    for (int n = 0; n < lines; ++n) {
        CHECK(program.GetLine(n, line, (int)sizeof line) <= GCode_ImportWriter::kLineLimit);
        header = header || juce::String(line) == "G17";
    }
    CHECK(header);
    return 0;
}

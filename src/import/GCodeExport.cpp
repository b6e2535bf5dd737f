#include "import/GCodeExport.h"

#include <memory>

#include "interp/Interp.h"
#include "settings/SettingsStruct.h"

int RunExportPath(Interpreter::LineListCls& program, double resolution,
                  int (*callback)(void*, int, const Position9*, int, double), void* user, juce::String* errorText)
{
    auto interp = std::make_unique<Interpreter::InterpCls>();
    interp->SetupFrom(&program, gInterpreter);
    interp->SetRunContext(user, callback, resolution);
    Interpreter::ApplyRunOptions(interp->tables, 3);
    const int code = Interpreter::RunProgram(*interp);
    if (code != -1 && errorText != nullptr)
        *errorText = interp->GetErrorText();
    return code;
}

namespace
{
int Keep(std::vector<ExportPathPoint>& points, int lineIndex, const Position9* point, int kind, double feed)
{
    if (point == nullptr)
        return 1;
    points.push_back({lineIndex, *point, kind, feed});
    return 1;
}
} // namespace

int GCode2CSV::PathCallback(void* user, int lineIndex, const Position9* point, int kind, double feed)
{
    return Keep(static_cast<GCode2CSV*>(user)->points, lineIndex, point, kind, feed);
}

int GCode2CSV::Run(Interpreter::LineListCls& program, juce::String* errorText)
{
    points.clear();
    return RunExportPath(program, gSettings.displayResolution, &GCode2CSV::PathCallback, this, errorText);
}

int GCode2Dxf::PathCallback(void* user, int lineIndex, const Position9* point, int kind, double feed)
{
    return Keep(static_cast<GCode2Dxf*>(user)->points, lineIndex, point, kind, feed);
}

int GCode2Dxf::Run(Interpreter::LineListCls& program, juce::String* errorText)
{
    points.clear();
    return RunExportPath(program, gSettings.displayResolution / 10.0, &GCode2Dxf::PathCallback, this, errorText);
}

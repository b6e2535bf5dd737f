#include "ui/panels/Comp_GCode.h"

#include "ui/view3d/Comp_OpenGL.h"
#include "ui/view3d/GCodeLoader.h"

Comp_GCode* gCompGCode = nullptr;

Comp_GCode::Comp_GCode() { simPosition.SetUnset(); }

Comp_GCode::~Comp_GCode() = default;

// ---- 3D view seam

namespace
{
// The preview highlights the selected line (entries are line + 1).
void SelectInPreview(int line)
{
    GCode_Loader* loader = gGCodeLoader;
    if (loader == nullptr)
        return;
    loader->SelectionEnterWrite();
    loader->ClearSelection();
    if (line >= 0)
        loader->AddSelection(line + 1);
    loader->SelectionExitWrite();
}
} // namespace

void Comp_GCode::SelectLine(int line)
{
    recordedCalls.push_back("SelectLine " + std::to_string(line));
    selectedLine = line;
    SelectInPreview(line);
}

void Comp_GCode::SelectLineNoSimUpdate(int line)
{
    recordedCalls.push_back("SelectLineNoSimUpdate " + std::to_string(line));
    selectedLine = line;
    SelectInPreview(line);
}

void Comp_GCode::SetSimPosition(bool shown, const Position9& position)
{
    recordedCalls.push_back(std::string("SetSimPosition ") + (shown ? "1" : "0"));
    if (gCompOpenGL != nullptr)
        gCompOpenGL->SetSimPosition(shown, position);
}

// ---- end of the 3D view seam

#include "ui/panels/Comp_GCode.h"

Comp_GCode* gCompGCode = nullptr;

Comp_GCode::Comp_GCode() { simPosition.SetUnset(); }

Comp_GCode::~Comp_GCode() = default;

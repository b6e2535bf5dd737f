// Coordinate systems, offsets, scaling, rotation, cutter compensation, blending and
// the settings commands (G10).
//
// Not built yet: every handler here records "Not implemented in this version".

#include "interp/Interp.h"
#include "interp/LineExec.h"

namespace Interpreter
{

namespace
{
int NotImplemented(InterpCls* owner, const char* name)
{
    return owner->LogError(1, name, true, "Not implemented in this version");
}
} // namespace

int LineExecCls::Cmd_Set_ToolTable(int, int, const Position9&, double, double, double)
{
    return NotImplemented(owner, "Cmd_Set_ToolTable");
}

int LineExecCls::Cmd_Set_CoordinateSystem(int, int, const Position9&, double)
{
    return NotImplemented(owner, "Cmd_Set_CoordinateSystem");
}

int LineExecCls::Cmd_Set_Transformation(int, int, const double*)
{
    return NotImplemented(owner, "Cmd_Set_Transformation");
}

int LineExecCls::Cmd_CoordinateSystem(int, int)
{
    return NotImplemented(owner, "Cmd_CoordinateSystem");
}

int LineExecCls::Cmd_WorkOffset(int, const Position9&, uint8_t, uint8_t)
{
    return NotImplemented(owner, "Cmd_WorkOffset");
}

int LineExecCls::Cmd_ToolOffset(int, const Position9&)
{
    return NotImplemented(owner, "Cmd_ToolOffset");
}

int LineExecCls::Cmd_SetLatheMode(int, int)
{
    return NotImplemented(owner, "Cmd_SetLatheMode");
}

int LineExecCls::Cmd_AxisOffset(int, const Position9&)
{
    return NotImplemented(owner, "Cmd_AxisOffset");
}

int LineExecCls::Cmd_AxisScale(int, const Vector3&, const Vector3&)
{
    return NotImplemented(owner, "Cmd_AxisScale");
}

int LineExecCls::Cmd_AxisRotation(int, const Vector3&, double)
{
    return NotImplemented(owner, "Cmd_AxisRotation");
}

int LineExecCls::Cmd_SetCompensation(int, int, double)
{
    return NotImplemented(owner, "Cmd_SetCompensation");
}

int LineExecCls::Cmd_BlendMode(int, int, double, double)
{
    return NotImplemented(owner, "Cmd_BlendMode");
}

} // namespace Interpreter

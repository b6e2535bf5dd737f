// Spline moves: cubic, quadratic and NURBS.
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

int LineExecCls::Cmd_MoveCubicSpline(int, const Position9&, const Vector3&, const Vector3&, uint8_t)
{
    return NotImplemented(owner, "Cmd_MoveCubicSpline");
}

int LineExecCls::Cmd_MoveQuadraticSpline(int, const Position9&, const Vector3&, uint8_t)
{
    return NotImplemented(owner, "Cmd_MoveQuadraticSpline");
}

int LineExecCls::Cmd_MoveNURBSSplineAdd(int, const Position9&, double, double, uint8_t)
{
    return NotImplemented(owner, "Cmd_MoveNURBSSplineAdd");
}

int LineExecCls::Cmd_MoveNURBSSpline(int, uint8_t)
{
    return NotImplemented(owner, "Cmd_MoveNURBSSpline");
}

} // namespace Interpreter

// Arcs, helices and circles.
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

int LineExecCls::Cmd_MoveArc(int, int, const Position9&, double, double, uint8_t, const Vector3&, double, int, uint8_t, double)
{
    return NotImplemented(owner, "Cmd_MoveArc");
}

int LineExecCls::Cmd_MoveCircle(int, uint8_t, double, double, double, double, uint8_t, uint8_t)
{
    return NotImplemented(owner, "Cmd_MoveCircle");
}

} // namespace Interpreter

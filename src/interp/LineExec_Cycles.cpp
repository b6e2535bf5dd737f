// Canned cycles and the spiral pocket.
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

int LineExecCls::Cmd_CycleDrilling(int, CycleStateCls&, uint8_t)
{
    return NotImplemented(owner, "Cmd_CycleDrilling");
}

int LineExecCls::Cmd_CycleSpiralPocket(int, CycleStateCls&, uint8_t)
{
    return NotImplemented(owner, "Cmd_CycleSpiralPocket");
}

} // namespace Interpreter

// Input and output commands.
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

int LineExecCls::Cmd_InputWait(int, int)
{
    return NotImplemented(owner, "Cmd_InputWait");
}

int LineExecCls::Cmd_Output(int, int, int)
{
    return NotImplemented(owner, "Cmd_Output");
}

int LineExecCls::Cmd_OutputPWM(int, int, double, double)
{
    return NotImplemented(owner, "Cmd_OutputPWM");
}

int LineExecCls::Cmd_OutputServo(int, int, double)
{
    return NotImplemented(owner, "Cmd_OutputServo");
}

int LineExecCls::Cmd_OutputSPI(int, int, int, int)
{
    return NotImplemented(owner, "Cmd_OutputSPI");
}

int LineExecCls::Cmd_OutputSPIpin(int, int, int, uint8_t, int)
{
    return NotImplemented(owner, "Cmd_OutputSPIpin");
}

int LineExecCls::Cmd_OutputSPIparam(int, int, int, int, int)
{
    return NotImplemented(owner, "Cmd_OutputSPIparam");
}

int LineExecCls::Cmd_OutputTX(int, int)
{
    return NotImplemented(owner, "Cmd_OutputTX");
}

int LineExecCls::Cmd_OutputTXparam(int, int, int)
{
    return NotImplemented(owner, "Cmd_OutputTXparam");
}

int LineExecCls::Cmd_OutputI2C(int, int, int)
{
    return NotImplemented(owner, "Cmd_OutputI2C");
}

int LineExecCls::Cmd_OutputI2Cparam(int, int, int, int, int, int)
{
    return NotImplemented(owner, "Cmd_OutputI2Cparam");
}

int LineExecCls::Cmd_Input(int, int, int)
{
    return NotImplemented(owner, "Cmd_Input");
}

int LineExecCls::Cmd_InputSPI(int, int, int, int)
{
    return NotImplemented(owner, "Cmd_InputSPI");
}

int LineExecCls::Cmd_InputSPIpin(int, int, int, int)
{
    return NotImplemented(owner, "Cmd_InputSPIpin");
}

int LineExecCls::Cmd_InputAux(int, int, int)
{
    return NotImplemented(owner, "Cmd_InputAux");
}

} // namespace Interpreter

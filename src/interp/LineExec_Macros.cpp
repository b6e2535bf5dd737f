// Generated subroutines: pushed subprogram frames and M-code macros.
//
// Not built yet: no M-code macro exists (every M code goes on to its own
// handler), and pushing a frame records "Not implemented in this version".

#include "interp/Interp.h"
#include "interp/LineExec.h"

namespace Interpreter
{

ProgramFrameCls* LineExecCls::PushSubCall(FrameEndCallback onEnd, BlockCls* lineCopy)
{
    (void)onEnd;
    (void)lineCopy;
    owner->LogError(1, "PushSubCall", true, "Not implemented in this version");
    return nullptr;
}

int LineExecCls::CallMacroSub(const char* name, LineListCls* text)
{
    (void)name;
    (void)text;
    return owner->LogError(1, "CallMacroSub", true, "Not implemented in this version");
}

int LineExecCls::OfferMCodeMacro(int mCode, bool* started)
{
    (void)mCode;
    *started = false;
    return 0;
}

} // namespace Interpreter

// Script blocks and operator dialogs.
//
// Not built yet: with scripts switched off a script line is discarded as the
// run options ask; with scripts on it records "Not implemented in this
// version". Operator dialogs are not shown (the reader discards them) while
// dialogs are off, and record the same error while they are on.

#include "interp/Interp.h"
#include "interp/LineExec.h"

namespace Interpreter
{

int LineExecCls::ExecScriptLine()
{
    InterpCls& I = *owner;
    if (!I.tables.allowScripts)
        return EndLine();
    return I.LogError(1, "ExecScriptLine", true, "Not implemented in this version");
}

int LineExecCls::ShowDlg()
{
    InterpCls& I = *owner;
    if (I.state.dialogRequest == nullptr || !I.tables.allowDialogs)
        return 0;
    return I.LogError(1, "ShowDlg", true, "Not implemented in this version");
}

} // namespace Interpreter

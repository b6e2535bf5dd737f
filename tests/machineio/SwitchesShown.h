#pragma once
// What the window and the text pipe show of the spindle and coolant: the
// machine interpreter's parameters read from outside its runs (as the pipe's
// "param" and the state tab's rows read them) and the state tab's active
// M-codes.

#include <cmath>
#include <mutex>
#include <string>

#include "interp/Interp.h"
#include "ui/panels/Comp_ValueRows.h"

namespace MachineIOTest
{

inline double ParamOutside(const char* name)
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    const Interpreter::NamedParamRec* rec = gInterpreter.state.globalParams.FindNamedParam(name);
    return rec != nullptr ? rec->value : std::nan("");
}

// The state tab's active M-codes of the spindle and coolant, in order.
inline std::string StateTabSwitches()
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    const std::string text = ActiveMCodesText(gInterpreter).toStdString();
    std::string out;
    for (const char* code : {"M03", "M04", "M05", "M07", "M08", "M09"})
        if (text.find(code) != std::string::npos)
            out += std::string(out.empty() ? "" : " ") + code;
    return out;
}

} // namespace MachineIOTest

/*
 * Answers a script's parameter reads and writes straight from the interpreter's program state,
 * picking numbered storage by index and the global or the current frame's list by the name's first
 * character.
 */
#include "script/ScriptAccess.h"

#include <cmath>
#include <limits>

#include "interp/InterpState.h"
#include "interp/NamedParams.h"

namespace Interpreter {

namespace {

constexpr double kInch = 25.4;

bool IsGlobalName(const char* name) { return name != nullptr && name[0] == '_'; }

bool InRange(int n) { return n >= 0 && n < kNumberedParamCount; }

}  // namespace

double ScriptStateAccess::GetParam(int n)
{
    return InRange(n) ? state.numbered[n] : 0.0;
}

void ScriptStateAccess::SetParam(int n, double value)
{
    // A number outside the range is dropped silently, just as GetParam reads it as 0.
    if (InRange(n))
        state.numbered[n] = value;
}

double ScriptStateAccess::GetNamedParam(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (!IsGlobalName(name))
        return state.Current().localParams.GetNamedParam(name);

    NamedParamRec* rec = state.globalParams.FindNamedParam(name);
    if (rec == nullptr)
        return 0.0;
    // Only the returned value is converted, the record keeps its own: in inch mode a stored length
    // of 50.8 reads as 2.
    if (state.modal.units == 1 && rec->unitClass == kUnitLength)
        return rec->value / kInch;
    return rec->value;
}

void ScriptStateAccess::SetNamedParam(const char* name, double value)
{
    // An empty name names nothing a program could read back.
    if (name == nullptr || name[0] == 0)
        return;
    if (IsGlobalName(name))
        state.globalParams.SetNamedParam(name, 0, 0, value);
    else
        state.Current().localParams.SetNamedParam(name, 0, 0, value);
}

}  // namespace Interpreter

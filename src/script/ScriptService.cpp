/*
 * Forwards the interpreter's script-block calls to a ScriptCls held by one context per
 * interpreter, and its kinematics calls to two free functions. A static object registers the
 * single service during static initialisation; the interpreter then asks that service for a
 * context and drives it through the ScriptBlockContext interface.
 */
#include "script/ScriptService.h"

#include "interp/Interp.h"
#include "script/ScriptKinematics.h"
#include "script/ScriptThread.h"

namespace Interpreter
{

namespace
{
class ScriptServiceImpl final : public ScriptService
{
public:
    // Each call builds a new context, which the caller owns; the service itself keeps no state.
    std::unique_ptr<ScriptBlockContext> CreateContext(InterpCls& owner) override
    {
        return std::make_unique<InterpScriptContext>(owner);
    }
    int KinematicsForward(bool scriptKinematics, Position9& a, Position9& b) override
    {
        return CallScriptForward(scriptKinematics, a, b);
    }
    int KinematicsInverse(bool scriptKinematics, Position9& a, Position9& b) override
    {
        return CallScriptInverse(scriptKinematics, a, b);
    }
};
} // namespace

InterpScriptContext::InterpScriptContext(InterpCls& owner)
    : access(owner.state), script(&owner, true, true, true, true, true)
{
    // The header declares access before script, so access is built first and destroyed last, and
    // this address stays valid for as long as script exists.
    script.SetProgramAccess(&access);
}

void InterpScriptContext::Reset()
{
    script.Reset();
}

void InterpScriptContext::AppendBlockLine(int length, const char* text)
{
    script.block.AppendLine(length, text);
}

void InterpScriptContext::ClearBlock()
{
    script.block.Clear();
}

bool InterpScriptContext::RunBlock(ScriptStopFn stop, void* stopUser, ScriptHoldFn hold, void* holdUser)
{
    // The hooks are thread-local and ScriptThread::Run reads them as it starts, so they must be
    // set before the block runs, on the same thread. The scope's end puts back the previous pair,
    // which lets runs nest.
    ScriptThread::WaitingScope waiting(hold, holdUser);
    return script.RunBlock(stop, stopUser);
}

bool InterpScriptContext::WasStopped() const
{
    return script.WasStopped();
}

const char* InterpScriptContext::GetError() const
{
    return script.GetError();
}

bool InterpScriptContext::HasOutputLine() const
{
    return script.HasOutputLine();
}

int InterpScriptContext::TakeOutputLine(char* buffer, int size)
{
    return script.TakeOutputLine(buffer, size);
}

void InterpScriptContext::ClearOutput()
{
    script.ClearOutput();
}

namespace
{
// Installed when the library loads, before anything runs a program.
struct InstallAtLoad
{
    // Going through the function builds the service on first use, whatever order static objects
    // are initialised in.
    InstallAtLoad() { SetScriptService(&ScriptBlockService()); }
} gInstallAtLoad;
} // namespace

ScriptService& ScriptBlockService()
{
    // Never destroyed: a run thread may still ask it while the process ends.
    static ScriptServiceImpl* service = new ScriptServiceImpl();
    return *service;
}

} // namespace Interpreter

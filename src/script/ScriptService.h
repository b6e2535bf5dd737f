#pragma once
// The script side of the interpreter's script blocks (interp/ScriptBlocks.h):
// each interpreter's context is a full script context (all function groups)
// whose Program functions act on that interpreter's program state, and the
// kinematics calls go to gScript (ScriptKinematics.h). The service is
// installed (Interpreter::SetScriptService) when the library loads, as gScript
// is built then: whatever links the script folder runs script blocks.

#include "interp/ScriptBlocks.h"
#include "script/ScriptAccess.h"
#include "script/ScriptCls.h"

namespace Interpreter
{

// One interpreter's script context.
class InterpScriptContext final : public ScriptBlockContext
{
public:
    explicit InterpScriptContext(InterpCls& owner);

    // The script context itself (tests look into its block and output).
    ScriptCls& Script() { return script; }

    void Reset() override;
    void AppendBlockLine(int length, const char* text) override;
    void ClearBlock() override;
    bool RunBlock(ScriptStopFn stop, void* stopUser, ScriptHoldFn hold, void* holdUser) override;
    bool WasStopped() const override;
    const char* GetError() const override;
    bool HasOutputLine() const override;
    int TakeOutputLine(char* buffer, int size) override;
    void ClearOutput() override;

private:
    ScriptStateAccess access;
    ScriptCls script;
};

// The one service object; it lives until the process ends.
ScriptService& ScriptBlockService();

} // namespace Interpreter

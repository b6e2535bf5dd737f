// A whole program through a run of the preview's kind: subprogram scan,
// program begin, every line, program end, with the default loop limit.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "settings/SettingsStruct.h"

using namespace Interpreter;

namespace
{
int Take(void*, MotionCmd::Data*)
{
    return 1;
}
int TakePoint(void*, int, const Position9*, int, double)
{
    return 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static InterpCls* interp = [] {
        FuzzSupport::LoadDefaultSettings();
        InitCodeTables();
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        ApplyRunOptions(gInterpreter.tables, 0);
        return new InterpCls();
    }();
    if (size > 64 * 1024)
        return 0;

    LineListCls program;
    program.LoadFromMemory(reinterpret_cast<const char*>(data), (int) size);
    program.BuildIndex();
    interp->SetupFrom(&program, gInterpreter);
    ApplyRunOptions(interp->tables, 3);
    interp->SetProcessCallback(nullptr, &Take);
    interp->SetRunContext(nullptr, &TakePoint, 0.1);
    RunProgram(*interp);
    interp->exec.DiscardPendingLine();
    interp->Setup(nullptr, nullptr, nullptr);
    return 0;
}

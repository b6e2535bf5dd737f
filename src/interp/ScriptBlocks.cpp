/*
 * Holds the installed script service as a bare atomic pointer; it neither owns nor deletes the
 * service.
 */
#include "interp/ScriptBlocks.h"

#include <atomic>

namespace Interpreter
{

namespace
{
std::atomic<ScriptService*> gService{nullptr};
} // namespace

void SetScriptService(ScriptService* service)
{
    gService.store(service);
}

ScriptService* GetScriptService()
{
    return gService.load();
}

} // namespace Interpreter

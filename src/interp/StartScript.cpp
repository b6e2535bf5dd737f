/*
 * Fetches the start text through an installed function pointer, called anew for each request.
 */
#include "interp/StartScript.h"

#include <atomic>

namespace Interpreter
{

namespace
{
std::atomic<StartScriptSource> gSource{nullptr};
} // namespace

void SetStartScriptSource(StartScriptSource source)
{
    gSource.store(source);
}

std::string GetStartScript()
{
    // One load, so the test and the call see the same pointer.
    const StartScriptSource source = gSource.load();
    return source != nullptr ? source() : std::string();
}

} // namespace Interpreter

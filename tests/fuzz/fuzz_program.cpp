// A whole program through one preview pass: the loader puts it into the
// loaded program, rebuilds the index and runs its interpreter (subprogram
// scan, program begin, every line, program end) into its path callback, with
// the default loop limit and small line and time limits. Every run of every
// line must lie inside the toolpath and every vertex must name a line of the
// program.

#include <cstddef>
#include <cstdint>

#include "FuzzPreview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    FuzzPreview::RunProgram(reinterpret_cast<const char*>(data), size);
    return 0;
}

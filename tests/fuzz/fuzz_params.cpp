// The parameter file: any bytes are read into the registered parameters;
// what is read, written and read again gives the same text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "interp/InterpState.h"
#include "interp/NamedParams.h"

using namespace Interpreter;

namespace
{
// One state with the names registered once (registering is slow); each read
// starts from positions that are all unset.
std::string ReadAndFormat(const void* data, size_t size)
{
    static ProgramStateCls* state = [] {
        auto* s = new ProgramStateCls();
        RegisterNamedParams(s->globalParams);
        return s;
    }();
    state->modal.workOffset.SetUnset();
    state->modal.home1.SetUnset();
    state->modal.home2.SetUnset();
    ParseParameterFile(fmemopen(const_cast<void*>(data), size, "r"), state->globalParams, state->modal);
    return FormatParameterFile(state->modal);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string first = ReadAndFormat(data, size);
    if (ReadAndFormat(first.data(), first.size()) != first)
        std::abort();
    return 0;
}

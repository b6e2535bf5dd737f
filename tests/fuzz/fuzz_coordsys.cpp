// The coordinate system file: any bytes are read; what is read, written and
// read again gives the same text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "interp/CoordSysTable.h"

using namespace Interpreter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto table = std::make_unique<CoordSysTableCls>();
    table->ParseFile(fmemopen(const_cast<uint8_t*>(data), size, "r"));
    const std::string first = table->Format();
    auto again = std::make_unique<CoordSysTableCls>();
    again->ParseFile(fmemopen(const_cast<char*>(first.data()), first.size(), "r"));
    if (again->Format() != first)
        std::abort();
    return 0;
}

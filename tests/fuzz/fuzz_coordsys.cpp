// The coordinate system file: any bytes are read; what is read, written and
// read again gives the same text.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "interp/CoordSysTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::CheckTableRoundTrip<Interpreter::CoordSysTableCls>(data, size);
    return 0;
}

// The warp and point-pair files: any bytes are read; every point read is
// finite, and the pairs written and read again are the same to six decimals.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "interp/TransformFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const Position9& p : Interpreter::ParseWarpText(bytes))
        for (double v : p.axis)
            if (!std::isfinite(v))
                std::abort();
    const auto pairs = Interpreter::ParsePointPairText(bytes);
    const auto again = Interpreter::ParsePointPairText(Interpreter::FormatPointPairText(pairs));
    if (again.size() != pairs.size())
        std::abort();
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const double a[4] = {pairs[i].sourceX, pairs[i].sourceY, pairs[i].destX, pairs[i].destY};
        const double b[4] = {again[i].sourceX, again[i].sourceY, again[i].destX, again[i].destY};
        for (int k = 0; k < 4; ++k)
            if (!(std::fabs(a[k] - b[k]) <= 5.0000001e-7 + std::fabs(a[k]) * 1e-15))
                std::abort();
    }
    return 0;
}

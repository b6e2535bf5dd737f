// COBS framing: any bytes decode without passing a buffer, and any bytes
// encode and decode back to themselves.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Framing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> decoded(size + 1);
    CobsDecodeResult d{};
    CobsDecode(&d, decoded.data(), decoded.size(), data, size);
    // The status is not checked, since arbitrary input may be bad framing; only the reported
    // lengths must stay in bounds.
    if (d.outLen > decoded.size() || d.inLen > size)
        std::abort();

    std::vector<uint8_t> encoded(CobsEncodedSizeMax(size));
    CobsEncodeResult e{};
    CobsEncode(&e, encoded.data(), encoded.size(), data, size);
    // Encoding has no bad input, so with a buffer of the maximum size anything but success is an
    // error.
    if (e.status != kCobsOk || e.outLen > encoded.size())
        std::abort();
    std::vector<uint8_t> back(size + 1);
    CobsDecodeResult r{};
    CobsDecode(&r, back.data(), back.size(), encoded.data(), e.outLen);
    // Empty input skips memcmp, as data may then be null.
    if (r.status != kCobsOk || r.outLen != size || (size > 0 && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    (void) Crc8(data, size);
    return 0;
}

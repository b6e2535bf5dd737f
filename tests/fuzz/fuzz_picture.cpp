// The picture decoder (PNG, JPEG, GIF held in memory), with sizes declared
// far beyond what the bytes hold.
//
// Byte 0, bit 0 set: bytes 1-8 are a width and a height (two 32-bit little-
// endian numbers) written into the picture's header before it is decoded:
// PNG's IHDR (its checksum made right), JPEG's first frame header (16 bits
// each), GIF's screen and first image descriptor (16 bits each). The
// picture's bytes follow (from byte 9, or from byte 1 when bit 0 is clear).
//
// Checks: an image comes back only for a size of 1 to 16 Mi pixels. Memory:
// the run's RSS limit catches a decode that allocates for a declared size.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "FuzzSupport.h"
#include "ui/toolkit/PictureDecode.h"

namespace
{

uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void PutBig16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void PutBig32(uint8_t* p, uint32_t v)
{
    PutBig16(p, v >> 16);
    PutBig16(p + 2, v);
}

void PutLittle16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Declare(std::vector<uint8_t>& b, uint32_t width, uint32_t height)
{
    const size_t n = b.size();
    if (n >= 33 && b[0] == 0x89 && std::memcmp(b.data() + 12, "IHDR", 4) == 0)
    {
        PutBig32(&b[16], width);
        PutBig32(&b[20], height);
        PutBig32(&b[29], static_cast<uint32_t>(crc32(0L, b.data() + 12, 17)));
        return;
    }
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xD8)
    {
        // The first frame header: SOF0..SOF15 except DHT, JPG and DAC.
        for (size_t i = 2; i + 9 <= n; ++i)
            if (b[i] == 0xFF && (b[i + 1] & 0xF0) == 0xC0 && b[i + 1] != 0xC4 && b[i + 1] != 0xC8 &&
                b[i + 1] != 0xCC)
            {
                PutBig16(&b[i + 5], height);
                PutBig16(&b[i + 7], width);
                return;
            }
        return;
    }
    if (n >= 10 && std::memcmp(b.data(), "GIF", 3) == 0)
    {
        PutLittle16(&b[6], width);
        PutLittle16(&b[8], height);
        for (size_t i = 13; i + 9 <= n; ++i)
            if (b[i] == 0x2C)
            {
                PutLittle16(&b[i + 5], width);
                PutLittle16(&b[i + 7], height);
                return;
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool declare = (data[0] & 1) != 0;
    const size_t from = declare ? 9 : 1;
    if (size < from)
        return 0;
    std::vector<uint8_t> picture(data + from, data + size);
    if (declare)
        Declare(picture, Get32(data + 1), Get32(data + 5));

    const juce::Image image = DecodePicture(picture.data(), picture.size());
    if (image.isValid())
    {
        const uint64_t pixels = static_cast<uint64_t>(image.getWidth()) * static_cast<uint64_t>(image.getHeight());
        CHECK(pixels >= 1 && pixels <= 16u * 1024u * 1024u);
    }
    return 0;
}

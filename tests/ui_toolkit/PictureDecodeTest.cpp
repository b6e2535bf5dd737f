// The picture decoder against pictures whose header declares a size their
// bytes do not hold: a size beyond the limit is refused before memory is
// taken for it (the process's peak memory hardly moves), a size at the limit
// still decodes.

#include "ui/toolkit/PictureDecode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace
{

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void Append32(Bytes& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<uint8_t>(v >> shift));
}

// A progressive JPEG of 8 x 8 grey pixels whose frame header then declares
// width x height: its few scans cover a corner, the rest is missing.
Bytes ProgressiveJpeg(uint32_t width, uint32_t height)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &out, &length);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    uint8_t row[8 * 3];
    for (uint8_t& v : row)
        v = 128;
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW r = row;
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes b(out, out + length);
    std::free(out);
    // SOF2: marker, length, precision, height, width.
    for (size_t i = 0; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC2)
        {
            Put16(b, i + 5, height);
            Put16(b, i + 7, width);
            return b;
        }
    ADD_FAILURE() << "no progressive frame header";
    return {};
}

void AppendChunk(Bytes& b, const char* type, const Bytes& data)
{
    Append32(b, static_cast<uint32_t>(data.size()));
    const size_t start = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    Append32(b, static_cast<uint32_t>(crc32(0L, b.data() + start, static_cast<uInt>(b.size() - start))));
}

// A PNG (8-bit RGBA) declaring width x height whose image data holds one
// short row.
Bytes DeclaredPng(uint32_t width, uint32_t height)
{
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Append32(header, width);
    Append32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    AppendChunk(b, "IHDR", header);
    const Bytes row(1 + 4 * 8, 0);
    Bytes packed(compressBound(static_cast<uLong>(row.size())));
    uLongf packedLength = static_cast<uLongf>(packed.size());
    compress(packed.data(), &packedLength, row.data(), static_cast<uLong>(row.size()));
    packed.resize(packedLength);
    AppendChunk(b, "IDAT", packed);
    AppendChunk(b, "IEND", {});
    return b;
}

// ThreadSanitizer keeps shadow pages beside every page the decoder touches.
#if defined(__SANITIZE_THREAD__)
constexpr long kShadowFactor = 3;
#else
constexpr long kShadowFactor = 1;
#endif

// A field of /proc/self/status in kB; -1 when missing.
long StatusKb(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// How far the process's peak resident memory rose above its size before
// the call, in MB; -1 when the peak cannot be reset here.
long PeakGrowthMb(const std::function<void()>& call)
{
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5"; // the peak becomes the present size
        if (!reset.flush())
            return -1;
    }
    const long before = StatusKb("VmRSS");
    call();
    const long peak = StatusKb("VmHWM");
    if (before < 0 || peak < 0)
        return -1;
    return (peak - before) / 1024;
}

} // namespace

TEST(PictureDecode, DeclaredSizesBeyondTheLimitAreRefusedBeforeTheyCostMemory)
{
    struct Case
    {
        const char* name;
        Bytes data;
        bool decodes;
        long maxGrowthMb; // peak memory the decode may add
    };
    // The limit is 16 Mi pixels (4096 x 4096). A progressive JPEG keeps the
    // coefficients of the whole declared picture: 8192 x 8192 would take
    // about 200 MB (twice that for the pixels).
    const Case cases[] = {
        {"progressive jpeg 8192 x 8192", ProgressiveJpeg(8192, 8192), false, 32},
        {"progressive jpeg 65535 x 65535", ProgressiveJpeg(65535, 65535), false, 32},
        {"progressive jpeg 4097 x 4096", ProgressiveJpeg(4097, 4096), false, 32},
        {"png 100000 x 100000", DeclaredPng(100000, 100000), false, 32},
        {"png 4097 x 4096", DeclaredPng(4097, 4096), false, 32},
        // At the limit: the missing data decodes as grey, within bounds.
        {"progressive jpeg 4096 x 4096", ProgressiveJpeg(4096, 4096), true, 400},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::Image image;
        const long growth = PeakGrowthMb([&] { image = DecodePicture(c.data.data(), c.data.size()); });
        EXPECT_EQ(image.isValid(), c.decodes);
        if (c.decodes)
        {
            EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 4096, 4096));
        }
        if (growth < 0)
            ADD_FAILURE() << "the peak memory of the process cannot be read here";
        else
            EXPECT_LE(growth, c.maxGrowthMb * kShadowFactor);
    }
}

/*
 * Tests COBS framing, which removes zero bytes from a message so that zero can serve as the
 * delimiter, and a CRC-8 checksum. The local Encode and Decode wrappers give the codec an output
 * buffer of chosen size, check that the reported length fits and trim the buffer to it. Known
 * vectors fix the format, generated data checks the round trip, and damaged or cramped input
 * checks the status codes. The CRC is computed by table, bit by bit and incrementally, and the
 * three must agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Framing.h"

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& src, size_t room, CobsEncodeResult* r)
{
    Bytes dst(room, 0xEE);
    CobsEncode(r, dst.data(), dst.size(), src.data(), src.size());
    // Checked before the resize, which would otherwise grow the vector and hide a length beyond
    // the room given.
    EXPECT_LE(r->outLen, room);
    dst.resize(r->outLen);
    return dst;
}

Bytes Encode(const Bytes& src)
{
    CobsEncodeResult r{};
    // CobsEncodedSizeMax must be enough for any content of this length, so a status other than 0
    // here means the bound is too small.
    Bytes out = Encode(src, CobsEncodedSizeMax(src.size()), &r);
    EXPECT_EQ(r.status, 0);
    return out;
}

Bytes Decode(const Bytes& src, size_t room, CobsDecodeResult* r)
{
    Bytes dst(room, 0xEE);
    CobsDecode(r, dst.data(), dst.size(), src.data(), src.size());
    EXPECT_LE(r->outLen, room);
    dst.resize(r->outLen);
    return dst;
}

Bytes Counting(uint8_t first, size_t count) // first, first + 1, ... (wrapping past 0xFF to 0x01)
{
    Bytes b;
    uint8_t v = first;
    for (size_t i = 0; i < count; ++i)
    {
        b.push_back(v);
        // Wraps from 0xFF to 1 and so skips 0, which keeps the sequence free of zeros and lets it
        // fill a block.
        v = uint8_t(v == 0xFF ? 1 : v + 1);
    }
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(Cobs, EncodesKnownVectors)
{
    // A code byte is one more than the number of data bytes after it, and the end of a block
    // stands for a zero unless the code is 0xFF or the input ends. So 11 22 00 33 becomes 03 11
    // 22, then 02 33.
    const struct
    {
        const char* name;
        Bytes in;
        Bytes out;
    } cases[] = {
        {"empty", {}, {0x01}},
        {"one zero", {0x00}, {0x01, 0x01}},
        {"two zeros", {0x00, 0x00}, {0x01, 0x01, 0x01}},
        {"zero inside", {0x11, 0x22, 0x00, 0x33}, {0x03, 0x11, 0x22, 0x02, 0x33}},
        {"no zero", {0x11, 0x22, 0x33, 0x44}, {0x05, 0x11, 0x22, 0x33, 0x44}},
        {"trailing zeros", {0x11, 0x00, 0x00, 0x00}, {0x02, 0x11, 0x01, 0x01, 0x01}},
        // 254 non-zero bytes fill one block exactly: code 0xFF, nothing after.
        {"full block", Counting(1, 254), Cat({{0xFF}, Counting(1, 254)})},
        // One more byte opens a second block.
        {"full block and one", Counting(1, 255), Cat({{0xFF}, Counting(1, 254), {0x02, 0xFF}})},
        {"253 and a zero", Cat({Counting(1, 253), {0x00}}), Cat({{0xFE}, Counting(1, 253), {0x01}})},
        {"254 and a zero", Cat({Counting(1, 254), {0x00}}), Cat({{0xFF}, Counting(1, 254), {0x01, 0x01}})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encode(c.in), c.out);

        CobsDecodeResult r{};
        // The four spare bytes let surplus output show up as a wrong result instead of being cut
        // off.
        EXPECT_EQ(Decode(c.out, c.in.size() + 4, &r), c.in);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.inLen, c.out.size());
    }
}

TEST(Cobs, RoundTripsVariedData)
{
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the upper half is used.
        return seed >> 16;
    };
    for (size_t len = 0; len < 800; len += 37)
    {
        // 0 means no zeros at all, and the test of zeroEvery below also prevents a modulo by zero.
        // The value 300 tends to leave runs longer than one 254-byte block.
        for (unsigned zeroEvery : {0u, 2u, 50u, 300u})
        {
            Bytes in(len);
            for (uint8_t& b : in)
            {
                b = uint8_t(next() % 255 + 1);
                if (zeroEvery && next() % zeroEvery == 0)
                    b = 0;
            }
            const Bytes enc = Encode(in);
            EXPECT_EQ(std::memchr(enc.data(), 0, enc.size()), nullptr) << "no zero in a frame";
            CobsDecodeResult r{};
            EXPECT_EQ(Decode(enc, len + 1, &r), in);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.inLen, enc.size());
        }
    }
}

TEST(Cobs, DecoderReportsBadFrames)
{
    CobsDecodeResult r{};

    // A delimiter where a code byte is expected ends the decoding and is consumed.
    EXPECT_EQ(Decode({0x03, 0x11, 0x22, 0x00, 0x02, 0x33}, 16, &r), (Bytes{0x11, 0x22}));
    EXPECT_EQ(r.status, kCobsZeroCode);
    // Two data bytes, the code before them and the delimiter make four. The bytes 02 33 behind it
    // remain unread for the next frame.
    EXPECT_EQ(r.inLen, 4u);

    // A code byte promising more than the input holds.
    EXPECT_EQ(Decode({0x05, 0x11, 0x22}, 16, &r), (Bytes{0x11, 0x22}));
    EXPECT_EQ(r.status, kCobsInputTooShort);
    EXPECT_EQ(r.inLen, 3u);

    // A zero inside a block.
    Decode({0x03, 0x11, 0x00, 0x02, 0x33}, 16, &r);
    EXPECT_EQ(r.status, kCobsZeroInBlock);

    // Output too small: the output is cut at its size and says so.
    EXPECT_EQ(Decode({0x03, 0x11, 0x22, 0x02, 0x33}, 3, &r), (Bytes{0x11, 0x22, 0x00}));
    // The zero between the blocks takes the third and last place, so 0x33 no longer fits.
    EXPECT_EQ(r.status, kCobsOutputTooSmall);

    uint8_t dst[4];
    const uint8_t src[2] = {0x02, 0x11};
    CobsDecode(&r, nullptr, 4, src, 2);
    EXPECT_EQ(r.status, kCobsNullPointer);
    EXPECT_EQ(r.outLen, 0u);
    EXPECT_EQ(r.inLen, 0u);
    CobsDecode(&r, dst, 4, nullptr, 2);
    EXPECT_EQ(r.status, kCobsNullPointer);
}

TEST(Cobs, EncoderNeverWritesPastItsBuffer)
{
    const Bytes in{0x11, 0x22, 0x33};
    // Three non-zero bytes need four when encoded, so each room from 0 to 3 is too small.
    for (size_t room = 0; room < 4; ++room)
    {
        CobsEncodeResult r{};
        std::vector<uint8_t> dst(room + 1, 0xEE); // one guard byte
        CobsEncode(&r, dst.data(), room, in.data(), in.size());
        EXPECT_EQ(r.status, kCobsOutputTooSmall) << room;
        EXPECT_LE(r.outLen, room);
        EXPECT_EQ(dst[room], 0xEE) << room;
    }
    CobsEncodeResult r{};
    uint8_t dst[8];
    CobsEncode(&r, dst, sizeof dst, nullptr, 3);
    EXPECT_EQ(r.status, kCobsNullPointer);
    EXPECT_EQ(r.outLen, 0u);
}

TEST(Crc8, KnownVectors)
{
    const struct
    {
        // A std::string carries its length, so messages made of NUL bytes are checked in full.
        std::string data;
        uint8_t crc;
    } cases[] = {
        {"123456789", 0xF4},
        {"", 0x00},
        {std::string(1, '\x01'), 0x07}, // the polynomial itself
        {std::string(2, '\0'), 0x00},
        {"A", 0xC0},
        {"\xFF", 0xF3},
    };
    for (const auto& c : cases)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(c.data.data());
        EXPECT_EQ(Crc8(p, c.data.size()), c.crc) << c.data;
        EXPECT_EQ(Crc8Bitwise(p, c.data.size()), c.crc) << c.data;

        uint8_t running = Crc8Init();
        for (uint8_t b : c.data)
            Crc8Update(&running, b);
        EXPECT_EQ(running, c.crc) << c.data;
    }
}

TEST(Crc8, TableMatchesBitwiseAndDetectsItself)
{
    for (int v = 0; v < 256; ++v)
    {
        const uint8_t b = uint8_t(v);
        EXPECT_EQ(Crc8(&b, 1), Crc8Bitwise(&b, 1)) << v;
    }
    // A message followed by its own CRC checks to 0.
    std::vector<uint8_t> msg{0xBB, 0x10, 0x00, 0x42, 0x7F, 0x80, 0xFF};
    // This works because the CRC is appended unmodified, with no final inversion; the check over
    // message and CRC then cancels to 0.
    msg.push_back(Crc8(msg.data(), msg.size()));
    EXPECT_EQ(Crc8(msg.data(), msg.size()), 0);
    msg[2] ^= 0x04; // a single flipped bit is always caught
    EXPECT_NE(Crc8(msg.data(), msg.size()), 0);
}

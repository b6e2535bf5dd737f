/*
 * Frames byte data with COBS and computes CRC-8 checksums; the two halves do not call each other.
 * The COBS functions make one pass over the input, check the room before storing each data byte,
 * and report lengths and status through a result struct. The CRC is available through a table
 * built at compile time or bit by bit, with equal results.
 */
#include "core/Framing.h"

#include <array>

// Reserves a place for each code byte and fills it in when the block ends. 11 00 22 becomes 02 11
// 02 22: the zero closes the first block with code 2, and the end of input closes the second.
void CobsEncode(CobsEncodeResult* result, uint8_t* dst, size_t dstSize, const uint8_t* src, size_t srcLen)
{
    if (!result)
        return;
    *result = CobsEncodeResult{0, kCobsOk};
    if (!dst || (!src && srcLen > 0)) // an empty input may come without a buffer
    {
        result->status = kCobsNullPointer;
        return;
    }
    if (dstSize == 0)
    {
        result->status = kCobsOutputTooSmall;
        return;
    }

    size_t codePos = 0; // where the code byte of the open block goes
    size_t out = 1;
    uint8_t code = 1;   // length of the open block + 1
    bool blockOpen = true;

    for (size_t i = 0; i < srcLen; ++i)
    {
        // Opening the next block is put off until more data arrives, so exactly 254 non-zero bytes
        // encode to 255 bytes with no empty block behind them.
        if (!blockOpen)
        {
            // A full block has just been closed and more data follows.
            if (out >= dstSize)
            {
                result->status = kCobsOutputTooSmall;
                break;
            }
            codePos = out++;
            code = 1;
            blockOpen = true;
        }

        const uint8_t b = src[i];
        if (b == 0)
        {
            dst[codePos] = code; // the zero is implied by this block's end
            if (out >= dstSize)
            {
                blockOpen = false;
                result->status = kCobsOutputTooSmall;
                break;
            }
            codePos = out++;
            code = 1;
            continue;
        }

        if (out >= dstSize)
        {
            result->status = kCobsOutputTooSmall;
            break;
        }
        dst[out++] = b;
        if (++code == 0xFF)
        {
            dst[codePos] = code; // full block: no implied zero
            blockOpen = false;
        }
    }
    // Also runs after a cut, so the code matches the bytes stored: 11 22 33 into 3 bytes gives 03
    // 11 22.
    if (blockOpen)
        dst[codePos] = code;
    result->outLen = out;
}

// The zero between blocks is held back until another code byte is seen, so the last block adds
// none: 02 11 02 22 gives 11 00 22.
void CobsDecode(CobsDecodeResult* result, uint8_t* dst, size_t dstSize, const uint8_t* src, size_t srcLen)
{
    if (!result)
        return;
    *result = CobsDecodeResult{0, 0, kCobsOk};
    if (!dst || (!src && srcLen > 0)) // an empty input may come without a buffer
    {
        result->status = kCobsNullPointer;
        return;
    }

    size_t in = 0;
    size_t out = 0;
    bool pendingZero = false; // the zero that ends the previous block, written once another block follows
    int status = kCobsOk;

    while (in < srcLen)
    {
        const uint8_t code = src[in];
        if (code == 0)
        {
            // A frame delimiter (or a corrupt frame): stop, and count the zero.
            status |= kCobsZeroCode;
            ++in;
            break;
        }
        if (pendingZero)
        {
            // Stops before the code byte is consumed, so inLen excludes this block.
            if (out >= dstSize)
            {
                status |= kCobsOutputTooSmall;
                break;
            }
            dst[out++] = 0;
            pendingZero = false;
        }
        ++in;

        size_t n = size_t(code) - 1;
        // Takes what is left: 05 11 22 yields 11 22 with kCobsInputTooShort.
        if (n > srcLen - in)
        {
            status |= kCobsInputTooShort;
            n = srcLen - in;
        }
        bool full = false;
        for (size_t k = 0; k < n; ++k)
        {
            if (out >= dstSize)
            {
                full = true;
                break;
            }
            const uint8_t b = src[in];
            // Flagged but still copied, and decoding goes on.
            if (b == 0)
                status |= kCobsZeroInBlock;
            dst[out++] = b;
            ++in;
        }
        if (full)
        {
            status |= kCobsOutputTooSmall;
            break;
        }
        if (code != 0xFF)
            pendingZero = true;
    }

    result->outLen = out;
    result->inLen = in;
    result->status = status;
}

namespace
{
constexpr uint8_t kCrc8Poly = 0x07;

// Shifts out eight bits, highest first. 0x01 reaches 0x80 after seven shifts, and the eighth gives
// 0x07.
constexpr uint8_t Crc8Step(uint8_t crc)
{
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 0x80) ? uint8_t((crc << 1) ^ kCrc8Poly) : uint8_t(crc << 1);
    return crc;
}

constexpr std::array<uint8_t, 256> MakeCrc8Table()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = Crc8Step(uint8_t(i));
    return table;
}

constexpr std::array<uint8_t, 256> kCrc8Table = MakeCrc8Table();
} // namespace

uint8_t Crc8Init()
{
    return 0;
}

// Both operands are 8 bits wide, so the index stays within 0..255.
void Crc8Update(uint8_t* crc, uint8_t data)
{
    if (crc)
        *crc = kCrc8Table[size_t(*crc ^ data)];
}

uint8_t Crc8(const uint8_t* buffer, size_t length)
{
    uint8_t crc = Crc8Init();
    if (!buffer)
        return crc;
    for (size_t i = 0; i < length; ++i)
        Crc8Update(&crc, buffer[i]);
    return crc;
}

// Needs no table; kCrc8Poly is shared with the table version, which keeps both in agreement.
uint8_t Crc8Bitwise(const uint8_t* buffer, size_t length)
{
    uint8_t crc = Crc8Init();
    if (!buffer)
        return crc;
    for (size_t i = 0; i < length; ++i)
    {
        crc ^= buffer[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? uint8_t((crc << 1) ^ kCrc8Poly) : uint8_t(crc << 1);
    }
    return crc;
}

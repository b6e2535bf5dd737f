#pragma once
// Consistent overhead byte stuffing (COBS) and CRC-8.
//
// COBS: the data is cut into blocks at every zero byte and after 254 non-zero
// bytes; each block is preceded by a code byte of its length + 1. A block with
// code 0xFF (254 data bytes) carries no implied zero; every other block except
// the last stands for its bytes followed by a zero. The encoder writes no frame
// delimiter; empty input encodes as the single byte 0x01.
//
// CRC-8: polynomial 0x07, initial value 0, no reflection, no final XOR
// (the value for "123456789" is 0xF4).

#include <cstddef>
#include <cstdint>

// Status bits of the COBS results.
enum CobsStatus : int
{
    kCobsOk = 0,
    kCobsNullPointer = 1,     // a buffer pointer was null (empty input may have none): nothing done, lengths 0
    kCobsOutputTooSmall = 2,  // the output buffer filled up; the output is cut there
    kCobsZeroCode = 4,        // decoder: a zero where a code byte was expected (stops; counted as consumed)
    kCobsInputTooShort = 8,   // decoder: a code byte promises more bytes than the input holds
    kCobsZeroInBlock = 16,    // decoder: a zero byte inside a block
};

struct CobsEncodeResult
{
    size_t outLen;
    int status;
};

struct CobsDecodeResult
{
    size_t outLen;
    size_t inLen; // input bytes consumed
    int status;
};

// The largest encoded size of srcLen bytes.
constexpr size_t CobsEncodedSizeMax(size_t srcLen)
{
    return srcLen + srcLen / 254 + 1;
}

void CobsEncode(CobsEncodeResult* result, uint8_t* dst, size_t dstSize, const uint8_t* src, size_t srcLen);
void CobsDecode(CobsDecodeResult* result, uint8_t* dst, size_t dstSize, const uint8_t* src, size_t srcLen);

uint8_t Crc8Init();
void Crc8Update(uint8_t* crc, uint8_t data);
uint8_t Crc8(const uint8_t* buffer, size_t length);
uint8_t Crc8Bitwise(const uint8_t* buffer, size_t length);

#pragma once
// Shared set-up of the fuzz targets: the settings record at its defaults, a
// scratch folder of this process, files written from the fuzzer's bytes,
// inputs read as records, and the check that ends a run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

// A broken expectation ends the run with the expression and its line.
#define CHECK(condition)                                                                                              \
    do                                                                                                                \
    {                                                                                                                 \
        if (!(condition))                                                                                             \
        {                                                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                       \
            std::abort();                                                                                             \
        }                                                                                                             \
    } while (false)

namespace FuzzSupport
{

// gSettings filled with the defaults of every key (LoadSettings over an empty
// store); the store is then freed again. Runs once.
void LoadDefaultSettings();

// A folder of this process below /dev/shm (or the temporary folder), removed
// at exit.
const juce::File& ScratchFolder();

// Replaces the file with exactly these bytes.
void WriteBytes(const juce::File& file, const uint8_t* data, size_t size);

// One record of an input made of records: a tag, a length and that many
// bytes (cut at the end of the input).
struct Record
{
    uint8_t tag;
    std::vector<uint8_t> bytes;
};

// The records of the input from byte `from` on.
inline std::vector<Record> Records(const uint8_t* data, size_t size, size_t from)
{
    std::vector<Record> records;
    for (size_t at = from; at + 1 < size;)
    {
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        records.push_back(Record{data[at], std::vector<uint8_t>(data + at + 2, data + at + 2 + length)});
        at += 2 + length;
    }
    return records;
}

// A table file's round trip: the bytes read into a fresh Table and written
// as text, that text read into another and written again, must give the same
// text; otherwise the run ends.
template <typename Table>
void CheckTableRoundTrip(const uint8_t* data, size_t size)
{
    auto table = std::make_unique<Table>();
    table->ParseFile(fmemopen(const_cast<uint8_t*>(data), size, "r"));
    const std::string first = table->Format();
    auto again = std::make_unique<Table>();
    again->ParseFile(fmemopen(const_cast<char*>(first.data()), first.size(), "r"));
    CHECK(again->Format() == first);
}

} // namespace FuzzSupport

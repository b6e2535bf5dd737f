#pragma once
// Shared set-up of the fuzz targets: the settings record at its defaults, a
// scratch folder of this process, and files written from the fuzzer's bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include <juce_core/juce_core.h>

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

} // namespace FuzzSupport

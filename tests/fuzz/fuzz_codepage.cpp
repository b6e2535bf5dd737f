// Code pages: any bytes decode in a code page chosen by the first byte, the
// result encodes back; and any bytes become file text. Every string made is
// walked to its end, so a character that is not valid would be found.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/CodePage.h"
#include "core/SafeFile.h"

namespace
{
const int kCodePages[] = {437,   850,   852,   1250,  1251,  1252,  1253,  1254,  1255,  1256,  1257,
                          1258,  28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603,
                          28605, 28606, 65001, 12345};

void Walk(const juce::String& s)
{
    size_t n = 0;
    for (auto p = s.getCharPointer(); !p.isEmpty(); ++p)
        ++n;
    if (n != (size_t) s.length())
        std::abort();
    (void) s.toStdString();
    (void) s.toWideCharPointer();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    const int codePage = kCodePages[data[0] % (sizeof(kCodePages) / sizeof(kCodePages[0]))];
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const int len = (int) size - 1;

    Walk(BytesToStringCP(bytes, len, codePage));

    std::vector<wchar_t> wide((size_t) len + 1);
    const int count = BytesToUcsCP(bytes, len, wide.data(), codePage);
    if (count < 0 || count > len || wide[(size_t) count] != 0)
        std::abort();
    std::vector<char> back((size_t) count * 4 + 1);
    UcsToBytesCP(wide.data(), back.data(), (int) back.size(), codePage);

    Walk(TextFromFileBytes(data, size));
    return 0;
}

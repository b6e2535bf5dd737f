// The editor's tokeniser over any document: the first byte chooses the
// optional-block setting and how the bytes become text (UTF-8 when valid, else
// one character per byte); every token must consume characters until the
// document ends, and every type is one of the scheme's.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/SafeFile.h"
#include "settings/SettingsStruct.h"
#include "ui/dialogs/GCodeTokeniser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return 0;
    gSettings.gcodeOptionalBlock = data[0] & 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);
    juce::String text;
    if ((data[0] & 2) != 0 && IsWellFormedUtf8(bytes, static_cast<size_t>(length)))
        text = juce::String::fromUTF8(bytes, length);
    else
        for (int i = 0; i < length; ++i)
            if (bytes[i] != 0)
                text += juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<uint8_t>(bytes[i])));
    juce::CodeDocument document;
    document.replaceAllContent(text);
    GCodeTokeniser tokeniser;
    juce::CodeDocument::Iterator it(document);
    for (;;)
    {
        juce::CodeDocument::Iterator start(it);
        start.skipWhitespace();
        if (start.isEOF() || start.peekNextChar() == 0)
            break;
        const int type = tokeniser.readNextToken(it);
        if (type < 0 || type >= GCodeTokeniser::tokenTypeCount || type == GCodeTokeniser::tokenLineNo)
            std::abort();
        if (it.getPosition() <= start.getPosition())
            std::abort();
    }
    return 0;
}

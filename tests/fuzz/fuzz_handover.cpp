// A later start's hand-over message as the running instance reads it from
// its socket, and the command line it carries as the application decides
// what it means.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "host/Application.h"
#include "host/ApplicationInstance.h"
#include "core/SafeFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    juce::String text;
    // Not a message: the same bytes as a command line of their own.
    if (!ApplicationInstance::ParseHandOver(bytes, size, text))
        text = TextFromFileBytes(bytes, size);
    const CommandLineAction action = DecideCommandLine(text);
    (void) action.text.length();
    // "File not found" only for a file name by its form that names no file.
    if (action.kind == CommandLineAction::Kind::NoFile)
        CHECK(CommandLineFileName(text).isNotEmpty() && !juce::File(action.text).existsAsFile());
    (void) UnquoteArgument(text).length();
    (void) JoinCommandLine(juce::StringArray::fromTokens(text, " ", "\"")).length();
    return 0;
}

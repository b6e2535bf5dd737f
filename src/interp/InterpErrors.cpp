/*
 * Keeps the last error as a message, a copy of the line in error and a linked trail of names. The
 * failing operation logs a code with a message, then callers passing the failure on log their own
 * names, usually with a null format so that the first message stays. The getters later assemble
 * the operator's text from the stored copies, so the block may have moved on to another line by
 * then.
 */
#include "interp/InterpErrors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/CodePage.h"
#include "interp/BlockRecord.h"

namespace Interpreter
{

ErrorLogCls::ErrorLogCls()
{
    errorLineText[0] = 0;
    errorMessage[0] = 0;
}

ErrorLogCls::~ErrorLogCls()
{
    Clear();
}

void ErrorLogCls::Initialise(BlockCls* owner, const int* line)
{
    block = owner;
    frame0Line = line;
    Clear();
}

void ErrorLogCls::Clear()
{
    // The next pointer is read before the node is freed. The block's errorCode is left as it is,
    // so a code 0 call after Clear can still find an error pending.
    while (errorTrail != nullptr)
    {
        ListNodeRec* next = errorTrail->next;
        std::free(errorTrail->data);
        std::free(errorTrail);
        errorTrail = next;
    }
    errorLineIndex = -1;
    errorLineText[0] = 0;
    errorMessage[0] = 0;
}

void ErrorLogCls::RecordLine()
{
    // Without a line text the previously recorded line and index stay unchanged.
    if (block == nullptr || block->lineText == nullptr)
        return;
    errorLineIndex = frame0Line != nullptr ? *frame0Line : -1;
    // At most 511 characters are copied, which leaves the last of the 512 bytes for the
    // terminator.
    const size_t n = strnlen(block->lineText, (size_t)kErrorLineMax);
    std::memcpy(errorLineText, block->lineText, n);
    errorLineText[n] = 0;
}

void ErrorLogCls::FormatMessage(const char* format, va_list args)
{
    // Formatted into the full buffer, then cut to the characters kept.
    std::vsnprintf(errorMessage, sizeof(errorMessage), format, args);
    errorMessage[kErrorMessageMax] = 0;
}

int ErrorLogCls::LogErrorV(int code, const char* name, bool withLine, const char* format,
                           va_list args)
{
    // Code 0 adds a trail entry only while the block holds an error; message, line and errorCode
    // stay untouched.
    if (code == 0)
    {
        if (block == nullptr || block->errorCode == 0)
            return 0;
        name = "LogError";
        withLine = false;
        format = nullptr;
    }
    else if (block != nullptr)
        block->errorCode = code;

    // The buffer is zeroed and at most 79 of its 80 bytes are filled, so a longer name is cut but
    // still terminated. If memory runs out, only the trail entry is lost.
    char* text = static_cast<char*>(std::calloc(1, kErrorNameSize));
    if (text != nullptr)
    {
        if (name != nullptr)
            std::strncpy(text, name, kErrorNameSize - 1);
        auto* node = static_cast<ListNodeRec*>(std::malloc(sizeof(ListNodeRec)));
        if (node != nullptr)
        {
            node->data = text;
            // Prepending puts the outermost caller first, since callers log after the operation
            // that failed.
            node->next = errorTrail;
            errorTrail = node;
        }
        else
            std::free(text);
    }
    if (code == 0)
        return 0;
    if (withLine)
        RecordLine();
    if (format != nullptr)
        FormatMessage(format, args);
    return code;
}

int ErrorLogCls::LogError(int code, const char* name, bool withLine, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = LogErrorV(code, name, withLine, format, args);
    va_end(args);
    return result;
}

void ErrorLogCls::SetError(const char* format, ...)
{
    if (block != nullptr)
        block->errorCode = 1;
    RecordLine();
    if (format != nullptr)
    {
        va_list args;
        va_start(args, format);
        FormatMessage(format, args);
        va_end(args);
    }
}

void ErrorLogCls::GetErrorLine(char* buffer, int size, int* lineNumber) const
{
    if (buffer != nullptr && size > 0)
    {
        const size_t n = strnlen(errorLineText, (size_t)size - 1);
        std::memcpy(buffer, errorLineText, n);
        buffer[n] = 0;
    }
    if (lineNumber != nullptr)
        *lineNumber = errorLineIndex + 1;
}

void ErrorLogCls::GetErrorMessage(char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0)
        return;
    const size_t n = strnlen(errorMessage, (size_t)size - 1);
    std::memcpy(buffer, errorMessage, n);
    buffer[n] = 0;
}

juce::String ErrorLogCls::GetErrorText() const
{
    if (!HasErrorMessage())
        return {};
    char message[kErrorTextSize];
    GetErrorMessage(message, sizeof(message));
    juce::String result = BytesToString(message, (int)std::strlen(message));
    char line[kErrorTextSize];
    int lineNumber = 0;
    GetErrorLine(line, sizeof(line), &lineNumber);
    // An empty line text drops the whole line part, number included.
    if (line[0] != 0)
        result << "\n\nLine (" << lineNumber << "):\n" << BytesToString(line, (int)std::strlen(line));
    return result;
}

std::string ErrorLogCls::GetTrailText() const
{
    std::string text;
    for (const ListNodeRec* n = errorTrail; n != nullptr; n = n->next)
    {
        if (!text.empty())
            text += " < ";
        text += static_cast<const char*>(n->data);
    }
    return text;
}

} // namespace Interpreter

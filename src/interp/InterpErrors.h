#pragma once
// The error record of one interpreter instance.
//
// Every interpreter operation returns an int: 0 success, 1 an error recorded
// here, 2 a record refused by a callback (-1 is the end of the program).
// LogError records the message of the innermost failure together with the
// line in error, and every operation that passes the failure on adds its own
// name to the trail, so the trail reads from the outermost caller (first) to
// the operation that failed (last). GetErrorText gives the text the operator
// sees: the message, "\n\nLine (", the 1-based line number, "):\n" and the line.

#include <cstdarg>
#include <string>

#include <juce_core/juce_core.h>

#include "interp/InterpTexts.h"

namespace Interpreter
{

class BlockCls;

constexpr int kErrorNameSize = 80;        // bytes of one trail name, terminator included
constexpr int kErrorTextSize = 512;       // bytes of the message and line buffers
constexpr int kErrorMessageMax = 510;     // characters kept of a message
constexpr int kErrorLineMax = 511;        // characters kept of a line text

class ErrorLogCls
{
public:
    ErrorLogCls();
    ~ErrorLogCls();
    ErrorLogCls(const ErrorLogCls&) = delete;
    ErrorLogCls& operator=(const ErrorLogCls&) = delete;

    // Binds the record to its instance: the block record whose errorCode it
    // sets and whose line text it copies, and the line index of frame 0 (the
    // main program's current line), read whenever an error names its line.
    // Either may be null (no error code, or line index -1).
    void Initialise(BlockCls* block, const int* frame0Line);

    // Frees the trail, line index -1, both texts emptied.
    void Clear();

    // With a nonzero code: the block's errorCode := code, the name joins the
    // trail, with withLine the line text and number are recorded, and a
    // non-null format replaces the message. With code 0: when an error is
    // pending, "LogError" joins the trail. Returns code.
    int LogError(int code, const char* name, bool withLine, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 5, 6)))
#endif
        ;
    int LogErrorV(int code, const char* name, bool withLine, const char* format, va_list args);

    // Code 1 and the message (and the line when the block has one) without a
    // trail entry.
    void SetError(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // Copies the line text (at most size bytes, terminated) and stores the
    // 1-based line number.
    void GetErrorLine(char* buffer, int size, int* lineNumber) const;
    void GetErrorMessage(char* buffer, int size) const;
    bool HasErrorMessage() const { return errorMessage[0] != 0; }
    // The operator's text; empty when there is no message.
    juce::String GetErrorText() const;

    // The trail names, outermost caller first, as "ExecLine < ReadLine < ReadX".
    std::string GetTrailText() const;
    int GetTrailCount() const { return ListNodeCount(errorTrail); }
    int GetErrorLineIndex() const { return errorLineIndex; }
    const char* GetMessage() const { return errorMessage; }

private:
    void RecordLine();
    void FormatMessage(const char* format, va_list args);

    BlockCls* block = nullptr;
    const int* frame0Line = nullptr;
    ListNodeRec* errorTrail = nullptr;     // newest first
    char errorLineText[kErrorTextSize];
    int errorLineIndex = -1;
    char errorMessage[kErrorTextSize];
};

} // namespace Interpreter

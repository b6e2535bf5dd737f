// Shared helpers of the interpreter's profile files ("Parameters.txt",
// "CoordinateSystem.txt", "ToolTable.txt"): number words, file names and the
// safe replacement of a file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace Interpreter {
namespace StateFiles {

// Longest file name the tables keep (characters).
constexpr size_t kMaxFileName = 4095;

// UTF-8 form of a wide file name (wchar_t holds UTF-32 code points here).
std::string WideToUtf8(const std::wstring& text);

// Cuts a wide file name to kMaxFileName characters.
std::wstring LimitFileName(const std::wstring& name);

// Opens a file named by a wide text with the C library's fopen mode. A mode
// that only reads opens regular files only (core/SafeFile.h, OpenInputFile);
// anything else at the path is named in the log and gives null.
FILE* OpenFile(const std::wstring& name, const char* mode);

// Calls each with every line of the file, whole whatever its length (with
// its line feed, when it has one), so that every line the writers produce
// reads back as it was written. False when the reading stopped before the
// end of the file (a line that does not fit into memory, a read error): the
// lines after it were not seen.
bool ForEachLine(FILE* file, const std::function<void(char* line)>& each);
// The same with the number of bytes of each line, which may hold zero bytes.
bool ForEachLineWithLength(FILE* file, const std::function<void(char* line, size_t length)>& each);

// The log line of a file whose reading stopped early (ForEachLine false).
void LogStoppedRead(const std::wstring& name);

// Reads the number of a word: an optional run of '+' and '-' followed by the
// longest run of digits and '.', parsed independently of the locale and
// correctly rounded, however long the run is.
// False when no number can be read or the number is not finite (a run of
// hundreds of digits overflows to infinity), so a caller never stores it.
bool ReadNumberWord(const char* text, double* value);

// Appends the file form of a number ("%.6lf", point as separator, trailing
// zeros removed down to one decimal). Callers never pass a value that is not
// finite: the readers could not read it back.
void AppendNumber(std::string& out, double value);

// True when the value can be written to a profile file and read back.
inline bool IsWritable(double value) { return value == value && value - value == 0.0; }

// Rounds to the nearest integer, halves away from zero, into *out; false when
// the value does not fit an int (the caller then treats the word as bad).
bool RoundToInt(double value, int* out);

// Replaces the file with the complete content through the program's one safe
// write (temporary file beside it, renamed over it, folder synced), so a
// failed write leaves the old file intact. False when the target cannot be
// written.
bool ReplaceFile(const std::wstring& name, const std::string& content);

}  // namespace StateFiles
}  // namespace Interpreter

/*
 * Turns wide file names into UTF-8 paths, reads text files line by line and converts numbers
 * between their file form and double. OpenFile, LogStoppedRead and ReplaceFile pass names through
 * WideToUtf8, so the log shows the path that was used. The number readers leave the caller's
 * variable untouched when they fail.
 */
#include "interp/StateFiles.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Report.h"
#include "core/SafeFile.h"
#include "core/TextHelpers.h"

namespace Interpreter {
namespace StateFiles {

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        // Surrogate halves and values past the Unicode range have no UTF-8 form, so they become
        // '_'. Two names that differ only there give the same path.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = '_';
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // For example, 0xE9 splits into 3 and 0x29 and is written as C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring LimitFileName(const std::wstring& name)
{
    return name.size() > kMaxFileName ? name.substr(0, kMaxFileName) : name;
}

FILE* OpenFile(const std::wstring& name, const char* mode)
{
    if (name.empty() || mode == nullptr)
        return nullptr;
    const std::string path = WideToUtf8(name);
    // Read from regular files only: a named pipe in the profile would hold
    // the reading thread until a writer came.
    if (mode[0] == 'r' && std::strchr(mode, '+') == nullptr) {
        std::string notAFile;
        FILE* file = OpenInputFile(path.c_str(), &notAFile);
        // Only a reason named by the helper is logged; without one the caller just gets null.
        if (file == nullptr && !notAFile.empty())
            Report::Log(path + " was not read: " + notAFile);
        return file;
    }
    return std::fopen(path.c_str(), mode);
}

bool ForEachLine(FILE* file, const std::function<void(char* line)>& each)
{
    return ForEachLineWithLength(file, [&](char* line, size_t) { each(line); });
}

bool ForEachLineWithLength(FILE* file, const std::function<void(char* line, size_t length)>& each)
{
    // No file counts as read to its end, so a caller does not report it as a stopped read.
    if (file == nullptr)
        return true;
    // getline grows this one buffer and reuses it for the next line. The callback may change the
    // text in place but must not keep the pointer after it returns.
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    while ((length = ::getline(&line, &capacity, file)) >= 0)
        each(line, static_cast<size_t>(length));
    std::free(line);
    // getline ends with -1 at the end of the file and when a line does not
    // fit into memory; only the first is the end.
    return std::feof(file) != 0 && std::ferror(file) == 0;
}

void LogStoppedRead(const std::wstring& name)
{
    Report::Log(WideToUtf8(name) + " was not read to its end (out of memory or a read error); "
                "the lines after that point were not taken");
}

bool ReadNumberWord(const char* text, double* value)
{
    if (text == nullptr)
        return false;
    // Copy the prefix the number may use, so the parser sees nothing else
    // (no exponent, no hexadecimal form).
    const char* p = text;
    while (*p == '+' || *p == '-')
        ++p;
    while ((*p >= '0' && *p <= '9') || *p == '.')
        ++p;
    if (p == text)
        return false;
    // "12.5e3" is cut to "12.5" and "0x10" to "0".
    const std::string word(text, p);
    char* end = nullptr;
    double v = StrToDouble(word.c_str(), &end);
    if (end == word.c_str() || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

void AppendNumber(std::string& out, double value)
{
    if (!IsWritable(value))
        return;
    // The largest double needs 309 digits before the point, so sign, point and six decimals still
    // fit.
    char buf[512];
    int n = FormatDouble(buf, value);
    if (n > 0)
        out.append(buf, static_cast<size_t>(n));
}

bool RoundToInt(double value, int* out)
{
    // Written as a negated range test so that NaN fails too. 2147483647.4 still rounds to the
    // largest int, while -2147483648.5 would round away to a value below the smallest.
    if (!(value > -2147483648.5 && value < 2147483647.5))
        return false;
    *out = static_cast<int>(std::round(value));
    return true;
}

bool ReplaceFile(const std::wstring& name, const std::string& content)
{
    if (name.empty())
        return false;
    return ReplaceFileSafely(WideToUtf8(name), content.data(), content.size());
}

}  // namespace StateFiles
}  // namespace Interpreter

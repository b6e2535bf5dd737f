/*
 * Turns warp grid and point-pair text into points and pairs, and formats pairs and plane
 * coefficients as text. ReadTransformFile loads the bytes; ParseWarpText and ParsePointPairText
 * send them through ForEachTextLine, which hands each line to a Collect specialisation. That one
 * runs the matching line parser and appends what it accepts to the vector behind the user pointer.
 * A rejected line leaves no entry and no error, so the result can be shorter than the file.
 */
#include "interp/TransformFiles.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <sys/stat.h>

#include "core/SafeFile.h"

namespace Interpreter {

namespace {

// strtod in the C locale, whatever the process's locale says.
double ReadNumber(const char* text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    const double v = strtod_l(text, &end, cLocale);
    // strtod_l leaves end at text when it converts nothing. Characters after a number are ignored,
    // so "12mm" reads as 12.
    return end == text ? 0.0 : v;
}

bool IsCommentLine(const std::string& line)
{
    return line.empty() || line[0] == ';' || line[0] == '/';
}

// The words of a line, split at spaces (runs count as one).
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        // The test fails only after trailing spaces, so no word is empty and ParseWarpLine may
        // read word[0] unchecked. A tab is not a separator and stays inside its word.
        if (i > start)
            words.emplace_back(line, start, i - start);
    }
    return words;
}

int AxisOfLetter(char c)
{
    static const char kLetters[] = "XYZABCUVW";
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    const char* p = std::strchr(kLetters, c);
    // The index is the letter's place in kLetters, X 0 to W 8, and is used directly as the index
    // into Position9::axis. strchr also finds the terminating zero, which would give 9, so c == 0
    // is excluded.
    return (c != 0 && p != nullptr) ? static_cast<int>(p - kLetters) : -1;
}

// T must be the element type of the vector passed as user, because the cast from void* cannot
// check it.
template <class T>
void Collect(void* user, const std::string& line);

template <>
void Collect<Position9>(void* user, const std::string& line)
{
    Position9 p;
    if (ParseWarpLine(line, &p))
        static_cast<std::vector<Position9>*>(user)->push_back(p);
}

template <>
void Collect<PointPair>(void* user, const std::string& line)
{
    PointPair p;
    if (ParsePointPairLine(line, &p))
        static_cast<std::vector<PointPair>*>(user)->push_back(p);
}

} // namespace

bool ParseWarpLine(const std::string& line, Position9* point)
{
    if (IsCommentLine(line))
        return false;
    Position9 p;
    p.SetZero();
    bool any = false;
    for (const std::string& word : Words(line))
    {
        const int axis = AxisOfLetter(word[0]);
        if (axis < 0)
            continue;
        // The number must follow its letter without a space: "X 10" becomes the words "X" and
        // "10", which set X to 0 and name no other axis.
        const double v = ReadNumber(word.c_str() + 1);
        // This also catches overflow, since strtod gives infinity for "1e999". The caller's point
        // is untouched because the values are gathered in p.
        if (!std::isfinite(v))
            return false;
        p.axis[axis] = v;
        any = true;
    }
    if (any)
        *point = p;
    return any;
}

bool ParsePointPairLine(const std::string& line, PointPair* pair)
{
    if (IsCommentLine(line))
        return false;
    const std::vector<std::string> words = Words(line);
    if (words.size() != 4)
        return false;
    double v[4];
    for (size_t i = 0; i < 4; ++i)
    {
        // A word that is not a number still counts as one of the four, so "1 2 x 4" gives destX 0.
        v[i] = ReadNumber(words[i].c_str());
        if (!std::isfinite(v[i]))
            return false;
    }
    pair->sourceX = v[0];
    pair->sourceY = v[1];
    pair->destX = v[2];
    pair->destY = v[3];
    return true;
}

void ForEachTextLine(const std::string& bytes, void (*callback)(void* user, const std::string& line), void* user)
{
    size_t i = 0;
    // The casts matter where char is signed: a plain byte 0xEF would be negative and never equal
    // 0xEF.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        i = 3;
    std::string line;
    while (i < bytes.size())
    {
        size_t end = i;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        // A zero byte ends the text of the line, as for the C reader.
        line.assign(bytes, i, end - i);
        const size_t nul = line.find('\0');
        if (nul != std::string::npos)
            line.resize(nul);
        callback(user, line);
        // CR LF is consumed as one ending; otherwise each such line would be followed by an extra
        // empty one. For "a\r\nb" end moves from 1 to 2 and the next line starts at 3.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        i = end + 1;
    }
}

std::vector<Position9> ParseWarpText(const std::string& bytes)
{
    std::vector<Position9> points;
    ForEachTextLine(bytes, &Collect<Position9>, &points);
    return points;
}

std::vector<PointPair> ParsePointPairText(const std::string& bytes)
{
    std::vector<PointPair> pairs;
    ForEachTextLine(bytes, &Collect<PointPair>, &pairs);
    return pairs;
}

bool ReadTransformFile(const std::string& path, std::string* bytes, std::string* error)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
    {
        *error = "the file " + path + " does not exist";
        return false;
    }
    if (!S_ISREG(st.st_mode))
    {
        *error = path + " is not a file";
        return false;
    }
    // The size is checked before any content is loaded; a file of exactly the limit is accepted.
    if (static_cast<unsigned long long>(st.st_size) > kTransformFileLimit)
    {
        *error = "the file " + path + " is larger than " + std::to_string(kTransformFileLimit / (1024 * 1024)) +
                 " MB";
        return false;
    }
    // Opened as every input file is: a path changed into a named pipe since
    // the look above is still refused.
    FileBytes read;
    std::string why;
    if (!ReadInputFile(path.c_str(), read, &why))
    {
        *error = "the file " + path + " cannot be read" + (why.empty() ? "" : ": " + why);
        return false;
    }
    bytes->assign(read.data(), read.size());
    return true;
}

std::string FormatPointPairText(const std::vector<PointPair>& pairs)
{
    std::string text;
    // The largest double takes 317 characters in %.6f (sign, 309 digits, point, 6 decimals), so
    // 340 per number leaves room for separators and the final zero.
    char buf[4 * 340];
    for (const PointPair& p : pairs)
    {
        // %.6f in the C locale: the decimal point is written as ".".
        std::snprintf(buf, sizeof(buf), "%.6f %.6f %.6f %.6f\n", p.sourceX, p.sourceY, p.destX, p.destY);
        for (char* c = buf; *c != 0; ++c)
            if (*c == ',')
                *c = '.';
        text += buf;
    }
    return text;
}

std::string FormatFixedDecimals(double value, int decimals)
{
    if (std::isnan(value))
        return "nan";
    if (decimals < 0)
        decimals = 0;
    if (decimals > 9)
        decimals = 9;
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;
    // Rounding works on the magnitude, so halves move away from zero on both sides: 1.25 with one
    // decimal gives 13, and later "1.3".
    const double scaled = std::fabs(value) * scale + 0.5;
    // Beyond 2^63 the digits are the double's own.
    char digits[400];
    if (scaled < 9.2e18)
        std::snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(scaled));
    else
        std::snprintf(digits, sizeof(digits), "%.0f", std::floor(scaled));
    std::string d = digits;
    // A finite value whose scaling overflows also ends here. Returning now keeps the padding and
    // the decimal point out of the word.
    if (d == "inf")
        return value < 0 ? "-inf" : "inf";
    // Zeros are added until one digit is left before the point: "5" with four decimals becomes
    // "00005", then "0.0005".
    while (d.size() < static_cast<size_t>(decimals) + 1)
        d.insert(d.begin(), '0');
    std::string out = value < 0 ? "-" : "";
    out += d.substr(0, d.size() - static_cast<size_t>(decimals));
    if (decimals > 0)
        out += "." + d.substr(d.size() - static_cast<size_t>(decimals));
    return out;
}

std::string FormatTransformLine(double a0, double b0, double c0, double a1, double b1, double c1)
{
    // The identity gives "G10 L3 D1.0000 E0.0000 F0.0000 I0.0000 J1.0000 K0.0000".
    return "G10 L3 D" + FormatFixedDecimals(a0, 4) + " E" + FormatFixedDecimals(b0, 4) + " F" +
           FormatFixedDecimals(c0, 4) + " I" + FormatFixedDecimals(a1, 4) + " J" + FormatFixedDecimals(b1, 4) +
           " K" + FormatFixedDecimals(c1, 4);
}

}  // namespace Interpreter

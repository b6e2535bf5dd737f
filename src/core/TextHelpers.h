#pragma once
// Small text routines shared by many subsystems: the number format written into
// G-code and the profile's text files, locale-independent number parsing, the
// ASCII case-folding comparisons used for keywords, and shortcut-key labels.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Room a buffer needs for one number printed by FormatDouble / SPrintDouble,
// terminator included. "%.6lf" of the largest double is 1 sign + 309 digits +
// the point + 6 decimals = 317 characters; the rest is margin.
constexpr int kDoubleTextSize = 330;

// Number printing. Every printer writes "%.6lf", turns any ',' into '.', and
// strips trailing zeros while keeping at least one digit after the point
// (1.5, 2.0, -0.0, 0.000001). Infinities are written as the C library writes
// them ("inf", "-inf"). A NaN writes nothing at all and gives 0.

// Writes the number and its terminator into buffer (which must hold
// kDoubleTextSize characters) and returns the text length. A NaN leaves the
// buffer untouched.
int FormatDouble(char* buffer, double x);

// Writes the number at *cursor (room for kDoubleTextSize characters), puts a
// terminator after it and advances *cursor past the text. Returns the length.
int SPrintDouble(char** cursor, double x);

// Writes the number to an open file; returns the number of characters written.
int FPrintDouble(FILE* file, double x);

// printf at *cursor, advancing *cursor by the characters written; returns that
// number (a negative result of vsprintf leaves the cursor in place).
int SPrintfAppend(char** cursor, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Replaces every 'from' by 'to' in a terminated text; returns the final length.
// Replacing by '\0' cuts the text at the first occurrence.
int ReplaceChar(char* text, char from, char to);

// Number parsing.

// Parses a number as strtod does in the "C" locale, whatever the process
// locale is. A null text gives 0 and leaves *end alone. errno is cleared
// before the conversion and left as the conversion sets it.
double StrToDouble(const char* text, char** end = nullptr);
double StrToDouble(const char* text, const char** end);
inline double StrToDouble(const char* text, std::nullptr_t)
{
    return StrToDouble(text, static_cast<char**>(nullptr));
}

// The quick part of StrToDouble alone: a plain decimal (optional sign, digits
// with at most one point, optional exponent) small enough to convert exactly.
// Gives the same value and end as StrToDouble; false (nothing written) for any
// other text, which StrToDouble must then read. errno is left alone.
bool StrToDoubleQuick(const char* text, double* value, const char** end);

// Accepts only texts made of "+-0123456789" with a sign at most in the first
// position; the empty text (and a lone sign) gives 0. A value outside the int
// range is refused. On refusal *out is left unchanged.
bool StrToIntChecked(const char* text, int* out);

// Accepts only texts made of "+-0123456789." with a sign at most in the first
// position and at most one point; the empty text gives 0. On refusal *out is
// left unchanged.
bool StrToDoubleChecked(const char* text, double* out);

// Reads hexadecimal digits up to the terminator, 4 bits per character in 32-bit
// arithmetic; a character that is no hex digit adds its lowest four bits.
int HexToInt(const char* text);

// Comparison folding only a..z to upper case, over at most n characters,
// stopping after the terminator of b. 0 when equal, otherwise the difference
// of the first differing folded characters.
int StrNICmp(const char* a, const char* b, int n);
int WcsNICmp(const wchar_t* a, const wchar_t* b, int n);


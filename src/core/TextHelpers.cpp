#include "core/TextHelpers.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include <juce_core/juce_core.h>

namespace
{

// The "C" locale as an object, so that printing and parsing can use it without
// touching the process locale (which other threads may be reading).
locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t) 0);
    return loc;
}

// Formats x into out (kDoubleTextSize characters, always large enough for
// "%.6lf" of any double) and applies the number-format rule. Returns the length.
int FormatNumber(char* out, double x)
{
    int len;
    {
        // Print in the "C" locale for this thread only; the ',' replacement
        // below stays as a second guard.
        locale_t loc = CLocale();
        locale_t old = loc ? uselocale(loc) : (locale_t) 0;
        len = std::snprintf(out, kDoubleTextSize, "%.6lf", x);
        if (loc)
            uselocale(old);
    }
    if (len < 0)
    {
        out[0] = '\0';
        return 0;
    }
    if (len >= kDoubleTextSize) // cannot happen for a double; never read past the buffer
        len = kDoubleTextSize - 1;

    for (int i = 0; i < len; ++i)
        if (out[i] == ',')
            out[i] = '.';

    const char* dot = static_cast<const char*>(std::memchr(out, '.', (size_t) len));
    if (dot)
    {
        const int keep = int(dot - out) + 2; // the point and one digit after it
        while (len > keep && out[len - 1] == '0')
            --len;
        out[len] = '\0';
    }
    return len;
}

#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
#define BREV_FAST_DECIMALS 1
#else
#define BREV_FAST_DECIMALS 0
#endif

#if BREV_FAST_DECIMALS
// The powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common case of number parsing without the C library: a plain decimal
// (optional sign, digits with at most one point, optional exponent) whose
// significant digits make a whole number m <= 2^53 and whose power of ten e
// lies within +-22. Both m and 10^|e| are then exact doubles, so the one
// multiplication or division below rounds the exact value once, exactly as
// strtod does (in any rounding mode: the sign is applied before that
// operation). Returns false for anything else (leading space, hex, inf, nan,
// more digits, larger exponents, no digits at all), which is left to the full
// parser; *value and *end are then untouched.
bool ParsePlainDecimal(const char* text, double* value, const char** end)
{
    const auto isDigit = [](char c) { return (unsigned char)(c - '0') < 10; };
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return false;

    // The digits are gathered into m without a check per digit; m may wrap
    // for a long text, which the count of significant digits then refuses.
    uint64_t m = 0;
    const char* intStart = p;
    while (*p == '0')
        ++p;
    const char* sigStart = p;
    for (; isDigit(*p); ++p)
        m = m * 10u + uint64_t(*p - '0');
    bool anyDigit = p != intStart;
    long significant = p - sigStart; // digits taken into m (leading zeros are not)
    long scale = 0;                  // digits after the point
    if (*p == '.')
    {
        const char* fracStart = ++p;
        if (m == 0)
            while (*p == '0')
                ++p;
        const char* fracSig = p;
        for (; isDigit(*p); ++p)
            m = m * 10u + uint64_t(*p - '0');
        anyDigit = anyDigit || p != fracStart;
        significant += p - fracSig;
        scale = p - fracStart;
    }
    if (!anyDigit || significant > 19 || scale > 22)
        return false;

    long exponent = 0;
    if (*p == 'e' || *p == 'E')
    {
        // The exponent belongs to the number only when a digit follows it
        // (after an optional sign); otherwise the number ends before the 'e'.
        const char* q = p + 1;
        bool expNegative = false;
        if (*q == '+' || *q == '-')
            expNegative = (*q++ == '-');
        if (isDigit(*q))
        {
            for (; isDigit(*q); ++q)
                if (exponent < 1000) // larger ones fail the range test below
                    exponent = exponent * 10 + (*q - '0');
            if (expNegative)
                exponent = -exponent;
            p = q;
        }
    }
    const long power = exponent - scale;
    if (power < -22 || power > 22 || m > (uint64_t(1) << 53))
        return false;

    const double signedM = negative ? -double(m) : double(m);
    *value = power < 0 ? signedM / kExactPowersOfTen[-power] : signedM * kExactPowersOfTen[power];
    *end = p;
    return true;
}
#endif

} // namespace

int FormatDouble(char* buffer, double x)
{
    if (std::isnan(x) || !buffer)
        return 0;
    char text[kDoubleTextSize];
    const int len = FormatNumber(text, x);
    std::memcpy(buffer, text, (size_t) len + 1);
    return len;
}

int SPrintDouble(char** cursor, double x)
{
    if (std::isnan(x) || !cursor || !*cursor)
        return 0;
    const int len = FormatDouble(*cursor, x);
    *cursor += len;
    return len;
}

int FPrintDouble(FILE* file, double x)
{
    if (std::isnan(x) || !file)
        return 0;
    char text[kDoubleTextSize];
    const int len = FormatNumber(text, x);
    return (int) std::fwrite(text, 1, (size_t) len, file);
}

int SPrintfAppend(char** cursor, const char* format, ...)
{
    if (!cursor || !*cursor || !format)
        return 0;
    va_list args;
    va_start(args, format);
    const int n = std::vsprintf(*cursor, format, args);
    va_end(args);
    if (n > 0)
        *cursor += n;
    return n;
}

int ReplaceChar(char* text, char from, char to)
{
    if (!text)
        return 0;
    int len = (int) std::strlen(text);
    for (int i = 0; i < len; ++i)
    {
        if (text[i] == from)
        {
            text[i] = to;
            len = (int) std::strlen(text);
        }
    }
    return len;
}

double StrToDouble(const char* text, char** end)
{
    if (!text)
        return 0.0;
    errno = 0;
#if BREV_FAST_DECIMALS
    {
        double value;
        const char* stop;
        if (ParsePlainDecimal(text, &value, &stop))
        {
            if (end)
                *end = const_cast<char*>(stop);
            return value;
        }
    }
#endif
    locale_t loc = CLocale();
    if (loc)
        return strtod_l(text, end, loc);

    // No locale object could be made: parse in the process locale when its
    // decimal point is '.', which is all that this fallback can offer.
    return std::strtod(text, end);
}

bool StrToDoubleQuick(const char* text, double* value, const char** end)
{
#if BREV_FAST_DECIMALS
    return text != nullptr && ParsePlainDecimal(text, value, end);
#else
    (void)text;
    (void)value;
    (void)end;
    return false;
#endif
}

double StrToDouble(const char* text, const char** end)
{
    char* e = nullptr;
    if (!text)
        return 0.0;
    const double v = StrToDouble(text, &e);
    if (end)
        *end = e;
    return v;
}

bool StrToIntChecked(const char* text, int* out)
{
    if (!text || !out)
        return false;
    for (const char* p = text; *p; ++p)
    {
        if (!std::strchr("+-0123456789", *p))
            return false;
        if ((*p == '+' || *p == '-') && p != text)
            return false;
    }
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    long long v = 0;
    for (; *p; ++p)
    {
        v = v * 10 + (*p - '0');
        if (v > (long long) INT_MAX + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    *out = (int) v;
    return true;
}

bool StrToDoubleChecked(const char* text, double* out)
{
    if (!text || !out)
        return false;
    int points = 0;
    for (const char* p = text; *p; ++p)
    {
        if (!std::strchr("+-0123456789.", *p))
            return false;
        if ((*p == '+' || *p == '-') && p != text)
            return false;
        if (*p == '.' && ++points > 1)
            return false;
    }
    *out = StrToDouble(text);
    return true;
}

int HexToInt(const char* text)
{
    if (!text)
        return 0;
    uint32_t v = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        uint32_t digit;
        if (*p >= '0' && *p <= '9')
            digit = uint32_t(*p - '0');
        else if (*p >= 'a' && *p <= 'f')
            digit = uint32_t(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F')
            digit = uint32_t(*p - 'A' + 10);
        else
            digit = *p & 0x0Fu;
        v = v * 16u + digit;
    }
    return (int) v;
}

namespace
{
template <typename U>
U FoldAscii(U c)
{
    return (c >= U('a') && c <= U('z')) ? U(c - U('a') + U('A')) : c;
}
} // namespace

int StrNICmp(const char* a, const char* b, int n)
{
    if (!a || !b)
        return (a == b) ? 0 : (a ? 1 : -1);
    for (int i = 0; i < n; ++i)
    {
        const unsigned char ca = FoldAscii((unsigned char) a[i]);
        const unsigned char cb = FoldAscii((unsigned char) b[i]);
        if (ca != cb)
            return int(ca) - int(cb);
        if (cb == 0)
            return 0;
    }
    return 0;
}

int WcsNICmp(const wchar_t* a, const wchar_t* b, int n)
{
    if (!a || !b)
        return (a == b) ? 0 : (a ? 1 : -1);
    for (int i = 0; i < n; ++i)
    {
        const uint32_t ca = FoldAscii((uint32_t) a[i]);
        const uint32_t cb = FoldAscii((uint32_t) b[i]);
        if (ca != cb)
        {
            const long long d = (long long) ca - (long long) cb;
            if (d > INT_MAX)
                return INT_MAX;
            if (d < INT_MIN)
                return INT_MIN;
            return (int) d;
        }
        if (cb == 0)
            return 0;
    }
    return 0;
}

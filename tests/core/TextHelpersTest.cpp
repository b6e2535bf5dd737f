/*
 * Pins down how doubles are printed and parsed as text, along with integer, hex and string
 * helpers. The NumberTextTest cases run once per locale, so a result that follows the process
 * locale shows up as a comma. The parser is also held against the C library's strtod_l, on fixed
 * edge texts and on seeded random ones, comparing bits, end position and errno. Locale and
 * rounding mode outlive a single test, so whatever changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <cfenv>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <locale.h>


#include "core/TextHelpers.h"

namespace
{

// Runs the printers and the parser under "C" and under a locale whose decimal
// point is a comma; both must give the same results.
class NumberTextTest : public ::testing::TestWithParam<const char*>
{
protected:
    // A skip or a failed assertion here returns early and the test body does not run, so a machine
    // without the comma locale skips those cases instead of failing them.
    void SetUp() override
    {
        const char* name = GetParam();
        if (std::strcmp(name, "C") != 0)
        {
            if (!std::setlocale(LC_ALL, name))
                GTEST_SKIP() << "locale " << name << " is not installed";
            ASSERT_STREQ(std::localeconv()->decimal_point, ",");
            // The C library itself now prints a comma: the printers must not.
            char probe[32];
            std::snprintf(probe, sizeof probe, "%.1f", 1.5);
            ASSERT_STREQ(probe, "1,5");
        }
    }
    // setlocale acts on the whole process; without this reset the tests that follow would run with
    // a decimal comma.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

INSTANTIATE_TEST_SUITE_P(Locales, NumberTextTest, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "de_DE.UTF-8" cannot serve as a suffix itself.
                             return std::string(info.param[0] == 'C' ? "C" : "DecimalComma");
                         });

// Not for NaN: FormatDouble then writes no terminator, and strlen would run past the buffer.
std::string Format(double x)
{
    // Filled with 'x' so that the terminator strlen finds is one that FormatDouble wrote.
    std::vector<char> buf(kDoubleTextSize, 'x');
    const int n = FormatDouble(buf.data(), x);
    EXPECT_EQ(n, (int) std::strlen(buf.data()));
    return std::string(buf.data(), (size_t) n);
}

std::string FilePrint(double x, int* count)
{
    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    *count = FPrintDouble(f, x);
    // A stream needs a repositioning call between writing and reading; this one also goes back to
    // the first byte.
    std::rewind(f);
    std::string text;
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    return text;
}

// The integer digits of a large integral double followed by ".0".
std::string IntegralText(double x)
{
    // The largest double has 309 integer digits, so a sign and the terminator still fit. "%.0f"
    // prints no decimal point and therefore reads the same in both locales.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", x);
    return std::string(buf) + ".0";
}

} // namespace

TEST_P(NumberTextTest, PrintsTheGCodeNumberFormat)
{
    // The texts follow "%.6f" with trailing zeros cut, but one decimal always stays: 100 becomes
    // 100.000000 and then 100.0, and 0.9999996 becomes 1.000000 and then 1.0. Infinities get no
    // decimals.
    const struct
    {
        double x;
        std::string text;
    } cases[] = {
        {0.1, "0.1"},
        {100.0, "100.0"},
        {1e-7, "0.0"},
        {-2.5, "-2.5"},
        {0.000001, "0.000001"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},           // negative zero keeps its sign
        {-1e-7, "-0.0"},          // rounds to a negative zero
        {12.345678, "12.345678"}, // nothing to trim
        {2.0, "2.0"},
        {1.5, "1.5"},
        {-12.5, "-12.5"},
        {0.1234567, "0.123457"},       // rounding at the sixth decimal
        {0.9999996, "1.0"},            // rounds up into the integer part
        {-0.9999996, "-1.0"},
        {0.0000004999999, "0.0"},      // just below half of the last digit
        {0.0000005000001, "0.000001"}, // just above it
        {123456789.125, "123456789.125"},
        {5e-324, "0.0"}, // smallest denormal
        {-5e-324, "-0.0"},
        {1e300, IntegralText(1e300)},
        {DBL_MAX, IntegralText(DBL_MAX)},
        {-DBL_MAX, IntegralText(-DBL_MAX)},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases)
    {
        // The largest values print more than 300 characters, so the trace shows only the start.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(Format(c.x), c.text);

        int count = -1;
        EXPECT_EQ(FilePrint(c.x, &count), c.text);
        EXPECT_EQ(count, (int) c.text.size());

        std::vector<char> buf(kDoubleTextSize + 8, 'x');
        char* cursor = buf.data();
        EXPECT_EQ(SPrintDouble(&cursor, c.x), (int) c.text.size());
        // The cursor must stop on the terminator, not after it, so that the next print overwrites
        // it and the texts join up.
        EXPECT_EQ(cursor, buf.data() + c.text.size());
        EXPECT_EQ(*cursor, '\0');
        EXPECT_EQ(std::string(buf.data()), c.text);
    }
    // The longest text any double gives fits the documented room.
    EXPECT_LT((int) Format(-DBL_MAX).size(), kDoubleTextSize);
}

TEST_P(NumberTextTest, NaNPrintsNothing)
{
    const double nan = std::nan("");
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(FormatDouble(buf, nan), 0);
    EXPECT_EQ(buf[0], 'x'); // not even a terminator

    char* cursor = buf;
    EXPECT_EQ(SPrintDouble(&cursor, nan), 0);
    EXPECT_EQ(cursor, buf);
    EXPECT_EQ(buf[0], 'x');

    int count = -1;
    EXPECT_EQ(FilePrint(nan, &count), "");
    EXPECT_EQ(count, 0);
}

TEST_P(NumberTextTest, ParsesLikeTheCLocale)
{
    // The used count starts at the beginning of the text and includes skipped blanks: "  -0x1.8p1"
    // is two spaces and eight characters, so 10, and its value is -1.5 times 2. A text that starts
    // with no number gives 0.0 and uses nothing.
    const struct
    {
        const char* text;
        double value;
        int used; // characters consumed
    } cases[] = {
        {"1.5", 1.5, 3},
        {"  -0x1.8p1", -3.0, 10},
        {"-2.5e3 X", -2500.0, 6},
        {".5", 0.5, 2},
        {"1,5", 1.0, 1},  // a comma is no decimal point, whatever the locale
        {",5", 0.0, 0},
        {"0.000001", 0.000001, 8},
        {"0.0000005", 5e-7, 9},
        {"123456789.125", 123456789.125, 13},
        {"1e300", 1e300, 5},
        {"4.9406564584124654e-324", 5e-324, 23},
        {"inf", std::numeric_limits<double>::infinity(), 3},
        {"X10", 0.0, 0},
        {"", 0.0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        char* end = nullptr;
        EXPECT_EQ(StrToDouble(c.text, &end), c.value);
        EXPECT_EQ(end - c.text, c.used);
        // The overload with a const end pointer has to agree with the other one in value and
        // position.
        const char* cend = nullptr;
        EXPECT_EQ(StrToDouble(c.text, &cend), c.value);
        EXPECT_EQ(cend, end);
    }

    char* end = nullptr;
    const double negZero = StrToDouble("-0.0", &end);
    EXPECT_EQ(negZero, 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived.
    EXPECT_TRUE(std::signbit(negZero));

    const char* nanText = "nan";
    EXPECT_TRUE(std::isnan(StrToDouble(nanText, &end)));
    EXPECT_EQ(end, nanText + 3);
}

// Where the quick reader takes a text it gives what the full reader gives;
// other texts it leaves to the full reader, writing nothing.
TEST(TextHelpers, QuickNumberReaderAgreesOrDeclines)
{
    const char* texts[] = {"1.5",  "-0.25x", "+7",   ".5 Y", "12.",  "1e3", "-2.5E-2;", "0",
                           "0x1A", "inf",    "nan",  "--5",  "1,5",  "",    "X10",      "1234567890123456789012345",
                           "4.9406564584124654e-324"};
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        // Start values no text in the list produces; finding them unchanged shows that a declined
        // text wrote nothing.
        double quick = -99.0;
        const char* quickEnd = nullptr;
        const bool taken = StrToDoubleQuick(text, &quick, &quickEnd);
        const char* fullEnd = nullptr;
        const double full = StrToDouble(text, &fullEnd);
        if (taken)
        {
            EXPECT_EQ(quick, full);
            EXPECT_EQ(std::signbit(quick), std::signbit(full));
            EXPECT_EQ(quickEnd, fullEnd);
        }
        else
        {
            EXPECT_EQ(quick, -99.0);
            EXPECT_EQ(quickEnd, nullptr);
        }
    }
    double v = 0;
    const char* end = nullptr;
    // The loop above would also pass if the quick reader declined every text, so one text it must
    // take and one it must refuse are fixed here.
    EXPECT_TRUE(StrToDoubleQuick("-0.25x", &v, &end));
    EXPECT_FALSE(StrToDoubleQuick("0x1A", &v, &end));
}

TEST_P(NumberTextTest, PrintedNumbersReadBack)
{
    // Each value has at most six decimals, so printing loses nothing. A value such as 1e-7 would
    // print as 0.0 and not read back.
    const double values[] = {0.0, -0.0, 1.5, -2.25, 0.000001, 1234.5678, -98765.4321, 1e300, -1e15};
    for (double x : values)
    {
        const std::string text = Format(x);
        char* end = nullptr;
        const double back = StrToDouble(text.c_str(), &end);
        EXPECT_EQ(*end, '\0') << text;
        EXPECT_EQ(back, x) << text;
        EXPECT_EQ(std::signbit(back), std::signbit(x)) << text;
    }
}

TEST_P(NumberTextTest, CheckedParsersUseThePoint)
{
    double d = -1;
    EXPECT_TRUE(StrToDoubleChecked(".5", &d));
    EXPECT_EQ(d, 0.5);
    EXPECT_TRUE(StrToDoubleChecked("-12.75", &d));
    EXPECT_EQ(d, -12.75);
}

TEST(StrToDouble, NullAndErrno)
{
    // The address of a local variable can be told apart from both null and a position in a text,
    // so any write to end would show.
    char sentinel = 0;
    char* end = &sentinel;
    EXPECT_EQ(StrToDouble(nullptr, &end), 0.0);
    EXPECT_EQ(end, &sentinel); // left alone

    errno = EINVAL;
    EXPECT_EQ(StrToDouble("7", nullptr), 7.0);
    EXPECT_EQ(errno, 0); // cleared before the conversion

    EXPECT_EQ(StrToDouble("1e999"), HUGE_VAL);
    EXPECT_EQ(errno, ERANGE);
}

namespace
{
// Parses text with StrToDouble and with the C library's own "C"-locale parser
// and requires the same bits, the same end and the same errno.
void ExpectSameAsCLibrary(const std::string& text, locale_t cLocale)
{
    char* end = nullptr;
    const double got = StrToDouble(text.c_str(), &end);
    // Saved at once, before a later library call can change errno.
    const int gotErrno = errno;
    // strtod_l sets errno on a range error but does not clear it, so an old value would look like
    // its result.
    errno = 0;
    char* wantEnd = nullptr;
    const double want = strtod_l(text.c_str(), &wantEnd, cLocale);
    const int wantErrno = errno;
    // Comparing bits tells -0.0 from 0.0 and lets a NaN match itself, neither of which == does.
    uint64_t gotBits, wantBits;
    std::memcpy(&gotBits, &got, sizeof got);
    std::memcpy(&wantBits, &want, sizeof want);
    EXPECT_EQ(gotBits, wantBits) << "'" << text << "' gives " << got << ", the C library "
                                 << want;
    EXPECT_EQ(end - text.c_str(), wantEnd - text.c_str()) << "'" << text << "'";
    EXPECT_EQ(gotErrno, wantErrno) << "'" << text << "'";
}

// A random decimal text: sign, digits, point, exponent and a trailing character
// in the proportions that reach every branch of the parser, including texts
// that are no number or only begin with one.
std::string RandomDecimalText(std::mt19937_64& rng)
{
    // Gives 0 to n - 1, so n must be above zero. The standard fixes the output of mt19937_64, so
    // one seed gives the same texts on every platform.
    auto pick = [&rng](int n) { return int(rng() % uint64_t(n)); };
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char('0' + pick(10));
        return s;
    };
    std::string t;
    switch (pick(4))
    {
        case 0: t += '-'; break;
        case 1: t += '+'; break;
        default: break;
    }
    const int zeros = pick(4) == 0 ? pick(25) : 0; // leading zeros
    t += std::string(size_t(zeros), '0');
    // Two thirds of the texts get at most 7 digits here, the others up to 23, which is more than a
    // 64-bit integer can hold. Zero digits is possible too, which yields texts such as "-." or
    // ".5".
    t += digits(pick(3) == 0 ? pick(24) : pick(8));
    if (pick(3) != 0)
    {
        t += '.';
        // Up to 24 zeros right after the point push the first significant digit far to the right.
        if (pick(4) == 0)
            t += std::string(size_t(pick(25)), '0');
        t += digits(pick(3) == 0 ? pick(24) : pick(8));
    }
    if (pick(3) == 0)
    {
        t += pick(2) ? 'e' : 'E';
        const int s = pick(4);
        if (s == 0)
            t += '-';
        else if (s == 1)
            t += '+';
        // With no digits drawn a bare "e" or "e-" remains, which the parser must leave unread:
        // "1e-" is 1 with one character used.
        t += digits(pick(4) == 0 ? pick(5) : pick(3));
    }
    // Three of the eight tails are empty. The "5" may simply lengthen the number, while "x1" after
    // a lone zero turns the text into hexadecimal.
    static const char* const tails[] = {"", "", "", " X", ".", "e", "5", "x1"};
    t += tails[pick(8)];
    return t;
}
} // namespace

TEST(StrToDouble, AgreesWithTheCLibraryBitForBit)
{
    // A locale object of its own, so the reference parser does not depend on setlocale. It has to
    // be released with freelocale.
    locale_t cLocale = newlocale(LC_ALL_MASK, "C", (locale_t) 0);
    ASSERT_NE(cLocale, (locale_t) 0);

    // Many of these sit at the limits of a double. 9007199254740992 is 2 to the power 53, and the
    // next integer has no exact double; 1e22 is the largest power of ten that is exact. Others
    // surround the smallest and largest magnitudes, or break off inside a sign, point or exponent.
    const char* const edges[] = {
        "9007199254740992", "9007199254740993", "9007199254740991", "-9007199254740992",
        "900719925474099.2", "9007199254740992e22", "9007199254740993e-22",
        "1e22", "1e23", "1e-22", "1e-23", "-1e22", "10e21", "0.1e23", "0.1", "0.2", "0.3",
        "-0", "-0.0", "+0", "-0e5", "0e999", "0e-999", "-.0", "0.00000000000000000000000",
        "4.9406564584124654e-324", "2.2250738585072014e-308", "2.2250738585072011e-308",
        "1e-320", "1.7976931348623157e308", "1.7976931348623159e308", "1e400", "-1e-400",
        "1234567890123456789", "12345678901234567890", "9999999999999999999",
        "0.0000000000000000000001", "0.00000000000000000000001", "1000000000000000000000",
        "000000000000000000000000000123", "123.4560000000000000000000",
        "1.", "1.e5", "1e", "1e+", "1e-", "1e+X", "1ee5", "1e5.5", "-.", ".", "+", "-", "",
        "-.5e-3", "+.5E+3", "1E5", "1e0005", "1e-0022", "0x10", "-0x1p3", "0X", " 1", "\t2.5",
        "1..5", "--1", "+-1", "inf", "-Infinity", "nan", "NAN(123)", "X10",
    };
    for (const char* text : edges)
        ExpectSameAsCLibrary(text, cLocale);

    // The fixed seed repeats the same texts on each run, so a mismatch can be reproduced.
    std::mt19937_64 rng(20261212);
    for (int i = 0; i < 200000; ++i)
    {
        ExpectSameAsCLibrary(RandomDecimalText(rng), cLocale);
        if (::testing::Test::HasFailure())
            break; // one mismatch says enough; do not flood the log
    }

    // The C library rounds in the current rounding mode; so must the fast
    // path, whose one operation rounds the signed value.
    const int modes[] = {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    const int saved = std::fegetround();
    for (int mode : modes)
    {
        // Both parsers run in this mode, so they must agree even where the result differs from
        // rounding to nearest.
        std::fesetround(mode);
        for (int i = 0; i < 20000 && !::testing::Test::HasFailure(); ++i)
            ExpectSameAsCLibrary(RandomDecimalText(rng), cLocale);
        for (const char* text : edges)
            ExpectSameAsCLibrary(text, cLocale);
    }
    // The expectations above do not return on failure, so this is reached after a mismatch too.
    // Without it later tests would calculate in the last mode set.
    std::fesetround(saved);
    freelocale(cLocale);
}

TEST(StrToIntChecked, AcceptsOnlySignedDigits)
{
    // An empty text and a lone sign count as 0, while blanks, a second sign and values outside int
    // are refused. The smallest int is written as a subtraction because 2147483648 itself does not
    // fit an int.
    const struct
    {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"-12", true, -12},
        {"+7", true, 7},
        {"+", true, 0},
        {"", true, 0},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"1-2", false, 0},
        {"12a", false, 0},
        {"1.0", false, 0},
        {" 1", false, 0},
        {"--1", false, 0},
        {"2147483648", false, 0}, // does not fit an int
        {"99999999999999999999999", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        int v = 4242;
        EXPECT_EQ(StrToIntChecked(c.text, &v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : 4242); // unchanged on refusal
    }
}

TEST(StrToDoubleChecked, AcceptsOnlyPlainDecimals)
{
    // Stricter than StrToDouble: an exponent, a leading blank or "nan" is refused, and the whole
    // text has to match, not just its beginning. An empty text is again accepted as zero.
    const struct
    {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1.25", true, 1.25}, {".5", true, 0.5},   {"-3", true, -3.0},   {"", true, 0.0},
        {"1.", true, 1.0},    {"1.2.3", false, 0}, {"1e5", false, 0},    {"1-", false, 0},
        {"+-1", false, 0},    {"1,5", false, 0},   {" 1", false, 0},     {"nan", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        double v = 42.5;
        EXPECT_EQ(StrToDoubleChecked(c.text, &v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : 42.5);
    }
}

TEST(HexToInt, ReadsDigitsIn32Bits)
{
    EXPECT_EQ(HexToInt("1F"), 31);
    EXPECT_EQ(HexToInt("ff"), 255);
    EXPECT_EQ(HexToInt(""), 0);
    // All 32 bits set read as -1 in a signed int.
    EXPECT_EQ(HexToInt("FFFFFFFF"), -1);
    EXPECT_EQ(HexToInt("123456789"), 0x23456789); // only the last eight digits count
    // 'g' is 0x67, so the result is 7.
    EXPECT_EQ(HexToInt("g"), 'g' & 0x0F);         // any other character adds its low four bits
}

TEST(ReplaceChar, ReplacesAndMeasuresAgain)
{
    char a[] = "1,5;2,25";
    EXPECT_EQ(ReplaceChar(a, ',', '.'), 8);
    EXPECT_STREQ(a, "1.5;2.25");

    char b[] = "abc;def;ghi";
    EXPECT_EQ(ReplaceChar(b, ';', '\0'), 3); // cut at the first one
    EXPECT_STREQ(b, "abc");
    // The ';' at index 7 is still there, since replacing ended with the terminator written at
    // index 3. memcmp is needed because a string comparison would stop at that terminator.
    EXPECT_EQ(std::memcmp(b + 4, "def;ghi", 7), 0); // the rest is left as it was
}

TEST(SPrintfAppend, AdvancesTheCursor)
{
    char buf[64];
    char* cursor = buf;
    // Each call starts on the terminator of the one before and returns only its own length, here
    // 3, 2, then 5 for " F100". No buffer size is passed, so the caller must provide the room.
    EXPECT_EQ(SPrintfAppend(&cursor, "G%02d", 1), 3);
    EXPECT_EQ(SPrintfAppend(&cursor, " X"), 2);
    SPrintDouble(&cursor, 2.5);
    EXPECT_EQ(SPrintfAppend(&cursor, " F%d", 100), 5);
    EXPECT_STREQ(buf, "G01 X2.5 F100");
    EXPECT_EQ(cursor, buf + std::strlen(buf));
}

TEST(StrNICmp, FoldsOnlyAsciiLetters)
{
    // Eight characters end at the comma, so the "x" after it is not compared.
    EXPECT_EQ(StrNICmp("LogOpen,x", "logopen,", 8), 0);
    EXPECT_LT(StrNICmp("ab", "abc", 3), 0);
    EXPECT_GT(StrNICmp("abc", "ab", 3), 0); // b's terminator must meet a's
    EXPECT_EQ(StrNICmp("ABC", "abd", 2), 0);
    EXPECT_EQ(StrNICmp("abc", "ABC", 10), 0);
    EXPECT_EQ(StrNICmp("x", "y", 0), 0);
    // '[' and '{' differ by the same single bit as upper and lower case letters, so folding by
    // masking that bit would wrongly make them equal.
    EXPECT_NE(StrNICmp("[", "{", 1), 0); // only a..z fold
    // The result is the difference after folding to upper case, 233 - 65 = 168; as a signed char
    // the first byte would be negative.
    EXPECT_EQ(StrNICmp("\xE9", "A", 1), 0xE9 - 'A'); // bytes compare unsigned

    EXPECT_EQ(WcsNICmp(L"LogOpen,x", L"logopen,", 8), 0);
    EXPECT_LT(WcsNICmp(L"ab", L"abc", 3), 0);
    EXPECT_GT(WcsNICmp(L"abc", L"ab", 3), 0);
    EXPECT_NE(WcsNICmp(L"\u00e9", L"\u00c9", 1), 0); // not an ASCII letter
    EXPECT_EQ(WcsNICmp(L"\u4e2dA", L"\u4e2da", 2), 0);
}

// What a number field makes of a typed text: the whole text reads as a
// number (or, with expressions on, as an arithmetic expression) or the text
// is refused; never its leading digits, never 0 for a word.

#include "ui/toolkit/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace
{
// Runs tables of typed texts through ReadNumberText and ReadFieldNumber and checks both the
// verdict and the output value. The value is preset to this marker before each call, so a refusal
// must leave it standing. One table serves two tests that differ only in the process locale. The
// refusal wording and the field limits have tests of their own. No row may expect -4242 as a real
// result, since it would count as a refusal.
constexpr double kRefused = -4242.0; // what the value holds when the text is refused

// One text with its expected result in both modes; kRefused in a column means that mode must turn
// the text down.
struct Case
{
    juce::String text;
    double plain;     // expressions off
    double evaluated; // expressions on
};

// 400 nines exceed the largest double, about 1.8e308, so the text is refused although every
// character is a digit. It must stay above kCases, which copies it during initialisation in order
// of definition.
const juce::String kDigits400 = juce::String::repeatedString("9", 400);

const Case kCases[] = {
    {"12.5", 12.5, 12.5},
    {"12,5", 12.5, 12.5},
    {"  -3  ", -3, -3},
    {"+7", 7, 7},
    {"0", 0, 0},
    {"-0", 0, 0},
    {".5", 0.5, 0.5},
    {",5", 0.5, 0.5},
    {"5.", 5, 5},
    {"1e5", 100000, 100000},
    {"1E5", 100000, 100000},
    {"1e12", 1e12, 1e12},
    {"2,5e-3", 0.0025, 0.0025},
    {"-1.5E+2", -150, -150},
    {"2*3,5", kRefused, 7},
    {"10/4", kRefused, 2.5},
    {"(1+2)*3", kRefused, 9},
    {"2^3", kRefused, 8},
    {"2*PI", kRefused, 6.283185307179586},
    {"--5", kRefused, 5},
    // one expression: neither a sequence of statements nor a comment
    {"x = 3; x * 2", kRefused, kRefused},
    {"12;5", kRefused, kRefused},
    {"12;", kRefused, kRefused},
    {"12#abc", kRefused, kRefused},
    {"10 # mm", kRefused, kRefused},
    {"#5", kRefused, kRefused},
    // refused in both modes
    {"", kRefused, kRefused},
    {"   ", kRefused, kRefused},
    {"abc", kRefused, kRefused},
    {"e5", kRefused, kRefused},
    {"12abc", kRefused, kRefused},
    {"  + 12,5abc", kRefused, kRefused},
    {"abc + 1", kRefused, kRefused},
    {"x * 2", kRefused, kRefused},
    {"1e", kRefused, kRefused},
    {"1e+", kRefused, kRefused},
    {"1.2.3", kRefused, kRefused},
    {"1,2,3", kRefused, kRefused},
    {"-", kRefused, kRefused},
    {".", kRefused, kRefused},
    {"1 2", kRefused, kRefused},
    {"0x10", kRefused, kRefused},
    {"inf", kRefused, kRefused},
    {"nan", kRefused, kRefused},
    {"1e400", kRefused, kRefused},
    {"1/0", kRefused, kRefused},
    {kDigits400, kRefused, kRefused},
    {juce::String::fromUTF8("\xd9\xa1\xd9\xa2\xd9\xa3"), kRefused, kRefused},          // Arabic-Indic 123
    {juce::String::fromUTF8("\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93"), kRefused, kRefused}, // full-width 123
};

// The locale argument only labels failures; the caller has to switch the locale first.
void CheckAll(const char* locale)
{
    for (bool evaluate : {false, true})
        for (const Case& c : kCases)
        {
            // The text is cut to 20 characters so that the 400-digit row does not flood a failure
            // message.
            SCOPED_TRACE(std::string(locale) + " [" + c.text.substring(0, 20).toStdString() + "] evaluate "
                         + std::to_string(evaluate));
            const double expected = evaluate ? c.evaluated : c.plain;
            double value = kRefused;
            EXPECT_EQ(ReadNumberText(c.text, evaluate, value), expected != kRefused);
            // One comparison covers both outcomes: for a refused row, expected is kRefused, so
            // this also proves that the call left the value alone.
            EXPECT_EQ(value, expected);
        }
}
} // namespace

TEST(NumberText, WholeTextOrRefused)
{
    CheckAll("C");
}

TEST(NumberText, IndependentOfACommaLocale)
{
    // The name is copied because a later setlocale call may overwrite the string behind the
    // returned pointer.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // German uses a decimal comma, so parsing that followed the locale would stop at the point in
    // "12.5". If the switch fails the locale is unchanged, and leaving the test here needs no
    // restore.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing";
    CheckAll("de_DE");
    // The locale belongs to the whole process, so later tests would inherit it. Failed EXPECT
    // checks in CheckAll do not end the test, so they do not skip this step.
    std::setlocale(LC_ALL, old.c_str());
}

TEST(NumberText, RefusalMessages)
{
    EXPECT_EQ(RefusedNumberMessage(""), "Empty field");
    EXPECT_EQ(RefusedNumberMessage("  "), "Empty field");
    // The blanks around the text are dropped before it is quoted.
    EXPECT_EQ(RefusedNumberMessage(" abc "), "Not a number: abc");
    // 30 characters are cut to the first 24, and the dots mark the cut.
    EXPECT_EQ(RefusedNumberMessage(juce::String::repeatedString("x", 30)),
              "Not a number: " + juce::String::repeatedString("x", 24) + "...");
}

// A field's limits over what reads: its range with both ends, whole numbers,
// and what the operator is told. Each row is one typed text in one field.
TEST(NumberText, FieldLimits)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Field
    {
        double minimum, maximum;
        bool whole;
        // Digits after the point when a message names the ends; it does not round the typed value.
        int decimals;
    };
    const Field speed{0, 1000000, false, 2};       // a motor speed: 0 is "no limit", in the range
    const Field diameter{0, 10000, false, 3};      // a tool diameter
    const Field scale{0, 10000, false, 3};         // the DXF import's scale
    const Field toolNumber{0, 300, true, 0};       // the tool table's No
    const Field decimals{1, 4, true, 0};           // Number of Decimals
    const Field loops{1, 1000, true, 0};           // DXF loops
    const Field offset{-100000, 100000, false, 3}; // an offset, both signs
    const Field jog{0.01 * 60, 1000000.0 * 60, false, 2};
    // The ends are about 0.0236 and 2362204.7244. Plain rounding would name 0.02, which the field
    // itself refuses, so the lower end is shown rounded up as 0.03 and the upper one rounded down
    // as 2362204.72.
    const Field jogInch{0.6 / 25.4, 6e7 / 25.4, false, 2};
    // Infinite ends leave the range open, and 2.5 is taken unrounded despite zero decimals.
    const Field any{-inf, inf, false, 0};
    struct Case
    {
        Field field;
        const char* text;
        bool evaluate;
        // Refused rows hold a 0 here that is not compared.
        double value;          // when taken
        const char* refusal;   // null: taken
    };
    // Range is reported before wholeness: "0.5" in loops breaks both rules and gets "Out of
    // range". Limits apply to the evaluated result, so "5-10" counts as -5 and "6/2" as 3, while
    // messages quote the text as typed, such as "5/2" rather than 2.5. The comparison uses the
    // unrounded value: 1000000.001 is refused although it would show as 1000000.00.
    const Case cases[] = {
        {speed, "-0.5", true, 0, "Out of range: 0.00 to 1000000.00"},
        {speed, "-0.5", false, 0, "Out of range: 0.00 to 1000000.00"},
        {speed, "0", true, 0, nullptr},
        {speed, "-0", true, 0, nullptr},
        {speed, "0,0", false, 0, nullptr},
        {speed, "1e5", false, 100000, nullptr},
        {speed, "1e6", false, 1000000, nullptr},
        {speed, "1000000.001", false, 0, "Out of range: 0.00 to 1000000.00"},
        {speed, "1e12", false, 0, "Out of range: 0.00 to 1000000.00"},
        {speed, "-1e-9", false, 0, "Out of range: 0.00 to 1000000.00"},
        {speed, "5-10", true, 0, "Out of range: 0.00 to 1000000.00"},
        {speed, "12;5", true, 0, "Not a number: 12;5"},
        {speed, "12#abc", true, 0, "Not a number: 12#abc"},
        {speed, "10 # mm", true, 0, "Not a number: 10 # mm"},
        {speed, "abc", true, 0, "Not a number: abc"},
        {speed, " ", true, 0, "Empty field"},
        {diameter, "-3", true, 0, "Out of range: 0.000 to 10000.000"},
        {diameter, "6.35", true, 6.35, nullptr},
        {scale, "-0.5", true, 0, "Out of range: 0.000 to 10000.000"},
        {scale, "10000", true, 10000, nullptr},
        {toolNumber, "2.5", true, 0, "Not a whole number: 2.5"},
        {toolNumber, "2,5", false, 0, "Not a whole number: 2,5"},
        {toolNumber, "5/2", true, 0, "Not a whole number: 5/2"},
        {toolNumber, "300", true, 300, nullptr},
        {toolNumber, "301", true, 0, "Out of range: 0 to 300"},
        {toolNumber, "3.0", false, 3, nullptr},
        {toolNumber, "1e2", false, 100, nullptr},
        {toolNumber, "-0", false, 0, nullptr},
        {toolNumber, "6/2", true, 3, nullptr},
        {decimals, "3.7", true, 0, "Not a whole number: 3.7"},
        {decimals, "0", true, 0, "Out of range: 1 to 4"},
        {decimals, "4", true, 4, nullptr},
        {loops, "2.5", true, 0, "Not a whole number: 2.5"},
        {loops, "0.5", true, 0, "Out of range: 1 to 1000"},
        {loops, "1", true, 1, nullptr},
        {offset, "-100000", true, -100000, nullptr},
        {offset, "-100000.0001", true, 0, "Out of range: -100000.000 to 100000.000"},
        // The ends are named as the field shows them, inside the range.
        {jog, "7e7", true, 0, "Out of range: 0.60 to 60000000.00"},
        {jog, "0.59", true, 0, "Out of range: 0.60 to 60000000.00"},
        {jog, "0.6", true, 0.6, nullptr},
        {jog, "6e7", true, 6e7, nullptr},
        {jogInch, "0.02", true, 0, "Out of range: 0.03 to 2362204.72"},
        {jogInch, "0.03", true, 0.03, nullptr},
        {jogInch, "2362204.72", true, 2362204.72, nullptr},
        {any, "-1e300", false, -1e300, nullptr},
        {any, "2.5", false, 2.5, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("[") + c.text + "] in " + std::to_string(c.field.minimum) + ".." +
                     std::to_string(c.field.maximum) + (c.field.whole ? " whole" : "") + " evaluate " +
                     std::to_string(c.evaluate));
        NumberFieldLimits limits;
        limits.minimum = c.field.minimum;
        limits.maximum = c.field.maximum;
        limits.whole = c.field.whole;
        limits.decimals = c.field.decimals;
        double value = kRefused;
        // A marker that shows whether an accepted text wrongly writes a message.
        juce::String refusal = "untouched";
        const bool taken = ReadFieldNumber(c.text, c.evaluate, limits, value, refusal);
        EXPECT_EQ(taken, c.refusal == nullptr);
        if (taken)
        {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(refusal, "untouched");
        }
        else
        {
            EXPECT_EQ(value, kRefused) << "a refused text leaves the value";
            EXPECT_EQ(refusal, c.refusal);
        }
    }
}

// What a number field makes of a typed text: the whole text reads as a
// number (or, with expressions on, as an arithmetic expression) or the text
// is refused; never its leading digits, never 0 for a word.

#include "ui/toolkit/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace
{
constexpr double kRefused = -4242.0; // what the value holds when the text is refused

struct Case
{
    juce::String text;
    double plain;     // expressions off
    double evaluated; // expressions on
};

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

void CheckAll(const char* locale)
{
    for (bool evaluate : {false, true})
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(std::string(locale) + " [" + c.text.substring(0, 20).toStdString() + "] evaluate "
                         + std::to_string(evaluate));
            const double expected = evaluate ? c.evaluated : c.plain;
            double value = kRefused;
            EXPECT_EQ(ReadNumberText(c.text, evaluate, value), expected != kRefused);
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
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing";
    CheckAll("de_DE");
    std::setlocale(LC_ALL, old.c_str());
}

TEST(NumberText, RefusalMessages)
{
    EXPECT_EQ(RefusedNumberMessage(""), "Empty field");
    EXPECT_EQ(RefusedNumberMessage("  "), "Empty field");
    EXPECT_EQ(RefusedNumberMessage(" abc "), "Not a number: abc");
    EXPECT_EQ(RefusedNumberMessage(juce::String::repeatedString("x", 30)),
              "Not a number: " + juce::String::repeatedString("x", 24) + "...");
}

// Arithmetic typed into numeric fields, under the "C" locale and under one
// whose decimal point is a comma.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "expr/ArithmeticText.h"

namespace {

struct Good
{
    const char* text;
    double value;
};

const Good kGood[] = {
    {"2*PI", 6.283185307179586},
    {"10/3", 10.0 / 3},
    {"2*3,5", 7},
    {"2*3.5", 7},
    {"1,5 + 1,25", 2.75},
    {",5", 0.5},
    {"-0,001", -0.001},
    {"x = 3; x * 2", 6},
    {"  12.5  ", 12.5},
    {"max(1,5)", 5},              // a comma inside a call separates arguments
    {"max((1,5), 1)", 1.5},       // ... but not inside plain parentheses
    {"sqrt(2*(1,125))", 1.5},
    {"(2,5 + 0,5) * 2", 6},
    {"1 # a comment, with a comma\n+ 1,5", 2.5},
    {"undefined_name + 1", 1},
};

const char* const kBad[] = {
    "2*",
    "",
    "   ",
    "1/0",
    "sqrt(-1)",
    "10^400",
    "10^300 * 10^300",                     // overflow to infinity
    "10^300 * 10^300 - 10^300 * 10^300",   // NaN
    "x = 10^300 * 10^300; 0 * x",          // NaN
    "2 €",
    "1,2,3",
    "sqrt(2,25)",                           // two arguments to a one-argument call
    "PI = 3",
    "((1)",
};

class LocaleScope
{
public:
    explicit LocaleScope(const char* name)
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

void CheckAll(const char* locale)
{
    for (const Good& g : kGood)
    {
        double value = -42;
        EXPECT_TRUE(EvalArithmeticText(g.text, value)) << locale << ": " << g.text;
        EXPECT_EQ(value, g.value) << locale << ": " << g.text;
    }
    for (const char* text : kBad)
    {
        double value = -42;
        EXPECT_FALSE(EvalArithmeticText(text, value)) << locale << ": " << text;
        EXPECT_EQ(value, -42) << locale << ": the field changed for " << text;
    }
}

TEST(EvalArithmeticText, CLocale)
{
    LocaleScope scope("C");
    ASSERT_TRUE(scope.ok());
    CheckAll("C");
}

TEST(EvalArithmeticText, CommaDecimalLocale)
{
    LocaleScope scope("de_DE.UTF-8");
    ASSERT_TRUE(scope.ok()) << "the locale de_DE.UTF-8 is not installed";
    // Make sure the C library really reads a comma now, so the test means something.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    CheckAll("de_DE.UTF-8");
}

// A number field's rules: a word typed into it, or a point without digits,
// is no value. Constants and functions still read.
TEST(EvalArithmeticText, NumberFieldRulesRefuseUnknownNamesAndBarePoints)
{
    const Good good[] = {
        {"2*PI", 6.283185307179586}, {"E", 2.718281828459045}, {"max(1,5)", 5}, {"sqrt(4)", 2},
        {".5 + 5.", 5.5}, {",5", 0.5},
    };
    for (const Good& g : good)
    {
        double value = -42;
        EXPECT_TRUE(EvalArithmeticText(g.text, value, ArithmeticRules::NumberField)) << g.text;
        EXPECT_EQ(value, g.value) << g.text;
    }
    for (const char* text : {"abc", "undefined_name + 1", "y = x", "e5", ".", "2*.", "2*,", ". + 1"})
    {
        double value = -42;
        EXPECT_FALSE(EvalArithmeticText(text, value, ArithmeticRules::NumberField)) << text;
        EXPECT_EQ(value, -42) << text;
        // With the lenient rules the same text reads, its unknown names and
        // bare points as 0.
        EXPECT_TRUE(EvalArithmeticText(text, value)) << text;
    }
}

// A number field takes one expression: a sequence of statements would give
// its last value and a comment would hide the rest of the text, so either
// is refused there, whatever the rest reads as. The lenient rules (the
// expression language itself) read them.
TEST(EvalArithmeticText, NumberFieldRulesTakeOneExpression)
{
    const Good lenient[] = {
        {"12;5", 5},
        {"12;", 12},
        {"x = 3; x * 2", 6},
        {"12#abc", 12},
        {"10 # mm", 10},
        {"1 # a comment. with a point\n+ 1", 2},
        {"#\n7", 7},
        {"2*3,5;", 7},
    };
    for (const Good& g : lenient)
    {
        double value = -42;
        EXPECT_FALSE(EvalArithmeticText(g.text, value, ArithmeticRules::NumberField)) << g.text;
        EXPECT_EQ(value, -42) << g.text;
        EXPECT_TRUE(EvalArithmeticText(g.text, value)) << g.text;
        EXPECT_EQ(value, g.value) << g.text;
    }
    for (const char* text : {";", "#", ";;"})
    {
        double value = -42;
        EXPECT_FALSE(EvalArithmeticText(text, value, ArithmeticRules::NumberField)) << text;
        EXPECT_EQ(value, -42) << text;
    }
}

} // namespace

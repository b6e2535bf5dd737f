// The expression language as a table: texts with their values, or the error
// type, name and positions the library reports for them.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "ExprTestSupport.h"

using ExprEval::Exception;
using exprtest::Harness;
using exprtest::Outcome;

namespace {

struct Case
{
    const char* text;
    double value;      // expected value when error is 0
    int error;         // expected type code, 0 for success
    const char* name;  // expected value text of the error
    int start;         // expected positions of the error
    int end;
};

constexpr int Ok = 0;

const Case kCases[] = {
    // Precedence and associativity.
    {"1 + 2 * 3", 7, Ok, "", -1, -1},
    {"(1 + 2) * 3", 9, Ok, "", -1, -1},
    {"10 - 4 - 3", 3, Ok, "", -1, -1},
    {"2 - 3 - 4", -5, Ok, "", -1, -1},
    {"1 - 2 + 3", 2, Ok, "", -1, -1},
    {"64 / 4 / 2", 8, Ok, "", -1, -1},
    {"8 / 2 * 4", 16, Ok, "", -1, -1},
    {"1 + 2 * 3 - 4 / 2", 5, Ok, "", -1, -1},
    {"2^3^2", 64, Ok, "", -1, -1},
    {"2 * 3 ^ 2", 18, Ok, "", -1, -1},
    {"2 ^ 2 * 3", 12, Ok, "", -1, -1},
    {"-2^2", -4, Ok, "", -1, -1},
    {"-(2)^2", -4, Ok, "", -1, -1},
    {"(-2)^2", 4, Ok, "", -1, -1},
    {"-2*3", -6, Ok, "", -1, -1},
    {"-3 - 2", -5, Ok, "", -1, -1},
    {"2^-1", 0.5, Ok, "", -1, -1},
    {"2*-3", -6, Ok, "", -1, -1},
    {"5 - -3", 8, Ok, "", -1, -1},
    {"--3", 3, Ok, "", -1, -1},
    {"+5", 5, Ok, "", -1, -1},
    {"+-5", -5, Ok, "", -1, -1},
    {"y = 2 * (4 - 1) ^ 2", 18, Ok, "", -1, -1},
    // Numbers and names.
    {".5", 0.5, Ok, "", -1, -1},
    {"3.", 3, Ok, "", -1, -1},
    {".", 0, Ok, "", -1, -1},
    {"0.1", 0.1, Ok, "", -1, -1},
    {"2.675", 2.675, Ok, "", -1, -1},
    {"007", 7, Ok, "", -1, -1},
    {"2*PI", 6.283185307179586, Ok, "", -1, -1},
    {"E", 2.718281828459045, Ok, "", -1, -1},
    {"pi", 0, Ok, "", -1, -1},
    {"tool.length + 1", 1, Ok, "", -1, -1},
    {"y + 1", 1, Ok, "", -1, -1},
    {"1.2.3", 0, Exception::Type_Syntax, "", -1, -1},
    {"1e3", 0, Exception::Type_Syntax, "", -1, -1},
    {"2 x", 0, Exception::Type_Syntax, "", -1, -1},
    {"max(2 x, 1)", 0, Exception::Type_Syntax, "", 7, 7},
    {"a.5", 0, Exception::Type_Syntax, "", -1, -1},
    // Assignments and statements.
    {"a = b = 3", 3, Ok, "", -1, -1},
    {"x = -1", -1, Ok, "", -1, -1},
    {"x = 1; y = x + 1; y * 2", 4, Ok, "", -1, -1},
    {"x = 1; x + 1", 2, Ok, "", -1, -1},
    {"x = 1;", 1, Ok, "", -1, -1},
    {"a = 0; (a = 2) / (a = 1)", 2, Ok, "", -1, -1},
    {"a = 0; (a = 1) + (a = 2)", 3, Ok, "", -1, -1},
    {"x = 1;; 2", 0, Exception::Type_Syntax, "", 6, 6},
    {"; 1", 0, Exception::Type_Syntax, "", 0, 0},
    {"PI = 3", 0, Exception::Type_ConstantAssign, "PI", 0, 3},
    {"5 = 3", 0, Exception::Type_Syntax, "", 0, 4},
    {"(x) = 3", 0, Exception::Type_Syntax, "", 0, 6},
    {"x =", 0, Exception::Type_Syntax, "", 0, 2},
    // Comments and blanks.
    {"1 + # two\n2", 3, Ok, "", -1, -1},
    {"\t1\r\n+ 1", 2, Ok, "", -1, -1},
    {"", 0, Exception::Type_EmptyExpression, "", -1, -1},
    {"  # only a comment", 0, Exception::Type_EmptyExpression, "", -1, -1},
    // Bad characters and parentheses.
    {"a$b", 0, Exception::Type_UnknownToken, "", 1, 1},
    {"2 * 3\xc2\xb0", 0, Exception::Type_UnknownToken, "", 5, 5},
    {"(1 + 2", 0, Exception::Type_UnmatchedParenthesis, "", 5, 5},
    {"1 + 2)", 0, Exception::Type_UnmatchedParenthesis, "", 5, 5},
    {"max(1, (2)", 0, Exception::Type_UnmatchedParenthesis, "", 9, 9},
    {"()", 0, Exception::Type_Syntax, "", 0, 1},
    {"(1)(2)", 0, Exception::Type_Syntax, "", 0, 2},
    {"sin(1)(2)", 0, Exception::Type_Syntax, "", 3, 5},
    {"(,)", 0, Exception::Type_Syntax, "", 1, 1},
    {"1 , 2", 0, Exception::Type_Syntax, "", -1, -1},
    // Operators without operands.
    {"1 +", 0, Exception::Type_Syntax, "", 0, 2},
    {"*2", 0, Exception::Type_Syntax, "", 0, 1},
    {"-", 0, Exception::Type_Syntax, "", 0, 0},
    {"2 ^", 0, Exception::Type_Syntax, "", 0, 2},
    // Function calls.
    {"foo(1)", 0, Exception::Type_NotFound, "foo", 0, 2},
    {"3(4)", 0, Exception::Type_NotFound, "", 0, 0},
    {"Sin(1)", 0, Exception::Type_NotFound, "Sin", 0, 2},
    {"sqrt()", 0, Exception::Type_InvalidArgumentCount, "sqrt", 4, 5},
    {"sqrt(1, 2)", 0, Exception::Type_InvalidArgumentCount, "sqrt", 4, 9},
    {"sqrt(&x)", 0, Exception::Type_InvalidArgumentCount, "sqrt", 4, 7},
    {"sqrt((1, 2))", 0, Exception::Type_Syntax, "", 10, 10},
    {"max(1,)", 0, Exception::Type_Syntax, "", 6, 6},
    {"max(,1)", 0, Exception::Type_Syntax, "", 4, 4},
    {"rand(&PI)", 0, Exception::Type_ConstantReference, "PI", 6, 7},
    {"rand(&x + 1)", 0, Exception::Type_Syntax, "", 5, 11},
    {"rand(&3)", 0, Exception::Type_Syntax, "", 5, 7},
    {"max(1, 2, 3, 4, 5, 6)", 6, Ok, "", -1, -1},
    {"max(-1, sqr(-(3)), -2)", 9, Ok, "", -1, -1},
    // Evaluation errors carry no position.
    {"1/0", 0, Exception::Type_DivideByZero, "", -1, -1},
    {"0/0", 0, Exception::Type_DivideByZero, "", -1, -1},
    {"1/(0 - 0)", 0, Exception::Type_DivideByZero, "", -1, -1},
    {"1/-0", 0, Exception::Type_DivideByZero, "", -1, -1},
    {"(-8)^(1/3)", 0, Exception::Type_Math, "^", -1, -1},
    {"10^400", 0, Exception::Type_Math, "^", -1, -1},
    {"0^0", 1, Ok, "", -1, -1},
    {"2^0.5", std::sqrt(2.0), Ok, "", -1, -1},
    {"10^300 * 10^300", HUGE_VAL, Ok, "", -1, -1},
};

// Failures name the text instead of dumping the bytes of the case.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ExpressionText : public testing::TestWithParam<Case>
{
};

TEST_P(ExpressionText, ValueOrError)
{
    const Case& c = GetParam();
    Harness h;
    const Outcome o = h.Run(c.text);
    exprtest::ExpectOutcome(o, c.value, c.error, c.name);
    if (c.error != Ok && !o.ok)
    {
        EXPECT_EQ(o.start, c.start);
        EXPECT_EQ(o.end, c.end);
    }
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return "case" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Table, ExpressionText, testing::ValuesIn(kCases), CaseName);

TEST(ExpressionTextEffects, StatementsLeaveTheirVariables)
{
    Harness h;
    ASSERT_TRUE(h.Run("x = 1; y = x + 1; y * 2").ok);
    EXPECT_EQ(h.Var("x"), 1);
    EXPECT_EQ(h.Var("y"), 2);

    // The divisor is evaluated first: a failing division assigns nothing on its left.
    Outcome o = h.Run("(z = 5) / 0");
    EXPECT_EQ(o.type, Exception::Type_DivideByZero);
    EXPECT_EQ(h.Var("z"), 0);

    // An unknown name becomes a plain variable of value 0.
    ASSERT_TRUE(h.Run("w + 1").ok);
    EXPECT_FALSE(h.values.IsConstant("w"));
    EXPECT_FALSE(h.values.IsResolved("w"));
}

// Deep nesting is refused as a parse error instead of overflowing the stack,
// in every form that nests: parentheses, signs, chained operators, calls.
TEST(ExpressionTextDepth, NestingBeyondTheLimitIsASyntaxError)
{
    const int limit = ExprEval::Parser::MaxDepth;
    auto parens = [](int n) { return std::string(n, '(') + "1" + std::string(n, ')'); };
    auto signs = [](int n) { return std::string(n, '-') + "1"; };
    auto chain = [](int n) {
        std::string s = "1";
        for (int i = 1; i < n; ++i)
            s += "-1";
        return s;
    };
    auto calls = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "abs(";
        return s + "-1" + std::string(n, ')');
    };

    Harness h;
    // n parentheses need n + 1 levels.
    Outcome o = h.Run(parens(limit - 1));
    ASSERT_TRUE(o.ok) << o;
    EXPECT_EQ(o.value, 1);
    o = h.Run(signs(limit - 1));
    ASSERT_TRUE(o.ok) << o;
    EXPECT_EQ(o.value, (limit - 1) % 2 ? -1 : 1);
    o = h.Run(chain(limit));
    ASSERT_TRUE(o.ok) << o;
    EXPECT_EQ(o.value, 2 - limit);

    for (const std::string& text : {parens(limit), parens(5000), signs(5000), chain(5000), calls(5000)})
    {
        o = h.Run(text);
        ASSERT_FALSE(o.ok);
        EXPECT_EQ(o.type, Exception::Type_Syntax);
        EXPECT_GE(o.start, 0);
    }
    // The expression is usable afterwards.
    EXPECT_EQ(h.Run("1 + 1").value, 2);
}

} // namespace

// The 43 built-in functions: a typical value, the edge of the domain and an
// error for each, then the reference arguments, the random generator and the
// order of evaluation.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <ostream>
#include <string>

#include "ExprTestSupport.h"

using ExprEval::Exception;
using exprtest::Harness;
using exprtest::Outcome;

namespace {

// Checks the expression library's built-in functions by evaluating short texts and comparing the
// results exactly, with no tolerance. The rows of kCases feed one parameterized test, which runs
// each text in a new Harness and leaves the comparison to ExpectOutcome. A further test counts the
// function names found in those rows against the library's own list. The remaining tests cover
// what a single value cannot show: variables written through reference arguments, the seed of the
// random generator, and which arguments are evaluated in which order.
constexpr double Pi = 3.141592653589793;
// Must stay 0, because ExpectOutcome takes an error of 0 to mean that a value is expected.
constexpr int Ok = 0;
constexpr int Math = Exception::Type_Math;
constexpr int Count = Exception::Type_InvalidArgumentCount;

// "inf" is an infinity and "nan" a NaN, made without an error.
const std::string kInf = "inf = 10^300 * 10^300; ";
// Both prefixes must end in "; ", since CaseName and the count of functions look for the tested
// call after the last such separator. They also have to stand above kCases, which is built from
// them when the program starts, in order of definition.
const std::string kNan = "nan = 10^300 * 10^300 - 10^300 * 10^300; ";

// One row of the table. A row that expects an error is compared by type and name alone, so its
// value is just a filler.
struct Case
{
    std::string text;
    double value;     // when error is Ok
    int error;        // type code or Ok
    // The function's own name for the Math and Count rows, and empty for a division by zero, which
    // comes from the operator inside an argument.
    const char* name; // value text of the error
};

// Some rows pin down details that are easy to change by accident. min keeps a NaN just when it
// comes first. logn(1000, 10) is one rounding step below 3, while log(1000) is exactly 3. clip
// limits a value, but clamp wraps it: 370 in 0..360 gives 10. poly takes the highest power first:
// poly(2, 1, 0, 3) is 1*4 + 0*2 + 3 = 7. A new seed gives 2531011 >> 16 = 38, hence 38 / 32767.
const Case kCases[] = {
    {"abs(-2.5)", 2.5, Ok, ""},
    {"abs(-0)", 0, Ok, ""},
    {"abs()", 0, Count, "abs"},

    {"mod(-7, 3)", -1, Ok, ""},
    {"mod(7.5, 2)", 1.5, Ok, ""},
    {"mod(7, 0)", 0, Math, "mod"},

    {"ipart(-2.5)", -2, Ok, ""},
    {"ipart(3.9)", 3, Ok, ""},
    {"ipart(1, 2)", 0, Count, "ipart"},

    {"fpart(-2.5)", -0.5, Ok, ""},
    {"fpart(3)", 0, Ok, ""},
    {"fpart()", 0, Count, "fpart"},

    {"min(3, 1, 2)", 1, Ok, ""},
    {kNan + "min(1, nan, 0)", 0, Ok, ""},
    {kNan + "min(nan, 1)", NAN, Ok, ""},
    {"min(5)", 0, Count, "min"},

    {"max(3, 1, 2)", 3, Ok, ""},
    {kNan + "max(1, nan, 2)", 2, Ok, ""},
    {"max(5)", 0, Count, "max"},

    {"sqrt(16)", 4, Ok, ""},
    {"sqrt(0)", 0, Ok, ""},
    {"sqrt(-1)", 0, Math, "sqrt"},

    {"sqr(-3)", 9, Ok, ""},
    {"sqr(0)", 0, Ok, ""},
    // clamp of an infinity leaves errno set without failing itself; the
    // enclosing checked function fails on it.
    {kInf + "sqr(clamp(inf, 0, 360))", 0, Math, "sqr"},

    {"sin(PI / 2)", 1, Ok, ""},
    {"sin(0)", 0, Ok, ""},
    {kInf + "sin(inf)", 0, Math, "sin"},

    {"cos(0)", 1, Ok, ""},
    {"cos(PI)", -1, Ok, ""},
    {kInf + "cos(inf)", 0, Math, "cos"},

    {"tan(PI / 4)", std::tan(Pi / 4), Ok, ""},
    {"tan(0)", 0, Ok, ""},
    {kInf + "tan(-inf)", 0, Math, "tan"},

    {"sinh(1)", std::sinh(1.0), Ok, ""},
    {"sinh(0)", 0, Ok, ""},
    {"sinh(1000)", 0, Math, "sinh"},

    {"cosh(1)", std::cosh(1.0), Ok, ""},
    {"cosh(0)", 1, Ok, ""},
    {"cosh(-1000)", 0, Math, "cosh"},

    {"tanh(1)", std::tanh(1.0), Ok, ""},
    {"tanh(1000)", 1, Ok, ""},
    {kInf + "tanh(clamp(inf, 0, 1))", 0, Math, "tanh"},

    {"asin(0.5)", std::asin(0.5), Ok, ""},
    {"asin(-1)", -Pi / 2, Ok, ""},
    {"asin(1.0000001)", 0, Math, "asin"},

    {"acos(0.5)", std::acos(0.5), Ok, ""},
    {"acos(-1)", Pi, Ok, ""},
    {"acos(-2)", 0, Math, "acos"},

    {"atan(1)", Pi / 4, Ok, ""},
    {kInf + "atan(-inf)", -Pi / 2, Ok, ""},
    {"atan(1, 2)", 0, Count, "atan"},

    {"atan2(1, 0)", Pi / 2, Ok, ""},
    {"atan2(0, -1)", Pi, Ok, ""},
    {"atan2(0, 0)", 0, Ok, ""},
    {"atan2(1)", 0, Count, "atan2"},

    {"log(1000)", 3, Ok, ""},
    {"log(1)", 0, Ok, ""},
    {"log(0)", 0, Math, "log"},
    {"log(-1)", 0, Math, "log"},

    {"ln(E)", 1, Ok, ""},
    {"ln(1)", 0, Ok, ""},
    {"ln(-1)", 0, Math, "ln"},

    {"exp(1)", std::exp(1.0), Ok, ""},
    {"exp(0)", 1, Ok, ""},
    {"exp(1000)", 0, Math, "exp"},
    {"exp(-1000)", 0, Math, "exp"},

    {"logn(8, 2)", 3, Ok, ""},
    {"logn(1000, 10)", 2.9999999999999996, Ok, ""},
    {"logn(5, 1)", 0, Math, "logn"},
    {"logn(5, 0)", 0, Math, "logn"},
    {"logn(-5, 2)", 0, Math, "logn"},

    {"ceil(1.2)", 2, Ok, ""},
    {"ceil(-1.2)", -1, Ok, ""},
    {"ceil()", 0, Count, "ceil"},

    {"floor(-1.2)", -2, Ok, ""},
    {"floor(3)", 3, Ok, ""},
    {"floor(1, 2)", 0, Count, "floor"},

    {"rand(&s)", 38.0 / 32767, Ok, ""},
    {"s = -1; rand(&s)", (((static_cast<unsigned>(-1) * 214013u + 2531011u) >> 16) & 0x7fff) / 32767.0, Ok, ""},
    {"rand()", 0, Count, "rand"},
    {"rand(1)", 0, Count, "rand"},

    {"random(10, 20, &s)", 10 + 10 * (38.0 / 32767), Ok, ""},
    {"random(20, 10, &s)", 20 - 10 * (38.0 / 32767), Ok, ""},
    {"random(10, 20)", 0, Count, "random"},

    {"randomize(&s)", 0, Ok, ""},
    {"randomize(1)", 0, Count, "randomize"},

    {"deg(PI)", 180, Ok, ""},
    {"deg(-PI / 2)", -90, Ok, ""},
    {"deg()", 0, Count, "deg"},

    {"rad(180)", Pi, Ok, ""},
    {"rad(0)", 0, Ok, ""},
    {"rad(1, 2)", 0, Count, "rad"},

    {"rect2pol(3, 4, &r, &a)", 5, Ok, ""},
    {"rect2pol(0, 0, &r, &a)", 0, Ok, ""},
    {"rect2pol(1, 2)", 0, Count, "rect2pol"},
    {kInf + "rect2pol(1, clamp(inf, 0, 1), &r, &a)", 0, Math, "rect2pol"},

    {"pol2rect(2, 0, &x, &y)", 2, Ok, ""},
    {"pol2rect(0, PI, &x, &y)", 0, Ok, ""},
    {kInf + "pol2rect(1, inf, &x, &y)", 0, Math, "pol2rect"},
    {"pol2rect(1, 0, &x)", 0, Count, "pol2rect"},

    {"if(1, 2, 3)", 2, Ok, ""},
    {"if(0, 2, 3)", 3, Ok, ""},
    {kNan + "if(nan, 2, 3)", 2, Ok, ""},
    {"if(1, 2)", 0, Count, "if"},

    {"select(-1, 10, 20)", 10, Ok, ""},
    {"select(0, 10, 20)", 20, Ok, ""},
    {"select(5, 10, 20)", 20, Ok, ""},
    {"select(-1, 10, 20, 30)", 10, Ok, ""},
    {"select(0, 10, 20, 30)", 20, Ok, ""},
    {"select(5, 10, 20, 30)", 30, Ok, ""},
    {kNan + "select(nan, 10, 20, 30)", 30, Ok, ""},
    {"select(1, 2)", 0, Count, "select"},
    {"select(1, 2, 3, 4, 5)", 0, Count, "select"},

    {"equal(2, 2)", 1, Ok, ""},
    {"equal(0.1 + 0.2, 0.3)", 0, Ok, ""},
    {kNan + "equal(nan, nan)", 0, Ok, ""},
    {"equal(1)", 0, Count, "equal"},

    {"above(2, 1)", 1, Ok, ""},
    {"above(1, 1)", 0, Ok, ""},
    {"above(1, 2, 3)", 0, Count, "above"},

    {"below(1, 2)", 1, Ok, ""},
    {"below(1, 1)", 0, Ok, ""},
    {"below(1)", 0, Count, "below"},

    {"clip(15, 0, 10)", 10, Ok, ""},
    {"clip(-5, 0, 10)", 0, Ok, ""},
    {"clip(3, 5, 1)", 5, Ok, ""},
    {"clip(1, 2)", 0, Count, "clip"},

    {"clamp(370, 0, 360)", 10, Ok, ""},
    {"clamp(-10, 0, 360)", 350, Ok, ""},
    {"clamp(360, 0, 360)", 0, Ok, ""},
    {"clamp(7, 3, 3)", 3, Ok, ""},
    {kInf + "clamp(inf, 0, 360)", NAN, Ok, ""},
    {"clamp(1, 2)", 0, Count, "clamp"},

    {"rescale(5, 0, 10, 100, 200)", 150, Ok, ""},
    {"rescale(5, 2, 2, 7, 9)", 7, Ok, ""},
    {"rescale(20, 0, 10, 100, 200)", 300, Ok, ""},
    {"rescale(1, 2, 3, 4)", 0, Count, "rescale"},

    {"poly(2, 1, 0, 3)", 7, Ok, ""},
    {"poly(0, 4)", 4, Ok, ""},
    {"poly(2, 1, 1, 1, 1)", 15, Ok, ""},
    {"poly(10^200, 1, 0, 0)", 0, Math, "poly"},
    {"poly(2)", 0, Count, "poly"},

    {"and(1, 2)", 1, Ok, ""},
    {"and(0, 1/0)", 0, Ok, ""},
    {"and(1, 1/0)", 0, Exception::Type_DivideByZero, ""},
    {"and(1)", 0, Count, "and"},

    {"or(0, 0)", 0, Ok, ""},
    {"or(1, 1/0)", 1, Ok, ""},
    {"or(0, 1/0)", 0, Exception::Type_DivideByZero, ""},
    {"or(1, 2, 3)", 0, Count, "or"},

    {"not(0)", 1, Ok, ""},
    {"not(3)", 0, Ok, ""},
    {kNan + "not(nan)", 0, Ok, ""},
    {"not()", 0, Count, "not"},
};

// Failures name the text instead of dumping the bytes of the case.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class BuiltinFunction : public testing::TestWithParam<Case>
{
};

TEST_P(BuiltinFunction, ValueOrError)
{
    const Case& c = GetParam();
    // A new harness for each row keeps variables from leaking between rows: rand(&s) yields 38 /
    // 32767 only while s has not been used before.
    Harness h;
    exprtest::ExpectOutcome(h.Run(c.text), c.value, c.error, c.name);
}

// Builds the test name from the called function, as googletest accepts only letters, digits and
// underscores there. The index makes it unique, because a function has several rows: the row with
// nan and min(1, nan, 0) becomes min_13.
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    std::string name;
    // Starts after the last "; ", so the assignments in front of the call are skipped; a text
    // without the separator is read from its beginning.
    for (char ch : info.param.text.substr(info.param.text.rfind("; ") == std::string::npos ? 0 : info.param.text.rfind("; ") + 2))
    {
        if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
            name += ch;
        else if (ch == '(')
            break;
    }
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Table, BuiltinFunction, testing::ValuesIn(kCases), CaseName);

// A new built-in function needs a row in kCases and a higher number in both checks. The set counts
// a function once however many rows it has.
TEST(BuiltinFunctions, EveryFunctionIsInTheTable)
{
    std::set<std::string> named;
    for (const Case& c : kCases)
    {
        const std::string& t = c.text;
        // In "s = -1; rand(&s)" the separator is at 6, so from is 8; the bracket at 12 leaves the
        // four characters "rand".
        const std::size_t from = t.rfind("; ") == std::string::npos ? 0 : t.rfind("; ") + 2;
        named.insert(t.substr(from, t.find('(', from) - from));
    }
    EXPECT_EQ(named.size(), 43u);

    ExprEval::FunctionList list;
    list.AddDefaultFunctions();
    EXPECT_EQ(list.Count(), 43u);
}

TEST(BuiltinFunctions, ReferenceArgumentsAreWrittenAfterTheComputation)
{
    Harness h;
    ASSERT_EQ(h.Run("rect2pol(0, -1, &r, &a)").value, 1);
    EXPECT_EQ(h.Var("r"), 1);
    // atan2(-1, 0) is -pi/2; a negative angle is raised by a full turn.
    EXPECT_EQ(h.Var("a"), -Pi / 2 + 2 * Pi); // 3*pi/2, not -pi/2

    // The radius is stored first, then the angle into the same variable.
    ASSERT_EQ(h.Run("rect2pol(3, 4, &v, &v)").value, 5);
    EXPECT_EQ(h.Var("v"), std::atan2(4.0, 3.0));
    ASSERT_EQ(h.Run("pol2rect(2, 0, &v, &v)").value, 2);
    // x = 2 is stored first and y = 0 second, so the variable ends as 0 although the call returns
    // 2.
    EXPECT_EQ(h.Var("v"), 0);

    // The cosine of the rounded Pi / 2 is about 6e-17 and not 0, so the expected value is computed
    // the same way to allow an exact comparison.
    ASSERT_EQ(h.Run("pol2rect(2, PI / 2, &px, &py)").value, 2 * std::cos(Pi / 2));
    EXPECT_EQ(h.Var("px"), 2 * std::cos(Pi / 2));
    EXPECT_EQ(h.Var("py"), 2);

    // Value and reference arguments may be mixed; each kind keeps its order.
    ASSERT_EQ(h.Run("rect2pol(&q, 0, &w, -2)").value, 2);
    // The values 0 and -2 are taken as x and y, and q and w as radius and angle, wherever they
    // stand in the list.
    EXPECT_EQ(h.Var("q"), 2);
    EXPECT_EQ(h.Var("w"), -Pi / 2 + 2 * Pi);

    // A failed computation leaves the variables as they were.
    ASSERT_TRUE(h.Run("r = 7; a = 8").ok);
    // clamp returns a NaN here without raising an error; rect2pol is the one that fails. The
    // variables set by the previous Run are still there because the harness keeps its value list.
    Outcome o = h.Run("inf = 10^300 * 10^300; rect2pol(clamp(inf, 0, 1), 1, &r, &a)");
    EXPECT_EQ(o.type, Exception::Type_Math);
    EXPECT_EQ(h.Var("r"), 7);
    EXPECT_EQ(h.Var("a"), 8);
}

TEST(BuiltinFunctions, RandomSequenceFollowsItsSeed)
{
    Harness h;
    // A seed named for the first time starts at 0.
    EXPECT_EQ(h.Run("rand(&s)").value, 38.0 / 32767);
    // The variable receives the new seed, seed * 214013 + 2531011 in 32 bits, and the result is
    // taken from its bits 16 to 30. From 0 that is 2531011, and the next step gives 505908858,
    // whose upper part is 7719.
    EXPECT_EQ(h.Var("s"), 2531011);
    EXPECT_EQ(h.Run("rand(&s)").value, 7719.0 / 32767);
    EXPECT_EQ(h.Var("s"), 505908858);
    EXPECT_EQ(h.Run("rand(&s)").value, 21238.0 / 32767);
    // The seed is stored as a signed number: 3539360597 - 2^32 = -755606699. Its upper 16 bits are
    // 54006, and dropping the top bit leaves 21238.
    EXPECT_EQ(h.Var("s"), -755606699);

    // Seeds beyond the 32-bit range read as the nearer limit; NaN as 0.
    ASSERT_TRUE(h.Run("big = 2176971486; top = 2147483647").ok);
    // Each call changes its seed, so the two sides need variables of their own.
    EXPECT_EQ(h.Run("rand(&big)").value, h.Run("rand(&top)").value);
    ASSERT_TRUE(h.Run("low = -10^20; bottom = 0 - 2147483648").ok);
    EXPECT_EQ(h.Run("rand(&low)").value, h.Run("rand(&bottom)").value);
    ASSERT_TRUE(h.Run("n = 10^300 * 10^300 - 10^300 * 10^300").ok);
    EXPECT_EQ(h.Run("rand(&n)").value, 38.0 / 32767);

    // Two randomize calls differ even within one clock tick, and stay in range.
    ASSERT_TRUE(h.Run("randomize(&k1); randomize(&k2)").ok);
    EXPECT_NE(h.Var("k1"), h.Var("k2"));
    for (const char* k : {"k1", "k2"})
    {
        EXPECT_GE(h.Var(k), 0);
        // The upper end lies above the signed 32-bit limit, so a seed made by randomize can be one
        // that rand reads as 2147483647.
        EXPECT_LE(h.Var(k), 2176971486.0);
        EXPECT_EQ(h.Var(k), std::floor(h.Var(k)));
    }
}

TEST(BuiltinFunctions, OnlyTheChosenBranchIsEvaluated)
{
    Harness h;
    // The assignments serve as markers: an argument that should have been skipped would show up as
    // a changed variable.
    ASSERT_EQ(h.Run("x = 0; y = 0; if(0, x = 1, y = 2)").value, 2);
    EXPECT_EQ(h.Var("x"), 0);
    EXPECT_EQ(h.Var("y"), 2);
    ASSERT_EQ(h.Run("x = 0; select(-1, 5, x = 1, x = 2)").value, 5);
    EXPECT_EQ(h.Var("x"), 0);
    // The and gives 0 and the or gives 1 from their first arguments alone, so neither assignment
    // to x runs.
    ASSERT_EQ(h.Run("x = 0; and(0, x = 1) + or(1, x = 2)").value, 1);
    EXPECT_EQ(h.Var("x"), 0);

    // logn evaluates its base first and stops on base 1 before the value.
    ASSERT_EQ(h.Run("x = 0; logn(x = 5, 1)").type, Exception::Type_Math);
    // x = 0 ran before the failing call, and x = 5 inside it was never reached.
    EXPECT_EQ(h.Var("x"), 0);
    ASSERT_TRUE(h.Run("o = 0; logn((o = o * 10 + 1) + 7, (o = o * 10 + 2) * 0 + 2)").ok);
    // Each argument appends its digit to o. The base runs first and makes 2, then the value makes
    // 2 * 10 + 1 = 21; the opposite order would give 12.
    EXPECT_EQ(h.Var("o"), 21);

    // Arguments of the others run once each, from first to last.
    ASSERT_TRUE(h.Run("o = 0; max(o = o * 10 + 1, o = o * 10 + 2, o = o * 10 + 3)").ok);
    // The digits build up as 1, 12, 123, so a skipped, repeated or reordered argument would give
    // another number.
    EXPECT_EQ(h.Var("o"), 123);
}

TEST(BuiltinFunctions, DefaultsAddedTwiceStillWork)
{
    ExprEval::ValueList values;
    ExprEval::FunctionList functions;
    functions.AddDefaultFunctions();
    functions.AddDefaultFunctions();
    // Adding the defaults again does not merge equal names: 2 * 43 = 86 entries. The call below
    // shows that a name present twice can still be looked up.
    EXPECT_EQ(functions.Count(), 86u);
    // The expression gets the addresses of both lists. Declared after them, it is destroyed first,
    // so the lists outlive it.
    ExprEval::Expression e;
    e.SetValueList(&values);
    e.SetFunctionList(&functions);
    e.Parse("abs(-1)");
    EXPECT_EQ(e.Evaluate(), 1);
}

} // namespace

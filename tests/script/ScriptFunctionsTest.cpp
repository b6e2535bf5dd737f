// The Utils and Math functions and the registration of the function groups.

#include <cmath>
#include <memory>

#include "ScriptTestSupport.h"

using Interpreter::ScriptCls;
using namespace ScriptTest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 3.141592653589793;

struct NumberCase {
    const char* expression;
    double expected;  // NaN: the result must be NaN
};

class ScriptFunctions : public ::testing::Test {
protected:
    std::unique_ptr<ScriptCls> script{MakeFull()};
};

TEST_F(ScriptFunctions, MathResults)
{
    const NumberCase cases[] = {
        {"Math.Round(-2.5)", -3},
        {"Math.Round(2.5)", 3},
        {"Math.Round(-2.4)", -2},
        {"Math.Trunc(-2.7)", -2},
        {"Math.Trunc(2.7)", 2},
        {"Math.Floor(-2.5)", -3},
        {"Math.Ceil(-2.5)", -2},
        {"Math.Abs(-4.5)", 4.5},
        {"Math.Mod(7.5, 2)", 1.5},
        {"Math.Mod(-7.5, 2)", -1.5},
        {"Math.Pow(2, 10)", 1024},
        {"Math.Sqr(-3)", 9},
        {"Math.Sqrt(16)", 4},
        {"Math.Cbrt(-27)", -3},
        {"Math.Sin(Math.Pi() / 2)", 1},
        {"Math.ACos(-1)", kPi},
        {"Math.ATan2(1, 1)", kPi / 4},
        {"Math.R2D(Math.Pi())", 180},
        {"Math.D2R(90)", kPi / 2},
        {"Math.Pi()", 3.141592653589793},
        {"Math.e()", 2.718281828459045},
        {"Math.Exp(0)", 1},
        {"Math.Exp2(3)", 8},
        {"Math.Exp10(2)", 100},
        {"Math.Log(Math.e())", 1},
        {"Math.Log2(8)", 3},
        {"Math.Log10(1000)", 3},
        {"Math.Min(2, 1)", 1},
        {"Math.Max(2, 1)", 2},
        // The comparisons as written: a NaN on the left loses, on the right wins.
        {"Math.Max(NaN, 1)", 1},
        {"Math.Max(1, NaN)", kNaN},
        {"Math.Min(NaN, 1)", 1},
        {"Math.Min(1, NaN)", kNaN},
        {"Math.IsNAN(NaN)", 1},
        {"Math.IsNAN(1)", 0},
        {"Math.IsINF(-Infinity)", 1},
        {"Math.IsINF(NaN)", 0},
        {"Math.IsFinite(1e308)", 1},
        {"Math.IsFinite(Infinity)", 0},
        {"Math.IsFinite(NaN)", 0},
        // Missing and non-numeric number arguments read as NaN.
        {"Math.Sqrt()", kNaN},
        {"Math.Abs('5')", kNaN},
        {"Math.Trunc(NaN)", kNaN},
        {"Math.Trunc(Infinity)", kNaN},
        {"Math.Trunc(-1e300)", -1e300},
    };
    for (const NumberCase& c : cases) {
        const double got = EvalNumber(*script, c.expression);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << c.expression << " gave " << got;
        else
            EXPECT_NEAR(got, c.expected, 1e-12) << c.expression;
    }
}

// Integer division and remainder never trap: a zero divisor and arguments
// that are no 32-bit integers give NaN, and the one quotient that overflows
// an int is computed exactly.
TEST_F(ScriptFunctions, DivAndRemNeverTrap)
{
    const NumberCase cases[] = {
        {"Math.Div(7, 2)", 3},
        {"Math.Div(-7, 2)", -3},
        {"Math.Rem(-7, 2)", -1},
        {"Math.Rem(7, -2)", 1},
        {"Math.Div(7.9, 2.9)", 3},       // integer arguments are cut towards zero
        {"Math.Div(1, 0)", kNaN},
        {"Math.Rem(1, 0)", kNaN},
        {"Math.Div(0, 0)", kNaN},
        {"Math.Div(1, 0.5)", kNaN},      // 0.5 is the integer 0
        {"Math.Div(5)", kNaN},           // missing divisor reads 0
        {"Math.Rem(5, 'x')", kNaN},
        {"Math.Div('8', 2)", 0},         // a text reads as the integer 0
        {"Math.Div(-2147483648, -1)", 2147483648.0},
        {"Math.Rem(-2147483648, -1)", 0},
        {"Math.Div(-2147483648, 1)", -2147483648.0},
        {"Math.Div(2147483647, 1)", 2147483647.0},
        {"Math.Div(2147483648, 1)", kNaN},
        {"Math.Div(-2147483649, 1)", kNaN},
        {"Math.Div(1e300, 3)", kNaN},
        {"Math.Div(NaN, 3)", kNaN},
        {"Math.Rem(3, NaN)", kNaN},
        {"Math.Div(Infinity, 3)", kNaN},
        {"Math.Rem(3, -Infinity)", kNaN},
    };
    for (const NumberCase& c : cases) {
        const double got = EvalNumber(*script, c.expression);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << c.expression << " gave " << got;
        else
            EXPECT_EQ(got, c.expected) << c.expression;
    }
}

TEST_F(ScriptFunctions, UtilsTexts)
{
    struct TextCase {
        const char* expression;
        const char* expected;
    };
    const TextCase cases[] = {
        {"Utils.NumToStr(1)", "1.000000"},
        {"Utils.NumToStr(-2.5)", "-2.500000"},
        {"Utils.NumToStr(1e19)", "10000000000000000000.000000"},  // 27 characters
        {"Utils.IntToStr(2.9)", "2"},
        {"Utils.IntToStr(-2.9)", "-2"},
        {"Utils.IntToStr(-2147483648)", "-2147483648"},
        {"Utils.IntToStr()", "0"},
        {"Utils.IntToStr('12')", "0"},
        {"Utils.StrToInt('2.5')", "3"},
        {"Utils.StrToInt('-2.5')", "-3"},
        {"Utils.StrToInt(' 41.6 mm')", "42"},
        {"Utils.StrToInt('abc')", "0"},
        {"Utils.StrToNum('1.25e2')", "125"},
        {"Utils.StrToNum('-0.5')", "-0.5"},
        {"Utils.StrToNum()", "0"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(EvalText(*script, c.expression), c.expected) << c.expression;
}

// Numbers that cannot be printed as asked are script errors, not a cut-off
// text or an undefined conversion.
TEST_F(ScriptFunctions, UnprintableNumbersAreScriptErrors)
{
    for (const char* expression : {"Utils.IntToStr(NaN)", "Utils.IntToStr(Infinity)", "Utils.IntToStr(3e9)",
                                   "Utils.IntToStr(-2147483649)", "Utils.NumToStr(1e20)",
                                   "Utils.NumToStr(-1e300)"}) {
        const std::string text = EvalText(*script, expression);
        EXPECT_EQ(text.rfind("<error> RangeError", 0), 0u) << expression << ": " << text;
    }
}

// Every function is reachable as a global and as a member of every group name.
TEST(ScriptRegistration, AllGroups)
{
    std::unique_ptr<ScriptCls> script(MakeFull());
    EXPECT_EQ(EvalNumber(*script, "typeof Round === 'function' && Math.Round === Round"
                                  " && Utils.Round === Round && Program.Round === Round"),
              1);
    EXPECT_EQ(EvalNumber(*script, "Utils === this && Math === this && Program === this"
                                  " && GCode === this && Misc === this"),
              1);
    EXPECT_EQ(EvalNumber(*script, "typeof GCode.Add === 'function' && Program.GetParam === GetParam"
                                  " && typeof Misc.GetColor === 'function'"),
              1);
    EXPECT_EQ(EvalNumber(*script, "Misc.GetColor(1, 2)"), 0);
    for (const char* name : {"Include", "Debug", "Print"})
        EXPECT_EQ(EvalText(*script, (std::string("typeof ") + name).c_str()), "function") << name;
    // The last function registered leaves its index and name on the global object.
    EXPECT_EQ(EvalText(*script, "name + ' ' + id"), "GetColor 0");
}

TEST(ScriptRegistration, DisabledGroupsAreAbsent)
{
    ScriptCls script(nullptr, true, true, false, false, false);  // as gScript
    EXPECT_EQ(EvalText(script, "typeof Math.Sqrt + typeof Utils.NumToStr"), "functionfunction");
    for (const char* name : {"Program", "GCode", "Misc", "GetParam", "SetNamedParam", "Add", "Clear", "GetColor"})
        EXPECT_EQ(EvalText(script, (std::string("typeof ") + name).c_str()), "undefined") << name;
    EXPECT_EQ(EvalText(script, "name + ' ' + id"), "IsFinite 33");

    // Without the Math group the standard Math object stays.
    ScriptCls plain(nullptr, true, false, false, false, false);
    EXPECT_EQ(EvalText(plain, "typeof Math.floor + ' ' + typeof Round + ' ' + typeof Utils.IntToStr"),
              "function undefined function");
}

TEST(ScriptRegistration, ResetGivesAFreshHeap)
{
    std::unique_ptr<ScriptCls> script(MakeFull());
    ASSERT_TRUE(RunLines(*script, {"var kept = 5;", "GCode.Add('G0 X1');"}));
    EXPECT_TRUE(script->IsEvaluated());
    ASSERT_FALSE(RunLines(*script, {"throw new Error('boom');"}));
    ASSERT_NE(script->GetError(), nullptr);
    EXPECT_TRUE(script->IsEvaluated());  // an earlier block did succeed

    script->Reset();
    EXPECT_FALSE(script->IsEvaluated());
    EXPECT_EQ(script->GetError(), nullptr);
    EXPECT_EQ(script->output.GetLineCount(), 0);
    EXPECT_EQ(EvalText(*script, "typeof kept + ' ' + typeof Math.Round"), "undefined function");
}

}  // namespace

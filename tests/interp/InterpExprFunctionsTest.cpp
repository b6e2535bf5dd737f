/*
 * Checks the expression functions param and named, and the resolver for bare names, against a real
 * ProgramStateCls. ExprInstance joins the state, the system parameters and the expression library.
 * The tests then change the state and evaluate text, either through EvalInterpExpression, which
 * answers false for errors and NaN, or through Raw, which lets NaN through.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "expr/ExprEval.h"
#include "interp/InterpExprFunctions.h"
#include "interp/InterpState.h"
#include "interp/SystemParams.h"

using namespace Interpreter;

namespace
{

struct ExprInstance
{
    ProgramStateCls state;
    SystemParamsContext context;
    ExprEval::ValueList values;
    ExprEval::FunctionList functions;
    ExprEval::Expression expression;

    ExprInstance()
    {
        // The names are registered in the state's global parameters first, then the context is
        // pointed at that state before it is installed, because names such as _units are answered
        // from the live state.
        RegisterNamedParams(state.globalParams);
        context.state = &state;
        InstallSystemParams(context);
        SetupInterpExpression(values, functions, &state);
        expression.SetValueList(&values);
        expression.SetFunctionList(&functions);
    }
    ~ExprInstance() { expression.Clear(); }

    // The raw result (NaN allowed); throws what the library throws.
    double Raw(const std::string& text)
    {
        // If Parse or Evaluate throws, the Clear below is skipped and the destructor empties the
        // expression instead.
        expression.Parse(text);
        const double v = expression.Evaluate();
        expression.Clear();
        return v;
    }
};

} // namespace

TEST(InterpExprFunctions, ParamReadsNumberedParameters)
{
    ExprInstance e;
    // Each value gives away its index, so 103 for param(2.5) shows that 2.5 was rounded to 3, and
    // -0.4 still lands on index 0.
    for (int i = 0; i <= 10; ++i)
        e.state.numbered[i] = 100 + i;
    e.state.numbered[5000] = 42;
    struct
    {
        const char* text;
        double expected;
    } cases[] = {
        {"param(2.5)", 103}, {"param(7.4)", 107}, {"param(-0.4)", 100},
        {"param(5000)", 42}, {"param(1) * 2 + 1", 203},
    };
    for (const auto& c : cases)
    {
        double v = 0;
        ASSERT_TRUE(EvalInterpExpression(e.expression, c.text, &v)) << c.text;
        EXPECT_EQ(v, c.expected) << c.text;
    }
    // Outside the table: NaN, never a read past it.
    for (const char* text : {"param(-0.5)", "param(5000.5)", "param(10^300)", "param(-10^300)"})
        EXPECT_TRUE(std::isnan(e.Raw(text))) << text;
    double v = 7;
    // 5000 is the last index, so 5001 yields NaN, which this function reports as a failure instead
    // of storing it.
    EXPECT_FALSE(EvalInterpExpression(e.expression, "param(5001)", &v)) << "a result that is no number";
    EXPECT_EQ(v, 7) << "the value stays untouched";
}

TEST(InterpExprFunctions, NamedAndTheResolver)
{
    ExprInstance e;
    double v = 0;
    ASSERT_TRUE(EvalInterpExpression(e.expression, "named(_units)", &v));
    EXPECT_EQ(v, 21);
    // named reads the modal state at each evaluation: the same text gives 21 before this change
    // and 20 after it.
    e.state.modal.units = 1;
    ASSERT_TRUE(EvalInterpExpression(e.expression, "named(_units)", &v));
    EXPECT_EQ(v, 20);

    e.state.workPosition.SetZero();
    e.state.workPosition.x = 4;
    double direct = 0;
    ASSERT_TRUE(EvalInterpExpression(e.expression, "_x + 1", &direct));
    ASSERT_TRUE(EvalInterpExpression(e.expression, "named(_x) + 1", &v));
    EXPECT_EQ(direct, 5);
    EXPECT_EQ(v, direct);

    // Bare names are the main program's locals; absent ones are NaN.
    e.state.frames[0].localParams.SetNamedParam("depth", 0, 0, 3.5);
    e.state.frames[2].localParams.SetNamedParam("width", 0, 0, 9);
    // Frame 2 is active and holds width, yet the lookup still uses frame 0, so depth is found and
    // width is not.
    e.state.frameIndex = 2;
    EXPECT_EQ(e.Raw("depth * 2"), 7);
    EXPECT_TRUE(std::isnan(e.Raw("width")));
    EXPECT_FALSE(EvalInterpExpression(e.expression, "width + 1", &v));

    double out = 0;
    EXPECT_FALSE(ResolveInterpName(nullptr, "_x", &out)) << "no owner: not resolved";
}

TEST(InterpExprFunctions, ArgumentCountErrors)
{
    ExprInstance e;
    double v = 11;
    EXPECT_FALSE(EvalInterpExpression(e.expression, "param()", &v));
    EXPECT_FALSE(EvalInterpExpression(e.expression, "param(1, 2)", &v));
    EXPECT_FALSE(EvalInterpExpression(e.expression, "named()", &v));
    // The three failed calls left the 11 alone, so a caller can keep a default in the variable.
    EXPECT_EQ(v, 11);
    ASSERT_TRUE(EvalInterpExpression(e.expression, "2 + 3", &v)) << "the expression is usable afterwards";
    EXPECT_EQ(v, 5);
}

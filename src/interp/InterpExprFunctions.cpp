/*
 * Connects the expression evaluator to the interpreter's program state. SetupInterpExpression
 * fills the two lists; EvalInterpExpression then runs a text, during which param nodes read the
 * numbered table and names go to ResolveInterpName. Factories, nodes and resolver hold the owner
 * as a bare pointer, so it must outlive them.
 */
#include "interp/InterpExprFunctions.h"

#include <cmath>
#include <limits>

#include "interp/InterpState.h"

namespace Interpreter {

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

ExprEval::FunctionNode* param_FunctionFactory::DoCreate(ExprEval::Expression* expression)
{
    auto* node = new param_FunctionNode(expression, owner_);
    node->SetArgumentCount(1, 1, 0, 0);
    return node;
}

ExprEval::FunctionNode* named_FunctionFactory::DoCreate(ExprEval::Expression* expression)
{
    auto* node = new named_FunctionNode(expression, owner_);
    node->SetArgumentCount(1, 1, 0, 0);
    return node;
}

double param_FunctionNode::DoEvaluate()
{
    const double x = EvaluateArg(0);
    // NaN has to stop here: it compares false on both sides of the range test and would reach the
    // cast to int.
    if (owner_ == nullptr || !std::isfinite(x))
        return kNaN;
    // Rounding precedes the range test: -0.4 reads #0 and 5000.4 reads #5000, while 5000.5 becomes
    // 5001 and gives NaN.
    const double index = std::round(x);
    // Never read outside the table.
    if (index < 0 || index >= kNumberedParamCount)
        return kNaN;
    return owner_->numbered[static_cast<int>(index)];
}

bool ResolveInterpName(void* data, const std::string& name, double* value)
{
    if (data == nullptr)
        return false;
    ProgramStateCls* state = static_cast<ProgramStateCls*>(data);
    const std::string key = name.substr(0, 511);
    // Locals come from frame 0, not Current(), so even during a call an expression sees the main
    // program's names.
    if (!key.empty() && key[0] == '_')
        *value = state->globalParams.GetNamedParam(key.c_str());
    else
        *value = state->frames[0].localParams.GetNamedParam(key.c_str());
    return true;
}

void SetupInterpExpression(ExprEval::ValueList& values, ExprEval::FunctionList& functions,
                           ProgramStateCls* owner)
{
    values.AddDefaultValues();
    functions.AddDefaultFunctions();
    functions.Add(new param_FunctionFactory(owner));
    functions.Add(new named_FunctionFactory(owner));
    values.SetResolver(owner, ResolveInterpName);
}

bool EvalInterpExpression(ExprEval::Expression& expression, const std::string& text, double* value)
{
    double result = 0;
    try {
        expression.Parse(text);
        result = expression.Evaluate();
    } catch (const ExprEval::Exception&) {
        expression.Clear();
        return false;
    }
    expression.Clear();
    // param(6000) yields NaN without throwing, so it fails here.
    if (!std::isfinite(result))
        return false;
    *value = result;
    return true;
}

}  // namespace Interpreter

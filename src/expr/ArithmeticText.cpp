#include "expr/ArithmeticText.h"

#include <cmath>
#include <vector>

#include "expr/ExprEval.h"

namespace {

bool IsNameOrNumberByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Turns every comma that is not an argument separator into a decimal point.
// A comma separates arguments only directly inside the parentheses of a
// function call (a "(" that follows a name). Anywhere else the expression
// language has no use for a comma, so the text as typed would be a syntax
// error; reading it as a decimal comma changes no text that evaluates.
std::string DecimalCommasToPoints(const std::string& text)
{
    std::string out = text;
    std::vector<bool> callStack; // per open "(": true when it opens a call
    unsigned char previous = 0;  // last byte that is not blank, outside comments
    bool comment = false;
    for (char& ch : out)
    {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n' || c == '\r')
        {
            comment = false;
            continue;
        }
        if (comment)
            continue;
        if (c == '#')
        {
            comment = true;
            continue;
        }
        if (c == ' ' || c == '\t')
            continue;
        if (c == '(')
            callStack.push_back(IsNameOrNumberByte(previous));
        else if (c == ')')
        {
            if (!callStack.empty())
                callStack.pop_back();
        }
        else if (c == ',' && (callStack.empty() || !callStack.back()))
            ch = '.';
        previous = static_cast<unsigned char>(ch);
    }
    return out;
}

} // namespace

bool EvalArithmeticText(const std::string& text, double& value)
{
    try
    {
        ExprEval::ValueList values;
        values.AddDefaultValues();
        ExprEval::FunctionList functions;
        functions.AddDefaultFunctions();
        ExprEval::Expression expression;
        expression.SetValueList(&values);
        expression.SetFunctionList(&functions);
        expression.Parse(DecimalCommasToPoints(text));
        const double result = expression.Evaluate();
        // An infinity or a NaN is no value for a field.
        if (!std::isfinite(result))
            return false;
        value = result;
        return true;
    }
    catch (const ExprEval::Exception&)
    {
        return false;
    }
}

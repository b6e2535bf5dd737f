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

// True when a number of the text (as the parser reads numbers: digits, then
// optionally "." and digits; a "." outside a name starts one) has no digit,
// which the parser reads as 0. Comments are skipped; a name runs over
// letters, digits, "_" and a "." that a letter or "_" follows.
bool HasNumberWithoutDigits(const std::string& text)
{
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    auto nameStart = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    const size_t n = text.size();
    auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    bool comment = false;
    size_t i = 0;
    while (i < n)
    {
        const unsigned char c = at(i);
        if (c == '\n' || c == '\r')
            comment = false;
        if (comment || c == '#')
        {
            comment = true;
            ++i;
            continue;
        }
        if (nameStart(c))
        {
            ++i;
            while (i < n && (nameStart(at(i)) || digit(at(i)) || (at(i) == '.' && i + 1 < n && nameStart(at(i + 1)))))
                i += at(i) == '.' ? 2 : 1;
            continue;
        }
        if (digit(c) || c == '.')
        {
            size_t digits = 0;
            for (; i < n && digit(at(i)); ++i)
                ++digits;
            if (i < n && at(i) == '.')
                for (++i; i < n && digit(at(i)); ++i)
                    ++digits;
            if (digits == 0)
                return true;
            continue;
        }
        ++i;
    }
    return false;
}

// Asked for every name the value list does not hold when the parser meets it
// being read: it knows none and notes that one was asked for.
bool NoteUnknownName(void* data, const std::string&, double*)
{
    *static_cast<bool*>(data) = true;
    return false;
}

} // namespace

bool EvalArithmeticText(const std::string& text, double& value, ArithmeticRules rules)
{
    const bool field = rules == ArithmeticRules::NumberField;
    try
    {
        ExprEval::ValueList values;
        values.AddDefaultValues();
        bool unknownRead = false;
        if (field)
            values.SetResolver(&unknownRead, NoteUnknownName);
        ExprEval::FunctionList functions;
        functions.AddDefaultFunctions();
        ExprEval::Expression expression;
        expression.SetValueList(&values);
        expression.SetFunctionList(&functions);
        // One expression: neither a statement separator nor a comment.
        if (field && text.find_first_of(";#") != std::string::npos)
            return false;
        const std::string points = DecimalCommasToPoints(text);
        if (field && HasNumberWithoutDigits(points))
            return false;
        expression.Parse(points);
        if (unknownRead)
            return false;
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

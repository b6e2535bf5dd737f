// The expression library: any text is parsed and, when it parses, evaluated
// with the default values and functions and two variables of its own. The
// same text as a number field's arithmetic: the field's rules accept only
// what the lenient rules accept (the values may differ: rand).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "expr/ArithmeticText.h"

#include "expr/ExprException.h"
#include "expr/Expression.h"
#include "expr/FunctionList.h"
#include "expr/ValueList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ExprEval::ValueList values;
    values.AddDefaultValues();
    values.Add("x", 1.5, false);
    values.Add("y", -2.0, false);
    ExprEval::FunctionList functions;
    functions.AddDefaultFunctions();
    ExprEval::Expression e;
    e.SetValueList(&values);
    e.SetFunctionList(&functions);
    try
    {
        e.Parse(text);
        e.Evaluate();
    }
    catch (const ExprEval::Exception&)
    {
    }
    e.Clear();

    double lenient = 0.0, field = 0.0;
    const bool lenientRead = EvalArithmeticText(text, lenient);
    if (EvalArithmeticText(text, field, ArithmeticRules::NumberField) && !lenientRead)
        std::abort();
    return 0;
}

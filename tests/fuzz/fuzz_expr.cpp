// The expression library: any text is parsed and, when it parses, evaluated
// with the default values and functions and two variables of its own.

#include <cstddef>
#include <cstdint>
#include <string>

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
    return 0;
}

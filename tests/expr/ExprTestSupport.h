#pragma once
// Shared harness of the expression tests: parses and evaluates a text against
// a value list with E and PI and a function list with the built-in functions,
// and records either the value or the error the library raised.

#include <cmath>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "expr/ExprEval.h"

namespace exprtest {

struct Outcome
{
    bool ok = false;
    double value = 0.0;
    int type = 0; // error type code when !ok
    std::string name;
    int start = -1;
    int end = -1;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    if (o.ok)
        return os << "value " << o.value;
    return os << "error type " << o.type << " \"" << o.name << "\" at " << o.start << ".." << o.end;
}

class Harness
{
public:
    Harness()
    {
        values.AddDefaultValues();
        functions.AddDefaultFunctions();
        expression.SetValueList(&values);
        expression.SetFunctionList(&functions);
    }

    Outcome Run(const std::string& text)
    {
        Outcome o;
        try
        {
            expression.Parse(text);
            o.value = expression.Evaluate();
            o.ok = true;
        }
        catch (const ExprEval::Exception& e)
        {
            o.type = e.GetType();
            o.name = e.GetValue();
            o.start = e.GetStart();
            o.end = e.GetEnd();
        }
        return o;
    }

    double Var(const std::string& name)
    {
        double* p = values.GetAddress(name);
        return p ? *p : std::nan("");
    }

    ExprEval::ValueList values;
    ExprEval::FunctionList functions;
    ExprEval::Expression expression;
};

// Exact comparison that also accepts NaN for NaN.
inline bool SameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b;
}

// The check of a table case: with error 0 the value (NaN matches NaN), else
// the error's type and value text.
inline void ExpectOutcome(const Outcome& o, double value, int error, const std::string& name)
{
    if (error == 0)
    {
        ASSERT_TRUE(o.ok) << o;
        EXPECT_TRUE(SameDouble(o.value, value)) << o.value << " expected " << value;
    }
    else
    {
        ASSERT_FALSE(o.ok) << o;
        EXPECT_EQ(o.type, error);
        EXPECT_EQ(o.name, name);
    }
}

} // namespace exprtest

// The interpreter's additions to the expression library: the functions
// "param" (a numbered parameter by index) and "named" (the value of its
// argument, usually a bare parameter name), and the resolver that answers
// every name the value list does not hold from the instance's named
// parameters. Numeric fields and expression panels compute with them.
#pragma once

#include <string>

#include "expr/ExprEval.h"

namespace Interpreter {

class ProgramStateCls;

class param_FunctionFactory : public ExprEval::FunctionFactory {
public:
    explicit param_FunctionFactory(ProgramStateCls* owner) : owner_(owner) {}
    std::string GetName() const override { return "param"; }
    ExprEval::FunctionNode* DoCreate(ExprEval::Expression* expression) override;

private:
    ProgramStateCls* owner_;
};

class named_FunctionFactory : public ExprEval::FunctionFactory {
public:
    explicit named_FunctionFactory(ProgramStateCls* owner) : owner_(owner) {}
    std::string GetName() const override { return "named"; }
    ExprEval::FunctionNode* DoCreate(ExprEval::Expression* expression) override;

private:
    ProgramStateCls* owner_;
};

class param_FunctionNode : public ExprEval::FunctionNode {
public:
    param_FunctionNode(ExprEval::Expression* expression, ProgramStateCls* owner)
        : FunctionNode(expression), owner_(owner) {}
    // The numbered parameter at the argument rounded (halves away from
    // zero); NaN for an index outside 0..5000 or without an owner.
    double DoEvaluate() override;

private:
    ProgramStateCls* owner_;
};

class named_FunctionNode : public ExprEval::FunctionNode {
public:
    named_FunctionNode(ExprEval::Expression* expression, ProgramStateCls* owner)
        : FunctionNode(expression), owner_(owner) {}
    double DoEvaluate() override { return EvaluateArg(0); }

private:
    [[maybe_unused]] ProgramStateCls* owner_;
};

// The value-list resolver; data is the owning ProgramStateCls. Names with "_"
// come from the global list (system entries read live), other names from the
// main program's local list; an absent name resolves to NaN.
bool ResolveInterpName(void* data, const std::string& name, double* value);

// Adds the default values and functions, "param" and "named", and the
// resolver bound to owner.
void SetupInterpExpression(ExprEval::ValueList& values, ExprEval::FunctionList& functions,
                           ProgramStateCls* owner);

// Parses and evaluates text with the expression (whose lists were set up as
// above). true with *value stored when the result is a finite number; false,
// *value untouched, on an expression error or a result that is not finite.
// The parse tree is cleared in every case.
bool EvalInterpExpression(ExprEval::Expression& expression, const std::string& text, double* value);

}  // namespace Interpreter

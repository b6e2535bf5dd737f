#pragma once
// The expression object: the entry point of the expression library.
//
// Calling order: fill a ValueList (AddDefaultValues, own variables, optionally
// a resolver) and a FunctionList (AddDefaultFunctions, optionally own
// factories); construct the expression and set both lists; Parse; Evaluate;
// catch ExprEval::Exception around both steps; Clear or destroy the
// expression before the lists.

#include <cstdint>
#include <memory>
#include <string>

namespace ExprEval {

class FunctionList;
class Node;
class ValueList;

class Expression
{
public:
    static constexpr std::uint32_t DefaultAbortCount = 200000;

    Expression();
    virtual ~Expression();
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;

    // Either list may be null; parsing then fails only when the text needs it.
    // The lists must outlive every tree parsed against them.
    void SetValueList(ValueList* list) { valueList_ = list; }
    ValueList* GetValueList() const { return valueList_; }
    void SetFunctionList(FunctionList* list) { functionList_ = list; }
    FunctionList* GetFunctionList() const { return functionList_; }

    // Replaces the tree with the one parsed from the text. On an exception the
    // expression is left empty; names already added to the value list stay.
    void Parse(const std::string& text);
    // Evaluates the tree. Throws EmptyExpressionException without one.
    double Evaluate();
    // Deletes the tree.
    void Clear();

    // The abort test. The counting form (forced false) asks DoTestAbort once
    // every abort-reset + 1 calls; the forced form asks at once. Throws
    // AbortException when DoTestAbort answers true.
    void TestAbort(bool forced = false);
    // Sets the abort reset and lowers the running count to it when higher.
    void SetTestAbortCount(std::uint32_t count);

    // Hook for a derived class: answer true to stop the evaluation in progress.
    virtual bool DoTestAbort();

private:
    ValueList* valueList_ = nullptr;
    FunctionList* functionList_ = nullptr;
    std::unique_ptr<Node> root_;
    std::uint32_t abortCount_ = DefaultAbortCount;
    std::uint32_t abortReset_ = DefaultAbortCount;
};

} // namespace ExprEval

#pragma once
// Functions of the expression language.
//
// Functions are not part of the grammar: each callable function is supplied
// by a factory in the function list bound to the expression. When the parser
// meets a call it asks the list for a node of that name; the node parses its
// own argument list, checks the number of arguments and computes the value.
// Arguments are value arguments (any expression) or reference arguments ("&"
// followed by one variable name: the function gets the variable's storage).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "expr/Node.h"

namespace ExprEval {

class FunctionFactory;

// Base of every function-call node.
class FunctionNode : public Node
{
public:
    // Throws NullPointerException "Node::Node" for a null expression.
    explicit FunctionNode(Expression* expression);
    ~FunctionNode() override;

    // Limits on the number of value and reference arguments; -1: no limit.
    void SetArgumentCount(int minValues, int maxValues, int minRefs, int maxRefs);
    // The name the creating factory returns (empty without a factory).
    std::string GetName() const;

    // Splits the tokens between "(" (start) and ")" (end) into arguments and
    // checks their number against the limits.
    void Parse(Parser& parser, int start, int end, int index) override;

    FunctionFactory* GetFactory() const { return factory_; }

protected:
    // Evaluates value argument `index` (through Node::Evaluate, so it counts
    // for the abort test). The index must be below valueArgs_.size().
    double EvaluateArg(std::size_t index) { return valueArgs_[index]->Evaluate(); }

    // The parsed value arguments and the storage of the reference arguments,
    // each in the order written.
    std::vector<std::unique_ptr<Node>> valueArgs_;
    std::vector<double*> refArgs_;

private:
    friend class FunctionFactory;

    FunctionFactory* factory_ = nullptr;
    int minValues_ = 0;
    int maxValues_ = 0;
    int minRefs_ = 0;
    int maxRefs_ = 0;
};

class FunctionFactory
{
public:
    FunctionFactory() = default;
    virtual ~FunctionFactory() = default;
    FunctionFactory(const FunctionFactory&) = delete;
    FunctionFactory& operator=(const FunctionFactory&) = delete;

    virtual std::string GetName() const = 0;
    // Returns a new node bound to the expression, with its limits set.
    virtual FunctionNode* DoCreate(Expression* expression) = 0;

    // DoCreate, then records this factory in the node. The caller owns the node.
    std::unique_ptr<FunctionNode> Create(Expression* expression);
};

class FunctionList
{
public:
    FunctionList() = default;
    ~FunctionList() = default;
    FunctionList(const FunctionList&) = delete;
    FunctionList& operator=(const FunctionList&) = delete;

    // Takes ownership of the factory. Throws NullPointerException
    // "FunctionList::Add" for null and AlreadyExistsException (the name) for a
    // name already in the list; a refused factory stays with the caller.
    void Add(FunctionFactory* factory);
    // The node made by the first factory of that name, or null when none has it.
    // Throws NullPointerException "FunctionList::Create" for a null expression.
    std::unique_ptr<FunctionNode> Create(const std::string& name, Expression* expression);
    // Appends the 43 built-in functions (without the duplicate test).
    void AddDefaultFunctions();
    // Deletes every factory.
    void Clear() { factories_.clear(); }

    std::size_t Count() const { return factories_.size(); }

private:
    std::vector<std::unique_ptr<FunctionFactory>> factories_;
};

} // namespace ExprEval

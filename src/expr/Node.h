#pragma once
// The node tree of a parsed expression.
//
// Each node class stands for one construct of the language. While parsing, a
// node checks the token range the parser hands it and builds its children;
// while evaluating, it computes its value as a double. Names are bound to
// value-list storage while parsing, so evaluation never searches by name.

#include <memory>
#include <vector>

namespace ExprEval {

class Expression;
class Parser;

class Node
{
public:
    // Throws NullPointerException "Node::Node" for a null expression.
    explicit Node(Expression* expression);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Runs the owning expression's counting abort test, then DoEvaluate.
    // Every evaluation of a node goes through here.
    double Evaluate();

    virtual double DoEvaluate() = 0;
    // start and end are the node's first and last token; index is the
    // operator token the region parser chose (ignored by nodes not built at an operator).
    virtual void Parse(Parser& parser, int start, int end, int index) = 0;

    Expression* GetExpression() const { return expression_; }

protected:
    Expression* expression_;
};

// Parts separated by ";": evaluated in order, the value is the last one's.
class MultiNode : public Node
{
public:
    using Node::Node;
    double DoEvaluate() override;
    void Parse(Parser& parser, int start, int end, int index) override;

private:
    std::vector<std::unique_ptr<Node>> parts_;
};

// name = expression
class AssignNode : public Node
{
public:
    using Node::Node;
    double DoEvaluate() override;
    void Parse(Parser& parser, int start, int end, int index) override;

private:
    double* target_ = nullptr;
    std::unique_ptr<Node> value_;
};

// Shared parsing of the five infix operators.
class BinaryNode : public Node
{
public:
    using Node::Node;
    void Parse(Parser& parser, int start, int end, int index) override;

protected:
    std::unique_ptr<Node> left_;
    std::unique_ptr<Node> right_;
};

class AddNode : public BinaryNode
{
public:
    using BinaryNode::BinaryNode;
    double DoEvaluate() override;
};

class SubtractNode : public BinaryNode
{
public:
    using BinaryNode::BinaryNode;
    double DoEvaluate() override;
};

class MultiplyNode : public BinaryNode
{
public:
    using BinaryNode::BinaryNode;
    double DoEvaluate() override;
};

// Evaluates the divisor first and refuses 0 (either sign).
class DivideNode : public BinaryNode
{
public:
    using BinaryNode::BinaryNode;
    double DoEvaluate() override;
};

// "^": pow(); a math error reported through errno raises MathException "^".
class ExponentNode : public BinaryNode
{
public:
    using BinaryNode::BinaryNode;
    double DoEvaluate() override;
};

// A leading "-".
class NegateNode : public Node
{
public:
    using Node::Node;
    double DoEvaluate() override;
    void Parse(Parser& parser, int start, int end, int index) override;

private:
    std::unique_ptr<Node> operand_;
};

// A name, bound to value-list storage while parsing.
class VariableNode : public Node
{
public:
    using Node::Node;
    double DoEvaluate() override;
    void Parse(Parser& parser, int start, int end, int index) override;

private:
    double* storage_ = nullptr;
};

// A number.
class ValueNode : public Node
{
public:
    using Node::Node;
    double DoEvaluate() override;
    void Parse(Parser& parser, int start, int end, int index) override;

private:
    double value_ = 0.0;
};

} // namespace ExprEval

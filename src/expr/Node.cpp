/*
 * Builds the tree of a parsed expression and computes its value. In Parse a node checks its token
 * range and hands the ranges around its operator back to Parser::ParseRegion, which returns the
 * children. Evaluate then walks the same tree, with values flowing up as return values and
 * assignments written straight to value-list storage. Parse must have succeeded before Evaluate,
 * since children and storage pointers are null until then, and the value list's storage must
 * outlive the tree.
 */
#include "expr/Node.h"

#include <cerrno>
#include <cmath>

#include "expr/ExprException.h"
#include "expr/Expression.h"
#include "expr/Parser.h"
#include "expr/ValueList.h"

namespace ExprEval {

Node::Node(Expression* expression) : expression_(expression)
{
    // Refusing null here lets Parse and Evaluate use expression_ without a test.
    if (expression == nullptr)
        throw NullPointerException("Node::Node");
}

Node::~Node() = default;

double Node::Evaluate()
{
    // Parents call Evaluate on their children, not DoEvaluate, so the abort test is reached at
    // every node of a long calculation.
    expression_->TestAbort(false);
    return DoEvaluate();
}

// ---------------------------------------------------------------------------
// MultiNode

void MultiNode::Parse(Parser& parser, int start, int end, int /*index*/)
{
    if (start >= end)
        throw SyntaxException();
    int depth = 0;
    int partStart = start;
    // For x = 1; x + 2 the parts are tokens 0 to 2 and 4 to 6. A semicolon inside parentheses does
    // not split, as it belongs to the group's own region.
    for (int i = start; i <= end; ++i)
    {
        const Token::TokenType type = parser.GetToken(i).GetType();
        if (type == Token::OpenParenthesis)
        {
            ++depth;
        }
        else if (type == Token::CloseParenthesis)
        {
            if (--depth < 0)
                ThrowAt(parser, i, UnmatchedParenthesisException());
        }
        else if (type == Token::Semicolon && depth == 0)
        {
            // Refuses an empty part, as in a;;b or a leading semicolon.
            if (partStart >= i)
                ThrowFromTo(parser, partStart, i, SyntaxException());
            std::unique_ptr<Node> part = parser.ParseRegion(partStart, i - 1);
            parts_.push_back(std::move(part));
            partStart = i + 1;
        }
    }
    if (depth != 0)
        ThrowAt(parser, end, UnmatchedParenthesisException());
    // After a trailing semicolon partStart is end + 1, so a; is accepted with one part.
    if (partStart <= end)
    {
        std::unique_ptr<Node> part = parser.ParseRegion(partStart, end);
        parts_.push_back(std::move(part));
    }
}

double MultiNode::DoEvaluate()
{
    // Earlier results are dropped, but the assignments those parts made remain.
    double result = 0.0;
    for (auto& part : parts_)
        result = part->Evaluate();
    return result;
}

// ---------------------------------------------------------------------------
// AssignNode

void AssignNode::Parse(Parser& parser, int start, int end, int index)
{
    // The target must be one name directly before the "=", so a + b = 3 is refused. In a = b = 3
    // the index is the first "=", which leaves b = 3 as the right side.
    if (index != start + 1 || parser.GetToken(start).GetType() != Token::Identifier || index >= end)
        ThrowFromTo(parser, start, end, SyntaxException());
    const std::string& name = parser.GetToken(start).GetIdentifier();
    ValueList* list = expression_->GetValueList();
    if (list == nullptr)
        ThrowAt(parser, start, NoValueListException());
    if (list->IsConstant(name))
        ThrowFromTo(parser, start, index, ConstantAssignException(name));
    double* address = list->GetAddress(name);
    if (address == nullptr)
    {
        // The name is added before the right side is parsed, so in x = x + 1 a new x is already in
        // the list when the right side looks it up.
        list->Add(name, 0.0, false, false);
        address = list->GetAddress(name);
    }
    if (address == nullptr)
        ThrowAt(parser, start, NotFoundException(name));
    value_ = parser.ParseRegion(index + 1, end);
    target_ = address;
}

double AssignNode::DoEvaluate()
{
    // The value is complete before the store, so if it throws, this assignment leaves its target
    // unchanged.
    const double result = value_->Evaluate();
    *target_ = result;
    return result;
}

// ---------------------------------------------------------------------------
// Infix operators

void BinaryNode::Parse(Parser& parser, int start, int end, int index)
{
    // An operator needs at least one token on both sides. In 8 - 3 - 2 the index is the last "-",
    // so the left child is 8 - 3 and the result is 3.
    if (!(start < index && index < end))
        ThrowFromTo(parser, start, end, SyntaxException());
    left_ = parser.ParseRegion(start, index - 1);
    right_ = parser.ParseRegion(index + 1, end);
}

double AddNode::DoEvaluate()
{
    // C++ does not fix the order in which the operands of + are evaluated, so the left one is
    // taken first in its own statement. This makes (x = 5) + x give 10; subtraction and
    // multiplication do the same.
    const double left = left_->Evaluate();
    return left + right_->Evaluate();
}

double SubtractNode::DoEvaluate()
{
    const double left = left_->Evaluate();
    return left - right_->Evaluate();
}

double MultiplyNode::DoEvaluate()
{
    const double left = left_->Evaluate();
    return left * right_->Evaluate();
}

double DivideNode::DoEvaluate()
{
    // The divisor comes first, so (x = 5) / 0 fails before x is assigned.
    const double right = right_->Evaluate();
    if (right == 0.0)
        throw DivideByZeroException();
    // Because the divisor is already computed, (x = 5) / x with x at 2 beforehand gives 2.5.
    return left_->Evaluate() / right;
}

double ExponentNode::DoEvaluate()
{
    // Library calls do not reset errno to 0, so an old error would otherwise look like a failure
    // of this power.
    errno = 0;
    const double left = left_->Evaluate();
    const double right = right_->Evaluate();
    const double result = std::pow(left, right);
    if (errno != 0)
        throw MathException("^");
    return result;
}

// ---------------------------------------------------------------------------
// NegateNode

void NegateNode::Parse(Parser& parser, int start, int end, int index)
{
    if (index != start || index >= end)
        ThrowFromTo(parser, start, end, SyntaxException());
    // The operand may start with another sign: --3 becomes two nested negations and gives 3.
    operand_ = parser.ParseRegion(index + 1, end);
}

double NegateNode::DoEvaluate()
{
    return -operand_->Evaluate();
}

// ---------------------------------------------------------------------------
// VariableNode

void VariableNode::Parse(Parser& parser, int start, int end, int /*index*/)
{
    if (start != end)
        ThrowFromTo(parser, start, end, SyntaxException());
    const std::string& name = parser.GetToken(start).GetIdentifier();
    ValueList* list = expression_->GetValueList();
    if (list == nullptr)
        ThrowAt(parser, start, NoValueListException());

    bool resolved = false;
    // Lookup also reports through resolved whether the resolver supplied the name, which decides
    // if it is asked again below.
    double* address = list->Lookup(name, resolved);
    ValueListResolver resolver = list->GetResolver();
    if (address != nullptr)
    {
        // A name the resolver supplied before is asked for again, so the
        // value is fresh for this parse.
        if (resolved && resolver != nullptr && !resolver(list->GetResolverData(), name, address))
            ThrowAt(parser, start, NotFoundException(name));
    }
    else
    {
        // If there is no resolver or it does not know the name, the variable is still added,
        // marked as not resolved; without a resolver its value is 0.
        double value = 0.0;
        bool answer = false;
        if (resolver != nullptr)
            answer = resolver(list->GetResolverData(), name, &value);
        list->Add(name, value, false, answer);
        address = list->GetAddress(name);
        if (address == nullptr)
            ThrowAt(parser, start, NotFoundException(name));
    }
    storage_ = address;
}

double VariableNode::DoEvaluate()
{
    // Reads the storage afresh each time, so a changed variable takes effect without parsing
    // again.
    return *storage_;
}

// ---------------------------------------------------------------------------
// ValueNode

void ValueNode::Parse(Parser& parser, int start, int end, int /*index*/)
{
    // Numbers carry no sign in the tokenizer, so -5 arrives as a negation around this node.
    if (start != end)
        ThrowFromTo(parser, start, end, SyntaxException());
    // A lone "," or "&" reaches here too; only a number carries a value.
    if (parser.GetToken(start).GetType() != Token::Value)
        ThrowAt(parser, start, SyntaxException());
    value_ = parser.GetToken(start).GetValue();
}

double ValueNode::DoEvaluate()
{
    return value_;
}

} // namespace ExprEval

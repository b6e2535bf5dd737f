/*
 * Turns a named function call into a node and reads its arguments. The region parser asks the list
 * for a node by name, the matching factory makes it and leaves a pointer to itself in it, and the
 * parser then runs the node's Parse over the parentheses. Parse cuts the arguments at commas:
 * values become child nodes, references become pointers into value-list storage. The limits have
 * to be set before Parse, which tests the counts last.
 */
#include "expr/FunctionList.h"

#include "expr/ExprException.h"
#include "expr/Expression.h"
#include "expr/Parser.h"
#include "expr/ValueList.h"

namespace ExprEval {

// ---------------------------------------------------------------------------
// FunctionNode

FunctionNode::FunctionNode(Expression* expression) : Node(expression) {}

FunctionNode::~FunctionNode() = default;

// Until this is called all four limits are 0, so a call with arguments is refused. For example (1,
// -1, 0, 0) asks for at least one value and allows no reference.
void FunctionNode::SetArgumentCount(int minValues, int maxValues, int minRefs, int maxRefs)
{
    minValues_ = minValues;
    maxValues_ = maxValues;
    minRefs_ = minRefs;
    maxRefs_ = maxRefs;
}

std::string FunctionNode::GetName() const
{
    // The node does not own its factory, so the factory must still exist when the name is asked
    // for.
    return factory_ ? factory_->GetName() : std::string();
}

void FunctionNode::Parse(Parser& parser, int start, int end, int /*index*/)
{
    if (start >= end)
        throw SyntaxException();

    // An empty pair as in f() has nothing to split, but its counts of 0 are still tested below.
    if (end > start + 1)
    {
        int depth = 0;
        int first = start + 1; // first token of the current argument
        // In f(1, g(2, 3)) the comma after 2 is met at depth 1 and passed over, so the arguments
        // are 1 and g(2, 3). The loop runs up to the closing parenthesis itself, which ends the
        // last argument as a comma would.
        for (int u = start + 1; u <= end; ++u)
        {
            const Token::TokenType type = parser.GetToken(u).GetType();
            if (u == end || type == Token::Comma)
            {
                if (depth > 0)
                    continue; // belongs to a nested group
                if (first >= u)
                    ThrowAt(parser, u, SyntaxException());

                if (parser.GetToken(first).GetType() == Token::Ampersand)
                {
                    // Reference argument: exactly "&" and one name.
                    if (u != first + 2 || parser.GetToken(first + 1).GetType() != Token::Identifier)
                        ThrowFromTo(parser, first, u, SyntaxException());
                    const std::string& name = parser.GetToken(first + 1).GetIdentifier();
                    ValueList* list = expression_->GetValueList();
                    if (list == nullptr)
                        ThrowAt(parser, first + 1, NoValueListException());
                    // The function gets a plain pointer it can write through, so a constant has to
                    // be refused here.
                    if (list->IsConstant(name))
                        ThrowAt(parser, first + 1, ConstantReferenceException(name));
                    double* address = list->GetAddress(name);
                    if (address == nullptr)
                    {
                        list->Add(name, 0.0, false, false);
                        address = list->GetAddress(name);
                    }
                    if (address == nullptr)
                        ThrowAt(parser, first + 1, NotFoundException(name));
                    // The address is used at evaluation, so the variable's storage must stay in
                    // place as long as the tree is in use.
                    refArgs_.push_back(address);
                }
                else
                {
                    std::unique_ptr<Node> arg = parser.ParseRegion(first, u - 1);
                    valueArgs_.push_back(std::move(arg));
                }
                first = u + 1;
            }
            else if (type == Token::OpenParenthesis)
            {
                ++depth;
            }
            else if (type == Token::CloseParenthesis)
            {
                if (--depth < 0)
                    ThrowAt(parser, u, UnmatchedParenthesisException());
            }
        }
        if (depth != 0)
            ThrowAt(parser, end, UnmatchedParenthesisException());
    }

    const int values = static_cast<int>(valueArgs_.size());
    const int refs = static_cast<int>(refArgs_.size());
    if ((minValues_ != -1 && values < minValues_) || (maxValues_ != -1 && values > maxValues_) ||
        (minRefs_ != -1 && refs < minRefs_) || (maxRefs_ != -1 && refs > maxRefs_))
        ThrowFromTo(parser, start, end, InvalidArgumentCountException(GetName()));
}

// ---------------------------------------------------------------------------
// FunctionFactory

std::unique_ptr<FunctionNode> FunctionFactory::Create(Expression* expression)
{
    std::unique_ptr<FunctionNode> node(DoCreate(expression));
    // A null from DoCreate is passed on, and the parser then reports the name as not found.
    if (node)
        node->factory_ = this;
    return node;
}

// ---------------------------------------------------------------------------
// FunctionList

void FunctionList::Add(FunctionFactory* factory)
{
    if (factory == nullptr)
        throw NullPointerException("FunctionList::Add");
    const std::string name = factory->GetName();
    for (const auto& existing : factories_)
        if (existing->GetName() == name)
            throw AlreadyExistsException(name);
    // Make room before taking ownership, so that a failed allocation leaves
    // the factory with the caller.
    factories_.reserve(factories_.size() + 1);
    factories_.emplace_back(factory);
}

std::unique_ptr<FunctionNode> FunctionList::Create(const std::string& name, Expression* expression)
{
    if (expression == nullptr)
        throw NullPointerException("FunctionList::Create");
    for (const auto& factory : factories_)
        if (factory->GetName() == name)
            return factory->Create(expression);
    return nullptr;
}

} // namespace ExprEval

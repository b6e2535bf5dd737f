/*
 * Cuts expression text into tokens and builds the node tree from them. Parse fills the token
 * vector, then starts ParseRegion on the whole range; ParseRegionAt finds the loosest operator and
 * creates its node, whose Parse calls ParseRegion again for the parts. The recursion works on
 * inclusive index ranges into the shared tokens, which must therefore not change until the tree is
 * built. A depth counter shared by all levels limits the nesting.
 */
#include "expr/Parser.h"

#include <climits>

#include "expr/ExprException.h"
#include "expr/Expression.h"
#include "expr/FunctionList.h"
#include "expr/Node.h"

namespace ExprEval {

namespace {

// ASCII only, independent of the C locale.
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameStart(unsigned char c) { return IsLetter(c) || c == '_'; }
bool IsNamePart(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

// Relies on the order of the enum: Assign to Exponent must stay contiguous and hold just the
// operators after which a "+" or "-" is a sign.
bool IsOperatorType(Token::TokenType type)
{
    return type >= Token::Assign && type <= Token::Exponent;
}

// Removes one level from the parser's depth count when the region is done.
class DepthGuard
{
public:
    // Counting in a constructor and destructor keeps depth_ right when an exception leaves the
    // region.
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

// Creates a node of the chosen class and lets it parse its range, which leads back into
// ParseRegion for its children.
template <class N>
std::unique_ptr<Node> MakeNode(Parser& parser, int start, int end, int index)
{
    // The node deletes whatever it has built when its Parse throws.
    std::unique_ptr<Node> node = std::make_unique<N>(parser.GetExpression());
    node->Parse(parser, start, end, index);
    return node;
}

} // namespace

Parser::Parser(Expression* expression) : expression_(expression)
{
    if (expression == nullptr)
        throw NullPointerException("Parser::Parser");
}

std::unique_ptr<Node> Parser::Parse(const std::string& text)
{
    Tokenize(text);
    // Text made up of blanks and comments gets past the empty test in Tokenize but yields no
    // token.
    if (tokens_.empty())
        throw EmptyExpressionException();
    depth_ = 0;
    return ParseRegion(0, static_cast<int>(tokens_.size()) - 1);
}

void Parser::Tokenize(const std::string& text)
{
    tokens_.clear();
    if (text.empty())
        throw EmptyExpressionException();
    // Positions are ints; a text this long is no expression anyone typed.
    if (text.size() >= static_cast<std::size_t>(INT_MAX))
        throw SyntaxException();

    const int n = static_cast<int>(text.size());
    bool comment = false;
    int i = 0;
    while (i < n)
    {
        const unsigned char c = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        // Tested before the comment flag, since a line end is what closes a comment. Otherwise it
        // counts as blank space, so an expression may span lines.
        if (c == '\n' || c == '\r')
        {
            comment = false;
            ++i;
            continue;
        }
        if (comment)
        {
            ++i;
            continue;
        }
        // The continue in these cases goes to the next turn of the while loop; only default falls
        // through to numbers and names. Token positions are byte offsets, first and last
        // inclusive.
        switch (c)
        {
        case '#': comment = true; ++i; continue;
        case ' ':
        case '\t': ++i; continue;
        case '(': tokens_.emplace_back(Token::OpenParenthesis, i, i); ++i; continue;
        case ')': tokens_.emplace_back(Token::CloseParenthesis, i, i); ++i; continue;
        case '=': tokens_.emplace_back(Token::Assign, i, i); ++i; continue;
        case '+': tokens_.emplace_back(Token::Plus, i, i); ++i; continue;
        case '-': tokens_.emplace_back(Token::Minus, i, i); ++i; continue;
        case '*': tokens_.emplace_back(Token::Multiply, i, i); ++i; continue;
        case '/': tokens_.emplace_back(Token::Divide, i, i); ++i; continue;
        case '^': tokens_.emplace_back(Token::Exponent, i, i); ++i; continue;
        case '&': tokens_.emplace_back(Token::Ampersand, i, i); ++i; continue;
        case ',': tokens_.emplace_back(Token::Comma, i, i); ++i; continue;
        case ';': tokens_.emplace_back(Token::Semicolon, i, i); ++i; continue;
        default: break;
        }

        // The cast to unsigned char keeps bytes above 127 from turning negative. Callers test k
        // against n first.
        auto at = [&](int k) { return static_cast<unsigned char>(text[static_cast<std::size_t>(k)]); };

        if (IsDigit(c) || c == '.')
        {
            // Digits, then optionally "." and digits. No sign, no exponent.
            // Every digit is accumulated, then the whole is divided by ten to
            // the number of fraction digits.
            const int first = i;
            double v = 0.0;
            int fractionDigits = 0;
            while (i < n && IsDigit(at(i)))
                v = v * 10.0 + (at(i++) - '0');
            if (i < n && at(i) == '.')
            {
                ++i;
                while (i < n && IsDigit(at(i)))
                {
                    v = v * 10.0 + (at(i++) - '0');
                    ++fractionDigits;
                }
            }
            // For 12.50 the digits give v = 1250 with two fraction digits, so scale is 100 and the
            // token's value is 12.5.
            double scale = 1.0;
            for (int k = 0; k < fractionDigits; ++k)
                scale *= 10.0;
            tokens_.emplace_back(v / scale, first, i - 1);
            continue;
        }

        if (IsNameStart(c))
        {
            // Letters, digits and "_"; a "." continues the name only when a
            // letter or "_" follows it (tool.length is one name, a.5 is not).
            const int first = i;
            ++i;
            while (i < n)
            {
                // In a.5 the name stops before the point, and .5 becomes a number token of its
                // own; with no operator between the two, the region parser refuses them.
                if (IsNamePart(at(i)))
                    ++i;
                else if (at(i) == '.' && i + 1 < n && IsNameStart(at(i + 1)))
                    i += 2;
                else
                    break;
            }
            tokens_.emplace_back(text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(i - first)),
                                 first, i - 1);
            continue;
        }

        UnknownTokenException e;
        e.SetPosition(i, i);
        throw e;
    }
}

std::unique_ptr<Node> Parser::ParseRegion(int start, int end)
{
    if (end < start)
        throw SyntaxException();
    // The bounds are tested before the depth, because ThrowFromTo reads the tokens at start and
    // end.
    if (start < 0 || end >= static_cast<int>(tokens_.size()))
        throw SyntaxException();
    // A chain nests to the left, one level per term: 1+1+... with 256 terms reaches the limit
    // exactly, and a 257th term is refused.
    if (depth_ >= MaxDepth)
        ThrowFromTo(*this, start, end, SyntaxException());
    DepthGuard guard(depth_);
    return ParseRegionAt(start, end);
}

// Scans the region once, noting the candidate operators outside parentheses, then takes the
// loosest one present. Keeping the first or the last of several equal operators decides the
// associativity: the part that still holds the others becomes the child.
std::unique_ptr<Node> Parser::ParseRegionAt(int start, int end)
{
    int depth = 0;
    int open = -1;   // first "(" at depth 0
    int close = -1;  // the ")" that closes it
    int assign = -1; // first "="
    int sign = -1;   // first unary "+" or "-"
    int addSub = -1; // last infix "+" or "-"
    int mulDiv = -1; // last "*" or "/"
    int power = -1;  // last "^"
    bool semicolon = false;

    for (int i = start; i <= end; ++i)
    {
        const Token::TokenType type = tokens_[static_cast<std::size_t>(i)].GetType();
        if (type == Token::OpenParenthesis)
        {
            if (depth == 0 && open == -1)
                open = i;
            ++depth;
            continue;
        }
        if (type == Token::CloseParenthesis)
        {
            if (depth == 0)
                ThrowAt(*this, i, UnmatchedParenthesisException());
            --depth;
            if (depth == 0 && close == -1)
                close = i;
            continue;
        }
        // What stands inside parentheses is left for the region parsed from that group or call.
        if (depth != 0)
            continue;
        switch (type)
        {
        case Token::Assign:
            // Keeping the first "=" puts any later ones into the right side, so assignment groups
            // to the right.
            if (assign == -1)
                assign = i;
            break;
        case Token::Plus:
        case Token::Minus:
            // At the start of the region or after an operator it is a sign: in 2 * -3 the "-" is
            // unary and the "*" splits the region. After a semicolon it is noted as infix, but the
            // semicolon is tested first below and the part is scanned anew, where the sign stands
            // at the start.
            if (i == start || IsOperatorType(tokens_[static_cast<std::size_t>(i - 1)].GetType()))
            {
                if (sign == -1)
                    sign = i;
            }
            else
            {
                addSub = i;
            }
            break;
        case Token::Multiply:
        // Overwriting keeps the last one, so 8 / 4 / 2 splits at the second "/" and gives 1.
        case Token::Divide: mulDiv = i; break;
        case Token::Exponent: power = i; break;
        case Token::Semicolon: semicolon = true; break;
        default: break;
        }
    }
    if (depth != 0)
        ThrowAt(*this, end, UnmatchedParenthesisException());

    auto typeAt = [this](int k) { return tokens_[static_cast<std::size_t>(k)].GetType(); };

    // The order of these tests is the precedence, loosest first; moving one changes how
    // expressions group.
    if (semicolon)
        return MakeNode<MultiNode>(*this, start, end, -1);
    if (assign != -1)
        return MakeNode<AssignNode>(*this, start, end, assign);
    if (addSub != -1)
        return typeAt(addSub) == Token::Plus ? MakeNode<AddNode>(*this, start, end, addSub)
                                             : MakeNode<SubtractNode>(*this, start, end, addSub);
    if (mulDiv != -1)
        return typeAt(mulDiv) == Token::Multiply ? MakeNode<MultiplyNode>(*this, start, end, mulDiv)
                                                 : MakeNode<DivideNode>(*this, start, end, mulDiv);
    // Tested after "*" and "/" but before "^": -2 * 3 is split at the "*", while -2^2 negates the
    // whole power.
    if (sign == start)
    {
        if (typeAt(start) == Token::Plus)
            return ParseRegion(start + 1, end); // a leading plus is dropped
        return MakeNode<NegateNode>(*this, start, end, start);
    }
    // A sign in the exponent is left to the right side: 2^-3 splits at the "^" and gives 0.125.
    if (power != -1)
        return MakeNode<ExponentNode>(*this, start, end, power);
    if (sign != -1)
        ThrowAt(*this, sign, SyntaxException());

    if (open == start)
    {
        // A parenthesised group must be the whole region and hold something.
        if (close == end && close > start + 1)
            return ParseRegion(start + 1, close - 1);
        ThrowFromTo(*this, start, close, SyntaxException());
    }
    if (open == start + 1)
    {
        // A function call: a token followed by "(".
        if (close != end)
            ThrowFromTo(*this, start + 1, close, SyntaxException());
        FunctionList* functions = expression_->GetFunctionList();
        if (functions == nullptr)
            ThrowAt(*this, start, NoFunctionListException());
        const std::string& name = tokens_[static_cast<std::size_t>(start)].GetIdentifier();
        std::unique_ptr<FunctionNode> call = functions->Create(name, expression_);
        if (!call)
            ThrowAt(*this, start, NotFoundException(name));
        // The range passed starts at the "(" and not at the name, as FunctionNode::Parse expects.
        call->Parse(*this, start + 1, end, start + 1);
        return call;
    }
    if (start != end)
    {
        // Several tokens without an operator between them ("2 x").
        SyntaxException e;
        if (end + 1 < static_cast<int>(tokens_.size()))
            e.SetPosition(tokens_[static_cast<std::size_t>(end + 1)].GetStart(),
                          tokens_[static_cast<std::size_t>(end + 1)].GetEnd());
        throw e;
    }
    // One token is left. Whatever is not a name goes to ValueNode, whose Parse refuses tokens
    // other than numbers.
    if (typeAt(start) == Token::Identifier)
        return MakeNode<VariableNode>(*this, start, end, -1);
    return MakeNode<ValueNode>(*this, start, end, -1);
}

} // namespace ExprEval

#pragma once
// Tokenizer and region parser of the expression language.
//
// The tokenizer cuts the text into tokens; the region parser builds the node
// for a range of tokens by finding the operator of lowest precedence in that
// range, creating its node and letting the node parse the ranges on either
// side (which calls the region parser again).
//
// Binding, loosest to tightest: ";" (sequence), "=" (right associative),
// infix "+" "-" (left), "*" "/" (left), a leading sign (applies to the rest of
// its region, so -2^2 is -4), "^" (left: 2^3^2 is 64), then parentheses,
// function calls, names and numbers. Numbers are read without the C library,
// so the locale's decimal point never matters.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ExprEval {

class Expression;
class Node;

class Token
{
public:
    enum TokenType
    {
        OpenParenthesis = 1,
        CloseParenthesis = 2,
        Assign = 3,
        Plus = 4,
        Minus = 5,
        Multiply = 6,
        Divide = 7,
        Exponent = 8,
        Ampersand = 9,
        Comma = 10,
        Semicolon = 11,
        Identifier = 12,
        Value = 13
    };

    Token(TokenType type, int start, int end) : type_(type), start_(start), end_(end) {}
    Token(const std::string& identifier, int start, int end)
        : type_(Identifier), identifier_(identifier), start_(start), end_(end)
    {
    }
    Token(double value, int start, int end) : type_(Value), value_(value), start_(start), end_(end) {}

    TokenType GetType() const { return type_; }
    const std::string& GetIdentifier() const { return identifier_; }
    double GetValue() const { return value_; }
    int GetStart() const { return start_; }
    int GetEnd() const { return end_; }

private:
    TokenType type_;
    std::string identifier_;
    double value_ = 0.0;
    int start_;
    int end_;
};

class Parser
{
public:
    // Regions may nest this deep (parentheses, function calls, signs and
    // chained operators each add a level). Deeper text is refused with a
    // SyntaxException instead of exhausting the stack while parsing,
    // evaluating or deleting the tree.
    static constexpr int MaxDepth = 256;

    // Throws NullPointerException "Parser::Parser" for a null expression.
    explicit Parser(Expression* expression);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Tokenizes the text and returns the tree for all of its tokens.
    // Throws EmptyExpressionException when there is no token.
    std::unique_ptr<Node> Parse(const std::string& text);
    // Replaces the tokens with those of the text.
    void Tokenize(const std::string& text);
    // Builds the node for the tokens start to end (inclusive).
    std::unique_ptr<Node> ParseRegion(int start, int end);

    // The index must lie within the token sequence.
    const Token& GetToken(int index) const { return tokens_[static_cast<std::size_t>(index)]; }
    int GetTokenCount() const { return static_cast<int>(tokens_.size()); }
    Expression* GetExpression() const { return expression_; }

private:
    std::unique_ptr<Node> ParseRegionAt(int start, int end);

    Expression* expression_;
    std::vector<Token> tokens_;
    int depth_ = 0;
};

// Helpers for the raising code: an error at token k, or from token i to token k.
// They throw the given exception with those positions.
template <class E>
[[noreturn]] void ThrowAt(const Parser& parser, int k, E e)
{
    e.SetPosition(parser.GetToken(k).GetStart(), parser.GetToken(k).GetEnd());
    throw e;
}

template <class E>
[[noreturn]] void ThrowFromTo(const Parser& parser, int i, int k, E e)
{
    e.SetPosition(parser.GetToken(i).GetStart(), parser.GetToken(k).GetEnd());
    throw e;
}

} // namespace ExprEval

/*
 * Holds one parsed tree at a time: Parse replaces it, Evaluate runs it, and a countdown spaces out
 * the abort hook's calls.
 */
#include "expr/Expression.h"

#include "expr/ExprException.h"
#include "expr/Node.h"
#include "expr/Parser.h"

namespace ExprEval {

Expression::Expression() = default;

// Defined where Node is complete, as unique_ptr needs to delete the tree.
Expression::~Expression() = default;

void Expression::Parse(const std::string& text)
{
    root_.reset();
    Parser parser(this);
    root_ = parser.Parse(text);
}

double Expression::Evaluate()
{
    if (!root_)
        throw EmptyExpressionException();
    return root_->Evaluate();
}

void Expression::Clear()
{
    root_.reset();
}

void Expression::TestAbort(bool forced)
{
    if (!forced)
    {
        // With a reset of 2, two calls only count down; the third reloads 2 and asks.
        if (abortCount_ != 0)
        {
            --abortCount_;
            return;
        }
        abortCount_ = abortReset_;
    }
    if (DoTestAbort())
        throw AbortException();
}

void Expression::SetTestAbortCount(std::uint32_t count)
{
    abortReset_ = count;
    // Otherwise a longer countdown already running would delay the new interval.
    if (abortCount_ > count)
        abortCount_ = count;
}

bool Expression::DoTestAbort()
{
    return false;
}

} // namespace ExprEval

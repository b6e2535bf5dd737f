#pragma once
// Errors of the expression library.
//
// Every failure while parsing or evaluating an expression is thrown as an
// object of this family. The objects carry no message text: a caller tells
// them apart by their type code and may show the offending name and the text
// position (0-based byte offsets, inclusive end; -1 when unknown).
// Exceptions never leave the library's direct callers, which catch
// ExprEval::Exception and turn it into a failed result.

#include <exception>
#include <string>
#include <utility>

namespace ExprEval {

class Exception : public std::exception
{
public:
    // Type codes, one per class of the family.
    enum Type
    {
        Type_Exception = 1,
        Type_NotFound = 2,
        Type_AlreadyExists = 3,
        Type_NullPointer = 4,
        Type_Math = 5,
        Type_DivideByZero = 6,
        Type_NoValueList = 7,
        Type_NoFunctionList = 8,
        Type_Abort = 9,
        Type_EmptyExpression = 10,
        Type_UnknownToken = 11,
        Type_InvalidArgumentCount = 12,
        Type_ConstantAssign = 13,
        Type_ConstantReference = 14,
        Type_Syntax = 15,
        Type_UnmatchedParenthesis = 16
    };

    Exception() = default;
    ~Exception() override = default;

    int GetType() const { return type_; }
    const std::string& GetValue() const { return value_; }

    void SetStart(int start) { start_ = start; }
    void SetEnd(int end) { end_ = end; }
    int GetStart() const { return start_; }
    int GetEnd() const { return end_; }

    // Convenience for the raising code: both positions at once.
    void SetPosition(int start, int end)
    {
        start_ = start;
        end_ = end;
    }

protected:
    explicit Exception(int type) : type_(type) {}
    Exception(int type, std::string value) : type_(type), value_(std::move(value)) {}

private:
    int type_ = Type_Exception;
    std::string value_;
    int start_ = -1;
    int end_ = -1;
};

#define EXPREVAL_EXCEPTION_NAMED(CLASS, CODE)                                  \
    class CLASS : public Exception                                            \
    {                                                                         \
    public:                                                                   \
        explicit CLASS(const std::string& value) : Exception(CODE, value) {} \
    };

#define EXPREVAL_EXCEPTION_PLAIN(CLASS, CODE) \
    class CLASS : public Exception            \
    {                                         \
    public:                                   \
        CLASS() : Exception(CODE) {}          \
    };

EXPREVAL_EXCEPTION_NAMED(NotFoundException, Type_NotFound)
EXPREVAL_EXCEPTION_NAMED(AlreadyExistsException, Type_AlreadyExists)
EXPREVAL_EXCEPTION_NAMED(NullPointerException, Type_NullPointer)
EXPREVAL_EXCEPTION_NAMED(MathException, Type_Math)
EXPREVAL_EXCEPTION_PLAIN(DivideByZeroException, Type_DivideByZero)
EXPREVAL_EXCEPTION_PLAIN(NoValueListException, Type_NoValueList)
EXPREVAL_EXCEPTION_PLAIN(NoFunctionListException, Type_NoFunctionList)
EXPREVAL_EXCEPTION_PLAIN(AbortException, Type_Abort)
EXPREVAL_EXCEPTION_PLAIN(EmptyExpressionException, Type_EmptyExpression)
EXPREVAL_EXCEPTION_PLAIN(UnknownTokenException, Type_UnknownToken)
EXPREVAL_EXCEPTION_NAMED(InvalidArgumentCountException, Type_InvalidArgumentCount)
EXPREVAL_EXCEPTION_NAMED(ConstantAssignException, Type_ConstantAssign)
EXPREVAL_EXCEPTION_NAMED(ConstantReferenceException, Type_ConstantReference)
EXPREVAL_EXCEPTION_PLAIN(SyntaxException, Type_Syntax)
EXPREVAL_EXCEPTION_PLAIN(UnmatchedParenthesisException, Type_UnmatchedParenthesis)

#undef EXPREVAL_EXCEPTION_NAMED
#undef EXPREVAL_EXCEPTION_PLAIN

} // namespace ExprEval

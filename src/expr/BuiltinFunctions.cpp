// The 43 built-in functions of the expression library.
//
// Each function is a factory (name and argument limits) and a node (the
// computation). Functions marked "checked" clear errno when their evaluation
// starts and raise MathException with their name when the C math library has
// reported a domain or range error through errno afterwards; reference
// variables are written only after that test has passed.

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "core/IntConvert.h"
#include "expr/ExprException.h"
#include "expr/FunctionList.h"

namespace ExprEval {
namespace {

constexpr double Pi = 3.141592653589793;
constexpr double TwoPi = 6.283185307179586;

// Defines ID_FunctionNode (with its DoEvaluate declared) and ID_FunctionFactory.
#define EXPR_FUNCTION(ID, NAME, MINV, MAXV, MINR, MAXR)                 \
    class ID##FunctionNode : public FunctionNode                         \
    {                                                                    \
    public:                                                              \
        using FunctionNode::FunctionNode;                                \
        double DoEvaluate() override;                                    \
    };                                                                   \
    class ID##FunctionFactory : public FunctionFactory                   \
    {                                                                    \
    public:                                                              \
        std::string GetName() const override { return NAME; }            \
        FunctionNode* DoCreate(Expression* expression) override          \
        {                                                                \
            auto* node = new ID##FunctionNode(expression);               \
            node->SetArgumentCount(MINV, MAXV, MINR, MAXR);              \
            return node;                                                 \
        }                                                                \
    };

// The table: in the order AddDefaultFunctions appends them.
#define EXPR_FUNCTION_TABLE(X)                 \
    X(abs_, "abs", 1, 1, 0, 0)                 \
    X(mod_, "mod", 2, 2, 0, 0)                 \
    X(ipart_, "ipart", 1, 1, 0, 0)             \
    X(fpart_, "fpart", 1, 1, 0, 0)             \
    X(min_, "min", 2, -1, 0, 0)                \
    X(max_, "max", 2, -1, 0, 0)                \
    X(sqrt_, "sqrt", 1, 1, 0, 0)               \
    X(sqr_, "sqr", 1, 1, 0, 0)                 \
    X(sin_, "sin", 1, 1, 0, 0)                 \
    X(cos_, "cos", 1, 1, 0, 0)                 \
    X(tan_, "tan", 1, 1, 0, 0)                 \
    X(sinh_, "sinh", 1, 1, 0, 0)               \
    X(cosh_, "cosh", 1, 1, 0, 0)               \
    X(tanh_, "tanh", 1, 1, 0, 0)               \
    X(asin_, "asin", 1, 1, 0, 0)               \
    X(acos_, "acos", 1, 1, 0, 0)               \
    X(atan_, "atan", 1, 1, 0, 0)               \
    X(atan2_, "atan2", 2, 2, 0, 0)             \
    X(log_, "log", 1, 1, 0, 0)                 \
    X(ln_, "ln", 1, 1, 0, 0)                   \
    X(exp_, "exp", 1, 1, 0, 0)                 \
    X(logn_, "logn", 2, 2, 0, 0)               \
    X(ceil_, "ceil", 1, 1, 0, 0)               \
    X(floor_, "floor", 1, 1, 0, 0)             \
    X(rand_, "rand", 0, 0, 1, 1)               \
    X(random_, "random", 2, 2, 1, 1)           \
    X(randomize_, "randomize", 0, 0, 1, 1)     \
    X(deg_, "deg", 1, 1, 0, 0)                 \
    X(rad_, "rad", 1, 1, 0, 0)                 \
    X(rect2pol_, "rect2pol", 2, 2, 2, 2)       \
    X(pol2rect_, "pol2rect", 2, 2, 2, 2)       \
    X(if_, "if", 3, 3, 0, 0)                   \
    X(select_, "select", 3, 4, 0, 0)           \
    X(equal_, "equal", 2, 2, 0, 0)             \
    X(above_, "above", 2, 2, 0, 0)             \
    X(below_, "below", 2, 2, 0, 0)             \
    X(clip_, "clip", 3, 3, 0, 0)               \
    X(clamp_, "clamp", 3, 3, 0, 0)             \
    X(rescale_, "rescale", 5, 5, 0, 0)         \
    X(poly_, "poly", 2, -1, 0, 0)              \
    X(and_, "and", 2, 2, 0, 0)                 \
    X(or_, "or", 2, 2, 0, 0)                   \
    X(not_, "not", 1, 1, 0, 0)

EXPR_FUNCTION_TABLE(EXPR_FUNCTION)

// Raises MathException with the function's name when errno is set.
#define EXPR_CHECK_ERRNO()                 \
    do                                     \
    {                                      \
        if (errno != 0)                    \
            throw MathException(GetName()); \
    } while (0)

// A checked function of two arguments, named FIRST and SECOND in CALL and
// evaluated in that order.
#define EXPR_CHECKED_BINARY(ID, FIRST, SECOND, CALL) \
    double ID##FunctionNode::DoEvaluate()            \
    {                                                \
        errno = 0;                                   \
        const double FIRST = EvaluateArg(0);         \
        const double SECOND = EvaluateArg(1);        \
        const double result = CALL;                  \
        EXPR_CHECK_ERRNO();                          \
        return result;                               \
    }

// The value of min and max: the first of count values that no later value
// comes before. Ties keep the earlier value; a NaN first is the result, a NaN
// later is passed over.
template <typename Arg, typename Before>
double FirstExtreme(std::size_t count, Arg arg, Before before)
{
    double result = arg(0);
    for (std::size_t i = 1; i < count; ++i)
    {
        const double v = arg(i);
        if (before(v, result))
            result = v;
    }
    return result;
}

// A checked function of one argument.
#define EXPR_CHECKED_UNARY(ID, CALL)         \
    double ID##FunctionNode::DoEvaluate()    \
    {                                        \
        errno = 0;                           \
        const double x = EvaluateArg(0);     \
        const double result = CALL;          \
        EXPR_CHECK_ERRNO();                  \
        return result;                       \
    }

double abs_FunctionNode::DoEvaluate()
{
    return std::fabs(EvaluateArg(0));
}

EXPR_CHECKED_BINARY(mod_, x, y, std::fmod(x, y))

double ipart_FunctionNode::DoEvaluate()
{
    double integral = 0.0;
    std::modf(EvaluateArg(0), &integral);
    return integral;
}

double fpart_FunctionNode::DoEvaluate()
{
    double integral = 0.0;
    return std::modf(EvaluateArg(0), &integral);
}

double min_FunctionNode::DoEvaluate()
{
    return FirstExtreme(valueArgs_.size(), [this](std::size_t i) { return EvaluateArg(i); },
                        [](double v, double result) { return v < result; });
}

double max_FunctionNode::DoEvaluate()
{
    return FirstExtreme(valueArgs_.size(), [this](std::size_t i) { return EvaluateArg(i); },
                        [](double v, double result) { return v > result; });
}

EXPR_CHECKED_UNARY(sqrt_, std::sqrt(x))
EXPR_CHECKED_UNARY(sqr_, x * x)
EXPR_CHECKED_UNARY(sin_, std::sin(x))
EXPR_CHECKED_UNARY(cos_, std::cos(x))
EXPR_CHECKED_UNARY(tan_, std::tan(x))
EXPR_CHECKED_UNARY(sinh_, std::sinh(x))
EXPR_CHECKED_UNARY(cosh_, std::cosh(x))
EXPR_CHECKED_UNARY(tanh_, std::tanh(x))
EXPR_CHECKED_UNARY(asin_, std::asin(x))
EXPR_CHECKED_UNARY(acos_, std::acos(x))
EXPR_CHECKED_UNARY(atan_, std::atan(x))
EXPR_CHECKED_UNARY(log_, std::log10(x))
EXPR_CHECKED_UNARY(ln_, std::log(x))
EXPR_CHECKED_UNARY(exp_, std::exp(x))

// atan2(y, x): the first argument is y.
EXPR_CHECKED_BINARY(atan2_, y, x, std::atan2(y, x))

// logn(x, b) = ln(x) / ln(b). The base is evaluated first; base 1 fails
// before x is evaluated.
double logn_FunctionNode::DoEvaluate()
{
    errno = 0;
    const double base = EvaluateArg(1);
    const double lnBase = std::log(base);
    if (lnBase == 0.0)
        throw MathException(GetName());
    const double x = EvaluateArg(0);
    const double result = std::log(x) / lnBase;
    EXPR_CHECK_ERRNO();
    return result;
}

double ceil_FunctionNode::DoEvaluate()
{
    return std::ceil(EvaluateArg(0));
}

double floor_FunctionNode::DoEvaluate()
{
    return std::floor(EvaluateArg(0));
}

// One step of the linear congruential generator whose state is *seed.
// Returns u in [0, 1], both ends reachable.
double StepRandom(double* seed)
{
    const std::int32_t n = TruncToInt32(*seed);
    const std::uint32_t next = static_cast<std::uint32_t>(n) * 214013u + 2531011u;
    *seed = static_cast<double>(static_cast<std::int32_t>(next));
    return static_cast<double>((next >> 16) & 0x7fffu) / 32767.0;
}

double rand_FunctionNode::DoEvaluate()
{
    return StepRandom(refArgs_[0]);
}

double random_FunctionNode::DoEvaluate()
{
    const double lo = EvaluateArg(0);
    const double hi = EvaluateArg(1);
    const double u = StepRandom(refArgs_[0]);
    return lo + (hi - lo) * u;
}

// Calls of "randomize" in this process, so that two seeds taken in the same
// second and clock tick still differ.
std::atomic<std::uint32_t> gRandomizeCounter{1};

double randomize_FunctionNode::DoEvaluate()
{
    const std::uint32_t counter = gRandomizeCounter.fetch_add(1);
    const std::uint32_t k = (counter + 1024u + static_cast<std::uint32_t>(std::clock())) *
                            static_cast<std::uint32_t>(std::time(nullptr));
    *refArgs_[0] = static_cast<double>(k % 2176971487u);
    return 0.0;
}

double deg_FunctionNode::DoEvaluate()
{
    return EvaluateArg(0) * 180.0 / Pi;
}

double rad_FunctionNode::DoEvaluate()
{
    return EvaluateArg(0) * Pi / 180.0;
}

// rect2pol(x, y, &r, &a): returns the radius; stores the radius, then the
// angle in [0, 2*pi).
double rect2pol_FunctionNode::DoEvaluate()
{
    errno = 0;
    const double x = EvaluateArg(0);
    const double y = EvaluateArg(1);
    const double radius = std::sqrt(x * x + y * y);
    double angle = std::atan2(y, x);
    EXPR_CHECK_ERRNO();
    *refArgs_[0] = radius;
    if (angle < 0.0)
        angle += TwoPi;
    *refArgs_[1] = angle;
    return radius;
}

// pol2rect(r, a, &x, &y): returns r*cos(a); stores r*cos(a), then r*sin(a).
double pol2rect_FunctionNode::DoEvaluate()
{
    errno = 0;
    const double r = EvaluateArg(0);
    const double a = EvaluateArg(1);
    const double x = r * std::cos(a);
    const double y = r * std::sin(a);
    EXPR_CHECK_ERRNO();
    *refArgs_[0] = x;
    *refArgs_[1] = y;
    return x;
}

// Only the chosen branch is evaluated. A NaN condition counts as true.
double if_FunctionNode::DoEvaluate()
{
    return EvaluateArg(0) != 0.0 ? EvaluateArg(1) : EvaluateArg(2);
}

// Chosen by the sign of c: negative, zero, positive (or NaN).
double select_FunctionNode::DoEvaluate()
{
    const double c = EvaluateArg(0);
    if (c < 0.0)
        return EvaluateArg(1);
    if (c == 0.0)
        return EvaluateArg(2);
    return EvaluateArg(valueArgs_.size() == 4 ? 3 : 2);
}

double equal_FunctionNode::DoEvaluate()
{
    const double x = EvaluateArg(0);
    const double y = EvaluateArg(1);
    return x == y ? 1.0 : 0.0;
}

double above_FunctionNode::DoEvaluate()
{
    const double x = EvaluateArg(0);
    const double y = EvaluateArg(1);
    return x > y ? 1.0 : 0.0;
}

double below_FunctionNode::DoEvaluate()
{
    const double x = EvaluateArg(0);
    const double y = EvaluateArg(1);
    return x < y ? 1.0 : 0.0;
}

// The lower bound is tested first.
double clip_FunctionNode::DoEvaluate()
{
    const double v = EvaluateArg(0);
    const double lo = EvaluateArg(1);
    const double hi = EvaluateArg(2);
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

// Wraps v into [lo, hi) like an angle.
double clamp_FunctionNode::DoEvaluate()
{
    const double v = EvaluateArg(0);
    const double lo = EvaluateArg(1);
    const double hi = EvaluateArg(2);
    if (lo == hi)
        return lo;
    const double r = std::fmod(v - lo, hi - lo);
    return r < 0.0 ? hi + r : lo + r;
}

double rescale_FunctionNode::DoEvaluate()
{
    const double v = EvaluateArg(0);
    const double a0 = EvaluateArg(1);
    const double a1 = EvaluateArg(2);
    const double b0 = EvaluateArg(3);
    const double b1 = EvaluateArg(4);
    if (a1 == a0)
        return b0;
    return (v - a0) * (b1 - b0) / (a1 - a0) + b0;
}

// poly(x, c1, ..., cn) = c1*x^(n-1) + ... + cn.
double poly_FunctionNode::DoEvaluate()
{
    const double x = EvaluateArg(0);
    errno = 0;
    const std::size_t n = valueArgs_.size() - 1;
    double sum = 0.0;
    for (std::size_t i = 1; i <= n; ++i)
    {
        const double c = EvaluateArg(i);
        sum += c * std::pow(x, static_cast<double>(n - i));
    }
    EXPR_CHECK_ERRNO();
    return sum;
}

double and_FunctionNode::DoEvaluate()
{
    if (EvaluateArg(0) == 0.0)
        return 0.0;
    return EvaluateArg(1) != 0.0 ? 1.0 : 0.0;
}

double or_FunctionNode::DoEvaluate()
{
    if (EvaluateArg(0) != 0.0)
        return 1.0;
    return EvaluateArg(1) != 0.0 ? 1.0 : 0.0;
}

double not_FunctionNode::DoEvaluate()
{
    return EvaluateArg(0) == 0.0 ? 1.0 : 0.0;
}

} // namespace

void FunctionList::AddDefaultFunctions()
{
    // Appended directly, without the duplicate test of Add.
#define EXPR_APPEND(ID, NAME, MINV, MAXV, MINR, MAXR) factories_.push_back(std::make_unique<ID##FunctionFactory>());
    EXPR_FUNCTION_TABLE(EXPR_APPEND)
#undef EXPR_APPEND
}

} // namespace ExprEval

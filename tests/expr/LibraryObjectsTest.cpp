// The library's objects: exception family, value list with its resolver,
// function list and factories, and the expression with its abort limit.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "ExprTestSupport.h"

using namespace ExprEval;
using exprtest::Harness;
using exprtest::Outcome;

namespace {

// ---------------------------------------------------------------------------
// Exceptions

TEST(ExprException, TypeCodesNamesAndPositions)
{
    EXPECT_EQ(Exception().GetType(), 1);
    EXPECT_EQ(NotFoundException("n").GetType(), 2);
    EXPECT_EQ(AlreadyExistsException("n").GetType(), 3);
    EXPECT_EQ(NullPointerException("n").GetType(), 4);
    EXPECT_EQ(MathException("n").GetType(), 5);
    EXPECT_EQ(DivideByZeroException().GetType(), 6);
    EXPECT_EQ(NoValueListException().GetType(), 7);
    EXPECT_EQ(NoFunctionListException().GetType(), 8);
    EXPECT_EQ(AbortException().GetType(), 9);
    EXPECT_EQ(EmptyExpressionException().GetType(), 10);
    EXPECT_EQ(UnknownTokenException().GetType(), 11);
    EXPECT_EQ(InvalidArgumentCountException("n").GetType(), 12);
    EXPECT_EQ(ConstantAssignException("n").GetType(), 13);
    EXPECT_EQ(ConstantReferenceException("n").GetType(), 14);
    EXPECT_EQ(SyntaxException().GetType(), 15);
    EXPECT_EQ(UnmatchedParenthesisException().GetType(), 16);

    DivideByZeroException d;
    EXPECT_EQ(d.GetValue(), "");
    EXPECT_EQ(d.GetStart(), -1);
    EXPECT_EQ(d.GetEnd(), -1);

    MathException m("^");
    m.SetStart(3);
    m.SetEnd(7);
    const MathException copy = m;
    EXPECT_EQ(copy.GetType(), 5);
    EXPECT_EQ(copy.GetValue(), "^");
    EXPECT_EQ(copy.GetStart(), 3);
    EXPECT_EQ(copy.GetEnd(), 7);

    // Catching the base, or the standard exception, catches every error.
    EXPECT_THROW(throw SyntaxException(), Exception);
    EXPECT_THROW(throw NotFoundException("x"), std::exception);
}

// ---------------------------------------------------------------------------
// Value list

TEST(ValueList, AddLookupAndDuplicates)
{
    ValueList list;
    list.AddDefaultValues();
    ASSERT_EQ(list.Count(), 2u);
    std::string name;
    double value = 0;
    list.GetItem(0, &name, &value);
    EXPECT_EQ(name, "E");
    EXPECT_EQ(value, 2.718281828459045);
    EXPECT_TRUE(list.IsConstant("E"));
    EXPECT_TRUE(list.IsConstant("PI"));
    EXPECT_NE(list.GetAddress("PI"), nullptr);
    EXPECT_EQ(list.GetAddress("pi"), nullptr); // names are case-sensitive

    list.Add("x", 1);
    try
    {
        list.Add("x", 2);
        FAIL() << "duplicate accepted";
    }
    catch (const AlreadyExistsException& e)
    {
        EXPECT_EQ(e.GetValue(), "x");
    }
    EXPECT_EQ(*list.GetAddress("x"), 1);
    EXPECT_EQ(list.Count(), 3u);

    bool resolved = true;
    EXPECT_EQ(list.Lookup("nothing", resolved), nullptr);
    EXPECT_FALSE(resolved);
    list.Add("r", 4, false, true);
    EXPECT_EQ(*list.Lookup("r", resolved), 4);
    EXPECT_TRUE(resolved);
    EXPECT_FALSE(list.IsConstant("nothing"));
    EXPECT_FALSE(list.IsResolved("nothing"));

    // Defaults on a list that holds "E" already add nothing; one that holds
    // only "PI" gets "E" and then refuses "PI".
    EXPECT_THROW(list.AddDefaultValues(), AlreadyExistsException);
    EXPECT_EQ(list.Count(), 4u);
    ValueList other;
    other.Add("PI", 3);
    try
    {
        other.AddDefaultValues();
        FAIL();
    }
    catch (const AlreadyExistsException& e)
    {
        EXPECT_EQ(e.GetValue(), "PI");
    }
    EXPECT_EQ(other.Count(), 2u);

    // An index beyond the list leaves the outputs alone.
    name = "kept";
    value = 9;
    list.GetItem(list.Count(), &name, &value);
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(value, 9);

    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(ValueList, OutsideStorageAndReset)
{
    double outside = 123;
    ValueList list;
    try
    {
        list.AddAddress("p", nullptr, 1);
        FAIL();
    }
    catch (const NullPointerException& e)
    {
        EXPECT_EQ(e.GetValue(), "ValueList::AddAddress");
    }
    EXPECT_THROW(ValueListItem("q", nullptr, false, 1, false), NullPointerException);

    list.AddAddress("p", &outside, 5);
    EXPECT_EQ(outside, 5); // the value is written at once
    EXPECT_EQ(list.GetAddress("p"), &outside);
    outside = 6; // a change made outside is what the list sees
    double value = 0;
    list.GetItem(0, nullptr, &value);
    EXPECT_EQ(value, 6);
    // A duplicate is refused before the address is tested.
    EXPECT_THROW(list.AddAddress("p", nullptr, 1), AlreadyExistsException);

    list.Add("v", 2);
    ExprEval::Expression e;
    e.SetValueList(&list);
    e.Parse("p = 10; v = 20");
    e.Evaluate();
    EXPECT_EQ(outside, 10);
    EXPECT_EQ(*list.GetAddress("v"), 20);
    list.Reset();
    EXPECT_EQ(outside, 5);
    EXPECT_EQ(*list.GetAddress("v"), 2);
}

// A resolver that knows only the names in its map.
struct Known
{
    std::map<std::string, double> names;
    int calls = 0;
};

bool Resolve(void* data, const std::string& name, double* value)
{
    auto* known = static_cast<Known*>(data);
    ++known->calls;
    auto it = known->names.find(name);
    if (it == known->names.end())
        return false;
    *value = it->second;
    return true;
}

TEST(ValueList, ResolverSuppliesAndRefreshesNames)
{
    Known known;
    known.names["_p"] = 7;
    Harness h;
    h.values.SetResolver(&known, &Resolve);
    EXPECT_EQ(h.values.GetResolverData(), &known);

    Outcome o = h.Run("_p * 2");
    ASSERT_TRUE(o.ok) << o;
    EXPECT_EQ(o.value, 14);
    EXPECT_TRUE(h.values.IsResolved("_p"));

    // A later parse asks again and takes the new answer.
    known.names["_p"] = 8;
    EXPECT_EQ(h.Run("_p + 0").value, 8);
    // An answer of "unknown" then fails that parse.
    known.names.erase("_p");
    o = h.Run("1 + _p");
    EXPECT_EQ(o.type, Exception::Type_NotFound);
    EXPECT_EQ(o.name, "_p");
    EXPECT_EQ(o.start, 4);

    // A name the resolver does not know is an ordinary variable of value 0.
    EXPECT_EQ(h.Run("other + 1").value, 1);
    EXPECT_FALSE(h.values.IsResolved("other"));

    // Assignment targets and reference arguments do not ask the resolver.
    known.calls = 0;
    ASSERT_TRUE(h.Run("t = 1; rand(&seed)").ok);
    EXPECT_EQ(known.calls, 0);

    h.values.SetResolver(nullptr, nullptr);
    EXPECT_EQ(h.values.GetResolver(), nullptr);
}

// ---------------------------------------------------------------------------
// Function list

// A test function with the given limits: returns 1000 per value argument,
// 100 per reference argument, plus the sum of the value arguments.
class TestNode : public FunctionNode
{
public:
    using FunctionNode::FunctionNode;
    double DoEvaluate() override
    {
        double sum = 0;
        for (std::size_t i = 0; i < valueArgs_.size(); ++i)
            sum += EvaluateArg(i);
        return static_cast<double>(valueArgs_.size()) * 1000 + static_cast<double>(refArgs_.size()) * 100 + sum;
    }
};

class TestFactory : public FunctionFactory
{
public:
    TestFactory(std::string name, int minV, int maxV, int minR, int maxR)
        : name_(std::move(name)), minV_(minV), maxV_(maxV), minR_(minR), maxR_(maxR)
    {
    }
    std::string GetName() const override { return name_; }
    FunctionNode* DoCreate(Expression* expression) override
    {
        auto* node = new TestNode(expression);
        node->SetArgumentCount(minV_, maxV_, minR_, maxR_);
        return node;
    }

private:
    std::string name_;
    int minV_, maxV_, minR_, maxR_;
};

TEST(FunctionList, AddRefusesNullAndDuplicates)
{
    FunctionList list;
    try
    {
        list.Add(nullptr);
        FAIL();
    }
    catch (const NullPointerException& e)
    {
        EXPECT_EQ(e.GetValue(), "FunctionList::Add");
    }
    list.Add(new TestFactory("sin", 1, 1, 0, 0));
    TestFactory duplicate("sin", 1, 1, 0, 0);
    try
    {
        list.Add(&duplicate); // refused: stays with the caller
        FAIL();
    }
    catch (const AlreadyExistsException& e)
    {
        EXPECT_EQ(e.GetValue(), "sin");
    }
    list.Add(new TestFactory("Sin", 1, 1, 0, 0)); // names are case-sensitive
    EXPECT_EQ(list.Count(), 2u);

    Expression e;
    EXPECT_EQ(list.Create("cos", &e), nullptr);
    try
    {
        list.Create("cos", nullptr);
        FAIL();
    }
    catch (const NullPointerException& ex)
    {
        EXPECT_EQ(ex.GetValue(), "FunctionList::Create");
    }
    auto node = list.Create("Sin", &e);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetName(), "Sin");

    // Defaults are appended after, and later additions are tested against them.
    FunctionList defaults;
    defaults.AddDefaultFunctions();
    TestFactory sin2("sin", 1, 1, 0, 0);
    EXPECT_THROW(defaults.Add(&sin2), AlreadyExistsException);
    EXPECT_THROW(TestNode(nullptr), NullPointerException);
}

TEST(FunctionList, ArgumentSplittingAndCounts)
{
    Harness h;
    h.functions.Add(new TestFactory("f", 1, 1, 0, 0));
    h.functions.Add(new TestFactory("g", 1, -1, 0, -1));
    h.functions.Add(new TestFactory("h", 0, 0, 0, 0));

    EXPECT_EQ(h.Run("f(5)").value, 1005);
    EXPECT_EQ(h.Run("f()").type, Exception::Type_InvalidArgumentCount);
    EXPECT_EQ(h.Run("f(1, 2)").name, "f");
    EXPECT_EQ(h.Run("f((1, 2))").type, Exception::Type_Syntax);
    EXPECT_EQ(h.Run("h()").value, 0);
    EXPECT_EQ(h.Run("h( )").value, 0);

    // g(a, &r, b): values a and b, reference r; r is created with value 0.
    EXPECT_EQ(h.Run("g(1, &r, 2)").value, 2103);
    EXPECT_EQ(h.Var("r"), 0);
    EXPECT_EQ(h.Run("g(1, 2, 3, 4, 5, 6, 7, &a, &b)").value, 7228);
    EXPECT_EQ(h.Run("g(f(1), (2 + 3) * 2, max(1, 2))").value, 3000 + 1001 + 10 + 2);
    EXPECT_EQ(h.Run("g(&r)").type, Exception::Type_InvalidArgumentCount);
    EXPECT_EQ(h.Run("g(1, & r)").value, 1101); // blanks between "&" and the name are fine
    EXPECT_EQ(h.Run("g(1, &r r)").type, Exception::Type_Syntax);

    // A reference needs a value list.
    Expression bare;
    FunctionList functions;
    functions.Add(new TestFactory("g", 0, -1, 0, -1));
    bare.SetFunctionList(&functions);
    try
    {
        bare.Parse("g(&r)");
        FAIL();
    }
    catch (const NoValueListException& e)
    {
        EXPECT_EQ(e.GetStart(), 3);
    }
}

// ---------------------------------------------------------------------------
// Expression

TEST(Expression, StatesAndMissingLists)
{
    Expression e;
    EXPECT_THROW(e.Evaluate(), EmptyExpressionException);
    e.Parse("1 + 2 * 3"); // numbers and operators need neither list
    EXPECT_EQ(e.Evaluate(), 7);
    EXPECT_EQ(e.Evaluate(), 7);
    EXPECT_THROW(e.Parse("x + 1"), NoValueListException);
    EXPECT_THROW(e.Evaluate(), EmptyExpressionException); // a failed parse leaves it empty
    EXPECT_THROW(e.Parse("sin(1)"), NoFunctionListException);
    e.Parse("2");
    e.Clear();
    EXPECT_THROW(e.Evaluate(), EmptyExpressionException);

    try
    {
        Parser p(nullptr);
        FAIL();
    }
    catch (const NullPointerException& ex)
    {
        EXPECT_EQ(ex.GetValue(), "Parser::Parser");
    }

    // An evaluation that failed can be repeated on the same tree.
    Harness h;
    h.expression.Parse("10 / d");
    EXPECT_THROW(h.expression.Evaluate(), DivideByZeroException);
    *h.values.GetAddress("d") = 4;
    EXPECT_EQ(h.expression.Evaluate(), 2.5);
}

class StopAlways : public Expression
{
public:
    bool DoTestAbort() override
    {
        ++asked;
        return true;
    }
    int asked = 0;
};

TEST(Expression, AbortLimit)
{
    // With the default count the hook is asked at the counted node
    // evaluation after the first 200000.
    StopAlways e;
    e.Parse("1"); // one node evaluation per Evaluate
    for (int i = 0; i < 200000; ++i)
        ASSERT_EQ(e.Evaluate(), 1) << i;
    EXPECT_EQ(e.asked, 0);
    EXPECT_THROW(e.Evaluate(), AbortException);
    EXPECT_EQ(e.asked, 1);
    // The tree stays; the count runs on: the next 200000 pass again.
    EXPECT_EQ(e.Evaluate(), 1);

    // The count runs on across evaluations.
    StopAlways small;
    small.SetTestAbortCount(5);
    small.Parse("1 + 2"); // 3 node evaluations
    EXPECT_EQ(small.Evaluate(), 3);
    EXPECT_THROW(small.Evaluate(), AbortException);

    // Count 0: every node evaluation asks.
    StopAlways each;
    each.SetTestAbortCount(0);
    each.Parse("1");
    EXPECT_THROW(each.Evaluate(), AbortException);
    EXPECT_THROW(each.Evaluate(), AbortException);
    EXPECT_EQ(each.asked, 2);

    // The forced form asks at once.
    StopAlways forced;
    EXPECT_THROW(forced.TestAbort(true), AbortException);
    Expression never;
    EXPECT_NO_THROW(never.TestAbort(true));
}

class Stopping : public Expression
{
public:
    Stopping()
    {
        functions.AddDefaultFunctions();
        SetFunctionList(&functions);
    }
    ~Stopping() override { Clear(); }
    bool DoTestAbort() override { return true; }
    FunctionList functions;
};

TEST(Expression, AbortStopsOneLongEvaluation)
{
    // max() with n arguments is n + 1 node evaluations.
    auto maxOf = [](int n) {
        std::string text = "max(0";
        for (int i = 1; i < n; ++i)
            text += ",1";
        return text + ")";
    };
    Stopping within;
    within.Parse(maxOf(199999));
    EXPECT_EQ(within.Evaluate(), 1);

    Stopping beyond;
    beyond.Parse(maxOf(200000));
    EXPECT_THROW(beyond.Evaluate(), AbortException);
}

} // namespace

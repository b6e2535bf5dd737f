// The Program functions: through a fake interpreter and through the adapter
// over the interpreter's program state.

#include <cmath>
#include <map>
#include <memory>

#include "ScriptTestSupport.h"
#include "interp/InterpState.h"
#include "interp/NamedParams.h"
#include "script/ScriptAccess.h"

using Interpreter::ScriptCls;
using namespace ScriptTest;

namespace {

// Records what the script asks of the interpreter.
class FakeAccess : public Interpreter::ScriptProgramAccess {
public:
    double GetParam(int n) override
    {
        // Noted before the lookup, so the list holds each request that got past the range check,
        // even for a number with no value.
        gets.push_back(n);
        // The count comes first because operator[] would insert a missing key, and a test relies
        // on the size of this map.
        return numbered.count(n) != 0 ? numbered[n] : 0.0;
    }
    void SetParam(int n, double value) override { numbered[n] = value; }
    // An unknown name gives -1, which cannot be mistaken for the 0 that a script reads when it has
    // no access.
    double GetNamedParam(const char* name) override { return named.count(name) != 0 ? named[name] : -1.0; }
    void SetNamedParam(const char* name, double value) override { named[name] = value; }

    std::map<int, double> numbered;
    std::map<std::string, double> named;
    std::vector<int> gets;
};

class ScriptProgram : public ::testing::Test {
protected:
    void SetUp() override { script->SetProgramAccess(&fake); }

    // Declared before the script and so destroyed after it: the access outlives the context that
    // uses it.
    FakeAccess fake;
    std::unique_ptr<ScriptCls> script{MakeFull()};
};

TEST_F(ScriptProgram, SetParamIsSeenByALaterBlock)
{
    // The value is kept by the fake interpreter, not by the script, which is how a separate block
    // can read it back.
    ASSERT_TRUE(RunLines(*script, {"Program.SetParam(10, 5);"}));
    EXPECT_EQ(fake.numbered[10], 5);
    ASSERT_TRUE(RunLines(*script, {"GCode.Add('#10=' + Utils.NumToStr(Program.GetParam(10)));"}));
    EXPECT_EQ(TakeAll(*script), (std::vector<std::string>{"#10=5.000000"}));
}

TEST_F(ScriptProgram, ParameterNumbersOutsideTheTableAreIgnored)
{
    // Both ends of the valid range, 0 and 5000, hold values other than 0, so a 0 below means that
    // the call was refused.
    fake.numbered[0] = 7;
    fake.numbered[5000] = 8;
    struct Case {
        const char* expression;
        double expected;
    };
    // A fraction is cut towards zero, so 0.9 reads parameter 0 and gives 7. An explicit NaN is
    // refused and gives 0, unlike a missing argument, which reads parameter 0.
    const Case cases[] = {
        {"Program.GetParam(5001)", 0}, {"Program.GetParam(-1)", 0},    {"Program.GetParam(NaN)", 0},
        {"Program.GetParam(1e12)", 0}, {"Program.GetParam(5000)", 8}, {"Program.GetParam(0.9)", 7},
        {"Program.GetParam()", 7},     // a missing integer reads 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvalNumber(*script, c.expression), c.expected) << c.expression;
    // Of the seven calls only those for 5000, 0.9 and the missing argument reach the interpreter;
    // the others are answered without asking it.
    EXPECT_EQ(fake.gets, (std::vector<int>{5000, 0, 0}));

    ASSERT_TRUE(RunLines(*script, {"Program.SetParam(5001, 1); Program.SetParam(-1, 1);",
                                   "Program.SetParam(Infinity, 1); Program.SetParam(5000, 2);"}));
    // Still only the entries 0 and 5000: the writes to 5001, -1 and Infinity added nothing.
    EXPECT_EQ(fake.numbered.size(), 2u);
    EXPECT_EQ(fake.numbered[5000], 2);
}

TEST_F(ScriptProgram, FunctionsActOnlyOnTheirContext)
{
    // Parameter 10 holds 4, so each 0 below shows that the fake was not reached.
    fake.numbered[10] = 4;
    EXPECT_EQ(EvalNumber(*script, "GetParam(10)"), 0);  // not called on a group name
    // The function finds its context through the "parent" of the object it is called on. A plain
    // number there must be rejected, not used as a pointer.
    EXPECT_EQ(EvalNumber(*script, "({ parent: 1, f: Program.GetParam }).f(10)"), 0);
    EXPECT_EQ(EvalNumber(*script, "Program.GetParam(10)"), 4);
    // A script that overwrites "parent" cuts itself off, nothing worse.
    EXPECT_EQ(EvalNumber(*script, "parent = 12; Program.GetParam(10)"), 0);
    // A reset (every program run starts with one) keeps the interpreter's access.
    script->Reset();
    // The fresh heap has its own "parent" again, which undoes the overwriting above.
    EXPECT_EQ(EvalNumber(*script, "Program.GetParam(10)"), 4);

    script->SetProgramAccess(nullptr);
    EXPECT_EQ(EvalNumber(*script, "Program.GetParam(10)"), 0);
}

// The adapter over a program state, as the interpreter installs it.
class ScriptStateProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state must exist before the adapter, which is built over it. Units 0 stands for
        // millimetres in these tests and 1 for inches.
        state = std::make_unique<Interpreter::ProgramStateCls>();
        state->modal.units = 0;
        access = std::make_unique<Interpreter::ScriptStateAccess>(*state);
        script->SetProgramAccess(access.get());
    }
    void TearDown() override
    {
        // The lookups are static and shared by all parameter lists, so a test that replaces them
        // must not leave its own behind.
        Interpreter::ParamListCls::lookupGet = savedGet;
        Interpreter::ParamListCls::lookupSet = savedSet;
    }

    // Destruction runs in reverse order: the script goes first, then the adapter, then the state
    // beneath it.
    std::unique_ptr<Interpreter::ProgramStateCls> state;
    std::unique_ptr<Interpreter::ScriptStateAccess> access;
    std::unique_ptr<ScriptCls> script{MakeFull()};
    // Saved while the fixture is constructed, before a test body can replace the lookups.
    Interpreter::ParamListCls::LookupGetFn savedGet = Interpreter::ParamListCls::lookupGet;
    Interpreter::ParamListCls::LookupSetFn savedSet = Interpreter::ParamListCls::lookupSet;
};

TEST_F(ScriptStateProgram, NumberedParameters)
{
    ASSERT_TRUE(RunLines(*script, {"Program.SetParam(10, 5); Program.SetParam(5000, 6);"}));
    EXPECT_EQ(state->numbered[10], 5);
    EXPECT_EQ(state->numbered[5000], 6);
    // Written straight into the state, past the script, to show that the adapter reads the live
    // table and no copy.
    state->numbered[11] = 2.5;
    EXPECT_EQ(EvalNumber(*script, "Program.GetParam(11)"), 2.5);
}

TEST_F(ScriptStateProgram, NamedParametersFollowUnitClassesInInchMode)
{
    state->globalParams.SetNamedParam("_len", 0, Interpreter::kUnitLength, 25.4);
    state->globalParams.SetNamedParam("_ang", 0, Interpreter::kUnitAngle, 90);
    state->globalParams.SetNamedParam("_spu", 0, Interpreter::kUnitStepsPerLength, 200);
    state->globalParams.SetNamedParam("_css", 0, Interpreter::kUnitSurfaceSpeed, 100);
    struct Case {
        const char* name;
        double mm;
        double inch;
    };
    // Only the length class is converted: 25.4 mm reads as 1 inch, while the angle, the steps per
    // length and the surface speed stay as stored. An unknown name with a leading underscore reads
    // 0.
    const Case cases[] = {{"_len", 25.4, 1}, {"_ang", 90, 90}, {"_spu", 200, 200}, {"_css", 100, 100},
                          {"_unknown", 0, 0}};
    for (int units = 0; units <= 1; ++units) {
        state->modal.units = units;
        for (const Case& c : cases) {
            const std::string expr = std::string("Program.GetNamedParam('") + c.name + "')";
            EXPECT_NEAR(EvalNumber(*script, expr.c_str()), units == 1 ? c.inch : c.mm, 1e-12)
                << c.name << " units " << units;
        }
    }
    // Setting converts nothing, in either unit mode.
    ASSERT_TRUE(RunLines(*script, {"Program.SetNamedParam('_len', 2);"}));
    // The loop left inch mode on, so a set that converted would have stored 50.8 instead of 2.
    EXPECT_EQ(state->globalParams.FindNamedParam("_len")->value, 2);
}

TEST_F(ScriptStateProgram, SystemParametersAreReadLiveAndWrittenThrough)
{
    // Static because the lambda below captures nothing and could not reach a local list. It is
    // cleared since it would keep its entries if the test were repeated in one process.
    static std::vector<std::pair<int, double>> writes;
    writes.clear();
    Interpreter::ParamListCls::lookupGet = [](Interpreter::InterpCls*, int id) {
        return id == 1 ? 50.8 : id == 54 ? 3.0 : 0.0;  // _x, _current_tool
    };
    Interpreter::ParamListCls::lookupSet = [](Interpreter::InterpCls*, int id, double value) {
        writes.emplace_back(id, value);
        return 0;
    };
    // The lookups never dereference the owner; any non-null owner enables them.
    alignas(8) static char ownerStandIn[16];
    state->globalParams.SetOwner(reinterpret_cast<Interpreter::InterpCls*>(ownerStandIn));
    Interpreter::RegisterNamedParams(state->globalParams);

    for (int units = 0; units <= 1; ++units) {
        state->modal.units = units;
        // The position is a length, so 50.8 mm reads as 2 inches. The tool number has no unit and
        // stays 3 in both modes.
        EXPECT_NEAR(EvalNumber(*script, "Program.GetNamedParam('_x')"), units == 1 ? 2.0 : 50.8, 1e-12);
        EXPECT_EQ(EvalNumber(*script, "Program.GetNamedParam('_current_tool')"), 3);
    }
    ASSERT_TRUE(RunLines(*script, {"Program.SetNamedParam('_selected_tool', 4);"}));
    // The size is asserted first because reading writes[0] from an empty list is undefined. The
    // one entry shows that the set went out through lookupSet, under id 53.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], std::make_pair(53, 4.0));
}

TEST_F(ScriptStateProgram, LocalNamesLiveInTheCurrentFrame)
{
    // Without a leading underscore the name is local, and a local that was never set reads NaN,
    // unlike the 0 of an unknown global.
    EXPECT_TRUE(std::isnan(EvalNumber(*script, "Program.GetNamedParam('depth')")));
    ASSERT_TRUE(RunLines(*script, {"Program.SetNamedParam('depth', 2.5);"}));
    EXPECT_EQ(state->frames[0].localParams.GetNamedParam("depth"), 2.5);
    EXPECT_TRUE(std::isnan(state->globalParams.GetNamedParam("depth")));
    EXPECT_EQ(EvalNumber(*script, "Program.GetNamedParam('DEPTH')"), 2.5);  // names ignore case

    // In a subroutine frame the caller's locals are out of sight.
    state->frameIndex = 1;
    EXPECT_TRUE(std::isnan(EvalNumber(*script, "Program.GetNamedParam('depth')")));
    ASSERT_TRUE(RunLines(*script, {"Program.SetNamedParam('depth', 7);"}));
    // The same name now has a value in each frame: 7 in the subroutine and the untouched 2.5 in
    // its caller.
    EXPECT_EQ(state->frames[1].localParams.GetNamedParam("depth"), 7);
    EXPECT_EQ(state->frames[0].localParams.GetNamedParam("depth"), 2.5);

    // An empty name (or one that is no text) names nothing.
    ASSERT_TRUE(RunLines(*script, {"Program.SetNamedParam('', 1); Program.SetNamedParam(5, 1);"}));
    // The count covers only "depth", set above in this frame, so neither call added an entry.
    EXPECT_EQ(state->frames[1].localParams.Count(), 1);
    EXPECT_TRUE(std::isnan(EvalNumber(*script, "Program.GetNamedParam()")));
}

}  // namespace

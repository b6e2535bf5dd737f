// Script blocks through the script service, with a fake service: what the
// interpreter hands a block, how it runs the generated lines, the stop and
// the lock it lets go of while a block runs, and an interpreter without a
// service (a block fails as a context that is not valid, nothing else is
// reported).

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FlowTestSupport.h"
#include "core/Report.h"
#include "interp/ScriptBlocks.h"

using namespace Interpreter;

namespace
{

// What the fake contexts saw, shared by all contexts of one service.
struct Seen
{
    std::vector<std::string> blockLines;  // as appended
    int runs = 0;
    int resets = 0;
    int contexts = 0;
};

class FakeContext : public ScriptBlockContext
{
public:
    FakeContext(Seen& s, std::vector<std::string> generated, bool stopAsked)
        : seen(s), lines(std::move(generated)), askStop(stopAsked)
    {
    }
    void Reset() override
    {
        ++seen.resets;
        output.clear();
    }
    void AppendBlockLine(int length, const char* text) override { seen.blockLines.emplace_back(text, length); }
    void ClearBlock() override {}
    bool RunBlock(ScriptStopFn stop, void* stopUser, ScriptHoldFn hold, void* holdUser) override
    {
        ++seen.runs;
        hold(holdUser, true);
        stopped = askStop && stop(stopUser);
        hold(holdUser, false);
        if (stopped)
            return false;
        output = lines;
        return true;
    }
    bool WasStopped() const override { return stopped; }
    const char* GetError() const override { return "fake"; }
    bool HasOutputLine() const override { return !output.empty(); }
    int TakeOutputLine(char* buffer, int size) override
    {
        if (output.empty())
            return -1;
        const std::string line = output.front();
        output.erase(output.begin());
        std::snprintf(buffer, (size_t)size, "%s", line.c_str());
        return (int)line.size();
    }
    void ClearOutput() override { output.clear(); }

private:
    Seen& seen;
    std::vector<std::string> lines;
    std::vector<std::string> output;
    bool askStop;
    bool stopped = false;
};

struct FakeService : ScriptService
{
    Seen seen;
    std::vector<std::string> generated;
    bool askStop = false;
    int kinematicsCalls = 0;
    bool lastScriptKinematics = false;

    FakeService() : saved(GetScriptService()) { SetScriptService(this); }
    ~FakeService() override { SetScriptService(saved); }

    std::unique_ptr<ScriptBlockContext> CreateContext(InterpCls&) override
    {
        ++seen.contexts;
        return std::make_unique<FakeContext>(seen, generated, askStop);
    }
    int KinematicsForward(bool scriptKinematics, Position9& a, Position9& b) override
    {
        ++kinematicsCalls;
        lastScriptKinematics = scriptKinematics;
        b = a;
        b.x += 1;
        return 0;
    }
    int KinematicsInverse(bool scriptKinematics, Position9& a, Position9& b) override
    {
        ++kinematicsCalls;
        lastScriptKinematics = scriptKinematics;
        b = a;
        return 0;
    }

    ScriptService* saved;
};

struct NoScriptService
{
    NoScriptService() : saved(GetScriptService()) { SetScriptService(nullptr); }
    ~NoScriptService() { SetScriptService(saved); }
    ScriptService* saved;
};

class ScriptBlocks : public RunTestBase
{
};

} // namespace

TEST_F(ScriptBlocks, TheBlockReachesTheContextAndItsLinesRunBeforeTheNextLine)
{
    FakeService service;
    service.generated = {"#31=[#21*2]", "G0 X5"};
    FlowRun run;
    run.Prepare("#21=1\n!{\nfirst\nsecond\n!}\n#21=2\nM2\n");
    std::vector<std::string> waits;
    run.interp->SetOperatorWaitCallback(
        &waits, [](void* user, bool waiting) { static_cast<std::vector<std::string>*>(user)->push_back(waiting ? "release" : "take"); });
    ASSERT_EQ(-1, run.Run()) << run.Error();
    EXPECT_EQ(service.seen.contexts, 1);
    EXPECT_EQ(service.seen.runs, 1);
    EXPECT_EQ(service.seen.blockLines, (std::vector<std::string>{"first", "second"}));
    // The run's lock was let go of while the block ran, and taken back.
    EXPECT_EQ(waits, (std::vector<std::string>{"release", "take"}));
    EXPECT_EQ(2.0, run.Num(31));  // ran while #21 was still 1
    EXPECT_EQ(2.0, run.Num(21));
    ASSERT_EQ(1, run.Count(MotionCmd::MoveTraverse));

    // The next set-up starts the same context afresh.
    const int resets = service.seen.resets;
    run.Prepare("M2\n");
    EXPECT_EQ(service.seen.resets, resets + 1);
    EXPECT_EQ(service.seen.contexts, 1);
}

// Blank lines inside a block (empty or only spaces) reach the script as
// empty lines, so its line numbers are those of the block as written; blank
// lines outside a block are no script lines.
TEST_F(ScriptBlocks, BlankLinesOfABlockKeepTheirPlace)
{
    FakeService service;
    FlowRun run;
    run.Prepare("\n!{ var a = 1;\n\nfirst\n   \nsecond\n\n!}\n\n#21=2\n!{\n\nthird\n!}\nM2\n");
    ASSERT_EQ(-1, run.Run()) << run.Error();
    EXPECT_EQ(service.seen.runs, 2);
    EXPECT_EQ(service.seen.blockLines,
              (std::vector<std::string>{"var a = 1;", "", "first", "", "second", "", "", "third"}));
    EXPECT_EQ(2.0, run.Num(21));
}

TEST_F(ScriptBlocks, AStoppedBlockEndsTheRunWithTheStop)
{
    FakeService service;
    service.askStop = true;
    service.generated = {"G0 X5"};
    Report::ClearLog();
    FlowRun run;
    run.Prepare("G0 X1\n!x\nG0 X2\nM2\n");
    run.interp->SetOperatorWaitCallback(nullptr, nullptr, [](void*) { return true; });
    EXPECT_EQ(2, run.Run());
    EXPECT_TRUE(Report::LogContains("Script stopped"));
    EXPECT_EQ(1, run.Count(MotionCmd::MoveTraverse));  // the move before it only
}

TEST_F(ScriptBlocks, WithoutAServiceABlockFailsAndNothingElseIsReported)
{
    NoScriptService none;
    struct Case
    {
        const char* name;
        int kind;          // run options: 0 machine, 3 preview (scripts off)
        int result;
        const char* error;
    };
    const Case cases[] = {
        {"scripts on", 0, 1, "Script error: Context not valid"},
        {"scripts off", 3, -1, ""},
    };
    for (const Case& c : cases)
    {
        Report::ClearLog();
        FlowRun run;
        EXPECT_EQ(c.result, run.Run("#1=1\n!Program.SetParam(1, 5)\n#2=2\nM2\n", c.kind)) << c.name;
        EXPECT_EQ(c.error, run.Error()) << c.name;
        EXPECT_EQ(1.0, run.Num(1)) << c.name;
        EXPECT_EQ(c.result == -1 ? 2.0 : 0.0, run.Num(2)) << c.name;
        EXPECT_TRUE(run.interp->script == nullptr) << c.name;
        EXPECT_TRUE(Report::LogLines().empty()) << c.name;
    }
    Position9 a = Position9::FromValues(1, 2, 3, 0, 0, 0, 0, 0, 0);
    Position9 b;
    EXPECT_EQ(1, gInterpreter.CallScriptForward(a, b));
    EXPECT_EQ(1, gInterpreter.CallScriptInverse(a, b));
}

TEST_F(ScriptBlocks, KinematicsGoesToTheServiceWithTheRunOption)
{
    FakeService service;
    InterpCls interp;
    interp.tables.scriptKinematics = true;
    Position9 a = Position9::FromValues(1, 2, 3, 0, 0, 0, 0, 0, 0);
    Position9 b;
    EXPECT_EQ(0, interp.CallScriptForward(a, b));
    EXPECT_TRUE(service.lastScriptKinematics);
    EXPECT_EQ(2.0, b.x);
    interp.tables.scriptKinematics = false;
    EXPECT_EQ(0, interp.CallScriptInverse(b, a));
    EXPECT_FALSE(service.lastScriptKinematics);
    EXPECT_EQ(2, service.kinematicsCalls);
}

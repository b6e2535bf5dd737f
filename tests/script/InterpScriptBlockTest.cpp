// Script blocks in G-code programs: a script that calls back into the
// interpreter, generated G-code lines that run before the next program line,
// refusals inside generated lines, script errors and scripts switched off.

#include <atomic>
#include <chrono>
#include <thread>

#include "interp/FlowTestSupport.h"
#include "script/ScriptService.h"
#include "core/Report.h"

using namespace Interpreter;

namespace
{
class InterpScriptBlockTest : public RunTestBase
{
};

// The run's script context as the script folder made it.
ScriptCls& ContextOf(FlowRun& run)
{
    ScriptBlockContext* context = run.interp->GetScript();
    EXPECT_NE(context, nullptr);
    return static_cast<InterpScriptContext&>(*context).Script();
}
} // namespace

TEST_F(InterpScriptBlockTest, TheServiceIsInstalledWhenTheLibraryLoads)
{
    EXPECT_EQ(GetScriptService(), &ScriptBlockService());
}

TEST_F(InterpScriptBlockTest, ScriptSetsParametersTheProgramReads)
{
    FlowRun run;
    ASSERT_EQ(-1, run.Run("#10=1\n!Program.SetParam(10, Program.GetParam(10) + 41)\n#11=[#10+1]\n"
                          "!Program.SetNamedParam('_from_script', 7)\n#12=#<_from_script>\nM2\n"))
        << run.Error();
    EXPECT_EQ(42.0, run.Num(10));
    EXPECT_EQ(43.0, run.Num(11));
    EXPECT_EQ(7.0, run.Num(12));
}

TEST_F(InterpScriptBlockTest, GeneratedLinesRunBeforeTheNextProgramLine)
{
    FlowRun run;
    ASSERT_EQ(-1, run.Run("#21=1\n!{\nfor (var i = 1; i <= 3; i++)\n  GCode.Add('#[30+' + i + ']=[#21*' + i + ']');\n"
                          "GCode.Add('G0 X5');\n!}\n#21=2\nM2\n"))
        << run.Error();
    EXPECT_EQ(1.0, run.Num(31));   // ran while #21 was still 1
    EXPECT_EQ(2.0, run.Num(32));
    EXPECT_EQ(3.0, run.Num(33));
    EXPECT_EQ(2.0, run.Num(21));
    ASSERT_EQ(1, run.Count(MotionCmd::MoveTraverse));
    for (const MotionCmd::Data& r : run.collector.records)
        if (r.type == MotionCmd::MoveTraverse) {
            EXPECT_DOUBLE_EQ(5.0, r.move.position.x);
            EXPECT_EQ(6, r.lineIndex);   // the main program stands at its next line
        }
}

TEST_F(InterpScriptBlockTest, GeneratedLinesMayNotLeaveTheScript)
{
    struct Case
    {
        const char* generated;
        const char* message;
    };
    const Case cases[] = {
        {"O1 if [1]", "O-word inside script is not allowed"},
        {"O100 call", "O-word inside script is not allowed"},
        {"!var x = 1", "Script inside script is not allowed"},
        {"M98 P100", "Macro inside script is not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generated);
        FlowRun run;
        EXPECT_EQ(1, run.Run(std::string("!GCode.Add('") + c.generated + "')\nM2\n"));
        EXPECT_EQ(c.message, run.Error());
    }
}

TEST_F(InterpScriptBlockTest, ScriptErrorsFailTheLine)
{
    FlowRun run;
    EXPECT_EQ(1, run.Run("!{\nvar x = ;\n!}\nM2\n"));
    EXPECT_EQ(0u, run.Error().rfind("Script error: ", 0)) << run.Error();
    EXPECT_GT(run.Error().size(), std::string("Script error: ").size());

    // The line the message names counts the block's blank lines.
    FlowRun blank;
    EXPECT_EQ(1, blank.Run("!{\nvar x = 1;\n\n   \nvar y = ;\n!}\nM2\n"));
    EXPECT_NE(std::string::npos, blank.Error().find("(line 4)")) << blank.Error();

    FlowRun thrown;
    EXPECT_EQ(1, thrown.Run("!throw new Error('stop here')\nM2\n"));
    EXPECT_NE(std::string::npos, thrown.Error().find("stop here")) << thrown.Error();
}

TEST_F(InterpScriptBlockTest, ScriptsOffSkipTheBlock)
{
    FlowRun run;
    ASSERT_EQ(-1, run.Run("#1=0\n!{\nProgram.SetParam(1, 5);\nGCode.Add('#2=9');\n!}\n!Program.SetParam(3, 4)\nM2\n", 3))
        << run.Error();
    EXPECT_EQ(0.0, run.Num(1));
    EXPECT_EQ(0.0, run.Num(2));
    EXPECT_EQ(0.0, run.Num(3));
    EXPECT_FALSE(ContextOf(run).HasOutputLine());
    EXPECT_EQ(0, ContextOf(run).block.GetLineCount());
}

// Setup resets the script context: nothing a previous run left (its
// variables, a pending generated line) reaches the next run.
TEST_F(InterpScriptBlockTest, SetupResetsTheContext)
{
    FlowRun run;
    ASSERT_EQ(-1, run.Run("!var kept = 5; GCode.Add('#1=1')\nM2\n")) << run.Error();
    ContextOf(run).output.AppendLine(4, "#2=2");
    ContextOf(run).output.BuildIndex();
    ASSERT_EQ(-1, run.Run("!Program.SetParam(3, typeof kept === 'undefined' ? 1 : 2)\nM2\n")) << run.Error();
    EXPECT_EQ(1.0, run.Num(3));
    EXPECT_EQ(0.0, run.Num(2));
}

// A write the interpreter refuses while the script runs is recorded as an
// error; the run stops there instead of going on past it.
TEST_F(InterpScriptBlockTest, RefusedWriteStopsTheRun)
{
    FlowRun run;
    run.Prepare("!Program.SetNamedParam('_selected_tool', 301); GCode.Add('#2=1')\n#1=1\nM2\n");
    run.interp->ReadParameters(L"/nonexistent/Parameters.txt");   // registers the system names
    EXPECT_EQ(1, run.Run());
    EXPECT_FALSE(run.Error().empty());
    EXPECT_EQ(0.0, run.Num(1));
    EXPECT_EQ(0.0, run.Num(2));
}

// A script that never ends cannot be interrupted from inside: the run gives
// it up when its owner asks for a stop (the cancel question the engine
// installs) or when the run's thread is asked to exit (quitting, a new
// preview pass). The line ends with 2, the moves before it stand, nothing
// after it runs, and the log says so.
TEST_F(InterpScriptBlockTest, AScriptThatNeverEndsIsGivenUpOnAStop)
{
    struct Asked
    {
        std::atomic<int> count{0};
    };
    struct Runner : juce::Thread
    {
        Runner(FlowRun& r, bool byQuestion) : juce::Thread("run"), flow(r), question(byQuestion) {}
        void run() override
        {
            if (question)
                flow.interp->SetOperatorWaitCallback(&asked, nullptr, [](void* user) {
                    // Asked every few milliseconds while the script runs.
                    return ++static_cast<Asked*>(user)->count > 5;
                });
            result.store(flow.Run());
            finished.store(true);
        }
        FlowRun& flow;
        bool question;
        Asked asked;
        std::atomic<int> result{0};
        std::atomic<bool> finished{false};
    };
    for (const bool byQuestion : {true, false}) {
        SCOPED_TRACE(byQuestion ? "stop question" : "thread exit");
        Report::ClearLog();
        FlowRun run;
        run.Prepare("G21\nG0 X1\n!for(;;){}\nG0 X2\nM2\n");
        Runner runner(run, byQuestion);
        runner.startThread();
        if (!byQuestion) {
            // Early or late, the exit request gives the script up.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            runner.signalThreadShouldExit();
        }
        ASSERT_TRUE(runner.waitForThreadToExit(10000)) << "the run waits for the script";
        EXPECT_EQ(2, runner.result.load());
        EXPECT_TRUE(Report::LogContains("Script stopped"));
        EXPECT_TRUE(Report::LogContains("still runs"));
        EXPECT_EQ(1, run.Count(MotionCmd::MoveTraverse));
        EXPECT_TRUE(run.interp->script->WasStopped());
    }
}

// O-word subroutines and control flow: nested calls with arguments and
// return values, numbered programs, conditionals and loops with their faults,
// the frame limit and the subprogram names a call may use.

#include <cmath>
#include <filesystem>
#include <limits>

#include "FlowTestSupport.h"
#include "interp/GCodeTrace.h"

using namespace Interpreter;

namespace
{
class OWordFlowTest : public RunTestBase
{
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST_F(OWordFlowTest, NestedSubroutinesPassArgumentsAndRestoreTheCallers)
{
    FlowRun run;
    ASSERT_EQ(-1, run.Run(TestSupport::ReadAll(TestSupport::FixturePath("interp", "flow/nested_subs.ngc"))))
        << run.Error();
    EXPECT_EQ(5.0, run.Named("_in100_1"));
    EXPECT_EQ(6.0, run.Named("_in100_2"));
    EXPECT_EQ(10.0, run.Named("_in200_1"));
    EXPECT_EQ(6.0, run.Named("_in200_2"));       // not an argument: the caller's value
    EXPECT_EQ(11.0, run.Named("_after200"));     // endsub [#1+1] inside O200
    EXPECT_EQ(5.0, run.Named("_in100_1_after")); // O200's #1 did not leak back
    EXPECT_EQ(11.0, run.Named("_main_ret"));     // return [5+6]
    EXPECT_EQ(11.0, run.Named("_returnvalue"));
    EXPECT_EQ(11.0, run.Num(1));
    EXPECT_EQ(22.0, run.Num(2));
    EXPECT_EQ(0, run.interp->state.frameIndex);
}

TEST_F(OWordFlowTest, NumberedProgramsWithRepeatsArgumentsAndReturnLine)
{
    FlowRun run;
    ASSERT_EQ(-1, run.Run(TestSupport::ReadAll(TestSupport::FixturePath("interp", "flow/m98_program.ngc"))))
        << run.Error();
    EXPECT_EQ(3.0, run.Named("_after_m98"));
    EXPECT_EQ(1.0, run.Named("_g65_a"));
    EXPECT_EQ(5.0, run.Named("_g65_x"));
    // M99 P20 returns to N20: the line after the call is skipped.
    EXPECT_EQ(101.0, run.Named("_mark"));
}

struct FlowCase
{
    const char* name;
    const char* program;
    const char* param;
    double expected;
    const char* param2;
    double expected2;
};

TEST_F(OWordFlowTest, ConditionalsAndLoops)
{
    const FlowCase cases[] = {
        {"elseif branch only",
         "#1=0\nO1 if [0]\n#1=1\nO1 elseif [1]\n#1=2\nO1 else\n#1=3\nO1 endif\nM2\n", "#1", 2, nullptr, 0},
        {"else branch", "#1=0\nO1 if [0]\n#1=1\nO1 else\n#1=3\nO1 endif\nM2\n", "#1", 3, nullptr, 0},
        {"nested if", "#1=0\nO1 if [1]\nO2 if [0]\n#1=5\nO2 else\n#1=6\nO2 endif\nO1 endif\nM2\n", "#1", 6, nullptr, 0},
        {"repeat 3", "#1=0\nO1 repeat [3]\n#1=[#1+1]\nO1 endrepeat\nM2\n", "#1", 3, nullptr, 0},
        {"repeat 0 skips", "#1=0\nO1 repeat [0]\n#1=[#1+1]\nO1 endrepeat\n#2=7\nM2\n", "#1", 0, "#2", 7},
        {"repeat -2 skips", "#1=0\nO1 repeat [-2]\n#1=[#1+1]\nO1 endrepeat\nM2\n", "#1", 0, nullptr, 0},
        {"nested repeats", "#1=0\nO1 repeat [2]\nO2 repeat [3]\n#1=[#1+1]\nO2 endrepeat\nO1 endrepeat\nM2\n", "#1", 6,
         nullptr, 0},
        {"while", "#1=0\nO1 while [#1 LT 4]\n#1=[#1+1]\nO1 endwhile\nM2\n", "#1", 4, nullptr, 0},
        {"while false at once", "#1=0\nO1 while [0]\n#1=9\nO1 endwhile\nM2\n", "#1", 0, nullptr, 0},
        {"do while", "#1=0\nO1 do\n#1=[#1+1]\nO1 while [#1 LT 3]\nM2\n", "#1", 3, nullptr, 0},
        {"break in while", "#1=0\nO1 while [1]\n#1=[#1+1]\nO2 if [#1 EQ 3]\nO1 break\nO2 endif\nO1 endwhile\nM2\n",
         "#1", 3, nullptr, 0},
        {"break in do", "#1=0\nO1 do\n#1=[#1+1]\nO1 break\n#1=50\nO1 while [1]\nM2\n", "#1", 1, nullptr, 0},
        {"continue in while starts the next pass",
         "#1=0\n#2=0\nO1 while [#1 LT 5]\n#1=[#1+1]\nO2 if [#1 EQ 2]\nO1 continue\nO2 endif\n#2=[#2+1]\nO1 endwhile\n"
         "M2\n",
         "#1", 5, "#2", 4},
        {"continue in repeat starts the next pass",
         "#1=0\n#2=0\nO1 repeat [4]\n#1=[#1+1]\nO2 if [#1 EQ 2]\nO1 continue\nO2 endif\n#2=[#2+1]\nO1 endrepeat\n"
         "M2\n",
         "#1", 4, "#2", 3},
        {"continue in do reaches the test",
         "#1=0\n#2=0\nO1 do\n#1=[#1+1]\nO2 if [#1 EQ 2]\nO1 continue\nO2 endif\n#2=[#2+1]\nO1 while [#1 LT 4]\nM2\n",
         "#1", 4, "#2", 3},
        {"break in repeat", "#1=0\nO1 repeat [9]\n#1=[#1+1]\nO1 break\nO1 endrepeat\nM2\n", "#1", 1, nullptr, 0},
        {"sub in main passed over", "#1=0\nO100 sub\n#1=5\nO100 endsub\n#2=1\nM2\n", "#1", 0, "#2", 1},
        {"loop inside sub",
         "O100 sub\nO1 repeat [#1]\n#31=[#31+1]\nO1 endrepeat\nO100 endsub\n#31=0\nO100 call [4]\nM2\n", "#31", 4,
         nullptr, 0},
        {"return inside if closes the block",
         "O100 sub\nO1 if [1]\nO100 return [3]\nO1 endif\nO100 endsub\nO100 call\nO100 call\nO200 sub\nO200 endsub\n"
         "#5=#0\nM2\n",
         "#5", 3, nullptr, 0},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRun run;
        run.Prepare(c.program);
        run.interp->state.numbered[9] = kNaN;
        ASSERT_EQ(-1, run.Run()) << run.Error();
        auto read = [&](const char* p) { return run.Num(std::atoi(p + 1)); };
        EXPECT_EQ(c.expected, read(c.param));
        if (c.param2 != nullptr) {
            EXPECT_EQ(c.expected2, read(c.param2));
        }
        EXPECT_EQ(0, run.interp->oWordLevel);
        // No control block is left open.
        for (OWordCls* o = run.interp->state.oWords.First(); o != nullptr; o = o->next)
            EXPECT_EQ(-1, o->Level()) << o->name.Text();
    }
}

// A repeat count without a value skips the loop in the preview; the machine
// and the program check stop at the line instead of guessing.
TEST_F(OWordFlowTest, RepeatCountWithoutAValue)
{
    const std::string program = "#1=0\nO1 repeat [#9]\n#1=[#1+1]\nO1 endrepeat\nM2\n";
    for (int kind : {0, 1, 2, 3}) {
        SCOPED_TRACE(kind);
        FlowRun run;
        run.Prepare(program, kind);
        run.interp->state.numbered[9] = kNaN;
        if (kind == 3) {
            ASSERT_EQ(-1, run.Run()) << run.Error();
            EXPECT_EQ(0.0, run.Num(1));
        } else {
            EXPECT_EQ(1, run.Run());
            EXPECT_EQ("Invalid number 'NAN'", run.Error());
        }
    }
}

TEST_F(OWordFlowTest, LoopLimitOfTheCheckRunEndsAnEndlessLoop)
{
    FlowRun run;
    ASSERT_EQ(-1, run.Run("#1=0\nO1 while [1]\n#1=[#1+1]\nO1 endwhile\n#2=1\nM2\n", 2)) << run.Error();
    EXPECT_GE(run.Num(1), 10.0);
    EXPECT_LE(run.Num(1), 11.0);
    EXPECT_EQ(1.0, run.Num(2));
}

TEST_F(OWordFlowTest, RecursiveCallInsideItsOwnBlocksRunsToItsEnd)
{
    // Every level of a recursion has the same frame name, and so the same
    // control labels: each level still has blocks of its own.
    FlowRun small;
    ASSERT_EQ(-1, small.Run("#31=0\no1 sub\no2 if [#1]\n#31=[#31+1]\no1 call [0]\no2 endif\no1 endsub\n"
                            "o1 call [1]\nM2\n"))
        << small.Error();
    EXPECT_EQ(1.0, small.Num(31));
    EXPECT_EQ(0, small.interp->oWordLevel);

    // Each level loops twice and calls the level below inside the loop.
    ExpectTraceOfFixture("flow/recursive_blocks.ngc", "flow/recursive_blocks.trace");
}

TEST_F(OWordFlowTest, NestedLoopsEndTheRunAtTheRunWideCap)
{
    EXPECT_EQ(0, RunLoopCap(0));
    EXPECT_EQ(10000, RunLoopCap(10));
    EXPECT_EQ(20402, RunLoopCap(100));
    EXPECT_EQ(2000004000002LL, RunLoopCap(1000000));

    // The program check (limit 10): four nested endless loops end the run
    // with an error naming the line where the cap was reached.
    const std::filesystem::path fixture = TestSupport::FixturePath("interp", "flow/nested_loops.ngc");
    const std::string check =
        InterpCls::CheckGCode(1, {}, juce::String(fixture.string()), nullptr).toStdString();
    EXPECT_EQ("Loop limit reached: the loops of this run ran 10000 passes", ErrorMessage(check));
    EXPECT_NE(std::string::npos, check.find("Line (8):\n      o4 endwhile")) << check;

    // The preview at the default limit of 100.
    const std::string program = TestSupport::ReadAll(fixture);
    FlowRun preview;
    preview.Prepare(program, 3);
    preview.interp->tables.loopLimit = 100;
    EXPECT_EQ(1, preview.Run());
    EXPECT_EQ("Loop limit reached: the loops of this run ran 20402 passes", preview.Error());
    EXPECT_LE(preview.Num(31), 20402.0);

    struct Case
    {
        const char* what;
        const char* program;
        int kind;
        int limit;
        double passes;   // #31 at the end
    };
    const Case cases[] = {
        // Two nested loops run to the limit: 101 passes of 101 passes.
        {"two nested loops", "#31=0\nO1 while [1]\nO2 while [1]\n#31=[#31+1]\nO2 endwhile\nO1 endwhile\nM2\n", 3,
         100, 101 * 101},
        // Three nested loops of the check run stay below the cap's floor.
        {"three nested loops in the check",
         "#31=0\nO1 while [1]\nO2 while [1]\nO3 while [1]\n#31=[#31+1]\nO3 endwhile\nO2 endwhile\nO1 endwhile\nM2\n", 2,
         10, 11 * 11 * 11},
        // Without a limit nothing is counted.
        {"no limit",
         "#31=0\nO1 repeat [30]\nO2 repeat [30]\nO3 repeat [30]\n#31=[#31+1]\nO3 endrepeat\nO2 endrepeat\n"
         "O1 endrepeat\nM2\n",
         0, 0, 27000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRun run;
        run.Prepare(c.program, c.kind);
        run.interp->tables.loopLimit = c.limit;
        ASSERT_EQ(-1, run.Run()) << run.Error();
        EXPECT_EQ(c.passes, run.Num(31));
    }

    // Repeat loops and numbered programs repeated by M98 L count too.
    FlowRun mixed;
    mixed.Prepare("#31=0\nO1 while [1]\nO2 repeat [1000]\nM98 P100 L1000\nO2 endrepeat\nO1 endwhile\nM2\n"
                  "O100\n#31=[#31+1]\nM99\n",
                  3);
    mixed.interp->tables.loopLimit = 100;
    EXPECT_EQ(1, mixed.Run());
    EXPECT_EQ("Loop limit reached: the loops of this run ran 20402 passes", mixed.Error());
}

TEST_F(OWordFlowTest, ErrorsOfControlFlow)
{
    struct ErrorCase
    {
        const char* program;
        const char* message;
    };
    const ErrorCase cases[] = {
        {"O1 endif\nM2\n", "Unexpected O-word 'endif' without 'if' '#1'"},
        {"O1 else\nM2\n", "Unexpected O-word 'else' without 'if' '#1'"},
        {"O1 endwhile\nM2\n", "Unexpected O-word 'endwhile' without 'while' '#1'"},
        {"O1 endrepeat\nM2\n", "Unexpected O-word 'endrepeat' without 'repeat' '#1'"},
        {"O1 break\nM2\n", "Unexpected O-word 'break' without 'do' or 'while' '#1'"},
        {"O1 if [1]\nO1 continue\nO1 endif\nM2\n", "Unexpected O-word 'continue' without 'do' or 'while' '#1'"},
        {"O1 if [1]\nO1 repeat [2]\nM2\n", "Unexpected O-word 'repeat' '#1'"},
        {"O300 call\nM2\n", "O-word 'call' can not find 'sub' '300'"},
        {"O100 endsub\nM2\n", "Unexpected O-word 'endsub' without 'sub' '100'"},
        {"O100 return\nM2\n", "Unexpected O-word 'return' without 'sub' '100'"},
        {"M99\nM2\n", "Unexpected O-word 'return' without 'sub' 'MAIN'"},
        {"O1 if [1]\nO100 sub\nO100 endsub\nO1 endif\nM2\n", "O-word 'sub' should not be nested '100'"},
        {"O100 sub\nO200 sub\nO200 endsub\nO100 endsub\nM2\n", "O-word 'sub' should not be nested '200'"},
        {"O100 sub\nG0 X1\nM2\n", "Unexpected end of file"},
        // A false condition whose block is never closed would pass over the
        // rest of the program, the M2 included.
        {"O1 if [0]\nG0 X1\nO2 endif\nG0 X2\nM2\n", "Unexpected end of file"},
        {"#1=0\nO1 while [#1 LT 3]\n#1=[#1+1]\nO1 break\nG0 X2\nM2\n", "Unexpected end of file"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.program);
        FlowRun run;
        EXPECT_EQ(1, run.Run(c.program));
        EXPECT_EQ(c.message, run.Error());
    }
}

// A subroutine that calls itself without end stops at the last frame with an
// error instead of running past it.
TEST_F(OWordFlowTest, RecursionStopsAtTheFrameLimit)
{
    FlowRun run;
    EXPECT_EQ(1, run.Run("#<_depth>=0\nO100 sub\n#<_depth>=[#<_depth>+1]\nO100 call\nO100 endsub\nO100 call\nM2\n"));
    EXPECT_EQ("O-word 'call' has too many levels '100'", run.Error());
    EXPECT_EQ(100.0, run.Named("_depth"));
    EXPECT_EQ(100, run.interp->state.frameIndex);
}

TEST_F(OWordFlowTest, SubroutineFilesAreFoundOnlyInsideTheFolders)
{
    TestSupport::TempDir root("brev-owords");
    const auto subs = root.path / "subs";
    std::filesystem::create_directories(subs);
    std::ofstream(subs / "drill") << "O<drill> sub\n#<_drilled>=[#1*2]\nO<drill> endsub\n";
    std::ofstream(subs / "pocket.sub") << "O<pocket> sub\n#<_pocket>=1\nO<pocket> endsub\n";
    std::ofstream(subs / "noend") << "O<noend> sub\n#<_noend>=1\n";
    std::ofstream(root.path / "outside.sub") << "O<outside> sub\n#<_outside>=1\nO<outside> endsub\n";

    FlowRun run;
    run.Prepare("O<drill> call [4]\nO<pocket> call\nO<drill> call [5]\nM2\n");
    SetPathList(run.interp->tables.folders, subs.wstring().c_str());
    ASSERT_EQ(-1, run.Run()) << run.Error();
    EXPECT_EQ(10.0, run.Named("_drilled"));
    EXPECT_EQ(1.0, run.Named("_pocket"));

    // A file whose subroutine never ends is an error, not the program's end.
    FlowRun noEnd;
    noEnd.Prepare("O<noend> call\nM2\n");
    SetPathList(noEnd.interp->tables.folders, subs.wstring().c_str());
    EXPECT_EQ(1, noEnd.Run());
    EXPECT_EQ("Unexpected end of file", noEnd.Error());
    EXPECT_EQ(1.0, noEnd.Named("_noend"));

    // A file that cannot be read whole is named with the reason, not
    // reported as a subroutine that does not exist.
    std::ofstream(subs / "broken") << std::string("O<broken> sub\n#<_broken>=1\0\nO<broken> endsub\n", 45);
    FlowRun broken;
    broken.Prepare("O<broken> call\nM2\n");
    SetPathList(broken.interp->tables.folders, subs.wstring().c_str());
    EXPECT_EQ(1, broken.Run());
    EXPECT_NE(std::string::npos, broken.Error().find("Unable to read file")) << broken.Error();
    EXPECT_NE(std::string::npos, broken.Error().find("Line 2 holds a zero byte")) << broken.Error();
    EXPECT_TRUE(std::isnan(broken.Named("_broken")));

    // Names from program text that would leave the folder are refused before
    // any file is looked up.
    for (const char* name : {"../outside", "..", "a/b", "a\\b", "x..y"}) {
        SCOPED_TRACE(name);
        InterpCls interp;
        interp.Setup(nullptr, nullptr, nullptr);
        SetPathList(interp.tables.folders, subs.wstring().c_str());
        interp.line.Clear();
        interp.line.oWordKind = 6;
        interp.line.oWordName.Set(name, (int)std::strlen(name));
        EXPECT_EQ(1, interp.exec.ExecOWord());
        EXPECT_EQ(std::string("Invalid subprogram name '") + name + "'", ErrorMessage(interp.GetErrorText()));
        EXPECT_EQ(0, interp.state.frameIndex);
        EXPECT_TRUE(std::isnan(interp.state.globalParams.GetNamedParam("_outside")));
    }
}

TEST_F(OWordFlowTest, OWordsFromScriptLinesAreRefused)
{
    InterpCls interp;
    interp.Setup(nullptr, nullptr, nullptr);
    interp.line.Clear();
    interp.line.fromScript = true;
    interp.line.oWordKind = 8;
    interp.line.oWordName.Set("#1", 2);
    EXPECT_EQ(1, interp.exec.ExecOWord());
    EXPECT_EQ("O-word inside script is not allowed", ErrorMessage(interp.GetErrorText()));
}

// The P word of M98 and G65 names the program rounded to the nearest whole
// number; a value beyond the int range is held at its end, so a huge P names
// a program that is not there instead of a wrapped number.
TEST_F(OWordFlowTest, ProgramNumbersOfCallsAreRoundedAndHeld)
{
    const std::string programs = "M30\nO1000\n#<_called>=[#<_called>+1]\nM99\n";
    struct Case
    {
        const char* call;
        int code;
        double called;
        const char* message;
    };
    const Case cases[] = {
        {"M98 P1000", -1, 1, ""},
        {"M98 P999.5", -1, 1, ""},
        {"G65 P1000.4", -1, 1, ""},
        {"M98 P100000000000000000000", 1, 0, "O-word 'call' can not find 'sub' '2147483647'"},
        {"G65 P[-100000000000000000000]", 1, 0, "O-word 'call' can not find 'sub' '-2147483648'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        FlowRun run;
        EXPECT_EQ(c.code, run.Run(std::string("#<_called>=0\n") + c.call + "\n" + programs));
        EXPECT_EQ(c.called, run.Named("_called"));
        if (c.code != -1) {
            EXPECT_EQ(c.message, run.Error());
        }
    }
}

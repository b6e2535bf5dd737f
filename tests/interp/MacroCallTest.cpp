// Generated subroutines: M-code macros from macro files in a subprogram
// folder, the frame limit of pushed frames, macro texts run between lines and
// the start-from-line sequence of the machine interpreter.

#include <cmath>
#include <set>

#include "FlowTestSupport.h"

using namespace Interpreter;

namespace
{
class MacroCallTest : public RunTestBase
{
protected:
    void SetUp() override
    {
        RunTestBase::SetUp();
        folder = std::make_unique<TestSupport::TempDir>("brev-macros");
    }

    void Write(const char* name, const std::string& text)
    {
        std::ofstream(folder->path / name) << text;
    }

    int Run(FlowRun& run, const std::string& program, int kind = 0)
    {
        run.Prepare(program, kind);
        SetPathList(run.interp->tables.folders, folder->path.wstring().c_str());
        return run.Run();
    }

    std::unique_ptr<TestSupport::TempDir> folder;
};
} // namespace

TEST_F(MacroCallTest, MacroFileReplacesTheCodeWithItsWords)
{
    Write("M100.gcode", "#<_seen_p>=#<_lastm_p>\n#<_seen_m>=#<_lastm>\n#<_runs>=[#<_runs>+1]\n");
    FlowRun run;
    ASSERT_EQ(-1, Run(run, "#<_runs>=0\nM100 P5\n#<_after>=#<_runs>\nM2\n")) << run.Error();
    EXPECT_EQ(5.0, run.Named("_seen_p"));
    EXPECT_EQ(100.0, run.Named("_seen_m"));
    EXPECT_TRUE(std::isnan(run.Named("_lastm_q")));
    EXPECT_EQ(1.0, run.Named("_after"));
    EXPECT_EQ(0, run.interp->state.frameIndex);

    // With the custom scripts switched off the code is not replaced.
    FlowRun off;
    EXPECT_EQ(1, Run(off, "#<_runs>=0\nM57 P0\nM100 P5\nM2\n"));
    EXPECT_EQ("Unknown M-code 'M100'", off.Error());
    EXPECT_EQ(0.0, off.Named("_runs"));
}

// The rest of the triggering line runs once after the macro: the move runs
// once, the assignment and the T word are not repeated, and the program goes
// on with the next line. Inside its own macro file M6 is the built-in tool
// change.
TEST_F(MacroCallTest, RestOfTheLineRunsOnceAfterTheMacro)
{
    Write("M6.gcode", "#<_in_m6>=[#<_in_m6>+1]\nM6\n");
    FlowRun run;
    ASSERT_EQ(-1, Run(run, "#<_in_m6>=0\n#<_count>=0\n#<_count>=[#<_count>+1] T2 M6 G0 X7\n#<_next>=1\nM2\n"))
        << run.Error();
    EXPECT_EQ(1.0, run.Named("_in_m6"));
    EXPECT_EQ(1.0, run.Named("_count"));
    EXPECT_EQ(1.0, run.Named("_next"));
    EXPECT_EQ(2, run.interp->state.modal.currentTool);
    EXPECT_EQ(1, run.Count(MotionCmd::MoveTraverse));
    EXPECT_DOUBLE_EQ(7.0, run.interp->state.workPosition.x);
}

// A macro file that cannot be read whole (here a zero byte) stops the run at
// the code's line: it must not stand in for the code as an empty macro.
TEST_F(MacroCallTest, UnreadableMacroFileStopsTheRun)
{
    Write("M100.gcode", std::string("G0 X5\nG0 Y\0" "7\n", 13));
    FlowRun run;
    EXPECT_EQ(1, Run(run, "G0 X1\nM100\nG0 X2\nM2\n"));
    EXPECT_NE(std::string::npos, run.Error().find("Unable to read file")) << run.Error();
    EXPECT_NE(std::string::npos, run.Error().find("Line 2 holds a zero byte")) << run.Error();
    EXPECT_NE(-1, run.interp->GetErrorText().indexOf("Line (2)"));
    EXPECT_EQ(1, run.Count(MotionCmd::MoveTraverse));
}

TEST_F(MacroCallTest, MacroForProgramEndEndsTheProgram)
{
    Write("M30.gcode", "#<_ending>=1\n");
    FlowRun run;
    ASSERT_EQ(-1, Run(run, "M30\n#<_after>=1\nM2\n")) << run.Error();
    EXPECT_EQ(1.0, run.Named("_ending"));
    EXPECT_TRUE(std::isnan(run.Named("_after")));
}

// "tmp" and eight digits or capital letters.
static bool IsGeneratedName(const std::string& name)
{
    if (name.size() != 11 || name.compare(0, 3, "tmp") != 0)
        return false;
    for (size_t i = 3; i < name.size(); ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'Z')))
            return false;
    return true;
}

TEST_F(MacroCallTest, EveryCallDrawsANewGeneratedName)
{
    InterpCls interp;
    interp.Setup(nullptr, nullptr, nullptr);
    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        ProgramFrameCls* frame = interp.exec.PushSubCall(nullptr, nullptr);
        ASSERT_NE(nullptr, frame);
        const std::string name = frame->frameName.Text();
        EXPECT_TRUE(IsGeneratedName(name)) << name;
        names.insert(name);
    }
    EXPECT_EQ(5u, names.size());
    EXPECT_EQ(5, interp.state.frameIndex);
}

// A pushed frame needs a free frame: from the last one the push fails with an
// error and nothing past the frame table is written.
TEST_F(MacroCallTest, PushStopsAtTheFrameLimit)
{
    InterpCls interp;
    interp.Setup(nullptr, nullptr, nullptr);
    for (int i = 0; i < kFrameCount - 1; ++i)
        ASSERT_NE(nullptr, interp.exec.PushSubCall(nullptr, nullptr)) << i;
    EXPECT_EQ(100, interp.state.frameIndex);
    EXPECT_EQ(nullptr, interp.exec.PushSubCall(nullptr, nullptr));
    EXPECT_EQ(100, interp.state.frameIndex);
    const std::string message = ErrorMessage(interp.GetErrorText());
    EXPECT_NE(std::string::npos, message.find("has too many levels")) << message;

    // A macro file that calls its own code through a subroutine runs into
    // the limit the same way.
    Write("M101.gcode", "O<again> call\n");
    Write("again", "O<again> sub\nM101\nO<again> endsub\n");
    FlowRun run;
    EXPECT_EQ(1, Run(run, "M101\nM2\n"));
    EXPECT_NE(std::string::npos, run.Error().find("has too many levels")) << run.Error();
}

TEST_F(MacroCallTest, MacroTextRunsBetweenLines)
{
    FlowRun run;
    run.Prepare("#<_a>=1\n#<_b>=[#<_macro>+1]\nM2\n");
    InterpCls& I = *run.interp;
    while (I.ScanSubs() == 0) {
    }
    I.StartProgram();
    ASSERT_EQ(0, I.exec.Cmd_Program_Begin(-1));
    ASSERT_EQ(0, I.ProcessLine());
    LineListCls macro;
    const char text[] = "#<_macro>=41\n#1=3\n";
    macro.LoadFromMemory(text, (int)sizeof(text) - 1);
    macro.BuildIndex();
    I.state.numbered[1] = 8;
    ASSERT_EQ(0, I.exec.CallMacroSub("test", &macro)) << run.Error();
    int r;
    while ((r = I.ProcessLine()) == 0) {
    }
    EXPECT_EQ(-1, r) << run.Error();
    EXPECT_EQ(42.0, run.Named("_b"));
    EXPECT_EQ(8.0, run.Num(1));   // the caller's #1 is back
}

// Start from a line on the machine interpreter: the scanned state goes out,
// a generated frame moves to the start position, then the first line runs.
TEST_F(MacroCallTest, StartFromLineOnTheMachineInterpreter)
{
    LineListCls list;
    const char text[] = "G0 X1\nG0 X2\nG0 X3\nM2\n";
    list.LoadFromMemory(text, (int)sizeof(text) - 1);
    list.BuildIndex();
    gInterpreter.Setup(&list, nullptr, nullptr);
    ApplyRunOptions(gInterpreter.tables, 0);
    gInterpreter.tables.followMachine = false;
    gInterpreter.tables.firstLine = 2;
    Collector c;
    c.Install(gInterpreter);
    ASSERT_EQ(-1, RunProgram(gInterpreter)) << ErrorMessage(gInterpreter.GetErrorText());
    std::vector<double> traverses;
    for (const MotionCmd::Data& r : c.records)
        if (r.type == MotionCmd::MoveTraverse)
            traverses.push_back(r.move.position.x);
    ASSERT_EQ(2u, traverses.size());
    EXPECT_DOUBLE_EQ(2.0, traverses[0]);   // the start move to where the scan left the machine
    EXPECT_DOUBLE_EQ(3.0, traverses[1]);   // line 2 itself, once
    EXPECT_EQ(0, gInterpreter.state.frameIndex);
}

// Single step in a machine run: a line whose code runs its script (M5, with
// a script of two lines) and has a code after it (M9) is followed by one
// step's pause, after its last code, never one between its codes; the pause
// carries the line's index and text.
TEST_F(MacroCallTest, AStepsPauseFollowsTheWholeLineNeverOneOfItsCodes)
{
    Write("M5.gcode", "M5\n#<_stopped>=1\n");
    gSettings.singleStepEnabled = 1;
    FlowRun run;
    run.Prepare("M3 S100 M8\nM5 M9\nG0 X1\nM2\n");
    run.interp->tables.engineRun = true;
    SetPathList(run.interp->tables.folders, folder->path.wstring().c_str());
    EXPECT_EQ(-1, run.Run()) << run.Error();
    gSettings.singleStepEnabled = 0;
    // The records, a step's pause as its line's index.
    std::vector<std::string> got;
    for (const MotionCmd::Data& r : run.collector.records) {
        if (r.type == MotionCmd::Pause) {
            EXPECT_NE(MotionCmd::StepNone, r.pause.step);
            got.push_back("step " + std::to_string(r.lineIndex) + " " + r.pause.text);
        } else if (r.type == MotionCmd::Spindle || r.type == MotionCmd::CoolantFlood ||
                   r.type == MotionCmd::MoveTraverse) {
            got.push_back(MotionCmd::Typ2Str(r.type));
        }
    }
    const std::vector<std::string> expected = {
        "Spindle", "CoolantFlood", "step 0 M3 S100 M8", "Spindle", "CoolantFlood", "step 1 M5 M9",
        "MoveTraverse", "step 2 G0 X1"};
    EXPECT_EQ(expected, got);
}

// The interpreter instance: set-up from a source, the run cycle and its
// return codes, the program check.

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "RunTestSupport.h"
#include "interp/LineList.h"

using namespace Interpreter;

namespace
{
class InterpRunTest : public RunTestBase
{
};

// The length leaves out the terminator, and BuildIndex must follow the load so that lines can be
// found by index. The interpreter keeps a pointer to the list, so the list has to outlive the run.
void Load(LineListCls& list, const char* text)
{
    list.LoadFromMemory(text, (int)std::strlen(text));
    list.BuildIndex();
}
} // namespace

TEST_F(InterpRunTest, SetupWithoutProgramEndsAtOnce)
{
    InterpCls interp;
    // Written before Setup to show that a Setup without a given state clears the numbered
    // parameters.
    interp.state.numbered[5] = 3;
    EXPECT_EQ(0, interp.Setup(nullptr, nullptr, nullptr));
    EXPECT_EQ(0.0, interp.state.numbered[5]);
    EXPECT_EQ(-1, interp.ScanSubs());
    EXPECT_EQ(-1, interp.ProcessLine());
    EXPECT_EQ(nullptr, interp.GetProgram());
}

TEST_F(InterpRunTest, SetupWithOwnStateKeepsParametersAndResetsFrames)
{
    LineListCls list;
    Load(list, "G0 X1\nG4\n");
    InterpCls interp;
    interp.Setup(&list, nullptr, nullptr);
    interp.state.numbered[12] = 4.5;
    interp.state.globalParams.SetNamedParam("_mine", 0, 0, 7);
    interp.state.modal.units = 1;
    interp.state.frameIndex = 3;
    // Leaves an error pending, so the empty text below proves that Setup drops it.
    interp.LogError(1, "Test", false, "old error");

    // Here the instance gets its own tables and state back. Setup must then keep the parameters
    // and the modal state and reset only what belongs to a run: the frame index, frame 0 and the
    // error.
    EXPECT_EQ(0, interp.Setup(&list, &interp.tables, &interp.state));
    EXPECT_EQ(4.5, interp.state.numbered[12]);
    EXPECT_EQ(7.0, interp.state.globalParams.GetNamedParam("_mine"));
    EXPECT_EQ(1, interp.state.modal.units);
    EXPECT_EQ(0, interp.state.frameIndex);
    EXPECT_STREQ("MAIN", interp.state.frames[0].frameName.Text());
    EXPECT_EQ(0, interp.state.frames[0].frameLine);
    EXPECT_EQ(&list, interp.state.frames[0].frameProgram);
    EXPECT_TRUE(interp.GetErrorText().isEmpty());
    EXPECT_FALSE(interp.HasProcessCallback());
}

TEST_F(InterpRunTest, PrivateInstanceCopiesTheMachineInterpreter)
{
    gInterpreter.state.numbered[100] = 2.5;
    gInterpreter.state.globalParams.SetNamedParam("_shared", 0, 0, 9);
    gInterpreter.state.modal.units = 1;
    gInterpreter.state.modal.workOffset.x = 3;
    gInterpreter.tables.tools.Get(4)->diameter = 6;
    gInterpreter.tables.coordSystems.Get(2)->offsets.x = 11;
    gInterpreter.tables.loopLimit = 0;

    LineListCls list;
    Load(list, "G0 X1\n");
    InterpCls interp;
    // A stale frame index in the target must not survive, since the copy starts at frame 0.
    interp.state.frameIndex = 5;
    EXPECT_EQ(0, interp.SetupFrom(&list, gInterpreter));
    ApplyRunOptions(interp.tables, 3);
    EXPECT_EQ(2.5, interp.state.numbered[100]);
    EXPECT_EQ(9.0, interp.state.globalParams.GetNamedParam("_shared"));
    EXPECT_EQ(1, interp.state.modal.units);
    EXPECT_EQ(3.0, interp.state.modal.workOffset.x);
    EXPECT_EQ(6.0, interp.tables.tools.Get(4)->diameter);
    EXPECT_EQ(11.0, interp.tables.coordSystems.Get(2)->offsets.x);
    EXPECT_EQ(0, interp.state.frameIndex);
    EXPECT_FALSE(interp.tables.followMachine);
    EXPECT_FALSE(interp.tables.saveAtProgramEnd);
}

// The copy of a private instance waits while a writer of the machine
// interpreter holds its lock, so it never sees half a change.
TEST_F(InterpRunTest, SetupFromTakesTheSourceLock)
{
    LineListCls list;
    Load(list, "G0 X1\n");
    InterpCls interp;
    std::atomic<bool> done{false};
    // The lock is held by this thread and the copy runs in another one. A recursive mutex would
    // let the same thread in again, so the test needs the second thread.
    std::unique_lock<PiRecursiveMutex> writer(gInterpreter.sharedLock);
    gInterpreter.state.numbered[1] = 1;
    std::thread reader([&] {
        interp.SetupFrom(&list, gInterpreter);
        done = true;
    });
    // Gives the reader time to reach the lock. If it starts late, done is still false, so a slow
    // machine cannot make the check below fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    gInterpreter.state.numbered[1] = 2;   // the writer's change completes
    writer.unlock();
    // Joining first makes the reader's writes to interp visible here, so the checks below read
    // them without a data race.
    reader.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(2.0, interp.state.numbered[1]);
}

TEST_F(InterpRunTest, ProcessLineReturnCodes)
{
    LineListCls list;
    Load(list, "G0 X1\n\n(comment)\nG0 X2\n");
    InterpCls interp;
    interp.SetupFrom(&list, gInterpreter);
    Collector c;
    c.Install(interp);
    // ScanSubs works in steps and returns 0 while there is more to do. The scan is run to its end
    // before StartProgram, Cmd_Program_Begin and the first ProcessLine.
    while (interp.ScanSubs() == 0) {
    }
    interp.StartProgram();
    ASSERT_EQ(0, interp.exec.Cmd_Program_Begin(-1));
    EXPECT_EQ(0, interp.ProcessLine());
    EXPECT_EQ(0, interp.ProcessLine());   // empty line
    EXPECT_EQ(2, interp.GetFrameLine());
    EXPECT_EQ(0, interp.ProcessLine());
    EXPECT_EQ(0, interp.ProcessLine());
    EXPECT_EQ(-1, interp.ProcessLine());  // past the last line
    EXPECT_EQ(0, interp.exec.Cmd_Program_End(-1, -1));
    ASSERT_FALSE(c.records.empty());
    EXPECT_EQ(MotionCmd::End, c.records.back().type);
    EXPECT_EQ(0, interp.exec.Cmd_Program_End(-1, 5));
    // The same call with 5 as its last argument succeeds, while 0 is refused with code 1 and a
    // message.
    EXPECT_EQ(1, interp.exec.Cmd_Program_End(-1, 0));
    EXPECT_EQ("Unexpected", Message(interp.GetErrorText()));
}

TEST_F(InterpRunTest, EndOfFileIsAnErrorWhenAsked)
{
    LineListCls list;
    Load(list, "G0 X1\n");
    InterpCls interp;
    interp.SetupFrom(&list, gInterpreter);
    // With this flag, running past the last line gives code 1 and a message where the test above
    // gets -1.
    interp.tables.endOfFileIsError = true;
    interp.StartProgram();
    interp.exec.Cmd_Program_Begin(-1);
    EXPECT_EQ(0, interp.ProcessLine());
    EXPECT_EQ(1, interp.ProcessLine());
    EXPECT_EQ("Unexpected end of file", Message(interp.GetErrorText()));
}

TEST_F(InterpRunTest, RefusingCallbackGivesCodeTwo)
{
    LineListCls list;
    Load(list, "G0 X1\nG0 X2\n");
    InterpCls interp;
    interp.SetupFrom(&list, gInterpreter);
    Collector c;
    c.Install(interp);
    interp.StartProgram();
    interp.exec.Cmd_Program_Begin(-1);
    // Switched on only after Cmd_Program_Begin, so the first thing refused is the move of the
    // first line.
    c.refuse = true;
    // Code 2 tells a refusal by the callback from an error in the program, which gives 1.
    EXPECT_EQ(2, interp.ProcessLine());
    EXPECT_TRUE(c.points.empty());
    // The refused move left the positions where they were.
    EXPECT_EQ(0.0, interp.state.machinePosition.x);
}

TEST_F(InterpRunTest, SingleStepPausesAfterLinesWithCommands)
{
    gSettings.singleStepEnabled = 1;
    LineListCls list;
    Load(list, "(only a comment)\nG0 X1\n");
    InterpCls interp;
    interp.SetupFrom(&list, gInterpreter);
    interp.tables.engineRun = true;
    interp.tables.followMachine = false;
    Collector c;
    c.Install(interp);
    interp.StartProgram();
    interp.exec.Cmd_Program_Begin(-1);
    EXPECT_EQ(0, interp.ProcessLine());
    // A line with only a comment has nothing to step over, so the run goes straight on to the next
    // line.
    EXPECT_FALSE(interp.stepPaused);
    EXPECT_EQ(0, interp.ProcessLine());
    EXPECT_TRUE(interp.stepPaused);
    ASSERT_FALSE(c.records.empty());
    // The pause is sent as a record of its own after the move, so the move itself is not held
    // back.
    EXPECT_EQ(MotionCmd::Pause, c.records.back().type);
}

TEST_F(InterpRunTest, CheckGCodeResults)
{
    // The first argument picks the source: 0 takes the text, 1 the file path and 2 the memory
    // block.
    EXPECT_EQ("Program is empty", Message(InterpCls::CheckGCode(0, "", "", nullptr)));
    EXPECT_EQ("Unable to open file",
              Message(InterpCls::CheckGCode(1, "", "/nonexistent/folder/program.nc", nullptr)));
    EXPECT_EQ("", InterpCls::CheckGCode(0, "G0 X1 Y2\nG1 X3 F100", "", nullptr).toStdString());
    const char program[] = "G0 X1\nG4\n";
    juce::MemoryBlock block(program, sizeof(program) - 1);
    const juce::String text = InterpCls::CheckGCode(2, "", "", &block);
    EXPECT_EQ("Command 'G4' without required 'P' word", Message(text));
    // G4 stands at index 1 of the block, and the report counts from one.
    EXPECT_NE(-1, text.indexOf("Line (2)"));
}

TEST_F(InterpRunTest, RunOptionsPerCaller)
{
    MachineTablesCls t;
    // An unusual value shows where the limit comes from: kind 3 takes 77 from the settings, while
    // kind 2 uses a fixed 10.
    gSettings.displayLoopLimit = 77;
    ApplyRunOptions(t, 2);
    EXPECT_EQ(10, t.loopLimit);
    EXPECT_TRUE(t.followMachine);
    EXPECT_FALSE(t.allowScripts);
    ApplyRunOptions(t, 3);
    EXPECT_EQ(77, t.loopLimit);
    EXPECT_FALSE(t.followMachine);
    // Set between the calls to show that kind 1 leaves a chosen start line alone.
    t.firstLine = 5;
    ApplyRunOptions(t, 1);
    EXPECT_TRUE(t.engineRun);
    EXPECT_EQ(5, t.firstLine);
}

// A normal end writes the parameter file; an end after an error keeps it.
TEST_F(InterpRunTest, ProgramEndSavesOnlyAfterANormalEnd)
{
    juce::TemporaryFile folderName("interp-run");
    const juce::File folder = folderName.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const juce::File params = folder.getChildFile("Parameters.txt");
    // The failing program goes first. The file is deleted before each pass, so a file found
    // afterwards was written by that pass.
    for (int failing = 1; failing >= 0; --failing) {
        params.deleteFile();
        LineListCls list;
        Load(list, failing ? "G0 X1\nG4\n" : "G0 X1\n");
        InterpCls interp;
        interp.Setup(&list, nullptr, nullptr);
        ApplyRunOptions(interp.tables, 0);
        interp.tables.followMachine = false;
        // The file does not exist at this point. The call still matters, because it is the only
        // place where the instance learns the path that the save at the program end writes to.
        interp.ReadParameters(params.getFullPathName().toWideCharPointer());
        interp.state.modal.home1.x = 12.5;
        const int r = RunProgram(interp);
        // RunProgram returns -1 for a normal end and 1 for an error, and only the first may leave
        // a file behind.
        EXPECT_EQ(failing ? 1 : -1, r);
        EXPECT_EQ(!failing, params.existsAsFile());
    }
    folder.deleteRecursively();
}

// A word whose value is no number (a domain error, an overflow, a parameter
// without a value) stops the machine's run and the program check at its line
// before anything on it moves; the preview takes the word as absent and goes
// on.
TEST_F(InterpRunTest, WordThatIsNoNumberStopsTheMachineRun)
{
    struct Case
    {
        const char* line;
        const char* message;
    };
    // The errors are caught at two places. SQRT and LOG refuse their argument themselves, while
    // the others deliver a value that is refused as a number: 10**400 is beyond the range of a
    // double and becomes INF, and ASIN[2] is NAN.
    const Case cases[] = {
        {"G1 X[SQRT[-1]] Y10 F100", "Invalid argument for 'SQRT'"},
        {"G1 X[LOG[0]] Y10 F100", "Invalid argument for 'LOG'"},
        {"G1 X[10**400] Y10 F100", "Invalid number 'INF'"},
        {"G1 X[EXP[1000]] Y10 F100", "Invalid number 'INF'"},
        {"G1 X[ASIN[2]] Y10 F100", "Invalid number 'NAN'"},
        {"#1=[SQRT[-2]]", "Invalid argument for 'SQRT'"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("G0 X5\n") + c.line + "\nG0 X7\nM30\n";
        for (int kind : {1, 2}) {
            LineListCls list;
            InterpCls interp;
            Collector collector;
            BindProgram(list, interp, text, kind, collector);
            const int r = RunProgram(interp);
            EXPECT_EQ(1, r) << c.line << " kind " << kind;
            EXPECT_EQ(c.message, Message(interp.GetErrorText())) << c.line << " kind " << kind;
            EXPECT_NE(-1, interp.GetErrorText().indexOf("Line (2)")) << c.line;
            for (const MotionCmd::Data& rec : collector.records)
                EXPECT_NE(1, rec.lineIndex) << c.line << " moved, kind " << kind;
        }
        EXPECT_EQ(c.message, Message(InterpCls::CheckGCode(0, text, "", nullptr))) << c.line;

        LineListCls list;
        InterpCls preview;
        Collector collector;
        BindProgram(list, preview, text, 3, collector);
        // The preview reaches the end of the same program and returns -1, where kinds 1 and 2
        // stopped with 1.
        EXPECT_EQ(-1, RunProgram(preview)) << c.line << ": " << preview.GetErrorText();
    }
}

// Line execution and command dispatch: the start-from-line move text, the
// command counter, record types outside the table, code checks and the
// modal state restore.

#include <clocale>
#include <cmath>
#include <cstring>

#include "RunTestSupport.h"
#include "interp/LineList.h"

using namespace Interpreter;

namespace
{
class LineExecTest : public InstanceTestBase
{
protected:
    // Reads one line into the parsed line.
    int Read(const char* text)
    {
        std::snprintf(buffer, sizeof(buffer), "%s", text);
        return interp.reader.ReadLine(buffer, -1, false);
    }

    char buffer[512];
};
} // namespace

// The move text is written with the G-code number format whatever the
// locale, and leaves out the axes that have no value.
TEST_F(LineExecTest, StartMoveTextUsesNumberFormatAndOmitsUnsetAxes)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string keep = old != nullptr ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    Position9 p;
    p.SetUnset();
    p.x = 1.5;
    p.z = -2;
    p.c = 90.125;
    EXPECT_EQ("G53 G00 X1.5 Z-2.0 C90.125", LineExecCls::FormatStartMove(p));
    p.SetUnset();
    EXPECT_EQ("G53 G00", LineExecCls::FormatStartMove(p));
    std::setlocale(LC_NUMERIC, keep.c_str());
}

TEST_F(LineExecTest, ExecCmdCountsAndRefusesUnknownTypes)
{
    interp.line.Clear();
    CommandRecord units(kCmdUnits, 0);
    units.value[0] = 1;
    EXPECT_EQ(0, interp.exec.ExecCmd(units));
    EXPECT_EQ(1, interp.state.modal.units);
    EXPECT_EQ(1, interp.line.commandCount);
    for (int type : {74, -1}) {
        interp.errorLog.Clear();
        CommandRecord bad(type, 0);
        EXPECT_EQ(1, interp.exec.ExecCmd(bad));
        EXPECT_EQ("Unexpected", Message(interp.GetErrorText()));
    }
    EXPECT_EQ(3, interp.line.commandCount);
    interp.errorLog.Clear();
    CommandRecord cycle(kCmdCycle, 0);
    cycle.value[0] = 760;
    EXPECT_EQ(1, interp.exec.ExecCmd(cycle));
    EXPECT_EQ("Not implemented in this version", Message(interp.GetErrorText()));
}

TEST_F(LineExecTest, MotionEndsTheCannedCycle)
{
    interp.state.cycleState.cycleCode = 810;
    interp.state.cycleState.values[0] = 4;
    CommandRecord move(kCmdMoveRapid, 0);
    move.value[0] = 0;
    EXPECT_EQ(0, interp.exec.ExecCmd(move));
    EXPECT_EQ(800, interp.state.cycleState.cycleCode);
    EXPECT_TRUE(std::isnan(interp.state.cycleState.values[0]));
}

TEST_F(LineExecTest, CodeCheckMessages)
{
    struct Case
    {
        const char* line;
        int gCode;      // -1: check the M code instead
        int mCode;
        const char* message;   // empty: passes
    };
    const Case cases[] = {
        {"G4", 40, -1, "Command 'G4' without required 'P' word"},
        {"G38.2", 382, -1, "Command 'G38.2' without required 'AXIS' word"},
        {"G4 P1", 40, -1, ""},
        {"M61", -1, 61, "Command 'M61' without required 'Q' word"},
        {"M100 P1", -1, 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        interp.errorLog.Clear();
        ASSERT_EQ(0, Read(c.line));
        WordUseCounts counts;
        counts.Clear();
        const int r = c.gCode >= 0 ? interp.exec.CheckGCode(c.gCode, counts) : interp.exec.CheckMCode(c.mCode, counts);
        EXPECT_EQ(c.message[0] == 0 ? 0 : 1, r);
        EXPECT_EQ(c.message, Message(interp.GetErrorText()));
    }
    // An unknown code.
    interp.errorLog.Clear();
    WordUseCounts counts;
    counts.Clear();
    EXPECT_EQ(1, interp.exec.CheckGCode(5, counts));
    EXPECT_EQ("Unexpected", Message(interp.GetErrorText()));
}

// M codes share a word only when the word is written: M17 and M62 both
// allow P, but without P in the line they pass.
TEST_F(LineExecTest, SharedMWordsConflictOnlyWhenPresent)
{
    ASSERT_EQ(0, Read("M17 M62 Q1"));
    WordUseCounts counts;
    counts.Clear();
    EXPECT_EQ(0, interp.exec.CheckMCode(17, counts));
    EXPECT_EQ(0, interp.exec.CheckMCode(62, counts));
    ASSERT_EQ(0, Read("M17 P1 M62 Q1"));
    counts.Clear();
    EXPECT_EQ(0, interp.exec.CheckMCode(17, counts));
    EXPECT_EQ(1, interp.exec.CheckMCode(62, counts));
}

TEST_F(LineExecTest, ClearMCodeFlagsMarksItsWordsUsed)
{
    ASSERT_EQ(0, Read("M100 P1 Q2"));
    interp.exec.ClearMCodeFlags(100);
    EXPECT_FALSE(interp.line.P.given);
    EXPECT_FALSE(interp.line.Q.given);
    EXPECT_EQ(-1, interp.line.mCodes[9]);
}

TEST_F(LineExecTest, RestoreModalStateSendsOnlyWhatDiffers)
{
    interp.exec.Cmd_Program_Begin(-1);
    collector.records.clear();
    ModalStateCls stored = interp.state.modal;
    stored.units = 1;
    ASSERT_EQ(0, interp.exec.RestoreModalState(stored)) << interp.errorLog.GetMessage();
    EXPECT_EQ(1, interp.state.modal.units);
    EXPECT_TRUE(collector.records.empty());

    stored.spindle = 1;
    ASSERT_EQ(0, interp.exec.RestoreModalState(stored));
    ASSERT_EQ(1u, collector.records.size());
    EXPECT_EQ(MotionCmd::Spindle, collector.records[0].type);
    EXPECT_EQ(1, collector.records[0].spindle.direction);

    // Feed values come back exactly in inch mode.
    stored.feedMode = 2;
    stored.feedPerRev = 2.54;
    ASSERT_EQ(0, interp.exec.RestoreModalState(stored)) << interp.errorLog.GetMessage();
    EXPECT_EQ(2, interp.state.modal.feedMode);
    EXPECT_NEAR(2.54, interp.state.modal.feedPerRev, 1e-12);
}

TEST_F(LineExecTest, ProgramSettersAndFeed)
{
    const TraceResult r = TraceText("G20 G19 G91 F10\nM2\n");
    ASSERT_EQ(-1, r.code) << r.errorText;
    // The values are checked on an instance of its own.
    LineListCls list;
    list.LoadFromMemory("G20 G18 G91 F10\n", 16);
    list.BuildIndex();
    InterpCls run;
    run.SetupFrom(&list, gInterpreter);
    run.StartProgram();
    run.exec.Cmd_Program_Begin(-1);
    ASSERT_EQ(0, run.ProcessLine());
    EXPECT_EQ(1, run.state.modal.units);
    EXPECT_EQ(2, run.state.modal.plane);
    EXPECT_EQ(1, run.state.modal.distanceMode);
    EXPECT_EQ(1, run.state.modal.distanceModeABC);
    EXPECT_DOUBLE_EQ(254.0, run.state.modal.feedPerMinute);
    EXPECT_EQ(1, run.exec.Cmd_FeedSpeed(0, 0.0));
    EXPECT_EQ("Feed rate must be positive", Message(run.GetErrorText()));
}

TEST_F(LineExecTest, HomePositions)
{
    interp.exec.Cmd_Program_Begin(-1);
    interp.state.machinePosition = Position9::FromXYZ(4, 5, 6);
    Position9 none;
    none.SetUnset();
    EXPECT_EQ(0, interp.exec.Cmd_Home_Set(0, 1, none));
    EXPECT_EQ(4.0, interp.state.modal.home1.x);
    Position9 x5 = none;
    x5.x = 5;
    interp.state.modal.units = 1;
    EXPECT_EQ(0, interp.exec.Cmd_Home_Set(0, 1, x5));
    EXPECT_DOUBLE_EQ(127.0, interp.state.modal.home1.x);
    EXPECT_EQ(5.0, interp.state.modal.home1.y);
}

// Lines before the first line of a run range change the state without
// output; at the first line the state goes out and the line runs.
TEST_F(LineExecTest, RunRangeStartsAtItsFirstLine)
{
    LineListCls list;
    const char text[] = "G0 X1\nG20\nG0 X2\nG0 X3\nG0 X4\nM2\n";
    list.LoadFromMemory(text, (int)sizeof(text) - 1);
    list.BuildIndex();
    InterpCls run;
    run.SetupFrom(&list, gInterpreter);
    ApplyRunOptions(run.tables, 3);
    run.tables.firstLine = 3;
    run.tables.lastLine = 3;
    Collector c;
    c.Install(run);
    ASSERT_EQ(-1, RunProgram(run)) << run.GetErrorText();
    ASSERT_EQ(4u, c.records.size());
    EXPECT_EQ(MotionCmd::Begin, c.records[0].type);
    EXPECT_EQ(MotionCmd::Begin, c.records[1].type);
    EXPECT_DOUBLE_EQ(2 * 25.4, c.records[1].begin.position.x);   // where the scan left the machine
    EXPECT_EQ(MotionCmd::MoveTraverse, c.records[2].type);
    EXPECT_EQ(3, c.records[2].lineIndex);
    EXPECT_DOUBLE_EQ(3 * 25.4, c.records[2].move.position.x);
    EXPECT_EQ(MotionCmd::End, c.records[3].type);
    EXPECT_EQ(1, run.state.modal.units);
}

// A run whose output is off when it ends (past the last line of its range,
// or before a first line the program never reaches) still sends its End
// record: the engine waits for it.
TEST_F(LineExecTest, RunRangeEndRecordLeavesWithOutputOff)
{
    struct Row
    {
        const char* program;
        int firstLine, lastLine;
        int code;
    };
    const Row rows[] = {
        {"G0 X1\nG0 X2\nG0 X3\n", 0, 1, -1},          // ends at the end of the file
        {"G0 X1\nG0 X2\nG0 X3\nG4\n", 0, 1, 1},       // ends with an error
        {"G0 X1\nG0 X2\n", 5, 0, -1},                 // never reaches its first line
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        LineListCls list;
        list.LoadFromMemory(row.program, (int)std::strlen(row.program));
        list.BuildIndex();
        InterpCls run;
        run.SetupFrom(&list, gInterpreter);
        ApplyRunOptions(run.tables, 3);
        run.tables.firstLine = row.firstLine;
        run.tables.lastLine = row.lastLine;
        Collector c;
        c.Install(run);
        EXPECT_EQ(row.code, RunProgram(run)) << run.GetErrorText();
        ASSERT_FALSE(c.records.empty());
        EXPECT_EQ(MotionCmd::End, c.records.back().type);
        int ends = 0;
        for (const MotionCmd::Data& r : c.records)
            ends += r.type == MotionCmd::End ? 1 : 0;
        EXPECT_EQ(1, ends);
    }
}

// Program begin and end, pause, the plain modal setters, feed, tools, spindle
// and coolant: records, modal state and errors of short programs.

#include <cmath>

#include "CmdRunSupport.h"

using namespace Interpreter;

namespace
{
// The fixture empties the tool table of the global gInterpreter before and after a test, although
// the programs run in the fixture's own interp. Tool records therefore cannot pass from one test
// to the next through that table.
class CmdProgramTest : public CmdRunTest
{
protected:
    void SetUp() override
    {
        CmdRunTest::SetUp();
        gInterpreter.tables.tools.Clear();
    }
    void TearDown() override
    {
        gInterpreter.tables.tools.Clear();
        CmdRunTest::TearDown();
    }
};
} // namespace

TEST_F(CmdProgramTest, ModalSettersAndSwitches)
{
    // G91 sets the linear and the rotary distance mode together, so the G90.2 has to stand on a
    // later line to show that it takes back the rotary one alone. M57 gets P2 because these
    // switches are kept as 0 or 1: none of the fields below reads 2.
    ASSERT_EQ(-1, Run("G20 G18 G91 G91.1 G16 G99 G93\nG90.2\nM49\nM53 P0\nM54 P1\nM55 P1\nM56 P0\nM57 P2\nM2\n"))
        << Error();
    const ModalStateCls& m = Modal();
    EXPECT_EQ(1, m.units);
    EXPECT_EQ(2, m.plane);
    EXPECT_EQ(1, m.distanceMode);
    EXPECT_EQ(1, m.arcCentreMode);
    EXPECT_EQ(0, m.distanceModeABC);   // G91 set it, G90.2 reset it
    EXPECT_EQ(1, m.polarMode);
    EXPECT_EQ(0, m.cycleReturnMode);
    EXPECT_EQ(1, m.feedMode);
    // One M49 clears both override flags, and the M48 of the second program sets both again.
    EXPECT_EQ(0, m.feedOverrideEnabled);
    EXPECT_EQ(0, m.spindleOverrideEnabled);
    EXPECT_EQ(0, m.pauseEnabled);
    EXPECT_EQ(1, m.thcEnabled);
    EXPECT_EQ(1, m.transEnabled);
    EXPECT_EQ(0, m.warpEnabled);
    EXPECT_EQ(1, m.customEnabled);

    // Here no G90.2 follows the G91, so the rotary axes stay incremental as well.
    ASSERT_EQ(-1, Run("G91\nG95\nG17\nM48\nM2\n")) << Error();
    EXPECT_EQ(1, Modal().distanceModeABC);
    EXPECT_EQ(2, Modal().feedMode);
    EXPECT_EQ(0, Modal().plane);
    EXPECT_EQ(1, Modal().feedOverrideEnabled);
    EXPECT_EQ(1, Modal().spindleOverrideEnabled);
}

// F goes to the field of the feed mode in force: per minute by default, inverse time after G93,
// per revolution after G95.
TEST_F(CmdProgramTest, FeedIsStoredPerModeInMillimetres)
{
    struct Row
    {
        const char* program;
        // NAN means that the column is not checked for this row; it is not an expected value.
        double perMinute, inverse, perRev;
    };
    // Inches scale the lengths: 10 * 25.4 = 254 per minute and 0.1 * 25.4 = 2.54 per revolution.
    // An inverse time feed holds no length, so F2 stays 2 under G20.
    const Row rows[] = {
        {"F100", 100, NAN, NAN},
        {"G20 F10", 254, NAN, NAN},
        {"G20 G93 F2", NAN, 2, NAN},
        {"G20 G95 F0.1", NAN, NAN, 2.54},
        {"G95 F0.1", NAN, NAN, 0.1},
    };
    // The rows share one interp, yet the last row expects 0.1 and not 2.54 although G20 ran just
    // before it. A run thus starts in millimetres again, whatever the last program left.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        ASSERT_EQ(-1, Run(std::string(row.program) + "\nM2\n")) << Error();
        if (!std::isnan(row.perMinute)) {
            EXPECT_NEAR(row.perMinute, Modal().feedPerMinute, 1e-9);
        }
        if (!std::isnan(row.inverse)) {
            EXPECT_NEAR(row.inverse, Modal().feedInverseTime, 1e-9);
        }
        if (!std::isnan(row.perRev)) {
            EXPECT_NEAR(row.perRev, Modal().feedPerRev, 1e-9);
        }
    }
    // Zero itself is refused, not just negative values, and the check holds for G93 as well.
    for (const char* line : {"F0", "F-5", "G93 F0"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(1, Run(std::string(line) + "\nM2\n"));
        EXPECT_EQ("Feed rate must be positive", Error());
    }
    // A failed feed leaves the feed it had.
    ASSERT_EQ(1, Run("F200\nF0\nM2\n"));
    EXPECT_DOUBLE_EQ(200, Modal().feedPerMinute);
}

TEST_F(CmdProgramTest, SpindleSpeedAndSurfaceSpeed)
{
    // S under G96 is metres per minute and is stored in millimetres: 100 * 1000 = 100000. D is the
    // speed limit in revolutions and is stored as written.
    ASSERT_EQ(-1, Run("G96 S100 D2500\nM2\n")) << Error();
    EXPECT_EQ(1, Modal().spindleMode);
    EXPECT_DOUBLE_EQ(100000, Modal().spindleCss);
    EXPECT_DOUBLE_EQ(2500, Modal().spindleMaxSpeed);
    // In inch units S is feet per minute, so 100 * 304.8 = 30480.
    ASSERT_EQ(-1, Run("G20 G96 S100\nM2\n")) << Error();
    EXPECT_NEAR(30480, Modal().spindleCss, 1e-9);
    // G97 leaves surface speed mode, and the S on its line goes to spindleRpm instead of
    // spindleCss.
    ASSERT_EQ(-1, Run("G96 S100\nG97 S800\nM2\n")) << Error();
    EXPECT_EQ(0, Modal().spindleMode);
    EXPECT_DOUBLE_EQ(800, Modal().spindleRpm);

    // With the spindle off S only stores the speed; while it runs a new
    // Spindle record goes out at once.
    ASSERT_EQ(-1, Run("S1000\nM2\n")) << Error();
    EXPECT_TRUE(Records(MotionCmd::Spindle).empty());
    ASSERT_EQ(-1, Run("M4 S500\nS1000\nM5\nM2\n")) << Error();
    const auto sp = Records(MotionCmd::Spindle);
    ASSERT_EQ(3u, sp.size());
    EXPECT_EQ(-1, sp[0].spindle.direction);
    EXPECT_DOUBLE_EQ(500, sp[0].spindle.rpm);
    EXPECT_EQ(0, sp[0].lineIndex);
    // The record that a lone S sends repeats the running direction -1, so a change of speed
    // neither stops nor reverses the spindle.
    EXPECT_EQ(-1, sp[1].spindle.direction);
    EXPECT_DOUBLE_EQ(1000, sp[1].spindle.rpm);
    // M5 is sent as a Spindle record with direction 0; there is no separate record type for a
    // stop.
    EXPECT_EQ(0, sp[2].spindle.direction);
    EXPECT_EQ(0, sp[2].spindle.direct);
    EXPECT_EQ(0, Modal().spindle);

    EXPECT_EQ(1, Run("S-1\nM2\n"));
    EXPECT_EQ("Spindle speed must be positive", Error());
}

TEST_F(CmdProgramTest, ToolSelectionAndChange)
{
    // The G10 line writes Z offset -2 and diameter 4 for tool 3 and has to come before T3, which
    // takes both into the selected fields.
    ASSERT_EQ(-1, Run("G10 L1 P3 Z-2 D4\nT3\nM2\n")) << Error();
    EXPECT_EQ(3, Modal().selectedTool);
    EXPECT_DOUBLE_EQ(4, Modal().selectedToolDia);
    EXPECT_DOUBLE_EQ(-2, Modal().selectedToolOff.z);
    // T alone prepares a tool. The current tool changes with M6 or M61.
    EXPECT_NE(3, Modal().currentTool);

    ASSERT_EQ(-1, Run("G10 L1 P3 Z-2 D4\nT3\nM6\nM2\n")) << Error();
    EXPECT_EQ(3, Modal().currentTool);
    EXPECT_DOUBLE_EQ(4, Modal().currentToolDia);
    EXPECT_DOUBLE_EQ(-2, Modal().currentToolOff.z);
    // T and M6 each mark their line with a record of type 0.
    std::vector<int> dummyLines;
    for (const MotionCmd::Data& r : collector.records)
        if (r.type == 0)
            dummyLines.push_back(r.lineIndex);
    EXPECT_EQ((std::vector<int>{1, 2}), dummyLines);

    // A tool without a record: diameter 0, zero offsets.
    ASSERT_EQ(-1, Run("G10 L1 P3 Z-2 D4\nM61 Q3\nT7 M6\nM2\n")) << Error();
    // T7 and M6 share a line, so reading 7 here shows that the selection is carried out before the
    // change.
    EXPECT_EQ(7, Modal().currentTool);
    EXPECT_EQ(7, Modal().selectedTool);
    // M61 Q3 had loaded diameter 4 and Z -2 earlier in this program. The zeros show that changing
    // to a tool without a record clears the old values instead of keeping them.
    EXPECT_DOUBLE_EQ(0, Modal().currentToolDia);
    EXPECT_DOUBLE_EQ(0, Modal().currentToolOff.z);

    // M61 makes tool 5 both selected and current in one step, with no T or M6, and loads its
    // offsets.
    ASSERT_EQ(-1, Run("G10 L1 P5 X1\nM61 Q5\nM2\n")) << Error();
    EXPECT_EQ(5, Modal().currentTool);
    EXPECT_EQ(5, Modal().selectedTool);
    EXPECT_DOUBLE_EQ(1, Modal().currentToolOff.x);

    // T and M61 share the range check and its message; 301 lies above the range and -1 below it.
    for (const char* line : {"T301", "M61 Q301", "T-1"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(1, Run(std::string(line) + "\nM2\n"));
        EXPECT_EQ("Tool number is not valid", Error());
    }
}

TEST_F(CmdProgramTest, CoolantRecords)
{
    struct Row
    {
        const char* line;
        // The two lists run in parallel and follow the order of the stream, so M9 has to switch
        // mist off before flood.
        std::vector<int> types;
        std::vector<int> on;
    };
    // M17 takes its state from P, while M18 without a P switches flood off.
    const Row rows[] = {
        {"M7", {MotionCmd::CoolantMist}, {1}},
        {"M8", {MotionCmd::CoolantFlood}, {1}},
        {"M9", {MotionCmd::CoolantMist, MotionCmd::CoolantFlood}, {0, 0}},
        {"M17 P1", {MotionCmd::CoolantMist}, {1}},
        {"M17 P0", {MotionCmd::CoolantMist}, {0}},
        {"M18", {MotionCmd::CoolantFlood}, {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ASSERT_EQ(-1, Run(std::string(row.line) + "\nM2\n")) << Error();
        std::vector<int> types, on;
        // The stream also holds records such as Begin and End, so the coolant ones are picked out
        // before comparing.
        for (const MotionCmd::Data& r : collector.records)
            if (r.type == MotionCmd::CoolantMist || r.type == MotionCmd::CoolantFlood) {
                types.push_back(r.type);
                on.push_back(r.coolant.on);
                EXPECT_EQ(0, r.lineIndex);
                EXPECT_EQ(0, r.coolant.direct);
            }
        EXPECT_EQ(row.types, types);
        EXPECT_EQ(row.on, on);
    }
    // Mist and flood are separate flags: both words may stand on one line, and neither switches
    // the other off.
    ASSERT_EQ(-1, Run("M7 M8\nM2\n")) << Error();
    EXPECT_EQ(1, Modal().mist);
    EXPECT_EQ(1, Modal().flood);
}

TEST_F(CmdProgramTest, BeginPauseStopAndEndRecords)
{
    ASSERT_EQ(-1, Run("G0 X5\nM0\nM1\nG9\nM2\n")) << Error();
    // front() and back() need a filled list, and two records make sure that Begin and End are not
    // the same one.
    ASSERT_GE(collector.records.size(), 2u);
    const MotionCmd::Data& begin = collector.records.front();
    EXPECT_EQ(MotionCmd::Begin, begin.type);
    // Index -1 marks a record that belongs to no program line.
    EXPECT_EQ(-1, begin.lineIndex);
    EXPECT_EQ(0, begin.begin.beginArgument);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(0, begin.begin.controllerPosition.GetAxis(i)) << i;
    EXPECT_EQ(MotionCmd::End, collector.records.back().type);
    EXPECT_EQ(-1, collector.records.back().lineIndex);

    const auto pauses = Records(MotionCmd::Pause);
    ASSERT_EQ(2u, pauses.size());
    EXPECT_EQ(0, pauses[0].pause.optional);
    EXPECT_EQ(1, pauses[0].lineIndex);
    EXPECT_EQ(1, pauses[1].pause.optional);
    const auto syncs = Records(MotionCmd::Synchronize);
    ASSERT_EQ(1u, syncs.size());
    EXPECT_EQ(3, syncs[0].lineIndex);

    // A program that fails still ends with an End record.
    EXPECT_EQ(1, Run("G0 X5\nT400\nG0 X6\nM2\n"));
    EXPECT_EQ(MotionCmd::End, collector.records.back().type);

    // End code 0 is not a result a run gives.
    EXPECT_EQ(1, interp->exec.Cmd_Program_End(-1, 0));
    EXPECT_EQ("Unexpected", Error());
    // A code other than 0 is accepted, and the call itself then returns 0.
    EXPECT_EQ(0, interp->exec.Cmd_Program_End(-1, 5));
}

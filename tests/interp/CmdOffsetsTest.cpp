// Coordinate systems, G92, tool and axis offsets, scaling, rotation, cutter
// compensation, blending and the G10 table writes: the modal state they leave,
// their records and their errors.

#include <cmath>

#include "CmdRunSupport.h"
#include "TestSupport.h"

using namespace Interpreter;

namespace
{
class CmdOffsetsTest : public CmdRunTest
{
protected:
    void SetUp() override
    {
        CmdRunTest::SetUp();
        gInterpreter.tables.coordSystems.Clear();
        gInterpreter.tables.tools.Clear();
    }
    void TearDown() override
    {
        gInterpreter.tables.coordSystems.Clear();
        gInterpreter.tables.tools.Clear();
        CmdRunTest::TearDown();
    }

    // X of the last traverse record.
    double LastTraverseX() const
    {
        double x = NAN;
        for (const MotionCmd::Data& r : collector.records)
            if (r.type == MotionCmd::MoveTraverse)
                x = r.move.position.x;
        return x;
    }
};
} // namespace

TEST_F(CmdOffsetsTest, WorkOffsetMakesThePositionReadTheWord)
{
    struct Row
    {
        const char* program;
        double x, y;
    };
    const Row rows[] = {
        {"G0 X10\nG92 X0", 10, 0},
        {"G0 X10\nG92 X0\nG92 X0", 10, 0},
        {"G0 X10 Y1\nG92 X0 Y3\nG92.1", 0, 0},
        {"G0 X10 Y1\nG92 X0 Y3\nG92.1 X3", 3, -2},
        // As machine coordinates: machine 5 reads -5 under the offset 10.
        {"G0 X10\nG92 X0\nG53 G92 X5", 15, 0},
        {"G0 X10\nG92 X0\nG92 X5", 5, 0},
        {"G20\nG0 X1\nG92 X0", 25.4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        ASSERT_EQ(-1, Run(std::string(row.program) + "\nM2\n")) << Error();
        EXPECT_NEAR(row.x, Modal().workOffset.x, 1e-9);
        EXPECT_NEAR(row.y, Modal().workOffset.y, 1e-9);
        EXPECT_EQ(0, Modal().workOffset.z);
    }
    // The next move is resolved under the new offset, after a stop.
    ASSERT_EQ(-1, Run("G0 X10\nG92 X0\nG0 X1\nM2\n")) << Error();
    EXPECT_NEAR(11, LastTraverseX(), 1e-9);
    EXPECT_EQ(1u, Records(MotionCmd::Synchronize).size());
}

TEST_F(CmdOffsetsTest, CoordinateSystemSelection)
{
    struct Row
    {
        const char* line;
        int number;
    };
    const Row rows[] = {{"G55", 2}, {"G59", 6}, {"G59.1", 7}, {"G59.3", 9}, {"G59 P300", 300},
                        {"G54.1 P2", 8}, {"G54.1 P294", 300}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ASSERT_EQ(-1, Run(std::string(row.line) + "\nM2\n")) << Error();
        EXPECT_EQ(row.number, Modal().coordSystem);
    }
    for (const char* line : {"G59 P301", "G59 P0", "G54.1 P295"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(1, Run(std::string(line) + "\nM2\n"));
        EXPECT_EQ("Coordinate system number is not valid", Error());
    }
}

TEST_F(CmdOffsetsTest, G10CoordinateSystemWrites)
{
    // G90 sets, G91 adds; the active system takes the value at once.
    ASSERT_EQ(-1, Run("G10 L2 P1 X5 R10\nG10 L2 P1 X5 R10\nG0 X0\nM2\n")) << Error();
    EXPECT_DOUBLE_EQ(5, interp->tables.coordSystems.Get(1)->offsets.x);
    EXPECT_DOUBLE_EQ(10, interp->tables.coordSystems.Get(1)->rotation);
    EXPECT_DOUBLE_EQ(5, Modal().coordOffsets.x);
    EXPECT_DOUBLE_EQ(10, Modal().coordRotation);

    ASSERT_EQ(-1, Run("G91\nG10 L2 P1 X5 A3 R10\nG10 L2 P1 X5 A3 R10\nG90\nG0 X0 Y0\nM2\n")) << Error();
    const CoordSysRec* cs = interp->tables.coordSystems.Get(1);
    EXPECT_DOUBLE_EQ(10, cs->offsets.x);
    EXPECT_DOUBLE_EQ(6, cs->offsets.a);
    EXPECT_DOUBLE_EQ(20, cs->rotation);
    EXPECT_NEAR(10, LastTraverseX(), 1e-9);

    // Inches are stored as millimetres; an inactive system is only stored.
    ASSERT_EQ(-1, Run("G20\nG10 L2 P2 X1 B2\nM2\n")) << Error();
    EXPECT_DOUBLE_EQ(25.4, interp->tables.coordSystems.Get(2)->offsets.x);
    EXPECT_DOUBLE_EQ(2, interp->tables.coordSystems.Get(2)->offsets.b);
    EXPECT_EQ(1, Modal().coordSystem);
    EXPECT_DOUBLE_EQ(0, Modal().coordOffsets.x);

    // L20: the current position reads the word in that system afterwards.
    ASSERT_EQ(-1, Run("G0 X10\nG10 L20 P1 X2\nM2\n")) << Error();
    EXPECT_NEAR(8, interp->tables.coordSystems.Get(1)->offsets.x, 1e-9);
    ASSERT_EQ(-1, Run("G20\nG0 X1\nG10 L20 P1 X0\nM2\n")) << Error();
    EXPECT_NEAR(25.4, interp->tables.coordSystems.Get(1)->offsets.x, 1e-9);
    // L20 computes the whole offset: incremental distance modes must not add
    // it to the old one (machine X15 must read X0, not X-5).
    ASSERT_EQ(-1, Run("G10 L2 P1 X5 A1\nG54\nG0 X10 A2\nG91 G91.2 G10 L20 P1 X0 A0\nG90 G90.2\nG0 X0\nM2\n"))
        << Error();
    EXPECT_NEAR(15, interp->tables.coordSystems.Get(1)->offsets.x, 1e-9);
    EXPECT_NEAR(3, interp->tables.coordSystems.Get(1)->offsets.a, 1e-9);
    EXPECT_NEAR(15, LastTraverseX(), 1e-9);

    for (const char* line : {"G10 L2 P0 X1", "G10 L20 P301 X1"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(1, Run(std::string(line) + "\nM2\n"));
        EXPECT_EQ("Coordinate system number is not valid", Error());
        EXPECT_EQ(-1, interp->tables.coordSystems.Get(1)->number);
    }
    EXPECT_EQ(1, Run("G10 L2 X1\nM2\n"));
    EXPECT_EQ("Command 'G10 L2' without required 'P' word", Error());
}

TEST_F(CmdOffsetsTest, G10ToolTableWrites)
{
    ASSERT_EQ(-1, Run("G10 L1 P3 X1 Z-10 R2 I4 J5\nG10 L1 P3 Z-12\nG10 L1 P0 Y1\nM2\n")) << Error();
    const ToolRec* t = interp->tables.tools.Get(3);
    EXPECT_EQ(3, t->number);
    EXPECT_DOUBLE_EQ(1, t->offsets.x);
    EXPECT_DOUBLE_EQ(-12, t->offsets.z);
    EXPECT_DOUBLE_EQ(4, t->diameter);
    EXPECT_DOUBLE_EQ(4, t->I);
    EXPECT_DOUBLE_EQ(5, t->J);
    EXPECT_EQ(0, interp->tables.tools.Get(0)->number);

    // In inch mode the words are stored as millimetres, like L10's.
    ASSERT_EQ(-1, Run("G20\nG10 L1 P3 Z-1 X0.5 D0.25 C90\nM2\n")) << Error();
    t = interp->tables.tools.Get(3);
    EXPECT_NEAR(-25.4, t->offsets.z, 1e-9);
    EXPECT_NEAR(12.7, t->offsets.x, 1e-9);
    EXPECT_NEAR(6.35, t->diameter, 1e-9);
    EXPECT_DOUBLE_EQ(90, t->offsets.c);

    // L10: the current position reads the word under the tool's offset.
    ASSERT_EQ(-1, Run("G0 Z5\nG10 L10 P1 Z0\nM2\n")) << Error();
    EXPECT_NEAR(5, interp->tables.tools.Get(1)->offsets.z, 1e-9);
    ASSERT_EQ(-1, Run("G20\nG0 Z1\nG10 L10 P1 Z0\nM2\n")) << Error();
    EXPECT_NEAR(25.4, interp->tables.tools.Get(1)->offsets.z, 1e-9);

    // The current and the selected tool see the new values at once.
    ASSERT_EQ(-1, Run("M61 Q4\nG10 L1 P4 Z-3 D6\nM2\n")) << Error();
    EXPECT_DOUBLE_EQ(-3, Modal().currentToolOff.z);
    EXPECT_DOUBLE_EQ(6, Modal().currentToolDia);
    EXPECT_DOUBLE_EQ(-3, Modal().selectedToolOff.z);

    struct Row
    {
        const char* line;
        const char* message;
    };
    const Row errors[] = {
        {"G10 L1 P301 Z1", "Tool number is not valid"},
        {"G10 L10 P-1 Z1", "Tool number is not valid"},
        {"G10 L1 Z1", "Command 'G10 L1' without required 'P' word"},
        {"G10 L10 Z1", "Command 'G10 L10' without required 'P' word"},
        {"G10 L7 P1", "Settings number is not valid"},
    };
    for (const Row& row : errors) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(1, Run(std::string(row.line) + "\nM2\n"));
        EXPECT_EQ(row.message, Error());
        for (int tool : {0, 1, 300})
            EXPECT_EQ(-1, interp->tables.tools.Get(tool)->number);
    }
}

TEST_F(CmdOffsetsTest, G10TransformationTakesSixValuesOrTheIdentity)
{
    ASSERT_EQ(-1, Run("G10 L3 P0 D2 E0 F1 I0 J3 K4\nM2\n")) << Error();
    const double want[6] = {2, 0, 1, 0, 3, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(want[i], interp->transform.GetValue(i)) << i;
    ASSERT_EQ(-1, Run("G10 L3 P0 D2 E0 F1 I0 J3\nM2\n")) << Error();
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(identity[i], interp->transform.GetValue(i)) << i;
    EXPECT_EQ(1, Run("G10 L3 D0 E0 F0 I0 J0 K0\nM2\n"));
    EXPECT_EQ("Transformation is not valid", Error());
}

// A refused G10 L3 leaves the earlier steps and their undo list alone.
TEST_F(CmdOffsetsTest, SingularG10TransformationKeepsTheSteps)
{
    ASSERT_TRUE(interp->transform.Shift(5, 0, 0));
    EXPECT_EQ(1, Run("G10 L3 D1 E2 F0 I2 J4 K0\nM2\n"));
    EXPECT_EQ("Transformation is not valid", Error());
    EXPECT_EQ(interp->transform.GetCount(), 1);
}

TEST_F(CmdOffsetsTest, ToolAndAxisOffsets)
{
    const std::string tool = "G10 L1 P2 Z-5 X1\n";
    struct Row
    {
        std::string program;
        double x, z;
    };
    const Row rows[] = {
        {tool + "G43 H2", 1, -5},
        {tool + "G44 H2", -1, 5},
        {tool + "M61 Q2\nG43", 1, -5},
        {tool + "G20\nG43 H2", 1, -5},
        {tool + "G43 H2\nG49", 0, 0},
        {tool + "G43 H7", 0, 0},
        {"G43.1 Z2", 0, 2},
        {"G44.1 Z2 X1", -1, -2},
        {"G20\nG43.1 Z1", 0, 25.4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        ASSERT_EQ(-1, Run(row.program + "\nM2\n")) << Error();
        EXPECT_NEAR(row.x, Modal().toolOffset.x, 1e-9);
        EXPECT_NEAR(row.z, Modal().toolOffset.z, 1e-9);
    }
    ASSERT_EQ(-1, Run("G52 X5 A2\nM2\n")) << Error();
    EXPECT_DOUBLE_EQ(5, Modal().axisOffset.x);
    EXPECT_DOUBLE_EQ(2, Modal().axisOffset.a);
    ASSERT_EQ(-1, Run("G52 X5\nG52.1\nM2\n")) << Error();
    EXPECT_DOUBLE_EQ(0, Modal().axisOffset.x);
    ASSERT_EQ(-1, Run("G7\nM2\n")) << Error();
    EXPECT_NE(0, Modal().latheMode);
    ASSERT_EQ(-1, Run("G7\nG8\nM2\n")) << Error();
    EXPECT_EQ(0, Modal().latheMode);
}

TEST_F(CmdOffsetsTest, ScalingAndRotation)
{
    ASSERT_EQ(-1, Run("G51 X1 I2\nM2\n")) << Error();
    EXPECT_DOUBLE_EQ(1, Modal().scaleCentre.x);
    EXPECT_DOUBLE_EQ(2, Modal().scaleFactors.x);
    EXPECT_DOUBLE_EQ(1, Modal().scaleFactors.y);
    ASSERT_EQ(-1, Run("G20\nG51 Y1 P3\nM2\n")) << Error();
    EXPECT_DOUBLE_EQ(25.4, Modal().scaleCentre.y);
    EXPECT_DOUBLE_EQ(3, Modal().scaleFactors.z);
    ASSERT_EQ(-1, Run("G51 P3\nG50\nM2\n")) << Error();
    EXPECT_DOUBLE_EQ(1, Modal().scaleFactors.x);
    EXPECT_EQ(1, Run("G51 I2 P3\nM2\n"));
    EXPECT_EQ("Words 'IJK' and 'P' can not be used at same time", Error());
    for (const char* zeroFactor : {"G51 P0\nM2\n", "G51 I2 J0\nM2\n", "G51 K0.00000000000001\nM2\n"}) {
        EXPECT_EQ(1, Run(zeroFactor)) << zeroFactor;
        EXPECT_EQ("Scale factor is not valid", Error()) << zeroFactor;
    }

    ASSERT_EQ(-1, Run("G68 X1 Y2 R30\nM2\n")) << Error();
    EXPECT_DOUBLE_EQ(30, Modal().rotationAngle);
    EXPECT_DOUBLE_EQ(2, Modal().rotationCentre.y);
    ASSERT_EQ(-1, Run("G68 X1 Y2 R30\nG69\nM2\n")) << Error();
    EXPECT_DOUBLE_EQ(0, Modal().rotationAngle);
    EXPECT_DOUBLE_EQ(0, Modal().rotationCentre.x);
}

TEST_F(CmdOffsetsTest, CutterCompensation)
{
    // No move offsets the path yet: every code that would compensate by a
    // diameter other than 0 is refused; G40 and a diameter of 0 pass.
    struct Row
    {
        std::string program;
        bool refused;
    };
    const std::string tool = "G10 L1 P2 D6\n";
    const Row rows[] = {
        {"G41.1 D4", true},
        {"G41.1 D-4", true},
        {"G42.1 D-4", true},
        {"G41.1 D0", false},
        {"G42.1 D0", false},
        {"G41.1 D4\nG40", true},
        {"G40", false},
        {"G20\nG42.1 D0.5", true},
        {tool + "G41 D2", true},
        {tool + "M61 Q2\nG42", true},
        {tool + "G20\nG41 D2", true},
        {"G41 D9", false},   // tool 9 has no diameter
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        if (row.refused) {
            ASSERT_EQ(1, Run(row.program + "\nM2\n"));
            EXPECT_EQ("Cutter compensation is not implemented in this version", Error());
        } else {
            ASSERT_EQ(-1, Run(row.program + "\nM2\n")) << Error();
        }
        EXPECT_EQ(0, Modal().toolComp);
        EXPECT_EQ(0, Modal().toolCompDia);
    }
}

TEST_F(CmdOffsetsTest, BlendModeRecords)
{
    gSettings.motionBlendTolerance[0] = 0.05;
    gSettings.motionBlendTolerance[1] = 0.2;
    gSettings.motionBlendTolerance[2] = 0.1;
    ASSERT_EQ(-1, Run("G64\nM2\n")) << Error();
    auto mm = Records(MotionCmd::MotionMode);
    ASSERT_EQ(1u, mm.size());
    EXPECT_EQ(1, mm[0].motionMode.blend);
    EXPECT_DOUBLE_EQ(0.2, mm[0].motionMode.tolerance);
    EXPECT_DOUBLE_EQ(0.2, Modal().blendTol);

    ASSERT_EQ(-1, Run("G64 P0.02 Q0.005\nM2\n")) << Error();
    EXPECT_DOUBLE_EQ(0.02, Modal().blendTol);
    EXPECT_DOUBLE_EQ(0.005, Modal().camTol);
    EXPECT_EQ(0, Modal().blendMode);

    ASSERT_EQ(-1, Run("G20\nG64 P0.001 Q0.002\nM2\n")) << Error();
    EXPECT_NEAR(0.0254, Modal().blendTol, 1e-12);
    EXPECT_NEAR(0.0508, Modal().camTol, 1e-12);

    ASSERT_EQ(-1, Run("G64 P0.02 Q0.005\nG61\nM2\n")) << Error();
    mm = Records(MotionCmd::MotionMode);
    ASSERT_EQ(2u, mm.size());
    EXPECT_EQ(0, mm[1].motionMode.blend);
    EXPECT_DOUBLE_EQ(0, mm[1].motionMode.tolerance);
    EXPECT_DOUBLE_EQ(0, Modal().blendTol);
    EXPECT_EQ(1, Modal().blendMode);
    EXPECT_DOUBLE_EQ(0.005, Modal().camTol);
}

// The fixture through the trace: the coordinate system written by G10 L2 is
// active at once, G43 applies the tool's length, G92 moves the origin and
// G92.1 drops it, each behind a Synchronize record; outputs and the blend
// mode keep their place among the moves.
TEST_F(CmdOffsetsTest, FixtureThroughTheTrace)
{
    ExpectTraceOfFixture("cmds/offsets_io.nc", "cmds/offsets_io.trace");
}

// After a change of offsets, scaling or rotation an incremental word counts
// from where the tool stands in the new coordinates, and an axis without a
// word (or with an increment of 0) stays where it is. Each program ends with
// two incremental moves; the table gives the machine position after each.
TEST_F(CmdOffsetsTest, IncrementalMovesAfterAnOffsetChangeCountFromTheTool)
{
    struct Case
    {
        const char* program;
        double x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"G0 X10\nG92 X0\nG91 G1 Y5 F100\nG1 X1\n", 10, 5, 11, 5},
        {"G10 L2 P2 X100\nG0 X10\nG55\nG91 G1 Y5 F100\nG1 X1\n", 10, 5, 11, 5},
        {"G0 X10\nG52 X100\nG91 G1 Y5 F100\nG1 X1\n", 10, 5, 11, 5},
        {"G0 X10\nG43.1 X100\nG91 G1 Y5 F100\nG1 X1\n", 10, 5, 11, 5},
        {"G0 X10\nG51 X0 Y0 P2\nG91 G1 Y5 F100\nG1 X1\n", 10, 10, 12, 10},
        {"G0 X10 Y0\nG68 X0 Y0 R90\nG91 G1 X0 F100\nG1 Y0\n", 10, 0, 10, 0},
        {"G0 X5 Y5\nG68 X0 Y0 R90\nG91 G1 X10 F100\nG1 Y10\n", 5, 15, -5, 15},
        {"G0 X5 Y0\nG10 L2 P1 R90\nG54\nG91 G1 Y10 F100\nG1 X10\n", -5, 0, -5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const TraceResult r = TraceText(c.program);
        ASSERT_EQ(-1, r.code) << r.errorText;
        std::vector<Position9> lines;
        for (const MotionCmd::Data& rec : r.records)
            if (rec.type == MotionCmd::MoveLine)
                lines.push_back(rec.move.position);
        ASSERT_EQ(2u, lines.size());
        EXPECT_NEAR(c.x1, lines[0].x, 1e-9);
        EXPECT_NEAR(c.y1, lines[0].y, 1e-9);
        EXPECT_NEAR(c.x2, lines[1].x, 1e-9);
        EXPECT_NEAR(c.y2, lines[1].y, 1e-9);
    }
}

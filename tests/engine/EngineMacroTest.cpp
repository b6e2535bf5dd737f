// The built-in homing and measuring macros, run by the real engine thread on
// the simulated controller against a simulated workshop.

#include "WorkshopTestSupport.h"
#include "core/Report.h"

#include <cmath>

#include "TestSupport.h"
#include "machinecmds/BuiltInMacros.h"

using namespace EngineTest;
using namespace WorkshopTest;

namespace
{
constexpr int kHome = 1004, kWorkPositionMeasure = 939, kToolOffsetMeasure = 976, kMeasureCoordinateSystem = 1006,
              kMeasureWorkOffset = 1007, kMeasureCircleCenter = 1008, kMeasureSurface = 1009;
} // namespace

class EngineMacro : public EngineEnv
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        FastMachine();
        MacroMachine();
        gSettings.refSensorPin[1] = 0;
    }

    // Engine and simulator (the carriage at the counter's start place), the
    // workshop of the text installed.
    void Start(const std::string& workshopText, double startX = 0, double startY = 0, double startZ = 0)
    {
        gSettings.simPosition[0] = startX * 1000.0;
        gSettings.simPosition[1] = startY * 1000.0;
        gSettings.simPosition[2] = startZ * 1000.0;
        MakeEngine();
        ConnectSim();
        InstallWorkshop(machine, workshopText);
    }

    double Carriage(int axis) { return WorkshopTest::Carriage(machine, axis); }

    static double Param(const char* name) { return gInterpreter.state.globalParams.GetNamedParam(name); }
    static void SetParam(const char* name, double value)
    {
        gInterpreter.state.globalParams.SetNamedParam(name, 0, 0, value);
    }

    // Runs the macro of the id to its end, answering its dialogs with OK
    // (the fields keep their parameters' values) and its messages; the
    // messages shown.
    std::vector<std::string> RunMacro(int id)
    {
        LoadProgram(BuiltInMacroText(id));
        std::vector<std::string> shown;
        EXPECT_TRUE(RunToEndAnswering(shown, 60.0)) << "the macro " << id << " ended";
        return shown;
    }
};

TEST_F(EngineMacro, HomeInOrderAndFromAnyStartPlace)
{
    // Z toward its + switch first, then X and Y toward their - switches in
    // one pass.
    const double starts[2][3] = {{0, 0, 0}, {1.5, -0.5, -1}};
    for (const auto& s : starts) {
        SCOPED_TRACE(s[0]);
        ConfigureHome();
        Start(kHomeSwitches, s[0], s[1], s[2]);
        EXPECT_TRUE(RunMacro(kHome).empty());
        EXPECT_TRUE(AlertMessages().empty());
        const Position9 p = MachinePosition();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p.axis[i], kHomeMachine[i], kStep) << i;
            EXPECT_NEAR(Carriage(i), kHomeCarriage[i], kStep) << i;
        }
        machine.Disconnect();
    }
}

TEST_F(EngineMacro, HomeWithoutOrdersOrWithAMissingPin)
{
    Start("switch Z+ 1\nswitch X- -1\n");
    // All orders 0: nothing moves.
    EXPECT_TRUE(RunMacro(kHome).empty());
    EXPECT_NEAR(Carriage(0), 0.0, 1e-9);
    EXPECT_NEAR(Carriage(2), 0.0, 1e-9);

    // Z is homed, then X's - switch has no pin: the message, and the end.
    gSettings.homeOrder[2] = 1;
    gSettings.homeDir[2] = 1;
    gSettings.refLimitPosPin[2] = 5;
    gSettings.motorLimitPos[2] = 10.0;
    gSettings.homeSwitchHysteresis = 0.0;
    gSettings.homePos[2] = 9.0;
    gSettings.homeOrder[0] = 2;
    gSettings.homeDir[0] = -1;
    gSettings.refLimitNegPin[0] = 0;
    gSettings.homeOrder[1] = 3;
    gSettings.homeDir[1] = -1;
    gSettings.refLimitNegPin[1] = 4;
    const std::vector<std::string> shown = RunMacro(kHome);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Limit switch X- is not configured");
    EXPECT_NEAR(MachinePosition().axis[2], 9.0, kStep);
    EXPECT_NEAR(Carriage(2), 0.0, kStep);
    EXPECT_NEAR(Carriage(0), 0.0, 1e-9) << "no later axis moved";
    EXPECT_NEAR(Carriage(1), 0.0, 1e-9);
}

TEST_F(EngineMacro, WorkPositionMeasure)
{
    Start("plane -12.5 0 0\n");
    EXPECT_TRUE(RunMacro(kWorkPositionMeasure).empty());
    EXPECT_TRUE(AlertMessages().empty());
    EXPECT_NEAR(Param("_probe_z"), -12.5, kStep);
    EXPECT_NEAR(MachinePosition().axis[2], 0.0, kStep) << "back at the remembered Z";

    gSettings.refSensorPin[0] = 0;
    LoadProgram("G53 G0 Z-1\nM2\n");
    ASSERT_TRUE(RunToEnd());
    const std::vector<std::string> shown = RunMacro(kWorkPositionMeasure);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Sensor is not configured");
    EXPECT_NEAR(Carriage(2), -1.0, kStep) << "no motion";
}

TEST_F(EngineMacro, ToolOffsetMeasure)
{
    // The sensor at X 2 Y 1, its top at machine Z -4 (a plane only over it).
    gSettings.probeSensorPos[0] = 2.0;
    gSettings.probeSensorPos[1] = 1.0;
    gSettings.probeSensorPos[2] = -5.0;
    gSettings.motorLimitNeg[2] = -20.0;
    struct Case
    {
        double limitPos;  // the Z limit, the safe height
        double startZ;    // the remembered work Z
        double endZ;      // machine Z at the end
    };
    // The offset is the touch minus the sensor's Z, 1: the remembered work
    // Z 0 is machine 1, restored below a limit of 3, not at a limit of 1;
    // work Z 2.5 would be machine 3.5, beyond the limit: the tool stays at
    // the safe height.
    const Case cases[] = {{3.0, 0.0, 1.0}, {1.0, 0.0, 1.0}, {3.0, 2.0, 3.0}, {3.0, 2.5, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limitPos + c.startZ);
        gSettings.motorLimitPos[2] = c.limitPos;
        Start("plane -4 0 0 1 0 3 2\n", -1, 0.5, c.startZ);
        LoadProgram("G49\nM2\n");
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(RunMacro(kToolOffsetMeasure).empty());
        EXPECT_TRUE(AlertMessages().empty());
        EXPECT_NEAR(Param("_probe_z"), -4.0, kStep);
        EXPECT_NEAR(Param("_tooloff_z"), 1.0, kStep);
        const Position9 p = MachinePosition();
        EXPECT_NEAR(p.axis[0], -1.0, kStep) << "back over the start";
        EXPECT_NEAR(p.axis[1], 0.5, kStep);
        EXPECT_NEAR(p.axis[2], c.endZ, kStep);
        machine.Disconnect();
    }
}

TEST_F(EngineMacro, MeasureCornerOfATurnedBlock)
{
    // The corner at X 2 Y 3, the edges turned by 5 degrees; the probe starts
    // in front of the -Y edge, to the right of the -X edge.
    const std::string workshop = "block 2 3 10 10 5 1\n";
    const double c = std::cos(5.0 * M_PI / 180.0), s = std::sin(5.0 * M_PI / 180.0);
    for (int id : {kMeasureCoordinateSystem, kMeasureWorkOffset}) {
        SCOPED_TRACE(id);
        Start(workshop, 3.5, 1, 0);
        LoadProgram("G54\nG10 L2 P1 X0 Y0 R0\nG92.1\nM2\n");
        ASSERT_TRUE(RunToEnd());
        SetParam("_measure_coordinatesystem-distance", 4.0);
        SetParam("_measure_workoffset-distance", 4.0);
        const std::vector<std::string> shown = RunMacro(id);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(Report::LogContains("Origin is at: X2.0"));
        if (id == kMeasureCoordinateSystem) {
            EXPECT_EQ(shown[0].rfind("Coordinate system 1 is set to X2.000 Y3.00", 0), 0u) << shown[0];
            EXPECT_NE(shown[0].find(" R5.0"), std::string::npos) << shown[0];
            EXPECT_NEAR(Param("_coord_system_x"), 2.0, kStep);
            EXPECT_NEAR(Param("_coord_system_y"), 3.0, kStep);
            EXPECT_NEAR(Param("_coord_system_rot"), 5.0, 0.01);
            // Back off the corner by the retract distance along the turned
            // axes.
            EXPECT_NEAR(Carriage(0), 2.0 - c + s, 2 * kStep);
            EXPECT_NEAR(Carriage(1), 3.0 - s - c, 2 * kStep);
        } else {
            EXPECT_EQ(shown[0], "Working position is set to X0 Y0 at origin");
            EXPECT_NEAR(MachinePosition().axis[0], 1.0, kStep);
            EXPECT_NEAR(MachinePosition().axis[1], 2.0, kStep);
            EXPECT_NEAR(Param("_x"), -1.0, kStep);
            EXPECT_NEAR(Param("_y"), -1.0, kStep);
        }
        machine.Disconnect();
    }
}

TEST_F(EngineMacro, MeasureCircleCenter)
{
    gSettings.probeSensorSizeXY = 2.0;
    Start("bore 5 4 20\n", 7, 1, 0);
    EXPECT_TRUE(RunMacro(kMeasureCircleCenter).empty());
    // The bore's wall is 10 from its centre; the tip is a point.
    EXPECT_NEAR(MachinePosition().axis[0], 5.0, kStep);
    EXPECT_NEAR(MachinePosition().axis[1], 4.0, kStep);
    EXPECT_TRUE(Report::LogContains("Distance from start: X-2.000 Y3.000, Diameter: 22.000"));
}

TEST_F(EngineMacro, MeasureSurfaceWritesItsLog)
{
    TestSupport::TempDir work{"brev-surface"};
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(work.path);
    struct Case
    {
        double step;
        int lines;
    };
    // Step 5: a zigzag of three rows. Step 15 over 10: one point at the
    // row's start and one past its end; the next row would start beyond the
    // end. (The surface rises less than the retract between two points.)
    for (const Case c : {Case{5.0, 9}, Case{15.0, 2}}) {
        SCOPED_TRACE(c.step);
        Start("plane -2 0.05 -0.03\n");
        SetParam("_measure_surface-size_x", 10.0);
        SetParam("_measure_surface-size_y", 10.0);
        SetParam("_measure_surface-step", c.step);
        EXPECT_TRUE(RunMacro(kMeasureSurface).empty());
        const std::string log = TestSupport::ReadAll(work.path / "MeasureSurface.txt");
        std::vector<std::string> lines;
        std::istringstream in(log);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        ASSERT_EQ(static_cast<int>(lines.size()), c.lines) << log;
        for (const std::string& l : lines) {
            double x = 0, y = 0, z = 0;
            ASSERT_EQ(std::sscanf(l.c_str(), "X%lf Y%lf Z%lf", &x, &y, &z), 3) << l;
            // Relative to the first touch at X 0 Y 0.
            EXPECT_NEAR(z, 0.05 * x - 0.03 * y, 2 * kStep) << l;
        }
        EXPECT_EQ(lines.back().rfind(c.step == 5.0 ? "X10.000 Y10.000" : "X15.000 Y0.000", 0), 0u) << log;
        machine.Disconnect();
    }
    std::filesystem::current_path(before);
}

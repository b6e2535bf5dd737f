// The homing and measuring macros on the simulated controller: what they
// leave behind once they have restored the modal state, the switch or edge
// they never reach, and the short runs of a quick machine.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GcodeRunCall.h"
#include "WorkshopTestSupport.h"
#include "machinecmds/BuiltInMacros.h"

using namespace EngineTest;
using namespace WorkshopTest;

namespace
{
constexpr int kHome = 1004, kWorkPositionMeasure = 939, kToolOffsetMeasure = 976, kMeasureCoordinateSystem = 1006,
              kMeasureWorkOffset = 1007;

// Path limits that let the axes reach the programmed speeds: the defaults
// (40 mm/s, 25 mm/s²) keep a move of a few millimetres near 8 mm/s.
void QuickPaths(double speed = 100.0, double acceleration = 2000.0)
{
    gSettings.motionMaxSpeed = speed;
    gSettings.motionMaxAcceleration = acceleration;
    gSettings.motionMaxDeceleration = acceleration;
}
} // namespace

class WorkshopMacro : public EngineEnv
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        FastMachine();
        QuickPaths();
        MacroMachine();
    }

    // Engine and simulator with the carriage at the start place, the
    // workshop of the text installed; the program's text run first.
    void Start(const std::string& workshopText, double x, double y, double z, const std::string& before)
    {
        gSettings.simPosition[0] = x * 1000.0;
        gSettings.simPosition[1] = y * 1000.0;
        gSettings.simPosition[2] = z * 1000.0;
        MakeEngine();
        ConnectSim();
        InstallWorkshop(machine, workshopText);
        LoadProgram(before + "M2\n");
        ASSERT_TRUE(RunToEnd());
    }

    static double Param(const char* name) { return gInterpreter.state.globalParams.GetNamedParam(name); }

    // Runs the macro to its end, answering dialogs with OK and messages; the
    // messages shown.
    std::vector<std::string> RunMacro(int id, double seconds = 30.0)
    {
        LoadProgram(BuiltInMacroText(id));
        std::vector<std::string> shown;
        EXPECT_TRUE(RunToEndAnswering(shown, seconds)) << "the macro " << id << " ended";
        return shown;
    }

    // Whether the engine showed the text, answered during the run (in the
    // messages RunMacro returns) or still waiting.
    static bool Shown(const std::vector<std::string>& shown, const std::string& text)
    {
        for (const std::string& m : shown)
            if (m.find(text) != std::string::npos)
                return true;
        return HasAlert(text);
    }

    // A position after a move of its own: the work position the
    // interpreter computes from the live offsets.
    double WorkAfterMove(const char* axisWord, const char* param)
    {
        LoadProgram(std::string("G91 G0 ") + axisWord + "0\nG90\n#<_r> = #<" + param + ">\nM2\n");
        EXPECT_TRUE(RunToEnd());
        return Param("_r");
    }
};

TEST_F(WorkshopMacro, WorkPositionMeasureKeepsTheWorkZItSet)
{
    // Started in incremental mode: the macro's G90 ends with it, the work Z
    // it set stays.
    Start("plane -12.5 0 0\n", 0, 0, 0, "G92.1\nG91\n");
    EXPECT_TRUE(RunMacro(kWorkPositionMeasure).empty());
    EXPECT_TRUE(AlertMessages().empty());
    EXPECT_NEAR(MachinePosition().axis[2], 0.0, kStep);
    EXPECT_NEAR(Param("_z"), 15.5, kStep);
    EXPECT_NEAR(Param("_workoff_z"), -15.5, kStep);
    EXPECT_EQ(Param("_distancemode"), 91.0);
    EXPECT_NEAR(WorkAfterMove("Z", "_z"), 15.5, kStep);
}

TEST_F(WorkshopMacro, ToolOffsetMeasureKeepsTheOffsetItSet)
{
    // The sensor's plane at machine Z -4 over X 1..3 Y 0..2; the sensor's Z
    // -5: the offset is 1. Started in incremental mode with an offset of 7.
    gSettings.probeSensorPos[0] = 2.0;
    gSettings.probeSensorPos[1] = 1.0;
    gSettings.probeSensorPos[2] = -5.0;
    gSettings.motorLimitNeg[2] = -20.0;
    gSettings.motorLimitPos[2] = 3.0;
    Start("plane -4 0 0 1 0 3 2\n", -1, 0.5, 0, "G43.1 Z7\nG91\n");
    EXPECT_TRUE(RunMacro(kToolOffsetMeasure).empty());
    EXPECT_TRUE(AlertMessages().empty());
    EXPECT_NEAR(Param("_tooloff_z"), 1.0, kStep);
    EXPECT_EQ(Param("_distancemode"), 91.0);
    // The start, machine Z 0, was work Z -7; with the new offset that is
    // machine -6, inside the limits: the macro went down there.
    EXPECT_NEAR(MachinePosition().axis[2], -6.0, kStep);
    EXPECT_NEAR(WorkAfterMove("Z", "_z"), -7.0, kStep);
}

TEST_F(WorkshopMacro, MeasureWorkOffsetLeavesTheCornerAtZero)
{
    // A block turned by 5 degrees, its corner at X 2 Y 3; a G92 offset
    // before the run is replaced by the one the macro sets.
    Start("block 2 3 10 10 5 1\n", 3.5, 1, 0, "G54\nG10 L2 P1 X0 Y0 R0\nG92 X50 Y50\n");
    gInterpreter.state.globalParams.SetNamedParam("_measure_workoffset-distance", 0, 0, 4.0);
    const std::vector<std::string> shown = RunMacro(kMeasureWorkOffset);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Working position is set to X0 Y0 at origin");
    EXPECT_NEAR(MachinePosition().axis[0], 1.0, kStep);
    EXPECT_NEAR(MachinePosition().axis[1], 2.0, kStep);
    EXPECT_NEAR(WorkAfterMove("X", "_x"), -1.0, kStep);
    EXPECT_NEAR(WorkAfterMove("Y", "_y"), -1.0, kStep);
}

TEST_F(WorkshopMacro, MeasureCoordinateSystemWithAnEdgeMissed)
{
    // Nothing in front of the probe: its first move runs its full length and
    // ends in the engine's error. Quick enough only with a very fast probe.
    for (int i = 0; i < 3; ++i) {
        gSettings.motorMaxSpeed[i] = 10000.0;
        gSettings.motorMaxAcceleration[i] = 100000.0;
        gSettings.motorMaxDeceleration[i] = 100000.0;
    }
    QuickPaths(10000.0, 100000.0);
    gSettings.speedProbe = 600000.0;
    Start("block 2 -30 10 10 0 1\n", 3.5, 1, 0, "G54\nG10 L2 P1 X7 Y8 R3\nG92 X1 Y2\nG52 X4\n");
    gInterpreter.state.globalParams.SetNamedParam("_measure_coordinatesystem-distance", 0, 0, 4.0);
    const std::vector<std::string> shown = RunMacro(kMeasureCoordinateSystem);
    EXPECT_TRUE(Shown(shown, "Probe was expected to trip.")) << ::testing::PrintToString(shown);
    // The whole probe move, the offsets cleared (the engine's stop may drop
    // the last few cycles of it).
    EXPECT_NEAR(MachinePosition().axis[1], 10000.0, 0.5);
    EXPECT_NEAR(MachinePosition().axis[0], 3.5, kStep);
    // The offsets as the macro cleared them; nothing written.
    EXPECT_EQ(Param("_coord_system_x"), 0.0);
    EXPECT_EQ(Param("_coord_system_y"), 0.0);
    EXPECT_EQ(Param("_coord_system_rot"), 0.0);
    EXPECT_EQ(Param("_workoff_x"), 0.0);
    EXPECT_EQ(Param("_axisoff_x"), 0.0);
}

TEST_F(WorkshopMacro, HomeStopsAtASwitchItNeverReaches)
{
    // Z homes up to its switch; X has no switch on its way: its homing move
    // runs its full 100000 and ends in the engine's error, X's counter not
    // set, Y not homed. A very fast homing speed and 100 steps per unit keep
    // that run short.
    ConfigureHome();
    for (int i = 0; i < 3; ++i) {
        gSettings.motorStepsPerUnit[i] = 100.0;
        gSettings.motorMaxSpeed[i] = 20000.0;
        gSettings.motorMaxAcceleration[i] = 1000000.0;
        gSettings.motorMaxDeceleration[i] = 1000000.0;
    }
    QuickPaths(20000.0, 1000000.0);
    gSettings.speedHome = 1000000.0;
    Start("switch Z+ 1.25\nswitch Y- -1.5\n", 0, 0, 0, "");
    const std::vector<std::string> shown = RunMacro(kHome, 60.0);
    EXPECT_TRUE(Shown(shown, "Probe was expected to trip.")) << ::testing::PrintToString(shown);
    constexpr double step = 0.01;
    EXPECT_NEAR(MachinePosition().axis[2], kHomeMachine[2], step);
    EXPECT_NEAR(Carriage(machine, 2), kHomeCarriage[2], step);
    EXPECT_NEAR(MachinePosition().axis[0], -100000.0, 1.0) << "the counter went along, no G10 L9";
    EXPECT_NEAR(Carriage(machine, 0), -100000.0, 1.0);
    EXPECT_NEAR(Carriage(machine, 1), 0.0, step);
    EXPECT_NEAR(MachinePosition().axis[1], 0.0, step);
}

TEST_F(WorkshopMacro, HomeFromOnASwitch)
{
    // Started with X on its switch (beyond it): the homing move trips where
    // it stands and the axis ends at home as from anywhere else.
    ConfigureHome();
    Start(kHomeSwitches, -2.5, 0, 0, "");
    EXPECT_TRUE(RunMacro(kHome).empty());
    EXPECT_TRUE(AlertMessages().empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(MachinePosition().axis[i], kHomeMachine[i], kStep) << i;
    EXPECT_NEAR(Carriage(machine, 0), -2.5 + (-99.0 - -100.5), kStep);
    EXPECT_NEAR(Carriage(machine, 1), kHomeCarriage[1], kStep);
}

// gcode-run's --param reads what a macro left.
TEST(WorkshopTool, WorkPositionMeasureAndItsParameters)
{
    GcodeRunCall::ToolFolder folder(GCODE_RUN_PATH, "gcode-run-workshop");
    std::string args = "--engine --set speedProbe=1200 --set speedTraverse=6000 --set motionMaxSpeed=100"
                       " --set motionMaxAcceleration=2000 --set motionMaxDeceleration=2000"
                       " --set refSensorPin0=1 --set probeSensorSizeZ=3";
    for (int a = 0; a < 3; ++a) {
        const std::string n = std::to_string(a);
        args += " --set motorStepsPerUnit" + n + "=1000 --set motorMaxSpeed" + n + "=100 --set motorMaxAcceleration" +
                n + "=2000 --set motorMaxDeceleration" + n + "=2000";
    }
    const std::string world = folder.Program("world.txt", "plane -12.5 0 0\n");
    const GcodeRunCall::Output o = folder.Call(args + " --world " + world + " --macro 939 --param _workoff_z");
    ASSERT_EQ(o.exitCode, 0) << o.err;
    std::vector<std::string> probes, params;
    for (const std::string& line : o.out) {
        if (line.rfind("probe ", 0) == 0)
            probes.push_back(line);
        if (line.rfind("param ", 0) == 0)
            params.push_back(line);
    }
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].rfind("probe tripped 0.000000 0.000000 -12.500000 ", 0), 0u) << probes[0];
    const std::vector<std::string> expected = {"param _workoff_z -15.500000"};
    EXPECT_EQ(params, expected);
}

// Measure Surface's Step field starts at 0.001: a Step of 0 is refused before
// anything moves (it probed one point for ever); the smallest one is taken.
TEST(WorkshopTool, MeasureSurfaceRefusesAStepOfZero)
{
    GcodeRunCall::ToolFolder folder(GCODE_RUN_PATH, "gcode-run-surface");
    std::string args = "--engine --set speedProbe=1200 --set speedTraverse=6000 --set motionMaxSpeed=100"
                       " --set motionMaxAcceleration=2000 --set motionMaxDeceleration=2000 --set refSensorPin0=1";
    for (int a = 0; a < 3; ++a)
        args += " --set motorStepsPerUnit" + std::to_string(a) + "=1000";
    const std::string world = folder.Program("plane.txt", "plane -2 0 0\n");
    const std::string call = "cd " + folder.dir.path.string() + " && " + GCODE_RUN_PATH + " " + args + " --world " +
                             world + " --macro 1009 --dialog 'Size X=0.002' --dialog 'Size Y=0' --dialog Step=";
    const GcodeRunCall::Output refused = GcodeRunCall::Run(call + "0", folder.dir.path / "err.txt");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--dialog Step=0: outside the field's range 0.001 to 10000"), std::string::npos)
        << refused.err;
    for (const std::string& line : refused.out)
        EXPECT_NE(line.rfind("probe ", 0), 0u) << line;
    EXPECT_FALSE(std::filesystem::exists(folder.dir.path / "MeasureSurface.txt"));

    const GcodeRunCall::Output smallest = GcodeRunCall::Run(call + "0.001", folder.dir.path / "err.txt");
    ASSERT_EQ(smallest.exitCode, 0) << smallest.err;
    EXPECT_EQ(TestSupport::ReadAll(folder.dir.path / "MeasureSurface.txt"),
              "X0.000 Y0.000 Z0.000\nX0.001 Y0.000 Z0.000\nX0.002 Y0.000 Z0.000\n");
}

TEST_F(WorkshopMacro, ProbesThatStartTrippedStopWhereTheyStand)
{
    // A plane at Z -3: the tip at Z -4 is in contact, at Z 0 it is not.
    struct Case
    {
        const char* program; // its result goes to #<_r>
        double z;            // the touch and where the carriage stays
    };
    const Case cases[] = {
        {"G0 Z-4\nG38.3 Z-6 F1200\n", -4.0}, // contact coming on, on already
        {"G38.4 Z-6 F1200\n", 0.0},          // going off, off already
        {"G38.5 Z-6 F1200\n", 0.0},
    };
    Start("plane -3 0 0\n", 0, 0, 0, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        LoadProgram(std::string("G90 G53 G0 Z0\n") + c.program + "#<_r> = #<_probe_z>\n#<_hit> = #<_probe>\nM2\n");
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(AlertMessages().empty());
        EXPECT_NEAR(Param("_r"), c.z, kStep);
        EXPECT_EQ(Param("_hit"), 1.0);
        EXPECT_NEAR(Carriage(machine, 2), c.z, kStep);
    }
}

TEST_F(WorkshopMacro, ModalRestoreBringsBackModesNotOffsets)
{
    // M72, and the return from a level stored with M73: the distance mode
    // comes back, the G92 and tool offsets set meanwhile stay.
    struct Case
    {
        const char* subs; // definitions before the program
        const char* body;
    };
    const Case cases[] = {
        {"", "M70\nG92 Z5\nG91\nG43.1 Z2\nM72\n"},
        {"o<s> sub\nM73\nG92 Z5\nG91\nG43.1 Z2\no<s> endsub\n", "o<s> call\n"},
    };
    Start("", 0, 0, 0, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        for (const char* name : {"_rd", "_rw", "_rt"})
            gInterpreter.state.globalParams.SetNamedParam(name, 0, 0, std::nan(""));
        LoadProgram(std::string(c.subs) + "G90 G92.1 G49\n" + c.body +
                    "#<_rd> = #<_distancemode>\n#<_rw> = #<_workoff_z>\n#<_rt> = #<_tooloff_z>\nM2\n");
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(AlertMessages().empty());
        EXPECT_EQ(Param("_rd"), 90.0);
        EXPECT_NEAR(Param("_rw"), -5.0, 1e-9);
        EXPECT_NEAR(Param("_rt"), 2.0, 1e-9);
    }
}

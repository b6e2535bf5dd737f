// Probe moves of the real engine thread on the simulated controller, against
// a simulated workshop of switches and surfaces.

#include "WorkshopTestSupport.h"

using namespace EngineTest;
using namespace WorkshopTest;

class EngineProbe : public EngineEnv
{
protected:
    // Engine and simulator, with the workshop of the text installed.
    void Start(const std::string& workshopText)
    {
        FastMachine();
        MakeEngine();
        ConnectSim();
        InstallWorkshop(machine, workshopText);
    }

    double Carriage(int axis) { return WorkshopTest::Carriage(machine, axis); }

    double Param(const char* name) { return gInterpreter.state.globalParams.GetNamedParam(name); }
};

TEST_F(EngineProbe, TouchesAPlaneAndGoesOn)
{
    Start("plane -12.5 0 0\n");
    LoadProgram("G38.2 Z-20 F3000\n#<_pz> = #<_probe_z>\n#<_hit> = #<_probe>\nG0 Z-2\nM2\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(AlertMessages().empty());
    EXPECT_NEAR(Param("_pz"), -12.5, kStep);
    EXPECT_EQ(Param("_hit"), 1.0);
    // The rest of the probe move was dropped; the next move starts from the
    // touch.
    EXPECT_NEAR(MachinePosition().axis[2], -2.0, 1e-9);
    EXPECT_NEAR(Carriage(2), -2.0, 1e-9);
}

TEST_F(EngineProbe, ModesAgainstTheWorkshop)
{
    // A block with its top at 1 and a plane at -3 beside it; a switch X+.
    const std::string workshop = "block 2 0 4 4 0 1\nplane -3 0 0\nswitch X+ 1.25\n";
    struct Case
    {
        const char* program;  // after the probe, its result goes to #<_r>
        const char* alert;    // "" none
        double expectResult;  // NaN: not checked
        int axis;             // the axis of the final machine position
        double expectPos;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        // Contact coming on: the block's side at X 2.
        {"G0 Z0\nG38.2 X3 F1200\n#<_r> = #<_probe_x>\n", "", 2.0, 0, 2.0},
        // Contact going off: started inside the block, up to its top.
        {"G0 X3 Z0\nG38.4 Z3 F1200\n#<_r> = #<_probe_z>\n", "", 1.0, 2, 1.0},
        // The home switch, moving toward it.
        {"G38.1 X+10 F1200\n#<_r> = #<_probe_x>\n", "", 1.25, 0, 1.25},
        // No contact on the way: 2 and 4 stop with the planner's message,
        // 3 and 5 go on at the end of the move.
        {"G38.2 Z-2 F1200\nG0 X1\n", "Probe was expected to trip.", nan, 0, 0.0},
        {"G38.3 Z-2 F1200\n#<_r> = #<_probe>\n", "", 0.0, 2, -2.0},
        {"G0 X3 Z0\nG38.4 Y2 F1200\nG0 X1\n", "Probe was expected to trip.", nan, 1, 2.0},
        {"G0 X3 Z0\nG38.5 Y2 F1200\n", "", nan, 1, 2.0},
        // A probe that starts in contact trips where it stands.
        {"G0 X3 Z0\nG38.2 X4 F1200\n#<_r> = #<_probe_x>\n", "", 3.0, 0, 3.0},
    };
    Start(workshop);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        AnswerAllAlerts();
        gInterpreter.state.globalParams.SetNamedParam("_r", 0, 0, nan);
        LoadProgram(std::string("G90 G53 G0 Z0\nG53 G0 X0 Y0\n") + c.program + "M2\n");
        ASSERT_TRUE(RunToEnd());
        if (*c.alert != '\0')
            EXPECT_TRUE(HasAlert(c.alert));
        else
            EXPECT_TRUE(AlertMessages().empty());
        if (!std::isnan(c.expectResult)) {
            EXPECT_NEAR(Param("_r"), c.expectResult, kStep);
        }
        EXPECT_NEAR(MachinePosition().axis[c.axis], c.expectPos, kStep);
        EXPECT_NEAR(Carriage(c.axis), c.expectPos, kStep);
    }
}

TEST_F(EngineProbe, SettingThePositionMovesTheCounterNotTheCarriage)
{
    Start("switch X- -3\n");
    LoadProgram("G38.1 X-10 F1200\nG10 L9 X-50\nG53 G0 X-45\nM2\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(AlertMessages().empty());
    EXPECT_NEAR(MachinePosition().axis[0], -45.0, kStep);
    EXPECT_NEAR(Carriage(0), 2.0, kStep);
    // Only the switch of the moving direction counts: moving away from the
    // X- switch while on it is no trip, and nothing else stops the move.
    LoadProgram("G53 G0 X-52\nG38.1 X+10 F6000\nM2\n");
    const int before = gCompletions.load();
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return Carriage(0) > 0.0; }));
    engine->SetCtrlStopHardBegin();
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() > before && engine->GetEngineState() == 0; }));
}

TEST_F(EngineProbe, WithoutAWorkshopNothingTrips)
{
    MakeEngine();
    ConnectSim();
    LoadProgram("G38.2 Z-1 F600\nM2\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(HasAlert("Probe was expected to trip."));
    EXPECT_NEAR(MachinePosition().axis[2], -1.0, 1e-9);
}

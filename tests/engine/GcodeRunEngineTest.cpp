// gcode-run --engine against gcode-run's planner run: on programs without
// synchronisation points both give the same end position, machine time and
// step count, and peaks that differ only by the motor steps' rounding; the
// engine's controls, its alerts and its exit codes.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GcodeRunCall.h"
#include "TestSupport.h"

namespace
{
using ToolRun = GcodeRunCall::SummaryRun;

// Fast motion and fine steps: the fixtures take a second or less in real
// time, and a step is 5e-8 mm.
std::string Settings()
{
    std::string s = "--set motionMaxSpeed=100 --set motionMaxAcceleration=500 --set motionMaxDeceleration=500";
    for (int a = 0; a < 3; ++a) {
        const std::string n = std::to_string(a);
        s += " --set motorStepsPerUnit" + n + "=20000000 --set motorMaxSpeed" + n + "=100 --set motorMaxAcceleration" +
             n + "=500 --set motorMaxDeceleration" + n + "=500";
    }
    return s;
}

std::string Fixture(const std::string& name)
{
    return TestSupport::FixturePath("engine", name).string();
}

class GcodeRunEngine : public ::testing::Test, protected GcodeRunCall::ToolFolder
{
protected:
    GcodeRunEngine() : ToolFolder(GCODE_RUN_PATH, "gcode-run-engine") {}
};
} // namespace

TEST_F(GcodeRunEngine, AgreesWithThePlannerRun)
{
    for (const char* name : {"blend.nc", "rapid.nc", "stops.nc"}) {
        const ToolRun planned = SummaryCall(Settings() + " " + Fixture(name));
        const ToolRun run = SummaryCall(Settings() + " --engine " + Fixture(name));
        ASSERT_EQ(planned.exitCode, 0) << name << planned.err;
        ASSERT_EQ(run.exitCode, 0) << name << run.err;
        EXPECT_EQ(run.lines.at("time"), planned.lines.at("time")) << name;
        EXPECT_EQ(run.lines.at("steps"), planned.lines.at("steps")) << name;
        EXPECT_EQ(run.lines.at("state"), planned.lines.at("state")) << name;
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(run.lines.at("end")[i], planned.lines.at("end")[i], 1e-9) << name << " axis " << i;
        // v, vlimit, a, alimit, d, dlimit: a step of rounding moves a speed
        // by 5e-5 and an acceleration by 0.05.
        for (const char* key : {"axis X", "axis Y", "axis Z", "path"}) {
            const std::vector<double>& a = run.lines.at(key);
            const std::vector<double>& b = planned.lines.at(key);
            ASSERT_EQ(a.size(), 6u) << key;
            EXPECT_NEAR(a[0], b[0], 2e-4) << name << " " << key << " v";
            EXPECT_NEAR(a[2], b[2], 0.25) << name << " " << key << " a";
            EXPECT_NEAR(a[4], b[4], 0.25) << name << " " << key << " d";
        }
        EXPECT_GT(run.lines.at("wall")[0], 0.0);
    }
}

TEST_F(GcodeRunEngine, ControlsAlertsAndExitCodes)
{
    const std::string full = Settings() + " --engine " + Fixture("blend.nc");
    const ToolRun whole = SummaryCall(full);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const double time = whole.lines.at("time")[0];

    // A soft stop part-way: the job ends there, without an error.
    const ToolRun stopped = SummaryCall(Settings() + " --stop-at 0.2 --engine " + Fixture("blend.nc"));
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_EQ(stopped.lines.at("state")[0], 7.0);
    EXPECT_LT(stopped.lines.at("time")[0], time);

    // A pause that resumes after 0.1 s still ends where the program ends.
    const ToolRun paused = SummaryCall(Settings() + " --pause-at 0.2:0.1 --engine " + Fixture("blend.nc"));
    EXPECT_EQ(paused.exitCode, 0) << paused.err;
    EXPECT_GT(paused.lines.at("time")[0], time + 0.1);
    EXPECT_EQ(paused.lines.at("end"), whole.lines.at("end"));

    // Half the feed from 0.1 s on: the same path, taken more slowly.
    const ToolRun slower = SummaryCall(Settings() + " --override-at 0.1:0.5 --engine " + Fixture("blend.nc"));
    EXPECT_EQ(slower.exitCode, 0) << slower.err;
    EXPECT_EQ(slower.lines.at("state"), whole.lines.at("state"));
    EXPECT_EQ(slower.lines.at("end"), whole.lines.at("end"));
    EXPECT_GT(slower.lines.at("time")[0], time + 0.05);

    // Dialogs are answered; an error alert is printed and gives exit code 1.
    const std::string program = Program("error.nc", "G0 X1\n(msgdlg,Check|the part)\nG0 X2\nG4 P0.01\nG999\n");
    const ToolRun failed = SummaryCall(Settings() + " --engine " + program);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("G999"), std::string::npos) << failed.err;
    EXPECT_NEAR(failed.lines.at("end")[0], 2.0, 1e-9) << "past the dialog";

    EXPECT_EQ(SummaryCall("--engine --trace " + Fixture("blend.nc")).exitCode, 2);
}

// With the motor steps of the default settings (100 per mm, so that a step
// of rounding in one period is 10 mm/s), a single line's peaks are the
// path's, as the planner run reports them: its acceleration the limit, not
// the steps' rounding.
TEST_F(GcodeRunEngine, PeaksAreThePathsNotTheRoundingOfItsSteps)
{
    std::string limits = "--set motionMaxSpeed=100 --set motionMaxAcceleration=500 --set motionMaxDeceleration=500";
    for (int a = 0; a < 3; ++a) {
        const std::string n = std::to_string(a);
        limits += " --set motorMaxSpeed" + n + "=100 --set motorMaxAcceleration" + n +
                  "=500 --set motorMaxDeceleration" + n + "=500";
    }
    const std::string program = Program("line.nc", "G21 G90\nG1 X2 Y1 F1200\nM30\n");
    const ToolRun planned = SummaryCall(limits + " " + program);
    const ToolRun run = SummaryCall(limits + " --engine " + program);
    ASSERT_EQ(planned.exitCode, 0) << planned.err;
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.lines.at("steps"), planned.lines.at("steps"));
    for (const char* key : {"axis X", "axis Y", "path"}) {
        SCOPED_TRACE(key);
        const std::vector<double>& a = run.lines.at(key);
        const std::vector<double>& b = planned.lines.at(key);
        ASSERT_EQ(a.size(), 6u);
        ASSERT_EQ(b.size(), 6u);
        EXPECT_NEAR(a[0], b[0], 1e-6) << "v";
        EXPECT_NEAR(a[2], b[2], 1e-3) << "a";
        EXPECT_NEAR(a[4], b[4], 1e-3) << "d";
        EXPECT_LE(a[2], 500 * 1.001) << "a within its limit";
        EXPECT_GT(a[2], 100.0) << "the line accelerates";
    }
}

// A dwell is no stall: two dwells in a row, each longer than the no-progress
// watchdog (shortened here to 1.5 s), and the program runs to its end with
// the planner run's time.
TEST_F(GcodeRunEngine, DwellsLongerThanTheWatchdogComplete)
{
    const std::string program = Program("dwell.nc", "G21 G90\nG1 X1 F3000\nG4 P3\nG4 P3\nG1 X2\nM30\n");
    const ToolRun planned = SummaryCall(Settings() + " " + program);
    const ToolRun run = SummaryCall(Settings() + " --engine " + program, "BREV_GCODE_RUN_NO_PROGRESS=1.5 ");
    ASSERT_EQ(planned.exitCode, 0) << planned.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.lines.at("state"), (std::vector<double>{9})) << "the program's end";
    EXPECT_EQ(run.lines.at("time"), planned.lines.at("time"));
    EXPECT_EQ(run.lines.at("steps"), planned.lines.at("steps"));
    ASSERT_EQ(run.lines.at("end").size(), 9u);
    EXPECT_NEAR(run.lines.at("end")[0], 2.0, 1e-9);
}

// A script block that never ends holds the job in one line: the machine time
// stands still, yet the tool ends at --max-time (its wall time bounds the
// real-time job) and a stop gives the script up.
TEST_F(GcodeRunEngine, AScriptThatNeverEndsDoesNotHoldTheTool)
{
    const std::string program = Program("stuck.nc", "G21\nG0 X1\n!for(;;){}\nG0 X2\nM2\n");
    struct Case
    {
        const char* args;
        int exitCode;
        double state;
    };
    const Case cases[] = {
        {"--max-time 2", 3, 7},                   // soft stop at the limit
        {"--hardstop-at 0 --max-time 30", 0, 8},  // the emergency stop asked for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = SummaryCall(Settings() + " " + c.args + " --engine " + program);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.lines.at("state"), (std::vector<double>{c.state})) << run.err;
        ASSERT_EQ(run.lines.at("end").size(), 9u);
        EXPECT_LT(run.lines.at("end")[0], 1.5) << "G0 X2 after the script never runs";
    }
}

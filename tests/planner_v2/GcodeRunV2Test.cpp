// gcode-run with the planner choice and the hard stop and event controls:
// summaries, states and exit codes as a user sees them.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GcodeRunCall.h"
#include "TestSupport.h"

namespace
{

using ToolRun = GcodeRunCall::Output;

class GcodeRunV2 : public ::testing::Test, protected GcodeRunCall::ToolFolder
{
protected:
    GcodeRunV2() : ToolFolder(GCODE_RUN_PATH, "gcode-run-v2") {}
};

} // namespace

// 100 at 20/s under exact stop. The second planner finishes the step under
// way before a request takes effect: its ramps end one cycle later.
TEST_F(GcodeRunV2, PlannerAndControls)
{
    const std::string file = Program("long.nc", "G21 G90 G61\nG1 X100 F1200\nM30\n");
    struct Case
    {
        std::string args;
        const char* time;
        const char* state;
    };
    const Case cases[] = {
        {"--planner v1", "time 5.800000", "state 9 InterpStopped"},
        {"--planner v2", "time 5.800000", "state 9 InterpStopped"},
        {"--planner v2 --stop-at 2", "time 2.801000", "state 7 InterpStopSoft"},
        {"--planner v2 --pause-at 2:1.5", "time 8.101000", "state 9 InterpStopped"},
        {"--planner v2 --override-at 1:2", "time 4.201000", "state 9 InterpStopped"},
        // X's motor accelerates at 10: 5 s at speed, 1 s up, 0.4 s down.
        {"--planner v2 --set motorMaxAcceleration0=10", "time 6.400000", "state 9 InterpStopped"},
        {"--hardstop-at 2", "time 2.000000", "state 8 InterpStopHard"},
        {"--planner v2 --hardstop-at 2", "time 2.000000", "state 8 InterpStopHard"},
        // A positive event code hands over at once, a negative one after a
        // ramp to rest.
        {"--abort-at 2:122", "time 2.000000", "state 3 InterpSignal"},
        {"--planner v2 --abort-at 2:122", "time 2.000000", "state 3 InterpSignal"},
        {"--abort-at 2:-1", "time 2.800000", "state 3 InterpSignal"},
        {"--planner v2 --abort-at 2:-1", "time 2.801000", "state 3 InterpSignal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = Call(c.args + " " + file);
        EXPECT_EQ(0, r.exitCode) << r.err;
        ASSERT_EQ(15u, r.out.size());
        EXPECT_EQ(c.time, r.out[0]);
        EXPECT_EQ(c.state, r.out[2]);
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

TEST_F(GcodeRunV2, BadArguments)
{
    const std::string good = Program("good.nc", "G1 X1 F600\nM30\n");
    const char* const bad[] = {
        "--planner v3", "--planner V2", "--hardstop-at -1", "--hardstop-at x", "--abort-at 2",
        "--abort-at 2:0", "--abort-at 2:1.5", "--abort-at -1:5", "--abort-at 2:5000000000",
    };
    for (const char* args : bad) {
        SCOPED_TRACE(args);
        const ToolRun r = Call(std::string(args) + " " + good);
        EXPECT_EQ(2, r.exitCode);
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
    }
    // An option without its value at the end is incomplete.
    const ToolRun r = Call(good + " --planner");
    EXPECT_EQ(2, r.exitCode);
}

// With --engine the second planner is registered with the real engine as a
// host registers it, and the job runs against the simulated controller.
TEST_F(GcodeRunV2, EngineRunsTheSecondPlanner)
{
    const std::string file = Program("short.nc", "G21 G90 G61\nG1 X3 F600\nG1 X0\nM30\n");
    const ToolRun planned = Call("--planner v2 " + file);
    const ToolRun r = Call("--engine --planner v2 " + file);
    EXPECT_EQ(0, r.exitCode) << r.err;
    ASSERT_EQ(15u, r.out.size());
    ASSERT_EQ(15u, planned.out.size());
    EXPECT_EQ(planned.out[0], r.out[0]);
    EXPECT_EQ("state 9 InterpStopped", r.out[2]);
    EXPECT_EQ("end 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000", r.out[3]);
}

// Coolant off and a program pause after moves that end at rest, then a
// reversal taken up by software backlash: every record goes out once, in the
// planner run and as an engine job, with nothing read after the controller
// released it (a sanitizer report fails the run).
TEST_F(GcodeRunV2, RecordsAndAPauseWithSoftwareBacklash)
{
    const std::string file =
        Program("pause.nc", "G21 G90 G61\nG1 X2 Y1 F1500\nG0 X0 Y0\nG1 X1 F900\nM9\nM0\nG1 X0\nM30\n");
    const std::string settings = "--planner v2 --set motorBacklashType=2 --set motorBacklash0=0.1 ";
    const ToolRun traced = Call("--trace " + settings + file);
    EXPECT_EQ(0, traced.exitCode) << traced.err;
    EXPECT_EQ("", traced.err);
    std::vector<std::string> records;
    for (const std::string& l : traced.out)
        if (l.rfind("r ", 0) == 0)
            records.push_back(l.substr(l.find(' ', 2) + 1));
    const std::vector<std::string> expected = {"Begin -1",        "MotionMode 0", "CoolantMist 4",
                                               "CoolantFlood 4", "Pause 5",      "End -1"};
    EXPECT_EQ(expected, records);

    const ToolRun planned = Call(settings + file);
    const ToolRun engine = Call("--engine " + settings + file);
    for (const ToolRun* r : {&planned, &engine}) {
        EXPECT_EQ(0, r->exitCode) << r->err;
        EXPECT_EQ("", r->err);
        ASSERT_EQ(15u, r->out.size());
        EXPECT_EQ("state 9 InterpStopped", r->out[2]);
    }
    EXPECT_EQ(planned.out[0], engine.out[0]);
    // The X motor stands the taken-up backlash below the axis.
    EXPECT_EQ("end -0.100000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000", planned.out[3]);
    EXPECT_EQ("end 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000", engine.out[3]);
}

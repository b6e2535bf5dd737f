// gcode-run --engine with a simulated workshop (--world) and a built-in macro
// in place of the program (--macro).

#include <string>

#include <gtest/gtest.h>

#include "GcodeRunCall.h"

namespace
{
// Runs the gcode-run tool on small programs and built-in macros against a workshop described in a
// text file, and checks what it prints. Each test writes its input files with Program, passes a
// command line to Call or SummaryCall, and compares the exit code, the error text or the parsed
// output lines. Fast supplies the engine options, so a test adds just the sensor, start position
// or macro it needs. Two tests check measured positions, the last one refused input.
class GcodeRunWorld : public ::testing::Test, protected GcodeRunCall::ToolFolder
{
protected:
    GcodeRunWorld() : ToolFolder(GCODE_RUN_PATH, "gcode-run-world") {}

    // With 1000 steps per unit one step is 0.001, which is also the tolerance of the carriage
    // checks. The path limits (motionMax...) are raised together with the motor limits, because
    // either of them can hold a move back.
    static std::string Fast()
    {
        std::string s = "--engine --set speedProbe=1200 --set speedTraverse=6000 --set motionMaxSpeed=100"
                        " --set motionMaxAcceleration=2000 --set motionMaxDeceleration=2000";
        for (int a = 0; a < 3; ++a) {
            const std::string n = std::to_string(a);
            s += " --set motorStepsPerUnit" + n + "=1000 --set motorMaxSpeed" + n + "=100 --set motorMaxAcceleration" +
                 n + "=2000 --set motorMaxDeceleration" + n + "=2000";
        }
        return s;
    }
};
} // namespace

TEST_F(GcodeRunWorld, ProbesTheWorkshopAndPrintsTheCarriage)
{
    const std::string world = Program("world.txt", "plane -2.5 0 0\n");
    // G10 L9 moves the counter, not the carriage.
    const std::string program =
        Program("probe.nc", "G38.2 Z-5 F1200\nG10 L9 Z7\nG0 Z8\nG38.3 Z8.5 F1200\nM2\n");
    const GcodeRunCall::Output o = Call(Fast() + " --world " + world + " " + program);
    // Stops the test on failure, because at() below would throw for a line that was not printed.
    ASSERT_EQ(o.exitCode, 0) << o.err;
    GcodeRunCall::Summary run;
    std::vector<std::string> probes;
    for (const std::string& line : o.out) {
        GcodeRunCall::AddSummaryLine(run, line);
        // The summary keeps one entry per key, so the two probe lines are gathered separately,
        // which also checks their order.
        if (line.rfind("probe ", 0) == 0)
            probes.push_back(line);
    }
    // The first probe stops at the plane, short of its target -5. The second moves up, away from
    // the plane, so it ends at its target 8.5, counted from the Z7 set by G10.
    const std::vector<std::string> expected = {
        "probe tripped 0.000000 0.000000 -2.500000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000",
        "probe missed 0.000000 0.000000 8.500000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000"};
    EXPECT_EQ(probes, expected);
    ASSERT_EQ(run.count("carriage"), 1u);
    EXPECT_NEAR(run.at("end")[2], 8.5, 1e-9);
    // The carriage stood at -2.5 when the counter became 7. The moves to 8 and 8.5 add 1.5, so it
    // ends at -1.0 while the counter shows 8.5.
    EXPECT_NEAR(run.at("carriage")[2], -1.0, 0.001);

    // The built-in Work Position/Measure: down to the plane and back.
    const GcodeRunCall::SummaryRun macro =
        SummaryCall(Fast() + " --set refSensorPin0=1 --world " + world + " --macro 939");
    ASSERT_EQ(macro.exitCode, 0) << macro.err;
    // A macro that never moved would pass this too, so the step count below belongs to the check.
    EXPECT_NEAR(macro.lines.at("carriage")[2], 0.0, 0.001);
    EXPECT_GT(macro.lines.at("steps")[0], 100) << "it moved: the sensor counts as configured";
}

TEST_F(GcodeRunWorld, MeasuresACornerWithDialogValues)
{
    // A block turned by 5 degrees, its corner at X 2 Y 3; the start in front
    // of it (simPosition is in steps).
    const std::string world = Program("block.txt", "block 2 3 10 10 5 1\n");
    // 3500 and 1000 steps put the start at X 3.5 Y 1: 1.5 beyond the corner in X and 2 short of it
    // in Y.
    const GcodeRunCall::Output o =
        Call(Fast() + " --set refSensorPin0=1 --set probeSensorSizeXY=0 --set probeSensorDistXY=1" +
             " --set simPosition0=3500 --set simPosition1=1000 --world " + world +
             " --macro 1006 --dialog Distance=4 --param _coord_system_rot --param _coord_system_x");
    ASSERT_EQ(o.exitCode, 0) << o.err;
    GcodeRunCall::Summary lines;
    std::vector<std::string> dialogs;
    for (const std::string& line : o.out) {
        GcodeRunCall::AddSummaryLine(lines, line);
        if (line.rfind("dialog ", 0) == 0)
            dialogs.push_back(line);
    }
    ASSERT_EQ(dialogs.size(), 1u);
    // Compares a prefix: X must print as 2.000, while the last decimal of Y is left open.
    EXPECT_EQ(dialogs[0].rfind("dialog Coordinate system 1 is set to X2.000 Y3.00", 0), 0u) << dialogs[0];
    ASSERT_EQ(lines.count("param"), 1u);
    // The summary map keeps the last "param" line: X of the corner.
    EXPECT_NEAR(lines.at("param")[0], 2.0, 0.001);
    // The summary entry now holds X, so the rotation is searched for in the raw output. The prefix
    // accepts 5.0 with any further decimals.
    bool rotation = false;
    for (const std::string& line : o.out)
        if (line.rfind("param _coord_system_rot 5.0", 0) == 0)
            rotation = true;
    EXPECT_TRUE(rotation);
}

TEST_F(GcodeRunWorld, BadWorkshopsAndArguments)
{
    const std::string program = Program("p.nc", "G0 X1\nM2\n");
    // Exit code 2 stands for a command line that is refused as such, 1 for a workshop file or
    // dialog label that turns out to be unusable.
    const struct
    {
        std::string args;
        int exitCode;
        // A part of the error output; what surrounds it, such as the folder before bad.txt, is not
        // compared.
        const char* error;
    } cases[] = {
        {Fast() + " --world " + Program("bad.txt", "plane 0 0 0\nbore 1 2 0\n") + " " + program, 1,
         "bad.txt: line 2: a bore's diameter D must be above 0"},
        {Fast() + " --world missing-world.txt " + program, 1, "cannot read"},
        {"--world " + Program("w.txt", "") + " " + program, 2, "--world, --dialog and --param need --engine"},
        {Fast() + " --dialog Distance " + program, 2, "--dialog needs LABEL=VALUE"},
        {Fast() + " --macro 1", 2, "--macro needs the id of a built-in macro"},
        // A label no dialog has: its value would be lost without a word.
        {Fast() + " --dialog Distance=4 " + program, 1, "--dialog Distance: no dialog of the program has that field"},
        {Fast() + " --set refSensorPin0=0 --macro 1006 --dialog Distnce=4", 1,
         "--dialog Distnce: no dialog of the program has that field"},
        {Fast() + " --macro 939 " + program, 2, "Either FILE or --macro ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const GcodeRunCall::Output o = Call(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_NE(o.err.find(c.error), std::string::npos) << o.err;
    }
}

// The gcode-run tool as a user calls it: its exit codes, its summary and
// trace formats and its options.

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GcodeRunCall.h"
#include "TestSupport.h"
#include "interp/LineList.h"

namespace
{
using ToolRun = GcodeRunCall::Output;

class GcodeRun : public ::testing::Test, protected GcodeRunCall::ToolFolder
{
protected:
    GcodeRun() : ToolFolder(GCODE_RUN_PATH, "gcode-run") {}
};

// "%.6f" of a number: an optional minus, digits, a point and six digits.
bool IsNumber(const std::string& t)
{
    size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    const size_t point = t.find('.');
    if (point == std::string::npos || point == i || t.size() != point + 7)
        return false;
    for (; i < t.size(); ++i)
        if (i != point && (t[i] < '0' || t[i] > '9'))
            return false;
    return true;
}

// A line of words and "%.6f" numbers: pattern words stand for themselves,
// "#" for a number, "*" for any word.
bool Matches(const std::string& line, const std::string& pattern)
{
    std::istringstream a(line), b(pattern);
    std::string x, y;
    while (b >> y) {
        if (!(a >> x))
            return false;
        if (y == "#" ? !IsNumber(x) : (y != "*" && x != y))
            return false;
    }
    return !(a >> x) && line.find("  ") == std::string::npos;
}

// The summary's last 14 lines, in order.
void ExpectSummary(const std::vector<std::string>& out)
{
    ASSERT_GE(out.size(), 14u);
    const size_t s = out.size() - 14;
    EXPECT_TRUE(Matches(out[s], "time #")) << out[s];
    EXPECT_TRUE(Matches(out[s + 1], "steps *")) << out[s + 1];
    EXPECT_TRUE(Matches(out[s + 2], "state * *")) << out[s + 2];
    EXPECT_TRUE(Matches(out[s + 3], "end # # # # # # # # #")) << out[s + 3];
    const char* axes = "XYZABCUVW";
    for (int i = 0; i < 9; ++i) {
        const std::string l = out[s + 4 + i];
        EXPECT_TRUE(Matches(l, std::string("axis ") + axes[i] + " v # vlimit # a # alimit # d # dlimit #")) << l;
    }
    EXPECT_TRUE(Matches(out[s + 13], "path v # vlimit # a # alimit # d # dlimit #")) << out[s + 13];
}
} // namespace

TEST_F(GcodeRun, SummaryOfAFinishedRun)
{
    const std::string file = Program("line.nc", "G21 G90 G61\nG1 X10 F1200\nM30\n");
    const ToolRun r = Call(file);
    EXPECT_EQ(0, r.exitCode) << r.err;
    ASSERT_EQ(15u, r.out.size());
    EXPECT_EQ("time 1.265000", r.out[0]);
    EXPECT_EQ("steps 1265", r.out[1]);
    EXPECT_EQ("state 9 InterpStopped", r.out[2]);
    EXPECT_EQ("end 10.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000", r.out[3]);
    EXPECT_TRUE(Matches(r.out[14], "wall #")) << r.out[14];
    std::vector<std::string> summary(r.out.begin(), r.out.end() - 1);
    ExpectSummary(summary);
}

TEST_F(GcodeRun, TraceComesFirst)
{
    const std::string file = Program("dwell.nc", "G21 G90 G61\nG1 X1 F600\nG4 P0.25\nM30\n");
    const ToolRun r = Call("--trace " + file);
    EXPECT_EQ(0, r.exitCode) << r.err;
    ASSERT_GT(r.out.size(), 20u);
    EXPECT_EQ("r 0.000000 Begin -1", r.out[0]);
    int periods = 0;
    double lastT = 0;
    bool sawDelay = false;
    for (const std::string& l : r.out) {
        if (l.rfind("p ", 0) == 0) {
            EXPECT_TRUE(Matches(l, "p # # # # # # # # # #")) << l;
            lastT = std::stod(l.substr(2));
            ++periods;
        } else if (l.rfind("r ", 0) == 0 && l.find("Delay") != std::string::npos) {
            EXPECT_EQ("r " + std::to_string(lastT).substr(0, std::to_string(lastT).find('.') + 7) + " Delay 2", l);
            sawDelay = true;
        }
    }
    EXPECT_TRUE(sawDelay);
    EXPECT_EQ(periods, std::stoi(r.out[r.out.size() - 14].substr(6)));
    std::vector<std::string> summary(r.out.begin(), r.out.end() - 1);
    ExpectSummary(summary);
}

TEST_F(GcodeRun, OptionsChangeTheRun)
{
    const std::string file = Program("long.nc", "G21 G90 G61\nG1 X100 F1200\nM30\n");
    struct Case
    {
        std::string args;
        int exitCode;
        const char* time;
        const char* state;
    };
    const Case cases[] = {
        {"", 0, "time 5.800000", "state 9 InterpStopped"},
        {"--stop-at 2", 0, "time 2.800000", "state 7 InterpStopSoft"},
        {"--pause-at 2:1.5", 0, "time 8.100000", "state 9 InterpStopped"},
        {"--override-at 1:2", 0, "time 4.200000", "state 9 InterpStopped"},
        // Y's acceleration does not hold an X move.
        {"--set motorMaxAcceleration1=1", 0, "time 5.800000", "state 9 InterpStopped"},
        // X's acceleration 10: 5 s at speed, 1 s up, 0.4 s down.
        {"--set motorMaxAcceleration0=10", 0, "time 6.400000", "state 9 InterpStopped"},
        {"--max-time 3", 3, nullptr, nullptr},
        {"--set motionLimitPosAct0=1 --set motionLimitPos0=50", 1, nullptr, "state 11 InterpErrLimit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = Call(c.args + " " + file);
        EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
        ASSERT_EQ(15u, r.out.size());
        if (c.time != nullptr) {
            EXPECT_EQ(c.time, r.out[0]);
        }
        if (c.state != nullptr) {
            EXPECT_EQ(c.state, r.out[2]);
        }
        EXPECT_EQ(c.exitCode != 0, !r.err.empty()) << r.err;
    }
}

TEST_F(GcodeRun, BadArgumentsAndBadPrograms)
{
    const std::string good = Program("good.nc", "G1 X1 F600\nM30\n");
    const std::string bad = Program("bad.nc", "G1 X1 F600\nG1 X2 F0\nM30\n");
    struct Case
    {
        std::string args;
        int exitCode;
        bool summary;
    };
    const Case cases[] = {
        {"", 2, false},
        {good + " " + good, 2, false},
        {"--frobnicate " + good, 2, false},
        {"--pause-at 2 " + good, 2, false},
        {"--pause-at x:1 " + good, 2, false},
        {"--stop-at -1 " + good, 2, false},
        {"--max-time 0 " + good, 2, false},
        {"--set cycleTime " + good, 2, false},
        {"--set cycleTime=abc " + good, 2, false},
        {"--set noSuchKey=1 " + good, 2, false},
        {"--profile /nonexistent/folder " + good, 2, false},
        {dir.path.string() + "/missing.nc", 1, false},
        {bad, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = Call(c.args);
        EXPECT_EQ(c.exitCode, r.exitCode);
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(c.summary ? 15u : 0u, r.out.size());
    }
}

// --help prints the usage and the options on standard output, runs nothing
// and exits with 0, also beside other arguments.
TEST_F(GcodeRun, HelpPrintsTheUsage)
{
    const std::string good = Program("good.nc", "G1 X1 F600\nM30\n");
    for (const std::string& args : {std::string("--help"), "--engine --help " + good, std::string("-h")}) {
        SCOPED_TRACE(args);
        const ToolRun r = Call(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.err.empty()) << r.err;
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out[0].rfind("usage: gcode-run ", 0), 0u) << r.out[0];
        bool engine = false;
        for (const std::string& line : r.out)
            engine = engine || line.find("--engine") != std::string::npos;
        EXPECT_TRUE(engine);
        for (const std::string& line : r.out)
            EXPECT_NE(line.rfind("time ", 0), 0u) << "a summary: " << line;
    }
}

// A program whose load is refused (a zero byte, an overlong line) or that
// holds no line runs nothing: the reason goes to standard error, no summary
// is printed and the exit code is 1.
TEST_F(GcodeRun, RefusedLoadsNameTheReason)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"zero.nc", std::string("G0 X1\nG0 X\0" "2\nM2\n", 16)},
        {"long.nc", "G0 X1\n(" + std::string(Interpreter::kLineListMaxLine + 1, 'X') + ")\nM2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Program(c.name, c.text);
        Interpreter::LineListCls list;
        ASSERT_GE(list.LoadFromPath(path.c_str()), 0);
        const std::string reason = list.GetLoadError();
        ASSERT_FALSE(reason.empty());
        const ToolRun r = Call(path);
        EXPECT_EQ(1, r.exitCode);
        EXPECT_TRUE(r.out.empty()) << r.out[0];
        EXPECT_EQ(path + ": " + reason + "\n", r.err);
    }
    const std::string empty = Program("empty.nc", "");
    const ToolRun r = Call(empty);
    EXPECT_EQ(1, r.exitCode);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(empty + ": Program is empty\n", r.err);
    // Neither a device that never ends nor a folder is a program.
    for (const std::string& path : {std::string("/dev/zero"), dir.path.string()}) {
        SCOPED_TRACE(path);
        const ToolRun r = Call(path);
        EXPECT_EQ(1, r.exitCode);
        EXPECT_TRUE(r.out.empty()) << r.out[0];
        EXPECT_NE(std::string::npos, r.err.find(path)) << r.err;
    }
}

// With backlash set, --trace prints "b T" and the nine backlash amounts at
// each reversal, at the time of the period before it: X goes to its backlash
// when it turns negative and back to 0 when it turns positive again; Y, whose
// backlash is set too, never moves.
TEST_F(GcodeRun, BacklashTraceLines)
{
    const std::string file = Program("reverse.nc", "G21 G90 G61\nG1 X5 F600\nG1 X2\nG1 X6\nM30\n");
    const ToolRun r = Call("--trace --set motorBacklashType=1 --set motorBacklash0=0.1 --set motorBacklash1=0.05 " +
                           file);
    EXPECT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> backlash;
    std::string lastPeriod;
    for (const std::string& l : r.out) {
        if (l.rfind("p ", 0) == 0) {
            lastPeriod = l.substr(2, l.find(' ', 2) - 2);
        } else if (l.rfind("b ", 0) == 0) {
            EXPECT_TRUE(Matches(l, "b # # # # # # # # # #")) << l;
            EXPECT_EQ(lastPeriod, l.substr(2, l.find(' ', 2) - 2)) << l;
            backlash.push_back(l);
        }
    }
    // 5 mm at 10 per second, 25 per second squared: 0.9 s; then 3 mm: 0.693 s.
    const std::vector<std::string> expected = {
        "b 0.900000 0.100000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000",
        "b 1.593000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000"};
    EXPECT_EQ(expected, backlash);
    std::vector<std::string> summary(r.out.begin(), r.out.end() - 1);
    ExpectSummary(summary);
}

// Exit code 3 with its reason and the summary: a program that loops without
// motion for ever (no output in 10^6 planner steps), and a feed per
// revolution with the spindle standing, which holds the machine at rest until
// the machine time runs out.
TEST_F(GcodeRun, RunsThatMakeNoProgressExitWith3)
{
    const std::string loop =
        Program("loop.nc", "G21 G90\n#1=0\nO1 while [#1 GE 0]\n#1=[#1+1]\nO1 endwhile\nM30\n");
    const std::string standing = Program("standing.nc", "G21 G90\nM5\nG95 G1 X10 F0.1\nM30\n");
    struct Case
    {
        std::string args;
        const char* reason;
    } cases[] = {
        {"--set displayLoopLimit=0 " + loop, "No output for 1000000 steps"},
        {"--set displaySpindleRPM=2 --max-time 2 " + standing, "Machine time over the limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = Call(c.args);
        EXPECT_EQ(3, r.exitCode) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << r.err;
        ASSERT_EQ(15u, r.out.size());
        EXPECT_EQ("end 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000", r.out[3]);
        std::vector<std::string> summary(r.out.begin(), r.out.end() - 1);
        ExpectSummary(summary);
    }
}

// Runs of records without motion in the smallest ring reach the End at the
// programmed position, in the simulation and as a job of the real engine
// (whose controller is never told about records it has nothing to do for).
TEST_F(GcodeRun, RecordsWithoutMotionInTheSmallestRing)
{
    for (int outputs : {30, 300}) {
        std::string text = "G21 G90 G61\nG1 X1 F600\n";
        for (int i = 0; i < outputs; ++i)
            text += "M7\n";
        text += "G1 Y1\nG4 P0\n";
        for (int i = 0; i < outputs; ++i)
            text += "M8\n";
        text += "G1 X2\nM30\n";
        const std::string file = Program("outputs" + std::to_string(outputs) + ".nc", text);
        for (const char* engine : {"", "--engine "}) {
            SCOPED_TRACE(std::to_string(outputs) + " " + engine);
            const ToolRun r = Call(std::string(engine) + "--set motionEngineBuffer=32 " + file);
            EXPECT_EQ(0, r.exitCode) << r.err;
            ASSERT_EQ(15u, r.out.size());
            EXPECT_EQ("state 9 InterpStopped", r.out[2]);
            EXPECT_EQ("end 2.000000 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000",
                      r.out[3]);
        }
    }
}

// Two records without motion after a blended corner at the end of a program,
// in the smallest and the usual ring: the last period reaches the end point
// before they go out, nothing is read after the controller released it (a
// sanitizer report fails the run), in the simulation and as an engine job.
TEST_F(GcodeRun, RecordsAfterACornerFollowTheLastPeriod)
{
    const std::string file = Program("corner.nc", "G64\nG1 X1 Y1 F1200\nG1 X2 Y0\nM7\nM7\nM2\n");
    const std::string end = "end 2.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000";
    for (const char* ring : {"", "--set motionEngineBuffer=32 "}) {
        SCOPED_TRACE(ring);
        const ToolRun r = Call(std::string("--trace ") + ring + file);
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ("", r.err);
        std::vector<std::string> after;   // the lines after the last period
        std::string lastPeriod;
        for (const std::string& l : r.out) {
            if (l.rfind("p ", 0) == 0) {
                lastPeriod = l;
                after.clear();
            } else if (l.rfind("r ", 0) == 0) {
                after.push_back(l.substr(l.find(' ', 2) + 1));
            }
        }
        EXPECT_EQ(" 2.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000",
                  lastPeriod.substr(lastPeriod.find(' ', 2)));
        const std::vector<std::string> records = {"CoolantMist 3", "CoolantMist 4", "End -1"};
        EXPECT_EQ(records, after);
        ASSERT_GE(r.out.size(), 15u);
        EXPECT_EQ(end, r.out[r.out.size() - 12]);

        const ToolRun e = Call(std::string("--engine ") + ring + file);
        EXPECT_EQ(0, e.exitCode);
        EXPECT_EQ("", e.err);
        ASSERT_EQ(15u, e.out.size());
        EXPECT_EQ("state 9 InterpStopped", e.out[2]);
        EXPECT_EQ(end, e.out[3]);
    }
}

// The program runs through the machine's interpreter: its arcs are split at
// the curve tolerance, as on the machine, not at the display resolution of
// the previews. Every period of a circle of radius 10 run with exact stops at
// its chords lies within the tolerance inside the circle.
TEST_F(GcodeRun, ArcsFollowTheCurveTolerance)
{
    const std::string file = Program("circle.nc", "G21 G90 G17 G61\nG0 X10 Y0\nG2 X10 Y0 I-10 J0 F1200\nM30\n");
    struct Case
    {
        double curve, display;
    };
    for (const Case& c : {Case{0.01, 0.3}, Case{0.3, 0.01}}) {
        SCOPED_TRACE("curveTolerance " + std::to_string(c.curve));
        const ToolRun r = Call("--trace --set arcInterpolation=1 --set curveTolerance=" + std::to_string(c.curve) +
                               " --set displayResolution=" + std::to_string(c.display) + " " + file);
        ASSERT_EQ(0, r.exitCode) << r.err;
        double inside = 0;   // deepest below the radius on the circle
        for (const std::string& l : r.out) {
            double t, x, y;
            if (std::sscanf(l.c_str(), "p %lf %lf %lf", &t, &x, &y) == 3 && y != 0)
                inside = std::fmax(inside, 10 - std::hypot(x, y));
        }
        EXPECT_LE(inside, c.curve + 1e-6);
        EXPECT_GT(inside, c.curve / 8);
    }
}

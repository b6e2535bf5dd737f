// A pause or an override change re-plans the motion from where it stands.
// Through gcode-run, on both planners: the motion keeps within the path
// limits across the re-plan and still ends where the program ends.

#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "GcodeRunCall.h"
#include "TestSupport.h"

namespace
{

class GcodeRunReplan : public ::testing::Test, protected GcodeRunCall::ToolFolder
{
protected:
    GcodeRunReplan() : ToolFolder(GCODE_RUN_PATH, "gcode-run-replan") {}
};

// A spiral of 400 short lines at 40/s: nearly every cycle of the motion
// crosses from one line into the next.
std::string Spiral()
{
    std::string text = "G21 G90 F2400\n";
    char line[64];
    for (int i = 0; i <= 400; ++i) {
        const double a = i * M_PI / 100, r = 5 + i * 0.02;
        std::snprintf(line, sizeof line, "G1 X%.4f Y%.4f\n", r * std::cos(a), r * std::sin(a));
        text += line;
    }
    return text + "G0 X0 Y0\nM30\n";
}

struct Case
{
    const char* program; // "spiral", "arc" or "circle"
    const char* args;
    double end[3];
    bool stops = false; // a stop: the motion rests where the ramp ends, on the path
};

} // namespace

// The defaults: path acceleration and deceleration 25, speed 40.
TEST_F(GcodeRunReplan, MotionKeepsTheLimitsAndEndsAtTheProgramEnd)
{
    const std::string spiral = Program("spiral.nc", Spiral());
    // A blended corner into an arc whose X turns at X15; with backlash on X
    // and Y the arc is cut into pieces with take-ups between them.
    const std::string arc = Program("arc.nc", "G21 G90 G1 X10 Y5 F1200\nG2 X10 Y-5 I0 J-5\nM30\n");
    // A full circle of radius 10 around the origin, at the speed its
    // curvature allows at the acceleration limit.
    const std::string circle = Program("circle.nc", "G21 G90 G0 X10 Y0\nG2 X10 Y0 I-10 J0 F1000\nM30\n");
    const std::string backlash =
        " --set motorBacklash0=0.2 --set motorBacklash1=0.1 --set motorBacklashType=2 ";
    const Case cases[] = {
        // A re-plan at the start of a cycle whose last piece was short ran
        // the next cycle for that piece's time only: a stutter.
        {"spiral", "--planner v1 --override-at 2.66:0.37", {0, 0, 0}},
        {"spiral", "--planner v1 --override-at 2.58:0.37", {0, 0, 0}},
        {"spiral", "--planner v1 --pause-at 2.59:0.3", {0, 0, 0}},
        {"spiral", "--planner v1 --pause-at 8.14:0.3", {0, 0, 0}},
        {"spiral", "--planner v2 --override-at 2.66:0.37", {0, 0, 0}},
        // The pause stops right after the X take-up; its second cut at rest
        // rebuilt the passed lead-in arc around the origin: the resume jumped
        // 19 mm and wandered for minutes.
        {"arc", "--planner v2 --pause-at 2.61:0.3", {9.8, -5.1, 0}},
        {"arc", "--planner v2 --pause-at 2.63:0.3", {9.8, -5.1, 0}},
        {"arc", "--planner v1 --pause-at 2.61:0.3", {9.8, -5.1, 0}},
        // On a curve the second planner's motor stage kept back part of the
        // deceleration for the changes of direction: the first points of
        // the ramp fell below the speed the motion had, and the motion
        // dropped by a third at once (on the spiral it then sped up again).
        {"circle", "--planner v2 --stop-at 2", {0, 0, 0}, true},
        {"circle", "--planner v2 --abort-at 2:-1", {0, 0, 0}, true},
        {"circle", "--planner v2 --pause-at 2:0.3", {10, 0, 0}},
        {"circle", "--planner v2 --pause-at 0.7:0.3", {10, 0, 0}},
        {"circle", "--planner v1 --stop-at 2", {0, 0, 0}, true},
        {"spiral", "--planner v2 --pause-at 8.14:0.3", {0, 0, 0}},
        {"spiral", "--planner v2 --pause-at 2.59:0.3", {0, 0, 0}},
        {"spiral", "--planner v2 --pause-at 1.3:0.3", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const bool isArc = std::string(c.program) == "arc";
        const bool isCircle = std::string(c.program) == "circle";
        const std::string args =
            std::string(c.args) + (isArc ? backlash : " ") + (isArc ? arc : isCircle ? circle : spiral);
        SCOPED_TRACE(args);
        const GcodeRunCall::SummaryRun r = SummaryCall(args);
        ASSERT_EQ(0, r.exitCode) << r.err;
        ASSERT_EQ(1u, r.lines.count("end"));
        ASSERT_EQ(1u, r.lines.count("path"));
        ASSERT_EQ(1u, r.lines.count("time"));
        const std::vector<double>& end = r.lines.at("end");
        if (c.stops) {
            // Only the circle is stopped: the motion rests on it.
            ASSERT_TRUE(isCircle);
            EXPECT_NEAR(10, std::hypot(end[0], end[1]), 1e-4) << "off the circle";
            EXPECT_NEAR(0, end[2], 1e-6) << "axis 2";
        } else {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(c.end[k], end[k], 1e-6) << "axis " << k;
        }
        // path v V vlimit V a A alimit A d D dlimit D
        const std::vector<double>& p = r.lines.at("path");
        ASSERT_EQ(6u, p.size());
        EXPECT_LE(p[0], p[1] * 1.001) << "speed";
        // The take-ups of the backlash run a little above the path limit
        // (their own axis limits); the faults were a hundred times that.
        const double slack = isArc ? 1.2 : 1.01;
        EXPECT_LE(p[2], p[3] * slack) << "acceleration";
        EXPECT_LE(p[4], p[5] * slack) << "deceleration";
        EXPECT_LT(r.lines.at("time")[0], isArc ? 6.0 : 13.0);
    }
}

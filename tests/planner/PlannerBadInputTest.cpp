// Settings at their edges, bad settings values and bad programs: runs end
// exactly or fail clearly, and every output stays finite.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "PlannerTestSupport.h"

using namespace PlannerTest;

namespace
{
// One program with a corner, a dwell, a half-circle arc, a program pause and a rapid. The arc runs
// from X20 Y10 around the centre X25 Y5, so both ends lie at radius sqrt(50).
const char* const kMixed =
    "G21 G90 G64\nG1 X10 F1200\nG1 X20 Y10\nG4 P0.5\nG2 X30 Y0 I5 J-5\nM0\nG0 Z5\nG1 X0 Y0 Z0 F3000\nM30\n";

// Zero means that a limit does not exist, not that the machine may not move. Both the path limits
// and those of all nine motors must go, since either group alone would still bound the motion.
void SetAllLimitsZero()
{
    gSettings.motionMaxSpeed = gSettings.motionMaxAcceleration = gSettings.motionMaxDeceleration = 0;
    for (int i = 0; i < 9; ++i)
        gSettings.motorMaxSpeed[i] = gSettings.motorMaxAcceleration[i] = gSettings.motorMaxDeceleration[i] = 0;
}
} // namespace

class PlannerBadInput : public PlannerTestBase
{
};

TEST_F(PlannerBadInput, SettingsAtTheirEdgesEndExactly)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> settings;
        bool limitsZero;
    };
    const std::vector<std::pair<std::string, std::string>> all = {
        {"readAhead", "2"}, {"motionEngineBuffer", "32"}, {"cycleTime", "0.5"}};
    const Case cases[] = {
        {"readAhead 2", {{"readAhead", "2"}}, false},
        {"ring 32", {{"motionEngineBuffer", "32"}}, false},
        {"cycle 0.5 s", {{"cycleTime", "0.5"}}, false},
        {"no limits", {}, true},
        {"all of them", all, true},
    };
    // Worked out once before a case changes the settings, so every case is held to the same end
    // point.
    const Position9 end = ProgrammedEnd(kMixed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& kv : c.settings)
            ASSERT_TRUE(PlannerDriver::ApplySetting(kv.first, kv.second, nullptr));
        if (c.limitsZero)
            SetAllLimitsZero();
        PlannerDriver::RunOptions options;
        // The finiteness loop below reads r.outputs, so the steps have to be kept.
        options.keepOutputs = true;
        const PlannerDriver::RunResult r = Run(kMixed, options);
        EXPECT_EQ(0, r.exitCode) << r.error;
        // Stopped rather than paused: the run has to get past the M0 in the middle by itself.
        EXPECT_EQ(InterpStopped, r.state);
        EXPECT_TRUE(r.end.IsEqualTol(end, 1e-9));
        // ASSERT leaves the test at the first value that is infinite or NaN, instead of reporting
        // every later step too.
        for (const PlannerDriver::OutputEntry& e : r.outputs)
            for (double v : e.position.axis)
                ASSERT_TRUE(std::isfinite(v));
        EXPECT_TRUE(std::isfinite(r.time));
        // Cases build on the fixture's settings, so each one puts them back. Otherwise a ring of
        // 32 would carry over into the cycle time case.
        gSettings = saved.Settings();
        SetUp();
    }
}

// Long runs of records without motion (after a move, after a dwell) in the
// smallest ring: every record is output once, the run reaches its End at the
// programmed position, and the corners cost no more than a stop.
TEST_F(PlannerBadInput, RecordsWithoutMotionInTheSmallestRing)
{
    struct Case
    {
        // With 32 slots, 30 records nearly fill the ring, while 300 have to pass through it in
        // many refills.
        int ring;
        int outputs;
        const char* mode;
    } cases[] = {{32, 30, "G61"}, {32, 300, "G61"}, {32, 300, "G64"}, {256, 300, "G64"}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.ring) + " slots, " + std::to_string(c.outputs) + " " + c.mode;
        SCOPED_TRACE(name);
        gSettings.motionEngineBuffer = c.ring;
        std::string program = std::string("G21 G90 ") + c.mode + "\nG1 X10 F600\n";
        for (int i = 0; i < c.outputs; ++i)
            program += "M7\n";
        // The dwell of no time puts the M8 records behind a dwell, where the M7 records follow a
        // move directly.
        program += "G1 Y10\nG4 P0\n";
        for (int i = 0; i < c.outputs; ++i)
            program += "M8\n";
        program += "G1 X0 Y0\nM30\n";
        PlannerDriver::RunOptions options;
        options.keepOutputs = true;
        const PlannerDriver::RunResult r = Run(program, options);
        ASSERT_EQ(0, r.exitCode) << r.error;
        EXPECT_EQ(InterpStopped, r.state);
        EXPECT_TRUE(r.endReached);
        // A tolerance of 0 asks for the exact programmed position, without rounding left over from
        // the steps.
        EXPECT_TRUE(r.end.IsEqualTol(ProgrammedEnd(program), 0)) << r.end.x << " " << r.end.y;
        int mist = 0, flood = 0;
        for (const PlannerDriver::OutputEntry& e : r.outputs) {
            mist += e.type == MotionCmd::CoolantMist;
            flood += e.type == MotionCmd::CoolantFlood;
        }
        EXPECT_EQ(c.outputs, mist);
        EXPECT_EQ(c.outputs, flood);
        // A 10 mm line along X at F600 takes 10/10 s plus 10/25 s for its ramps, 1.4 s from rest
        // to rest. G61 and G64 share the bounds, so G64 may not gain time at these corners either.
        const double bound = StopAtCornersBound(program);
        EXPECT_GE(r.time, bound - gSettings.cycleTime);
        EXPECT_LE(r.time, bound * 1.02);
    }
}

TEST_F(PlannerBadInput, SettingValuesAreCheckedAndHeldToTheirRange)
{
    struct Case
    {
        const char* key;
        const char* value;
        bool accepted;
    };
    // Refused are an unknown key, text, trailing characters, an empty value, a fraction for a
    // whole number and 1e400, which overflows a double. The accepted cycleTime comes after the
    // refused ones because the checks behind the loop read what the last accepted value left.
    const Case cases[] = {
        {"noSuchKey", "1", false},        {"cycleTime", "fast", false}, {"cycleTime", "0.01x", false},
        {"cycleTime", "", false},         {"readAhead", "2.5", false},  {"cycleTime", "1e400", false},
        {"motionKinematics", "1", false}, {"cycleTime", "5", true},     {"readAhead", "1", true},
        {"motorMaxAcceleration1", "40", true},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so an earlier message cannot satisfy the search for the
        // key.
        std::string error;
        EXPECT_EQ(c.accepted, PlannerDriver::ApplySetting(c.key, c.value, &error)) << c.key << "=" << c.value;
        if (!c.accepted) {
            EXPECT_NE(std::string::npos, error.find(c.key)) << error;
        }
    }
    // 5 is lowered to 0.5 and readAhead 1 is raised to 2: a number out of range is accepted and
    // clamped, not refused. The digit at the end of motorMaxAcceleration1 is the array index.
    EXPECT_EQ(0.5, gSettings.cycleTime);
    EXPECT_EQ(2, gSettings.readAhead);
    EXPECT_EQ(40, gSettings.motorMaxAcceleration[1]);
}

TEST_F(PlannerBadInput, BadProgramsFailClearly)
{
    struct Case
    {
        const char* program;
        int exitCode;
        int state;
        const char* error;     // part of the error text
        double endX;           // NaN: not checked
    };
    // NaN compares unequal even to itself, so the check below has to use std::isnan.
    const double kNo = std::nan("");
    // In the second program the centre is X12, 2 from the start at X10 but 8 from the end at X20,
    // so no circle fits. Interpreter errors still end in InterpStopped; only the exit code and the
    // text tell them from a good run.
    const Case cases[] = {
        // The interpreter's error ends the run where it stands.
        {"G1 X10 F600\nG1 X20 F0\nM30\n", 1, InterpStopped, "Feed rate must be positive", kNo},
        {"G1 X10 F600\nG2 X20 I2\nM30\n", 1, InterpStopped, "radius", kNo},
        // A soft limit stops the machine on it.
        {"G1 X150 F6000\nM30\n", 1, InterpErrLimit, "Machine limit reached.", 100},
        // A probe that must trip and does not.
        {"G38.2 X10 F600\nM30\n", 1, InterpErrProbe, "Probe was expected to trip.", 10},
    };
    // The limit is on for all cases, but only the X150 move reaches it; the others stay at or
    // below X20.
    gSettings.motionLimitPosAct[0] = 1;
    gSettings.motionLimitPos[0] = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const PlannerDriver::RunResult r = Run(c.program);
        EXPECT_EQ(c.exitCode, r.exitCode);
        EXPECT_EQ(c.state, r.state);
        EXPECT_NE(std::string::npos, r.error.find(c.error)) << r.error;
        if (!std::isnan(c.endX)) {
            EXPECT_NEAR(c.endX, r.end.x, 1e-9);
        }
    }
}

TEST_F(PlannerBadInput, RunsThatCannotFinishAreCut)
{
    PlannerDriver::RunOptions options;
    options.maxTime = 1;
    // The move needs about 10.4 s at 10 per second, far beyond the 1 s allowed.
    const PlannerDriver::RunResult r = Run("G1 X100 F600\nM30\n", options);
    EXPECT_EQ(3, r.exitCode);
    // The cut comes with the first step past maxTime, so the time lies just above 1; the upper
    // bound leaves room for ten cycles of 1 ms.
    EXPECT_GT(r.time, 1);
    EXPECT_LT(r.time, 1.01);
}

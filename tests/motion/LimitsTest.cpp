// Soft-limit checks: lines end on the limit in proportion, arcs at the first
// crossing, the limit modes, and moves that start outside a limit.

#include "MotionTestSupport.h"

using namespace MotionTest;
using MotionCmd::Data;

namespace
{
class LimitsTest : public MotionTestBase
{
protected:
    // The moves of a program, each given a ring slot (10, 11, ...).
    std::vector<Data> Moves(const std::string& program)
    {
        std::vector<Data> out;
        for (const Data& r : Trace(program))
            if (r.IsMove() || r.type == MotionCmd::Begin) {
                out.push_back(r);
                out.back().auxIndex = 10 + static_cast<int>(out.size());
            }
        return out;
    }

    // Runs the Begin record and then each move through the axis check.
    std::vector<int> CheckAll(std::vector<Data>& recs, int set = 0)
    {
        std::vector<int> results;
        for (Data& r : recs)
            results.push_back(backlash.CheckMotionLimits(&r, set));
        return results;
    }

    static void AxisLimit(int axis, bool positive, double value, int act = 1)
    {
        (positive ? gSettings.motionLimitPos : gSettings.motionLimitNeg)[axis] = value;
        (positive ? gSettings.motionLimitPosAct : gSettings.motionLimitNegAct)[axis] = act;
    }
    static void MotorLimit(int axis, bool positive, double value, int act = 1)
    {
        (positive ? gSettings.motorLimitPos : gSettings.motorLimitNeg)[axis] = value;
        (positive ? gSettings.motorLimitPosAct : gSettings.motorLimitNegAct)[axis] = act;
    }
};
} // namespace

TEST_F(LimitsTest, ALineEndsOnTheLimitInProportion)
{
    AxisLimit(0, true, 100);
    std::vector<Data> recs = Moves("G0 X50\nG1 X105 Y10 Z5 F600\nM2\n");
    ASSERT_EQ(3u, recs.size());
    const double before[3] = {recs[2].move.segment.lengths[0], recs[2].move.segment.lengths[1],
                              recs[2].move.segment.lengths[2]};
    EXPECT_EQ((std::vector<int>{0, 0, 1}), CheckAll(recs));
    const Data& line = recs[2];
    EXPECT_DOUBLE_EQ(100.0, line.move.position.x);
    EXPECT_NEAR(10 * 50.0 / 55.0, line.move.position.y, 1e-9);   // 9.090909
    EXPECT_NEAR(5 * 50.0 / 55.0, line.move.position.z, 1e-9);
    EXPECT_NEAR(before[0] * 50.0 / 55.0, line.move.segment.lengths[0], 1e-9);
    EXPECT_EQ(0.0, before[1]);
    EXPECT_EQ(0.0, line.move.segment.lengths[1]);
    EXPECT_TRUE(backlash.limitReached);
    EXPECT_EQ(line.auxIndex, backlash.limitIndex);
}

TEST_F(LimitsTest, TheLimitModeOfTheSettingAndOfTheMove)
{
    // Effective mode for ignoreLimits (row) and the move's limit mode 1..3
    // (column); mode 0 checks both sets, 1 axis only, 2 motor only, 3 none.
    const int table[4][4] = {{0, 1, 2, 3}, {1, 3, 1, 3}, {2, 2, 3, 3}, {3, 3, 3, 3}};
    AxisLimit(0, true, 5);
    MotorLimit(0, true, 5);
    for (int setting = 0; setting < 4; ++setting) {
        for (int moveMode = 0; moveMode < 4; ++moveMode) {
            const int mode = table[setting][moveMode];
            for (int set = 0; set < 2; ++set) {
                SCOPED_TRACE(testing::Message() << "ignoreLimits " << setting << " move " << moveMode << " set " << set);
                gSettings.ignoreLimits = setting;
                std::vector<Data> recs = Moves("G1 X10 F600\nM2\n");
                recs[1].move.ignoreLimits = moveMode;
                const bool checks = set == 0 ? (mode == 0 || mode == 1) : (mode == 0 || mode == 2);
                EXPECT_EQ(checks ? 1 : 0, backlash.CheckMotionLimits(&recs[1], set));
                EXPECT_DOUBLE_EQ(checks ? 5.0 : 10.0, recs[1].move.position.x);
            }
        }
    }
    // Only an Act value of exactly 1 switches a limit on.
    gSettings.ignoreLimits = 0;
    for (int act : {0, 2, -1}) {
        AxisLimit(0, true, 5, act);
        std::vector<Data> recs = Moves("G1 X10 F600\nM2\n");
        EXPECT_EQ(0, backlash.CheckMotionLimits(&recs[1], 0)) << act;
    }
}

TEST_F(LimitsTest, MovesThatStartOutsideALimit)
{
    AxisLimit(0, false, 5);   // the program starts at X 0, below the limit
    // "G1 F600" is a move of length 0.
    std::vector<Data> recs = Moves("G1 F600\nG1 X-3\nG1 X3\nM7\nG1 X8\nG1 X2\nM2\n");
    ASSERT_EQ(6u, recs.size());
    EXPECT_EQ(0, backlash.CheckMotionLimits(&recs[0], 0));   // Begin: only noted
    EXPECT_TRUE(backlash.outsideAtStart[0][0]);
    // A move of length 0 is never cut.
    EXPECT_EQ(0, backlash.CheckMotionLimits(&recs[1], 0));
    EXPECT_TRUE(backlash.outsideAtStart[0][0]);
    // Further outwards: ends where it started, with no length.
    EXPECT_EQ(1, backlash.CheckMotionLimits(&recs[2], 0));
    EXPECT_NEAR(0.0, recs[2].move.position.x, 1e-12);
    for (double len : recs[2].move.segment.lengths)
        EXPECT_EQ(0.0, len);
    // Back inwards (from X -3 as programmed): untouched.
    EXPECT_EQ(0, backlash.CheckMotionLimits(&recs[3], 0));
    EXPECT_EQ(3.0, recs[3].move.position.x);
    EXPECT_TRUE(backlash.outsideAtStart[0][0]);
    // Ending inside clears the flag; from then on the limit cuts.
    EXPECT_EQ(0, backlash.CheckMotionLimits(&recs[4], 0));
    EXPECT_FALSE(backlash.outsideAtStart[0][0]);
    EXPECT_EQ(1, backlash.CheckMotionLimits(&recs[5], 0));
    EXPECT_DOUBLE_EQ(5.0, recs[5].move.position.x);

    // The motor set compares the Begin position less the backlash offsets.
    MotorLimit(1, true, 1);
    std::vector<Data> begin = Moves("M2\n");
    begin[0].begin.position.y = 1.5;
    begin[0].begin.controllerPosition.y = 0.4;
    backlash.CheckMotionLimits(&begin[0], 1);
    EXPECT_TRUE(backlash.outsideAtStart[3][1]);
    begin[0].begin.controllerPosition.y = 0.6;
    Backlash fresh;
    fresh.CheckMotionLimits(&begin[0], 1);
    EXPECT_FALSE(fresh.outsideAtStart[3][1]);
}

TEST_F(LimitsTest, AFullHelixStopsAtTheFirstCrossing)
{
    AxisLimit(0, true, 5);
    std::vector<Data> recs = Moves("G0 X-10\nG3 X-10 Y0 Z6 I10 J0 F600\nM2\n");
    ASSERT_EQ(3u, recs.size());
    Data& arc = recs[2];
    ASSERT_EQ(MotionCmd::MoveArc, arc.type);
    ASSERT_NEAR(2 * M_PI, arc.move.angle, 1e-12);
    // Z's share of the master length: its rise over the arc length.
    arc.move.segment.ratio.z = 6.0 / arc.move.segment.lengths[0];
    const double zLength = arc.move.segment.lengths[0];
    EXPECT_EQ((std::vector<int>{0, 0, 1}), CheckAll(recs));
    // Counter-clockwise from the left, X first reaches 5 at -60 degrees.
    EXPECT_NEAR(2 * M_PI / 3, arc.move.angle, 1e-9);
    EXPECT_NEAR(-M_PI / 3, arc.move.angleEnd, 1e-9);
    EXPECT_NEAR(5.0, arc.move.position.x, 1e-8);
    EXPECT_NEAR(-10 * std::sin(M_PI / 3), arc.move.position.y, 1e-8);
    EXPECT_NEAR(2.0, arc.move.position.z, 1e-8);
    EXPECT_NEAR(zLength / 3, arc.move.segment.lengths[0], 1e-8);
    for (double a : arc.move.segment.angleToNext)
        EXPECT_EQ(0.0, a);

    // The helix's linear axis is cut by length at its own limit.
    AxisLimit(0, true, 1000);
    AxisLimit(2, true, 3);
    Backlash other;
    std::vector<Data> recs2 = Moves("G0 X-10\nG3 X-10 Y0 Z6 I10 J0 F600\nM2\n");
    recs2[2].move.segment.ratio.z = 6.0 / recs2[2].move.segment.lengths[0];
    EXPECT_EQ(1, other.CheckMotionLimits(&recs2[2], 0));
    EXPECT_NEAR(M_PI, recs2[2].move.angle, 1e-9);
    EXPECT_NEAR(3.0, recs2[2].move.position.z, 1e-9);
    EXPECT_NEAR(10.0, recs2[2].move.position.x, 1e-9);
}

TEST_F(LimitsTest, AnArcStartedOutsideAnyLimitKeepsNoSweep)
{
    AxisLimit(5, false, 1);   // C below its limit at the start
    std::vector<Data> recs = Moves("G0 X10\nG3 X-10 Y0 I-10 J0 F600\nM2\n");
    CheckAll(recs);
    const Data& arc = recs[2];
    EXPECT_EQ(0.0, arc.move.angle);
    EXPECT_EQ(arc.move.angleStart, arc.move.angleEnd);
    EXPECT_NEAR(10.0, arc.move.position.x, 1e-9);
    EXPECT_NEAR(0.0, arc.move.position.y, 1e-9);
}

// Settings and records at their edges: every value stays finite, no length
// turns negative, and a cut never moves an end beyond its programmed end.
TEST_F(LimitsTest, EdgesStayFinite)
{
    struct Row
    {
        const char* name;
        double neg, pos;          // X limits
        const char* program;
        bool checkBegin;          // false: the start was never checked
    } rows[] = {
        {"crossed limits", 10, -10, "G1 X5 Y5 F600\nG1 X-5\nM2\n", true},
        {"limit at the start", 0, 0, "G1 X5 F600\nG1 Y5\nM2\n", true},
        {"axis outside without moving", -1000, -5, "G1 Y5 F600\nM2\n", true},
        {"moving back inwards", -1000, -5, "G1 X-2 F600\nM2\n", true},
        {"moving back inwards, start unchecked", -1000, -5, "G1 X-2 F600\nM2\n", false},
        {"arc across both limits", -2, 2, "G0 X-5\nG2 X-5 Y0 I5 J0 F600\nM2\n", true},
        {"zero-radius arc", -2, 2, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AxisLimit(0, false, row.neg);
        AxisLimit(0, true, row.pos);
        Backlash b;
        std::vector<Data> recs;
        if (*row.program != '\0') {
            recs = Moves(row.program);
        } else {
            Data arc;
            arc.type = MotionCmd::MoveArc;
            arc.move.angle = M_PI;
            arc.move.angleEnd = M_PI;
            arc.move.segment.lengths[2] = 3;
            arc.move.segment.ratio.w = 1;
            arc.move.position.w = 3;
            recs.push_back(arc);
        }
        for (Data& r : recs) {
            if (r.type == MotionCmd::Begin && !row.checkBegin)
                continue;
            const Position9 programmed = r.move.position;
            const Position9 start = r.move.positionStart;
            b.CheckMotionLimits(&r, 0);
            if (!r.IsMove())
                continue;
            EXPECT_TRUE(AllFinite(r));
            for (double len : r.move.segment.lengths)
                EXPECT_GE(len, 0.0);
            if (r.type == MotionCmd::MoveLine) {
                // The end stays between the start and the programmed end.
                for (int i = 0; i < 9; ++i) {
                    const double lo = std::min(start.axis[i], programmed.axis[i]);
                    const double hi = std::max(start.axis[i], programmed.axis[i]);
                    EXPECT_GE(r.move.position.axis[i], lo - 1e-9) << i;
                    EXPECT_LE(r.move.position.axis[i], hi + 1e-9) << i;
                }
            }
        }
    }
}

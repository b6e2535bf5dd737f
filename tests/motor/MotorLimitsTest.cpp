// Motor soft limits and the software backlash take-up of the motor-space
// stage.

#include <cmath>
#include <string>

#include "MotorTestSupport.h"

using namespace MotorTest;

namespace
{

using MotorLimitsTest = MotorTestBase;

// Motor 0 (X with Trivial) between -10 and 10, both checks on.
void LimitMotor0()
{
    gSettings.motorLimitNeg[0] = -10;
    gSettings.motorLimitPos[0] = 10;
    gSettings.motorLimitNegAct[0] = 1;
    gSettings.motorLimitPosAct[0] = 1;
}

} // namespace

// ignoreLimits switches the check off with bit 0; a move's limit mode 3 is
// never checked, modes 1 and 2 are not checked when ignoreLimits equals them
// and decide alone when ignoreLimits is 0; values outside 0..3 count as 0.
TEST_F(MotorLimitsTest, IgnoreLimitsAndLimitMode)
{
    struct Case
    {
        int ignore, mode;
        bool checked;
    };
    const Case cases[] = {
        {0, 0, true},  {0, 1, false}, {0, 2, true},  {0, 3, false}, {0, 7, true},  {0, -1, true},
        {1, 0, false}, {1, 1, false}, {1, 2, false}, {1, 3, false},
        {2, 0, true},  {2, 1, true},  {2, 2, false}, {2, 3, false}, {2, 9, true},
        {3, 0, false}, {3, 1, false}, {3, 2, false}, {3, 3, false},
        {5, 0, true},  {-2, 0, true},
    };
    LimitMotor0();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ignoreLimits " << c.ignore << " limit mode " << c.mode);
        gSettings.ignoreLimits = c.ignore;
        Start(Axes(9.9));
        const int slot = Put(MotionCmd::MoveLine, c.mode);
        stage->StopSlot = MotorInterpolator::RecordRef{slot, 1000, 0};
        const int r = Hand(Axes(10.5), slot);
        EXPECT_EQ(c.checked ? MotorInterpolator::kPointLimit : 0, r);
        EXPECT_DOUBLE_EQ(c.checked ? 10.0 : 10.5, stage->PointPosition[1][0]);
        if (c.checked) {
            EXPECT_EQ(0.0, stage->PointVelocity[1]);
            EXPECT_EQ(slot, stage->StopSlot.slot);
            EXPECT_NEAR(0.1, stage->PointLength[1], 1e-12);
        }
    }
}

// The check of one motor limit: only a value of 1 switches it on, a point
// within 1e-11 of the limit counts as inside, and a point beyond is pulled
// back along its segment so that every motor stops where the segment meets
// the limit.
TEST_F(MotorLimitsTest, PointsBeyondALimitLandOnIt)
{
    struct Case
    {
        const char* name;
        int act;
        P9 from, to;
        int result;
        P9 landed;
    };
    const Case cases[] = {
        {"inactive", 2, Axes(9), Axes(11), 0, Axes(11)},
        {"off", 0, Axes(-9), Axes(-11), 0, Axes(-11)},
        {"within 1e-11 is inside", 1, Axes(9), Axes(10 + 0.5e-11), 0, Axes(10 + 0.5e-11)},
        {"positive", 1, Axes(9), Axes(11), 1, Axes(10)},
        {"negative", 1, Axes(-9), Axes(-12), 1, Axes(-10)},
        {"diagonal", 1, Axes(8, 0), Axes(12, 2), 1, Axes(10, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LimitMotor0();
        gSettings.motorLimitNegAct[0] = gSettings.motorLimitPosAct[0] = c.act;
        Start(c.from);
        const int slot = Put(MotionCmd::MoveLine);
        EXPECT_EQ(c.result, Hand(c.to, slot));
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(c.landed[j], stage->PointPosition[1][j], 1e-12) << "motor " << j;
    }
}

// A job that starts 1 beyond the negative limit may move back inside; its
// first step further out is dropped and ends the job at the point before.
TEST_F(MotorLimitsTest, JobStartingOutsideMayOnlyMoveBackIn)
{
    LimitMotor0();
    struct Case
    {
        const char* name;
        double step;
        int result;
    };
    const Case cases[] = {{"back in", 0.02, 0}, {"further out", -0.02, MotorInterpolator::kPointLimit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Axes(-11));
        const int slot = Put(MotionCmd::MoveLine);
        const int next = Put(MotionCmd::MoveLine);
        stage->StopSlot = MotorInterpolator::RecordRef{next, 0, 0};
        const MotorInterpolator& m = *stage;
        EXPECT_TRUE(m.OutsideNeg[0]);
        ASSERT_EQ(0, Hand(Axes(-11 + 0.02), slot)); // moving in is allowed
        EXPECT_EQ(c.result, Hand(Axes(-11 + 0.02 + c.step), next));
        if (c.result != 0) {
            EXPECT_EQ(2, m.CurrentIndex);
            EXPECT_EQ(1, m.FinalIndex);
            EXPECT_EQ(0.0, m.PointVelocity[1]);
            EXPECT_EQ(slot, m.StopSlot.slot);
        } else {
            EXPECT_EQ(3, m.CurrentIndex);
            EXPECT_TRUE(m.OutsideNeg[0]); // still beyond the limit
        }
    }
}

// Software backlash (type 2): a motor that reverses to negative gets two
// take-up points, P - b/2 and P - b after the reversal point P, run from rest
// to rest at the motors' speed limit, and every later point keeps -b. A
// reversal back to positive takes the backlash out again, so the offset never
// drifts; a job that starts moving negative starts at -b and returns to 0.
TEST_F(MotorLimitsTest, SoftwareBacklashTakeUp)
{
    struct Case
    {
        const char* name;
        Model model;
        P9 dir;            // axis direction of the first leg
        double wanted0;    // backlash of motor 0 wanted at the start
        double delta0;     // the take-up's change of motor 0's offset
    };
    const Case cases[] = {
        {"Trivial", Model::Trivial, Axes(1), 0, 0.1},
        {"Trivial, starting negative", Model::Trivial, Axes(-1), 0.1, -0.1},
        {"HBot", Model::HBot, Axes(1, 0.5), 0, 0.1},
    };
    const double b = 0.1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(c.model);
        gSettings.motorBacklashType = 2;
        for (int j = 0; j < 9; ++j)
            gSettings.motorBacklash[j] = b;
        P9 wanted{};
        wanted[0] = c.wanted0;
        Start(Axes(0), wanted);
        const int slot = Put(MotionCmd::MoveLine);
        StopAtEnd(slot);
        MotorInterpolator& m = *stage;
        P9 axis = Axes(0);
        auto step = [&](double sign) {
            for (int j = 0; j < 9; ++j)
                axis[j] += sign * 0.02 * c.dir[j];
            return Hand(axis, slot);
        };
        // The first leg keeps the offset the job started with.
        for (int n = 0; n < 5; ++n)
            ASSERT_EQ(0, step(1));
        const int k = m.CurrentIndex;
        for (int j = 0; j < 9; ++j)
            EXPECT_NEAR(-wanted[j], m.MotorOffset[j], 1e-12) << "motor " << j;

        // Reverse.
        P9 reversal{};
        for (int j = 0; j < 9; ++j)
            reversal[j] = m.PointPosition[k - 1][j];
        ASSERT_EQ(0, step(-1));
        P9 delta{};
        for (int j = 0; j < 9; ++j)
            delta[j] = m.BacklashDelta[j];
        ASSERT_NEAR(c.delta0, delta[0], 1e-15);
        EXPECT_EQ(k + 3, m.CurrentIndex);
        for (int j = 0; j < 9; ++j) {
            EXPECT_NEAR(reversal[j] - delta[j] / 2, m.PointPosition[k][j], 1e-12) << "motor " << j;
            EXPECT_NEAR(reversal[j] - delta[j], m.PointPosition[k + 1][j], 1e-12) << "motor " << j;
        }
        EXPECT_EQ(0.0, m.PointVelocity[k - 1]);
        EXPECT_EQ(0.0, m.PointVelocity[k + 1]);
        // The take-up's speed: the slowest motor's limit over its share.
        double takeUp = 1e300;
        for (int j = 0; j < 9; ++j) {
            const double share = std::fabs(m.PointDirection[k][j]);
            if (share > 1e-11)
                takeUp = std::min(takeUp, gSettings.motorMaxSpeed[j] / share);
        }
        EXPECT_NEAR(takeUp, m.PointVelocity[k], 1e-9);
        // Later points keep the new offset: the motors stand -wanted from the axes.
        for (int n = 0; n < 3; ++n)
            ASSERT_EQ(0, step(-1));
        P9 motors{};
        ASSERT_TRUE(m.testKinematics_inverse(axis.data(), motors.data()));
        for (int j = 0; j < 9; ++j) {
            EXPECT_NEAR(-m.BacklashWanted[j], m.MotorOffset[j], 1e-12);
            EXPECT_NEAR(motors[j] - m.BacklashWanted[j], m.PointPosition[m.CurrentIndex - 1][j], 1e-12)
                << "motor " << j;
        }

        // Back again: the offsets return to where the job started.
        for (int n = 0; n < 4; ++n)
            ASSERT_EQ(0, step(1));
        for (int j = 0; j < 9; ++j)
            EXPECT_NEAR(-wanted[j], m.MotorOffset[j], 1e-12);

        // The chunk runs every take-up from rest to rest and ends where the
        // last point lies.
        const Output run = Drain();
        for (int j = 0; j < 9; ++j)
            EXPECT_NEAR(m.PointPosition[0][j], run.end[j], 1e-12);
        for (const Segment& g : run.segments)
            for (int j = 0; j < 9; ++j) {
                EXPECT_LE(std::fabs(g.vEnd * g.dir[j]), gSettings.motorMaxSpeed[j] * (1 + 1e-9));
                EXPECT_LE(std::fabs(g.a * g.dir[j]), 25 * (1 + 1e-9));
            }
    }
}

// A reversal undone at the very next point removes the take-up it caused:
// the jitter stays, without take-up points, and the offset is back.
TEST_F(MotorLimitsTest, ImmediatelyUndoneReversalRemovesTheTakeUp)
{
    gSettings.motorBacklashType = 2;
    gSettings.motorBacklash[0] = 0.1;
    Start(Axes(0));
    const int slot = Put(MotionCmd::MoveLine);
    StopAtEnd(slot);
    MotorInterpolator& m = *stage;
    for (int n = 1; n <= 5; ++n)
        ASSERT_EQ(0, Hand(Axes(0.02 * n), slot));
    const int k = m.CurrentIndex; // 6: the reversal point P = 0.1 is entry 5
    ASSERT_EQ(0, Hand(Axes(0.08), slot));
    ASSERT_EQ(k + 3, m.CurrentIndex);
    EXPECT_NEAR(-0.1, m.MotorOffset[0], 1e-15);
    ASSERT_EQ(0, Hand(Axes(0.1), slot));
    EXPECT_EQ(k + 2, m.CurrentIndex);
    EXPECT_NEAR(0.0, m.MotorOffset[0], 1e-15);
    EXPECT_NEAR(0.1, m.PointPosition[k - 1][0], 1e-15);
    EXPECT_NEAR(0.08, m.PointPosition[k][0], 1e-15);
    EXPECT_NEAR(0.1, m.PointPosition[k + 1][0], 1e-15);
    EXPECT_EQ(k + 1, m.FinalIndex);
    ASSERT_EQ(0, Hand(Axes(0.12), slot));
    EXPECT_NEAR(0.12, m.PointPosition[k + 2][0], 1e-15);
}

// With the controller taking up backlash (type 1) a reversal makes the
// motion come to rest before the newest segment, which keeps its nominal
// speed; no points are added and the motors carry no offset. A limit found
// after the change stops the job at the point before.
TEST_F(MotorLimitsTest, ControllerBacklashStopsBeforeTheReversal)
{
    gSettings.motorBacklashType = 1;
    gSettings.motorBacklash[0] = 0.1;
    Start(Axes(0));
    const int slot = Put(MotionCmd::MoveLine);
    MotorInterpolator& m = *stage;
    for (int n = 1; n <= 3; ++n)
        ASSERT_EQ(0, Hand(Axes(0.02 * n), slot));
    ASSERT_EQ(0, Hand(Axes(0.04), slot));
    EXPECT_EQ(5, m.CurrentIndex);
    EXPECT_EQ(0.0, m.PointVelocity[3]);
    EXPECT_NEAR(20.0, m.PointVelocity[4], 1e-9);
    EXPECT_NEAR(0.04, m.PointPosition[4][0], 1e-15);
    EXPECT_EQ(0.0, m.MotorOffset[0]);
    EXPECT_NEAR(0.1, m.BacklashApplied[0], 1e-15);

    // While moving negative the motor stands 0.1 below the points. With the
    // negative limit at 0, the reversal at 0.14 leaves the motor at 0.04,
    // inside; the new point 0.09 would put it at -0.01: it is pulled back so
    // that the motor stops on the limit.
    LimitMotor0();
    gSettings.motorLimitNeg[0] = 0.0;
    ASSERT_EQ(0, Hand(Axes(0.12), slot));
    ASSERT_EQ(0, Hand(Axes(0.14), slot));
    EXPECT_EQ(MotorInterpolator::kPointLimit, Hand(Axes(0.09), slot));
    EXPECT_NEAR(0.1, m.PointPosition[m.CurrentIndex - 1][0], 1e-12);
    EXPECT_EQ(slot, m.StopSlot.slot);
}

// A pause or stop that arrives while a take-up accelerates turns the take-up
// into a stop within what is left of it; a decelerating one just ends.
TEST_F(MotorLimitsTest, TakeUpTurnedIntoAStop)
{
    struct Case
    {
        const char* name;
        double acceleration, v;
        double rest;      // distance from the reached position to the point
        double next;      // length of the take-up's second half
        double decMotor0;
        double stopLength;
    };
    const Case cases[] = {
        {"decelerating", -25, 1, 0.05, 0.05, 25, -1},
        // Braking at 25 from 1 needs 0.02, less than the 0.1 left.
        {"room to brake", 25, 1, 0.05, 0.05, 25, 0.02},
        // 0.02 needed but only 0.01 left: harder, exactly to the end.
        {"harder to the end", 25, 1, 0.005, 0.005, 25, 0.01},
        // No deceleration limit: at once.
        {"deceleration 0 is no limit", 25, 1, 0.05, 0.05, 0, 1.0 / 2e10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.motorMaxDeceleration[0] = c.decMotor0;
        MotorInterpolator& m = *stage;
        m.Init();
        m.CurrentIndex = 3;
        m.FinalIndex = 5;
        m.SegmentAcceleration = c.acceleration;
        m.Velocity = c.v;
        m.CurrentPosition[0] = 1.0;
        m.PointPosition[3][0] = 1.0 + c.rest;
        m.PointDirection[3][0] = 1;
        m.PointLength[4] = c.next;
        m.CalculateIntervalTimeBacklash();
        EXPECT_TRUE(m.TakeUpActive);
        EXPECT_EQ(3, m.FinalIndex);
        if (c.stopLength < 0)
            continue;
        EXPECT_NEAR(c.stopLength, m.PointLength[3], 1e-15);
        EXPECT_NEAR(1.0 + c.stopLength, m.PointPosition[3][0], 1e-15);
        EXPECT_EQ(0.0, m.PointVelocity[3]);
        const double a = -c.v * c.v / (2 * c.stopLength);
        EXPECT_NEAR(a, m.SegmentAcceleration, std::fabs(a) * 1e-12);
        EXPECT_TRUE(std::isfinite(m.SegmentDuration));
    }
}

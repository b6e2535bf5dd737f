// The point list and the analysis of new points of the motor-space stage.

#include <cmath>

#include "MotorTestSupport.h"

using namespace MotorTest;

namespace
{

using MotorAnalysisTest = MotorTestBase;
using Ref = MotorInterpolator::RecordRef;

P9 Scaled(const P9& dir, double s)
{
    P9 p{};
    for (int j = 0; j < 9; ++j)
        p[j] = dir[j] * s;
    return p;
}

P9 Plus(const P9& a, const P9& b)
{
    P9 p{};
    for (int j = 0; j < 9; ++j)
        p[j] = a[j] + b[j];
    return p;
}

} // namespace

// A point on top of the previous one makes a segment of length 0 without
// direction; the direction before it is kept for the next junction.
TEST_F(MotorAnalysisTest, CoincidentPointKeepsThePreviousDirection)
{
    Start(Axes(0));
    const int slot = Put(MotionCmd::MoveLine);
    ASSERT_EQ(0, Hand(Axes(0.02), slot));
    ASSERT_EQ(0, Hand(Axes(0.02), slot));
    const MotorInterpolator& m = *stage;
    EXPECT_EQ(3, m.CurrentIndex);
    EXPECT_EQ(0.0, m.PointLength[2]);
    for (int j = 0; j < 9; ++j) {
        EXPECT_EQ(0.0, m.PointDirection[2][j]);
        EXPECT_EQ(j == 0 ? 1.0 : 0.0, m.PrevDirection[j]);
    }
}

// While the owner brings the motion to rest every new point takes the
// previous speed, so from rest a segment would start and end at rest: it is
// split in halves, the middle at the segment's nominal speed, the later
// entries one up and the final point with them.
TEST_F(MotorAnalysisTest, SegmentFromRestToRestIsSplit)
{
    Start(Axes(0));
    const int slot = Put(MotionCmd::MoveLine);
    StopAtEnd(slot);
    MotorInterpolator& m = *stage;
    m.Status = 4;
    ASSERT_EQ(0, Hand(Axes(0.02), slot));
    ASSERT_EQ(0, Hand(Axes(0.04), slot));
    EXPECT_EQ(4, m.CurrentIndex);
    EXPECT_EQ(3, m.FinalIndex);
    const double x[4] = {0, 0.01, 0.02, 0.04};
    const double len[4] = {0, 0.01, 0.01, 0.02};
    const double time[4] = {0, 0.0005, 0.0005, 0.001};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(x[i], m.PointPosition[i][0], 1e-15) << i;
        EXPECT_NEAR(len[i], m.PointLength[i], 1e-15) << i;
        EXPECT_NEAR(time[i], m.PointTime[i], 1e-15) << i;
    }
    EXPECT_NEAR(20.0, m.PointVelocity[1], 1e-9);
    EXPECT_EQ(0.0, m.PointVelocity[2]);
}

// A single segment whose direction leaves both neighbours' is smoothed: the
// junctions around it are bounded with the neighbours' mean direction. Any
// moving motor that stays near a neighbour keeps the segment as it is.
TEST_F(MotorAnalysisTest, SingleSegmentKinkIsSmoothed)
{
    struct Case
    {
        const char* name;
        P9 a, m, b;            // directions of segments 2, 3 and 4
        double speedAt2;       // the junction before the odd segment
    };
    const double t = kCycle;
    const Case cases[] = {
        {"kink", Axes(1, 0), Axes(0.6, 0.8), Axes(1, 0), 20},
        {"a turn that goes on", Axes(1, 0), Axes(0.6, 0.8), Axes(0.6, 0.8), t * 25 / 0.8},
        {"motor 1 stays between its neighbours", Axes(0.8, 0.6), Axes(0.6, 0.8), Axes(0.8, -0.6), t * 25 / 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Axes(0));
        const int slot = Put(MotionCmd::MoveLine);
        P9 p = Scaled(c.a, 0.02);
        ASSERT_EQ(0, Hand(p, slot));
        p = Plus(p, Scaled(c.a, 0.02));
        ASSERT_EQ(0, Hand(p, slot));
        p = Plus(p, Scaled(c.m, 0.02));
        ASSERT_EQ(0, Hand(p, slot));
        p = Plus(p, Scaled(c.b, 0.02));
        ASSERT_EQ(0, Hand(p, slot));
        EXPECT_NEAR(c.speedAt2, stage->PointVelocity[2], 1e-9);
    }
}

// A point is final when its record lies at or before the stop reference in
// ring order, also when the ring has wrapped between them.
TEST_F(MotorAnalysisTest, FinalityFollowsRingOrderAcrossTheWrap)
{
    NewRing(32);
    // Records in slots 0..27 are read and released: the ring's oldest record
    // will be the Begin record in slot 28, and the moves wrap to slot 0.
    for (int i = 0; i < 28; ++i)
        Put(MotionCmd::Output);
    engine->buffer.Free(28);
    Start(Axes(0));
    ASSERT_EQ(28, beginSlot);
    int slots[7];
    for (int i = 0; i < 7; ++i)
        slots[i] = Put(MotionCmd::MoveLine, 0, 3);
    ASSERT_EQ(29, slots[0]);
    ASSERT_EQ(1, slots[4]);

    struct Case
    {
        Ref stop;
        int slot, sub;
        bool final;
    };
    const Case cases[] = {
        {{1, 0, 0}, 30, 0, true},  // before the wrap, stop after it
        {{1, 0, 0}, 0, 2, true},
        {{1, 0, 0}, 1, 0, true},
        {{1, 0, 0}, 1, 2, false},  // a later entry of the stop record
        {{1, 3, 0}, 1, 2, true},
        {{1, 0, 0}, 2, 0, false},
        {{30, 0, 0}, 31, 0, false},
        {{30, 0, 0}, 29, 1, true},
        {{-1, -1, 0}, 29, 0, false}, // no stop reference yet
    };
    MotorInterpolator& m = *stage;
    double x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stop " << c.stop.slot << "/" << c.stop.sub << " point " << c.slot << "/"
                                        << c.sub);
        m.StopSlot = c.stop;
        m.FinalIndex = 0;
        x += 0.02;
        ASSERT_EQ(0, Hand(Axes(x), c.slot, c.sub));
        EXPECT_EQ(c.final ? m.CurrentIndex - 1 : 0, m.FinalIndex);
    }
}

// The record of a point is looked up through the ring; an empty slot or a
// missing sub-entry gives no record and is never followed.
TEST_F(MotorAnalysisTest, RecordsAreResolvedThroughTheRing)
{
    Start(Axes(0));
    const int slot = Put(MotionCmd::MoveLine, 0, 2);
    MotionCmd::Data* record = engine->buffer.Peek(slot);
    ASSERT_NE(nullptr, record);
    struct Case
    {
        int slot, sub;
        const MotionCmd::Data* expected;
    };
    const Case cases[] = {
        {slot, 0, record},
        {slot, 2, record->DataEx(1)},
        {slot, 3, nullptr},   // past the record's sub-list
        {200, 0, nullptr},    // an empty slot
        {-1, 0, nullptr},     // outside the ring
        {slot, 1, record->DataEx(0)},
    };
    // Limits are on: a point without record is checked as an ordinary move.
    gSettings.motorLimitPosAct[0] = 1;
    gSettings.motorLimitPos[0] = 100;
    double x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << "/" << c.sub);
        x += 0.02;
        ASSERT_EQ(0, Hand(Axes(x), c.slot, c.sub));
        EXPECT_EQ(c.expected, stage->CurrentRecord);
    }
    EXPECT_EQ(MotorInterpolator::kPointLimit, Hand(Axes(101), 200));
    EXPECT_DOUBLE_EQ(100.0, stage->PointPosition[stage->CurrentIndex - 1][0]);
}

// A point that has no motor position (no kinematics model, no solution, or
// a position that is not a number) is dropped and reported as a limit: the
// motion stops at the previous point.
TEST_F(MotorAnalysisTest, UnconvertiblePointIsDroppedAsALimit)
{
    struct Case
    {
        const char* name;
        int model;   // 0 none, 1 without solutions, 2 Trivial with a NaN position
    };
    const Case cases[] = {{"no model", 0}, {"no solution", 1}, {"not a number", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(Model::Trivial);
        Start(Axes(0));
        const int slot = Put(MotionCmd::MoveLine);
        const int next = Put(MotionCmd::MoveLine);
        stage->StopSlot = Ref{next, 0, 0};
        ASSERT_EQ(0, Hand(Axes(0.02), slot));
        ASSERT_EQ(0, Hand(Axes(0.04), slot));
        P9 target = Axes(0.06);
        if (c.model == 0)
            ReplaceKinematics(nullptr);
        else if (c.model == 1)
            ReplaceKinematics(new Kinematics_TableAC);
        else
            target[1] = std::nan("");
        const MotorInterpolator& m = *stage;
        EXPECT_EQ(MotorInterpolator::kPointLimit, Hand(target, next));
        EXPECT_EQ(3, m.CurrentIndex);
        EXPECT_EQ(2, m.FinalIndex);
        EXPECT_EQ(0.0, m.PointVelocity[2]);
        EXPECT_EQ(slot, m.StopSlot.slot);
        EXPECT_EQ(0, m.StopSlot.sub);
        EXPECT_TRUE(AllFinite(m, 2));
    }
}

// The list holds 100000 entries: a point that might not fit is refused with
// its own result (not a limit), nothing is written, and the owner sees how
// much room is left. After the chunk has run and the list restarted the
// point is taken.
TEST_F(MotorAnalysisTest, FullListRefusesCleanly)
{
    constexpr int N = MotorInterpolator::kPointCount;
    constexpr int kTakes = N - MotorInterpolator::kEntriesPerPointMax;
    Start(Axes(0));
    const int slot = Put(MotionCmd::MoveLine);
    StopAtEnd(slot);
    MotorInterpolator& m = *stage;
    const double step = 0.001;
    int taken = 0, refused = 0, other = 0, firstRefusal = -1;
    for (int i = 1; i <= N + 10; ++i) {
        const int room = m.GetRoom();
        const int r = Hand(Axes(step * (taken + 1)), slot);
        if (r == MotorInterpolator::kPointTaken) {
            ++taken;
        } else if (r == MotorInterpolator::kPointRefused) {
            if (firstRefusal < 0)
                firstRefusal = i;
            ++refused;
            if (room >= MotorInterpolator::kEntriesPerPointMax)
                ++other;
        } else {
            ++other;
        }
    }
    EXPECT_EQ(kTakes, taken);
    EXPECT_EQ(N + 10 - kTakes, refused);
    EXPECT_EQ(kTakes + 1, firstRefusal);
    EXPECT_EQ(0, other);
    EXPECT_EQ(kTakes + 1, m.CurrentIndex);
    EXPECT_EQ(kTakes, m.FinalIndex);
    EXPECT_LT(m.GetRoom(), MotorInterpolator::kEntriesPerPointMax);
    EXPECT_EQ(0.0, m.PointPosition[0][0]);
    EXPECT_EQ(0.0, m.PointVelocity[0]);
    EXPECT_NEAR(step * kTakes, m.PointPosition[kTakes][0], 1e-9);
    EXPECT_EQ(slot, m.StopSlot.slot);

    const Output run = Drain();
    EXPECT_NEAR(step * kTakes, run.end[0], 1e-9);
    EXPECT_EQ(1, m.CurrentIndex);
    EXPECT_EQ(N - 1, m.GetRoom());
    EXPECT_EQ(MotorInterpolator::kPointTaken, Hand(Axes(step * (kTakes + 1)), slot));
}

// While a take-up is run out during a stop, new points overwrite one entry
// and their durations collect in entry 0 until the motion goes on in the
// direction it had; that point then carries the collected time.
TEST_F(MotorAnalysisTest, PointsDuringAnUnfinishedTakeUpShareOneEntry)
{
    Start(Axes(0));
    const int slot = Put(MotionCmd::MoveLine);
    MotorInterpolator& m = *stage;
    ASSERT_EQ(0, Hand(Axes(0.02), slot));
    ASSERT_EQ(0, Hand(Axes(0.04), slot));
    m.TakeUpActive = true;
    ASSERT_EQ(0, Hand(Axes(0.03), slot));
    ASSERT_EQ(0, Hand(Axes(0.01), slot));
    EXPECT_EQ(3, m.CurrentIndex);
    EXPECT_TRUE(m.TakeUpActive);
    EXPECT_NEAR(0.002, m.PointTime[0], 1e-15);
    ASSERT_EQ(0, Hand(Axes(0.06), slot));
    EXPECT_FALSE(m.TakeUpActive);
    EXPECT_EQ(4, m.CurrentIndex);
    EXPECT_NEAR(0.003, m.PointTime[3], 1e-15);
    EXPECT_NEAR(0.06, m.PointPosition[3][0], 1e-15);
}

// After a chunk the current point becomes entry 0 with the current speed;
// after a pause it is the position actually reached.
TEST_F(MotorAnalysisTest, ReSetKeepsTheCurrentPoint)
{
    Start(Axes(0));
    const int slot = Put(MotionCmd::MoveLine);
    MotorInterpolator& m = *stage;
    for (int n = 1; n <= 4; ++n)
        ASSERT_EQ(0, Hand(Axes(0.02 * n, 0.01 * n), slot));
    m.CurrentIndex = 3;
    m.Velocity = 7;
    m.CurrentPosition[0] = 0.05;
    m.ReSetPause();
    EXPECT_EQ(0.05, m.PointPosition[0][0]);
    EXPECT_EQ(0.0, m.PointDirection[0][0]); // left as it was
    EXPECT_EQ(7.0, m.PointVelocity[0]);
    EXPECT_EQ(1, m.CurrentIndex);
    EXPECT_TRUE(m.FirstRun);

    for (int n = 1; n <= 3; ++n)
        ASSERT_EQ(0, Hand(Axes(0.1 + 0.02 * n), slot));
    m.CurrentIndex = 2;
    m.CurrentRecord = nullptr;
    m.ReSet();
    EXPECT_NEAR(0.14, m.PointPosition[0][0], 1e-15);
    EXPECT_EQ(1.0, m.PointDirection[0][0]);
    EXPECT_EQ(0.0, m.PointTime[0]);
    EXPECT_EQ(engine->buffer.Peek(slot), m.CurrentRecord);
    EXPECT_EQ(0, m.FinalIndex);
}

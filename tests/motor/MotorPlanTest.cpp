// Speed planning and output stepping of the motor-space stage.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "MotorTestSupport.h"

using namespace MotorTest;

namespace
{

// Points along straight legs through the corners, at most step apart.
std::vector<P9> Legs(const std::vector<P9>& corners, double step)
{
    std::vector<P9> out;
    for (size_t c = 1; c < corners.size(); ++c) {
        double len = 0;
        for (int j = 0; j < 9; ++j)
            len += (corners[c][j] - corners[c - 1][j]) * (corners[c][j] - corners[c - 1][j]);
        len = std::sqrt(len);
        const int n = std::max(1, static_cast<int>(std::ceil(len / step - 1e-9)));
        for (int i = 1; i <= n; ++i) {
            P9 p{};
            for (int j = 0; j < 9; ++j)
                p[j] = corners[c - 1][j] + (corners[c][j] - corners[c - 1][j]) * i / n;
            out.push_back(p);
        }
    }
    return out;
}

// A full circle of radius r through the origin, centre (r, 0).
std::vector<P9> Circle(double r, double step)
{
    const int n = static_cast<int>(std::ceil(2 * M_PI * r / step));
    std::vector<P9> out;
    for (int i = 1; i <= n; ++i) {
        const double t = M_PI - 2 * M_PI * i / n;
        out.push_back(Axes(r + r * std::cos(t), r * std::sin(t)));
    }
    return out;
}

struct PolylineCase
{
    const char* name;
    Model model;
    int shape;         // 0 square, 1 circle, 2 reversal
    double minPeak;    // the fastest motor-0 speed the run must reach
};

class MotorPolylineTest : public MotorTestBase, public ::testing::WithParamInterface<PolylineCase>
{
};

// Limits per motor that differ, so that every check reads the right motor.
void SetMotorLimits()
{
    const double speed[9] = {15, 30, 40, 40, 40, 40, 40, 40, 40};
    const double acc[9] = {25, 40, 25, 25, 25, 25, 25, 25, 25};
    const double dec[9] = {20, 35, 25, 25, 25, 25, 25, 25, 25};
    for (int j = 0; j < 9; ++j) {
        gSettings.motorMaxSpeed[j] = speed[j];
        gSettings.motorMaxAcceleration[j] = acc[j];
        gSettings.motorMaxDeceleration[j] = dec[j];
    }
}

} // namespace

// A polyline handed over at 1 ms per point (nominal 20 per second) runs to its
// end with every motor inside its speed limit, every segment inside the
// motors' acceleration limits and every junction's speed change within limit
// x the mean segment time; the outputs lie on the path and none is faster
// than a motor allows.
TEST_P(MotorPolylineTest, KeepsEveryMotorLimit)
{
    const PolylineCase& c = GetParam();
    SetMotorLimits();
    Install(c.model);
    const double step = 20 * kCycle;
    std::vector<P9> points;
    if (c.shape == 0)
        points = Legs({Axes(0, 0), Axes(10, 0), Axes(10, 10), Axes(0, 10), Axes(0, 0)}, step);
    else if (c.shape == 1)
        points = Circle(5, step);
    else
        points = Legs({Axes(0, 0), Axes(20, 8), Axes(0, 0)}, step);

    Start(Axes(0, 0));
    const int slot = Put(MotionCmd::MoveLine);
    StopAtEnd(slot);
    for (const P9& p : points)
        ASSERT_EQ(MotorInterpolator::kPointTaken, Hand(p, slot));
    const Output run = Drain();
    const SettingsStruct& s = gSettings;

    P9 last{};
    ASSERT_TRUE(stage->testKinematics_inverse(points.back().data(), last.data()));
    for (int j = 0; j < 9; ++j)
        EXPECT_NEAR(last[j], run.end[j], 1e-9) << "motor " << j;
    ASSERT_GT(run.segments.size(), points.size() - 1);

    auto within = [](double value, double limit) { return value <= limit * (1 + 1e-9) + 1e-9; };
    for (size_t n = 0; n < run.segments.size(); ++n) {
        const Segment& g = run.segments[n];
        for (int j = 0; j < 9; ++j) {
            const double c0 = std::fabs(g.dir[j]);
            EXPECT_TRUE(within(g.v0 * c0, s.motorMaxSpeed[j])) << "segment " << n << " motor " << j;
            EXPECT_TRUE(within(g.vEnd * c0, s.motorMaxSpeed[j])) << "segment " << n << " motor " << j;
            const double limit = g.a > 0 ? s.motorMaxAcceleration[j] : s.motorMaxDeceleration[j];
            EXPECT_TRUE(within(std::fabs(g.a) * c0, limit)) << "segment " << n << " motor " << j << " a " << g.a;
        }
        if (n + 1 == run.segments.size())
            continue;
        // The junction to the next segment.
        const Segment& h = run.segments[n + 1];
        const double tAvg = (g.pointTime + h.pointTime) / 2;
        for (int j = 0; j < 9; ++j) {
            const double e = g.dir[j], f = h.dir[j];
            const bool grows = (e >= 0 && f > e) || (e <= 0 && f < e);
            const double limit = grows ? s.motorMaxAcceleration[j] : s.motorMaxDeceleration[j];
            EXPECT_TRUE(within(g.vEnd * std::fabs(f - e), limit * tAvg))
                << "junction " << n << " motor " << j << " speed " << g.vEnd;
        }
    }

    double peak = 0;
    P9 prev{};
    ASSERT_TRUE(stage->testKinematics_inverse(Axes(0, 0).data(), prev.data()));
    for (const Taken& t : run.taken) {
        ASSERT_GE(t.segment, 0);
        const Segment& g = run.segments[t.segment];
        // On its segment: no farther from the segment's line than rounding,
        // and not beyond its ends.
        const Placement at = PlaceOn(g, t.pos);
        EXPECT_LT(at.off, 1e-9);
        EXPECT_GE(at.along, -1e-9);
        EXPECT_LE(at.along, g.length + 1e-9);
        if (t.dt > 1e-9) {
            for (int j = 0; j < 9; ++j)
                EXPECT_TRUE(within(std::fabs(t.pos[j] - prev[j]) / t.dt, s.motorMaxSpeed[j])) << "motor " << j;
            peak = std::max(peak, std::fabs(t.pos[0] - prev[0]) / t.dt);
        }
        prev = t.pos;
    }
    EXPECT_GE(peak, c.minPeak);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MotorPolylineTest,
                         ::testing::Values(PolylineCase{"SquareTrivial", Model::Trivial, 0, 14},
                                           PolylineCase{"CircleTrivial", Model::Trivial, 1, 3},
                                           PolylineCase{"ReversalTrivial", Model::Trivial, 2, 14},
                                           PolylineCase{"SquareHBot", Model::HBot, 0, 14},
                                           PolylineCase{"CircleHBot", Model::HBot, 1, 3},
                                           PolylineCase{"ReversalHBot", Model::HBot, 2, 14}),
                         [](const ::testing::TestParamInfo<PolylineCase>& i) { return std::string(i.param.name); });

using MotorPlanTest = MotorTestBase;

// The junction bound between two segments of known directions, with the
// per-motor limits of each case (0 meaning none).
TEST_F(MotorPlanTest, JunctionBoundFollowsTheMotorsThatChange)
{
    struct Case
    {
        const char* name;
        P9 first, second;        // directions of the two segments (unit)
        double speed0, speed1, acc0, acc1, dec0;
        double duration;         // of every point
        double expected;         // path speed bound at the junction
    };
    const double t = kCycle;
    const Case cases[] = {
        // Collinear: only the speed limit of the moving motor.
        {"collinear", Axes(1), Axes(1), 40, 40, 25, 25, 25, t, 40},
        // Motor 0 reverses: its deceleration over the change of 2.
        {"reversal", Axes(1), Axes(-1), 40, 40, 25, 25, 25, t, t * 25 / 2},
        // Motor 0 shrinks (deceleration 30 over 0.4), motor 1 grows from 0
        // (acceleration 10 over 0.8): the smaller bound wins.
        {"turn", Axes(1), Axes(0.6, 0.8), 40, 40, 25, 10, 30, t, std::min(t * 30 / 0.4, t * 10 / 0.8)},
        // Motor 0 grows from 0 towards negative: its acceleration limit.
        {"growing negative", Axes(0, 1), Axes(-0.6, 0.8), 40, 40, 10, 25, 30, t, t * 10 / 0.6},
        // Slow points: motor 0 keeps its speed limit before the junction too.
        {"speed before the junction", Axes(1), Axes(0.8, 0.6), 10, 40, 25, 25, 25, 1, 10},
        // The same turn with no acceleration limit on motor 1: motor 0 alone.
        {"acceleration 0 is no limit", Axes(1), Axes(0.6, 0.8), 40, 40, 25, 0, 30, t, t * 30 / 0.4},
        // Collinear on a motor without a speed limit: no bound at all.
        {"speed 0 is no limit", Axes(0, 1), Axes(0, 1), 40, 0, 25, 25, 25, t, 1e6 / t},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.motorMaxSpeed[0] = c.speed0;
        gSettings.motorMaxSpeed[1] = c.speed1;
        gSettings.motorMaxAcceleration[0] = c.acc0;
        gSettings.motorMaxAcceleration[1] = c.acc1;
        gSettings.motorMaxDeceleration[0] = c.dec0;
        MotorInterpolator& m = *stage;
        Start(Axes(0));
        const int slot = Put(MotionCmd::MoveLine);
        // Two points along the first direction, one along the second, each
        // 1e6 apart, so that only the bound limits the speed.
        P9 p = Axes(0);
        for (int n = 0; n < 2; ++n) {
            for (int j = 0; j < 9; ++j)
                p[j] += c.first[j] * 1e6;
            ASSERT_EQ(0, Hand(p, slot, 0, c.duration));
        }
        for (int j = 0; j < 9; ++j)
            p[j] += c.second[j] * 1e6;
        ASSERT_EQ(0, Hand(p, slot, 0, c.duration));
        EXPECT_NEAR(c.expected, m.PointVelocity[2], c.expected * 1e-9);
        EXPECT_DOUBLE_EQ(1e6 / c.duration, m.PointVelocity[3]); // the newest point keeps its nominal speed
    }
}

// The backward pass makes each speed reachable by braking towards the
// chunk's end; the end itself depends on the owner's pending kind. A motor
// without deceleration limit brakes at once (within its speed limit).
TEST_F(MotorPlanTest, ChunkEndFollowsThePendingKind)
{
    struct Case
    {
        int status;
        double dec0, speed0;
        double endSpeed;      // at the last point after the pass
        double speedBefore;   // at the point before it
    };
    // Three points 0.02 apart at 1 ms: nominal 20.
    const double braking = std::sqrt(2 * 25 * 0.02);
    const Case cases[] = {
        {2, 25, 40, 0, braking}, {0, 25, 40, 0, braking}, {7, 25, 40, 0, braking},
        {3, 25, 40, 20, 20},     {4, 25, 40, 20, 20},     {5, 25, 40, 20, 20},
        {2, 0, 40, 0, 20},       {2, 0, 0, 0, 20},        {2, 0, 15, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.status << " deceleration " << c.dec0 << " speed "
                                        << c.speed0);
        gSettings.motorMaxDeceleration[0] = c.dec0;
        gSettings.motorMaxSpeed[0] = c.speed0;
        MotorInterpolator& m = *stage;
        Start(Axes(0));
        const int slot = Put(MotionCmd::MoveLine);
        StopAtEnd(slot);
        for (int n = 1; n <= 3; ++n)
            ASSERT_EQ(0, Hand(Axes(0.02 * n), slot));
        m.PointVelocity[2] = 20; // as analysed without the speed limit
        m.Status = c.status;
        m.CurrentIndex -= 1;
        m.CalcEndVelocity();
        EXPECT_NEAR(c.endSpeed, m.PointVelocity[3], 1e-9);
        EXPECT_NEAR(c.speedBefore, m.PointVelocity[2], 1e-9);
    }
}

// A chunk of a single segment from rest to rest is split, so its output
// accelerates and brakes instead of jumping to the point in one step.
TEST_F(MotorPlanTest, SingleSegmentFromRestToRestIsRunWithARamp)
{
    Start(Axes(0));
    const int slot = Put(MotionCmd::MoveLine);
    StopAtEnd(slot);
    ASSERT_EQ(0, Hand(Axes(1), slot));
    const Output run = Drain();
    ASSERT_EQ(2u, run.segments.size());
    EXPECT_NEAR(0.5, run.segments[0].length, 1e-12);
    EXPECT_NEAR(25.0, run.segments[0].a, 1e-9);
    EXPECT_NEAR(-25.0, run.segments[1].a, 1e-9);
    EXPECT_NEAR(1.0, run.end[0], 1e-12);
    // Ramp up over 0.5 at 25: about 200 outputs per half.
    EXPECT_GT(run.taken.size(), 350u);
}

// Segment timing: a segment too short for its planned end speed ends at the
// reachable speed; a very slow one keeps its planned duration; a zero-length
// one lasts the rest of the step.
TEST_F(MotorPlanTest, SegmentTiming)
{
    struct Case
    {
        const char* name;
        double v;          // speed at the segment's start
        double length;
        double planned;    // PointVelocity before timing
        double time;       // PointTime
        double vEnd, duration;
        double dir1 = 0;   // motor 1's share of the direction (motor 0 has the rest)
        double acc1 = 25;
    };
    const Case cases[] = {
        {"reachable", 0, 0.02, 20, 0.001, 1.0, 0.04},
        {"planned end reached", 10, 0.02, 10, 0.001, 10, 0.002},
        {"slow keeps its time", 0, 0.001, 0.0001, 0.001, 0.0001, 0.001},
        {"slow but not too long", 0, 1e-7, 0.001, 0.001, 0.001, 2e-4},
        {"zero time gives no inf", 0, 0.02, 0, 0, 0, 0},
        // Motor 1 without acceleration limit: motor 0's 25 over its share 0.6.
        {"acceleration 0 is no limit", 0, 0.02, 20, 0.001, std::sqrt(2 * 25 / 0.6 * 0.02),
         2 * 0.02 / std::sqrt(2 * 25 / 0.6 * 0.02), 0.8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.motorMaxAcceleration[1] = c.acc1;
        MotorInterpolator& m = *stage;
        m.Init();
        m.CurrentIndex = 1;
        m.PointLength[1] = c.length;
        m.PointDirection[1][0] = std::sqrt(1 - c.dir1 * c.dir1);
        m.PointDirection[1][1] = c.dir1;
        m.PointTime[1] = c.time;
        m.PointVelocity[1] = c.planned;
        m.Velocity = c.v;
        m.CalculateIntervalTime();
        EXPECT_NEAR(c.vEnd, m.PointVelocity[1], 1e-12);
        EXPECT_NEAR(c.duration, m.SegmentDuration, 1e-12);
        EXPECT_TRUE(std::isfinite(m.SegmentAcceleration));
    }
    // Zero length: the remaining step, no acceleration.
    MotorInterpolator& m = *stage;
    m.PointLength[1] = 0;
    m.PointTime[1] = 0.001;
    m.IntervalTime = 0.0004;
    m.CalculateIntervalTime();
    EXPECT_DOUBLE_EQ(0.0004, m.SegmentDuration);
    EXPECT_DOUBLE_EQ(0.0, m.SegmentAcceleration);
}

// Stop timing while the owner brings the motion to rest.
TEST_F(MotorPlanTest, StopTiming)
{
    struct Case
    {
        const char* name;
        double v, length, time0, time1, length1;
        int finalIndex;
        double decMotor0;
        double vEnd;
        int finalAfter;
    };
    // Segment 1 of length 0.02 at speed 20 (planned 20 as well).
    const Case cases[] = {
        // The plan's own deceleration (20 -> 10 over 1 ms is 10000) is above
        // the motor's 25: the motor's limit.
        {"motor limit", 20, 0.02, 0.001, 0.001, 0.01, 3, 25, std::sqrt(400 - 2 * 25 * 0.02), 3},
        // The plan decelerates from 20 to 19.99 over 1 ms: 10 per second squared.
        {"planned deceleration", 20, 0.02, 0.001, 0.001, 0.01999, 3, 25, std::sqrt(400 - 2 * 10 * 0.02), 3},
        // The plan does not decelerate: the speed is kept.
        {"no deceleration planned", 20, 0.02, 0.001, 0.001, 0.02, 3, 25, 20, 3},
        // The last segment before a stop at point 1: exactly to rest.
        {"stop at its end", 20, 0.02, 0.001, 0.001, 0.02, 1, 25, 0, 1},
        // Braking at 25 from 1 over 0.1 comes to rest inside the segment.
        {"rest reached", 1, 0.1, 0.001, 0.001, 0.02, 3, 25, 0, 1},
        // A next point without duration has speed 0: brake at the limit, no NaN.
        {"next time 0", 20, 0.02, 0.001, 0, 0.02, 3, 25, std::sqrt(400 - 2 * 25 * 0.02), 3},
        // No deceleration limit: the motors stop at once.
        {"deceleration 0 is no limit", 1, 0.1, 0.001, 0.001, 0.02, 3, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.motorMaxDeceleration[0] = c.decMotor0;
        MotorInterpolator& m = *stage;
        m.Init();
        m.Status = 4;
        m.CurrentIndex = 1;
        m.FinalIndex = c.finalIndex;
        m.PointLength[1] = c.length;
        m.PointLength[2] = c.length1;
        m.PointDirection[1][0] = m.PointDirection[2][0] = 1;
        m.PointTime[1] = c.time0;
        m.PointTime[2] = c.time1;
        m.PointVelocity[1] = 20;
        m.Velocity = c.v;
        m.CalculateIntervalTimePause();
        EXPECT_NEAR(c.vEnd, m.PointVelocity[1], 1e-9);
        EXPECT_EQ(c.finalAfter, m.FinalIndex);
        EXPECT_TRUE(std::isfinite(m.SegmentAcceleration) && std::isfinite(m.SegmentDuration));
    }
}

// Output steps: a step inside the segment advances by the cycle; the step in
// which the segment ends stops at the point and carries the rest over; a
// step ending exactly at a point with nothing left to cover moves only the
// reached position.
TEST_F(MotorPlanTest, OutputSteps)
{
    MotorInterpolator& m = *stage;
    m.Init();
    m.CurrentIndex = 1;
    m.PointLength[1] = 0.025;
    m.PointDirection[1][0] = 1;
    m.PointPosition[1][0] = 0.025;
    m.Velocity = 10;
    m.SegmentAcceleration = 0;
    m.SegmentDuration = 0.0025;
    m.SegmentTime = 0;
    m.IntervalTime = kCycle;
    EXPECT_EQ(1, m.Interpolate());
    EXPECT_NEAR(0.01, m.MotorPosition[0], 1e-12);
    EXPECT_EQ(1, m.Interpolate());
    EXPECT_EQ(0, m.Interpolate());
    EXPECT_DOUBLE_EQ(0.025, m.MotorPosition[0]);
    EXPECT_NEAR(0.0005, m.IntervalTime, 1e-12);
    EXPECT_NEAR(0.0025, m.OutputTime, 1e-12);

    // Nothing left of the step: the reached position moves to the point,
    // the output position stays.
    m.MotorPosition[0] = 0.0249;
    m.SegmentTime = m.SegmentDuration;
    m.IntervalTime = 0;
    m.AddPosition();
    EXPECT_DOUBLE_EQ(0.025, m.CurrentPosition[0]);
    EXPECT_DOUBLE_EQ(0.0249, m.MotorPosition[0]);
}

// An analysed point with a duration of 0 (or one that is not a number)
// gives speeds of 0, never inf or NaN, and the chunk still runs to its end.
TEST_F(MotorPlanTest, PointsWithoutDurationStayFinite)
{
    const double durations[] = {0.0, -0.001, std::nan("")};
    for (double d : durations) {
        SCOPED_TRACE(d);
        Start(Axes(0));
        const int slot = Put(MotionCmd::MoveLine);
        StopAtEnd(slot);
        ASSERT_EQ(0, Hand(Axes(0.02), slot));
        ASSERT_EQ(0, Hand(Axes(0.04), slot, 0, d));
        ASSERT_EQ(0, Hand(Axes(0.06), slot));
        ASSERT_EQ(0, Hand(Axes(0.06), slot, 0, d));
        ASSERT_EQ(0, Hand(Axes(0.08), slot));
        EXPECT_TRUE(AllFinite(*stage, stage->CurrentIndex - 1));
        const Output run = Drain();
        for (const Segment& g : run.segments)
            EXPECT_TRUE(std::isfinite(g.a) && std::isfinite(g.duration) && std::isfinite(g.vEnd));
        EXPECT_NEAR(0.08, run.end[0], 1e-12);
    }
}

// A plan that goes on keeps its nominal speed at the end of a chunk that is
// output whole; with points after the final one (the next plan's lookahead)
// the pass brakes to rest at the last of them, so that what is output can
// still stop within the path analysed after it.
TEST_F(MotorPlanTest, ContinuingChunkBrakesWithinItsLookahead)
{
    struct Case
    {
        int finalIndex;
        double endSpeed;
    };
    const Case cases[] = {{10, 20}, {6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "final index " << c.finalIndex);
        MotorInterpolator& m = *stage;
        Start(Axes(0));
        const int slot = Put(MotionCmd::MoveLine);
        for (int n = 1; n <= 10; ++n)
            ASSERT_EQ(0, Hand(Axes(0.02 * n), slot));
        m.Status = 3;
        m.FinalIndex = c.finalIndex;
        m.CurrentIndex -= 1;
        m.CalcEndVelocity();
        EXPECT_NEAR(c.endSpeed, m.PointVelocity[10], 1e-9);
        for (int i = 1; i < 10; ++i)
            EXPECT_LE(m.PointVelocity[i], std::sqrt(m.PointVelocity[i + 1] * m.PointVelocity[i + 1] + 2 * 25 * 0.02) + 1e-9)
                << "point " << i;
    }
}

// A chunk starts at the speed the motion has. A bound ahead that would ask
// for a harder deceleration than the limit is met at the limit when the
// speeds can rejoin the plan before a point planned at rest; a rest point is
// never passed moving.
TEST_F(MotorPlanTest, ChunkStartNeverBrakesHarderThanTheLimit)
{
    struct Case
    {
        double bound;   // speed at point 3 before the pass
        bool followed;  // the speeds follow the deceleration limit from the start
    };
    const Case cases[] = {{5, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bound " << c.bound);
        MotorInterpolator& m = *stage;
        Start(Axes(0));
        const int slot = Put(MotionCmd::MoveLine);
        for (int n = 1; n <= 10; ++n)
            ASSERT_EQ(0, Hand(Axes(0.02 * n), slot));
        m.PointVelocity[0] = 20; // the speed the previous chunk ended with
        m.PointVelocity[3] = c.bound;
        m.Status = 3;
        m.FinalIndex = 10;
        m.CurrentIndex -= 1;
        m.CalcEndVelocity();
        double v = 20;
        for (int i = 1; i <= 2; ++i) {
            const double atLimit = std::sqrt(v * v - 2 * 25 * 0.02);
            if (c.followed)
                EXPECT_NEAR(atLimit, m.PointVelocity[i], 1e-9) << "point " << i;
            else
                EXPECT_LT(m.PointVelocity[i], 6.0) << "point " << i;
            v = atLimit;
        }
        EXPECT_EQ(c.followed, m.PointVelocity[3] > c.bound + 1) << "point 3";
    }
}

// Junction timing of the motor-space stage: a junction's share of time is
// half the time the owner's plan takes over each segment beside it (not the
// nominal duration that sets a point's speed), and junctions closer together
// than an output cycle share one measured change of a motor's speed, so that
// the speed measured once per cycle changes by at most the motor's limit x
// the cycle at junctions, on top of the change along the segments.

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "MotorTestSupport.h"

using namespace MotorTest;

namespace
{

using MotorShareTest = MotorTestBase;

// The largest change of a motor's speed between two outputs, over the cycle,
// as a controller measures it from the positions (outputs one cycle apart).
double MeasuredAcceleration(const Output& run, int motor, double cycle)
{
    double peak = 0, last = 0;
    bool have = false;
    for (size_t i = 1; i < run.taken.size(); ++i) {
        const Taken& t = run.taken[i];
        if (!t.output || std::fabs(t.dt - cycle) > 1e-12) {
            have = false;
            continue;
        }
        const double v = (t.pos[motor] - run.taken[i - 1].pos[motor]) / cycle;
        if (have)
            peak = std::max(peak, std::fabs(v - last) / cycle);
        last = v;
        have = true;
    }
    return peak;
}

} // namespace

// The bound at a junction comes from the plan's time over the segments on
// both sides: a point handed with a longer nominal duration (its length over
// the plan's speed at its end, while the plan brakes) does not widen it, and
// a point of a record without motion between the segments does not narrow it.
TEST_F(MotorShareTest, JunctionIsTimedWithThePlansTime)
{
    struct Case
    {
        const char* name;
        double duration;   // nominal duration of every point
        double span;       // the plan's time over it (0: not given)
        bool recordPoint;  // a point of no length and no time before the turn
        double expected;   // path speed bound at the junction
    };
    const double t = kCycle;
    // Motor 0 reverses: its deceleration 25 over the change of 2.
    const Case cases[] = {
        {"plan's time", 2 * t, t, false, t * 25 / 2},
        {"nominal duration when no time is given", 2 * t, 0, false, 2 * t * 25 / 2},
        {"record point before the turn", t, t, true, t * 25 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MotorInterpolator& m = *stage;
        Start(Axes(0));
        const int slot = Put(MotionCmd::MoveLine);
        // Points 1e6 apart, so that only the junction bounds the speed.
        ASSERT_EQ(0, Hand(Axes(1e6), slot, 0, c.duration, c.span));
        ASSERT_EQ(0, Hand(Axes(2e6), slot, 0, c.duration, c.span));
        if (c.recordPoint) {
            ASSERT_EQ(0, Hand(Axes(2e6), slot, 0, 0));
        }
        ASSERT_EQ(0, Hand(Axes(1e6), slot, 0, c.duration, c.span));
        EXPECT_NEAR(c.expected, m.PointVelocity[2], c.expected * 1e-9);
    }
}

struct SplitCase
{
    const char* name;
    Model model;
    double radius;
    double offset; // the output step under way at the start: this part of a cycle
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class MotorSplitTest : public MotorTestBase, public ::testing::WithParamInterface<SplitCase>
{
};

// One and a half turns of a circle, handed as the owner does: pieces of a
// cycle along a plan that speeds up at 25 from rest up to 40, every fifth
// cycle split in two at a region end, each point with the plan's time over
// it and its length over the plan's speed at its end as duration. The
// junctions bound the speed; the stage then runs behind the plan and the
// output steps fall anywhere against the pieces, so that a split cycle puts
// two junctions into one measured change. The acceleration measured from
// the outputs keeps within twice the limit (the limit at the junctions and
// the limit along the segments).
TEST_P(MotorSplitTest, MeasuredAccelerationKeepsTheAllowance)
{
    const SplitCase& c = GetParam();
    Install(c.model);
    Start(Axes(0));
    stage->IntervalTime = c.offset * kCycle;
    const int slot = Put(MotionCmd::MoveLine);
    StopAtEnd(slot);
    const double fractions[] = {0.5, 0.3, 0.7, 0.45, 0.2, 0.6};
    double s = 0, v = 0;
    int splits = 0;
    for (int n = 0; s < 3 * M_PI * c.radius; ++n) {
        double pieces[2] = {kCycle, 0};
        if (n % 5 == 2) {
            const double f = fractions[splits++ % 6];
            pieces[0] = f * kCycle;
            pieces[1] = (1 - f) * kCycle;
        }
        for (double d : pieces) {
            if (!(d > 0))
                continue;
            const double vEnd = std::min(40.0, v + 25 * d);
            const double ds = (v + vEnd) / 2 * d;
            s += ds;
            v = vEnd;
            const double a = s / c.radius;
            ASSERT_EQ(0, Hand(Axes(c.radius - c.radius * std::cos(a), c.radius * std::sin(a)), slot, 0, ds / vEnd, d));
        }
    }
    const Output run = Drain();
    ASSERT_GT(run.taken.size(), 1000u);
    for (int j = 0; j < 2; ++j)
        EXPECT_LE(MeasuredAcceleration(run, j, kCycle), 2 * 25 * (1 + 1e-6)) << "motor " << j;
}

INSTANTIATE_TEST_SUITE_P(
    Models, MotorSplitTest,
    ::testing::Values(SplitCase{"Trivial_r8_offset075", Model::Trivial, 8, 0.75},
                      SplitCase{"Trivial_r5_offset05", Model::Trivial, 5, 0.5},
                      SplitCase{"HBot_r3_offset05", Model::HBot, 3, 0.5}),
    [](const ::testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.name); });

// At the longest cycle the settings allow (0.5 s) a polyline handed in
// pieces of a cycle runs to its end: every output is finite, covers one
// cycle and lies on its segment, the outputs together take the segments'
// time, and every motor keeps its speed limit.
TEST_F(MotorShareTest, LongestCycleGivesFiniteTimedOutputs)
{
    gSettings.cycleTime = 0.5;
    const double cycle = 0.5;
    for (Model model : {Model::Trivial, Model::HBot}) {
        SCOPED_TRACE(ModelName(model));
        Install(model);
        Start(Axes(0));
        const int slot = Put(MotionCmd::MoveLine);
        StopAtEnd(slot);
        // 4 per second: points 2 apart around a square of side 10.
        std::vector<P9> points;
        const P9 corners[] = {Axes(0, 0), Axes(10, 0), Axes(10, 10), Axes(0, 10), Axes(0, 0)};
        for (int c = 1; c < 5; ++c)
            for (int i = 1; i <= 5; ++i) {
                P9 p{};
                for (int j = 0; j < 9; ++j)
                    p[j] = corners[c - 1][j] + (corners[c][j] - corners[c - 1][j]) * i / 5;
                points.push_back(p);
            }
        for (const P9& p : points)
            ASSERT_EQ(0, Hand(p, slot, 0, cycle));
        const Output run = Drain();
        ASSERT_FALSE(run.taken.empty());

        double outputs = 0, segments = 0;
        for (const Segment& g : run.segments)
            segments += g.duration;
        P9 prev{};
        ASSERT_TRUE(stage->testKinematics_inverse(Axes(0).data(), prev.data()));
        for (const Taken& t : run.taken) {
            for (int j = 0; j < 9; ++j) {
                ASSERT_TRUE(std::isfinite(t.pos[j]));
            }
            ASSERT_TRUE(std::isfinite(t.dt));
            outputs += t.dt;
            if (t.output) {
                EXPECT_NEAR(cycle, t.dt, 1e-9);
            }
            ASSERT_GE(t.segment, 0);
            const Segment& g = run.segments[t.segment];
            EXPECT_LT(PlaceOn(g, t.pos).off, 1e-9);
            if (t.dt > 1e-9) {
                for (int j = 0; j < 9; ++j)
                    EXPECT_LE(std::fabs(t.pos[j] - prev[j]) / t.dt, 40 * (1 + 1e-9)) << "motor " << j;
            }
            prev = t.pos;
        }
        EXPECT_NEAR(segments, outputs, 1e-9);
        P9 last{};
        ASSERT_TRUE(stage->testKinematics_inverse(points.back().data(), last.data()));
        for (int j = 0; j < 9; ++j)
            EXPECT_NEAR(last[j], run.end[j], 1e-9) << "motor " << j;
    }
}

// Backlash in the motor-space planner: the start state from the Begin
// record, software take-ups under a soft stop and across a program pause,
// and what both planner wrappers report of velocity and backlash.

#include <cmath>
#include <ostream>

#include "V2TestSupport.h"
#include "motion/MotionInterp.h"

using namespace V2Test;

namespace
{

// A reversal of X at 10 with 0.1 of software backlash on it, taken up at the
// X motor's limits (speed 10, acceleration and deceleration 25).
const char* const kReversal = "G21 G90 G17\nG1 X10 F600\nG1 X0\nM30\n";

class Backlash2 : public V2TestBase
{
protected:
    void SetUp() override
    {
        V2TestBase::SetUp();
        gSettings.motorBacklashType = 2;
        gSettings.motorBacklash[0] = 0.1;
        gSettings.motorMaxSpeed[0] = 10;
        gSettings.motorMaxAcceleration[0] = 25;
        gSettings.motorMaxDeceleration[0] = 25;
        ResetInterpreter();
    }
};

// The way a motor went, from the job's start (steps that turn round inside
// a cycle count only what the outputs show, so compare with some slack).
double Travel(const RunResult& r, int axis)
{
    double sum = 0, last = 0;
    bool started = false;
    for (const OutputEntry& e : r.outputs) {
        if (e.type == MotionCmd::Begin) {
            last = e.position.axis[axis];
            started = true;
        } else if (started && !e.backlash && e.type >= MotionCmd::MoveTraverse && e.type <= MotionCmd::MoveArc) {
            sum += std::fabs(e.position.axis[axis] - last);
            last = e.position.axis[axis];
        }
    }
    return sum;
}

} // namespace

// The take-up moves the X motor 0.1 further down than the axis; a soft stop
// requested at any millisecond of it (and just before and after) ends in a
// soft stop, never in a pause that would wait forever.
TEST_F(Backlash2, SoftStopSweptOverATakeUpEndsStopped)
{
    const RunResult plain = Run(kReversal);
    ASSERT_EQ(0, plain.exitCode) << plain.error;
    const std::vector<Step> s = Steps(plain);
    EXPECT_NEAR(-0.1, s.back().position.x, 1e-9);
    EXPECT_NEAR(20.1, Travel(plain, 0), 1e-4);
    // The take-up: the first 0.1 of the way down from 10.
    const auto [from, to] = TakeUpWindow(s, 10, 0.1, [](const Step&) { return true; });
    ASSERT_GT(from, 0);
    ASSERT_GT(to, from + 0.05);
    for (double t = from - 0.003; t <= to + 0.003; t += 0.001) {
        RunOptions o;
        o.stopAt = t;
        const RunResult r = Run(kReversal, o);
        ASSERT_EQ(0, r.exitCode) << "stop at " << t << ": " << r.error;
        ASSERT_EQ(InterpStopSoft, r.state) << "stop at " << t;
        ASSERT_LE(r.axis[0].v, 10 + 1e-6) << "stop at " << t;
    }
}

// A program pause between two reversals changes nothing of the motion: the
// same end, the same backlash taken up and the same motor travel (each
// take-up adds its backlash to it).
TEST_F(Backlash2, ResumeAfterProgramPauseKeepsTheTakeUps)
{
    gSettings.motorBacklash[1] = 0.3;
    const char* const withPause = "G21 G90 G17\nG1 X10 F600\nG1 X5\nM0\nG1 X2\nG1 X8 Y3\nG1 X4 Y1\nM30\n";
    const char* const without = "G21 G90 G17\nG1 X10 F600\nG1 X5\nG1 X2\nG1 X8 Y3\nG1 X4 Y1\nM30\n";
    const RunResult a = Run(withPause);
    ASSERT_EQ(0, a.exitCode) << a.error;
    double valueA[9];
    for (int k = 0; k < 9; ++k)
        valueA[k] = kin->GetBacklashValue(k);
    const RunResult b = Run(without);
    ASSERT_EQ(0, b.exitCode) << b.error;
    const std::vector<Step> sa = Steps(a), sb = Steps(b);
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(sb.back().position.axis[k], sa.back().position.axis[k], 1e-9) << k;
        EXPECT_NEAR(kin->GetBacklashValue(k), valueA[k], 1e-12) << k;
    }
    EXPECT_NEAR(0.1, valueA[0], 1e-12);
    EXPECT_NEAR(0.3, valueA[1], 1e-12);
    EXPECT_NEAR(Travel(b, 0), Travel(a, 0), 1e-4);
    EXPECT_NEAR(Travel(b, 1), Travel(a, 1), 1e-4);
    // Y: 3 up, 2 down and one take-up of 0.3.
    EXPECT_NEAR(3.0 + 2.0 + 0.3, Travel(a, 1), 1e-4);
}

namespace
{

struct StartCase
{
    int type;          // motorBacklashType
    double start;      // the Begin record's backlash of X
    double backlash;   // motorBacklash of X
    double value;      // expected BacklashValue of X
    double state;      // expected BacklashCur of X
    double motorX;     // expected first motor position of X (Begin at X = 1)
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << "type " << c.type << " start " << c.start << " backlash " << c.backlash;
}

class StartBacklash : public V2TestBase, public ::testing::WithParamInterface<StartCase>
{
};

} // namespace

TEST_P(StartBacklash, FromTheBeginRecord)
{
    const StartCase& c = GetParam();
    gSettings.motorBacklashType = c.type;
    gSettings.motorBacklash[0] = c.backlash;
    Ring ring(*kin);
    Data begin;
    begin.type = MotionCmd::Begin;
    begin.begin.position.x = 1;
    begin.begin.controllerPosition.x = c.start;
    ring.Write({begin});
    ASSERT_EQ(InterpAnalyze, kin->SwitchState());
    EXPECT_DOUBLE_EQ(c.value, P().BacklashValue[0]);
    EXPECT_DOUBLE_EQ(c.state, P().BacklashCur[0]);
    ASSERT_EQ(1u, ring.calls.size());
    EXPECT_EQ(MotionCmd::Begin, ring.calls[0].type);
    EXPECT_DOUBLE_EQ(c.motorX, ring.calls[0].position.x);
}

// 0.3 taken up of 0.5 starts with 0.3 and the state 0.5; under software
// backlash the X motor starts 0.3 below the axis. A start value beyond the
// axis's backlash is held to it, a negative one counts as none.
INSTANTIATE_TEST_SUITE_P(V2, StartBacklash,
                         ::testing::Values(StartCase{2, 0.3, 0.5, 0.3, 0.5, 0.7}, StartCase{1, 0.3, 0.5, 0.3, 0.5, 1.0},
                                           StartCase{2, 0.3, 0.05, 0.05, 0.05, 0.95},
                                           StartCase{2, -0.2, 0.5, 0.0, 0.0, 1.0},
                                           StartCase{0, 0.3, 0.0, 0.0, 0.0, 1.0}));

namespace
{

struct WrapperCase
{
    int type;
    double backlash;       // GetBacklash(0) of both wrappers
    double backlashValue;  // GetBacklashValue(0) of both wrappers
};

void PrintTo(const WrapperCase& c, std::ostream* os)
{
    *os << "type " << c.type;
}

class Wrappers : public V2TestBase, public ::testing::WithParamInterface<WrapperCase>
{
};

} // namespace

// Both wrappers report the backlash state for controller backlash and the
// take-up for software backlash, nothing without; indices outside their
// range give 0. GetVelocity differs: the measured path velocity against the
// largest group of the first planner's axis velocities.
TEST_P(Wrappers, VelocityAndBacklashGetters)
{
    const WrapperCase& c = GetParam();
    gSettings.motorBacklashType = c.type;
    MotionInterpTrivial trivial;
    trivial.planner.axisBacklash[0] = 0.2;
    trivial.planner.softBacklashTakeUp[0] = 0.1;
    trivial.planner.axisVelocity.x = 3;
    trivial.planner.axisVelocity.y = 4;
    trivial.planner.axisVelocity.c = 12;
    P().BacklashCur[0] = 0.2;
    P().BacklashValue[0] = 0.1;
    P().PathVelocity = 7;
    P().MotorVelocity[0] = 3;
    P().MotorVelocity[1] = 4;
    P().MotorVelocity[5] = 12;
    P().MotorAcceleration[6] = 2;
    P().MotorAcceleration[8] = -2;

    MotionInterp* both[2] = {&trivial, kin.get()};
    for (MotionInterp* w : both) {
        EXPECT_DOUBLE_EQ(c.backlash, w->GetBacklash(0));
        EXPECT_DOUBLE_EQ(c.backlashValue, w->GetBacklashValue(0));
        EXPECT_EQ(0.0, w->GetBacklash(1));
        for (int bad : {-1, 9, 1000}) {
            EXPECT_EQ(0.0, w->GetBacklash(bad));
            EXPECT_EQ(0.0, w->GetBacklashValue(bad));
        }
        EXPECT_DOUBLE_EQ(5.0, w->GetVelocity(0));
        EXPECT_DOUBLE_EQ(12.0, w->GetVelocity(1));
        for (int bad : {-1, 3}) {
            EXPECT_EQ(0.0, w->GetVelocity(bad));
            EXPECT_EQ(0.0, w->GetAcceleration(bad));
        }
    }
    EXPECT_DOUBLE_EQ(12.0, trivial.GetVelocity());
    EXPECT_DOUBLE_EQ(7.0, kin->GetVelocity());
    EXPECT_DOUBLE_EQ(std::sqrt(8.0), kin->GetAcceleration());
    EXPECT_DOUBLE_EQ(std::sqrt(8.0), kin->GetAcceleration(2));
}

INSTANTIATE_TEST_SUITE_P(V2, Wrappers,
                         ::testing::Values(WrapperCase{0, 0, 0}, WrapperCase{1, 0.2, 0}, WrapperCase{2, 0.1, 0.1},
                                           WrapperCase{3, 0, 0}));

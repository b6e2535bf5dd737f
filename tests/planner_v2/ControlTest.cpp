// The engine's control value and event code as the motor-space planner
// reacts to them: state x control -> state, confirmed control and whether
// the normal step may follow; state x event code -> state.

#include <ostream>

#include "V2TestSupport.h"

using namespace V2Test;

namespace
{

const char* const kLong = "G21 G90 G17\nG1 X100 F600\nM30\n";
const char* const kPaused = "G21 G90 G17\nG1 X10 F600\nM0\nG1 X0\nM30\n";

// Brings a planner on the ring into a state: 1 just after the start, 2 moving
// (a few hundred steps into a long move), 5 at a program pause, 6 at rest
// after an operator pause; other states are set directly after the start.
void Prepare(Ring& ring, Interpolator_v2& p, int state)
{
    ring.Write(Records(state == InterpPaused ? kPaused : kLong));
    ASSERT_TRUE(ring.RunUntil(InterpAnalyze, 10));
    switch (state) {
    case InterpAnalyze:
        break;
    case InterpRun:
        // The whole plan goes to the stage before its output starts.
        ASSERT_TRUE(ring.RunUntil(InterpRun));
        for (long i = 0; i < 100000 && ring.Moves() < 300; ++i)
            ASSERT_EQ(InterpRun, p.SwitchState());
        ASSERT_GE(ring.Moves(), 300);
        break;
    case InterpPaused:
        ASSERT_TRUE(ring.RunUntil(InterpPaused));
        break;
    case InterpPausedMidway:
        ASSERT_TRUE(ring.RunUntil(InterpRun));
        for (long i = 0; i < 100000 && ring.Moves() < 300; ++i)
            p.SwitchState();
        ASSERT_TRUE(ring.Engine().SetCtrlPauseBegin());
        ASSERT_TRUE(ring.RunUntil(InterpPausedMidway));
        break;
    default:
        p.State = state;
        break;
    }
}

// Puts the engine's control value to ctrl from whatever it is.
void SetCtrl(MotionEngine& e, int ctrl)
{
    if (e.GetCtrl() == ctrl)
        return;
    switch (ctrl) {
    case MotionCmd::CtrlNone: break;
    case MotionCmd::CtrlPauseBegin: ASSERT_TRUE(e.SetCtrlPauseBegin()); break;
    case MotionCmd::CtrlPause: ASSERT_TRUE(e.SetCtrlPause()); break;
    case MotionCmd::CtrlPauseEnd:
        e.SetCtrlPause();
        ASSERT_TRUE(e.SetCtrlPauseEnd());
        break;
    case MotionCmd::CtrlStopSoftBegin: ASSERT_TRUE(e.SetCtrlStopSoftBegin()); break;
    case MotionCmd::CtrlStopHardBegin: ASSERT_TRUE(e.SetCtrlStopHardBegin()); break;
    default: FAIL() << "control " << ctrl;
    }
}

struct CtrlCase
{
    int state;
    int ctrl;
    int stateAfter;
    int ctrlAfter;  // the engine's control value after the step
    int goOn;       // CheckCtrl's result
    int pending;    // Pending after it (-1: not checked)
};

void PrintTo(const CtrlCase& c, std::ostream* os)
{
    *os << "state " << c.state << " ctrl " << c.ctrl;
}

class CheckCtrlTable : public V2TestBase, public ::testing::WithParamInterface<CtrlCase>
{
};

} // namespace

TEST_P(CheckCtrlTable, StateAndConfirmedControl)
{
    const CtrlCase& c = GetParam();
    Ring ring(*kin);
    Prepare(ring, P(), c.state);
    ASSERT_EQ(c.state, P().State);
    if (c.state != InterpPaused && c.state != InterpPausedMidway) {
        ASSERT_EQ(MotionCmd::CtrlNone, eng_GetCtrl());
    }
    SetCtrl(ring.Engine(), c.ctrl);
    const int go = P().CheckCtrl(eng_GetCtrl());
    EXPECT_EQ(c.stateAfter, P().State);
    EXPECT_EQ(c.ctrlAfter, eng_GetCtrl());
    EXPECT_EQ(c.goOn, go);
    if (c.pending >= 0) {
        EXPECT_EQ(c.pending, P().Pending);
    }
    // Whatever was planned runs to a state of its own without a fault.
    if (P().State == InterpRun) {
        const int end = ring.RunToEnd();
        EXPECT_TRUE(end == InterpPausedMidway || end == InterpStopSoft || end == InterpStopped) << end;
    }
}

// Pause (1), soft stop (6) and hard stop (8) requests while analysing and
// while moving, resume (3) and stops at the two pause states (a resume with
// the End record analysed plans the way there at once), and states that
// ignore every control.
INSTANTIATE_TEST_SUITE_P(
    V2, CheckCtrlTable,
    ::testing::Values(CtrlCase{1, 0, 1, 0, 1, 0}, CtrlCase{1, 1, 2, 2, 0, 4}, CtrlCase{1, 6, 2, 7, 0, 5},
                      CtrlCase{1, 8, 8, 9, 0, -1}, CtrlCase{2, 0, 2, 0, 1, -1}, CtrlCase{2, 1, 2, 2, 0, 4},
                      CtrlCase{2, 6, 2, 7, 0, 5}, CtrlCase{2, 8, 8, 9, 0, -1}, CtrlCase{5, 2, 5, 2, 0, -1},
                      CtrlCase{5, 3, 1, 0, 0, 0}, CtrlCase{5, 6, 7, 7, 0, -1}, CtrlCase{5, 8, 8, 9, 0, -1},
                      CtrlCase{6, 2, 6, 2, 0, -1}, CtrlCase{6, 3, 2, 0, 0, 6}, CtrlCase{6, 6, 7, 7, 0, -1},
                      CtrlCase{6, 8, 8, 9, 0, -1}, CtrlCase{3, 1, 3, 1, 0, -1}, CtrlCase{7, 8, 7, 8, 0, -1},
                      CtrlCase{9, 6, 9, 6, 0, -1}, CtrlCase{13, 1, 13, 1, 0, -1}));

namespace
{

struct AbortCase
{
    int state;
    int code;
    int stateAfter;
    int result;
};

void PrintTo(const AbortCase& c, std::ostream* os)
{
    *os << "state " << c.state << " code " << c.code;
}

class CheckAbortTable : public V2TestBase, public ::testing::WithParamInterface<AbortCase>
{
};

} // namespace

TEST_P(CheckAbortTable, State)
{
    const AbortCase& c = GetParam();
    Ring ring(*kin);
    Prepare(ring, P(), c.state);
    ring.Engine().SetCtrlAbort(c.code);
    EXPECT_EQ(c.result, P().CheckCtrlAbort(eng_GetCtrlAbort()));
    EXPECT_EQ(c.stateAfter, P().State);
    if (c.code < 0 && (c.state == InterpAnalyze || c.state == InterpRun)) {
        // A negative code is a ramp to rest, then the engine's event.
        EXPECT_EQ(9, P().Pending);
        EXPECT_EQ(InterpSignal, ring.RunToEnd());
    }
}

// No code goes on in the states that run, positive codes hand over at once,
// negative ones ramp first, and every code ends the pause and stop states in
// the engine's event handling.
INSTANTIATE_TEST_SUITE_P(
    V2, CheckAbortTable,
    ::testing::Values(AbortCase{1, 0, 1, 1}, AbortCase{2, 0, 2, 1}, AbortCase{5, 0, 5, 1}, AbortCase{7, 0, 7, 1},
                      AbortCase{3, 0, 3, 0}, AbortCase{9, 0, 9, 0}, AbortCase{1, 122, 3, 0}, AbortCase{1, -1, 2, 0},
                      AbortCase{2, 122, 3, 0}, AbortCase{2, -5, 2, 0}, AbortCase{5, 122, 4, 0},
                      AbortCase{6, -1, 4, 0}, AbortCase{7, 201, 4, 0}, AbortCase{8, 102, 4, 0},
                      AbortCase{9, 121, 9, 0}));

// An override change while analysing is taken silently; while moving the
// plan is redone from where the motion stands and the run goes on.
TEST_F(CheckCtrlTable, OverrideTakenWhileAnalysingAndMoving)
{
    for (int state : {InterpAnalyze, InterpRun}) {
        SCOPED_TRACE(state);
        kin = std::make_unique<MotionInterpKin>();
        Ring ring(*kin);
        Prepare(ring, P(), state);
        gSettings.speedFeedOverride = 0.5;
        P().CheckCtrl(eng_GetCtrl());
        EXPECT_EQ(0.5, P().Override);
        EXPECT_EQ(state, P().State);
        EXPECT_EQ(InterpStopped, ring.RunToEnd());
        gSettings.speedFeedOverride = 1.0;
    }
}

// A soft stop requested inside the step that reaches a program pause (here
// while the coolant record before it goes out, the motion at rest) is
// confirmed and ends the job as a soft stop, at rest on the pause point
// with the Pause record out once.
TEST_F(CheckCtrlTable, SoftStopPendingAtAProgramPause)
{
    Ring ring(*kin);
    ring.Write(Records("G21 G90 G61\nG1 X10 F1200\nM9\nM0\nG1 X20\nM30\n"));
    ring.onCall = [](const Call& c) {
        if (c.type == MotionCmd::CoolantFlood) {
            ASSERT_TRUE(eng_SetCtrlStopSoftBegin());
        }
    };
    EXPECT_EQ(InterpStopSoft, ring.RunToEnd());
    EXPECT_EQ(MotionCmd::CtrlStopSoft, eng_GetCtrl());
    ASSERT_FALSE(ring.calls.empty());
    EXPECT_EQ(MotionCmd::Pause, ring.calls.back().type);
    EXPECT_EQ(10, ring.calls.back().position.x);
    EXPECT_EQ(1, CountType(ring.calls, MotionCmd::Pause));
}

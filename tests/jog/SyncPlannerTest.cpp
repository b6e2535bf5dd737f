// Spindle-synchronised moves (G33.1) in the planner, run in simulated time by
// the planner driver whose recording controller reverses and stops its
// spindle on spindle commands: the synchronised speed, the reversals, the
// return and correction passes, waiting for the spindle, the limit checks
// before and during the cycle, a too fast spindle, overrides, pause and a
// spindle that stops or reverses mid-pass.

#include <cmath>
#include <string>
#include <vector>

#include "planner/PlannerTestSupport.h"

using namespace PlannerTest;

namespace
{
// What a run saw of the synchronised move.
struct SyncRun
{
    PlannerDriver::RunResult result;
    double deepest = 0;          // lowest Z commanded
    double highest = 0;          // highest Z commanded
    double returnLength = -1;    // the record's length when the return pass begins
    double correctionLength = -1;
    double correctionSpeed = -1; // the record's speed when the correction is planned
    double correctionPeak = 0;   // fastest Z speed after the correction was planned
    double rpmAtEnd = 0;         // the spindle when the run ended
    int reversals = 0;
    int stops = 0;
};

SyncRun RunSync(const std::string& program, PlannerDriver::RunOptions options = {})
{
    SyncRun run;
    options.keepOutputs = true;
    if (options.maxTime > 100)
        options.maxTime = 100;
    auto user = options.onStep;
    int lastPhase = 0;
    bool correcting = false;
    double lastZ = 0, lastTime = 0;
    MotionCmd::Data* r = nullptr;   // the synchronised record
    options.onStep = [&](PlannerDriver::StepControl& c) {
        Interpolator_v1& p = c.Planner();
        const double z = p.position.z;
        run.deepest = std::fmin(run.deepest, z);
        run.highest = std::fmax(run.highest, z);
        if (p.planMode == Interpolator_v1::PlanSpindleSync && p.region == 3)
            r = p.interpRecord;
        if (p.syncPhase == 2 && lastPhase == 1 && r != nullptr)
            run.returnLength = r->move.segment.lengths[0];
        if (!correcting && lastPhase == 3 && p.syncPhase == 0 && r != nullptr) {
            correcting = true;
            run.correctionLength = r->move.segment.lengths[0];
            run.correctionSpeed = r->move.speed;
        }
        if (correcting && c.Time() > lastTime + 1e-12)
            run.correctionPeak = std::fmax(run.correctionPeak, std::fabs(z - lastZ) / (c.Time() - lastTime));
        lastZ = z;
        lastTime = c.Time();
        lastPhase = p.syncPhase;
        run.rpmAtEnd = eng_GetSpindleRPM();
        if (user)
            user(c);
    };
    run.result = PlannerDriver::RunText(program, options);
    for (const PlannerDriver::OutputEntry& e : run.result.outputs) {
        if (e.type != MotionCmd::SpindleCmd)
            continue;
        // The planner's spindle commands go out outside the ring.
        EXPECT_EQ(-1, e.slot);
    }
    return run;
}

int CountSpindleCommands(const PlannerDriver::RunResult& r)
{
    int n = 0;
    for (const PlannerDriver::OutputEntry& e : r.outputs)
        n += e.type == MotionCmd::SpindleCmd;
    return n;
}

// The limit reported before the tap moved, the machine at rest at z.
void ExpectRefusedAt(const SyncRun& run, double z)
{
    EXPECT_EQ(1, run.result.exitCode);
    EXPECT_EQ("Machine limit reached.", run.result.error);
    EXPECT_EQ(InterpErrLimit, run.result.state);
    EXPECT_NEAR(z, run.result.end.z, 1e-9);
}
} // namespace

class SyncPlanner : public PlannerTestBase
{
protected:
    void SetUp() override
    {
        PlannerTestBase::SetUp();
        gSettings.cycleTime = 0.001;
        gSettings.motionMaxSpeed = 100;
        gSettings.motionMaxAcceleration = 1000;
        gSettings.motionMaxDeceleration = 1000;
        for (int i = 0; i < 9; ++i) {
            gSettings.motorMaxSpeed[i] = 100;
            gSettings.motorMaxAcceleration[i] = 250;
            gSettings.motorMaxDeceleration[i] = 250;
        }
        gSettings.motorBacklashType = 0;
        gSettings.ignoreLimits = 0;
    }
};

// The speed is the spindle's rpm times the pitch: 600 rpm at 1.5 gives 15
// per second, 300 rpm 7.5. The cycle reaches the depth or passes it, comes
// back and ends exactly at its start with the spindle turning clockwise again.
TEST_F(SyncPlanner, SpeedFollowsTheSpindleAndReturnsToStart)
{
    for (double rpm : {600.0, 300.0}) {
        SCOPED_TRACE(rpm);
        const std::string program =
            "G21 G90\nS" + std::to_string(static_cast<int>(rpm)) + " M3\nG33.1 Z-10 K1.5\nG4 P0.01\n";
        SyncRun run = RunSync(program);
        ASSERT_EQ(0, run.result.exitCode) << run.result.error;
        EXPECT_TRUE(run.result.endReached);
        EXPECT_NEAR(rpm * 1.5 / 60, run.result.axis[2].v, 1e-6);
        EXPECT_LE(run.deepest, -10);
        EXPECT_GT(run.deepest, -10.5);   // 15 per second braking at 250: 0.45
        EXPECT_NEAR(0, run.result.end.z, 1e-9);
        EXPECT_GE(run.highest, 0);
        EXPECT_EQ(2, CountSpindleCommands(run.result));
        EXPECT_NEAR(rpm, run.rpmAtEnd, 1e-9);
        for (int i : {0, 1, 3})
            EXPECT_EQ(0, run.result.end.axis[i]);
    }
}

// With backlash compensation the cycle still ends exactly at its start in
// programmed coordinates; with the controller's take-up (type 1) each turn
// announces the new backlash state.
TEST_F(SyncPlanner, ReturnsToStartWithBacklash)
{
    gSettings.motorBacklash[2] = 0.05;
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        gSettings.motorBacklashType = type;
        PlannerDriver::RunOptions options;
        double programmedZ = 1;
        options.onStep = [&](PlannerDriver::StepControl& c) {
            const Interpolator_v1& p = c.Planner();
            programmedZ = p.position.z + (type == 2 ? p.softBacklashTakeUp[2] : 0.0);
        };
        SyncRun run = RunSync("G21 G90\nS600 M3\nG1 Z1 F600\nG33.1 Z-5 K1.5\nG4 P0.01\n", options);
        ASSERT_EQ(0, run.result.exitCode) << run.result.error;
        EXPECT_NEAR(1, programmedZ, 1e-9);
        int announcements = 0;
        for (const PlannerDriver::OutputEntry& e : run.result.outputs)
            announcements += e.backlash;
        // Down into the hole, up on the return, down onto the start.
        EXPECT_EQ(type == 1 ? 3 : 0, announcements);
    }
}

// The return pass covers the forward travel with its overshoot (0.4 past a
// 20 mm pass gives a 20.4 mm return); the overshoot of the return pass (0.3
// at a slower spindle) is corrected by an ordinary move at speedTraverse / 60.
TEST_F(SyncPlanner, OvershootsAreReturnedAndCorrected)
{
    // 15 per second braking at 281.25 overshoots by 0.4.
    gSettings.motorMaxDeceleration[2] = 281.25;
    gSettings.speedTraverse = 60;   // the correction at 1 per second
    PlannerDriver::RunOptions options;
    bool slowed = false;
    options.onStep = [&](PlannerDriver::StepControl& c) {
        // On the return pass the spindle turns slower: 12.99 per second
        // overshoots by 0.3.
        if (!slowed && c.Planner().syncPhase == 2) {
            slowed = true;
            c.SetSpindle(-1, std::sqrt(0.6 * 281.25) * 60 / 1.5);
        }
    };
    SyncRun run = RunSync("G21 G90\nS600 M3\nG33.1 Z-20 K1.5\nG4 P0.01\n", options);
    ASSERT_EQ(0, run.result.exitCode) << run.result.error;
    ASSERT_TRUE(slowed);
    EXPECT_NEAR(-run.deepest, run.returnLength, 1e-9);
    EXPECT_NEAR(20.4, run.returnLength, 0.016);
    EXPECT_NEAR(run.highest, run.correctionLength, 1e-9);
    EXPECT_NEAR(0.3, run.correctionLength, 0.014);
    EXPECT_NEAR(1.0, run.correctionSpeed, 1e-12);
    EXPECT_NEAR(1.0, run.correctionPeak, 1e-6);
    EXPECT_NEAR(0, run.result.end.z, 1e-9);
}

// With the spindle standing the move waits at its start; it goes once the
// spindle turns.
TEST_F(SyncPlanner, WaitsForTheSpindle)
{
    PlannerDriver::RunOptions options;
    bool moved = false, started = false;
    options.onStep = [&](PlannerDriver::StepControl& c) {
        if (c.Time() < 0.5) {
            moved = moved || c.Planner().position.z != 0;
        } else if (!started) {
            EXPECT_EQ(InterpRun, c.Planner().state);
            c.SetSpindle(1, 600);
            started = true;
        }
    };
    SyncRun run = RunSync("G21 G90\nG33.1 Z-10 K1.5\nG4 P0.01\n", options);
    ASSERT_EQ(0, run.result.exitCode) << run.result.error;
    EXPECT_FALSE(moved);
    EXPECT_TRUE(started);
    EXPECT_LE(run.deepest, -10);
    EXPECT_NEAR(0, run.result.end.z, 1e-9);
}

// A cycle that would leave an active limit is refused before it starts,
// after the motion before it has come to rest; the backlash state of the
// return pass counts.
TEST_F(SyncPlanner, LimitCheckBeforeTheCycle)
{
    struct Case
    {
        const char* name;
        int backlashType;
        double motorNeg;    // motorLimitNeg Z, active
        double axisPos;     // motionLimitPos Z, active
        bool refused;
    };
    const Case cases[] = {
        // From Z1 the return pass's backlash state reaches down to Z0.5.
        {"return pass with backlash below the motor limit", 2, 0.7, 100, true},
        {"return pass with backlash inside", 2, 0.2, 100, false},
        {"without backlash", 0, 0.7, 100, false},
        {"end beyond the axis limit", 0, -100, 5.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.motorBacklashType = c.backlashType;
        gSettings.motorBacklash[2] = 0.5;
        gSettings.motorLimitNeg[2] = c.motorNeg;
        gSettings.motorLimitNegAct[2] = 1;
        gSettings.motionLimitPos[2] = c.axisPos;
        gSettings.motionLimitPosAct[2] = 1;
        SyncRun run = RunSync("G21 G90\nS600 M3\nG1 Z1 F600\nG33.1 Z6 K1\nG4 P0.01\n");
        if (c.refused) {
            ExpectRefusedAt(run, 1);
            EXPECT_NEAR(1, run.highest, 1e-9);
        } else {
            ASSERT_EQ(0, run.result.exitCode) << run.result.error;
            EXPECT_GE(run.highest, 6);
            EXPECT_NEAR(1, run.result.end.z, 1e-9);
        }
    }
}

// A spindle too fast for the machine's speed limits: "Synchronization
// failed." before any synchronised motion.
TEST_F(SyncPlanner, TooFastIsRefused)
{
    struct Case
    {
        double motionMax, motorMaxZ;
    };
    for (const Case& c : {Case{10, 100}, Case{100, 10}}) {
        gSettings.motionMaxSpeed = c.motionMax;
        gSettings.motorMaxSpeed[2] = c.motorMaxZ;
        SyncRun run = RunSync("G21 G90\nS600 M3\nG33.1 Z-10 K1.5\nG4 P0.01\n");
        EXPECT_EQ(1, run.result.exitCode);
        EXPECT_EQ("Synchronization failed.", run.result.error);
        EXPECT_EQ(InterpErrSync, run.result.state);
        EXPECT_EQ(0, run.deepest);
    }
}

// A tap whose overshoot at the synchronised speed would pass an active limit
// is refused at its start, before it moves: 600 rpm at 1.5 is 15 per second,
// braked at 250 over 0.45 past the depth (or past the start on the way back).
TEST_F(SyncPlanner, OvershootBeyondALimitIsRefusedAtTheStart)
{
    struct Case
    {
        const char* name;
        double neg, pos;   // active Z limits
        bool refused;
    };
    const Case cases[] = {
        {"limit at the depth", -10, 100, true},
        {"limit inside the overshoot", -10.4, 100, true},
        {"room for the overshoot", -10.46, 100, false},
        {"start overshoot above", -100, 1.4, true},
        {"room above the start", -100, 1.46, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.motionLimitNeg[2] = c.neg;
        gSettings.motionLimitPos[2] = c.pos;
        gSettings.motionLimitNegAct[2] = gSettings.motionLimitPosAct[2] = 1;
        SyncRun run = RunSync("G21 G90\nG0 Z1\nS600 M3\nG4 P1\nG33.1 Z-10 K1.5\nG4 P0.01\n");
        if (c.refused) {
            ExpectRefusedAt(run, 1);
            EXPECT_GE(run.deepest, 0);
        } else {
            ASSERT_EQ(0, run.result.exitCode) << run.result.error;
            EXPECT_LE(run.deepest, -10);
            EXPECT_NEAR(1, run.result.end.z, 1e-9);
        }
    }
}

// An overshoot that would pass an active limit cuts the move: it brakes onto
// the limit, the spindle is stopped and the limit is reported. The tap starts
// at 300 rpm (7.5 per second, 0.1 past the depth) and the spindle speeds up
// to 600 during the forward pass (0.4 past it).
TEST_F(SyncPlanner, LimitDuringTheCycle)
{
    gSettings.motorMaxDeceleration[2] = 281.25;
    gSettings.motionLimitNeg[2] = -10.2;
    gSettings.motionLimitNegAct[2] = 1;
    PlannerDriver::RunOptions options;
    bool faster = false;
    options.onStep = [&](PlannerDriver::StepControl& s) {
        if (!faster && s.Planner().position.z < -2) {
            faster = true;
            s.SetSpindle(1, 600);
        }
    };
    SyncRun run = RunSync("G21 G90\nS300 M3\nG33.1 Z-10 K1.5\nG4 P0.01\n", options);
    EXPECT_TRUE(faster);
    EXPECT_EQ(1, run.result.exitCode);
    EXPECT_EQ(InterpErrLimit, run.result.state);
    EXPECT_GE(run.deepest, -10.2 - 1e-9);
    EXPECT_NEAR(-10.2, run.result.end.z, 1e-9);
    EXPECT_EQ(0, run.rpmAtEnd);
}

// An override change neither cuts the move nor changes its speed; the
// return still covers the whole forward travel.
TEST_F(SyncPlanner, OverrideDoesNotCut)
{
    PlannerDriver::RunOptions options;
    options.overrideAt = 0.3;
    options.overrideValue = 0.5;
    SyncRun run = RunSync("G21 G90\nS600 M3\nG33.1 Z-10 K1.5\nG4 P0.01\n", options);
    ASSERT_EQ(0, run.result.exitCode) << run.result.error;
    EXPECT_NEAR(15, run.result.axis[2].v, 1e-6);
    EXPECT_LE(run.deepest, -10);
    EXPECT_NEAR(-run.deepest, run.returnLength, 1e-9);
    EXPECT_NEAR(0, run.result.end.z, 1e-9);
}

// A pause or a soft stop asked while the tap is in its hole waits until the
// cycle has brought the tool back to its start point: the spindle turns
// through both reversals and is never stopped while Z feeds, the tool comes
// out of the hole, and only then does the planner take the request (paused
// there and resumed by the driver; or stopped there, the spindle turning).
TEST_F(SyncPlanner, PauseOrStopInTheHoleWaitsForTheToolToComeOut)
{
    struct Case
    {
        const char* name;
        bool stop;
        double at;     // machine time of the request (0: at the turn past the end point)
        int phase;     // the pass it finds
    };
    const Case cases[] = {
        {"pause on the way in", false, 0.3, 0},   {"pause at the turn", false, 0, 1},
        {"pause on the way out", false, 1.1, 2},  {"stop on the way in", true, 0.3, 0},
        {"stop at the turn", true, 0, 1},         {"stop on the way out", true, 1.1, 2},
    };
    double turnTime = -1;   // when the pause at the turn found it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerDriver::RunOptions options;
        // The driver's own soft stop (the run ends in it as asked).
        if (c.stop)
            options.stopAt = c.at > 0 ? c.at : turnTime;
        bool asked = false;
        int phase = -1;
        double takenAt = 1;              // Z when the planner took the request
        double fedWithSpindleStopped = 0;
        double lastZ = 0;
        options.onStep = [&](PlannerDriver::StepControl& s) {
            Interpolator_v1& p = s.Planner();
            const double z = p.position.z;
            if (z < -1e-9 && !(std::fabs(eng_GetSpindleRPM()) > 1e-9))
                fedWithSpindleStopped += std::fabs(z - lastZ);
            lastZ = z;
            if (!asked && (c.stop ? s.Time() >= options.stopAt : c.at > 0 ? s.Time() >= c.at : p.syncPhase == 1)) {
                asked = true;
                phase = p.syncPhase;
                if (!c.stop) {
                    if (c.at == 0)
                        turnTime = s.Time();
                    ASSERT_TRUE(eng_SetCtrlPauseBegin());
                }
                return;
            }
            const int ctrl = eng_GetCtrl();
            if (asked && takenAt > 0 && (ctrl == MotionCmd::CtrlPause || ctrl == MotionCmd::CtrlStopSoft))
                takenAt = z;
        };
        SyncRun run = RunSync("G21 G90\nS600 M3\nG33.1 Z-10 K1.5\nG4 P0.01\n", options);
        ASSERT_TRUE(asked);
        EXPECT_EQ(c.phase, phase);
        EXPECT_EQ(0, run.result.exitCode) << run.result.error;
        EXPECT_EQ(c.stop ? InterpStopSoft : InterpStopped, run.result.state);
        EXPECT_EQ(2, CountSpindleCommands(run.result)) << "the two reversals, no stop";
        EXPECT_EQ(600, run.rpmAtEnd);
        EXPECT_EQ(0, fedWithSpindleStopped);
        EXPECT_LE(run.deepest, -10);
        EXPECT_GT(run.deepest, -10.5);   // 15 per second braking at 250: 0.45
        EXPECT_GE(takenAt, -1e-9) << "taken out of the hole";
        // Paused, the program went on to its end at the start point; stopped,
        // the tool stands out of the hole (on the correction back to it).
        if (c.stop) {
            EXPECT_GE(run.result.end.z, -1e-9);
            EXPECT_LT(run.result.end.z, 0.5);
        } else {
            EXPECT_NEAR(0, run.result.end.z, 1e-9);
        }
    }
}

// A tap that stands stalled in its hole (its spindle stopped) takes a pause
// at once, as nothing moves; the resumed move waits until the spindle turns
// the way its pass needs (the forward pass forward, the return pass
// reversed). Started the wrong way it does not move.
TEST_F(SyncPlanner, StalledTapPausesAndWaitsForTheRightSpindleDirection)
{
    struct Case
    {
        const char* name;
        double stallAt;
        int rightDirection;
    };
    const Case cases[] = {
        {"forward pass", 0.4, 1},
        {"return pass", 1.1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerDriver::RunOptions options;
        bool stalled = false, asked = false;
        double pausedAt = 0, waitFrom = -1;
        bool movedWrong = false, restarted = false;
        options.onStep = [&](PlannerDriver::StepControl& s) {
            Interpolator_v1& p = s.Planner();
            if (!stalled && s.Time() >= c.stallAt) {
                stalled = true;
                s.SetSpindle(0, 0);
                return;
            }
            if (stalled && !asked && p.velocity < 1e-11) {
                asked = true;
                eng_SetCtrlPauseBegin();
                return;
            }
            if (!asked || restarted || p.syncPhase != 6 || p.state != InterpRun)
                return;
            // Resumed and waiting: first the wrong way, then the right way.
            if (waitFrom < 0) {
                waitFrom = s.Time();
                pausedAt = p.position.z;
                s.SetSpindle(-c.rightDirection, 600);
            } else if (s.Time() < waitFrom + 0.3) {
                movedWrong = movedWrong || p.position.z != pausedAt;
            } else {
                s.SetSpindle(c.rightDirection, 600);
                restarted = true;
            }
        };
        SyncRun run = RunSync("G21 G90\nS600 M3\nG33.1 Z-10 K1.5\nG4 P0.01\n", options);
        ASSERT_EQ(0, run.result.exitCode) << run.result.error;
        EXPECT_TRUE(asked);
        EXPECT_TRUE(restarted);
        EXPECT_FALSE(movedWrong);
        EXPECT_LE(run.deepest, -10);
        EXPECT_GT(run.deepest, -10.5);
        EXPECT_NEAR(0, run.result.end.z, 1e-9);
    }
}

// A spindle that stops mid-pass stops the move, which goes on when the
// spindle turns again; one that reverses mid-pass loses the synchronisation:
// the move brakes with its deceleration and stays.
TEST_F(SyncPlanner, SpindleStopsOrReversesMidPass)
{
    {
        PlannerDriver::RunOptions options;
        double stoppedAt = 1;
        options.onStep = [&](PlannerDriver::StepControl& s) {
            const double t = s.Time();
            if (t >= 0.4 && t < 0.401)
                s.SetSpindle(0, 0);
            if (t >= 0.8 && stoppedAt > 0)
                stoppedAt = s.Planner().position.z;
            if (t >= 1.0 && t < 1.001)
                s.SetSpindle(1, 600);
        };
        SyncRun run = RunSync("G21 G90\nS600 M3\nG33.1 Z-10 K1.5\nG4 P0.01\n", options);
        ASSERT_EQ(0, run.result.exitCode) << run.result.error;
        EXPECT_GT(stoppedAt, -10);
        EXPECT_LT(stoppedAt, 0);
        EXPECT_LE(run.deepest, -10);
        EXPECT_NEAR(0, run.result.end.z, 1e-9);
    }
    {
        PlannerDriver::RunOptions options;
        options.maxTime = 3;
        double reversedAt = 1, v = 0;
        options.onStep = [&](PlannerDriver::StepControl& s) {
            if (reversedAt > 0 && s.Time() >= 0.4) {
                reversedAt = s.Planner().position.z;
                v = s.Planner().velocity;
                s.SetSpindle(-1, 600);
            }
        };
        SyncRun run = RunSync("G21 G90\nS600 M3\nG33.1 Z-10 K1.5\nG4 P0.01\n", options);
        EXPECT_EQ(3, run.result.exitCode);
        EXPECT_EQ(InterpRun, run.result.state);
        // Braked from v at decelerationMax (250): v^2 / 500 further, give a cycle.
        EXPECT_NEAR(reversedAt - v * v / 500, run.deepest, v * 0.001 + 1e-9);
        EXPECT_NEAR(run.deepest, run.result.end.z, 1e-12);
        EXPECT_LE(run.result.axis[2].d, Allowed(250, 0.001));
    }
}


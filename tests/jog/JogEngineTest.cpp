// Jogging through the real engine thread, the real planner and the simulated
// controller in real time: jogs from idle and at a program pause, inputs bound
// to jog commands (one step per press, the time-out, the potentiometer), the
// hand wheel's step pace and axis bank, refusals, a pause and the stops while
// jogging, and a rigid tap whose spindle really reverses.

#include <chrono>
#include <cmath>
#include <thread>

#include "SettableEngine.h"
#include "controller/ControllerSim.h"
#include "core/Published.h"
#include "core/Report.h"
#include "motion/PlannerApi.h"
#include "engine/EngineTestSupport.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"

using namespace EngineTest;

namespace
{
constexpr uint32_t kXNeg = 1, kXPos = 2, kYPos = 8, kAPos = 128;

// Lets the engine work for a while (a check that something does not happen).
void Settle(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        RunPostedCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
} // namespace

class JogEngine : public EngineEnv
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        gSettings.speedTraverse = 600;   // 10 per second
        gSettings.jogTimeout = 30000;
    }

    void Connect()
    {
        MakeEngine();
        ConnectSim();
        sim = dynamic_cast<ControllerSim*>(machine.controller);
        ASSERT_NE(nullptr, sim);
        // The engine has seen the connection.
        ASSERT_TRUE(WaitFor([&] { return MachinePosition().IsAllSet(); }));
    }

    // The command table without the built-in jog-input bindings, so that
    // only the test's own bindings count.
    static void MakeCommandsUnbound()
    {
        if (gCommand != nullptr)
            return;
        auto* table = new Command();
        for (int id = Command::kFirstJogInputId; id <= Command::kLastJogInputId; ++id)
            table->GetItem(id)->keyFlags = 0;
        Publish(gCommand, table); // the engine's thread looks it up
    }

    // Binds a jog command to an input (group 0) and lets the engine know.
    void Bind(int id, int input)
    {
        MakeCommandsUnbound();
        gCommand->SetItem(id, "/Jog", "Jog");
        gCommand->GetItem(id)->keyFlags = 0x1000 | input;
        engine->UpdateInputJog();
    }

    double X() { return MachinePosition().x; }
    double Y() { return MachinePosition().y; }

    bool Idle() { return engine->GetEngineState() == MotionEngine::StateIdle; }

    ControllerSim* sim = nullptr;
};

// A continuous jog from idle runs a manual job until the direction is
// released; the planner brakes and the job ends.
TEST_F(JogEngine, FromIdle)
{
    Connect();
    ASSERT_TRUE(engine->Jog(kXPos, 10));
    ASSERT_TRUE(WaitFor([&] { return engine->GetEngineState() == MotionEngine::StateManual && X() > 1; }));
    double speed = 0;
    EXPECT_EQ(kXPos, engine->GetJogDir(&speed));
    EXPECT_EQ(10, speed);
    ASSERT_TRUE(engine->Jog(0, 10));
    ASSERT_TRUE(WaitIdle());
    const double x = X();
    EXPECT_GT(x, 1);
    Settle(0.1);
    EXPECT_EQ(x, X());
    EXPECT_EQ(0, MachinePosition().y);
    EXPECT_TRUE(AlertMessages().empty());
}

// Direction 0 while idle starts nothing but is accepted; a speed below 0.01
// (or none at all) is taken as 0.01. An immediate command while jogging
// (here the spindle) does not end the jog.
TEST_F(JogEngine, RequestEdgesAndImmediateCommands)
{
    Connect();
    for (double speed : {0.001, -3.0, std::nan("")}) {
        EXPECT_TRUE(engine->Jog(0, speed));
        double v = -1;
        EXPECT_EQ(0u, engine->GetJogDir(&v));
        EXPECT_EQ(0.01, v);
    }
    Settle(0.05);
    EXPECT_TRUE(Idle());

    ASSERT_TRUE(engine->Jog(kXPos, 10));
    ASSERT_TRUE(WaitFor([&] { return X() > 1; }));
    eng_SpindleStop();
    const double x = X();
    ASSERT_TRUE(WaitFor([&] { return X() > x + 1; }));
    EXPECT_EQ(MotionEngine::StateManual, engine->GetEngineState());
    ASSERT_TRUE(engine->Jog(0, 10));
    ASSERT_TRUE(WaitIdle());
}

// At a program pause a jog runs inside the program; afterwards the program
// pauses again at the same place and, resumed, ends where it is programmed.
TEST_F(JogEngine, AtAProgramPause)
{
    Connect();
    LoadProgram("G21 G90\nG1 X5 Y0 F600\nM0\nG1 X10 Y0\nM30\n");
    const int before = gCompletions.load();
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    // Held there: at rest, the controller empty.
    auto pausedAtPause = [&] {
        return engine->IsHeld() && engine->IsAtProgramStop() && engine->GetInterpState() == InterpPaused;
    };
    ASSERT_TRUE(WaitFor(pausedAtPause));
    // The controller may still be running its last queued cycle.
    EXPECT_TRUE(WaitFor([&] { return std::abs(X() - 5) < 1e-9; }, 2)) << X();

    ASSERT_TRUE(engine->Jog(kYPos, 10));
    ASSERT_TRUE(WaitFor([&] { return Y() > 1; }));
    ASSERT_TRUE(engine->Jog(0, 10));
    ASSERT_TRUE(WaitFor(pausedAtPause, 3)) << engine->GetEngineState() << " " << engine->GetInterpState() << " "
                                        << engine->IsAtProgramStop() << " " << engine->GetCtrl() << " " << Y() << " "
                                        << (AlertMessages().empty() ? "" : AlertMessages()[0]) << " log "
                                        << (Report::LogLines().empty() ? "" : Report::LogLines().back());
    EXPECT_EQ(MotionEngine::StateRunning, engine->GetEngineState());
    const double y = Y();
    EXPECT_GT(y, 1);
    EXPECT_NEAR(5, X(), 1e-9);
    Settle(0.1);
    EXPECT_EQ(y, Y());
    EXPECT_TRUE(pausedAtPause());

    // A step jog at the pause: one step, then paused again.
    ASSERT_TRUE(engine->JogStep(kXNeg, 0.5, 10));
    ASSERT_TRUE(WaitFor([&] { return std::fabs(X() - 4.5) < 1e-9 && pausedAtPause(); }));
    engine->ClearJogStep();
    Settle(0.1);
    EXPECT_TRUE(pausedAtPause());

    ASSERT_TRUE(engine->SetCtrlPauseEnd());
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() > before && Idle(); }));
    EXPECT_NEAR(10, X(), 1e-9);
    EXPECT_NEAR(0, Y(), 1e-9);
    EXPECT_TRUE(AlertMessages().empty());
}

// A jog at a program's stop is the operator's: a Pause ends the jog where it
// comes to rest, and the program stands at its stop again (nothing of the
// program is resumed), where the program's own resume takes it on.
TEST_F(JogEngine, APauseInAJogAtAProgramStopEndsTheJogThere)
{
    Connect();
    LoadProgram("G21 G90\nG1 X5 Y0 F600\nM0\nG1 X10 Y0\nM30\n");
    const int before = gCompletions.load();
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    auto pausedAtPause = [&] {
        const PauseState p = engine->GetPause();
        return engine->IsHeld() && engine->IsAtProgramStop() && p.code == PauseState::Code::None &&
               engine->GetInterpState() == InterpPaused;
    };
    ASSERT_TRUE(WaitFor(pausedAtPause));
    ASSERT_TRUE(engine->Jog(kYPos, 10));
    ASSERT_TRUE(WaitFor([&] { return Y() > 1; }));
    ASSERT_TRUE(engine->OperatorPause());
    ASSERT_TRUE(WaitFor(pausedAtPause));
    ASSERT_TRUE(engine->Jog(0, 10));
    const double y = Y();
    EXPECT_GT(y, 1);
    Settle(0.1);
    EXPECT_TRUE(pausedAtPause()) << "the program stays at its stop";
    EXPECT_NEAR(5, X(), 1e-9);
    EXPECT_NEAR(y, Y(), 1e-9);
    ASSERT_TRUE(engine->ResumePause());
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() > before && Idle(); }));
    EXPECT_NEAR(10, X(), 1e-9);
    EXPECT_NEAR(0, Y(), 1e-9);
    EXPECT_TRUE(AlertMessages().empty());
}

// A held input bound to a step command makes one step; the next needs a
// release and a new press.
TEST_F(JogEngine, HeldStepInputStepsOnce)
{
    Connect();
    Bind(1171, 1);   // "Jog Axis X+ Step" on input 1
    sim->SetTestInputs(0x01, 0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return std::fabs(X() - 0.1) < 1e-9 && Idle(); }));
    Settle(0.3);
    EXPECT_NEAR(0.1, X(), 1e-9);
    EXPECT_TRUE(engine->IsJogStepActive());

    sim->SetTestInputs(0, 0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !engine->IsJogInputActive() && !engine->IsJogStepActive(); }));
    sim->SetTestInputs(0x01, 0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return std::fabs(X() - 0.2) < 1e-9 && Idle(); }));
    sim->SetTestInputs(0, 0, 0, 0, 0);
}

// An input's group comes from the flags of the jog word (0x400 group 1, 0x200
// group 2, 0x100 group 3; the first of them wins); a jog from an input of
// group 1 stays alive while the input is held.
TEST_F(JogEngine, InputGroups)
{
    Connect();
    MakeCommandsUnbound();
    gCommand->SetItem(1145, "/Jog", "Jog");
    gCommand->GetItem(1145)->keyFlags = 0x2000 | 2;   // "Jog Axis X+" on input 2 of group 1
    engine->UpdateInputJog();
    for (uint16_t word : {0x0002, 0x0302, 0x0102}) {
        sim->SetTestInputs(word, 0, 0, 0, 0);
        Settle(0.2);
        EXPECT_EQ(0, X()) << word;
        EXPECT_TRUE(Idle()) << word;
    }
    sim->SetTestInputs(0x0602, 0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return X() > 1.5; }));
    EXPECT_EQ(MotionEngine::StateManual, engine->GetEngineState());
    sim->SetTestInputs(0, 0, 0, 0, 0);
    ASSERT_TRUE(WaitIdle());
}

// A continuous hand-wheel jog follows the wheel: its direction flips with the
// wheel's, and a wheel turning no faster than noise (1 rpm) stands.
TEST_F(JogEngine, HandWheelContinuous)
{
    gSettings.ioMPGEnabled = 1;
    Connect();
    // X (0x8) in mode 2 (0x4): continuous at 10 x rpm / 100 x 0.1 per second.
    sim->SetTestInputs(0, 0, 100, 1, 0x8 | 0x4);
    ASSERT_TRUE(WaitFor([&] { return X() > 0.3; }));
    double speed = 0;
    EXPECT_EQ(kXPos, engine->GetJogDir(&speed));
    EXPECT_NEAR(1.0, speed, 1e-12);
    sim->SetTestInputs(0, 0, 100, -1, 0x8 | 0x4);
    double top = X();
    ASSERT_TRUE(WaitFor([&] {
        top = std::fmax(top, X());
        return X() < top - 0.1;
    }));
    sim->SetTestInputs(0, 0, 0.5, -1, 0x8 | 0x4);
    ASSERT_TRUE(WaitFor([&] { return Idle() && !engine->IsJogMPGActive(); }));
    const double x = X();
    Settle(0.2);
    EXPECT_EQ(x, X());
}

// An input jog stops after jogTimeout although its input stays pressed, and
// does not start again until the input is let go.
TEST_F(JogEngine, InputJogTimesOut)
{
    gSettings.jogTimeout = 1000;
    Connect();
    Bind(1145, 2);   // "Jog Axis X+" on input 2
    sim->SetTestInputs(0x02, 0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return engine->GetEngineState() == MotionEngine::StateManual && X() > 0.5; }));
    ASSERT_TRUE(WaitFor([&] { return Idle() && !engine->IsJogInputActive(); }));
    const double x = X();
    Settle(0.3);
    EXPECT_EQ(x, X());
    EXPECT_TRUE(Idle());

    sim->SetTestInputs(0, 0, 0, 0, 0);
    Settle(0.05);
    sim->SetTestInputs(0x02, 0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return X() > x + 0.5; }));
    sim->SetTestInputs(0, 0, 0, 0, 0);
    ASSERT_TRUE(WaitIdle());
}

// The potentiometer: with jogPotCenter 167 full speed at 0, half at 167,
// none at 1023. A file's centre of 342 and more is read as 341, where the
// curve still exists: the speed is never negative or not a number.
TEST_F(JogEngine, PotentiometerSpeed)
{
    auto loadCenter = [](int centre) {
        TestSupport::LoadDefaultSettings("jog-pot",
                                         [centre](MySettings& store) { store.WriteInt("jogPotCenter", centre); });
        gSettings.speedTraverse = 600;
    };
    loadCenter(167);
    EXPECT_NEAR(10, MotionEngine::JogPotSpeed(0), 1e-12);
    EXPECT_NEAR(5, MotionEngine::JogPotSpeed(167), 1e-12);
    EXPECT_EQ(0, MotionEngine::JogPotSpeed(1023));
    for (int centre : {1, 341, 342, 400, 511, 512, 700, 1023}) {
        SCOPED_TRACE(centre);
        loadCenter(centre);
        for (int p = 0; p <= 1023; ++p) {
            const double v = MotionEngine::JogPotSpeed(p);
            ASSERT_TRUE(std::isfinite(v) && v >= 0 && v <= 10) << p;
        }
    }

    // For every centre the speed falls from full at 0 through half at the
    // centre, and never rises as the pot turns further.
    for (int centre = kJogPotCenterMin; centre <= kJogPotCenterMax; ++centre) {
        SCOPED_TRACE(centre);
        gSettings.jogPotCenter = centre;
        ComputeJogPotConstants(gSettings);
        ASSERT_NEAR(10, MotionEngine::JogPotSpeed(0), 1e-9);
        ASSERT_NEAR(5, MotionEngine::JogPotSpeed(centre), 1e-9);
        double last = 10;
        for (int p = 1; p <= 1023; ++p) {
            const double v = MotionEngine::JogPotSpeed(p);
            ASSERT_TRUE(v >= 0 && v <= last + 1e-12) << p;
            last = v;
        }
        ASSERT_LT(MotionEngine::JogPotSpeed(1023), 5);
    }

    // The engine's input jog takes the potentiometer's speed.
    loadCenter(167);
    Connect();
    Bind(1145, 2);
    sim->SetTestInputs(0x02, 167, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return engine->GetEngineState() == MotionEngine::StateManual && X() > 0.2; }));
    double speed = 0;
    EXPECT_EQ(kXPos, engine->GetJogDir(&speed));
    EXPECT_NEAR(5, speed, 1e-12);
    sim->SetTestInputs(0, 0, 0, 0, 0);
    ASSERT_TRUE(WaitIdle());
}

// A hand wheel in step mode steps at most once per 600 ms while it turns.
TEST_F(JogEngine, HandWheelStepPace)
{
    gSettings.ioMPGEnabled = 1;
    Connect();
    // X (0x8) in mode 1 (0x2): steps of ioMPGModeValue1 = 0.1.
    sim->SetTestInputs(0, 0, 50, 1, 0x8 | 0x2);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return X() > 0.25; }));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sim->SetTestInputs(0, 0, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Idle() && !engine->IsJogMPGActive(); }));
    // Whole steps only, and no more of them than the pace allows.
    const double steps = X() / 0.1;
    EXPECT_NEAR(std::round(steps), steps, 1e-6);
    EXPECT_LE(std::round(steps), 1 + std::floor(seconds / 0.6) + 1);
    EXPECT_GE(std::round(steps), 3);
}

// Refusals: a step while a continuous jog runs; a jog while a program runs;
// a program start while a jog runs; a step naming no axis.
TEST_F(JogEngine, Refusals)
{
    Connect();
    EXPECT_FALSE(engine->JogStep(0, 0.1, 10));
    EXPECT_FALSE(engine->StartJog(0));
    ASSERT_TRUE(engine->Jog(kXPos, 5));
    ASSERT_TRUE(WaitFor([&] { return X() > 0.1; }));
    EXPECT_FALSE(engine->JogStep(kYPos, 0.1, 5));
    EXPECT_FALSE(engine->Start(nullptr, 0, 0, 1, "G1 X1 F100"));
    ASSERT_TRUE(engine->Jog(0, 5));
    ASSERT_TRUE(WaitIdle());
    AnswerAllAlerts();

    LoadProgram("G21 G91\nG1 Y2 F300\nM30\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return engine->GetEngineState() == MotionEngine::StateRunning; }));
    EXPECT_FALSE(engine->StartJog(kXPos));
    EXPECT_FALSE(engine->JogStep(kXPos, 0.1, 5));
    ASSERT_TRUE(WaitIdle());
}

// A pause while jogging ramps the axis down with its jog deceleration; a
// hard stop does not wait for it.
TEST_F(JogEngine, PauseWhileJoggingRampsDown)
{
    // A controller a few cycles behind: the ramp begins at once.
    gSettings.deviceBuffer = ControllerSim::kMinDepth;
    Connect();
    ASSERT_TRUE(engine->Jog(kXPos, 10));
    // 10 per second is reached after 2 mm with the deceleration of 25.
    ASSERT_TRUE(WaitFor([&] { return X() > 3; }));
    const double at = X();
    ASSERT_TRUE(engine->SetCtrlPauseBegin());
    ASSERT_TRUE(WaitIdle());
    // Braking takes 2 mm; the controller was a few cycles behind.
    EXPECT_GT(X() - at, 1.9);
    EXPECT_LT(X() - at, 2.5);
    EXPECT_EQ(MotionCmd::CtrlNone, engine->GetCtrl());
}

// A soft stop while jogging ramps the axis down like a pause and ends the
// manual job; a hard stop ends it at once, without the ramp, and stays until
// it is released, refusing new jogs meanwhile. Either way the axis then
// stands, and a new jog runs once the stop is gone.
TEST_F(JogEngine, StopsWhileJogging)
{
    struct Case
    {
        const char* name;
        bool hard;
    };
    // A controller a few cycles behind (see above).
    gSettings.deviceBuffer = ControllerSim::kMinDepth;
    Connect();
    for (const Case& c : {Case{"soft stop", false}, Case{"hard stop", true}}) {
        SCOPED_TRACE(c.name);
        const double from = X();
        ASSERT_TRUE(engine->Jog(kXPos, 10));
        ASSERT_TRUE(WaitFor([&] { return X() > from + 3; }));
        // The request lies between the two readings.
        const double before = X();
        ASSERT_TRUE(c.hard ? engine->SetCtrlStopHardBegin() : engine->SetCtrlStopSoftBegin());
        const double after = X();
        ASSERT_TRUE(WaitIdle());
        if (c.hard) {
            // At most the few cycles the controller was behind: less than
            // half of the 2 mm a ramp takes.
            EXPECT_LT(X() - after, 1.0);
            ASSERT_TRUE(WaitFor([&] { return engine->GetCtrl() == MotionCmd::CtrlStopHard; }));
        } else {
            // Braking from 10 per second at 25 takes 2 mm; the controller was
            // a few cycles behind.
            EXPECT_GT(X() - before, 1.9);
            EXPECT_LT(X() - after, 2.5);
            EXPECT_EQ(MotionCmd::CtrlNone, engine->GetCtrl());
        }
        const double x = X();
        Settle(0.2);
        EXPECT_EQ(x, X());
        EXPECT_TRUE(Idle());

        if (c.hard) {
            // While it holds, no jog or step starts (a jog key still held
            // would move the machine); a request to end a jog is taken.
            EXPECT_FALSE(engine->Jog(kXNeg, 10));
            EXPECT_FALSE(engine->JogStep(kXNeg, 0.5, 10));
            EXPECT_TRUE(engine->Jog(0, 10));
            Settle(0.2);
            EXPECT_EQ(x, X());
            EXPECT_EQ(0u, engine->GetJogDir(nullptr));
            ASSERT_TRUE(engine->SetCtrlStopHardNone());
        }
        ASSERT_TRUE(engine->Jog(kXNeg, 10));
        ASSERT_TRUE(WaitFor([&] { return X() < x - 0.5; }));
        ASSERT_TRUE(engine->Jog(0, 10));
        ASSERT_TRUE(WaitIdle());
        AnswerAllAlerts();
    }
}

// While a continuous hand-wheel jog runs, the axis bank stays the one the
// control word's bit 0x800 names, as at the start; the mode bit 0x2 does not
// select it.
TEST_F(JogEngine, HandWheelBankKeptWhileJogging)
{
    struct Case
    {
        const char* name;
        uint32_t ctrl;
        double rpm;     // 1 per second with the mode's factor
        uint32_t bits;  // the direction the jog keeps
        int axis;       // the axis that moves
        int other;      // the axis of the other bank that stands
    };
    const Case cases[] = {
        // First axis, mode 2 (continuous, factor 0.1): A in the second bank.
        {"bank A B C", 0x800 | 0x8 | 0x4, 100, kAPos, 3, 0},
        // First axis, mode 3 (0x2 and 0x4: continuous, factor 1): X.
        {"bank X Y Z with mode bit 0x2", 0x8 | 0x2 | 0x4, 10, kXPos, 0, 3},
    };
    gSettings.ioMPGEnabled = 1;
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Position9 from = MachinePosition();
        auto moved = [&](int axis) { return MachinePosition().axis[axis] - from.axis[axis]; };
        sim->SetTestInputs(0, 0, c.rpm, 1, c.ctrl);
        ASSERT_TRUE(WaitFor([&] { return moved(c.axis) > 0.2; }));
        ASSERT_EQ(MotionEngine::StateManual, engine->GetEngineState());
        // The keep-alive runs after every planner step meanwhile; it keeps
        // the bank (a switch would stop this axis and move the other).
        ASSERT_TRUE(WaitFor([&] { return moved(c.axis) > 0.6 || moved(c.other) != 0; }));
        double speed = 0;
        EXPECT_EQ(c.bits, engine->GetJogDir(&speed));
        EXPECT_NEAR(1.0, speed, 1e-12);
        EXPECT_EQ(0, moved(c.other));
        EXPECT_GT(moved(c.axis), 0.6);
        sim->SetTestInputs(0, 0, 0, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return Idle() && !engine->IsJogMPGActive(); }));
        EXPECT_EQ(0, moved(c.other));
    }
}

// G33.1 with the simulated spindle ramping and reversing: the tap reaches
// its depth (or passes it while the spindle turns round), comes back exactly
// to its start and leaves the spindle turning clockwise again.
TEST_F(JogEngine, RigidTapReturnsToItsStart)
{
    for (int i = 0; i < 3; ++i) {
        gSettings.motorMaxAcceleration[i] = 250;
        gSettings.motorMaxDeceleration[i] = 250;
    }
    gSettings.motionMaxAcceleration = gSettings.motionMaxDeceleration = 250;
    // Room below the hole for the overshoot while the spindle turns round.
    gSettings.motionLimitNeg[2] = gSettings.motorLimitNeg[2] = -20;
    Connect();
    LoadProgram("G21 G90\nG0 Z2\nS600 M3\nG4 P0.2\nG33.1 Z-10 K1.5\nG4 P0.1\n");
    const int before = gCompletions.load();
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    double deepest = 0;
    ASSERT_TRUE(WaitFor([&] {
        deepest = std::fmin(deepest, MachinePosition().z);
        return gCompletions.load() > before && Idle();
    }));
    for (const std::string& a : AlertMessages())
        ADD_FAILURE() << a;
    EXPECT_LE(deepest, -10 + 1e-9);
    EXPECT_GT(deepest, -16);
    EXPECT_NEAR(2, MachinePosition().z, 1e-9);
    // The spindle turns forward again and comes back up to speed.
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.spindleDir == 1 && machine.spindleRpm > 500;
    }));
    std::lock_guard<PiRecursiveMutex> guard(machine.lock);
    EXPECT_EQ(1, machine.spindleDir);
    EXPECT_GT(machine.spindleRpm, 500);
}

// Every pause and stop asked is counted, whichever setter (road) asks it, so
// that a jog key held then is held off until pressed anew; the planner
// taking a pause or a stop up, a resume and a release are no new halt.
TEST(JogHalts, EveryPauseAndStopAskedIsCounted)
{
    struct Row
    {
        const char* what;
        int from;
        bool (MotionEngine::*setter)();
        uint32_t counted;
    };
    const Row rows[] = {
        {"a pause asked", MotionCmd::CtrlNone, &MotionEngine::SetCtrlPauseBegin, 1},
        {"the planner takes the pause up", MotionCmd::CtrlPauseBegin, &MotionEngine::SetCtrlPause, 0},
        {"a pause set at once (a program's own stop)", MotionCmd::CtrlNone, &MotionEngine::SetCtrlPause, 0},
        {"the resume", MotionCmd::CtrlPause, &MotionEngine::SetCtrlPauseEnd, 0},
        {"the planner goes on", MotionCmd::CtrlPauseEnd, &MotionEngine::SetCtrlPauseNone, 0},
        {"a soft stop asked", MotionCmd::CtrlNone, &MotionEngine::SetCtrlStopSoftBegin, 1},
        {"a soft stop asked at a pause", MotionCmd::CtrlPause, &MotionEngine::SetCtrlStopSoftBegin, 1},
        {"a soft stop set at once", MotionCmd::CtrlNone, &MotionEngine::SetCtrlStopSoft, 1},
        {"the planner takes the soft stop up", MotionCmd::CtrlStopSoftBegin, &MotionEngine::SetCtrlStopSoft, 0},
        {"a hard stop asked", MotionCmd::CtrlNone, &MotionEngine::SetCtrlStopHardBegin, 1},
        {"a hard stop over a soft stop", MotionCmd::CtrlStopSoft, &MotionEngine::SetCtrlStopHardBegin, 1},
        {"the planner takes the hard stop up", MotionCmd::CtrlStopHardBegin, &MotionEngine::SetCtrlStopHard, 0},
        {"the hard stop released", MotionCmd::CtrlStopHard, &MotionEngine::SetCtrlStopHardNone, 0},
    };
    SettableEngine engine;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        engine.SetCtrlTo(r.from);
        ASSERT_EQ(r.from, engine.GetCtrl());
        const uint32_t before = engine.HaltsAsked();
        EXPECT_TRUE((engine.*r.setter)());
        EXPECT_EQ(r.counted, engine.HaltsAsked() - before);
    }
    // The operator's Pause and the Pause from behind a window (a jog runs).
    engine.SetCtrlTo(MotionCmd::CtrlNone);
    engine.SetState(MotionEngine::StateManual);
    uint32_t before = engine.HaltsAsked();
    EXPECT_TRUE(engine.OperatorPause());
    EXPECT_EQ(1u, engine.HaltsAsked() - before);
    engine.SetCtrlTo(MotionCmd::CtrlNone);
    before = engine.HaltsAsked();
    EXPECT_TRUE(engine.OperatorHold());
    EXPECT_EQ(1u, engine.HaltsAsked() - before);
    engine.SetCtrlTo(MotionCmd::CtrlNone);
    engine.SetState(MotionEngine::StateIdle);
}

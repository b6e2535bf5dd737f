// The engine's output through the hardware driver to the fake controller on
// the loopback network: motor steps, move flags, the backlash handling, the
// commands of the records without motion, positions that steps cannot
// express, the wait for room, and the probe log written on the controller's
// events.

#include "EngineTestSupport.h"
#include "core/Report.h"

#include <cstring>
#include <fstream>

#include "FakeController.h"
#include "controller/ControllerStatus.h"
#include "controller/DeviceLink.h"
#include "motion/PlannerApi.h"

using namespace EngineTest;
using MotionCmd::Data;

namespace
{
std::vector<std::string> Names(const std::vector<FakeRequest>& requests)
{
    std::vector<std::string> out;
    for (const FakeRequest& r : requests)
        out.push_back(std::to_string(r.Command()) + "/" + std::to_string(r.Sub()));
    return out;
}

} // namespace

TEST_F(EngineOutput, StepsRoundToNearestWithHalvesToEven)
{
    struct Case
    {
        double value, perUnit;
        int32_t steps;
    };
    const Case cases[] = {
        {1.25, 2, 2}, {1.75, 2, 4}, {-1.25, 2, -2}, {-1.75, 2, -4}, {0.5, 1, 0},
        {1.5, 1, 2},  {2.5, 1, 2},  {-0.5, 1, 0},   {0.4, 10, 4},   {0.123456, 1000, 123},
    };
    for (const Case& c : cases) {
        gSettings.motorStepsPerUnit[0] = c.perUnit;
        Connect();
        const double target[9] = {c.value};
        const FakeRequest move = MoveFromOrigin(MoveRecord(MotionCmd::MoveLine), target);
        EXPECT_EQ(move.I32(20), c.steps) << c.value << " at " << c.perUnit << " steps per unit";
        EXPECT_EQ(move.I32(0), 5) << "the ring slot goes with the move";
    }
}

TEST_F(EngineOutput, MoveFlagsByFeedModeTagAndType)
{
    struct Case
    {
        int type, feedMode, tag;
        uint8_t flags;
    };
    const Case cases[] = {
        {MotionCmd::MoveTraverse, 0, 0, 0x11}, {MotionCmd::MoveLine, 0, 0, 0x12},
        {MotionCmd::MoveArc, 0, 0, 0x13},      {MotionCmd::Jog, 0, 0, 0x20},
        {MotionCmd::MoveLine, 1, 0, 0x12},     {MotionCmd::MoveLine, 2, 0, 0x80},
        {MotionCmd::MoveArc, 3, 0, 0x80},      {MotionCmd::MoveLine, 4, 0, 0x80},
        {MotionCmd::MoveLine, 2, 5, 0x80},     {MotionCmd::MoveLine, 0, 5, 0x45},
        {MotionCmd::MoveTraverse, 0, 1, 0x41}, {MotionCmd::MoveLine, 0, 0x1C5, 0xC5},
    };
    Connect();
    for (const Case& c : cases) {
        const double target[9] = {1.0};
        const FakeRequest move = MoveFromOrigin(MoveRecord(c.type, c.feedMode, c.tag), target);
        EXPECT_EQ(move.U8(4), c.flags) << "type " << c.type << " feed mode " << c.feedMode << " tag " << c.tag;
        EXPECT_EQ(MotionEngine::MoveFlags(MoveRecord(c.type, c.feedMode, c.tag)), c.flags);
    }
}

TEST_F(EngineOutput, BacklashHandlingByType)
{
    planner.backlash[0] = 0.25;  // X takes up 0.25 units (250 steps)
    planner.backlash[1] = -0.5;
    planner.offset[0] = 0.1;     // X carries 0.1 units of compensation
    planner.velocity = 12.5;
    planner.acceleration = 40.0;
    // The driver sends each move as deltas from the controller's position
    // (0 after Begin), less the change of the backlash amounts.
    struct Case
    {
        int type;
        bool flag;
        bool moveSent;
        int32_t deltaX, deltaY;
        int16_t backlashX, backlashY;
    };
    const Case cases[] = {
        {0, false, true, 1000, 0, 0, 0},      // no backlash handling
        {0, true, true, 1000, 0, 0, 0},
        {1, false, true, 1000, 0, 0, 0},      // the controller's: a plain move ...
        {1, true, false, 0, 0, 0, 0},         // ... and the take-up, not a move
        {2, false, true, 850, 500, 250, -500}, // the planner's: 1100 steps with the offset, and the amounts
    };
    Connect();
    for (const Case& c : cases) {
        gSettings.motorBacklashType = c.type;
        const double origin[9] = {};
        ASSERT_TRUE(Send(BeginRecord(), origin));
        fake.ClearRecord();
        const double target[9] = {1.0};
        Send(MoveRecord(MotionCmd::MoveLine), target, c.flag);
        const std::vector<FakeRequest> moves = fake.Executed(32, 0);
        ASSERT_EQ(moves.size(), c.moveSent ? 1u : 0u) << "type " << c.type << " flag " << c.flag;
        if (!c.moveSent)
            continue;
        EXPECT_EQ(moves[0].I32(20), c.deltaX) << "type " << c.type;
        EXPECT_EQ(moves[0].I32(24), c.deltaY) << "type " << c.type;
        EXPECT_EQ(moves[0].I16(56), c.backlashX) << "type " << c.type;
        EXPECT_EQ(moves[0].I16(58), c.backlashY) << "type " << c.type;
        EXPECT_FLOAT_EQ(moves[0].F32(8), 12.5f);
        EXPECT_FLOAT_EQ(moves[0].F32(12), 40.0f);
    }
}

TEST_F(EngineOutput, PositionsStepsCannotExpressAreNotSent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        int backlashType;
        double x, y, backlashY;
        const char* axis;
    };
    const Case cases[] = {
        {"beyond 32 bits", 0, 3.0e6, 0, 0, "Axis X"},
        {"below 32 bits", 0, 0, -2.2e6, 0, "Axis Y"},
        {"not a number", 0, nan, 0, 0, "Axis X"},
        {"backlash beyond 16 bits", 2, 0, 0, 40.0, "Axis Y"},
    };
    Connect();
    for (const Case& c : cases) {
        gSettings.motorBacklashType = c.backlashType;
        planner.backlash[1] = c.backlashY;
        const double origin[9] = {};
        ASSERT_TRUE(Send(BeginRecord(), origin));
        fake.ClearRecord();
        Report::ClearLog();
        const double target[9] = {c.x, c.y};
        EXPECT_FALSE(Send(MoveRecord(MotionCmd::MoveLine), target)) << c.what;
        EXPECT_TRUE(fake.Executed(32, 0).empty()) << c.what;
        EXPECT_TRUE(Report::LogContains(c.axis)) << c.what;
    }
}

TEST_F(EngineOutput, RecordsWithoutMotion)
{
    gSettings.ioOutputMistPin = 0;
    gSettings.ioOutputFloodPin = 3;
    struct Case
    {
        const char* what;
        Data record;
        std::vector<std::string> sent;
    };
    auto make = [](int type, auto fill) {
        Data r;
        r.type = type;
        fill(r);
        return r;
    };
    const Case cases[] = {
        {"mist without its output", make(MotionCmd::CoolantMist, [](Data& r) { r.coolant.on = 1; }), {}},
        {"flood on output 3", make(MotionCmd::CoolantFlood, [](Data& r) { r.coolant.on = 1; }), {"64/0"}},
        {"immediate flood", make(MotionCmd::CoolantFlood, [](Data& r) { r.coolant.direct = 1; }), {"65/0"}},
        {"dwell of 0 s", make(MotionCmd::Delay, [](Data& r) { r.delay.seconds = 0; }), {}},
        {"dwell", make(MotionCmd::Delay, [](Data& r) { r.delay.seconds = 0.5; }), {"48/0"}},
        {"PWM output, in motion order", make(MotionCmd::OutputPWM, [](Data& r) { r.outputPWM.number = 2; }),
         {"64/1"}},
        {"probe", make(MotionCmd::Probe, [](Data& r) { r.probe.probeMode = 3; }), {"31/0"}},
        {"pause", make(MotionCmd::Pause, [](Data&) {}), {"240/0"}},
        {"a single step's pause that stops", make(MotionCmd::Pause, [](Data& r) { r.pause.step = MotionCmd::StepStops; }),
         {"240/0"}},
        // Nothing for the controller to do: not even a cycle of its own.
        {"a single step's pause that passes",
         make(MotionCmd::Pause, [](Data& r) { r.pause.step = MotionCmd::StepPasses; }), {}},
        {"end", make(MotionCmd::End, [](Data&) {}), {}},
        {"wait for input", make(MotionCmd::WaitInput, [](Data& r) { r.waitInput.value = 2; }), {}},
        {"unknown type", make(99, [](Data&) {}), {"240/0"}},
    };
    Connect();
    for (const Case& c : cases) {
        fake.ClearRecord();
        EXPECT_TRUE(Send(c.record)) << c.what;
        // The status polls the driver may add are not commands of the record.
        std::vector<std::string> sent;
        for (const std::string& n : Names(fake.Executed()))
            if (n.rfind("1/", 0) != 0)
                sent.push_back(n);
        EXPECT_EQ(sent, c.sent) << c.what;
    }
    EXPECT_EQ(engine->GetWaitInput(), 2);
}

TEST_F(EngineOutput, GivenTextSendsRecordsWithoutTheirSlot)
{
    Connect();
    ASSERT_TRUE(engine->Start(nullptr, 0, 0, 1, "G4 P0.1"));
    Data pause;
    pause.type = MotionCmd::Pause;
    Send(pause, nullptr, false, 9);
    const std::vector<FakeRequest> markers = fake.Executed(240, 0);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].I32(0), -1);
}

TEST_F(EngineOutput, WaitForRoomEndsWhenTheControllerGoesOrTheEngineMustExit)
{
    Connect();
    fake.SetFreeSlots(0); // no room from the next status on
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    machine.UpdateNow();
    const double target[9] = {1.0};
    // The controller is replaced while the output waits.
    std::thread other([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        machine.Disconnect();
    });
    EXPECT_FALSE(Send(MoveRecord(MotionCmd::MoveLine), target));
    other.join();

    Connect();
    fake.SetFreeSlots(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    machine.UpdateNow();
    std::thread exiting([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine->RequestExit();
    });
    EXPECT_FALSE(Send(MoveRecord(MotionCmd::MoveLine), target));
    exiting.join();
    EXPECT_TRUE(fake.Executed(32, 0).empty());
}

// The probe log after a probe: without an event (the probe did not trip) the
// machine position and ";INVALID"; with the controller's probe event the
// latched position; a probe that must trip ends the job instead.
TEST_F(EngineOutput, ProbeLogFormsAfterTheControllerEvent)
{
    const int32_t machineSteps[9] = {1500, -2000, 250};
    const int32_t latched[9] = {1250, -2000, 125};
    std::vector<uint8_t> block(204, 0);
    DevPut32(block.data() + ExtStatusBlock::Code, ExtStatusBlock::ProbeCode);
    DevPut16(block.data() + ExtStatusBlock::TotalSize, 36);
    DevPut16(block.data() + ExtStatusBlock::ValueSize, 4);
    for (int i = 0; i < 9; ++i)
        DevPut32(block.data() + ExtStatusBlock::Values + 4 * i, static_cast<uint32_t>(latched[i]));

    struct Case
    {
        const char* what;
        int mode;
        int event;  // 0 none, 1 the controller's probe event, 2 posted without a latch
        const char* line;
        int plannerAfter;
    };
    const Case cases[] = {
        {"may miss, no event", 3, 0,
         "1.500000 -2.000000 0.250000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 ;INVALID", 0},
        {"may miss (5), no event", 5, 0,
         "1.500000 -2.000000 0.250000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 ;INVALID", 0},
        {"tripped", 2, 1, "1.250000 -2.000000 0.125000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 ", 0},
        {"event without a latched position", 3, 2,
         "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 ;INVALID", 0},
        {"must trip, no event", 2, 0, "", InterpErrProbe},
    };
    const std::string logPath = (profileRoot.path / "probe.txt").string();
    for (const Case& c : cases) {
        MakeEngine(false);
        engine->RegisterInterpolator(&planner);
        Connect();
        fake.SetSteps(machineSteps);
        fake.SetFlags(0);
        ASSERT_TRUE(engine->Start(nullptr, 0, 0, 1, "M2"));
        engine->SetEngineState(MotionEngine::StateRunning);
        planner.state = InterpWaitEvent;
        Data open;
        open.type = MotionCmd::Comment;
        open.comment.subCommand = MotionCmd::CommentProbeOpen;
        std::strcpy(open.comment.text, logPath.c_str());
        ASSERT_TRUE(Send(open));
        Data probe;
        probe.type = MotionCmd::Probe;
        probe.probe.probeMode = c.mode;
        ASSERT_TRUE(Send(probe));
        if (c.event == 1) {
            fake.SetFlags(2);
            fake.SetExtStatus(block);
        } else if (c.event == 2) {
            engine->SetCtrlAbort(201);
        }
        // The controller's status (a poll within the millisecond of the last
        // one is skipped), then one pass that takes the event, synchronises
        // and handles it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        machine.UpdateNow();
        engine->RunPass();
        fake.SetFlags(0);
        EXPECT_EQ(engine->GetCtrlAbort(), 0) << c.what;
        EXPECT_EQ(engine->GetInterpState(), c.plannerAfter) << c.what;
        engine.reset(); // the job's end closes the log
        gMotionEngine = nullptr;
        std::string line;
        std::ifstream in(logPath);
        std::getline(in, line);
        EXPECT_EQ(line, c.line) << c.what;
        std::filesystem::remove(logPath);
    }
}

TEST_F(EngineOutput, SpindleCommandsOutsideTheRing)
{
    // Without a controller the record is dropped, nothing is sent later.
    EXPECT_EQ(eng_SpindleStop(), 1);
    Connect();
    engine->RunPass();
    EXPECT_TRUE(fake.Executed(68).empty());
    EXPECT_TRUE(fake.Executed(69).empty());

    // With one, the idle engine sends them in order, in motion order (the
    // exported commands leave the immediate flag clear).
    EXPECT_EQ(eng_SpindleStop(), 1);
    EXPECT_EQ(eng_SpindleReverse(), 1);
    engine->RunPass();
    EXPECT_EQ(Names(fake.Executed(68)), (std::vector<std::string>{"68/1", "68/2"}));

    gMotionEngine = nullptr;
    EXPECT_EQ(eng_SpindleStop(), 0);
    double speed = 5;
    EXPECT_EQ(eng_GetJogDir(&speed), 0u);
    EXPECT_EQ(speed, 0.0);
    gMotionEngine = engine.get();
}

// Controller events once the controller has executed everything: resume at
// the current line (paused or not), stop, and codes the engine does not know.
TEST_F(EngineOutput, EventCodes)
{
    struct Case
    {
        const char* what;
        int code;
        int plannerAfter;
        int stateAfter;
        bool logged;
    };
    const Case cases[] = {
        {"continue", 122, InterpIdle, MotionEngine::StateRunning, false},
        {"resume paused", 102, InterpIdle, MotionEngine::StateRunning, false},
        {"stop", 121, InterpStopped, MotionEngine::StateStopping, false},
        {"unknown", 555, InterpStopped, MotionEngine::StateStopping, true},
        {"negative", static_cast<int>(0x80000005u), InterpStopped, MotionEngine::StateStopping, true},
    };
    for (const Case& c : cases) {
        MakeEngine(false);
        engine->RegisterInterpolator(&planner);
        Connect();
        Report::ClearLog();
        ASSERT_TRUE(engine->Start(nullptr, 0, 0, 1, "G0 X1"));
        engine->SetEngineState(MotionEngine::StateRunning);
        planner.state = InterpWaitEvent;
        engine->SetCtrlAbort(c.code);
        engine->RunPass();
        EXPECT_EQ(engine->GetInterpState(), c.plannerAfter) << c.what;
        EXPECT_EQ(engine->GetEngineState(), c.stateAfter) << c.what;
        EXPECT_EQ(engine->GetCtrlAbort(), 0) << c.what;
        EXPECT_EQ(Report::LogContains("Unknown controller event"), c.logged) << c.what;
    }
}

// The one rule of the stop controls: what each press does, given whether a
// window stands above the main one, whether the key is a box's own, whether
// the machine moves and whether the emergency stop holds; and the window's
// answer read at the press, on the message thread only.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <juce_events/juce_events.h>

#include "SettableEngine.h"
#include "app/StopRule.h"
#include "app/WindowSeam.h"
#include "controller/MachineState.h"

namespace
{
using StopRule::Act;
using StopRule::Control;
using StopRule::Moment;

struct Case
{
    Control control;
    Moment now;   // windowAbove, boxKey, moves, stopHeld
    Act act;
    const char* what;
};

const Case kCases[] = {
    // The Pause: from the main window it pauses and resumes (the engine's
    // pause state answers); from behind another window it only holds.
    {Control::Pause, {false, false, true, false}, Act::Pause, "main window, moving"},
    {Control::Pause, {false, false, false, false}, Act::Pause, "main window, held"},
    {Control::Pause, {true, false, true, false}, Act::Hold, "behind a window, moving"},
    {Control::Pause, {true, false, false, false}, Act::Hold, "behind a window, held"},
    // The Stop acts wherever it is pressed.
    {Control::Stop, {false, false, true, false}, Act::Stop, "main window"},
    {Control::Stop, {true, false, true, false}, Act::Stop, "behind a window"},
    {Control::Stop, {true, false, false, false}, Act::Stop, "behind a window, at rest"},
    // The emergency stop: engages from anywhere, releases only with no
    // window above the main one.
    {Control::EmergencyStop, {false, false, true, false}, Act::Engage, "main window, moving"},
    {Control::EmergencyStop, {false, false, false, false}, Act::Engage, "main window, at rest"},
    {Control::EmergencyStop, {false, false, false, true}, Act::Release, "main window, held"},
    {Control::EmergencyStop, {true, false, false, false}, Act::Engage, "behind a window, at rest"},
    {Control::EmergencyStop, {true, false, true, false}, Act::Engage, "behind a window, moving"},
    {Control::EmergencyStop, {true, false, false, true}, Act::Nothing, "behind a window, held"},
    // A box's own key (Escape, which closes it): the stop goes with it only
    // while the machine moves, and never releases.
    {Control::EmergencyStop, {true, true, true, false}, Act::Engage, "box key, moving"},
    {Control::EmergencyStop, {true, true, false, false}, Act::Nothing, "box key, at rest"},
    {Control::EmergencyStop, {true, true, false, true}, Act::Nothing, "box key, held"},
    {Control::EmergencyStop, {true, true, true, true}, Act::Nothing, "box key, moving, held"},
    // The box keeps its own keys from the Stop and the Pause.
    {Control::Pause, {true, true, true, false}, Act::Nothing, "box key, Pause"},
    {Control::Stop, {true, true, true, false}, Act::Nothing, "box key, Stop"},
};

std::atomic<int> gAboveAsked{0};
bool AlwaysAbove()
{
    ++gAboveAsked;
    return true;
}

class StopRuleSeam : public ::testing::Test
{
protected:
    void TearDown() override { SetWindowServices(installed); }

    const WindowServices* installed = GetWindowServices();
};
} // namespace

TEST(StopRule, EachPressByWhereThingsStand)
{
    for (const Case& c : kCases)
        EXPECT_EQ(StopRule::Decide(c.control, c.now), c.act) << c.what;
}

// The window is asked at the press, on the message thread; without a window,
// and from another thread, no window is above.
TEST_F(StopRuleSeam, TheWindowIsAskedOnTheMessageThreadOnly)
{
    juce::MessageManager::getInstance();
    SetWindowServices(nullptr);
    EXPECT_FALSE(StopRule::Now().windowAbove);

    static WindowServices above;
    above.isWindowAboveMain = &AlwaysAbove;
    SetWindowServices(&above);
    gAboveAsked = 0;
    EXPECT_TRUE(StopRule::Now().windowAbove);
    EXPECT_TRUE(StopRule::Now(true).boxKey);
    EXPECT_EQ(gAboveAsked.load(), 2);

    bool fromThread = true;
    std::thread([&] { fromThread = StopRule::Now().windowAbove; }).join();
    EXPECT_FALSE(fromThread);
    EXPECT_EQ(gAboveAsked.load(), 2) << "the window was asked off the message thread";
}

// "The machine moves" is read from the engine's own state and from the
// machine: a job that goes (a jog, a program from the moment it was started,
// a resume from the moment it was taken) moves before any status poll shows
// it, unless it waits for an operator's answer (its message, an input); a
// job that comes to rest moves while its controller reports a speed or holds
// motion queued. A job held at its pause and a jog standing at its own never
// move, nor does an idle engine.
TEST(StopRule, TheMachineMovesByTheJobAndTheController)
{
    enum Then : uint8_t
    {
        Goes,
        Message,
        Input,
        Resumed,
    };
    struct Row
    {
        const char* what;
        int engineState;
        int ctrl;
        bool held;
        Then then;
        double speed;
        int queued;
        bool moves;
    };
    const int run = MotionEngine::StateRunning;
    const int jog = MotionEngine::StateManual;
    const int idle = MotionEngine::StateIdle;
    const int none = MotionCmd::CtrlNone;
    const int pause = MotionCmd::CtrlPause;
    const Row rows[] = {
        {"a program cutting", run, none, false, Goes, 50.0, 3, true},
        {"a program between two entries of a cut", run, none, false, Goes, 0.0, 2, true},
        {"a program's last entry reported with its speed", run, none, false, Goes, 50.0, 0, true},
        {"a program just started, before the poll shows it", run, none, false, Goes, 0.0, 0, true},
        {"a program at its message, at rest", run, none, false, Message, 0.0, 0, false},
        {"a program at its message, still cutting", run, none, false, Message, 50.0, 1, true},
        {"a program waiting for an input, at rest", run, none, false, Input, 0.0, 0, false},
        {"a program pausing, still moving", run, pause, false, Goes, 20.0, 1, true},
        {"a program pausing, come to rest", run, pause, false, Goes, 0.0, 0, false},
        {"a program held at its pause", run, pause, true, Goes, 0.0, 0, false},
        {"a program resumed, before the poll shows it", run, pause, true, Resumed, 0.0, 0, true},
        {"a jog moving", jog, none, false, Goes, 10.0, 2, true},
        {"a jog just asked, before the poll shows it", jog, none, false, Goes, 0.0, 0, true},
        {"a jog at its pause", jog, pause, false, Goes, 0.0, 0, false},
        {"idle", idle, none, false, Goes, 0.0, 0, false},
        {"idle, a speed left over", idle, none, false, Goes, 5.0, 1, false},
    };
    MachineState machine;
    SettableEngine engine;
    gMachineState = &machine;
    gMotionEngine = &engine;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        // Each row from a job's end.
        engine.SetState(idle);
        engine.SetCtrlTo(MotionCmd::CtrlNone);
        ASSERT_EQ(engine.GetCtrl(), MotionCmd::CtrlNone);
        engine.SetState(r.engineState);
        engine.SetCtrlTo(r.ctrl);
        engine.SetHeldAtPause(r.held);
        engine.SetOperatorWaits(r.then == Message, r.then == Input ? 1 : 0);
        if (r.then == Resumed)
            ASSERT_TRUE(engine.ResumePause());
        {
            std::lock_guard<PiRecursiveMutex> guard(machine.lock);
            machine.speed = r.speed;
            machine.bufferQueued = r.queued;
            machine.bufferEmpty = r.queued == 0 ? 1 : 0;
            machine.PublishStatus();
        }
        EXPECT_EQ(StopRule::MachineMoves(), r.moves);
        EXPECT_EQ(StopRule::Now().moves, r.moves);
        // A box's own Escape closes it, and raises the emergency stop with it
        // only while the machine moves.
        EXPECT_EQ(StopRule::Decide(Control::EmergencyStop, StopRule::Now(true)),
                  r.moves ? Act::Engage : Act::Nothing);
    }
    gMotionEngine = nullptr;
    gMachineState = nullptr;
}

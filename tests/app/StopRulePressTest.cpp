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

// "The machine moves" is read from the machine: a job that runs but waits
// (its message or dialog open, the machine at rest) does not move; one whose
// controller reports a speed or holds motion queued does. A job held at its
// pause and a jog standing at its own never move, nor does an idle engine.
TEST(StopRule, TheMachineMovesAsTheControllerReportsIt)
{
    struct Row
    {
        const char* what;
        int engineState;
        int ctrl;
        bool held;
        double speed;
        int queued;
        bool moves;
    };
    const Row rows[] = {
        {"a program cutting", MotionEngine::StateRunning, MotionCmd::CtrlNone, false, 50.0, 3, true},
        {"a program between two entries of a cut", MotionEngine::StateRunning, MotionCmd::CtrlNone, false, 0.0, 2,
         true},
        {"a program's last entry reported with its speed", MotionEngine::StateRunning, MotionCmd::CtrlNone, false,
         50.0, 0, true},
        {"a program at its message, at rest", MotionEngine::StateRunning, MotionCmd::CtrlNone, false, 0.0, 0, false},
        {"a program pausing, still moving", MotionEngine::StateRunning, MotionCmd::CtrlPause, false, 20.0, 1, true},
        {"a program held at its pause", MotionEngine::StateRunning, MotionCmd::CtrlPause, true, 0.0, 0, false},
        {"a jog moving", MotionEngine::StateManual, MotionCmd::CtrlNone, false, 10.0, 2, true},
        {"a jog just asked, before the poll shows it", MotionEngine::StateManual, MotionCmd::CtrlNone, false, 0.0, 0,
         true},
        {"a jog at its pause", MotionEngine::StateManual, MotionCmd::CtrlPause, false, 0.0, 0, false},
        {"idle", MotionEngine::StateIdle, MotionCmd::CtrlNone, false, 0.0, 0, false},
        {"idle, a speed left over", MotionEngine::StateIdle, MotionCmd::CtrlNone, false, 5.0, 1, false},
    };
    MachineState machine;
    SettableEngine engine;
    gMachineState = &machine;
    gMotionEngine = &engine;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        engine.SetCtrlTo(MotionCmd::CtrlNone);
        engine.SetState(r.engineState);
        engine.SetCtrlTo(r.ctrl);
        engine.SetHeldAtPause(r.held);
        {
            std::lock_guard<PiRecursiveMutex> guard(machine.lock);
            machine.speed = r.speed;
            machine.bufferQueued = r.queued;
            machine.bufferEmpty = r.queued == 0 ? 1 : 0;
            machine.PublishStatus();
        }
        EXPECT_EQ(StopRule::MachineMoves(), r.moves);
        EXPECT_EQ(StopRule::Now().moves, r.moves);
    }
    gMotionEngine = nullptr;
    gMachineState = nullptr;
}

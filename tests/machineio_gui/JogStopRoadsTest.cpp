// A jog key held through the Stop and the Pause, in the whole main window on
// the simulated controller, with the X server's keys (held keys repeat) and
// pointer: on every road (the keys, pressed with the jog chord still held,
// the toolbar, the menu, the pipe) the jog comes to rest as at the key's
// release and does not start again while the key stays held; a new press
// jogs again. At a program's stop the Stop also ends the job, and Start then
// runs the program from its first line; the Pause there ends the jog and
// the program stands at its stop again.

#include "MainWindowRoads.h"

#include "app/Command.h"
#include "ui/toolkit/KeyState.h"
#include "ui/toolkit/KeyValue.h"

using namespace WindowRoads;

namespace MainWindowTest
{
// Turns the X server's auto-repeat of held keys on or off (KeyRepeat.cpp).
bool SetKeyRepeat(bool on);
} // namespace MainWindowTest

namespace
{
constexpr uint32_t kXPos = 0x2;
constexpr uint32_t kYPos = 0x8;
// The key the test binds to the Stop (it has none by default); pressed with
// the jog chord's Ctrl still held.
const juce::KeyPress kStopKey(juce::KeyPress::F12Key);

// Moves to X5 and stops there (M0); then X10.
const char* const kProgramWithStop = "G21 G90\nG0 X0 Y0\nG1 X5 F600\nM0\nG1 X10\nM2\n";

MotionEngine& Engine()
{
    return *gMotionEngine;
}

uint32_t JogDir()
{
    return Engine().GetJogDir(nullptr);
}

bool Idle()
{
    return Engine().GetEngineState() == MotionEngine::StateIdle;
}

double Y()
{
    if (MachineState* m = gMachineState)
    {
        std::lock_guard<PiRecursiveMutex> guard(m->lock);
        return m->machinePosition.y;
    }
    return 0.0;
}

// The program held at its own stop (M0) with nothing of the operator's in it.
bool AtProgramStop()
{
    const PauseState p = Engine().GetPause();
    return Engine().IsHeld() && Engine().IsAtProgramStop() && p.code == PauseState::Code::None;
}

enum class Road
{
    StopKey,
    PauseKey,
    ToolbarStop,
    ToolbarPause,
    MenuStop,
    PipeStop,
    PipePause,
};

const char* RoadName(Road r)
{
    switch (r)
    {
        case Road::StopKey: return "the Stop key";
        case Road::PauseKey: return "the Pause key";
        case Road::ToolbarStop: return "the toolbar's Stop";
        case Road::ToolbarPause: return "the toolbar's Pause";
        case Road::MenuStop: return "Machine/Stop in the menu";
        case Road::PipeStop: return "the pipe's stop";
        case Road::PipePause: return "the pipe's pause";
    }
    return "";
}
} // namespace

class JogStopRoads : public RoadsEnv
{
protected:
    void SetUp() override
    {
        RoadsEnv::SetUp();
        gSettings.displayJogPanel = 0;
        gSettings.speedTraverse = 600;   // 10 per second
        gSettings.jogSpeed = 5;
        gSettings.jogTimeout = 30000;
    }

    void TearDown() override
    {
#ifdef BREV_XDOTOOL
        Xdo({"keyup", "Right", "Up", "F12", "BackSpace", "ctrl"});
#endif
        MainWindowTest::SetKeyRepeat(true);
        RoadsEnv::TearDown();
    }

    // The command enabled in the table, as its button and menu entry show it.
    static ::testing::AssertionResult Enabled(int id)
    {
        if (WaitFor([&] { return gCommand->GetItem(id)->enabled.load(); }, 10))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "command " << id << " not enabled: busy " << IsMachineBusy()
                                             << ", engine state " << Engine().GetEngineState() << ", control "
                                             << Engine().GetCtrl();
    }

    static void BindStopKey()
    {
        std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
        keys.push_back({"Machine/Stop", KeyValueOf(kStopKey), {}, 0});
        gCommand->ApplyKeys(keys);
        ASSERT_EQ(gCommand->FindIdByKey(KeyValueOf(kStopKey)), kStop);
    }

    // Ctrl held, then the arrow: the keyboard jog runs and the machine moves
    // along it.
    void HoldJog(const char* arrow, uint32_t dir, const std::function<double()>& along)
    {
        ASSERT_NO_FATAL_FAILURE(Focus());
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"keydown", "ctrl"}));
        ASSERT_TRUE(WaitFor([] { return GetHeldModifierKeys() == 2; }, 10));
        const double from = along();
        ASSERT_TRUE(Xdo({"keydown", arrow}));
        ASSERT_TRUE(WaitFor([&] { return JogDir() == dir && along() > from + 0.3; }, 10))
            << "the held key did not jog: " << JogDir() << " " << along();
#endif
    }

    // The arrow let go (Ctrl stays down), once the server shows it up.
    void LetGo(const char* arrow, int keyCode)
    {
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"keyup", arrow}));
        ASSERT_TRUE(WaitFor([&] { return !KeyState::IsKeyDown(keyCode); }, 10));
#endif
        GuiTest::Settle();
    }

    void ClickToolbar(int id)
    {
        juce::ToolbarButton* b = Button(id);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(Enabled(id));
        ASSERT_TRUE(WaitFor([&] { return b->isEnabled(); }, 10));
        ASSERT_TRUE(PointerClick(*b));
    }

    // The Stop or the Pause by the road, with the jog key still held.
    void Take(Road road)
    {
        switch (road)
        {
            case Road::StopKey:
#ifdef BREV_XDOTOOL
                ASSERT_TRUE(Xdo({"key", "F12"}));
#endif
                break;
            case Road::PauseKey:
#ifdef BREV_XDOTOOL
                ASSERT_TRUE(Xdo({"key", "BackSpace"}));
#endif
                break;
            case Road::ToolbarStop: ASSERT_NO_FATAL_FAILURE(ClickToolbar(kStop)); break;
            case Road::ToolbarPause: ASSERT_NO_FATAL_FAILURE(ClickToolbar(kPause)); break;
            case Road::MenuStop:
            {
                ASSERT_TRUE(Enabled(kStop));
                const Shown menu = OpenMenu("Machine");
                ASSERT_NE(menu, nullptr);
                const Shown entry = Entry(menu, kStop);
                ASSERT_NE(entry, nullptr);
                ASSERT_TRUE(PointerClick(*entry));
                break;
            }
            case Road::PipeStop: gCommand->ProcessCommandLine("stop", false); break;
            case Road::PipePause: gCommand->ProcessCommandLine("pause", false); break;
        }
    }

    // The jog has come to rest and stays so while its key is held past the
    // server's auto-repeat delay (660 ms).
    void ExpectStaysAtRest(Road road, const std::function<bool()>& atRest, const std::function<double()>& along)
    {
        ASSERT_TRUE(WaitFor(atRest, 20)) << RoadName(road) << " did not end the held jog: jog " << JogDir()
                                         << ", engine state " << Engine().GetEngineState() << ", control "
                                         << Engine().GetCtrl();
        const double at = along();
        const juce::uint32 end = juce::Time::getMillisecondCounter() + 1500;
        bool moved = false;
        WaitFor(
            [&] {
                moved = moved || JogDir() != 0 || std::fabs(along() - at) > 1e-6;
                return juce::Time::getMillisecondCounter() > end;
            },
            5);
        EXPECT_FALSE(moved) << "the held key jogged again after " << RoadName(road) << ": moved "
                            << along() - at << ", jog " << JogDir();
        EXPECT_TRUE(atRest()) << RoadName(road);
    }
};

// At rest without a program: each road ends the jog of the held key, which
// does not start again until the key is pressed anew.
TEST_F(JogStopRoads, AHeldJogKeyComesToRestOnEveryRoadAndNeedsANewPress)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(BindStopKey());
    const auto x = [] { return Machine().x; };
    for (Road road : {Road::StopKey, Road::PauseKey, Road::ToolbarStop, Road::ToolbarPause, Road::MenuStop,
                      Road::PipeStop, Road::PipePause})
    {
        SCOPED_TRACE(RoadName(road));
        // An open menu takes the held arrow's repeats as its own keys (they
        // move through the menus): there the key is held without repeats.
        ASSERT_TRUE(MainWindowTest::SetKeyRepeat(road != Road::MenuStop));
        ASSERT_NO_FATAL_FAILURE(HoldJog("Right", kXPos, x));
        ASSERT_NO_FATAL_FAILURE(Take(road));
        ASSERT_NO_FATAL_FAILURE(
            ExpectStaysAtRest(road, [] { return Idle() && JogDir() == 0 && Engine().GetCtrl() == 0; }, x));
        // Pressed anew (Ctrl still down): it jogs again, and its release ends it.
        ASSERT_NO_FATAL_FAILURE(LetGo("Right", juce::KeyPress::rightKey));
        ASSERT_NO_FATAL_FAILURE(HoldJog("Right", kXPos, x));
        ASSERT_NO_FATAL_FAILURE(LetGo("Right", juce::KeyPress::rightKey));
        ASSERT_TRUE(WaitFor([] { return Idle() && JogDir() == 0; }, 20));
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"keyup", "ctrl"}));
#endif
        ASSERT_TRUE(WaitFor([] { return GetHeldModifierKeys() == 0; }, 10));
    }
}

// At a program's stop (M0) a held jog key jogs as the operator's; the Stop
// on its road ends the jog and the job, and Start then runs the program from
// its first line (back to X0 Y0, then to its stop at X5).
TEST_F(JogStopRoads, TheStopEndsAHeldJogAndTheJobAtAProgramsStop)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(BindStopKey());
    gCommand->LoadProgramText(kProgramWithStop);
    ASSERT_TRUE(WaitFor([] { return gGCodeLoader->GetEndState() == 1 && !gGCodeLoader->IsRunning(); }, 20));
    for (Road road : {Road::StopKey, Road::ToolbarStop, Road::PipeStop})
    {
        SCOPED_TRACE(RoadName(road));
        ASSERT_NO_FATAL_FAILURE(ClickToolbar(kStart));
        ASSERT_TRUE(WaitFor([] { return AtProgramStop() && std::fabs(Machine().x - 5.0) < 1e-6; }, 20))
            << "the program did not stop at X5: X " << Machine().x;
        EXPECT_NEAR(Y(), 0.0, 1e-6) << "the program did not start from its first line";
        ASSERT_NO_FATAL_FAILURE(HoldJog("Up", kYPos, Y));
        ASSERT_NO_FATAL_FAILURE(Take(road));
        ASSERT_NO_FATAL_FAILURE(ExpectStaysAtRest(road, [] { return Idle() && JogDir() == 0; }, Y));
        EXPECT_NEAR(Machine().x, 5.0, 1e-6) << "the program went on";
        ASSERT_NO_FATAL_FAILURE(LetGo("Up", juce::KeyPress::upKey));
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"keyup", "ctrl"}));
#endif
        ASSERT_TRUE(WaitFor([] { return GetHeldModifierKeys() == 0 && Engine().GetCtrl() == 0; }, 10));
    }
}

// At a program's stop the Pause in a held jog ends the jog, and the program
// stands at its stop again while the key stays held; the next Pause resumes
// the program, which runs to its end.
TEST_F(JogStopRoads, ThePauseEndsAHeldJogAtAProgramsStop)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    gCommand->LoadProgramText(kProgramWithStop);
    ASSERT_TRUE(WaitFor([] { return gGCodeLoader->GetEndState() == 1 && !gGCodeLoader->IsRunning(); }, 20));
    for (Road road : {Road::PauseKey, Road::ToolbarPause, Road::PipePause})
    {
        SCOPED_TRACE(RoadName(road));
        ASSERT_NO_FATAL_FAILURE(ClickToolbar(kStart));
        ASSERT_TRUE(WaitFor([] { return AtProgramStop() && std::fabs(Machine().x - 5.0) < 1e-6; }, 20))
            << "the program did not stop at X5: X " << Machine().x;
        ASSERT_NO_FATAL_FAILURE(HoldJog("Up", kYPos, Y));
        ASSERT_NO_FATAL_FAILURE(Take(road));
        ASSERT_NO_FATAL_FAILURE(ExpectStaysAtRest(road, [] { return AtProgramStop() && JogDir() == 0; }, Y));
        EXPECT_NEAR(Machine().x, 5.0, 1e-6) << "the program went on";
        ASSERT_NO_FATAL_FAILURE(LetGo("Up", juce::KeyPress::upKey));
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"keyup", "ctrl"}));
#endif
        ASSERT_TRUE(WaitFor([] { return GetHeldModifierKeys() == 0; }, 10));
        // The program's own resume, then its end at X10 (Y back to 0).
        ASSERT_NO_FATAL_FAILURE(PressKey("BackSpace"));
        ASSERT_TRUE(WaitFor([] { return Idle() && std::fabs(Machine().x - 10.0) < 1e-6; }, 20))
            << "the program did not run to its end: X " << Machine().x << ", control " << Engine().GetCtrl();
        ASSERT_TRUE(WaitFor([] { return Engine().GetCtrl() == 0; }, 10));
    }
}

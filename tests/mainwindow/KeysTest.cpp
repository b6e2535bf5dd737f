// The main window's keys on the simulator: keyboard jogs through real key
// events of the X server (the jog reads the server's key state, which a
// peer's key press never changes), and shortcut keys through the peer.

#include "MainWindowTestSupport.h"
#include "XGrab.h"

#include "app/Command.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "motion/MotionEngine.h"
#include "preview/GCodeLoader.h"
#include "ui/toolkit/KeyState.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/XEventsReadAhead.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_MDI.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_Keys.h"
#include "ui/toolkit/MyDocumentWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <typeinfo>

using namespace MainWindowTest;

namespace
{
// The built-in keys: X- Ctrl+Left, X+ Ctrl+Right, Y+ Ctrl+Up; their step
// jogs with Shift as well.
constexpr int kLinesNextId = 188; // the End key

// A program panel that counts the requests to focus its input line.
struct FocusCounter : Comp_GCode
{
    void FocusMDI() override { ++focused; }
    int focused = 0;
};

#ifdef BREV_XDOTOOL
// Runs xdotool with the arguments while the message loop goes on; true when
// it ended well.
::testing::AssertionResult Xdo(const juce::StringArray& arguments)
{
    std::vector<std::string> command{BREV_XDOTOOL};
    for (const juce::String& a : arguments)
        command.push_back(a.toStdString());
    return GuiTest::RunTool(command);
}

juce::String WindowId(juce::Component& window)
{
    return juce::String(static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(
        window.getPeer()->getNativeHandle())));
}
#endif
} // namespace

namespace MainWindowTest
{
// Turns the X server's auto-repeat of held keys on or off (KeyRepeat.cpp);
// false when the server cannot be reached.
bool SetKeyRepeat(bool on);
// Read what the server sent on the window's connection into Xlib's queue
// (ReadAhead.cpp): with a call that waits for a reply, or with a look for
// events of a kind that never comes, which sends no request.
void ReadAheadWithReply(juce::Component& window);
void ReadAheadWithoutRequest(juce::Component& window);
} // namespace MainWindowTest

#ifdef BREV_XDOTOOL
namespace
{
// The two ways of reading events ahead of the message loop.
struct ReadAheadWay
{
    const char* how;
    void (*readAhead)(juce::Component&);
};
const ReadAheadWay kReadAheadWays[] = {
    {"a reply wait", &MainWindowTest::ReadAheadWithReply},
    {"a look without a request", &MainWindowTest::ReadAheadWithoutRequest},
};
} // namespace
#endif

class Keys : public WindowEnv
{
protected:
    void SetUp() override
    {
        WindowEnv::SetUp();
#ifndef BREV_XDOTOOL
        GTEST_SKIP() << "xdotool is not installed";
#endif
        gSettings.speedTraverse = 600; // 10 per second
        gSettings.jogSpeed = 5;
        gSettings.jogStep = 1;
        gSettings.jogTimeout = 30000;
    }

    void TearDown() override
    {
#ifdef BREV_XDOTOOL
        // No key stays down for the next test (the arrows first: an arrow
        // left with fewer modifiers can be another jog key).
        Xdo({"keyup", "Left", "Right", "Up", "Down", "shift", "ctrl", "alt"});
#endif
        MainWindowTest::SetKeyRepeat(true);
        other.reset();
        WindowEnv::TearDown();
    }

    // Where keys went when a typed text fell short: the component with the
    // focus, modal components, commands run, the jog, the log.
    std::string KeyRouteReport()
    {
        std::string out;
        juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
        out += "focused: ";
        out += focused == nullptr ? "none" : (typeid(*focused).name() + std::string(" \"") +
                                              focused->getName().toStdString() + "\"");
        out += "\nmodal components: " + std::to_string(juce::Component::getNumCurrentlyModalComponents());
        out += "\ncommands run:";
        for (int id : Executed())
            out += " " + std::to_string(id);
        out += "\njog direction: " + std::to_string(JogDir());
        out += "\nmodifiers now: " + std::to_string(juce::ModifierKeys::currentModifiers.getRawFlags());
        out += "\nheld at the server: modifiers " + std::to_string(GetHeldModifierKeys());
        for (int code : {juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::downKey})
            out += KeyState::IsKeyDown(code) ? " arrow " + std::to_string(code) : std::string();
        out += "\nengine state: " + std::to_string(gMotionEngine->GetEngineState());
        out += "\nposition: x " + std::to_string(MachinePosition().x) + " y " + std::to_string(MachinePosition().y);
#ifdef BREV_XDOTOOL
        out += "\nserver focus: " + TestSupport::RunProgram({BREV_XDOTOOL, "getwindowfocus", "-f"}).output;
        if (MainWindow* top = window.get(); top != nullptr && top->getPeer() != nullptr)
            out += " (window " + WindowId(*top).toStdString() +
                   ", peer focused " + std::to_string(top->getPeer()->isFocused()) + ")";
#endif
        out += "\nkey events seen: " + std::to_string(seen.presses) + " presses (last " + std::to_string(seen.last) +
               "), " + std::to_string(seen.downs) + " downs, " + std::to_string(seen.ups) + " ups";
        for (const std::string& line : MainForm::GetLogLines())
            out += "\nlog: " + line;
        return out;
    }

    // Where the server's focus is and whether the window is mapped, when
    // giving it the focus failed.
    std::string FocusReport(juce::Component& window)
    {
        std::string out;
#ifdef BREV_XDOTOOL
        auto run = [](const std::vector<std::string>& command) { return TestSupport::RunProgram(command).output; };
        out += "server focus: " + run({BREV_XDOTOOL, "getwindowfocus", "-f"});
        out += "window: " + run({"xwininfo", "-id", WindowId(window).toStdString()});
        out += "peer focused: " + std::to_string(window.getPeer() != nullptr && window.getPeer()->isFocused());
        out += " showing: " + std::to_string(window.isShowing()) + "\n";
        out += KeyRouteReport();
#else
        (void) window;
#endif
        return out;
    }

    // The window on the simulator with the keyboard focus.
    MainWindow& OpenFocused()
    {
        MainWindow& w = OpenWindow();
        // Called before the window's own listener (the last added is asked
        // first), it only counts.
        w.addKeyListener(&seen);
        EXPECT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().IsAllSet() && IsControllerConnected(); }));
        Focus(w);
        return w;
    }

    // The key events the window was given, for the report.
    struct KeysSeen : juce::KeyListener
    {
        bool keyPressed(const juce::KeyPress& key, juce::Component*) override
        {
            ++presses;
            last = key.getKeyCode();
            return false;
        }
        bool keyStateChanged(bool down, juce::Component*) override
        {
            ++(down ? downs : ups);
            return false;
        }
        int presses = 0, downs = 0, ups = 0, last = 0;
    } seen;

    void Focus(juce::Component& window)
    {
#ifdef BREV_XDOTOOL
        // Asked again every two seconds until the server shows it: xdotool's
        // own wait (--sync) compares samples of the focus and could time out
        // with the focus already given.
        bool focused = false;
        for (int attempt = 0; attempt < 5 && !focused; ++attempt)
        {
            ASSERT_TRUE(Xdo({"windowfocus", WindowId(window)})) << FocusReport(window);
            focused = GuiTest::WaitFor([&] { return window.getPeer()->isFocused(); }, 2);
        }
        ASSERT_TRUE(focused) << FocusReport(window);
#else
        ASSERT_TRUE(GuiTest::WaitFor([&] { return window.getPeer()->isFocused(); }, 10));
#endif
        // JUCE routes the key events of all its windows to the component it
        // last saw focused, and it drops a focus event that it reads after
        // the focus moved on (a window shown takes JUCE's focus at once and
        // the server's later): then the window takes it as a click on an
        // empty area of it would.
        GuiTest::RunLoop(100);
        if (!window.hasKeyboardFocus(true))
            window.grabKeyboardFocus();
        ASSERT_TRUE(GuiTest::WaitFor([&] { return window.hasKeyboardFocus(true); }, 10));
        GuiTest::Settle();
    }

    void Down(const juce::String& keys)
    {
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"keydown", keys}));
#endif
        GuiTest::Settle();
    }
    void Up(const juce::String& keys)
    {
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"keyup", keys}));
#endif
        GuiTest::Settle();
    }

    // A chord as a person presses it, which is not how xdotool sends one:
    // xdotool sends the keys of a chord as separate events, and the jog reads
    // the keys held at every key event (an auto-repeat of a held arrow is
    // one too), so that it can act on a half-pressed chord. The modifiers
    // ("shift+ctrl", their held bits mods) go down first, and the key once
    // the server shows them held.
    void Press(const juce::String& modifiers, int mods, const juce::String& key)
    {
        Down(modifiers);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return GetHeldModifierKeys() == mods; }, 10)) << GetHeldModifierKeys();
        Down(key);
    }
    // The other way round: the key first, and the modifiers once the server
    // shows the key released.
    void Release(const juce::String& key, int keyCode, const juce::String& modifiers)
    {
        Up(key);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return !KeyState::IsKeyDown(keyCode); }, 10));
        Up(modifiers);
    }

    uint32_t JogDir() { return gMotionEngine->GetJogDir(nullptr); }
    bool Idle() { return gMotionEngine->GetEngineState() == MotionEngine::StateIdle; }
    bool Stopped() { return JogDir() == 0 && Idle(); }

    // Runs the loop for a while (a check that something does not happen).
    static void Pass(int ms) { GuiTest::RunLoop(ms); }

    std::unique_ptr<juce::DocumentWindow> other;
};

TEST_F(Keys, HeldStepKeyMakesOneStepAndTheNextNeedsANewPress)
{
    OpenFocused();
    const double x0 = MachinePosition().x;
    Press("shift+ctrl", 3, "Right");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return std::abs(MachinePosition().x - (x0 + 1.0)) < 1e-9 && Idle(); }))
        << MachinePosition().x - x0;
    // Held past the server's auto-repeat delay (660 ms): the repeats, each a
    // release and a press, must not count as new presses.
    Pass(1500);
    EXPECT_NEAR(x0 + 1.0, MachinePosition().x, 1e-9);
    // The window has seen the release once the step is cleared.
    Up("Right");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !gMotionEngine->IsJogStepActive(); }));
    Down("Right");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return std::abs(MachinePosition().x - (x0 + 2.0)) < 1e-9 && Idle(); }))
        << MachinePosition().x - x0;
    Release("Right", juce::KeyPress::rightKey, "shift+ctrl");
    Pass(100);
    EXPECT_NEAR(x0 + 2.0, MachinePosition().x, 1e-9);
    EXPECT_EQ(0u, JogDir());
    // No key ran a command.
    EXPECT_TRUE(Executed().empty());
}

TEST_F(Keys, HeldKeysCombineAndReleasingOneKeepsTheOther)
{
    OpenFocused();
    const Position9 start = MachinePosition();
    Press("ctrl", 2, "Right");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().x > start.x + 0.2; }))
        << KeyRouteReport();
    EXPECT_EQ(0x2u, JogDir());
    // X+ and Y+ together: the diagonal.
    Down("Up");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().y > start.y + 0.2; }))
        << KeyRouteReport();
    EXPECT_EQ(0xAu, JogDir());
    // Only Y+ remains.
    Up("Right");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0x8u; }))
        << KeyRouteReport();
    const double x = MachinePosition().x;
    const double y = MachinePosition().y;
    ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().y > y + 0.2; }))
        << KeyRouteReport();
    // X has stopped (after its deceleration, less than a unit at this speed).
    EXPECT_LT(MachinePosition().x - x, 1.0);
    Release("Up", juce::KeyPress::upKey, "ctrl");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }));
    const Position9 end = MachinePosition();
    Pass(300);
    EXPECT_EQ(end.x, MachinePosition().x);
    EXPECT_EQ(end.y, MachinePosition().y);
    EXPECT_TRUE(Executed().empty());
}

TEST_F(Keys, StepKeyDuringAContinuousJogStopsItInsteadOfStepping)
{
    // Each auto-repeat of the held keys would be a fresh key event, which
    // once the machine stands starts a step (the window keeps no state).
    // The keys are then let go in every order: none of them leaves a step
    // chord that steps once the others are up.
    ASSERT_TRUE(MainWindowTest::SetKeyRepeat(false));
    OpenFocused();
    for (const char* first : {"ctrl", "Right", "Down", "shift"})
    {
        SCOPED_TRACE(std::string("let go ") + first + " first");
        Press("ctrl", 2, "Right");
        ASSERT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0x2u; }))
            << KeyRouteReport();
        const double y = MachinePosition().y;
        // Shift+Ctrl+Down is Y- Step (and the held Right with them X+ Step).
        Press("shift", 3, "Down");
        ASSERT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }));
        EXPECT_FALSE(gMotionEngine->IsJogStepActive()) << "a step started";
        const double x = MachinePosition().x;
        Pass(300);
        EXPECT_EQ(x, MachinePosition().x);
        EXPECT_EQ(y, MachinePosition().y);
        EXPECT_EQ(0u, JogDir());
        Up(first);
        Pass(300);
        EXPECT_EQ(x, MachinePosition().x);
        EXPECT_EQ(y, MachinePosition().y);
        EXPECT_FALSE(gMotionEngine->IsJogStepActive()) << "a step started";
        Up("Down+Right+shift+ctrl");
        ASSERT_TRUE(GuiTest::WaitFor([&] {
            return GetHeldModifierKeys() == 0 && !KeyState::IsKeyDown(juce::KeyPress::downKey) &&
                   !KeyState::IsKeyDown(juce::KeyPress::rightKey);
        }, 10));
        Pass(100);
        EXPECT_EQ(x, MachinePosition().x);
        EXPECT_EQ(y, MachinePosition().y);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }));
    }
    // A step chord pressed afresh steps.
    const double y = MachinePosition().y;
    Press("shift+ctrl", 3, "Down");
    EXPECT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().y < y - 0.05; }, 10)) << KeyRouteReport();
    Release("Down", juce::KeyPress::downKey, "shift+ctrl");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }));
}

TEST_F(Keys, ExtraModifierKeepsAJogKeyFromJogging)
{
    OpenFocused();
    const double x = MachinePosition().x;
    Press("ctrl+alt", 6, "Left");
    Pass(500);
    EXPECT_EQ(0u, JogDir());
    EXPECT_EQ(x, MachinePosition().x);
    Release("Left", juce::KeyPress::leftKey, "ctrl+alt");
}

TEST_F(Keys, LosingTheFocusStopsTheJogThoughNoReleaseArrives)
{
    MainWindow& w = OpenFocused();
    other = std::make_unique<juce::DocumentWindow>("Other", juce::Colours::black, 0, true);
    other->setBounds(10, 10, 300, 200);
    other->setVisible(true);
    // The new window takes the focus once it is mapped; let it, so that it
    // cannot take it back from the main window later.
    Focus(*other);
    Focus(w);
    Press("ctrl", 2, "Right");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0x2u; }))
        << KeyRouteReport();
    Focus(*other);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }));
    // The key is still down, but the window no longer sees the keyboard.
    Pass(300);
    EXPECT_EQ(0u, JogDir());
    Release("Right", juce::KeyPress::rightKey, "ctrl");
}

TEST_F(Keys, ShortcutKeysRunTheirCommandsButNotDuringAJogAndJogKeysNever)
{
    MainWindow& w = OpenFocused();
    juce::ComponentPeer& peer = *w.getPeer();
    GuiTest::Key(peer, juce::KeyPress(juce::KeyPress::endKey));
    ASSERT_EQ(std::vector<int>{kLinesNextId}, Executed());
    // Tab is a shortcut (Bookmarks/Toggle), never a move of the focus.
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    Executed().clear();
    GuiTest::Key(peer, juce::KeyPress(juce::KeyPress::tabKey));
    EXPECT_EQ(std::vector<int>{206}, Executed());
    EXPECT_EQ(focused, juce::Component::getCurrentlyFocusedComponent());
    Executed().clear();

    // The jog keys act only through the key state.
    Executed().clear();
    GuiTest::Key(peer, juce::KeyPress(juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_TRUE(Executed().empty());
    EXPECT_EQ(0u, JogDir());

    // Nor do the two-axis step jogs, which belong to the keyboard jog too.
    gCommand->GetItem(1188)->keyValue = juce::KeyPress::F12Key;
    gCommand->RebuildKeyList();
    GuiTest::Key(peer, juce::KeyPress(juce::KeyPress::F12Key));
    EXPECT_TRUE(Executed().empty());

    // A letter that is no shortcut runs nothing and focuses the input line.
    FocusCounter counter;
    Comp_GCode* panel = gCompGCode;
    gCompGCode = &counter;
    // The window deletes the real panel when it closes, also after a failure.
    struct Restore
    {
        Comp_GCode* panel;
        ~Restore() { gCompGCode = panel; }
    } restore{panel};
    GuiTest::Key(peer, juce::KeyPress('q', juce::ModifierKeys(), 'q'));
    EXPECT_TRUE(Executed().empty());
    EXPECT_EQ(1, counter.focused);
    EXPECT_EQ(juce::String("q"), counter.GetMDI()->GetLineText());

    // During a jog no key runs a command.
    Press("ctrl", 2, "Right");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0x2u; }))
        << KeyRouteReport();
    GuiTest::Key(peer, juce::KeyPress(juce::KeyPress::endKey));
    GuiTest::Key(peer, juce::KeyPress('q', juce::ModifierKeys(), 'q'));
    EXPECT_TRUE(Executed().empty());
    EXPECT_EQ(1, counter.focused);
    EXPECT_EQ(juce::String("q"), counter.GetMDI()->GetLineText());
    gCompGCode = panel;
    Release("Right", juce::KeyPress::rightKey, "ctrl");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }));
    GuiTest::Key(peer, juce::KeyPress(juce::KeyPress::endKey));
    EXPECT_EQ(std::vector<int>{kLinesNextId}, Executed());
}

// The stop keys are the exception to "no command during a jog": Escape (the
// emergency stop) ends a keyboard jog at once and runs its command.
TEST_F(Keys, EmergencyStopKeyActsDuringAJog)
{
    // Held keys repeat no key events: only Escape's own press and release
    // come while the jog keys stay down.
    ASSERT_TRUE(MainWindowTest::SetKeyRepeat(false));
    OpenFocused();
    Press("ctrl", 2, "Right");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0x2u; }))
        << KeyRouteReport();
    Down("Escape");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !Executed().empty(); }, 10)) << KeyRouteReport();
    EXPECT_EQ(std::vector<int>{227}, Executed());
    // The jog has ended though its keys are still held, and Escape's release
    // does not start it again.
    EXPECT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }, 10)) << KeyRouteReport();
    Up("Escape");
    const double x = MachinePosition().x;
    Pass(500);
    EXPECT_EQ(0u, JogDir());
    EXPECT_EQ(x, MachinePosition().x);
    Release("Right", juce::KeyPress::rightKey, "ctrl");
}

// Any call on the window's server connection that waits for a reply (from
// the message thread or from the 3D view's drawing thread) makes Xlib read
// every event already waiting on the connection into its queue, and so does
// a look for events of one kind, which sends nothing; the connection no
// longer looks readable to the message loop. A key event read ahead either
// way, with nothing coming after it (a held key without auto-repeat), must
// still reach the window: the jog starts and stops.
TEST_F(Keys, KeyEventsReadAheadOfTheMessageLoopStillArrive)
{
    ASSERT_TRUE(MainWindowTest::SetKeyRepeat(false));
    MainWindow& w = OpenFocused();
#ifdef BREV_XDOTOOL
    for (const ReadAheadWay& way : kReadAheadWays)
    {
        SCOPED_TRACE(way.how);
        Down("ctrl");
        ASSERT_TRUE(GuiTest::WaitFor([&] { return GetHeldModifierKeys() == 2; }, 10)) << GetHeldModifierKeys();
        GuiTest::Settle();
        // The key changes while the message loop does not run, then its
        // event is read ahead.
        auto changeUnseen = [&](const char* action, bool down) {
            const TestSupport::ProgramRun run = TestSupport::RunProgram({BREV_XDOTOOL, action, "Right"});
            ASSERT_EQ(0, run.exitCode) << run.output;
            for (int i = 0; i < 1000 && KeyState::IsKeyDown(juce::KeyPress::rightKey) != down; ++i)
                juce::Thread::sleep(10);
            ASSERT_EQ(down, KeyState::IsKeyDown(juce::KeyPress::rightKey));
            // The server has sent the event to the window's connection by now.
            juce::Thread::sleep(200);
            way.readAhead(w);
        };
        changeUnseen("keydown", true);
        EXPECT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0x2u; }, 5)) << KeyRouteReport();
        changeUnseen("keyup", false);
        EXPECT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }, 5)) << KeyRouteReport();
        Up("ctrl");
        ASSERT_TRUE(GuiTest::WaitFor([&] { return GetHeldModifierKeys() == 0; }, 10)) << GetHeldModifierKeys();
    }
#else
    (void) w;
#endif
}

// The same in a window where nothing else runs that could read the
// connection again (no timer of a top-level window, no text box): what the
// read-ahead does alone.
TEST_F(Keys, EventsReadAheadReachAWindowWithNothingElseRunning)
{
    ASSERT_TRUE(MainWindowTest::SetKeyRepeat(false));
    juce::Component bare;
    bare.setWantsKeyboardFocus(true);
    bare.setBounds(10, 10, 300, 200);
    bare.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    bare.setVisible(true);
    const XEventsReadAhead readAhead(bare);
    Focus(bare);
#ifdef BREV_XDOTOOL
    auto held = [] { return juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::rightKey); };
    for (const ReadAheadWay& way : kReadAheadWays)
    {
        SCOPED_TRACE(way.how);
        for (const bool down : {true, false})
        {
            const TestSupport::ProgramRun run =
                TestSupport::RunProgram({BREV_XDOTOOL, down ? "keydown" : "keyup", "Right"});
            ASSERT_EQ(0, run.exitCode) << run.output;
            for (int i = 0; i < 1000 && KeyState::IsKeyDown(juce::KeyPress::rightKey) != down; ++i)
                juce::Thread::sleep(10);
            juce::Thread::sleep(200);
            way.readAhead(bare);
            EXPECT_TRUE(GuiTest::WaitFor([&] { return held() == down; }, 5)) << (down ? "press" : "release");
        }
    }
#endif
}

// Text typed on the keyboard while the window has the focus lands in the
// input line as typed, shifted characters and all; it runs nothing and
// moves nothing. Keys that are shortcuts run their command instead.
TEST_F(Keys, TypedTextReachesTheInputLine)
{
    OpenFocused();
    Comp_MDI& mdi = *gCompGCode->GetMDI();
    mdi.SetLineText("");
    const Position9 start = MachinePosition();
#ifdef BREV_XDOTOOL
    ASSERT_TRUE(Xdo({"type", "--delay", "30", "G1 x-2.5 F100"}));
#endif
    ASSERT_TRUE(GuiTest::WaitFor([&] { return mdi.GetLineText() == "G1 x-2.5 F100"; }, 10))
        << mdi.GetLineText() << "\n" << KeyRouteReport();
    EXPECT_TRUE(Executed().empty());

    // Appended to what the line holds; Tab (a shortcut) types nothing.
    mdi.SetLineText("M3 ");
#ifdef BREV_XDOTOOL
    ASSERT_TRUE(Xdo({"type", "--delay", "30", "S1"}));
    ASSERT_TRUE(Xdo({"key", "Tab"}));
#endif
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !Executed().empty(); }, 10));
    EXPECT_EQ(juce::String("M3 S1"), mdi.GetLineText());
    EXPECT_EQ(std::vector<int>{206}, Executed());
    EXPECT_EQ(0u, JogDir());
    EXPECT_EQ(start.x, MachinePosition().x);
}

namespace
{
// The input line's text with every character outside printable ASCII shown
// by its code, so that a failure shows what the eye would miss.
std::string Visible(const juce::String& text)
{
    std::string out;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c >= 32 && c < 127)
            out += static_cast<char>(c);
        else
            out += "<" + std::to_string(static_cast<int>(c)) + ">";
    }
    return out;
}
} // namespace

// X gives Ctrl+8 and the Delete key the character DEL (127), which is no
// character to type. Ctrl+8 bound to a command runs the command, from the
// window and from the input line; Delete, bound to nothing, types nothing;
// the line typed afterwards runs. Ctrl+8 is bound as the menus name it, and
// as the settings page took it before (its code the DEL character).
TEST_F(Keys, CtrlEightRunsItsCommandAndDeleteTypesNothing)
{
    constexpr int kSpindleIncreaseId = 250;
    const int64_t kCtrl = int64_t(2) << 32;
    std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
    keys.push_back({"Machine/Override/Spindle/Increase", kCtrl | '8', {}, 0});
    std::string text;
    for (const CommandKeyEntry& e : keys)
        text += Command::FormatKeyLine(e).toStdString();
    WriteFile(ProfileFolder() / "Keys.txt", text);
    OpenFocused();
    ASSERT_EQ(kCtrl | '8', gCommand->GetKeyCode(kSpindleIncreaseId));
    Comp_MDI& mdi = *gCompGCode->GetMDI();

    const struct
    {
        const char* bound;
        int64_t value;
    } bindings[] = {{"as named", kCtrl | '8'}, {"as the settings page took it", kCtrl | 127}};
    double x = 0.0;
    for (const auto& binding : bindings)
    {
        SCOPED_TRACE(binding.bound);
        gCommand->GetItem(kSpindleIncreaseId)->keyValue = binding.value;
        gCommand->RebuildKeyList();
        mdi.SetLineText("");
        Focus(*window);
        Executed().clear();
        // Twice each from the window, as the operator presses them; End (the
        // listing's next line) last: once it has run, the others arrived.
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"key", "--delay", "50", "ctrl+8", "ctrl+8", "Delete", "shift+Delete", "Delete", "End"}));
#endif
        EXPECT_TRUE(GuiTest::WaitFor([&] { return !Executed().empty() && Executed().back() == kLinesNextId; }, 10))
            << KeyRouteReport();
        EXPECT_EQ((std::vector<int>{kSpindleIncreaseId, kSpindleIncreaseId, kLinesNextId}), Executed())
            << KeyRouteReport();
        EXPECT_EQ("", Visible(mdi.GetLineText()));
        Executed().clear();

        // From the line being typed: the command runs, the line keeps its
        // text, and runs when finished.
        x += 5.0;
        const std::string line = "G0 X" + std::to_string(static_cast<int>(x));
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"type", "--delay", "30", line.substr(0, line.size() - 1)}));
        ASSERT_TRUE(GuiTest::WaitFor([&] { return mdi.hasKeyboardFocus(false); }, 10)) << KeyRouteReport();
        ASSERT_TRUE(Xdo({"key", "ctrl+8"}));
        ASSERT_TRUE(GuiTest::WaitFor([&] { return !Executed().empty(); }, 10))
            << Visible(mdi.GetLineText()) << "\n" << KeyRouteReport();
        ASSERT_TRUE(Xdo({"type", "--delay", "30", line.substr(line.size() - 1)}));
        ASSERT_TRUE(GuiTest::WaitFor([&] { return mdi.GetLineText() == juce::String(line); }, 10))
            << Visible(mdi.GetLineText()) << "\n" << KeyRouteReport();
        ASSERT_TRUE(Xdo({"key", "Return"}));
#endif
        EXPECT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().x == x && Idle(); }, 20))
            << "x " << MachinePosition().x << "; alerts " << AlertTexts() << "\n" << KeyRouteReport();
        EXPECT_EQ(std::vector<int>{kSpindleIncreaseId}, Executed());
        EXPECT_EQ(0, CountAlerts()) << AlertTexts();
        CloseAlerts();
    }
}

// A key bound in "Keys.txt" is its command's wherever the keyboard focus is,
// in the window or in the input line: the command runs (nothing runs when it
// has no handler), and the key types nothing. The character typed after it
// shows that the key has been dealt with before it.
TEST_F(Keys, BoundKeysRunTheirCommandsAndTypeNothingFromTheWindowOrTheInputLine)
{
    const int64_t kCtrl = int64_t(2) << 32;
    const struct
    {
        const char* key;    // as xdotool names it
        const char* path;   // the command bound to it
        int64_t value;
    } bound[] = {
        {"ctrl+1", "Machine/Override/Spindle/Increase", kCtrl | '1'},
        {"ctrl+period", "Machine/Override/Feed/Increase", kCtrl | '.'},
        {"q", "Machine/Override/Feed/Value", 'q'},   // a command without a handler
    };
    std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
    for (const auto& b : bound)
        keys.push_back({b.path, b.value, {}, 0});
    std::string text;
    for (const CommandKeyEntry& e : keys)
        text += Command::FormatKeyLine(e).toStdString();
    WriteFile(ProfileFolder() / "Keys.txt", text);
    MainWindow& w = OpenFocused();
    Comp_MDI& mdi = *gCompGCode->GetMDI();

    for (const auto& b : bound)
    {
        const int id = gCommand->FindIdByKey(b.value);
        ASSERT_NE(0, id) << b.path << " is not bound";
        for (const bool inLine : {false, true})
        {
            SCOPED_TRACE(std::string(b.key) + (inLine ? " in the input line" : " in the window"));
            mdi.SetLineText("");
            w.setWantsKeyboardFocus(true);
            w.grabKeyboardFocus();
            ASSERT_TRUE(GuiTest::WaitFor([&] { return w.hasKeyboardFocus(false); }, 10)) << KeyRouteReport();
            Executed().clear();
            // Typed at the window, the text goes to the line, which takes the focus.
            const std::string before = inLine ? "G0 X" : "";
#ifdef BREV_XDOTOOL
            if (inLine)
            {
                ASSERT_TRUE(Xdo({"type", "--delay", "30", before}));
            }
#endif
            ASSERT_TRUE(GuiTest::WaitFor(
                [&] { return mdi.GetLineText() == juce::String(before) && mdi.hasKeyboardFocus(false) == inLine; }, 10))
                << Visible(mdi.GetLineText()) << "\n" << KeyRouteReport();
#ifdef BREV_XDOTOOL
            ASSERT_TRUE(Xdo({"key", b.key}));
            ASSERT_TRUE(Xdo({"type", "5"}));
#endif
            EXPECT_TRUE(GuiTest::WaitFor([&] { return mdi.GetLineText().endsWithChar('5'); }, 10))
                << Visible(mdi.GetLineText()) << "\n" << KeyRouteReport();
            EXPECT_EQ(before + "5", Visible(mdi.GetLineText()));
            EXPECT_EQ(std::vector<int>{id}, Executed()) << KeyRouteReport();
        }
    }
    EXPECT_EQ(0, CountAlerts()) << AlertTexts();
}

// The input line never holds a control character: DEL from Ctrl+Alt+Delete
// and the control characters of a pasted text are left out (a tab becomes a
// blank). A line that holds one all the same (set whole, as the history
// pop-up sets an entry saved so) does not run: a message says why, the
// characters go, and the line runs when Return is pressed again.
TEST_F(Keys, TheInputLineHoldsNoControlCharacter)
{
    MainWindow& w = OpenFocused();
    Comp_MDI& mdi = *gCompGCode->GetMDI();
    mdi.SetLineText("");
#ifdef BREV_XDOTOOL
    ASSERT_TRUE(Xdo({"type", "--delay", "30", "G0 X"}));
#endif
    ASSERT_TRUE(GuiTest::WaitFor([&] { return mdi.GetLineText() == "G0 X" && mdi.hasKeyboardFocus(false); }, 10))
        << Visible(mdi.GetLineText()) << "\n" << KeyRouteReport();
#ifdef BREV_XDOTOOL
    ASSERT_TRUE(Xdo({"key", "ctrl+alt+Delete"}));
    ASSERT_TRUE(Xdo({"type", "3"}));
#endif
    EXPECT_TRUE(GuiTest::WaitFor([&] { return mdi.GetLineText().endsWithChar('3'); }, 10))
        << Visible(mdi.GetLineText()) << "\n" << KeyRouteReport();
    EXPECT_EQ("G0 X3", Visible(mdi.GetLineText()));

    // Pasted: DEL, a tab, SOH and NEL (a C1 control).
    juce::SystemClipboard::copyTextToClipboard(juce::String::fromUTF8(" Y\x7f" "1\t\x01Z0\xc2\x85"));
    mdi.SetLineText("G0 X3");
    mdi.grabKeyboardFocus();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return mdi.hasKeyboardFocus(false); }, 10)) << KeyRouteReport();
#ifdef BREV_XDOTOOL
    ASSERT_TRUE(Xdo({"key", "ctrl+v"}));
#endif
    EXPECT_TRUE(GuiTest::WaitFor([&] { return mdi.GetLineText().length() > 5; }, 10))
        << Visible(mdi.GetLineText()) << "\n" << KeyRouteReport();
    EXPECT_EQ("G0 X3 Y1 Z0", Visible(mdi.GetLineText()));

    // Set whole: refused with a message that says why, and taken out.
    const double x = MachinePosition().x;
    mdi.LinePicked(juce::String::fromUTF8("G0 X4\x7f"), 0);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return mdi.hasKeyboardFocus(false); }, 10)) << KeyRouteReport();
#ifdef BREV_XDOTOOL
    ASSERT_TRUE(Xdo({"key", "Return"}));
#endif
    EXPECT_TRUE(GuiTest::WaitFor([&] { return CountAlerts() > 0; }, 10)) << KeyRouteReport();
    EXPECT_EQ(1, CountAlerts("control characters")) << AlertTexts();
    EXPECT_EQ("G0 X4", Visible(mdi.GetLineText()));
    GuiTest::Settle();
    EXPECT_EQ(x, MachinePosition().x);
    // OK, as the operator answers it (anything else raises the emergency
    // stop); the alert had the server's focus.
#ifdef BREV_XDOTOOL
    ASSERT_TRUE(Xdo({"key", "Return"}));
#endif
    ASSERT_TRUE(GuiTest::WaitFor([&] { return CountAlerts() == 0; }, 10)) << AlertTexts();
    Focus(w);
    mdi.grabKeyboardFocus();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return mdi.hasKeyboardFocus(false); }, 10)) << KeyRouteReport();
#ifdef BREV_XDOTOOL
    ASSERT_TRUE(Xdo({"key", "Return"}));
#endif
    EXPECT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().x == 4.0 && Idle(); }, 20))
        << "x " << MachinePosition().x << "; alerts " << AlertTexts() << "\n" << KeyRouteReport();
    EXPECT_EQ(0, CountAlerts()) << AlertTexts();
}

#ifdef BREV_XDOTOOL
// Home and End in the input line move its caret to the start and the end of
// the line it stands in, and with Shift select to there. The window's Home
// and End are bound to commands: none runs.
TEST_F(Keys, HomeAndEndMoveTheCaretOfTheInputLine)
{
    OpenFocused();
    Comp_MDI& mdi = *gCompGCode->GetMDI();
    mdi.grabKeyboardFocus();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return mdi.hasKeyboardFocus(false); }, 10)) << KeyRouteReport();
    const struct
    {
        const char* text;
        int caretBefore;
        const char* key;   // as xdotool names it
        int caret;
        juce::Range<int> selected;
    } cases[] = {
        {"G0 X12", 3, "Home", 0, {0, 0}},
        {"G0 X12", 3, "End", 6, {6, 6}},
        {"G0 X12", 3, "shift+Home", 0, {0, 3}},
        {"G0 X12", 3, "shift+End", 6, {3, 6}},
        {"G0 X1\nG0 Y2", 9, "Home", 6, {6, 6}},
        {"G0 X1\nG0 Y2", 9, "shift+Home", 6, {6, 9}},
        {"G0 X1\nG0 Y2", 2, "End", 5, {5, 5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " at " + std::to_string(c.caretBefore) + " in \"" + Visible(c.text) + "\"");
        mdi.SetLineText(c.text);
        mdi.setCaretPosition(c.caretBefore);
        ASSERT_TRUE(Xdo({"key", c.key}));
        EXPECT_TRUE(GuiTest::WaitFor(
            [&] { return mdi.getCaretPosition() == c.caret && mdi.getHighlightedRegion() == c.selected; }, 5))
            << "caret " << mdi.getCaretPosition() << ", selected " << mdi.getHighlightedRegion().getStart() << " to "
            << mdi.getHighlightedRegion().getEnd() << "\n" << KeyRouteReport();
        EXPECT_EQ(juce::String(c.text), mdi.GetLineText());
    }
    // What is typed next goes in at the caret.
    mdi.SetLineText("G0 X12");
    ASSERT_TRUE(Xdo({"key", "Home"}));
    ASSERT_TRUE(Xdo({"type", "--delay", "30", "N5 "}));
    EXPECT_TRUE(GuiTest::WaitFor([&] { return mdi.GetLineText().length() == 9; }, 10))
        << Visible(mdi.GetLineText()) << "\n" << KeyRouteReport();
    EXPECT_EQ("N5 G0 X12", Visible(mdi.GetLineText()));
    EXPECT_TRUE(mdi.hasKeyboardFocus(false));
    EXPECT_TRUE(Executed().empty()) << KeyRouteReport();
    EXPECT_EQ(0u, JogDir());
}

// A jog key without Ctrl (bound in "Keys.txt") pressed in the input line
// jogs as in the window, for as long as it is held, and types nothing; a
// step key steps once. A jog bound to one of the line's own editing keys
// edits the line instead.
TEST_F(Keys, JogKeysWithoutCtrlJogFromTheInputLine)
{
    std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
    for (CommandKeyEntry& e : keys)
    {
        if (e.path == "Jog Axis X+")
            e.keyValue = 'j';
        else if (e.path == "Jog Axis X- Step")
            e.keyValue = 'k';
        else if (e.path == "Jog Axis Y-")
            e.keyValue = juce::KeyPress::leftKey;
    }
    std::string text;
    for (const CommandKeyEntry& e : keys)
        text += Command::FormatKeyLine(e).toStdString();
    WriteFile(ProfileFolder() / "Keys.txt", text);
    OpenFocused();
    ASSERT_EQ(1145, gCommand->FindIdByKey('j'));
    ASSERT_EQ(1170, gCommand->FindIdByKey('k'));
    ASSERT_EQ(1146, gCommand->FindIdByKey(juce::KeyPress::leftKey));
    Comp_MDI& mdi = *gCompGCode->GetMDI();
    mdi.SetLineText("");
    // Typed at the window: the line takes the focus.
    ASSERT_TRUE(Xdo({"type", "--delay", "30", "G0 X"}));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return mdi.GetLineText() == "G0 X" && mdi.hasKeyboardFocus(false); }, 10))
        << Visible(mdi.GetLineText()) << "\n" << KeyRouteReport();

    const Position9 start = MachinePosition();
    Down("j");
    EXPECT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0x2u && MachinePosition().x > start.x + 0.2; }, 10))
        << KeyRouteReport();
    // Held past the auto-repeat delay, it goes on.
    Pass(1000);
    EXPECT_EQ(0x2u, JogDir()) << KeyRouteReport();
    EXPECT_TRUE(mdi.hasKeyboardFocus(false));
    Up("j");
    EXPECT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }, 10)) << KeyRouteReport();

    const double x = MachinePosition().x;
    Down("k");
    EXPECT_TRUE(GuiTest::WaitFor([&] { return std::abs(MachinePosition().x - (x - 1.0)) < 1e-9 && Idle(); }, 10))
        << MachinePosition().x - x << "\n" << KeyRouteReport();
    // Held past the server's auto-repeat delay: no further step.
    Pass(1500);
    EXPECT_NEAR(x - 1.0, MachinePosition().x, 1e-9);
    Up("k");
    EXPECT_TRUE(GuiTest::WaitFor([&] { return !gMotionEngine->IsJogStepActive(); }, 10)) << KeyRouteReport();

    // Neither key typed anything: the next character follows "X".
    ASSERT_TRUE(Xdo({"type", "1"}));
    EXPECT_TRUE(GuiTest::WaitFor([&] { return mdi.GetLineText().endsWithChar('1'); }, 10))
        << Visible(mdi.GetLineText()) << "\n" << KeyRouteReport();
    EXPECT_EQ("G0 X1", Visible(mdi.GetLineText()));

    // Left is the line's: the caret moves, the machine does not.
    const Position9 rest = MachinePosition();
    ASSERT_TRUE(Xdo({"key", "Left"}));
    EXPECT_TRUE(GuiTest::WaitFor([&] { return mdi.getCaretPosition() == 4; }, 10)) << KeyRouteReport();
    Pass(300);
    EXPECT_EQ(0u, JogDir());
    EXPECT_EQ(rest.x, MachinePosition().x);
    EXPECT_EQ(rest.y, MachinePosition().y);
    EXPECT_TRUE(mdi.hasKeyboardFocus(false));
    EXPECT_TRUE(Executed().empty()) << KeyRouteReport();
}
#endif

#ifdef BREV_XDOTOOL
namespace
{
// The input history's pop-up on the desktop; null while none is open.
Comp_MDIHistory* HistoryPopup()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*>(desktop.getComponent(i)))
            if (auto* content = dynamic_cast<Comp_MDIHistory*>(box->getChildComponent(0)))
                return content;
    return nullptr;
}

// How far apart two positions lie in X, Y and Z.
double Apart(const Position9& a, const Position9& b)
{
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z);
}
} // namespace

// A jog chord let go with a modifier first, its key held on past the
// server's auto-repeat delay: the jog ends, and the key's repeats, now with
// fewer modifiers, run no command bound to what is left of the chord (Up
// alone opens the input history, whose pop-up would take the keyboard; Down
// alone is bound to the listing's next line here), start no other jog bound
// to it (Ctrl+Up is Y+, after the step jog of Shift+Ctrl+Up) and move no row
// of the focused listing, also where they are read only after the key was
// let go. The next jog moves.
TEST_F(Keys, AJogKeyHeldPastItsChordRunsNothingAndTheNextJogMoves)
{
    std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
    for (CommandKeyEntry& e : keys)
        if (e.path == "Program/Lines/Next")
            e.keyValue = juce::KeyPress::downKey;
    std::string text;
    for (const CommandKeyEntry& e : keys)
        text += Command::FormatKeyLine(e).toStdString();
    WriteFile(ProfileFolder() / "Keys.txt", text);
    MainWindow& w = OpenFocused();
    ASSERT_EQ(kLinesNextId, gCommand->FindIdByKey(juce::KeyPress::downKey));
    Comp_MDI& mdi = *gCompGCode->GetMDI();
    gCommand->LoadProgramText("G0 X1\nG0 X2\nG0 X3\nG0 X4\n");
    ASSERT_TRUE(GuiTest::WaitFor([] { return gGCodeLoader->GetEndState() == 1 && !gGCodeLoader->IsRunning(); }));
    GuiTest::Settle();
    juce::ListBox& list = gCompGCode->GetListBox();
    ASSERT_GE(gCompGCode->getNumRows(), 4);

    const struct
    {
        const char* modifiers;   // as xdotool names them
        int mods;                // their held bits
        const char* key;
        int keyCode;
        bool step;
        const char* first;       // the modifier let go first
        int left;                // the held bits left then
        bool fromListing;        // the listing has the focus, else the window
    } chords[] = {
        {"ctrl", 2, "Up", juce::KeyPress::upKey, false, "ctrl", 0, false},
        {"ctrl", 2, "Down", juce::KeyPress::downKey, false, "ctrl", 0, false},
        {"shift+ctrl", 3, "Up", juce::KeyPress::upKey, true, "shift", 2, false},
        {"ctrl", 2, "Up", juce::KeyPress::upKey, false, "ctrl", 0, true},
    };
    for (const auto& c : chords)
    {
        SCOPED_TRACE(std::string(c.modifiers) + "+" + c.key + " let go " + c.first + " first" +
                     (c.fromListing ? " in the listing" : ""));
        // A history for the pop-up to show.
        mdi.ClearHistory();
        mdi.AddToHistory("G0 X1", 0);
        Executed().clear();
        Down(c.modifiers);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return GetHeldModifierKeys() == c.mods; }, 10));
        if (c.fromListing)
        {
            GuiTest::Click(list, list.getRowPosition(2, true).getCentre());
            ASSERT_TRUE(GuiTest::WaitFor([&] { return list.hasKeyboardFocus(true); }, 10)) << KeyRouteReport();
        }
        else
        {
            w.grabKeyboardFocus();
            ASSERT_TRUE(GuiTest::WaitFor([&] { return w.hasKeyboardFocus(false); }, 10)) << KeyRouteReport();
        }
        const int row = list.getSelectedRow();
        const Position9 start = MachinePosition();
        Down(c.key);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return Apart(MachinePosition(), start) > 0.2 && (!c.step || Idle()); }))
            << KeyRouteReport();

        Up(c.first);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return GetHeldModifierKeys() == c.left; }, 10));
        EXPECT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }, 10)) << KeyRouteReport();
        const Position9 rest = MachinePosition();
        // Past the repeat delay (660 ms), a dozen repeats.
        Pass(1500);
        EXPECT_TRUE(KeyState::IsKeyDown(c.keyCode));
        EXPECT_EQ(0u, JogDir()) << KeyRouteReport();
        EXPECT_EQ(0.0, Apart(MachinePosition(), rest)) << KeyRouteReport();
        EXPECT_TRUE(Executed().empty()) << KeyRouteReport();
        EXPECT_EQ(nullptr, HistoryPopup());
        EXPECT_FALSE(mdi.IsHistoryOpen());
        EXPECT_EQ(row, list.getSelectedRow());
        // The program busy while the key is let go: its auto-repeats queued
        // before the release are read only once the server shows the key
        // up. They run nothing either.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(0, std::system((std::string(BREV_XDOTOOL) + " keyup " + c.key).c_str()));
        ASSERT_FALSE(KeyState::IsKeyDown(c.keyCode));
        Up(c.modifiers);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return GetHeldModifierKeys() == 0; }, 10));
        Pass(200);
        EXPECT_TRUE(Executed().empty()) << KeyRouteReport();
        EXPECT_EQ(nullptr, HistoryPopup());
        EXPECT_EQ(row, list.getSelectedRow());
        EXPECT_EQ(0.0, Apart(MachinePosition(), rest)) << KeyRouteReport();

        // The next jog moves: the keyboard is still the window's.
        const Position9 before = MachinePosition();
        Press("ctrl", 2, "Right");
        EXPECT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().x > before.x + 0.2; }, 10))
            << KeyRouteReport();
        Release("Right", juce::KeyPress::rightKey, "ctrl");
        ASSERT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }));
        EXPECT_TRUE(Executed().empty()) << KeyRouteReport();
    }
}

// Ctrl let go, or Shift added, while a continuous jog's arrow stays held,
// the server's auto-repeat off so that no key event follows: the machine
// comes to rest while the arrow is still down, and no step starts (Shift+
// Ctrl+Up is Y+ Step). JUCE tells of a modifier change only to the
// component under the mouse, else to the focused one: the mouse off every
// window of the program with the window focused, over the input line the
// jog was started from, and over another window of the program.
TEST_F(Keys, ChangingTheJogChordsModifiersStopsTheJogWhileTheArrowIsHeld)
{
    ASSERT_TRUE(MainWindowTest::SetKeyRepeat(false));
    MainWindow& w = OpenFocused();
    other = std::make_unique<juce::DocumentWindow>("Other", juce::Colours::black, 0, true);
    other->setBounds(10, 10, 200, 150);
    other->setVisible(true);
    Focus(*other);
    Focus(w);
    Comp_MDI& mdi = *gCompGCode->GetMDI();
    mdi.SetLineText("");
    // A point of the screen off both windows.
    const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getTotalBounds(true);
    juce::Point<int> off;
    for (const juce::Point<int> p : {screen.getBottomRight() - juce::Point<int>(2, 2),
                                     screen.getBottomLeft() + juce::Point<int>(2, -2),
                                     screen.getTopRight() + juce::Point<int>(-2, 2)})
        if (!w.getScreenBounds().contains(p) && !other->getScreenBounds().contains(p))
            off = p;
    ASSERT_NE(juce::Point<int>(), off) << "the window covers the screen";

    enum class Where { offWindows, inputLine, otherWindow };
    for (const bool addShift : {false, true})
    for (const Where where : {Where::offWindows, Where::inputLine, Where::otherWindow})
    {
        SCOPED_TRACE(where == Where::offWindows ? "mouse off the windows"
                     : where == Where::inputLine ? "from the input line, the mouse over it"
                                                 : "mouse over another window");
        SCOPED_TRACE(addShift ? "Shift added" : "Ctrl let go");
        if (where == Where::inputLine)
        {
            GuiTest::Click(mdi, mdi.getLocalBounds().getCentre());
            ASSERT_TRUE(GuiTest::WaitFor([&] { return mdi.hasKeyboardFocus(false); }, 10)) << KeyRouteReport();
        }
        else
        {
            const juce::Point<int> at = where == Where::offWindows ? off : other->getScreenBounds().getCentre();
            ASSERT_TRUE(Xdo({"mousemove", juce::String(at.x), juce::String(at.y)}));
            w.grabKeyboardFocus();
            ASSERT_TRUE(GuiTest::WaitFor([&] { return w.hasKeyboardFocus(false); }, 10)) << KeyRouteReport();
        }
        GuiTest::Settle();
        const Position9 start = MachinePosition();
        Press("ctrl", 2, "Up");
        ASSERT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0x8u && MachinePosition().y > start.y + 0.2; }))
            << KeyRouteReport();

        if (addShift)
            Down("shift");
        else
            Up("ctrl");
        EXPECT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }, 2)) << KeyRouteReport();
        const Position9 rest = MachinePosition();
        Pass(300);
        EXPECT_EQ(0.0, Apart(MachinePosition(), rest)) << KeyRouteReport();
        EXPECT_FALSE(gMotionEngine->IsJogStepActive()) << "a step started";
        EXPECT_TRUE(KeyState::IsKeyDown(juce::KeyPress::upKey));
        EXPECT_TRUE(Executed().empty()) << KeyRouteReport();
        Up("Up");
        ASSERT_TRUE(GuiTest::WaitFor([&] { return !KeyState::IsKeyDown(juce::KeyPress::upKey); }, 10));
        Up("shift+ctrl");
        ASSERT_TRUE(GuiTest::WaitFor([&] { return GetHeldModifierKeys() == 0; }, 10));
        ASSERT_TRUE(GuiTest::WaitFor([&] { return Stopped(); }));
        EXPECT_EQ(0.0, Apart(MachinePosition(), rest)) << KeyRouteReport();
        EXPECT_EQ("", mdi.GetLineText().toStdString());
    }
}

// The input history's key (Up, in the window) opens no pop-up on an empty
// history, where it would only take the keyboard; on a filled one the
// pop-up shows the entries, newest first.
TEST_F(Keys, TheHistoryKeyOpensThePopupOnAFilledHistoryOnly)
{
    constexpr int kShowHistoryId = 200;
    MainWindow& w = OpenFocused();
    Comp_MDI& mdi = *gCompGCode->GetMDI();
    mdi.ClearHistory();
    ASSERT_TRUE(Xdo({"key", "Up"}));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !Executed().empty(); }, 10)) << KeyRouteReport();
    EXPECT_EQ(std::vector<int>{kShowHistoryId}, Executed());
    Pass(300);
    EXPECT_EQ(nullptr, HistoryPopup());
    EXPECT_FALSE(mdi.IsHistoryOpen());

    mdi.AddToHistory("G0 X12.5", 0);
    mdi.AddToHistory("G1 Y-3 F200", 0);
    w.grabKeyboardFocus();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return w.hasKeyboardFocus(false); }, 10)) << KeyRouteReport();
    Executed().clear();
    ASSERT_TRUE(Xdo({"key", "Up"}));
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        Comp_MDIHistory* popup = HistoryPopup();
        return popup != nullptr && popup->isShowing() && popup->GetListBox().hasKeyboardFocus(true);
    }, 10)) << KeyRouteReport();
    EXPECT_EQ(std::vector<int>{kShowHistoryId}, Executed());
    juce::ListBox& list = HistoryPopup()->GetListBox();
    ASSERT_EQ(2, HistoryPopup()->getNumRows());
    // Painted on the screen: text in the two entries' rows, none below them.
    GuiTest::RunLoop(300);
    const juce::Image shot = GuiTest::GrabComponent(list);
    ASSERT_TRUE(shot.isValid());
    if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
        GuiTest::SavePng(shot, juce::File(dir).getChildFile("input-history-set" +
                                                            juce::String(gSettings.displayColorSet) + ".png"));
    auto colours = [&](int row) {
        const juce::Rectangle<int> area = list.getRowPosition(row, true).getIntersection(shot.getBounds());
        std::set<juce::uint32> seen;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                seen.insert(shot.getPixelAt(x, y).getARGB());
        return seen.size();
    };
    EXPECT_GT(colours(0), 2u);
    EXPECT_GT(colours(1), 2u);
    EXPECT_LE(colours(3), 2u);
    mdi.ClearHistory();
    EXPECT_TRUE(GuiTest::WaitFor([&] { return HistoryPopup() == nullptr; }, 10));
}
#endif

TEST(JogKeyTable, DirectionBitsAndStepFlags)
{
    struct Case
    {
        int id;
        uint32_t bits;
        bool step;
    };
    const Case cases[] = {
        {1143, 0, false},     {1144, 0x1, false},    {1145, 0x2, false},   {1161, 0x20000, false},
        {1162, 0x5, false},   {1165, 0xA, false},    {1166, 0x5000, false}, {1169, 0xA000, false},
        {1170, 0x1, true},    {1187, 0x20000, true}, {1188, 0x5, true},    {1195, 0xA000, true},
        {1196, 0, false},
    };
    for (const Case& c : cases)
    {
        bool step = !c.step;
        EXPECT_EQ(c.bits, MainWindow::JogKeyBits(c.id, &step)) << c.id;
        EXPECT_EQ(c.step, step) << c.id;
    }
}

#ifdef BREV_XDOTOOL
// With the listing focused (a row clicked), the jog keys jog the machine and
// the stop key stops it, also while a jog chord is still held.
TEST_F(Keys, FromTheListingJogKeysJogAndTheStopKeyStops)
{
    // Held keys repeat no key events: Escape held past the server's repeat
    // delay (a slow check under load) would run the stop once per repeat.
    ASSERT_TRUE(MainWindowTest::SetKeyRepeat(false));
    MainWindow& w = OpenFocused();
    gCommand->LoadProgramText("G0 X1\nG0 X2\nG0 X3\n");
    ASSERT_TRUE(GuiTest::WaitFor([] { return gGCodeLoader->GetEndState() == 1 && !gGCodeLoader->IsRunning(); }));
    GuiTest::Settle();
    juce::ListBox& list = gCompGCode->GetListBox();
    ASSERT_GE(gCompGCode->getNumRows(), 3);
    // Ctrl down first: a change of the modifiers under the pointer hands
    // the focus to the window. Then the row clicked and the arrow pressed.
    Down("ctrl");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return GetHeldModifierKeys() == 2; }, 10));
    GuiTest::Click(list, list.getRowPosition(1, true).getCentre());
    ASSERT_TRUE(GuiTest::WaitFor([&] { return list.hasKeyboardFocus(true); }, 10));
    ASSERT_TRUE(w.getPeer()->isFocused());
    Down("Left");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0x1u; })) << KeyRouteReport();
    // Escape with Ctrl and the arrow still down.
    Down("Escape");
    EXPECT_TRUE(GuiTest::WaitFor([&] {
        const int ctrl = gMotionEngine->GetCtrl();
        return ctrl == MotionCmd::CtrlStopHardBegin || ctrl == MotionCmd::CtrlStopHard;
    })) << KeyRouteReport();
    EXPECT_EQ(std::count(Executed().begin(), Executed().end(), 227), 1) << KeyRouteReport();
    Up("Escape");
    Release("Left", juce::KeyPress::leftKey, "ctrl");
    EXPECT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0u; }));
}
#endif

// The emergency stop's key stops the machine also while a tool window, a
// dialog or the settings window of the program holds the keyboard, before a
// text box there can take the key for itself; the settings window's shortcut
// cells keep every key.
class ToolWindowKeys : public WindowEnv
{
protected:
    template <typename T>
    static T* FindChild(juce::Component& parent, const std::function<bool(T&)>& wanted)
    {
        for (juce::Component* c : parent.getChildren())
        {
            if (auto* t = dynamic_cast<T*>(c); t != nullptr && c->isShowing() && wanted(*t))
                return t;
            if (T* found = FindChild<T>(*c, wanted))
                return found;
        }
        return nullptr;
    }

    // Gives the component the keyboard and presses Escape through its window.
    ::testing::AssertionResult EscapeIn(juce::Component& target)
    {
        target.getTopLevelComponent()->toFront(true);
        target.grabKeyboardFocus();
        if (!GuiTest::WaitFor([&] { return target.hasKeyboardFocus(true); }, 10))
            return ::testing::AssertionFailure() << "no focus for " << typeid(target).name();
        // The desktop tells its focus listeners by a message of its own.
        GuiTest::Settle();
        GuiTest::Key(*target.getPeer(), juce::KeyPress(juce::KeyPress::escapeKey));
        GuiTest::Settle();
        return ::testing::AssertionSuccess();
    }
};

TEST_F(ToolWindowKeys, EmergencyStopKeyInLogDialogAndSettingsButNotInAShortcutCell)
{
    OpenWindow();
    MainForm* form = gMainForm;
    ASSERT_NE(form, nullptr);
    ASSERT_NE(gCommand->GetKeyCode(227), 0);

    // The log window.
    form->ShowLog();
    GuiTest::Settle();
    ASSERT_NE(form->GetLogWindow(), nullptr);
    juce::Component* log = FindChild<juce::Component>(*form->GetLogWindow(), [](juce::Component& c) {
        return c.getWantsKeyboardFocus();
    });
    ASSERT_NE(log, nullptr);
    Executed().clear();
    ASSERT_TRUE(EscapeIn(*log));
    EXPECT_EQ(std::vector<int>{227}, Executed());
    form->GetLogWindow()->CloseWithResult(MyDocumentWindow::kClosed);
    GuiTest::Settle();

    // A value being typed in the shift dialog.
    form->ShowDialog(1);
    GuiTest::Settle();
    ASSERT_NE(form->GetDialogWindow(), nullptr);
    juce::Label* value = FindChild<juce::Label>(*form->GetDialogWindow(), [](juce::Label& l) {
        return l.isEditableOnSingleClick() || l.isEditableOnDoubleClick();
    });
    ASSERT_NE(value, nullptr);
    value->showEditor();
    ASSERT_NE(value->getCurrentTextEditor(), nullptr);
    Executed().clear();
    ASSERT_TRUE(EscapeIn(*value->getCurrentTextEditor()));
    EXPECT_EQ(std::vector<int>{227}, Executed());
    CloseAlerts();
    if (form->GetDialogWindow() != nullptr)
        form->GetDialogWindow()->CloseWithResult(MyDocumentWindow::kCancel);
    GuiTest::Settle();

    // The settings window: a field of a page stops; a shortcut cell of the
    // shortcuts page takes Escape as a new shortcut and runs nothing.
    form->ShowSettings();
    GuiTest::Settle();
    ASSERT_NE(form->GetSettingsWindow(), nullptr);
    auto* settings = dynamic_cast<Form_Settings*>(form->GetSettingsWindow()->GetContent());
    ASSERT_NE(settings, nullptr);
    juce::TextEditor* field = FindChild<juce::TextEditor>(*form->GetSettingsWindow(), [](juce::TextEditor& e) {
        return dynamic_cast<Form_Settings_Keys::MyKeyCode*>(&e) == nullptr;
    });
    ASSERT_NE(field, nullptr);
    Executed().clear();
    ASSERT_TRUE(EscapeIn(*field));
    EXPECT_EQ(std::vector<int>{227}, Executed());
    Form_Settings_Keys* shortcuts = nullptr;
    for (int row = 0; row < settings->getNumRows() && shortcuts == nullptr; ++row)
    {
        settings->SelectPage(row);
        shortcuts = dynamic_cast<Form_Settings_Keys*>(settings->GetPage());
    }
    ASSERT_NE(shortcuts, nullptr);
    GuiTest::Settle();
    // The first entry that is no menu heading.
    Form_Settings_Keys::MyKeyCode* cell = nullptr;
    for (int row = 0; row < settings->GetCommandCount() && cell == nullptr; ++row)
        if (settings->GetCommand(row)->menuLevel == 0)
        {
            shortcuts->GetTable().scrollToEnsureRowIsOnscreen(row);
            shortcuts->GetTable().updateContent();
            GuiTest::Settle();
            cell = dynamic_cast<Form_Settings_Keys::MyKeyCode*>(
                shortcuts->GetTable().getCellComponent(Form_Settings_Keys::kCode, row));
        }
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->IsCapturing());
    Executed().clear();
    ASSERT_TRUE(EscapeIn(*cell));
    EXPECT_TRUE(Executed().empty());
    form->GetSettingsWindow()->CloseWithResult(MyDocumentWindow::kCancel);
    GuiTest::Settle();
}

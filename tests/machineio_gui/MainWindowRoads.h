#pragma once
// The real main window on the simulated controller, driven as a machinist
// drives it: the X server's pointer on the toolbar and the menus, its keys
// (Backspace pauses and resumes), with what reaches the controller recorded
// on its way there (OutputSequence), the machine as the controller reports
// it, and pictures of the screen for a person to look at.

#include "MainWindowTestSupport.h"
#include "OutputSequence.h"
#include "ToolbarPointer.h"

#include "motion/InterpolatorOutput.h"
#include "preview/GCodeLoader.h"
#include "ui/panels/Comp_StateTab.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace WindowRoads
{
using GuiTest::WaitFor;
using MachineIOTest::kMove;
using MachineIOTest::OutputSequence;
using MachineIOTest::Sent;
using ToolbarPointer::FramePixels;
using ToolbarPointer::PointerAt;
using ToolbarPointer::PointerClick;
constexpr int kStart = 228;
constexpr int kStop = 229;
constexpr int kPause = 230;
constexpr int kFlood = 261;
constexpr int kSpindle = 262;
constexpr int kOptions = 231;
constexpr int kOverride = 235;
constexpr int kOverrideSpindle = 247;
constexpr int kOverrideSpindleIncrease = 250;
constexpr int kOutputs = 265;
constexpr int kOutput1 = 266;
constexpr int kOutput2 = 267;
constexpr int kOutput3 = 268;


// The machine as the controller reports it.
struct Sample
{
    double x = 0.0;
    double spindle = 0.0;
    uint32_t outputs = 0;
};

inline Sample Machine()
{
    Sample s;
    if (MachineState* m = gMachineState)
    {
        std::lock_guard<PiRecursiveMutex> guard(m->lock);
        s = {m->machinePosition.x, m->spindleSpeed, m->output};
    }
    return s;
}

// A resume as the machine showed it: the first look that found the
// condition held and the first that found X moved on from the pause.
struct ResumeSeen
{
    int conditionAt = -1;
    int movedAt = -1;
    int looks = 0;
    std::vector<Sample> first;   // the first looks, for a failure's message
};

inline std::ostream& operator<<(std::ostream& os, const ResumeSeen& r)
{
    os << "condition at look " << r.conditionAt << ", X moved at look " << r.movedAt << " of " << r.looks << ":";
    for (const Sample& s : r.first)
        os << " [x " << s.x << " spindle " << s.spindle << " out " << s.outputs << "]";
    return os;
}

// The alert on the desktop whose message holds the text; null when none.
inline juce::AlertWindow* AlertSaying(const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
            if (a->getDescription().contains(text) && a->isShowing())
                return a;
    return nullptr;
}

// The first button an alert shows (its OK); null when none.
inline juce::Button* AlertButton(juce::AlertWindow& alert)
{
    for (juce::Component* c : alert.getChildren())
        if (auto* b = dynamic_cast<juce::Button*>(c); b != nullptr && b->isShowing())
            return b;
    return nullptr;
}

// A component that may go away under the test (a menu window closes, and
// its entries with it): null from then on.
using Shown = juce::Component::SafePointer<juce::Component>;

// The text of a menu entry of the command table.
inline juce::String EntryText(int id)
{
    const CommandItem* item = gCommand != nullptr ? gCommand->GetItem(id) : nullptr;
    return item != nullptr ? item->name : juce::String();
}

class RoadsEnv : public MainWindowTest::WindowEnv
{
protected:
    void SetUp() override
    {
        WindowEnv::SetUp();
#ifndef BREV_XDOTOOL
        GTEST_SKIP() << "xdotool is not installed";
#endif
        // The window whole on the test's screen (1280 x 1024), the top
        // toolbar in one row.
        gSettings.displayX = gSettings.displayY = 10;
        gSettings.displayW = 1240;
        gSettings.displayH = 960;
        gSettings.displaySpindleCmd = gSettings.displayCoolantCmd = 0;
        gSettings.ioOutputSpindlePin = gSettings.ioOutputMistPin = gSettings.ioOutputFloodPin = 0;
        gSettings.ioOutputSpindleTimeStart = gSettings.ioOutputSpindleTimeStop = 0;
        gSettings.displayStateMCodes = 1;
        gSettings.displayTabState = 0;
        gSettings.speedSpindleOverride = 1.0;
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        GuiTest::Settle();
        if (MotionEngine* engine = gMotionEngine; engine != nullptr && window != nullptr)
        {
            if (engine->GetEngineState() != MotionEngine::StateIdle)
                engine->SetCtrlStopSoftBegin();
            EXPECT_TRUE(WaitFor([&] { return engine->GetEngineState() == MotionEngine::StateIdle; }, 20));
        }
        out.reset();
        WindowEnv::TearDown();
    }

    // The main window on the simulator, connected, with the keyboard focus,
    // and the recording of the controller's output.
    void Open()
    {
        OpenWindow();
        ASSERT_TRUE(WaitFor([&] { return MachinePosition().IsAllSet() && IsControllerConnected(); }, 20));
        ASSERT_TRUE(WaitFor([] { return gMotionEngine->GetEngineState() == MotionEngine::StateIdle; }, 20));
        out = std::make_unique<OutputSequence>();
        Focus();
    }

    // The program loaded as a file would be, and started with the toolbar's
    // Start button.
    void StartProgram(const std::string& text)
    {
        gCommand->LoadProgramText(text);
        ASSERT_TRUE(WaitFor([] { return gGCodeLoader->GetEndState() == 1 && !gGCodeLoader->IsRunning(); }, 20));
        juce::ToolbarButton* start = Button(kStart);
        ASSERT_NE(start, nullptr);
        ASSERT_TRUE(WaitFor([&] { return start->isEnabled(); }, 10));
        ASSERT_TRUE(PointerClick(*start));
        ASSERT_TRUE(WaitFor([] { return gMotionEngine->GetEngineState() != MotionEngine::StateIdle; }, 10))
            << "the Start button started nothing";
    }

    juce::ToolbarButton* Button(int id) { return ToolbarPointer::Button(gMainForm->GetLayout(), id); }

    Comp_StateSpeed& SpeedPage()
    {
        return gMainForm->GetLayout()->GetLeftColumn().GetStateTab().GetSpeedPage();
    }

#ifdef BREV_XDOTOOL
    ::testing::AssertionResult Xdo(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command{BREV_XDOTOOL};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return GuiTest::RunTool(command);
    }
#endif

    // The X server's keyboard focus on a window of the program (its top
    // component), asked again until the server shows it.
    void FocusWindow(juce::Component& top)
    {
        juce::ComponentPeer* peer = top.getPeer();
        ASSERT_NE(peer, nullptr);
#ifdef BREV_XDOTOOL
        const std::string id = std::to_string(static_cast<juce::int64>(
            reinterpret_cast<juce::pointer_sized_int>(peer->getNativeHandle())));
        bool focused = peer->isFocused();
        for (int attempt = 0; attempt < 5 && !focused; ++attempt)
        {
            ASSERT_TRUE(Xdo({"windowfocus", id}));
            focused = WaitFor([&] { return peer->isFocused(); }, 2);
        }
        ASSERT_TRUE(focused) << "the window never got the keyboard focus";
#endif
    }

    // The X server's keyboard focus on the main window, and JUCE's in it.
    void Focus()
    {
        FocusWindow(*window);
        if (HasFatalFailure())
            return;
        if (!window->hasKeyboardFocus(true))
            window->grabKeyboardFocus();
        ASSERT_TRUE(WaitFor([&] { return window->hasKeyboardFocus(true); }, 10));
        GuiTest::Settle();
    }

    // A key pressed and released on the X server (xdotool's key name).
    void PressKey(const std::string& key)
    {
        Focus();
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"key", key}));
#endif
    }

    // Backspace, the pause key, and the engine held at the pause.
    void PauseKey()
    {
        PressKey("BackSpace");
        ASSERT_TRUE(WaitFor([] { return gMotionEngine->IsHeld(); }, 20)) << "the Backspace key paused nothing";
    }

    // ---- menus

    // The menu windows shown now.
    static std::vector<juce::Component*> MenuWindows()
    {
        std::vector<juce::Component*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (juce::Component* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu" && c->isShowing())
                found.push_back(c);
        return found;
    }

    // The menu window that shows up beside those shown before, once it has
    // its entries; null when none came.
    static Shown NewMenuWindow(const std::vector<juce::Component*>& before)
    {
        // Kept safely: a menu may close while the test waits below.
        Shown found = nullptr;
        WaitFor(
            [&] {
                for (juce::Component* w : MenuWindows())
                    if (std::find(before.begin(), before.end(), w) == before.end() && w->getNumChildComponents() > 0)
                        found = w;
                return found != nullptr;
            },
            10);
        if (found != nullptr)
        {
            // A menu takes a button's release within its first 250 ms as the
            // end of the press that opened it, not as a choice.
            const juce::uint32 opened = juce::Time::getMillisecondCounter();
            WaitFor([&] { return juce::Time::getMillisecondCounter() > opened + 300; }, 2);
        }
        return found;
    }

    // The entry of the command in the menu window, found by its text (what
    // the window says of it to a screen reader); null when it has none.
    static Shown Entry(const Shown& menu, int id)
    {
        if (menu.getComponent() == nullptr)
            return nullptr;
        const juce::String text = EntryText(id);
        for (juce::Component* item : menu->getChildren())
            if (juce::AccessibilityHandler* h = item->getAccessibilityHandler(); h != nullptr && h->getTitle() == text)
                return item;
        return nullptr;
    }

    // Whether the entry can be chosen (a disabled one is no menu item to a
    // screen reader).
    static bool Choosable(juce::Component& entry)
    {
        juce::AccessibilityHandler* h = entry.getAccessibilityHandler();
        return h != nullptr && h->getRole() == juce::AccessibilityRole::menuItem;
    }

    // The menu bar's menu of the name opened with a click; its window.
    Shown OpenMenu(const juce::String& name)
    {
        Focus();
        juce::Component* title = nullptr;
        for (juce::Component* c : window->GetMenuBar().getChildren())
            if (juce::AccessibilityHandler* h = c->getAccessibilityHandler(); h != nullptr && h->getTitle() == name)
                title = c;
        EXPECT_NE(title, nullptr) << "no menu " << name;
        if (title == nullptr)
            return nullptr;
        const std::vector<juce::Component*> before = MenuWindows();
        EXPECT_TRUE(PointerClick(*title));
        Shown menu = NewMenuWindow(before);
        EXPECT_NE(menu, nullptr) << "the click on " << name << " opened no menu";
        return menu;
    }

    // The submenu of the entry, opened by the pointer resting on it.
    Shown OpenSubmenu(const Shown& menu, int id)
    {
        Shown entry = Entry(menu, id);
        EXPECT_NE(entry, nullptr) << "no entry " << EntryText(id);
        if (entry == nullptr)
            return nullptr;
        const std::vector<juce::Component*> before = MenuWindows();
        EXPECT_TRUE(PointerAt(entry->getScreenBounds().getCentre(), false));
        Shown sub = NewMenuWindow(before);
        EXPECT_NE(sub, nullptr) << "resting on " << EntryText(id) << " opened no submenu";
        return sub;
    }

    // Pixels of the entry drawn in the menu's full text colour: a disabled
    // entry's text is drawn faded and has none.
    static int FullTextPixels(juce::Component& entry)
    {
        return GuiTest::CountNear(GuiTest::GrabComponent(entry), GetUIColour(12), 40);
    }

    // ---- pictures

    // With BREV_SCREENSHOT_DIR set, keeps the screen as the X server shows
    // it there ("<name>.png"), for a person to look at: the window and any
    // menu open over it.
    static void KeepPicture(const juce::String& name)
    {
        if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
        {
            GuiTest::Settle();
            const juce::Displays::Display* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
            ASSERT_NE(d, nullptr);
            GuiTest::SavePng(GuiTest::GrabScreenArea(d->totalArea), juce::File(dir).getChildFile(name + ".png"));
        }
    }

    // ---- the machine

    // Samples the machine from now until X stands 0.5 mm past the paused
    // place: when the condition first held and when X first moved on.
    static ResumeSeen WatchResume(double pausedAt, const std::function<bool(const Sample&)>& condition)
    {
        ResumeSeen seen;
        WaitFor(
            [&] {
                const Sample s = Machine();
                if (seen.conditionAt < 0 && condition(s))
                    seen.conditionAt = seen.looks;
                if (seen.movedAt < 0 && s.x > pausedAt + 0.05)
                    seen.movedAt = seen.looks;
                if (seen.first.size() < 8)
                    seen.first.push_back(s);
                ++seen.looks;
                return s.x > pausedAt + 0.5;
            },
            20);
        return seen;
    }

    static double InterpreterRpm()
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        return gInterpreter.state.modal.spindleRpm;
    }

    std::unique_ptr<OutputSequence> out;
};

} // namespace WindowRoads

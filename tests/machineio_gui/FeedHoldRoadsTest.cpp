// The feed hold within reach whatever the program shows during a moving job,
// as a machinist reaches for it: with each window that can come up during a
// cut open and holding the keyboard (an alert, a warning, the tool table,
// the log, the settings window with its refusal on top), the Pause key
// (Backspace) and the toolbar's Pause hold the job, the Stop (its key or its
// button) ends it and the emergency stop (the toolbar's, or Escape in a box
// that closes on it) stops the machine; the window stays open through all of
// it but for the box that takes Escape as its own answer. A menu open during
// the cut has the keys too. In the input line Backspace edits while the line
// holds text and pauses once it is empty.

#include "MainWindowRoads.h"

#include "app/Alerts.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_MDI.h"
#include "ui/settings/Form_Settings.h"
#include "ui/toolkit/KeyValue.h"
#include "ui/toolkit/MyDocumentWindow.h"

#include <cstdint>

using namespace WindowRoads;

namespace MainWindowTest
{
// Turns the X server's auto-repeat of held keys on or off (KeyRepeat.cpp);
// false when the server cannot be reached.
bool SetKeyRepeat(bool on);
// Sends one key event (the press or the release of an X key symbol such as
// "BackSpace") to the X window straight, as the toolkit reads one half of a
// held key's repeat when the other has not come yet (KeyRepeat.cpp).
bool SendKeyEvent(uintptr_t window, const char* keySymbol, bool press);
} // namespace MainWindowTest

namespace
{
// A cut of 20 s along X.
const char* const kLongCut = "G21 G90\nG0 X0 Y0\nG1 X200 F600\nG1 X0\nM2\n";
constexpr int kEmergencyStop = 227;
constexpr int kShowLog = 1140;
constexpr int kEditToolTable = 878;
// The key the test binds to the Stop (it has none by default).
const juce::KeyPress kStopKey(juce::KeyPress::F12Key);
const char* const kStopKeyName = "F12";

bool Held()
{
    return gMotionEngine->IsHeld();
}

bool Idle()
{
    return gMotionEngine->GetEngineState() == MotionEngine::StateIdle;
}

// How a case ends the job.
enum class Ending
{
    StopKey,
    StopButton,
    EmergencyStopButton,
    // Escape in a box whose own key it is: the box takes it too and closes.
    EmergencyStopKey,
};
} // namespace

class FeedHoldRoads : public RoadsEnv
{
protected:
    // The built-in keys, and the Stop on F12.
    static void BindStopKey()
    {
        std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
        keys.push_back({"Machine/Stop", KeyValueOf(kStopKey), {}, 0});
        gCommand->ApplyKeys(keys);
        ASSERT_EQ(gCommand->FindIdByKey(KeyValueOf(kStopKey)), kStop);
    }

    // The long cut started with the toolbar at X0 and moving along X.
    void CutMoving()
    {
        ASSERT_LT(std::fabs(Machine().x), 1e-6);
        ASSERT_NO_FATAL_FAILURE(StartProgram(kLongCut));
        ASSERT_TRUE(WaitFor([] { return Machine().x > 2.0; }, 20)) << "the cut never moved";
    }

    // The job resumed (as a host resumes it: the Pause from behind a window
    // never resumes) and moving on.
    static void Resume()
    {
        const double x = Machine().x;
        gMotionEngine->ResumePause();
        ASSERT_TRUE(WaitFor([&] { return !Held() && Machine().x > x + 0.5; }, 20)) << "the job did not go on";
    }

    // The X server's keyboard focus on the window.
    void FocusOn(juce::Component& top)
    {
        FocusWindow(top);
        GuiTest::Settle();
    }

    // A key pressed and released on the X server, in the window that has
    // the keyboard focus.
    void KeyInFocusedWindow(const std::string& key)
    {
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"key", key}));
#endif
    }

    // ---- the windows that come up during a cut; each returns the window
    // that then holds the keyboard (null when it did not come).

    // The input line's refusal: a line run while the job moves.
    juce::Component* OpenMdiRefusal()
    {
        Comp_MDI& mdi = *gCompGCode->GetMDI();
        EXPECT_TRUE(PointerClick(mdi));
        EXPECT_TRUE(WaitFor([&] { return mdi.hasKeyboardFocus(false); }, 10));
#ifdef BREV_XDOTOOL
        EXPECT_TRUE(Xdo({"type", "--delay", "30", "G0 X5"}));
        EXPECT_TRUE(WaitFor([&] { return mdi.GetLineText() == "G0 X5"; }, 10)) << mdi.GetLineText();
        EXPECT_TRUE(Xdo({"key", "Return"}));
#endif
        return ShownAlert("Can not execute MDI if machine is running.");
    }

    // A warning of the program (a line of the key file naming no command).
    juce::Component* OpenWarning()
    {
        ShowOperatorWarning("Keys.txt line 3: no command \"Machine/Nothing\"");
        return ShownAlert("no command");
    }

    // The tool table (Machine/Tools/Edit Tool Table).
    juce::Component* OpenToolTable()
    {
        gCommand->Execute(kEditToolTable);
        EXPECT_TRUE(WaitFor([] { return gMainForm->GetDialogWindow() != nullptr; }, 10));
        return gMainForm->GetDialogWindow();
    }

    // The log window (Help/Show Log).
    juce::Component* OpenLog()
    {
        gCommand->Execute(kShowLog);
        EXPECT_TRUE(WaitFor([] { return gMainForm->GetLogWindow() != nullptr; }, 10));
        return gMainForm->GetLogWindow();
    }

    // The settings window shown (null, with a failure, when it is not).
    static MyDocumentWindow* ShownSettingsWindow()
    {
        gMainForm->ShowSettings();
        MyDocumentWindow* window = gMainForm->GetSettingsWindow();
        EXPECT_NE(window, nullptr) << "the settings window did not open";
        return window;
    }

    // The settings window opened during the cut and its OK pressed: the
    // refusal on top of it.
    juce::Component* OpenSettingsRefusal()
    {
        MyDocumentWindow* window = ShownSettingsWindow();
        if (window == nullptr)
            return nullptr;
        auto* settings = dynamic_cast<Form_Settings*>(window->GetContent());
        EXPECT_NE(settings, nullptr);
        if (settings == nullptr)
            return nullptr;
        EXPECT_TRUE(WaitFor([&] { return settings->GetOkButton().isShowing(); }, 10));
        EXPECT_TRUE(PointerClick(settings->GetOkButton()));
        return ShownAlert("Settings not applied: the machine is busy.");
    }

    // The alert whose message holds the text, once it shows and holds the
    // keyboard; null when none came.
    static juce::Component* ShownAlert(const juce::String& text)
    {
        juce::AlertWindow* found = nullptr;
        const bool shown = WaitFor(
            [&] {
                auto& desktop = juce::Desktop::getInstance();
                for (int i = 0; i < desktop.getNumComponents(); ++i)
                    if (auto* a = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
                        if (a->getDescription().contains(text) && a->isShowing() && a->getPeer() != nullptr
                            && a->getPeer()->isFocused())
                            found = a;
                return found != nullptr;
            },
            10);
        EXPECT_TRUE(shown) << "no alert holds \"" << text << "\"; alerts: " << MainWindowTest::AlertTexts();
        return found;
    }

    // Every window the cases opened, closed.
    static void CloseWindows()
    {
        MainWindowTest::CloseAlerts();
        for (MyDocumentWindow* w : {gMainForm->GetDialogWindow(), gMainForm->GetLogWindow(),
                                    gMainForm->GetSettingsWindow()})
            if (w != nullptr)
                w->CloseWithResult(MyDocumentWindow::kCancel);
        GuiTest::Settle();
    }

    // The machine at rest without a stop held, for the next case.
    static void AtRest()
    {
        if (!Idle() && !gMotionEngine->HardStopHeld())
            gMotionEngine->SetCtrlStopSoftBegin();   // a case that failed left the job running
        if (gMotionEngine->HardStopHeld())
            gCommand->Execute(kEmergencyStop);   // released
        ASSERT_TRUE(WaitFor([] { return !gMotionEngine->HardStopHeld() && Idle(); }, 20));
        ASSERT_TRUE(WaitFor([] { return gMotionEngine->GetCtrl() == MotionCmd::CtrlNone; }, 20));
        // Back at X0, where the next cut begins.
        ASSERT_TRUE(WaitFor([] { return gMotionEngine->CanExecute(); }, 20));
        ASSERT_TRUE(gMotionEngine->Execute("G0 X0 Y0", nullptr));
        ASSERT_TRUE(WaitFor([] { return Idle() && std::fabs(Machine().x) < 1e-6; }, 20)) << Machine().x;
    }

    // ---- text boxes the held Backspace empties during the cut; each
    // returns the box, holding the keyboard (null when it did not come).

    juce::TextEditor* InputLine()
    {
        Comp_MDI& mdi = *gCompGCode->GetMDI();
        EXPECT_TRUE(PointerClick(mdi));
        EXPECT_TRUE(WaitFor([&] { return mdi.hasKeyboardFocus(false); }, 10)) << "the click gave the line no focus";
        return mdi.hasKeyboardFocus(false) ? &mdi : nullptr;
    }

    // The first text field of the settings window opened during the cut.
    juce::TextEditor* SettingsField()
    {
        MyDocumentWindow* window = ShownSettingsWindow();
        if (window == nullptr)
            return nullptr;
        juce::TextEditor* field = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (field = FirstField(*window)) != nullptr; }, 10)) << "no field shows";
        if (field == nullptr)
            return nullptr;
        EXPECT_TRUE(PointerClick(*field));
        EXPECT_TRUE(WaitFor([&] { return field->hasKeyboardFocus(false); }, 10)) << "the click gave the field no focus";
        return field->hasKeyboardFocus(false) ? field : nullptr;
    }

    struct BoxCase
    {
        const char* name;
        juce::TextEditor* (FeedHoldRoads::*open)();
    };

    static std::vector<BoxCase> BoxCases()
    {
        return {{"input line", &FeedHoldRoads::InputLine}, {"settings field", &FeedHoldRoads::SettingsField}};
    }

    static juce::TextEditor* FirstField(juce::Component& c)
    {
        if (auto* text = dynamic_cast<juce::TextEditor*>(&c))
            if (text->isShowing() && text->isEnabled() && !text->isReadOnly() && !text->isMultiLine()
                && text->getWidth() > 20)
                return text;
        for (juce::Component* child : c.getChildren())
            if (juce::TextEditor* found = FirstField(*child))
                return found;
        return nullptr;
    }

    struct WindowCase
    {
        const char* name;
        juce::Component* (FeedHoldRoads::*open)();
        Ending ending;
    };

    // The windows that come up during a cut, and how each case ends the job.
    static std::vector<WindowCase> Cases()
    {
        return {
            {"mdi-refusal", &FeedHoldRoads::OpenMdiRefusal, Ending::EmergencyStopButton},
            {"warning", &FeedHoldRoads::OpenWarning, Ending::StopKey},
            {"tool-table", &FeedHoldRoads::OpenToolTable, Ending::StopButton},
            {"log", &FeedHoldRoads::OpenLog, Ending::StopKey},
            {"settings-refusal", &FeedHoldRoads::OpenSettingsRefusal, Ending::EmergencyStopKey},
        };
    }

    // One window open during the cut, and every stop control tried.
    void RunCase(const WindowCase& c)
    {
        ASSERT_NO_FATAL_FAILURE(CutMoving());
        const Shown top = (this->*c.open)();
        ASSERT_NE(top, nullptr) << "the window did not come";

        // The Pause key in the window.
        ASSERT_NO_FATAL_FAILURE(FocusOn(*top));
        ASSERT_NO_FATAL_FAILURE(KeyInFocusedWindow("BackSpace"));
        ASSERT_TRUE(WaitFor(Held, 10)) << "the Pause key paused nothing";
        ASSERT_NE(top, nullptr) << "the Pause key closed the window";
        ASSERT_NO_FATAL_FAILURE(Resume());

        // The toolbar's Pause.
        juce::ToolbarButton* pause = Button(kPause);
        ASSERT_NE(pause, nullptr);
        ASSERT_TRUE(WaitFor([&] { return pause->isEnabled(); }, 10)) << "the Pause button is disabled";
        ASSERT_TRUE(PointerClick(*pause));
        ASSERT_TRUE(WaitFor(Held, 10)) << "the Pause button paused nothing";
        ASSERT_NE(top, nullptr) << "the Pause button closed the window";
        KeepPicture(juce::String("feed-hold-") + c.name);
        ASSERT_NO_FATAL_FAILURE(Resume());

        // The job ended.
        const double before = Machine().x;
        switch (c.ending)
        {
        case Ending::StopKey:
            ASSERT_NO_FATAL_FAILURE(FocusOn(*top));
            ASSERT_NO_FATAL_FAILURE(KeyInFocusedWindow(kStopKeyName));
            ASSERT_TRUE(WaitFor(Idle, 20)) << "the Stop key stopped nothing";
            break;
        case Ending::StopButton:
        {
            juce::ToolbarButton* stop = Button(kStop);
            ASSERT_NE(stop, nullptr);
            ASSERT_TRUE(WaitFor([&] { return stop->isEnabled(); }, 10)) << "the Stop button is disabled";
            ASSERT_TRUE(PointerClick(*stop));
            ASSERT_TRUE(WaitFor(Idle, 20)) << "the Stop button stopped nothing";
            break;
        }
        case Ending::EmergencyStopButton:
        {
            juce::ToolbarButton* emergency = Button(kEmergencyStop);
            ASSERT_NE(emergency, nullptr);
            ASSERT_TRUE(PointerClick(*emergency));
            ASSERT_TRUE(WaitFor([] { return gMotionEngine->HardStopHeld(); }, 10))
                << "the emergency stop button stopped nothing";
            ASSERT_TRUE(WaitFor(Idle, 20));
            break;
        }
        case Ending::EmergencyStopKey:
            ASSERT_NO_FATAL_FAILURE(FocusOn(*top));
            ASSERT_NO_FATAL_FAILURE(KeyInFocusedWindow("Escape"));
            ASSERT_TRUE(WaitFor([] { return gMotionEngine->HardStopHeld(); }, 10))
                << "the emergency stop key stopped nothing";
            ASSERT_TRUE(WaitFor(Idle, 20));
            EXPECT_TRUE(WaitFor([&] { return top == nullptr; }, 10)) << "the box kept its Escape from itself";
            break;
        }
        EXPECT_LT(Machine().x, 150.0) << "stopped in the cut, from X " << before;
        if (c.ending != Ending::EmergencyStopKey)
        {
            EXPECT_NE(top, nullptr) << "the window closed";
            EXPECT_TRUE(top != nullptr && top->isShowing());
        }
    }
};

// Each window that can come up during a cut, one at a time.
TEST_F(FeedHoldRoads, PauseStopAndEmergencyStopReachThroughEveryWindowOfACut)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(BindStopKey());
    for (const WindowCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        RunCase(c);
        CloseWindows();
        ASSERT_NO_FATAL_FAILURE(AtRest());
    }
}

// The input line clicked during the cut: Backspace edits what the line
// holds and, once it is empty, pauses as in the main window; held to empty
// the line, its repeats pause nothing.
TEST_F(FeedHoldRoads, BackspaceInTheEmptyInputLinePauses)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Comp_MDI& mdi = *gCompGCode->GetMDI();
    ASSERT_NO_FATAL_FAILURE(CutMoving());
    ASSERT_TRUE(PointerClick(mdi));
    ASSERT_TRUE(WaitFor([&] { return mdi.hasKeyboardFocus(false); }, 10)) << "the click gave the line no focus";
    ASSERT_TRUE(mdi.GetLineText().isEmpty());
    ASSERT_NO_FATAL_FAILURE(KeyInFocusedWindow("BackSpace"));
    ASSERT_TRUE(WaitFor(Held, 10)) << "Backspace in the empty line paused nothing";
    EXPECT_TRUE(mdi.hasKeyboardFocus(false)) << "the line keeps the keyboard";
    ASSERT_NO_FATAL_FAILURE(Resume());

#ifdef BREV_XDOTOOL
    // Backspace edits what the line holds.
    ASSERT_TRUE(Xdo({"type", "--delay", "30", "G123"}));
    ASSERT_TRUE(WaitFor([&] { return mdi.GetLineText() == "G123"; }, 10)) << mdi.GetLineText();
    ASSERT_NO_FATAL_FAILURE(KeyInFocusedWindow("BackSpace"));
    EXPECT_TRUE(WaitFor([&] { return mdi.GetLineText() == "G12"; }, 10)) << mdi.GetLineText();

    // Held, it empties the line with its repeats; the repeats that follow
    // in the empty line run nothing.
    ASSERT_TRUE(MainWindowTest::SetKeyRepeat(true)) << "the X server repeats no held key";
    MainWindowTest::Executed().clear();
    ASSERT_TRUE(Xdo({"keydown", "BackSpace"}));
    EXPECT_TRUE(WaitFor([&] { return mdi.GetLineText().isEmpty(); }, 10)) << mdi.GetLineText();
    const juce::uint32 emptied = juce::Time::getMillisecondCounter();
    WaitFor([&] { return juce::Time::getMillisecondCounter() > emptied + 1000; }, 5);
    ASSERT_TRUE(Xdo({"keyup", "BackSpace"}));
    GuiTest::Settle();
    EXPECT_FALSE(Held()) << "the held Backspace paused the job";
    const std::vector<int>& ran = MainWindowTest::Executed();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), kPause), 0) << "the held Backspace ran the Pause";
#endif

    // Pressed again in the emptied line, it pauses.
    ASSERT_NO_FATAL_FAILURE(KeyInFocusedWindow("BackSpace"));
    EXPECT_TRUE(WaitFor(Held, 10)) << "Backspace in the emptied line paused nothing";
}

// A selection in a text box during the cut: Backspace and Delete delete it
// and typing replaces it, and none of them holds the job; the box keeps the
// keyboard. Once the box is empty, a new press of Backspace pauses. In the
// input line and in a text field of a tool window.
TEST_F(FeedHoldRoads, BackspaceAndDeleteEditASelectionWithoutPausing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
#ifdef BREV_XDOTOOL
    const struct
    {
        const char* name;
        std::vector<std::string> keys;
        const char* after;
    } edits[] = {
        {"Ctrl+A, Backspace", {"ctrl+a", "BackSpace"}, ""},
        {"Shift+Home, Delete", {"End", "shift+Home", "Delete"}, ""},
        {"Shift+Home, Backspace", {"End", "shift+Home", "BackSpace"}, ""},
        {"Ctrl+A, typed over", {"ctrl+a", "5"}, "5"},
        {"Shift+Left, typed over", {"End", "shift+Left", "9"}, "79"},
    };
    for (const BoxCase& c : BoxCases())
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(CutMoving());
        juce::TextEditor* box = (this->*c.open)();
        ASSERT_NE(box, nullptr);
        for (const auto& e : edits)
        {
            SCOPED_TRACE(e.name);
            ASSERT_TRUE(PointerClick(*box));
            ASSERT_TRUE(WaitFor([&] { return box->hasKeyboardFocus(false); }, 10)) << "the click gave no focus";
            box->setText("71", false);
            GuiTest::Settle();
            MainWindowTest::Executed().clear();
            for (const std::string& key : e.keys)
                ASSERT_TRUE(Xdo({"key", key}));
            EXPECT_TRUE(WaitFor([&] { return box->getText() == e.after; }, 5)) << "the box holds " << box->getText();
            GuiTest::Settle();
            EXPECT_FALSE(Held()) << "the edit paused the job";
            const std::vector<int>& ran = MainWindowTest::Executed();
            EXPECT_EQ(std::count(ran.begin(), ran.end(), kPause), 0) << "the edit ran the Pause";
            EXPECT_TRUE(box->hasKeyboardFocus(false)) << "the box lost the keyboard";
            if (Held())
            {
                ASSERT_NO_FATAL_FAILURE(Resume());
            }
        }
        // Emptied by its selection's deletion: a new Backspace pauses.
        box->setText("71", false);
        ASSERT_TRUE(Xdo({"key", "ctrl+a"}));
        ASSERT_TRUE(Xdo({"key", "BackSpace"}));
        ASSERT_TRUE(WaitFor([&] { return box->isEmpty(); }, 5)) << box->getText();
        ASSERT_TRUE(Xdo({"key", "BackSpace"}));
        EXPECT_TRUE(WaitFor(Held, 10)) << "Backspace in the emptied box paused nothing";
        CloseWindows();
        ASSERT_NO_FATAL_FAILURE(AtRest());
    }
#endif
}

// X repeats a held key as a release and a press. On a busy machine the
// toolkit now and then reads the release before the press has come, and
// takes the key for let go. The Backspace that emptied a text box, still
// held on the server, keeps its repeats from pausing all the same: in the
// input line and in a text field of a tool window.
TEST_F(FeedHoldRoads, ARepeatsReleaseReadAloneLetsNoHeldBackspacePause)
{
    ASSERT_NO_FATAL_FAILURE(Open());
#ifdef BREV_XDOTOOL
    // The test sends the repeat's halves itself.
    ASSERT_TRUE(MainWindowTest::SetKeyRepeat(false));
    for (const BoxCase& c : BoxCases())
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(CutMoving());
        juce::TextEditor* box = (this->*c.open)();
        ASSERT_NE(box, nullptr);
        box->setText("7", false);
        ASSERT_TRUE(Xdo({"key", "End"}));
        ASSERT_TRUE(Xdo({"keydown", "BackSpace"}));
        EXPECT_TRUE(WaitFor([&] { return box->isEmpty(); }, 10)) << box->getText();
        GuiTest::Settle();
        MainWindowTest::Executed().clear();

        const auto window = reinterpret_cast<uintptr_t>(box->getPeer()->getNativeHandle());
        const auto backspaceDown = [] { return juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::backspaceKey); };
        ASSERT_TRUE(MainWindowTest::SendKeyEvent(window, "BackSpace", false));
        ASSERT_TRUE(WaitFor([&] { return !backspaceDown(); }, 10)) << "the release was not read";
        ASSERT_TRUE(MainWindowTest::SendKeyEvent(window, "BackSpace", true));
        ASSERT_TRUE(WaitFor(backspaceDown, 10)) << "the press was not read";
        GuiTest::Settle();
        ASSERT_TRUE(Xdo({"keyup", "BackSpace"}));
        GuiTest::Settle();

        EXPECT_FALSE(WaitFor(Held, 1)) << "the repeat paused the job";
        const std::vector<int>& ran = MainWindowTest::Executed();
        EXPECT_EQ(std::count(ran.begin(), ran.end(), kPause), 0) << "the repeat ran the Pause";
        CloseWindows();
        ASSERT_NO_FATAL_FAILURE(AtRest());
    }
    ASSERT_TRUE(MainWindowTest::SetKeyRepeat(true));
#endif
}

// A menu of the menu bar open during the cut (it takes no keyboard focus,
// but has the keys while it is open): Backspace pauses and the menu stays;
// a click on the toolbar's Pause closes the menu and pauses; Escape closes
// the menu and stops the machine.
TEST_F(FeedHoldRoads, PauseStopAndEmergencyStopReachThroughAnOpenMenu)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(CutMoving());

    ASSERT_NE(OpenMenu("Machine"), nullptr);
    ASSERT_NO_FATAL_FAILURE(KeyInFocusedWindow("BackSpace"));
    EXPECT_TRUE(WaitFor(Held, 10)) << "the Pause key paused nothing";
    EXPECT_FALSE(MenuWindows().empty()) << "the Pause key closed the menu";
    KeepPicture("feed-hold-menu");
    ASSERT_NO_FATAL_FAILURE(Resume());

    juce::ToolbarButton* pause = Button(kPause);
    ASSERT_NE(pause, nullptr);
    ASSERT_TRUE(PointerClick(*pause));
    EXPECT_TRUE(WaitFor(Held, 10)) << "the Pause button paused nothing";
    EXPECT_TRUE(WaitFor([] { return MenuWindows().empty(); }, 10)) << "the click left the menu open";
    ASSERT_NO_FATAL_FAILURE(Resume());

    ASSERT_NE(OpenMenu("Machine"), nullptr);
    ASSERT_NO_FATAL_FAILURE(KeyInFocusedWindow("Escape"));
    EXPECT_TRUE(WaitFor([] { return gMotionEngine->HardStopHeld(); }, 10)) << "Escape stopped nothing";
    EXPECT_TRUE(WaitFor([] { return MenuWindows().empty(); }, 10)) << "Escape left the menu open";
    ASSERT_TRUE(WaitFor(Idle, 20));
    gCommand->Execute(kEmergencyStop);   // released
    EXPECT_TRUE(WaitFor([] { return !gMotionEngine->HardStopHeld(); }, 20));
}

// The jog panel: the jog speed it shows, the entries of its value editor and
// the speed they set, its pop-up pad (the emergency stop's key reaching the
// stop from it, the jog ending with it), and pop-ups that outlive it.
#include "PanelTestSupport.h"
#include "XInputSupport.h"

#include "machinecmds/MachineCommands.h"
#include "ui/panels/Comp_Jog.h"
#include "ui/panels/Comp_JogPanel.h"
#include "ui/panels/Comp_Panel_Editor.h"

#include <cmath>

using namespace PanelTest;

class JogPanel : public PanelEnv
{
protected:
    void SetUp() override
    {
        PanelEnv::SetUp();
        // The emergency stop runs for real; the script commands are recorded.
        MachineCommandServices services;
        services.dispatchScriptCommand = &RecordScriptCommand;
        services.dispatchRunCommand = &DispatchMachineRunCommand;
        SetMachineCommandServices(services);
        gSettings.speedTraverse = 600;
        gSettings.jogSpeed = 12;
        gSettings.jogStep = 1;
        gSettings.jogTimeout = 30000;
        gSettings.motionMaxSpeed = 2000000;
        gSettings.displayJogPanel = 0;
        gSettings.displayJogCrossXY = 0;
        gSettings.displayJogCrossUV = 0;
        window = std::make_unique<GuiTest::TestWindow>(400, 300);
        panel = std::make_unique<Comp_JogPanel>();
        panel->setBounds(20, 200, 260, 44);
        window->addAndMakeVisible(*panel);
        GuiTest::Settle();
    }
    void TearDown() override
    {
        CloseCallOuts();
        panel.reset();
        window.reset();
        PanelEnv::TearDown();
    }

    void Connect()
    {
        MakeEngine();
        ConnectSim();
        ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().IsAllSet(); }));
    }
    uint32_t JogDir() { return engine->GetJogDir(nullptr); }
    // The pointer moved onto the button and the X server's events of that
    // move taken before the press, so none arrives after it as its release.
    static void Press(juce::Component& b)
    {
        const juce::Point<int> at = b.getLocalBounds().getCentre();
        GuiTest::MouseEvent(b, at, juce::ModifierKeys(), 1000);
        GuiTest::Settle();
        GuiTest::MouseEvent(b, at, juce::ModifierKeys::leftButtonModifier);
    }

    // The pop-up pad or editor (the first open one), or null.
    template <class T>
    static T* PopUp()
    {
        for (juce::CallOutBox* box : CallOuts())
            if (T* t = GuiTest::FindChild<T>(*box))
                return t;
        return nullptr;
    }

    std::unique_ptr<GuiTest::TestWindow> window;
    std::unique_ptr<Comp_JogPanel> panel;
};

TEST_F(JogPanel, ShowsTheJogSpeedPerMinute)
{
    struct Case
    {
        double jogSpeed;
        int units, decimals;
        double shown;
        const char* text;
    };
    const Case cases[] = {
        {12, 0, 3, 720.0, "720.00"},
        {12, 1, 3, 12 * 60 / 25.4, "28.35"},
        {0.01, 0, 3, 0.6, "0.60"},
        {1000000, 0, 0, 6e7, "60000000"},
        {1000000, 1, 1, 6e7 / 25.4, "2362205"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        gSettings.jogSpeed = c.jogSpeed;
        gSettings.units = c.units;
        gSettings.displayNumberOfDecimals = c.decimals;
        panel = std::make_unique<Comp_JogPanel>();
        window->addAndMakeVisible(*panel);
        panel->setBounds(20, 200, 260, 44);
        gUIStateManager.OnTick();
        EXPECT_DOUBLE_EQ(panel->GetValue(), c.shown);
        EXPECT_EQ(panel->GetValueLabel().getText(), c.text);
        EXPECT_TRUE(gUIStateManager.IsRegistered(panel.get()));
    }
    const Comp_JogPanel* gone = panel.get();
    panel.reset();
    EXPECT_FALSE(gUIStateManager.IsRegistered(gone));
}

// An entry confirmed in the editor: the speed the command sets and the
// value shown at once. A text that is no number, and a speed outside the jog
// speed's range (0.6 to 60000000 mm/min), set nothing (jog speed -1 in the
// table): the speed and the panel keep what they had.
TEST_F(JogPanel, EntriesSetTheJogSpeed)
{
    constexpr double kKept = -1;
    struct Case
    {
        const char* text;
        int units, eval;
        double jogSpeed, shown;
    };
    const juce::String seventy = juce::String::repeatedString("1234567890", 7);
    const Case cases[] = {
        {"600", 0, 1, 10, 600},
        {"0", 0, 1, kKept, 0},
        {"-0", 0, 1, kKept, 0},
        {"-5", 0, 1, kKept, 0},
        {"-0.5", 0, 1, kKept, 0},
        {"12;5", 0, 1, kKept, 0},
        {"10 # mm", 0, 1, kKept, 0},
        {"", 0, 1, kKept, 0},
        {"", 0, 0, kKept, 0},
        {"-", 0, 0, kKept, 0},
        {"-", 0, 1, kKept, 0},
        {"*", 0, 1, kKept, 0},
        {"abc", 0, 0, kKept, 0},
        {"abc", 0, 1, kKept, 0},
        {"600abc", 0, 0, kKept, 0},
        {"2*300", 0, 0, kKept, 0},
        {"6e2", 0, 0, 10, 600},
        {"6e2", 0, 1, 10, 600},
        {"0.5", 0, 1, kKept, 0},   // 0.0083 per second: below 0.01
        {"0.6", 0, 1, 0.01, 0.6},  // the range's ends are taken
        {"6e7", 0, 1, 1000000, 6e7},
        {"0.7", 0, 1, 0.0116, 0.696},
        {"2*300", 0, 1, 10, 600},
        {"(1+2)*200", 0, 1, 10, 600},
        {"7e7", 0, 0, kKept, 0},
        {"7e7", 1, 0, kKept, 0},
        {"1e400", 0, 0, kKept, 0},   // no finite value: no number
        {"1e400", 0, 1, kKept, 0},
        {seventy.toRawUTF8(), 0, 0, kKept, 0},
        {seventy.toRawUTF8(), 1, 1, kKept, 0},
        {"10", 1, 1, 4.2333, 4.2333 * 60 / 25.4},
        {"10", 1, 0, 4.2333, 4.2333 * 60 / 25.4},
        {"0", 1, 1, kKept, 0},
        {"0.05", 1, 1, 0.0211, 0.0211 * 60 / 25.4},
        {"630,0", 0, 0, 10.5, 630},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.text) + " units " + juce::String(c.units) + " eval " + juce::String(c.eval));
        gSettings.units = c.units;
        gSettings.displayDoEval = c.eval;
        gSettings.jogSpeed = 3;
        const double shownBefore = panel->GetValue();
        Comp_Panel_Editor editor(-1, 1196, "");
        editor.GetEntry().setText(c.text, false);
        panel->changeListenerCallback(&editor);
        if (c.jogSpeed == kKept)
        {
            EXPECT_EQ(gSettings.jogSpeed, 3);
            EXPECT_EQ(panel->GetValue(), shownBefore);
            continue;
        }
        EXPECT_NEAR(gSettings.jogSpeed, c.jogSpeed, 1e-9);
        EXPECT_NEAR(panel->GetValue(), c.shown, 1e-6 * std::max(1.0, c.shown));
    }

    // An editor of another command sets nothing.
    gSettings.jogSpeed = 3;
    Comp_Panel_Editor other(-1, 926, "");
    other.GetEntry().setText("600", false);
    panel->changeListenerCallback(&other);
    EXPECT_EQ(gSettings.jogSpeed, 3);
}

// Above motionMaxSpeed an entry sets nothing, also from an editor made
// without the limits; a speed the command holds to motionMaxSpeed (set
// another way) shows from the next refresh tick on.
TEST_F(JogPanel, SpeedAboveTheMaximumShowsClampedAtTheNextTick)
{
    gSettings.motionMaxSpeed = 100;
    const double before = panel->GetValue();
    Comp_Panel_Editor editor(-1, 1196, "");
    editor.GetEntry().setText("60000", false);
    panel->changeListenerCallback(&editor);
    EXPECT_EQ(panel->GetValue(), before);
    EXPECT_EQ(gSettings.jogSpeed, 12);
    double v = 1000;
    gCommand->Execute(1196, &v, 0);
    EXPECT_EQ(gSettings.jogSpeed, 100);
    EXPECT_EQ(panel->GetValue(), before);
    gUIStateManager.OnTick();
    EXPECT_EQ(panel->GetValue(), 6000);
}

TEST_F(JogPanel, DoubleClickOpensTheEditorAndReturnSetsTheSpeed)
{
    gSettings.displayNumberOfDecimals = 3;
    gUIStateManager.OnTick();
    GuiTest::DoubleClick(panel->GetValueLabel(), panel->GetValueLabel().getLocalBounds().getCentre());
    ASSERT_TRUE(GuiTest::WaitFor([] { return PopUp<Comp_Panel_Editor>() != nullptr; }, 5));
    Comp_Panel_Editor& editor = *PopUp<Comp_Panel_Editor>();
    EXPECT_EQ(editor.GetCommandId(), 1196);
    EXPECT_EQ(editor.GetAxisRow(), -1);
    EXPECT_EQ(editor.GetCaption(), gCommand->GetItem(1196)->name);
    EXPECT_EQ(editor.GetText(), "720.00");
    EXPECT_EQ(panel->GetOpenEditorCount(), 1);
    juce::ComponentPeer& peer = *editor.getPeer();
    editor.GetEntry().grabKeyboardFocus();
    GuiTest::Type(peer, "600");
    GuiTest::Return(peer);
    ASSERT_TRUE(GuiTest::WaitFor([] { return CallOuts().empty(); }, 5));
    EXPECT_EQ(gSettings.jogSpeed, 10);
    EXPECT_EQ(panel->GetValue(), 600);
    EXPECT_EQ(panel->GetOpenEditorCount(), 0);
}

// The editor as the operator meets it, with the X server's pointer and
// keys: a double click on the speed opens it, and a speed of 0 or below the
// range is refused there, as in every number field: the field gets its
// first text back, the caption gives the range in red, nothing is set and
// the editor stays open. A speed in the range then sets the jog speed.
TEST_F(JogPanel, TheEditorRefusesASpeedOutsideTheRange)
{
    if (!XInput::Available())
        GTEST_SKIP() << "xdotool is not installed";
    gSettings.displayNumberOfDecimals = 3;
    gSettings.displayDoEval = 1;
    gUIStateManager.OnTick();
    ASSERT_TRUE(XInput::ClickCentre(panel->GetValueLabel(), 2));
    ASSERT_TRUE(GuiTest::WaitFor([] { return PopUp<Comp_Panel_Editor>() != nullptr; }, 5));
    juce::Component::SafePointer<Comp_Panel_Editor> editor(PopUp<Comp_Panel_Editor>());
    GuiTest::RunLoop(200);
    for (const char* typed : {"-0.5", "0", "0.5", "7e7", "12;5"})
    {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(XInput::ClickCentre(editor->GetEntry()));
        ASSERT_TRUE(XInput::Keys("ctrl+a"));
        ASSERT_TRUE(XInput::Type(typed));
        ASSERT_TRUE(XInput::Keys("Return"));
        ASSERT_TRUE(GuiTest::WaitFor([&] { return editor != nullptr && editor->IsRefusalShown(); }, 5));
        EXPECT_EQ(editor->GetCaption(), juce::String(typed) == "12;5" ? "Not a number: 12;5"
                                                                        : "Out of range: 0.60 to 60000000.00");
        EXPECT_EQ(editor->GetText(), "720.00") << "the first text is back";
        EXPECT_EQ(gSettings.jogSpeed, 12);
        EXPECT_EQ(panel->GetValue(), 720);
        EXPECT_TRUE(GuiTest::WaitFor([&] { return XInput::RedPixels(GuiTest::GrabComponent(*editor)) > 150; }, 5));
    }
    KeepPicture(*editor->getParentComponent(), "jog-editor-refused");
    ASSERT_TRUE(XInput::ClickCentre(editor->GetEntry()));
    ASSERT_TRUE(XInput::Keys("ctrl+a"));
    ASSERT_TRUE(XInput::Type("600"));
    ASSERT_TRUE(XInput::Keys("Return"));
    ASSERT_TRUE(GuiTest::WaitFor([] { return CallOuts().empty(); }, 5));
    EXPECT_EQ(gSettings.jogSpeed, 10);
    EXPECT_EQ(panel->GetValue(), 600);
}

// A speed above the machine's top speed (motionMaxSpeed, per second) is
// refused in the editor like any speed outside the range, and the caption
// gives the range it takes in the units the panel shows: the jog speed
// command held such a speed to the top speed without a word. The top speed
// itself is taken; without one (0) the jog speed's range alone counts.
TEST_F(JogPanel, TheEditorRefusesASpeedAboveTheMachinesTopSpeed)
{
    if (!XInput::Available())
        GTEST_SKIP() << "xdotool is not installed";
    struct Case
    {
        int units;
        double motionMaxSpeed;
        const char* over;      // refused when said is given
        const char* said;
        const char* taken;
        double jogSpeed;       // of taken
    };
    const Case cases[] = {
        {0, 40, "5000", "Out of range: 0.60 to 2400.00", "2400", 40},
        {1, 40, "100", "Out of range: 0.03 to 94.48", "94.48", 39.9965},
        {0, 0, "5000", nullptr, nullptr, 83.3333},
    };
    gSettings.displayNumberOfDecimals = 3;
    gSettings.displayDoEval = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.over) + " units " + juce::String(c.units) + " top " +
                     juce::String(c.motionMaxSpeed));
        gSettings.units = c.units;
        gSettings.motionMaxSpeed = c.motionMaxSpeed;
        gSettings.jogSpeed = 12;
        gUIStateManager.OnTick();
        const double shown = panel->GetValue();
        ASSERT_TRUE(XInput::ClickCentre(panel->GetValueLabel(), 2));
        ASSERT_TRUE(GuiTest::WaitFor([] { return PopUp<Comp_Panel_Editor>() != nullptr; }, 5));
        juce::Component::SafePointer<Comp_Panel_Editor> editor(PopUp<Comp_Panel_Editor>());
        GuiTest::RunLoop(200);
        const juce::String first = editor->GetText();
        auto enter = [&](const char* typed) {
            ASSERT_TRUE(XInput::ClickCentre(editor->GetEntry()));
            ASSERT_TRUE(XInput::Keys("ctrl+a"));
            ASSERT_TRUE(XInput::Type(typed));
            ASSERT_TRUE(XInput::Keys("Return"));
        };
        enter(c.over);
        if (c.said == nullptr)
        {
            ASSERT_TRUE(GuiTest::WaitFor([] { return CallOuts().empty(); }, 5));
            EXPECT_NEAR(gSettings.jogSpeed, c.jogSpeed, 1e-9);
            continue;
        }
        ASSERT_TRUE(GuiTest::WaitFor([&] { return editor != nullptr && editor->IsRefusalShown(); }, 5));
        EXPECT_EQ(editor->GetCaption(), c.said);
        EXPECT_EQ(editor->GetText(), first) << "the first text is back";
        EXPECT_EQ(gSettings.jogSpeed, 12);
        EXPECT_EQ(panel->GetValue(), shown);
        EXPECT_TRUE(GuiTest::WaitFor([&] { return XInput::RedPixels(GuiTest::GrabComponent(*editor)) > 150; }, 5));
        if (c.units == 0)
            KeepPicture(*editor->getParentComponent(), "jog-editor-above-top-speed");
        enter(c.taken);
        ASSERT_TRUE(GuiTest::WaitFor([] { return CallOuts().empty(); }, 5));
        EXPECT_NEAR(gSettings.jogSpeed, c.jogSpeed, 1e-9);
    }
}

// The icon button stops a running jog; it opens a pad only while the left
// column shows none.
TEST_F(JogPanel, ButtonStopsAJogAndOpensAPadWithoutThePermanentOne)
{
    struct Case
    {
        int displayJogPanel;
        bool jogging;
    };
    Connect();
    gSettings.displayNumberOfPosRows = 4;
    for (const Case& c : {Case{1, true}, Case{1, false}, Case{0, true}, Case{0, false}})
    {
        SCOPED_TRACE(juce::String(c.displayJogPanel) + (c.jogging ? " jogging" : " idle"));
        gSettings.displayJogPanel = c.displayJogPanel;
        if (c.jogging)
        {
            ASSERT_TRUE(engine->Jog(0x2, 5));
            ASSERT_EQ(JogDir(), 0x2u);
        }
        GuiTest::ClickCentre(panel->GetButton());
        EXPECT_EQ(JogDir(), 0u);
        GuiTest::RunLoop(100);
        if (c.displayJogPanel != 0)
        {
            EXPECT_TRUE(CallOuts().empty());
            continue;
        }
        ASSERT_TRUE(GuiTest::WaitFor([] { return PopUp<Comp_Jog>() != nullptr; }, 5));
        Comp_Jog& pad = *PopUp<Comp_Jog>();
        EXPECT_EQ(pad.getName(), "Jog");
        EXPECT_EQ(pad.getHeight(), 120);
        EXPECT_EQ(pad.getWidth(), 4 * 42 + 20) << "the width the pad gives itself";
        EXPECT_EQ(pad.GetGroup(0)->GetUnit(), 33);
        EXPECT_EQ(panel->GetOpenPadCount(), 1);
        KeepPicture(*pad.getParentComponent(), "jog-popup");
        CloseCallOuts();
        EXPECT_EQ(panel->GetOpenPadCount(), 0);
    }
}

// The key of the emergency stop pressed in the pop-up while its X+ is held
// ends the jog at once and engages the stop; the pop-up closes as well.
TEST_F(JogPanel, StopKeyInThePopUpPadStopsTheMachine)
{
    Connect();
    GuiTest::ClickCentre(panel->GetButton());
    ASSERT_TRUE(GuiTest::WaitFor([] { return PopUp<Comp_Jog>() != nullptr; }, 5));
    Comp_Jog& pad = *PopUp<Comp_Jog>();
    Comp_JogDrawableButton& plus = *pad.FindButton("X+");
    Press(plus);
    ASSERT_EQ(JogDir(), 0x2u);
    GuiTest::Key(*pad.getPeer(), juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(JogDir(), 0u);
    EXPECT_TRUE(GuiTest::WaitFor([&] { return engine->GetCtrl() == MotionCmd::CtrlStopHard; }, 10))
        << engine->GetCtrl();
    EXPECT_TRUE(GuiTest::WaitFor([] { return CallOuts().empty(); }, 5));
    // The stop is released again by its command.
    On_Machine_EmergencyStop();
    EXPECT_TRUE(GuiTest::WaitFor([&] { return engine->GetCtrl() == MotionCmd::CtrlNone; }, 10));
}

// A pop-up closed while its button is held (a click elsewhere, shutdown)
// takes its jog with it.
TEST_F(JogPanel, ClosingThePopUpEndsItsJog)
{
    Connect();
    GuiTest::ClickCentre(panel->GetButton());
    ASSERT_TRUE(GuiTest::WaitFor([] { return PopUp<Comp_Jog>() != nullptr; }, 5));
    Comp_JogDrawableButton& minus = *PopUp<Comp_Jog>()->FindButton("Y-");
    Press(minus);
    ASSERT_EQ(JogDir(), 0x4u);
    CloseCallOuts();
    EXPECT_TRUE(CallOuts().empty());
    EXPECT_EQ(JogDir(), 0u);
}

// Pop-ups that outlive the panel report to nothing.
TEST_F(JogPanel, PopUpsOutliveThePanel)
{
    GuiTest::ClickCentre(panel->GetButton());
    // A click outside the modal pop-up would close it: the editor opens as a
    // double click would open it.
    panel->PanelDoubleClicked(panel.get());
    ASSERT_TRUE(GuiTest::WaitFor(
        [] { return PopUp<Comp_Jog>() != nullptr && PopUp<Comp_Panel_Editor>() != nullptr; }, 5));
    EXPECT_EQ(panel->GetOpenPadCount(), 1);
    EXPECT_EQ(panel->GetOpenEditorCount(), 1);
    panel.reset();
    gSettings.jogSpeed = 3;
    Comp_Panel_Editor& editor = *PopUp<Comp_Panel_Editor>();
    editor.GetEntry().setText("600", false);
    editor.sendSynchronousChangeMessage();
    PopUp<Comp_Jog>()->sendSynchronousChangeMessage();
    EXPECT_EQ(gSettings.jogSpeed, 3) << "no panel took the entry";
}

// The panel follows the colour set at the refresh tick: its icon and number
// in the set's text colour.
TEST_F(JogPanel, FollowsTheColourSet)
{
    for (int set : {0, 1, 2, 3})
    {
        SCOPED_TRACE(set);
        gSettings.displayColorSet = set;
        gUIStateManager.OnTick();
        window->repaint();
        const juce::Colour text = GetUIColour(12);
        EXPECT_EQ(panel->GetTextColour(), text);
        EXPECT_EQ(panel->GetButtonColour(), text);
        const auto textPixels = [&](juce::Component& c) {
            const juce::Image shot = GuiTest::GrabComponent(c);
            int n = 0;
            for (int y = 0; y < shot.getHeight(); ++y)
                for (int x = 0; x < shot.getWidth(); ++x)
                    n += GuiTest::ColourNear(shot.getPixelAt(x, y), text, 8, 255) ? 1 : 0;
            return n;
        };
        EXPECT_TRUE(GuiTest::WaitFor([&] { return textPixels(panel->GetButton()) > 30; }, 5)) << "the icon";
        EXPECT_TRUE(GuiTest::WaitFor([&] { return textPixels(panel->GetValueLabel()) > 30; }, 5)) << "the number";
        KeepPicture(*panel, "jog-panel");
    }
}

// The spindle, mist and flood buttons of the main form's toolbar on the
// simulated controller, with no output pin set for any of them (the
// default): clicked with the X server's pointer, the second click switches
// off what the first switched on, and the button shows which it is.
#include "DialogTestSupport.h"
#include "ToolbarPointer.h"

#include <functional>

using namespace MachineIODialogTest;
using GuiTest::WaitFor;
using ToolbarPointer::FramePixels;
using ToolbarPointer::PointerClick;

class ToolbarSwitches : public DialogEnv
{
protected:
    void SetUp() override
    {
        DialogEnv::SetUp();
        if (IsSkipped())
            return;
#ifndef BREV_XDOTOOL
        GTEST_SKIP() << "xdotool is not installed";
#endif
        // Wide enough for the whole top toolbar.
        CloseForm();
        FormWindowTest::OpenFormWindow(form, holder, window, 1200, 700, false);
        Cmd().Refresh();
    }

    juce::ToolbarButton* Button(int id) { return ToolbarPointer::Button(form->GetLayout(), id); }

    // What the machine was told (the engine's switch record) of the switch
    // the command switches.
    int ModalState(int id)
    {
        const SwitchState s = engine->Switches().Now();
        return id == 260 ? s.mist : id == 261 ? s.flood : s.ModalSpindle();
    }
};

TEST_F(ToolbarSwitches, TheSecondClickSwitchesOffWhatTheFirstSwitchedOn)
{
    ASSERT_EQ(gSettings.ioOutputSpindlePin, 0);
    ASSERT_EQ(gSettings.ioOutputMistPin, 0);
    ASSERT_EQ(gSettings.ioOutputFloodPin, 0);
    Code("S8000");
    struct Case
    {
        const char* what;
        int id;
        int displayCmd;   // displaySpindleCmd and displayCoolantCmd: 0 directly, 1 through M-codes
        std::function<bool(bool)> machineShows;
    };
    const auto spindle = [this](bool on) { return on ? Spindle() > 0.0 : Spindle() == 0.0; };
    const auto none = [](bool) { return true; };   // no output: only the interpreter knows
    const Case cases[] = {
        {"spindle", 262, 0, spindle},
        {"mist", 260, 0, none},
        {"flood", 261, 0, none},
        {"spindle through M3 and M5", 262, 1, spindle},
        {"flood through M8 and M18", 261, 1, none},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gSettings.displaySpindleCmd = gSettings.displayCoolantCmd = c.displayCmd;
        Cmd().Refresh();
        juce::ToolbarButton* button = Button(c.id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(WaitFor([&] { return button->isEnabled() && button->isShowing(); }, 5));
        EXPECT_FALSE(button->getToggleState());
        EXPECT_EQ(FramePixels(*button), 0);
        for (bool on : {true, false})
        {
            SCOPED_TRACE(on ? "first click" : "second click");
            // As a machinist waits for the button to be usable (a job through
            // M-codes holds it while the machine is busy).
            ASSERT_TRUE(WaitFor(
                [&] {
                    gUIStateManager.OnTick();
                    return button->isEnabled();
                },
                10))
                << "busy " << IsMachineBusy() << ", item enabled " << Cmd().GetItem(c.id)->enabled.load();
            ASSERT_TRUE(PointerClick(*button));
            EXPECT_TRUE(WaitFor(
                [&] {
                    WaitUntilReady();
                    return (ModalState(c.id) != 0) == on && c.machineShows(on);
                },
                10))
                << "state " << ModalState(c.id) << ", spindle " << Spindle() << ", busy " << IsMachineBusy()
                << ", enabled " << button->isEnabled() << ", alerts "
                << ::testing::PrintToString(EngineTest::AlertMessages());
            // The display refresh shows the state on the button.
            EXPECT_TRUE(WaitFor(
                [&] {
                    gUIStateManager.OnTick();
                    return button->getToggleState() == on;
                },
                10));
            if (on)
            {
                EXPECT_GT(FramePixels(*button), 20);
                KeepPicture(*window, juce::String("toolbar-on-") + juce::String(c.id) + "-" +
                                         juce::String(c.displayCmd));
            }
            else
                EXPECT_EQ(FramePixels(*button), 0);
        }
    }
    KeepPicture(*window, "toolbar-switches");
}

// A running cut keeps its spindle: the button is not offered while the
// program runs, and a click on it there does nothing. Paused, the button
// stops the spindle; the resume turns it back on before the cut goes on.
TEST_F(ToolbarSwitches, TheSpindleButtonLeavesARunningCutAloneAndTheResumeTurnsItBack)
{
    gSettings.displaySpindleCmd = 0;
    Cmd().Refresh();
    juce::ToolbarButton* button = Button(262);
    ASSERT_NE(button, nullptr);
    auto refreshed = [&](std::function<bool()> pred) {
        return WaitFor(
            [&] {
                RunPostedCalls();
                gUIStateManager.OnTick();
                return pred();
            },
            10);
    };
    auto x = [this] { return MachinePosition().axis[0]; };

    LoadProgram("S8000 M3\nG1 X20 F600\nG1 X0\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return x() > 1.0 && Spindle() > 0.0; }, 10));
    ASSERT_TRUE(refreshed([&] { return !button->isEnabled() && button->getToggleState(); }))
        << "a running program's spindle button is not offered";
    GuiTest::Settle();
    KeepPicture(*window, "toolbar-spindle-running");
    ASSERT_TRUE(PointerClick(*button));
    WaitFor([] { return false; }, 0.3);
    EXPECT_GT(Spindle(), 0.0) << "the cut goes on with its spindle";
    EXPECT_EQ(ModalState(262), 1);

    // Paused: the click stops the spindle.
    Cmd().Execute(230);
    ASSERT_TRUE(refreshed([&] { return engine->IsHeld() && button->isEnabled(); }));
    const double pausedAt = x();
    ASSERT_TRUE(PointerClick(*button));
    ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0 && ModalState(262) == 0; }, 10));
    EXPECT_TRUE(refreshed([&] { return !button->getToggleState(); }));
    GuiTest::Settle();
    KeepPicture(*window, "toolbar-spindle-paused-off");

    // The resume: the spindle turns again before the tool moves on.
    Cmd().Execute(230);
    ASSERT_TRUE(WaitFor([&] { return x() > pausedAt + 0.5 || Spindle() > 0.0; }, 10));
    EXPECT_GT(Spindle(), 0.0) << "the machine moved on at X " << x() << " from " << pausedAt
                              << " with the spindle stopped";
    EXPECT_EQ(ModalState(262), 1);
    EXPECT_TRUE(refreshed([&] { return button->getToggleState() && !button->isEnabled(); }));
    engine->SetCtrlStopSoftBegin();
    ASSERT_TRUE(WaitIdle());
}

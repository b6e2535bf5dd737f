// The position tab of the main form on the simulated controller: a value
// typed into a work row's editor and an axis button of the machine page run
// their commands' macros to the end.
#include "DialogTestSupport.h"

#include "ui/mainwindow/Layout_Main.h"
#include "ui/panels/Comp_PositionTab.h"
#include "ui/panels/Comp_StateSpeed.h"
#include "ui/panels/Comp_StateTab.h"
#include "ui/settings/Form_Settings.h"
#include "ui/toolkit/MyDocumentWindow.h"

using namespace MachineIODialogTest;
using GuiTest::WaitFor;

class PositionTabOnSim : public DialogEnv
{
protected:
    Comp_PositionTab& Tab()
    {
        Layout_Main* layout = form->GetLayout();
        EXPECT_NE(layout, nullptr);
        return layout->GetLeftColumn().GetPositionTab();
    }
    // Takes the work position from the interpreter's own conversion, so the checks do not lean on
    // the text a row shows. The machine position is read before the lock is taken; the lock covers
    // only ToWork.
    Position9 Work()
    {
        const Position9 m = MachinePosition();
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        Position9 w;
        gInterpreter.ToWork(m, &w);
        return w;
    }
    // Refresh ticks until the row shows the text.
    static bool Shows(Comp_PositionPanel& row, const juce::String& text)
    {
        // The tick is part of the polled condition, so each poll refreshes the display before
        // comparing. The text must match exactly, decimals included.
        return WaitFor([&] {
            gUIStateManager.OnTick();
            return row.GetValueLabel().getText() == text;
        });
    }
};

TEST_F(PositionTabOnSim, TypedWorkValueAndMachineAxisButton)
{
    // G92.1 cancels a G92 offset first, so work and machine X both start at 3. X and Y differ so
    // that a mix-up of rows would show.
    Code("G92.1\nG0 X3 Y4");
    form->ShowPanelPosition(true);
    form->ApplyDisplaySettings();
    GuiTest::Settle();
    Comp_PositionTab& tab = Tab();
    ASSERT_TRUE(tab.isShowing());
    tab.setCurrentTabIndex(0);
    GuiTest::Settle();
    Comp_PositionPanel& workX = tab.GetWorkPage().GetRow(0);
    ASSERT_TRUE(Shows(workX, "3.000"));

    GuiTest::DoubleClick(workX.GetValueLabel(), {workX.getWidth() - 20, 30});
    Comp_Panel_Editor* editor = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (editor = GuiTest::FindOnDesktop<Comp_Panel_Editor>()) != nullptr; }));
    EXPECT_EQ(editor->GetText(), "3.000");
    // Keys sent to the peer go to whatever has the focus, so typing has to wait until the entry
    // holds it.
    ASSERT_TRUE(WaitFor([&] { return editor->GetEntry().hasKeyboardFocus(false); }));
    juce::ComponentPeer& peer = *editor->getPeer();
    // The first key must replace the opened text: appending would give 3.00012.5 instead of 12.5.
    for (const char* key : {"1", "2", ".", "5"})
    {
        GuiTest::Type(peer, key);
        GuiTest::Settle();
    }
    EXPECT_EQ(editor->GetText(), "12.5");
    GuiTest::Return(peer);
    // Return closes the editor, so its peer must not be used from here on. The positions are read
    // only once the controller is ready again.
    ASSERT_TRUE(WaitFor([] { return GuiTest::FindOnDesktop<Comp_Panel_Editor>() == nullptr; }));
    ASSERT_TRUE(WaitUntilReady());
    // Work X 12.5 at machine X 3 means an offset of 3 - 12.5 = -9.5, with no axis movement.
    EXPECT_NEAR(Work().axis[0], 12.5, 1e-9);
    EXPECT_NEAR(MachinePosition().axis[0], 3.0, 1e-9) << "only the work position changes";
    EXPECT_TRUE(Shows(workX, "12.500"));

    gSettings.displayMachinePosBtnMode = 1;
    tab.setCurrentTabIndex(1);
    GuiTest::Settle();
    Comp_PositionPanel& machineY = tab.GetMachinePage().GetRow(1);
    ASSERT_TRUE(Shows(machineY, "4.000"));
    GuiTest::ClickCentre(machineY.GetButton());
    // Readiness alone proves nothing, as the controller may still be idle before the click's
    // command starts. The poll therefore goes on until Y has gone from 4 to 0.
    ASSERT_TRUE(WaitFor([this] {
        WaitUntilReady();
        return std::abs(MachinePosition().axis[1]) < 1e-9;
    }));
    EXPECT_NEAR(MachinePosition().axis[0], 3.0, 1e-9);
    EXPECT_TRUE(Shows(machineY, "0.000"));
    KeepPicture(tab, "positions-sim");
}

// The number of decimals of the rows applies at the settings window's OK,
// on every page, as the colours do; the feed and spindle rows of the state
// tab, which show one fewer, follow too.
TEST_F(PositionTabOnSim, DecimalsApplyAtSettingsOk)
{
    Code("G92.1\nG0 X3 Y4");
    gSettings.displayNumberOfDecimals = 3;
    form->ShowPanelPosition(true);
    form->ApplyDisplaySettings();
    GuiTest::Settle();
    Comp_PositionTab& tab = Tab();
    tab.setCurrentTabIndex(0);
    GuiTest::Settle();
    // This reference is used again after each OK, so the test relies on the row being updated in
    // place and not rebuilt.
    Comp_PositionPanel& workX = tab.GetWorkPage().GetRow(0);
    ASSERT_TRUE(Shows(workX, "3.000"));
    Comp_StateSpeed& speed = form->GetLayout()->GetLeftColumn().GetStateTab().GetSpeedPage();
    ASSERT_TRUE(speed.isShowing());
    // Takes the speed rows' own count, one below the setting. juce::String treats 0 decimals as no
    // fixed count, so that case is spelled out as "0".
    const auto speedsShow = [&](int decimals) {
        return WaitFor([&] {
            gUIStateManager.OnTick();
            return speed.GetFeedPanel().GetDecimals() == decimals &&
                   speed.GetSpindlePanel().GetDecimals() == decimals &&
                   speed.GetFeedPanel().GetValueLabel().getText() == (decimals > 0 ? juce::String(0.0, decimals) : "0");
        });
    };
    ASSERT_TRUE(speedsShow(2));

    // One value lies below the starting 3 and one above; 1 also takes the speed rows down to 0
    // decimals.
    for (int decimals : {1, 4})
    {
        SCOPED_TRACE(decimals);
        form->ShowSettings();
        GuiTest::Settle();
        MyDocumentWindow* w = form->GetSettingsWindow();
        ASSERT_NE(w, nullptr);
        auto* settings = dynamic_cast<Form_Settings*>(w->GetContent());
        ASSERT_NE(settings, nullptr);
        settings->GetSettings().displayNumberOfDecimals = decimals;
        GuiTest::ClickCentre(settings->GetOkButton());
        // Once the window is gone, w and settings must not be used; the next pass fetches them
        // anew.
        ASSERT_TRUE(WaitFor([&] { return form->GetSettingsWindow() == nullptr; }, 10));
        ASSERT_TRUE(WaitUntilReady());
        const juce::String three = juce::String(3.0, decimals);
        EXPECT_TRUE(Shows(workX, three)) << workX.GetValueLabel().getText();
        EXPECT_TRUE(speedsShow(decimals - 1)) << speed.GetFeedPanel().GetValueLabel().getText();
        tab.setCurrentTabIndex(1);
        GuiTest::Settle();
        EXPECT_TRUE(Shows(tab.GetMachinePage().GetRow(1), juce::String(4.0, decimals)));
        // Returns to the work page for the next pass and the closing picture.
        tab.setCurrentTabIndex(0);
        GuiTest::Settle();
    }
    KeepPicture(tab, "positions-decimals");
}

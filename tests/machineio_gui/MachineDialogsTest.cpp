// The other windows of the Machine menu: the camera offset dialog, the
// controller-parameter window, the override rows of the speed panels and the
// firmware updater's question.

#include "DialogTestSupport.h"

#include "controller/FirmwareUpdate.h"
#include "machinecmds/ControllerCommands.h"
#include "ui/dialogs/Form_ControllerParams.h"
#include "ui/dialogs/Form_DlgWebCamOffset.h"
#include "ui/mainwindow/Layout_Main.h"
#include "ui/mainwindow/MachineCmdSeams.h"
#include "ui/panels/Comp_BasePanelOvrd.h"
#include "ui/panels/Comp_PositionTab.h"

using namespace MachineIODialogTest;
using GuiTest::ClickCentre;
using GuiTest::WaitFor;

class MachineDialogs : public DialogEnv
{
};

TEST_F(MachineDialogs, CameraOffsetDialogEditsBothReadings)
{
    const double first[3] = {-50, 15, -10};
    const double second[3] = {-51, 16, -40};
    for (bool ok : {false, true})
    {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        std::copy(first, first + 3, gSettings.cameraOffset1);
        std::copy(second, second + 3, gSettings.cameraOffset2);
        Cmd().Execute(1016);
        MyDocumentWindow* w = FindDialog<Form_DlgWebCamOffset>();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getName(), juce::String("Brevantic Camera Offset"));
        EXPECT_TRUE(w->isCurrentlyModal());
        EXPECT_TRUE(form->IsBusy());
        auto* dlg = dynamic_cast<Form_DlgWebCamOffset*>(w->GetContent());
        KeepPicture(*w, "camera-offset");
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_EQ(dlg->GetValueSlider(0, a)->GetValue(), first[a]);
            EXPECT_EQ(dlg->GetValueSlider(1, a)->GetValue(), second[a]);
        }
        Enter(*dlg->GetValueSlider(1, 2), "-35.5");
        Enter(*dlg->GetValueSlider(0, 0), "abc");
        ClickCentre(ok ? dlg->GetOkButton() : dlg->GetCancelButton());
        ASSERT_TRUE(DialogGone<Form_DlgWebCamOffset>());
        ASSERT_TRUE(WaitFor([this] { return !form->IsBusy(); }));
        EXPECT_EQ(gSettings.cameraOffset1[0], ok ? 0.0 : -50.0);
        EXPECT_EQ(gSettings.cameraOffset1[1], 15.0);
        EXPECT_EQ(gSettings.cameraOffset2[2], ok ? -35.5 : -40.0);
    }
}

TEST_F(MachineDialogs, ControllerParametersWindowClosesUnderTheOverlay)
{
    Cmd().Execute(1126);
    MyDocumentWindow* w = FindDialog<Form_ControllerParams>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isCurrentlyModal());
    EXPECT_FALSE(w->isAlwaysOnTop());
    EXPECT_TRUE(form->IsBusy());
    auto* dlg = dynamic_cast<Form_ControllerParams*>(w->GetContent());
    EXPECT_EQ(dlg->GetTitle(), juce::String("Controller Parameters"));
    ClickCentre(dlg->GetCloseButton());
    ASSERT_TRUE(DialogGone<Form_ControllerParams>());
    EXPECT_TRUE(WaitFor([this] { return !form->IsBusy(); }));

    // The title bar's close button ends it the same way.
    Cmd().Execute(1126);
    w = FindDialog<Form_ControllerParams>();
    ASSERT_NE(w, nullptr);
    ClickCentre(*w->getCloseButton());
    ASSERT_TRUE(DialogGone<Form_ControllerParams>());
    EXPECT_TRUE(WaitFor([this] { return !form->IsBusy(); }));
}

TEST_F(MachineDialogs, ShowFlipsTheOverrideRowOfItsPanel)
{
    Layout_Main* layout = form->GetLayout();
    ASSERT_NE(layout, nullptr);
    Comp_StateSpeed& speed = layout->GetLeftColumn().GetStateTab().GetSpeedPage();
    Comp_BasePanelOvrd& feed = speed.GetFeedPanel();
    Comp_BasePanelOvrd& spindle = speed.GetSpindlePanel();
    speed.setSize(200, 300);
    ASSERT_TRUE(feed.IsExpanded());
    ASSERT_TRUE(spindle.IsExpanded());
    const int shownHeight = feed.getHeight();

    Cmd().Execute(246);
    EXPECT_FALSE(feed.IsExpanded());
    EXPECT_TRUE(spindle.IsExpanded());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(feed.GetOverrideControl(i).isVisible());
    EXPECT_LT(feed.getHeight(), shownHeight) << "the page laid out again";
    EXPECT_EQ(spindle.getY(), feed.getBottom());

    Cmd().Execute(252);
    EXPECT_FALSE(spindle.IsExpanded());
    Cmd().Execute(246);
    EXPECT_TRUE(feed.IsExpanded());
    EXPECT_EQ(feed.getHeight(), shownHeight);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(feed.GetOverrideControl(i).isVisible());

    // Without a main form: nothing.
    CloseForm();
    Cmd().Execute(246);
    Cmd().Execute(252);
}

// The updater's question: a modal box answered through its window.
TEST_F(MachineDialogs, FirmwareQuestionIsAModalBox)
{
    struct Case
    {
        int key;
        bool answer;
    };
    for (const Case c : {Case{juce::KeyPress::returnKey, true}, Case{juce::KeyPress::escapeKey, false}})
    {
        juce::String shownTitle;
        // Posted first: runs inside the question's modal loop.
        std::function<void()> answer;
        answer = [&] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* a = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
                    if (a->isCurrentlyModal() && a->getPeer() != nullptr)
                    {
                        shownTitle = a->getName();
                        GuiTest::Key(*a->getPeer(), juce::KeyPress(c.key));
                        return;
                    }
            juce::MessageManager::callAsync(answer);
        };
        juce::MessageManager::callAsync(answer);
        EXPECT_EQ(AskFirmwareQuestion("Firmware", "USB Controller v2 will be updated.", "OK", "Cancel"), c.answer);
        EXPECT_EQ(shownTitle, juce::String("Firmware"));
    }
}

// The update's result: a plain message box; Escape only closes it (an engine
// alert would raise the emergency stop).
TEST_F(MachineDialogs, FirmwareResultBoxClosesWithoutAStop)
{
    for (bool ok : {true, false})
    {
        form->SetBusy(true);
        OnFirmwareUpdateDone(ok, "Firmware update SUCCESS!", nullptr);
        EXPECT_FALSE(form->IsBusy());
        juce::AlertWindow* box = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* a = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
                    if (a->isVisible() && a->getPeer() != nullptr)
                        box = a;
            return box != nullptr;
        }));
        EXPECT_EQ(box->getName(), juce::String("Firmware"));
        EXPECT_EQ(box->getNumButtons(), 1);
        EXPECT_TRUE(MotionEngine::GetPendingAlerts().empty());
        GuiTest::Key(*box->getPeer(), juce::KeyPress(juce::KeyPress::escapeKey));
        EXPECT_TRUE(WaitFor([] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)) != nullptr)
                    return false;
            return true;
        }));
        EXPECT_FALSE(machine.IsStopRequested()) << "no emergency stop";
    }
}

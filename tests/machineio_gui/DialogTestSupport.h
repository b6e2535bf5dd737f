#pragma once
// The machine-action tests' set-up (engine on the simulated controller, the
// command table) with the main form in a window on the test's X server, and
// helpers that find and drive the dialogs those commands open. Input goes
// through the windows' peers.

#include "MachineIOSupport.h"

#include "FormWindowSupport.h"
#include "GuiTestSupport.h"
#include "XGrab.h"

#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainFormComponent.h"
#include "ui/mainwindow/UIState.h"
#include "ui/toolkit/MySlider.h"

namespace MachineIODialogTest
{

// The value box of a slider.
inline juce::Label& ValueBox(MySliderBase& s)
{
    auto* box = GuiTest::FindChild<MySliderBase::MySliderBaseLabelComp>(s);
    EXPECT_NE(box, nullptr);
    return *box;
}

class DialogEnv : public MachineIOTest::SimMachineEnv
{
protected:
    void SetUp() override
    {
        SimMachineEnv::SetUp();
        gSettings.displayColorSet = 1;
        gSettings.displayMenuSize = 24;
        gSettings.displayMenuDlgSize = 20;
        gSettings.displayDlgX = gSettings.displayDlgY = -1;
        // BREV_COLOUR_SET picks the colour set for a person looking at the
        // pictures (KeepPicture).
        if (const char* set = std::getenv("BREV_COLOUR_SET"))
            gSettings.displayColorSet = std::atoi(set);
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        OpenForm();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        GuiTest::Settle();
        for (MyDocumentWindow* w : GuiTest::OpenDialogWindows())
            if (w != window)
                delete w;
        CloseForm();
        gUIStateManager.Stop();
        gUIStateManager.Clear();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        SimMachineEnv::TearDown();
    }

    // With BREV_SCREENSHOT_DIR set, keeps the window as the X server shows it
    // there ("<name>-set<N>.png"), for a person to look at.
    static void KeepPicture(juce::Component& w, const juce::String& name)
    {
        if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
        {
            w.repaint();
            GuiTest::Settle();
            GuiTest::SavePng(GuiTest::GrabComponent(w), juce::File(dir).getChildFile(
                                                         name + "-set" + juce::String(GetUIColourSet()) + ".png"));
        }
    }

    // The main form as the main window makes it, in a window of its own.
    void OpenForm()
    {
        FormWindowTest::OpenFormWindow(form, holder, window, 800, 600, false);
    }

    void CloseForm()
    {
        FormWindowTest::CloseFormWindow(form, holder, window);
    }

    // The one open dialog window whose content is a T, once it is shown.
    template <class T>
    MyDocumentWindow* FindDialog()
    {
        MyDocumentWindow* found = nullptr;
        GuiTest::WaitFor(
            [&] {
                for (MyDocumentWindow* w : GuiTest::OpenDialogWindows())
                    if (dynamic_cast<T*>(w->GetContent()) != nullptr && w->isShowing() && w->getPeer() != nullptr)
                        found = w;
                return found != nullptr;
            },
            5);
        return found;
    }
    template <class T>
    bool DialogGone()
    {
        return GuiTest::WaitFor([] {
            for (MyDocumentWindow* w : GuiTest::OpenDialogWindows())
                if (dynamic_cast<T*>(w->GetContent()) != nullptr)
                    return false;
            return true;
        });
    }

    // Types text into a slider's box and presses Return.
    void Enter(MySliderBase& slider, const juce::String& text)
    {
        juce::Label& box = ValueBox(slider);
        GuiTest::ClickCentre(box);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return box.isBeingEdited(); }));
        juce::ComponentPeer& peer = *slider.getTopLevelComponent()->getPeer();
        GuiTest::Ctrl(peer, 'a');
        if (text.isEmpty())
            GuiTest::Key(peer, juce::KeyPress(juce::KeyPress::deleteKey)); // the field emptied
        else
            GuiTest::Type(peer, text);
        GuiTest::Return(peer);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return !box.isBeingEdited(); }));
        GuiTest::Settle();
    }

    double Param(const char* name)
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        return gInterpreter.state.globalParams.GetNamedParam(name);
    }
    void SetParam(const char* name, double value)
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.state.globalParams.SetNamedParam(name, 0, 0, value);
    }

    MyLookAndFeel lookAndFeel;
    MainForm* form = nullptr;
    juce::Component* holder = nullptr;
    MyDocumentWindow* window = nullptr;
};

} // namespace MachineIODialogTest

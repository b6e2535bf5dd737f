#pragma once
// The main form in a dialog window on the test's X server, over the engine
// tests' set-up (defaults loaded, a profile folder, gMachineState), with the
// command table as gCommand whose host callback records the executed ids.

#include "EngineTestSupport.h"
#include "FormWindowSupport.h"
#include "GuiTestSupport.h"

#include "app/Command.h"
#include "controller/ControllerSim.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainFormComponent.h"
#include "ui/mainwindow/UIState.h"
#include "ui/panels/Comp_GCode.h"

#include <vector>

namespace MainFormTest
{

inline std::vector<int>& Executed()
{
    static std::vector<int> ids;
    return ids;
}
inline void RecordId(int id)
{
    Executed().push_back(id);
}

// Closes every alert window left on the desktop.
inline void CloseAlerts()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    GuiTest::Settle();
}

// The topmost alert window on the desktop whose message contains text; null when none.
inline juce::AlertWindow* FindAlert(const juce::String& text = {})
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* a = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
            if (a->isVisible() && (text.isEmpty() || a->getDescription().contains(text)))
                return a;
    return nullptr;
}

inline int CountAlerts()
{
    int n = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)) != nullptr)
            ++n;
    return n;
}

// Presses a key in the alert window through its peer.
inline void PressKey(juce::AlertWindow& alert, int keyCode)
{
    GuiTest::Key(*alert.getPeer(), juce::KeyPress(keyCode));
}

class FormEnv : public EngineTest::EngineEnv
{
protected:
    void SetUp() override
    {
        EngineTest::EngineEnv::SetUp();
        savedSet = gSettings.displayColorSet;
        gSettings.displayColorSet = 1;
        gSettings.displayMenuSize = 24;
        gSettings.displayMenuDlgSize = 20;
        gSettings.displayDlgX = gSettings.displayDlgY = -1;
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        Executed().clear();
        gCompGCode = &panel;
    }

    void TearDown() override
    {
        CloseForm();
        CloseAlerts();
        gCompGCode = nullptr;
        gUIStateManager.Stop();
        gUIStateManager.Clear();
        if (gCommand != nullptr)
            gCommand->SetCallback(nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        EngineTest::EngineEnv::TearDown();
        MainForm::SetCpuCountOverride(0);
        MainForm::SetProgress(0.0);
    }

    // The form as the main window makes it (outline 0, tab-bar indent -1),
    // shown in a dialog window of the given size.
    MainForm& OpenForm(int width = 800, int height = 600)
    {
        CloseForm();
        FormWindowTest::OpenFormWindow(form, holder, window, width, height, true);
        return *form;
    }

    void CloseForm()
    {
        FormWindowTest::CloseFormWindow(form, holder, window);
    }

    MainFormComponent& Comp() { return *form->GetFormComponent(); }

    Command& MakeTable()
    {
        delete gCommand;
        gCommand = new Command();
        gCommand->RebuildKeyList();
        gCommand->SetCallback(&RecordId);
        return *gCommand;
    }

    // n ticks of the refresh manager.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            gUIStateManager.OnTick();
    }

    MyLookAndFeel lookAndFeel;
    Comp_GCode panel;
    MainForm* form = nullptr;
    juce::Component* holder = nullptr;
    MyDocumentWindow* window = nullptr;
    int savedSet = 1;
};

} // namespace MainFormTest

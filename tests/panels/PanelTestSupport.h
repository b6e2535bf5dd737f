#pragma once
// The display panels' tests: the engine tests' profile, interpreter and
// machine state, a real command table whose script commands are recorded
// instead of run, the program's look-and-feel and a window on the test's X
// server. Input goes through the window's peer.

#include "EngineTestSupport.h"
#include "GuiTestSupport.h"
#include "XGrab.h"

#include "app/MachineCommandSeam.h"
#include "ui/panels/UIState.h"
#include "ui/toolkit/MyLookAndFeel.h"
#include "ui/toolkit/UIColours.h"

#include <vector>

namespace PanelTest
{

// One call of a script command as its handler saw it.
struct SeenCommand
{
    int id = 0;
    bool hasArg = false;
    int axis = -1;
    double value = 0.0;
};

inline std::vector<SeenCommand>& Seen()
{
    static std::vector<SeenCommand> seen;
    return seen;
}

inline bool RecordScriptCommand(Command&, int id, const void* argument)
{
    SeenCommand c;
    c.id = id;
    if (argument != nullptr)
    {
        const auto* arg = static_cast<const CommandAxisArg*>(argument);
        c.hasArg = true;
        c.axis = arg->axis;
        c.value = arg->value;
    }
    Seen().push_back(c);
    return true;
}

#ifdef BREV_XDOTOOL
// Runs xdotool with the arguments while the message loop goes on; true when
// it ended well.
inline ::testing::AssertionResult Xdo(const juce::StringArray& arguments)
{
    std::vector<std::string> command{BREV_XDOTOOL};
    for (const juce::String& a : arguments)
        command.push_back(a.toStdString());
    return GuiTest::RunTool(command);
}
#endif

class PanelEnv : public EngineTest::EngineEnv
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        gSettings.displayColorSet = 1;
        gSettings.displayDoEval = 1;
        gSettings.displayMenuSize = 24;
        gSettings.displayMenuDlgSize = 20;
        gSettings.units = 0;
        gSettings.displayNumberOfDecimals = 3;
        gSettings.displayNumberOfPosRows = 4;
        for (int i = 0; i < 9; ++i)
            gSettings.displayAxisOrder[i] = i;
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        gCommand = new Command;
        MachineCommandServices recording;
        recording.dispatchScriptCommand = &RecordScriptCommand;
        previousServices = SetMachineCommandServices(recording);
        Seen().clear();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        CloseCallOuts();
        GuiTest::Settle();
        SetMachineCommandServices(previousServices);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        EngineEnv::TearDown();
    }

    // Every call-out box on the desktop.
    static std::vector<juce::CallOutBox*> CallOuts()
    {
        std::vector<juce::CallOutBox*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*>(desktop.getComponent(i)))
                found.push_back(box);
        return found;
    }
    static void CloseCallOuts()
    {
        for (juce::CallOutBox* box : CallOuts())
            box->dismiss();
        GuiTest::Settle();
    }

    // Sets the machine (and motor) positions of the machine state.
    void SetMachine(const Position9& p, const Position9* motors = nullptr)
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.machinePosition = p;
        machine.motorPosition = motors != nullptr ? *motors : p;
    }

    // With BREV_SCREENSHOT_DIR set, keeps the component as the X server shows
    // it there ("<name>-set<N>.png"), for a person to look at.
    static void KeepPicture(juce::Component& c, const juce::String& name)
    {
        if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
        {
            c.repaint();
            GuiTest::Settle();
            GuiTest::SavePng(GuiTest::GrabComponent(c), juce::File(dir).getChildFile(
                                                         name + "-set" + juce::String(GetUIColourSet()) + ".png"));
        }
    }

    MyLookAndFeel lookAndFeel;
    MachineCommandServices previousServices;
};

} // namespace PanelTest

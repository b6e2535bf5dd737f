#pragma once
// Shared set-up of the machine-action tests: the script tests' profile and
// command table with the engine on the simulated controller, connected.

#include "MachineScriptSupport.h"

#include <string>

namespace MachineIOTest
{

class SimMachineEnv : public MachineScriptTest::ScriptEnv
{
protected:
    void SetUp() override
    {
        ScriptEnv::SetUp();
        gSettings.connectionPrimaryDevice = 0;   // the simulator, for reconnects
        MakeEngine();
        ConnectSim();
        ASSERT_TRUE(EngineTest::WaitFor([] { return IsControllerConnected(); }));
        Cmd().Refresh();
    }

    // The spindle and coolant settings a switch test starts from: switched
    // at once (not through G-code), no output but the flood's (0: none), no
    // start or stop time.
    static void PlainSwitchSettings(int floodPin)
    {
        gSettings.displaySpindleCmd = gSettings.displayCoolantCmd = 0;
        gSettings.ioOutputMistPin = gSettings.ioOutputSpindlePin = 0;
        gSettings.ioOutputFloodPin = floodPin;
        gSettings.ioOutputSpindleTimeStart = gSettings.ioOutputSpindleTimeStop = 0;
    }

    // Runs the text once the engine takes code (the controller may still be
    // running out the last job's steps) and waits until it takes code again;
    // then the follow-ups and a refresh of the command states.
    void Code(const std::string& text)
    {
        ASSERT_TRUE(EngineTest::WaitFor([this] { return engine->CanExecute(); })) << "the engine takes no code";
        ASSERT_TRUE(engine->Execute(juce::String(text), nullptr));
        ASSERT_TRUE(WaitUntilReady());
    }
    // Waits until the machine is ready for code, then runs the posted calls
    // and refreshes the command states, as the window does when its lamp
    // shows the machine at rest: the controller's report of its empty buffer
    // raises no engine event, so a refresh posted at the job's end may have
    // found it still busy.
    bool WaitUntilReady()
    {
        const bool ready = EngineTest::WaitFor([this] {
            return engine->GetEngineState() == MotionEngine::StateIdle && !IsMachineBusy() && engine->CanExecute();
        });
        RunPostedCalls();
        Cmd().Refresh();
        return ready;
    }

    uint32_t Outputs()
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.output;
    }
    double Spindle()
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.spindleSpeed;
    }
};

} // namespace MachineIOTest

#pragma once
// Shared set-up of the run-control tests: the machine-command tests' profile,
// engine and simulated controller, a real command table, a preview (run on
// the test thread) and the headless program panel.

#include "MachineScriptSupport.h"
#include "WorkshopTestSupport.h"

#include <cmath>

#include "interp/OperatorDialog.h"
#include "machinecmds/MachineCommands.h"
#include "ui/panels/Comp_GCode.h"
#include "preview/GCodeLoader.h"
#include "ui/mainwindow/AppSeams.h"

namespace RunControlTest
{
using EngineTest::WaitFor;

// A preview that counts its passes and runs them on the calling thread.
class TestLoader : public GCode_Loader
{
public:
    void Start() override
    {
        ++starts;
        RunPass();
    }
    int starts = 0;
};

inline int gLoopCount = 0;
inline int AnswerLoops()
{
    return gLoopCount;
}

class RunEnv : public MachineScriptTest::ScriptEnv
{
protected:
    void SetUp() override
    {
        ScriptEnv::SetUp();
        WorkshopTest::FastMachine();
        for (int i = 0; i < 9; ++i)
        {
            gSettings.motionLimitPosAct[i] = gSettings.motionLimitNegAct[i] = 0;
            gSettings.motorLimitPosAct[i] = gSettings.motorLimitNegAct[i] = 0;
        }
        gGCodeLoader = &loader;
        gCompGCode = &panel;
        // No main form here: the commands reach the panel through the seam.
        InstallAppWindowSeam();
        previousAsker = SetLoopCountAsker(&AnswerLoops);
        Cmd();
    }
    void TearDown() override
    {
        SetLoopCountAsker(previousAsker);
        // A loop left running ends with the test.
        On_Machine_Stop();
        RunPostedCalls();
        gCompGCode = nullptr;
        gGCodeLoader = nullptr;
        ScriptEnv::TearDown();
    }

    void Connect()
    {
        MakeEngine();
        ConnectSim();
        ASSERT_TRUE(WaitFor([] { return IsControllerConnected(); }));
        Cmd().Refresh();
    }

    // The program as gProgram with its preview computed.
    void Load(const std::string& text)
    {
        LoadProgram(text);
        loader.Start();
        ASSERT_TRUE(loader.IsLoaded()) << loader.GetErrorText();
    }

    double X() { return MachinePosition().axis[0]; }

    // Waits for the end of a run without running the posted calls: its
    // follow-up stays in the queue.
    bool WaitRunEnd(double x)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (engine->GetEngineState() == MotionEngine::StateIdle && X() > x - 1e-3)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    double Param(const char* name)
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        return gInterpreter.state.globalParams.GetNamedParam(name);
    }

    // Waits (running the posted calls) until the engine is idle, the
    // machine not busy and no further run follows.
    bool WaitSettled(double seconds = 30.0)
    {
        int idleLooks = 0;
        return WaitFor(
            [&] {
                const bool idle = engine->GetEngineState() == MotionEngine::StateIdle && !IsMachineBusy();
                idleLooks = idle ? idleLooks + 1 : 0;
                // The follow-up may start the next run a little later.
                return idleLooks > 300;
            },
            seconds);
    }

    TestLoader loader;
    Comp_GCode panel;
    LoopCountAsker previousAsker = nullptr;
};

} // namespace RunControlTest

#pragma once
// Shared set-up of the motion engine tests: the default settings with 1000
// steps per unit (restored afterwards), a temporary profile folder, the
// machine interpreter set up from it, the trivial kinematics model, a
// machine state and an engine (threaded or stepped) as the globals, the
// simulated controller, and waits with a deadline for the threaded tests.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "app/Command.h"
#include "controller/MachineState.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/OperatorDialog.h"
#include "kinematics/KinematicsBase.h"
#include "kinematics/Kinematics_Trivial.h"
#include "motion/MotionEngine.h"
#include "motion/MotionInterp.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/mainwindow/MainForm.h"

namespace EngineTest
{

// Polls the condition until it holds or the deadline passes (posted calls
// run meanwhile: the test thread stands for the message thread).
template <typename Pred>
bool WaitFor(Pred pred, double seconds = 20.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        RunPostedCalls();
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Counts the calls of a completion callback.
inline std::atomic<int> gCompletions{0};
inline void CountCompletion()
{
    ++gCompletions;
}

inline std::vector<std::string> AlertMessages()
{
    std::vector<std::string> out;
    for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
        out.push_back(a.message);
    return out;
}

// Answers every waiting alert with OK.
inline void AnswerAllAlerts()
{
    for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
        MotionEngine::AnswerAlert(a.id, false);
}

class EngineEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = std::make_unique<SettingsStruct>(gSettings);
        LoadDefaults();
        gSettings.cycleTime = 0.001;
        for (int i = 0; i < 9; ++i)
            gSettings.motorStepsPerUnit[i] = 1000.0;
        const std::string folder = profileRoot.path.string() + "/";
        std::wstring wide(folder.begin(), folder.end());
        wcsncpy(gSettings.profilePath, wide.c_str(), 4095);
        wcsncpy(gSettings.profileName, L"Test", 4096);
        std::filesystem::create_directories(ProfileFolder());
        Interpreter::InitCodeTables();
        Interpreter::SetupMachineInterpreter(gInterpreter, juce::File(ProfileFolder().string()));
        gProgram.Clear();
        ReplaceKinematics(new Kinematics_Trivial);
        gMachineState = &machine;
        AnswerAllAlerts();
        RunPostedCalls();
        MainForm::LogClear();
        MainForm::SetStatusText("");
        gCompletions = 0;
    }

    void TearDown() override
    {
        engine.reset();
        gMotionEngine = nullptr;
        machine.Disconnect();
        gMachineState = nullptr;
        MotionEngine::SetAlertPresenter({});
        Interpreter::SetOperatorDialogPresenter({});
        while (auto d = Interpreter::TakeOperatorDialog())
            d->Answer(false);
        AnswerAllAlerts();
        RunPostedCalls();
        delete gCommand;
        gCommand = nullptr;
        ReplaceKinematics(nullptr);
        gProgram.Clear();
        Interpreter::SetupMachineInterpreter(gInterpreter, juce::File(ProfileFolder().string()));
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        gSettings = *saved;
    }

    static void LoadDefaults()
    {
        const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                      .getNonexistentChildFile("engine-defaults", "", false);
        {
            MySettings store(folder.getChildFile("Settings.settings"), "Settings");
            store.readOnly = true;
            MySettings* old = gMySettings;
            gMySettings = &store;
            LoadSettings();
            gMySettings = old;
        }
        folder.deleteRecursively();
    }

    std::filesystem::path ProfileFolder() const { return profileRoot.path / "Test"; }

    // The engine as gMotionEngine.
    MotionEngine& MakeEngine(MotionEngine::Threading threading = MotionEngine::Threading::Thread)
    {
        engine.reset();
        gMotionEngine = nullptr;
        engine = std::make_unique<MotionEngine>(threading);
        gMotionEngine = engine.get();
        return *engine;
    }

    // The simulated controller with its thread.
    void ConnectSim()
    {
        machine.Connect(0, 0, 0, 0, 0);
        ASSERT_EQ(machine.isOpen, 1);
    }

    void LoadProgram(const std::string& text)
    {
        gProgram.Clear();
        ASSERT_GT(gProgram.LoadFromMemory(text.c_str(), (int)text.size()), 0);
        gProgram.BuildIndex();
    }

    bool WaitIdle(double seconds = 20.0)
    {
        return WaitFor([this] { return engine->GetEngineState() == MotionEngine::StateIdle; }, seconds);
    }

    // Starts the loaded program and waits for its end (the completion callback).
    bool RunToEnd(int first = 0, int last = 0)
    {
        const int before = gCompletions.load();
        if (!engine->Start(&CountCompletion, first, last, 1, juce::String()))
            return false;
        return WaitFor([&] { return gCompletions.load() > before && engine->GetEngineState() == 0; });
    }

    Position9 MachinePosition()
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.machinePosition;
    }

    TestSupport::TempDir profileRoot{"brev-engine"};
    std::unique_ptr<SettingsStruct> saved;
    MachineState machine;
    std::unique_ptr<MotionEngine> engine;
};

} // namespace EngineTest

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

#include "FakeController.h"
#include "core/Published.h"
#include "MachineFixture.h"
#include "SettingsLoadSupport.h"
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
#include "core/Report.h"

namespace EngineTest
{

// Polls the condition until it holds or the deadline passes, calling
// between() between two looks (posted calls run before each look: the test
// thread stands for the message thread).
template <typename Pred, typename Between>
bool PollUntil(Pred pred, double seconds, Between between)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        RunPostedCalls();
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        between();
    }
}

// Polls the condition until it holds or the deadline passes.
template <typename Pred>
bool WaitFor(Pred pred, double seconds = 20.0)
{
    return PollUntil(pred, seconds, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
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
        LoadDefaults();
        MachineFixture::SetTestMotors();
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
        Report::ClearLog();
        Report::SetStatus("");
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
        delete Withdraw(gCommand);
        ReplaceKinematics(nullptr);
        gProgram.Clear();
        Interpreter::SetupMachineInterpreter(gInterpreter, juce::File(ProfileFolder().string()));
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        saved.Restore();
    }

    static void LoadDefaults() { TestSupport::LoadDefaultSettings("engine-defaults"); }

    std::filesystem::path ProfileFolder() const { return profileRoot.path / "Test"; }

    // The engine as gMotionEngine, with its thread or stepped by the test.
    MotionEngine& MakeEngine(bool withThread = true)
    {
        engine.reset();
        gMotionEngine = nullptr;
        engine = std::make_unique<MotionEngine>();
        gMotionEngine = engine.get();
        if (withThread)
            engine->StartThread();
        return *engine;
    }

    // The simulated controller with its thread.
    void ConnectSim()
    {
        machine.Connect(0, 0, 0, 0, 0);
        ASSERT_EQ(MachineOpen(), 1);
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

    // Starts the loaded program and waits for its end, answering operator
    // dialogs with OK (the fields keep their values) and messages as they
    // come; the messages go to shown. False when it did not end in time.
    bool RunToEndAnswering(std::vector<std::string>& shown, double seconds)
    {
        const int before = gCompletions.load();
        EXPECT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
        return PollUntil(
            [&] { return gCompletions.load() > before && engine->GetEngineState() == 0; }, seconds,
            [&] {
                for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts()) {
                    shown.push_back(a.message);
                    MotionEngine::AnswerAlert(a.id, false);
                }
                if (auto d = Interpreter::TakeOperatorDialog(0))
                    d->Answer(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
    }

    // Whether the machine state holds an open controller, and the time of
    // its connection (0: none); read under its lock, the engine thread
    // updates them.
    int MachineOpen()
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.isOpen;
    }
    int64_t MachineConnectTime()
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.connectTime;
    }

    Position9 MachinePosition()
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.machinePosition;
    }

    TestSupport::TempDir profileRoot{"brev-engine"};
    MachineFixture::SavedMachineGlobals saved;
    MachineState machine;
    std::unique_ptr<MotionEngine> engine;
};

} // namespace EngineTest

namespace EngineTest
{

// A planner stand-in with fixed answers for the output: velocity,
// acceleration and the per-axis backlash amounts and offsets.
class FixedPlanner : public MotionInterp
{
public:
    int GetState() override { return state; }
    void SetState(StateEnum s) override { state = s; }
    int SwitchState() override { return state; }
    double GetVelocity() override { return velocity; }
    double GetVelocity(int) override { return velocity; }
    double GetAcceleration() override { return acceleration; }
    double GetAcceleration(int) override { return acceleration; }
    double GetBacklash(int axis) override { return axis >= 0 && axis < 9 ? backlash[axis] : 0.0; }
    double GetBacklashValue(int axis) override { return axis >= 0 && axis < 9 ? offset[axis] : 0.0; }

    int state = 0;
    double velocity = 10.0;
    double acceleration = 20.0;
    double backlash[9] = {};
    double offset[9] = {};
};

} // namespace EngineTest

namespace EngineTest
{

inline MotionCmd::Data MoveRecord(int type, int feedMode = 0, int tag = 0)
{
    MotionCmd::Data r;
    r.type = type;
    r.lineIndex = 3;
    r.move.feedMode = feedMode;
    r.move.probe = tag;
    return r;
}

inline MotionCmd::Data BeginRecord()
{
    MotionCmd::Data r;
    r.type = MotionCmd::Begin;
    r.begin.position.SetZero();
    return r;
}

// A stepped engine with a fixed planner, and the hardware driver connected
// over the loopback network to the fake controller; the test hands records to
// the output itself.
class EngineOutput : public EngineEnv
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        gSettings.deviceMaxPacket = 1; // every move is one packet
        gSettings.deviceBuffer = 128;
        port = fake.StartUdp();
        ASSERT_NE(port, 0);
        MakeEngine(false);
        engine->RegisterInterpolator(&planner);
    }
    void TearDown() override
    {
        EngineEnv::TearDown();
        fake.StopServers();
    }

    // Connects the hardware driver and lets the engine see the connection.
    void Connect()
    {
        fake.ForgetSequence();
        machine.Connect(4097, 0, 1234, FakeController::LoopbackIp(), port);
        ASSERT_EQ(machine.isOpen, 1);
        engine->RunPass();
        fake.ClearRecord();
    }

    bool Send(MotionCmd::Data r, const double* position = nullptr, bool backlash = false, int slot = 5)
    {
        return engine->InterpolatorOutput(slot, &r, position, backlash);
    }

    // Begin at the origin, then one move of the record's type to position;
    // the move packet the controller received.
    FakeRequest MoveFromOrigin(const MotionCmd::Data& move, const double position[9], bool backlash = false)
    {
        const double origin[9] = {};
        EXPECT_TRUE(Send(BeginRecord(), origin));
        fake.ClearRecord();
        EXPECT_TRUE(Send(move, position, backlash));
        const std::vector<FakeRequest> moves = fake.Executed(32, 0);
        EXPECT_EQ(moves.size(), 1u);
        return moves.empty() ? FakeRequest{} : moves[0];
    }

    FakeController fake;
    int port = 0;
    FixedPlanner planner;
};


} // namespace EngineTest

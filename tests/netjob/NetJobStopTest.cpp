// Stops that always work, with the real engine thread on the network test
// controller: a hard stop asked of the engine stays until the job has
// stopped; the engine's thread ends while the driver waits for a controller
// that is silent or holds its buffer full; the end of a job behind a full
// buffer leaves the machine state free; immediate commands and the
// emergency stop never keep their caller waiting for the controller; a stop
// answers a program's dialogs; a job is lost only with the connection it
// started on; only the answer to a program's dialog lets it go on; Escape
// never releases a stop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "NetJobEngineEnv.h"
#include "machinecmds/MachineCommands.h"
#include "motion/PlannerApi.h"

namespace
{
using namespace EngineTest;

using NetJob::IsPoll;

// n short moves along X, 0.01 each, then the program end.
std::string ManyMoves(int n)
{
    std::ostringstream text;
    text << "G1 F600\n";
    for (int i = 1; i <= n; ++i)
        text << "G1 X" << i * 0.01 << "\n";
    text << "M2\n";
    return text.str();
}

// Runs a call on its own thread, so that the test sees whether it returns
// within a deadline instead of being blocked with it.
class Caller
{
public:
    template <typename F>
    explicit Caller(F f) : thread([this, f] {
        f();
        returned = true;
    })
    {
    }
    ~Caller() { thread.join(); }
    bool Returned() const { return returned.load(); }

private:
    std::atomic<bool> returned{false};
    std::thread thread;
};

class NetJobStop : public NetJob::EngineEnv
{
protected:
    bool Start(const std::string& program)
    {
        LoadProgram(program);
        return engine->Start(&CountCompletion, 0, 0, 1, juce::String());
    }

    bool JobEnded(int completions = 1, double seconds = 30) { return NetJob::EngineEnv::JobEnded(completions, seconds); }

    // X as the controller's executed steps.
    double ExecutedX() const { return fake.ExecutedSteps()[0] / NetJob::kStepsPerUnit[0]; }

    std::vector<MotionEngine::Alert> AlertsWith(const std::string& message)
    {
        std::vector<MotionEngine::Alert> out;
        for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
            if (a.message == message)
                out.push_back(a);
        return out;
    }
};
} // namespace

TEST_F(NetJobStop, AHardStopAskedOfTheEngineStaysUntilTheJobHasStopped)
{
    Connect();
    // Asked as a host would, while the job runs; every status the controller
    // sends afterwards has its stop flag clear.
    std::atomic<int> moves{0};
    fake.SetHook([&](const FakeRequest& r) {
        if (r.Command() == 32 && ++moves == 2)
            eng_SetCtrlStopHardBegin();
    });
    ASSERT_TRUE(Start(ManyMoves(300)));
    ASSERT_TRUE(JobEnded());
    fake.SetHook(nullptr);

    EXPECT_EQ(engine->GetJobEndState(), InterpStopHard);
    EXPECT_LT(ExecutedX(), 2.0) << "the job did not run to its last point";
    EXPECT_GE(engine->GetCtrl(), MotionCmd::CtrlStopHardBegin) << "the stop stands after the job";
    // The emergency-stop command releases it, on the controller and in the
    // engine.
    On_Machine_EmergencyStop();
    EXPECT_EQ(engine->GetCtrl(), MotionCmd::CtrlNone);
    EXPECT_FALSE(fake.Executed(3, 2).empty());
}

TEST_F(NetJobStop, TheControllersStopFlagRaisesAndWithdrawsOnlyItsOwnStop)
{
    Connect();
    fake.SetFlags(1);
    ASSERT_TRUE(WaitFor([&] { return engine->GetCtrl() >= MotionCmd::CtrlStopHardBegin; }, 10));
    fake.SetFlags(0);
    ASSERT_TRUE(WaitFor([&] { return engine->GetCtrl() == MotionCmd::CtrlNone; }, 10));
}

TEST_F(NetJobStop, TheEngineThreadEndsWhileTheDriverWaitsForItsController)
{
    // A controller that fell silent mid-exchange (up to 14.4 s per exchange)
    // and one that holds its buffer full while the driver waits for space
    // (no end): the engine is stopped by its destructor and by a planner's
    // registration, and its thread ends instead of being killed.
    struct Case
    {
        const char* name;
        bool silent;
        bool byRegistration;
    };
    const Case cases[] = {
        {"silent controller, destructor", true, false},
        {"silent controller, registration", true, true},
        {"buffer held full, destructor", false, false},
        {"buffer held full, registration", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // More room than the controller's slots say: the engine's own wait
        // lets the record through and the driver waits for space. (Set while
        // no engine thread reads the settings.)
        engine.reset();
        gMotionEngine = nullptr;
        gSettings.deviceBuffer = 200;
        MakeEngine();
        Connect();
        std::atomic<bool> stalled{false};
        fake.SetHook([&](const FakeRequest& r) {
            if (r.Command() != 32 || stalled)
                return;
            stalled = true;
            if (c.silent)
                fake.SetSilent(true);
            else
                fake.SetFreeSlots(0);
        });
        gCompletions = 0;
        ASSERT_TRUE(Start(ManyMoves(300)));
        ASSERT_TRUE(WaitFor([&] { return stalled.load(); }, 20));
        // The driver is in its exchange (its repeated sends) or its wait
        // for space (its polls).
        ASSERT_TRUE(fake.WaitForRequests(fake.RequestCount() + 2, 10000));

        {
            Caller stop([&] {
                if (c.byRegistration)
                    engine->RegisterInterpolator(nullptr);
                else
                    engine.reset();
            });
            EXPECT_TRUE(WaitFor([&] { return stop.Returned(); }, 10)) << "the engine's thread did not end";
        }
        if (!c.byRegistration)
            gMotionEngine = nullptr;
        if (c.byRegistration) {
            // The job ended as after a lost controller, without an alert, and
            // the engine runs again.
            EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateIdle);
            EXPECT_EQ(gCompletions.load(), 1);
            EXPECT_TRUE(AlertsWith("Controller disconnected!").empty());
        }
        fake.SetHook(nullptr);
        fake.SetSilent(false);
        fake.SetFreeSlots(127);
        machine.Disconnect();
        AnswerAllAlerts();
    }
}

TEST_F(NetJobStop, TheEndOfAJobBehindAFullBufferLeavesTheMachineStateFree)
{
    Connect();
    // Full from the last move on, until the test lets the controller go on.
    std::atomic<bool> full{false};
    std::atomic<int> pollsWhileFull{0};
    fake.SetHook([&](const FakeRequest& r) {
        if (r.Command() == 32 && !full) {
            fake.SetFreeSlots(0);
            full = true;
        } else if (full && IsPoll(r)) {
            ++pollsWhileFull;
        }
    });
    ASSERT_TRUE(Start("G1 X1 F600\nM2\n"));
    ASSERT_TRUE(WaitFor([&] { return engine->GetInterpState() == InterpStopped || pollsWhileFull > 20; }, 20));

    // While the end waits, the machine state's lock is free for others, and
    // the controller is polled about once per cycle (5 ms), not flooded.
    const auto from = std::chrono::steady_clock::now();
    const int pollsBefore = pollsWhileFull.load();
    int locked = 0;
    while (std::chrono::steady_clock::now() - from < std::chrono::milliseconds(500)) {
        std::unique_lock<PiRecursiveMutex> guard(machine.lock, std::try_to_lock);
        if (guard.owns_lock())
            ++locked;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int polls = pollsWhileFull.load() - pollsBefore;
    EXPECT_GT(locked, 10) << "the lock was held while the end waited";
    EXPECT_LT(polls, 400) << "the controller was flooded with polls";
    EXPECT_TRUE(fake.Executed(26, 129).empty()) << "the end waits for room";
    EXPECT_NE(engine->GetEngineState(), MotionEngine::StateIdle);

    fake.SetFreeSlots(127);
    ASSERT_TRUE(JobEnded());
    fake.SetHook(nullptr);
    EXPECT_EQ(fake.Executed(26, 129).size(), 1u);
    EXPECT_EQ(engine->GetJobEndState(), InterpStopped);
    EXPECT_TRUE(AlertMessages().empty());
}

TEST_F(NetJobStop, ImmediateCommandsQueueAndReturnWhileTheControllerHasNoRoom)
{
    Connect();
    fake.SetFreeSlots(0);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.bufferAvailable == 0;
    }, 10));
    fake.ClearRecord();
    // The first waits for room on the engine thread; the callers do not.
    // (The callers' threads are joined once the controller has room again.)
    auto first = std::make_unique<Caller>([] { eng_SpindleStop(); });
    EXPECT_TRUE(WaitFor([&] { return first->Returned(); }, 5));
    WaitFor([] { return false; }, 0.05);
    auto second = std::make_unique<Caller>([] { eng_SpindleStop(); });
    EXPECT_TRUE(WaitFor([&] { return second->Returned(); }, 5)) << "the second call waited for the first";
    EXPECT_TRUE(fake.Executed(68).empty() && fake.Executed(69).empty());
    fake.SetFreeSlots(127);
    first.reset();
    second.reset();
    EXPECT_TRUE(WaitFor([&] { return fake.Executed(68).size() + fake.Executed(69).size() == 2; }, 10));
}

TEST_F(NetJobStop, EmergencyStopToASilentControllerDoesNotBlockItsCaller)
{
    Connect();
    std::atomic<bool> silent{false};
    fake.SetHook([&](const FakeRequest& r) {
        if (r.Command() == 32 && !silent) {
            silent = true;
            fake.SetSilent(true);
        }
    });
    // More motion than the controller's free slots take before the engine
    // needs its answer: on a loaded computer the whole of a short job went
    // out before the controller fell silent, and the job ended normally.
    ASSERT_TRUE(Start(ManyMoves(3000)));
    ASSERT_TRUE(WaitFor([&] { return silent.load(); }, 20));
    {
        Caller stop([] { On_Machine_EmergencyStop(); });
        // Well within the stop exchange's 14.4 s of repetitions.
        EXPECT_TRUE(WaitFor([&] { return stop.Returned(); }, 3)) << "the caller waited for the controller";
    }
    // The repetitions go on elsewhere and end with the lost controller.
    ASSERT_TRUE(JobEnded(1, 60));
    EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Controller disconnected!"})
        << "job end " << engine->GetJobEndState() << ", control value " << engine->GetCtrl() << ", completions "
        << gCompletions.load() << ", open " << MachineOpen() << "\n" << ::testing::PrintToString(Report::LogLines());
    EXPECT_EQ(MachineOpen(), 0);
    // The stop that never reached the controller is told.
    EXPECT_TRUE(WaitFor([] { return Report::LogContains("The controller did not confirm the emergency stop"); }, 10));
    // The driver closes inside the stop's exchange, so the job may end before
    // the stop thread is back from it; the request is withdrawn once it is.
    EXPECT_TRUE(WaitFor([&] { return !machine.IsStopRequested(); }, 10)) << "the stop request stayed raised";
}

TEST_F(NetJobStop, StopsAnswerAProgramsDialogAsCancel)
{
    struct Case
    {
        const char* name;
        bool operatorDialog; // dlg, else msgdlg
        bool emergency;      // the emergency stop, else a soft stop
    };
    const Case cases[] = {
        {"msgdlg, soft stop", false, false},
        {"msgdlg, emergency stop", false, true},
        {"dlg, soft stop", true, false},
        {"dlg, emergency stop", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        gCompletions = 0;
        const std::string dialog = c.operatorDialog ? "(name,Depth)\n(dlg,Depth,2,-5,-50,0)\n"
                                                    : "(msgdlg,Tool change|Insert tool 4)\n";
        ASSERT_TRUE(Start("G0 X1\n" + dialog + "G0 X2\nM2\n"));
        std::shared_ptr<Interpreter::OperatorDialogCls> waiting;
        if (c.operatorDialog) {
            waiting = Interpreter::TakeOperatorDialog(20000);
            ASSERT_NE(waiting, nullptr);
        } else {
            // The engine marks the dialog open just before it queues its alert.
            ASSERT_TRUE(WaitFor([&] { return engine->IsDialogOpen() && !AlertsWith("Insert tool 4").empty(); }, 20));
            ASSERT_EQ(AlertsWith("Insert tool 4").size(), 1u);
        }

        if (c.emergency)
            On_Machine_EmergencyStop();
        else
            engine->SetCtrlStopSoftBegin();
        ASSERT_TRUE(JobEnded(1, 20)) << "the job still waits for the dialog";
        EXPECT_LT(fake.Steps()[0], 2 * NetJob::kStepsPerUnit[0]) << "the program did not go on";
        if (waiting != nullptr) {
            EXPECT_TRUE(waiting->IsAnswered());
        }
        EXPECT_TRUE(AlertsWith("Insert tool 4").empty()) << "the dialog's alert was withdrawn";
        EXPECT_FALSE(engine->IsDialogOpen());

        if (c.emergency)
            On_Machine_EmergencyStop(); // released for the next case
        else
            engine->SetCtrlStopSoftNone();
        ASSERT_EQ(engine->GetCtrl(), MotionCmd::CtrlNone);
        AnswerAllAlerts();
        machine.Disconnect();
        ASSERT_TRUE(WaitIdle());
    }
}

TEST_F(NetJobStop, AJobIsLostOnlyWithTheConnectionItStartedOn)
{
    // The engine, stepped by the test, sees a controller reconnected between
    // two of its passes, without a pass in between that saw it gone (as when
    // the machinist reconnects and starts at once while the engine thread is
    // held up). A job started before the reconnection went with the old
    // connection; one started after it runs on the new one and shows its
    // dialog.
    struct Case
    {
        const char* name;
        bool startedBefore;
    };
    const Case cases[] = {
        {"started on the old connection", true},
        {"started on the new connection", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeEngine(false);
        Connect();
        engine->RunPass();
        gCompletions = 0;
        LoadProgram("G0 X1\n(msgdlg,Tool change|Insert tool 4)\nG0 X2\nM2\n");
        auto start = [&] { return engine->Start(&CountCompletion, 0, 0, 1, juce::String()); };
        if (c.startedBefore) {
            ASSERT_TRUE(start());
        }
        machine.Disconnect();
        Connect();
        if (!c.startedBefore) {
            ASSERT_TRUE(start());
        }
        auto step = [&](auto pred) { return PollUntil(pred, 20, [&] { engine->RunPass(); }); };
        if (c.startedBefore) {
            ASSERT_TRUE(step([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
            EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Controller disconnected!"});
            EXPECT_EQ(engine->GetJobEndState(), InterpErrConnection);
        } else {
            ASSERT_TRUE(step([&] { return engine->IsDialogOpen() || gCompletions.load() > 0; }));
            EXPECT_TRUE(engine->IsDialogOpen()) << "the job was taken for one whose controller went away";
            EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Insert tool 4"});
            EXPECT_EQ(gCompletions.load(), 0);
            engine->SetCtrlStopSoftBegin();
            ASSERT_TRUE(step([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
            engine->SetCtrlStopSoftNone();
        }
        AnswerAllAlerts();
        machine.Disconnect();
    }
}

TEST_F(NetJobStop, OnlyTheAnswerToAProgramsDialogLetsItGoOn)
{
    Connect();
    ASSERT_TRUE(Start("G0 X1\n(msgdlg,Tool change|Insert tool 4)\nG0 X2\nM2\n"));
    ASSERT_TRUE(WaitFor([&] { return engine->IsDialogOpen() && !AlertsWith("Insert tool 4").empty(); }, 20));

    // Start while it waits: refused with an alert, which the operator
    // answers with OK.
    EXPECT_FALSE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    const std::vector<MotionEngine::Alert> running = AlertsWith("Machine is running!");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_TRUE(MotionEngine::AnswerAlert(running[0].id, false));
    EXPECT_FALSE(WaitFor([&] { return !engine->IsDialogOpen() || fake.Steps()[0] > 1000; }, 0.3))
        << "the job ran on with the tool-change box still open";

    // The answer to the tool change lets it go on.
    const std::vector<MotionEngine::Alert> tool = AlertsWith("Insert tool 4");
    ASSERT_EQ(tool.size(), 1u);
    EXPECT_TRUE(tool[0].programDialog);
    EXPECT_TRUE(MotionEngine::AnswerAlert(tool[0].id, false));
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() >= 2 && engine->GetEngineState() == 0; }));
    EXPECT_EQ(fake.Steps()[0], 2 * NetJob::kStepsPerUnit[0]);
}

TEST_F(NetJobStop, EscapeOnAnAlertRaisesTheStopAndNeverReleasesIt)
{
    Connect();
    // Not raised: Escape raises it.
    MotionEngine::ShowAlertWindowAsync("Error", "first");
    ASSERT_TRUE(MotionEngine::AnswerAlert(AlertsWith("first").at(0).id, true));
    EXPECT_TRUE(WaitFor([&] { return engine->GetCtrl() >= MotionCmd::CtrlStopHardBegin; }, 5));
    EXPECT_EQ(fake.Executed(3, 1).size(), 1u);

    // Raised: Escape leaves it standing.
    MotionEngine::ShowAlertWindowAsync("Error", "second");
    ASSERT_TRUE(MotionEngine::AnswerAlert(AlertsWith("second").at(0).id, true));
    WaitFor([] { return false; }, 0.05);
    EXPECT_GE(engine->GetCtrl(), MotionCmd::CtrlStopHardBegin);
    EXPECT_TRUE(fake.Executed(3, 2).empty()) << "the stop was released";
}

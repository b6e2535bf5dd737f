// Jobs of the real engine thread with the real planner against the simulated
// controller (with its thread), whose accepted commands are recorded:
// starting, repeating, the start script, a lost controller, pause, stops, the
// emergency stop from an alert, code run at a program pause, the ring running
// full inside one line, operator dialogs, probing, and errors.

#include "EngineTestSupport.h"
#include "core/Report.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

#include "SimRecorder.h"
#include "machinecmds/MachineCommands.h"

using namespace EngineTest;
using EngineDriver::SimRecorder;

namespace
{
// Largest step change per cycle and largest change of that between cycles
// (steps, over all axes) among the recorded moves.
struct Motion
{
    int64_t maxStep = 0;
    int64_t maxChange = 0;
};

Motion Measure(const std::vector<SimRecorder::Entry>& entries)
{
    Motion m;
    const SimRecorder::Entry* prev = nullptr;
    int64_t prevDelta[9] = {};
    for (const SimRecorder::Entry& e : entries) {
        if (e.kind != SimRecorder::KindMove)
            continue;
        for (int i = 0; i < 9; ++i) {
            const int64_t d = prev != nullptr ? int64_t(e.steps[i]) - prev->steps[i] : 0;
            m.maxStep = std::max<int64_t>(m.maxStep, std::llabs(d));
            m.maxChange = std::max<int64_t>(m.maxChange, std::llabs(d - prevDelta[i]));
            prevDelta[i] = d;
        }
        prev = &e;
    }
    return m;
}

constexpr uint32_t kXPos = 2;

bool HasAlert(const std::string& text)
{
    for (const std::string& m : AlertMessages())
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}
} // namespace

class EngineJobs : public EngineEnv
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        MakeEngine();
        Connect();
    }

    void Connect()
    {
        recorder = EngineDriver::ConnectRecorder(machine, true);
        ASSERT_NE(recorder, nullptr);
    }

    // Runs passes of a stepped engine until the condition holds (false after
    // the deadline).
    template <typename Pred>
    bool StepUntil(Pred pred, double seconds = 20.0)
    {
        return PollUntil(pred, seconds, [this] { engine->RunPass(); });
    }

    bool MovingBeyond(int axis, double value)
    {
        return MachinePosition().axis[axis] > value;
    }

    SimRecorder* recorder = nullptr;
};

TEST_F(EngineJobs, StartIsRefusedWhileAJobRunsOrWithoutFirmware)
{
    LoadProgram("G1 X20 F1200\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return MovingBeyond(0, 0.5); }));
    EXPECT_FALSE(engine->Start(&CountCompletion, 0, 0, 1, "G0 Y5"));
    EXPECT_TRUE(HasAlert("Machine is running!"));
    EXPECT_EQ(gCompletions.load(), 1) << "the refused start's callback";
    EXPECT_FALSE(engine->Execute("G0 Y5", nullptr)) << "running, not paused";
    ASSERT_TRUE(engine->SetCtrlStopSoftBegin());
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 2 && engine->GetEngineState() == 0; }));
    EXPECT_NEAR(MachinePosition().axis[1], 0.0, 1e-9) << "the refused job did nothing";

    machine.Disconnect();
    AnswerAllAlerts();
    EXPECT_FALSE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    EXPECT_TRUE(HasAlert("Firmware version is not correct!"));
    EXPECT_EQ(gCompletions.load(), 3);
}

TEST_F(EngineJobs, RunRangeParameters)
{
    MakeEngine(false);
    LoadProgram("G0 X1\nG0 X2\nG0 X3\nG0 X4\nG0 X5\nG0 X6\nG0 X7\nG0 X8\nG0 X9\nG0 X10\nG0 X11\nM2\n");
    struct Case
    {
        int first, last;
        double firstParam, lastParam;
    };
    const Case cases[] = {{0, 0, 0, 0}, {9, 0, 10, 0}, {2, 5, 3, 6}};
    for (const Case& c : cases) {
        engine->SetEngineState(MotionEngine::StateIdle);
        ASSERT_TRUE(engine->Start(nullptr, c.first, c.last, 1, juce::String()));
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        EXPECT_EQ(gInterpreter.state.globalParams.GetNamedParam("_start_firstline"), c.firstParam) << c.first;
        EXPECT_EQ(gInterpreter.state.globalParams.GetNamedParam("_start_lastline"), c.lastParam) << c.last;
        EXPECT_EQ(gInterpreter.tables.firstLine, c.first);
        EXPECT_EQ(gInterpreter.tables.lastLine, c.last);
    }
}

TEST_F(EngineJobs, StartScriptRunsBeforeTheLoadedProgramOnly)
{
    // The command table is set up while no engine thread reads it.
    engine.reset();
    gMotionEngine = nullptr;
    gCommand = new Command();
    gCommand->SetItem(Command::kStartId, "Machine/Start", "Start");
    std::filesystem::create_directories(ProfileFolder() / "Scripts");
    std::ofstream(ProfileFolder() / "Scripts" / "_Start.gcode") << "G0 X5\r\nG0 Z1\n";
    MakeEngine();

    // Given text: no start script.
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, "G0 Y2"));
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    EXPECT_NEAR(MachinePosition().axis[0], 0.0, 1e-9);
    EXPECT_NEAR(MachinePosition().axis[1], 2.0, 1e-9);

    LoadProgram("G0 Y1\nM2\n");
    ASSERT_TRUE(RunToEnd());
    const Position9 p = MachinePosition();
    EXPECT_NEAR(p.axis[0], 5.0, 1e-9);
    EXPECT_NEAR(p.axis[1], 1.0, 1e-9);
    EXPECT_NEAR(p.axis[2], 1.0, 1e-9);
    EXPECT_TRUE(AlertMessages().empty());
}

TEST_F(EngineJobs, RepeatCountGivesThatManyRuns)
{
    LoadProgram("G91 G0 X1\nM2\n");
    ASSERT_TRUE(engine->Start(&_MotionEngine_CB, 0, 0, 3, juce::String()));
    ASSERT_TRUE(WaitFor([&] {
        return engine->GetEngineState() == 0 && engine->GetRepeatCount() == 0 &&
               std::fabs(MachinePosition().axis[0] - 3.0) < 1e-9;
    }));
    // Nothing follows the third run.
    for (int i = 0; i < 50; ++i)
        WaitFor([] { return false; }, 0.002);
    EXPECT_NEAR(MachinePosition().axis[0], 3.0, 1e-9);
    EXPECT_EQ(engine->GetEngineState(), 0);
}

// Code given the moment the last job has ended (before the engine's next
// pass, as a busy machine or a completion's follow-up does it) runs in full:
// the planner still stands where the last job left it, at its end.
TEST_F(EngineJobs, CodeGivenAsTheLastJobEndsRuns)
{
    MakeEngine(false);
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(StepUntil([&] { return engine->CanExecute(); }));
        ASSERT_TRUE(engine->Execute("G91 G0 X1", nullptr));
        EXPECT_TRUE(StepUntil(
            [&] {
                return engine->GetEngineState() == MotionEngine::StateIdle &&
                       std::fabs(MachinePosition().axis[0] - run) < 1e-9;
            },
            10.0))
            << "X " << MachinePosition().axis[0] << ", job end " << engine->GetJobEndState();
    }
}

TEST_F(EngineJobs, LostControllerEndsTheJobAndTheNextJobRunsClean)
{
    LoadProgram("G1 X20 F1200\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 3, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return MovingBeyond(0, 0.5); }));
    MotionCmd::Data* spindle = new MotionCmd::Data();
    spindle->type = MotionCmd::SpindleCmd;
    spindle->spindleCmd.command = 1;
    engine->AddImmediate(spindle);
    machine.Disconnect();
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    EXPECT_TRUE(HasAlert("Controller disconnected!"));
    EXPECT_EQ(engine->GetRepeatCount(), 0);
    EXPECT_EQ(engine->GetBuffer().GetFull(), 0) << "the job's records are gone";
    AnswerAllAlerts();

    Connect();
    const double resumedAt = MachinePosition().axis[0];
    EXPECT_GT(resumedAt, 0.5);
    LoadProgram("G0 X1\nM2\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_NEAR(MachinePosition().axis[0], 1.0, 1e-9);
    EXPECT_TRUE(AlertMessages().empty());
    EXPECT_FALSE(Report::LogContains("WRITE BUFFER"));
}

TEST_F(EngineJobs, PauseAndResumeWithoutAJump)
{
    LoadProgram("G1 X30 F1800\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return MovingBeyond(0, 3.0); }));
    ASSERT_TRUE(engine->SetCtrlPauseBegin());
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return engine->GetInterpState() == InterpPausedMidway && machine.bufferEmpty;
    }));
    const double pausedAt = MachinePosition().axis[0];
    const size_t movesWhenPaused = recorder->MoveCount();
    EXPECT_LT(pausedAt, 30.0);
    WaitFor([] { return false; }, 0.05);
    EXPECT_EQ(recorder->MoveCount(), movesWhenPaused) << "nothing moves while paused";
    ASSERT_TRUE(engine->SetCtrlPauseEnd());
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    EXPECT_NEAR(MachinePosition().axis[0], 30.0, 1e-9);
    EXPECT_EQ(engine->GetCtrl(), MotionCmd::CtrlNone);
    // 30 mm/s is 30 steps a cycle; 25 mm/s^2 changes that by 0.025 a cycle.
    const Motion m = Measure(recorder->Entries());
    EXPECT_LE(m.maxStep, 31);
    EXPECT_LE(m.maxChange, 2);
    EXPECT_TRUE(AlertMessages().empty());
}

TEST_F(EngineJobs, SoftStopEndsTheJobAtRest)
{
    LoadProgram("G1 X30 F1800\nG1 Y10\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return MovingBeyond(0, 3.0); }));
    ASSERT_TRUE(engine->SetCtrlStopSoftBegin());
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    const Position9 p = MachinePosition();
    EXPECT_LT(p.axis[0], 30.0);
    EXPECT_NEAR(p.axis[1], 0.0, 1e-9);
    EXPECT_EQ(engine->GetCtrl(), MotionCmd::CtrlNone) << "cleared at the end of the job";
    const Motion m = Measure(recorder->Entries());
    EXPECT_LE(m.maxStep, 31);
    EXPECT_LE(m.maxChange, 2);
    EXPECT_TRUE(AlertMessages().empty());
}

TEST_F(EngineJobs, ProgramDialogHoldsTheJobUntilAnswered)
{
    // The dialog shows once its record is sent: with a controller a few
    // cycles behind, as the machine gets there.
    gSettings.deviceBuffer = ControllerSim::kMinDepth;
    Connect();
    LoadProgram("G0 X1\n(msgdlg,Tool change|Insert tool 4)\nG0 X2\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return !MotionEngine::GetPendingAlerts().empty(); }));
    const MotionEngine::Alert alert = MotionEngine::GetPendingAlerts()[0];
    EXPECT_EQ(alert.title, "Tool change");
    EXPECT_EQ(alert.message, "Insert tool 4");
    EXPECT_TRUE(engine->IsDialogOpen());
    WaitFor([] { return false; }, 0.05);
    EXPECT_NEAR(MachinePosition().axis[0], 1.0, 1e-9) << "the job waits";
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateRunning);
    MotionEngine::AnswerAlert(alert.id, false);
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    EXPECT_NEAR(MachinePosition().axis[0], 2.0, 1e-9);
}

TEST_F(EngineJobs, EscapeInAnAlertStopsTheMachineUntilReleased)
{
    // A controller a few cycles behind, as the dialog shows (see above).
    gSettings.deviceBuffer = ControllerSim::kMinDepth;
    Connect();
    LoadProgram("G0 X1\n(msgdlg,Check|the part)\nG0 X2\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return !MotionEngine::GetPendingAlerts().empty(); }));
    MotionEngine::AnswerAlert(MotionEngine::GetPendingAlerts()[0].id, true);
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    EXPECT_NEAR(MachinePosition().axis[0], 1.0, 1e-9) << "the rest of the program did not run";
    ASSERT_TRUE(WaitFor([&] { return engine->GetCtrl() == MotionCmd::CtrlStopHard; }));

    // While stopped, nothing runs; the command releases the stop.
    LoadProgram("G0 X3\nM2\n");
    On_Machine_EmergencyStop();
    ASSERT_TRUE(WaitFor([&] { return engine->GetCtrl() == MotionCmd::CtrlNone; }));
    ASSERT_TRUE(RunToEnd());
    EXPECT_NEAR(MachinePosition().axis[0], 3.0, 1e-9);
}

TEST_F(EngineJobs, ExecuteAtAProgramPauseRunsTheCodeThenPausesAgain)
{
    LoadProgram("G0 X1\nM0\nG0 X3\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return engine->CanExecute(); }));
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateRunning);
    ASSERT_TRUE(engine->Execute("G0 Y2\nG0 Z1", nullptr));
    EXPECT_FALSE(engine->CanExecute()) << "code is pending";
    ASSERT_TRUE(WaitFor([&] {
        const Position9 p = MachinePosition();
        return std::fabs(p.axis[2] - 1.0) < 1e-9 && engine->CanExecute();
    }));
    Position9 p = MachinePosition();
    EXPECT_NEAR(p.axis[0], 1.0, 1e-9);
    EXPECT_NEAR(p.axis[1], 2.0, 1e-9);
    EXPECT_EQ(engine->GetCtrl(), MotionCmd::CtrlPause);
    ASSERT_TRUE(engine->SetCtrlPauseEnd());
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    p = MachinePosition();
    EXPECT_NEAR(p.axis[0], 3.0, 1e-9);
    EXPECT_NEAR(p.axis[1], 2.0, 1e-9);
    EXPECT_TRUE(AlertMessages().empty());
}

// A stepped engine, pass by pass: code given at a program pause is the only
// thing that goes in there. From Execute until the code has run and the
// program stands at its next pause, neither more code nor a jog is accepted;
// the same holds from a step jog at the pause until the step has run.
TEST_F(EngineJobs, CodeOrAJogAtAPauseHoldsItUntilTheProgramPausesAgain)
{
    MakeEngine(false);
    LoadProgram("G0 X1\nM0\nG0 X3\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(StepUntil([&] { return engine->CanExecute(); }));
    EXPECT_NEAR(MachinePosition().axis[0], 1.0, 1e-9);

    struct Action
    {
        const char* what;
        std::function<bool()> take;
        std::function<bool(const Position9&)> done;
    };
    const Action actions[] = {
        {"code", [&] { return engine->Execute("G0 Y2\nG0 Z1", nullptr); },
         [](const Position9& p) { return std::fabs(p.axis[1] - 2.0) < 1e-9 && std::fabs(p.axis[2] - 1.0) < 1e-9; }},
        {"step jog", [&] { return engine->JogStep(kXPos, 0.5, 10); },
         [](const Position9& p) { return std::fabs(p.axis[0] - 1.5) < 1e-9; }},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.what);
        ASSERT_TRUE(a.take());
        engine->ClearJogStep();
        // Paused again: the planner stands at a stopping pause it reached
        // after leaving this one (the control value went to pause end).
        bool left = false;
        int refusedPasses = 0;
        const bool pausedAgain = StepUntil([&] {
            const bool atPause = engine->IsAtProgramStop() && engine->GetInterpState() == InterpPaused &&
                                 engine->GetCtrl() == MotionCmd::CtrlPause;
            if (left && atPause)
                return true;
            left = left || !atPause;
            EXPECT_FALSE(engine->CanExecute());
            EXPECT_FALSE(engine->Execute("G0 X9", nullptr));
            EXPECT_FALSE(engine->JogStep(kXPos, 7, 10));
            EXPECT_FALSE(engine->StartJog(kXPos));
            ++refusedPasses;
            return false;
        });
        ASSERT_TRUE(pausedAgain);
        EXPECT_GT(refusedPasses, 1);
        ASSERT_TRUE(StepUntil([&] { return engine->CanExecute(); })) << "the new pause takes code";
        EXPECT_TRUE(a.done(MachinePosition()));
        EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateRunning);
        EXPECT_EQ(engine->GetCtrl(), MotionCmd::CtrlPause);
    }

    ASSERT_TRUE(engine->SetCtrlPauseEnd());
    ASSERT_TRUE(StepUntil([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    const Position9 p = MachinePosition();
    EXPECT_NEAR(p.axis[0], 3.0, 1e-9);
    EXPECT_NEAR(p.axis[1], 2.0, 1e-9);
    EXPECT_NEAR(p.axis[2], 1.0, 1e-9);
    EXPECT_TRUE(AlertMessages().empty());
}

// Code given at a pause that the program leaves before the code could go in
// is dropped and logged, never run at the next pause.
TEST_F(EngineJobs, CodeThatMissedItsPauseIsNotRunAtTheNext)
{
    MakeEngine(false);
    LoadProgram("G0 X1\nM0\nG0 X3\nM0\nG0 X4\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(StepUntil([&] { return engine->CanExecute(); }));
    // The operator resumes before the engine's next pass.
    ASSERT_TRUE(engine->Execute("G0 Y2", nullptr));
    ASSERT_TRUE(engine->SetCtrlPauseEnd());
    ASSERT_TRUE(StepUntil([&] {
        return std::fabs(MachinePosition().axis[0] - 3.0) < 1e-9 && engine->CanExecute();
    }));
    EXPECT_TRUE(Report::LogContains("The code given at the pause was not run"));
    ASSERT_TRUE(engine->SetCtrlPauseEnd());
    ASSERT_TRUE(StepUntil([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    const Position9 p = MachinePosition();
    EXPECT_NEAR(p.axis[0], 4.0, 1e-9);
    EXPECT_NEAR(p.axis[1], 0.0, 1e-9) << "the code did not run at the second pause";
}

// Text run from idle (manual input) that stops at its own M0: code is not
// taken there (the input line says why), a jog is; nothing given is dropped
// unsaid.
TEST_F(EngineJobs, AStopOfGivenTextTakesNoCode)
{
    ASSERT_TRUE(engine->Execute("G0 X1\nM0\nG0 X3", nullptr));
    ASSERT_TRUE(WaitFor([&] {
        return engine->IsAtProgramStop() && engine->GetPause().stage == PauseState::Stage::Held;
    }));
    EXPECT_TRUE(engine->IsTextJobAtStop());
    EXPECT_FALSE(engine->CanExecute());
    EXPECT_FALSE(engine->Execute("G0 Y2", nullptr));
    ASSERT_TRUE(engine->ResumePause());
    ASSERT_TRUE(WaitFor([&] { return engine->GetEngineState() == MotionEngine::StateIdle; }));
    EXPECT_NEAR(MachinePosition().axis[0], 3.0, 1e-9);
    EXPECT_NEAR(MachinePosition().axis[1], 0.0, 1e-9);
    EXPECT_FALSE(engine->IsTextJobAtStop());
}

TEST_F(EngineJobs, OneLineWithMoreRecordsThanTheRingHolds)
{
    engine.reset();
    gMotionEngine = nullptr;
    gSettings.motionEngineBuffer = 32;
    MakeEngine();
    ASSERT_EQ(engine->GetBuffer().GetSize(), 32);
    // The spline is one line of 32 arcs.
    LoadProgram("G21 G90\nG0 X0 Y0\nG5 I0 J15 P15 Q0 X30 Y0 F3000\nM2\n");
    ASSERT_TRUE(RunToEnd());
    const Position9 p = MachinePosition();
    EXPECT_NEAR(p.axis[0], 30.0, 1e-9);
    EXPECT_NEAR(p.axis[1], 0.0, 1e-9);
    EXPECT_TRUE(AlertMessages().empty());
    EXPECT_FALSE(Report::LogContains("WRITE BUFFER"));
}

TEST_F(EngineJobs, InterpreterErrorIsShownWhenTheJobEnds)
{
    LoadProgram("G0 X1\nG999\nG0 X2\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(HasAlert("G999"));
    EXPECT_LT(MachinePosition().axis[0], 2.0);
}

TEST_F(EngineJobs, OthersCopyTheInterpreterWhileAnOperatorDialogWaits)
{
    LoadProgram("(name,Depth)\n(dlg,Depth,2,-5,-50,0)\nG0 X1\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    std::shared_ptr<Interpreter::OperatorDialogCls> dialog = Interpreter::TakeOperatorDialog(20000);
    ASSERT_NE(dialog, nullptr);
    std::atomic<bool> copied{false};
    std::thread preview([&] {
        auto copy = std::make_unique<Interpreter::InterpCls>();
        copy->SetupFrom(nullptr, gInterpreter);
        copied = true;
    });
    const bool done = WaitFor([&] { return copied.load(); });
    dialog->Answer(true);
    preview.join();
    EXPECT_TRUE(done) << "the copy waited for the dialog";
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    EXPECT_NEAR(MachinePosition().axis[0], 1.0, 1e-9);
}

TEST_F(EngineJobs, ProbeWithoutContact)
{
    const std::filesystem::path log = profileRoot.path / "probe.txt";
    // May miss: the log gets the position and ";INVALID", the program goes on.
    LoadProgram("(probeopen," + log.string() + ")\nG38.3 Z-1 F600\nG0 X2\n(probeclose)\nM2\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_NEAR(MachinePosition().axis[0], 2.0, 1e-9);
    EXPECT_EQ(TestSupport::ReadAll(log),
              "0.000000 0.000000 -1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 ;INVALID\n");
    EXPECT_TRUE(AlertMessages().empty());

    // Must trip: the job ends with the planner's message.
    LoadProgram("G38.2 Z-2 F600\nG0 X4\nM2\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(HasAlert("Probe was expected to trip."));
    EXPECT_NEAR(MachinePosition().axis[0], 2.0, 1e-9);
}

TEST_F(EngineJobs, GivenTextLinesAndTheirLength)
{
    // Lines end with LF, CR LF or CR. (The job starts right after the
    // connection, before the engine has seen it.)
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, "G0 X1\r\nG0 Y2\rG0 Z3\n\nG0 A4"));
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 1 && engine->GetEngineState() == 0; }));
    const Position9 p = MachinePosition();
    EXPECT_NEAR(p.axis[0], 1.0, 1e-9);
    EXPECT_NEAR(p.axis[1], 2.0, 1e-9);
    EXPECT_NEAR(p.axis[2], 3.0, 1e-9);
    EXPECT_NEAR(p.axis[3], 4.0, 1e-9);

    // A line longer than 511 bytes is refused as a whole, not cut.
    const std::string longLine = "G0 X5 (" + std::string(520, 'c') + ")";
    EXPECT_FALSE(engine->Start(&CountCompletion, 0, 0, 1, juce::String("G0 Y7\n") + longLine));
    EXPECT_TRUE(HasAlert("Line too long (more than 511 characters)"));
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateIdle);
    WaitFor([] { return false; }, 0.05);
    EXPECT_NEAR(MachinePosition().axis[1], 2.0, 1e-9) << "nothing of it ran";
    EXPECT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, "G0 X5 (" + std::string(500, 'c') + ")"));
    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 2 && engine->GetEngineState() == 0; }));
    EXPECT_NEAR(MachinePosition().axis[0], 5.0, 1e-9);
}

TEST_F(EngineJobs, BacklashBeyondItsStepRangeStopsTheJobNamingTheAxis)
{
    // 10 units of backlash at 10000 steps per unit do not fit 16 bits. (The
    // settings change while no engine or simulator thread reads them.)
    engine.reset();
    gMotionEngine = nullptr;
    machine.Disconnect();
    gSettings.motorBacklashType = 2;
    gSettings.motorBacklash[0] = 10.0;
    gSettings.motorStepsPerUnit[0] = 10000.0;
    MakeEngine();
    Connect();
    LoadProgram("G0 X-1\nG0 X1\nM2\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(HasAlert("Axis X: backlash out of the motor step range"));
    EXPECT_GT(MachinePosition().axis[0], -1.0 - 1e-9);
}

// The job's pause on the simulated controller: a program stopped at its own
// pause after the operator had paused and resumed it earlier goes on; a
// rigid tap takes a pause or a stop only once it is out of its hole.

#include "MachineIOSupport.h"
#include "SwitchesShown.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controller/ControllerSim.h"
#include "controller/MachineState.h"
#include "machinecmds/MachineCommands.h"
#include "motion/InterpolatorOutput.h"
#include "motion/PlannerApi.h"

using EngineTest::WaitFor;
using MachineIOTest::ParamOutside;
using MachineIOTest::SimMachineEnv;
using MachineIOTest::StateTabSwitches;

class PauseResume : public SimMachineEnv
{
protected:
    void TearDown() override
    {
        gSettings.pauseOptionalEnabled = 0;
        SimMachineEnv::TearDown();
    }
};

// The lines after a program's stopping pause are read only once the program
// goes on: read ahead, they put the interpreter past the machine, the pause's
// synchronisation took that for a moved machine, and the planner went on
// from a begin record written behind them ("Can not move without initial
// position.").
TEST_F(PauseResume, AProgramsPauseAfterAnEarlierResumeGoesOn)
{
    struct Case
    {
        const char* stop;
        bool optionalEnabled;
    };
    for (const Case& c : {Case{"M0", false}, Case{"M1", true}})
    {
        SCOPED_TRACE(c.stop);
        gSettings.pauseOptionalEnabled = c.optionalEnabled ? 1 : 0;
        Code("G0 X0 Y0 Z0");
        LoadProgram(std::string("G21 G90\nG0 X0 Y0 Z5\nS8000 M3\nM8\nG1 Z-1 F600\nG1 X30 F1200\n") + c.stop +
                    "\nG1 X60\nG1 X90\nG0 Z5\nM5 M9\nM2\n");
        EngineTest::gCompletions = 0;
        ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
        ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 10.0; }, 30));
        On_Machine_Pause();
        ASSERT_TRUE(WaitFor([&] { return engine->IsHeld(); }));
        On_Machine_Pause();
        // On to the program's own pause, and on from there.
        ASSERT_TRUE(WaitFor([&] { return engine->IsHeld() && MachinePosition().axis[0] > 29.9; }, 30));
        EXPECT_NEAR(MachinePosition().axis[0], 30.0, 1e-6);
        On_Machine_Pause();
        ASSERT_TRUE(WaitIdle(60));
        EXPECT_TRUE(EngineTest::AlertMessages().empty()) << ::testing::PrintToString(EngineTest::AlertMessages());
        EXPECT_NEAR(MachinePosition().axis[0], 90.0, 1e-6);
        EXPECT_NEAR(MachinePosition().axis[2], 5.0, 1e-6);
        EXPECT_EQ(EngineTest::gCompletions, 1);
    }
}

namespace
{
// Hands every record on its way to the controller to a hook on the engine
// thread before the engine sends it (the hook may act at that exact point).
class OutputHook
{
public:
    explicit OutputHook(std::function<void(const MotionCmd::Data&)> hook) : hook(std::move(hook))
    {
        SetInterpolatorOutputSink(&Sink, this);
    }
    ~OutputHook() { SetInterpolatorOutputSink(nullptr, nullptr); }
    OutputHook(const OutputHook&) = delete;
    OutputHook& operator=(const OutputHook&) = delete;

private:
    static bool Sink(void* user, int slot, MotionCmd::Data* r, const double* position, bool backlash)
    {
        static_cast<OutputHook*>(user)->hook(*r);
        MotionEngine* engine = gMotionEngine;
        return engine != nullptr && engine->InterpolatorOutput(slot, r, position, backlash);
    }
    std::function<void(const MotionCmd::Data&)> hook;
};
} // namespace

// A soft stop a host withdraws before the planner took it (a tap holds it
// back while the tool is in its hole): the job runs on where it ran, its
// Pause within reach again, and the program runs to its end.
TEST_F(PauseResume, ASoftStopWithdrawnBeforeItWasTakenLetsTheJobRunOn)
{
    Code("G0 X0 Y0 Z30\nM5");
    std::atomic<bool> stopAsked{false};
    std::atomic<int> stageAsked{-1};
    std::atomic<int> withdrawn{-1};
    std::atomic<int> stageAfter{-1};
    OutputHook hook([&](const MotionCmd::Data& r) {
        // On the engine thread: the stop asked on the tap's way in, withdrawn
        // at its turn, while the tool is still in the hole.
        if ((r.type == MotionCmd::MoveLine) && r.move.feedMode == 4 && !stopAsked.exchange(true))
            engine->SetCtrlStopSoftBegin();
        if (r.type == MotionCmd::SpindleCmd && r.spindleCmd.command == 2 && withdrawn.load() == -1)
        {
            stageAsked = static_cast<int>(engine->GetPause().stage);
            withdrawn = eng_SetCtrlStopSoftNone() ? 1 : 0;
            stageAfter = static_cast<int>(engine->GetPause().stage);
        }
    });
    LoadProgram("G21 G90\nG0 Z30\nS600 M3\nG4 P0.5\nG33.1 Z20 K1.5\nG4 P2\nG0 Z35\nM5\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return withdrawn.load() != -1; }, 30));
    EXPECT_EQ(stageAsked.load(), static_cast<int>(PauseState::Stage::Stopping)) << "the tap held the stop back";
    EXPECT_EQ(withdrawn.load(), 1);
    EXPECT_EQ(stageAfter.load(), static_cast<int>(PauseState::Stage::Running));
    // In the dwell after the tap: running, and the Pause is within reach.
    ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[2] > 29.9; }, 30));
    EXPECT_EQ(engine->GetPause().stage, PauseState::Stage::Running);
    EXPECT_EQ(engine->GetCtrl(), MotionCmd::CtrlNone);
    RunPostedCalls();
    Cmd().Refresh();
    EXPECT_TRUE(Cmd().GetItem(230)->enabled.load()) << "the Pause is within reach again";
    ASSERT_TRUE(WaitIdle(30));
    EXPECT_NEAR(MachinePosition().axis[2], 35.0, 1e-6) << "the program ran to its end";
}

// A rigid tap asked to pause or to stop on its way in, at its turn and on
// its way out: the request waits until the tapping cycle has brought the
// tool back out of the hole (the status line says so meanwhile), so its
// spindle never stands while Z still feeds in the hole; the tap's own
// reversals are the job's, nothing has to be brought back at the resume, and
// the program runs to its end. The emergency stop still stops at once.
TEST_F(PauseResume, ARigidTapTakesAPauseOrAStopOnlyOutOfItsHole)
{
    enum class At { WayIn, Turn, WayOut };
    enum class Act { Pause, Stop, EStop };
    struct Case
    {
        const char* what;
        At at;
        Act act;
    };
    const Case cases[] = {
        {"pause on its way in", At::WayIn, Act::Pause},   {"pause at its turn", At::Turn, Act::Pause},
        {"pause on its way out", At::WayOut, Act::Pause}, {"stop on its way in", At::WayIn, Act::Stop},
        {"stop at its turn", At::Turn, Act::Stop},        {"stop on its way out", At::WayOut, Act::Stop},
        {"emergency stop on its way in", At::WayIn, Act::EStop},
    };
    // The tap starts at Z 30 and goes to Z 20.
    const double start = 30.0;
    const std::string program = "G21 G90\nG0 Z30\nS600 M3\nG4 P0.5\nG33.1 Z20 K1.5\nG4 P0.1\nG0 Z35\nM5\nM2\n";
    // A controller a few cycles behind, as a real one is.
    gSettings.deviceBuffer = ControllerSim::kMinDepth;
    ConnectSim();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Code("G0 X0 Y0 Z30\nM5");
        std::atomic<int> reversals{0};
        std::mutex lock;
        std::vector<std::pair<int, double>> spindle;   // direction, speed of each spindle record
        auto act = [&] {
            switch (c.act)
            {
                case Act::Pause: engine->OperatorPause(); break;
                case Act::Stop: engine->SetCtrlStopSoftBegin(); break;
                case Act::EStop: machine.SetStop(true); break;
            }
        };
        OutputHook hook([&](const MotionCmd::Data& r) {
            // Pressed in the middle of the turn, on the engine thread.
            if (r.type == MotionCmd::SpindleCmd && r.spindleCmd.command == 2 && ++reversals == 1 && c.at == At::Turn)
                act();
            if (r.type == MotionCmd::Spindle)
            {
                std::lock_guard<std::mutex> guard(lock);
                spindle.emplace_back(r.spindle.direction, r.spindle.rpm);
            }
        });
        // Z's travel in the hole while the spindle reads stopped, as the
        // controller reports them.
        std::atomic<bool> sampling{true};
        std::atomic<double> fedStopped{0.0};
        std::thread sampler([&] {
            double lastZ = start;
            while (sampling.load())
            {
                const MachineState::Status status = machine.ReadStatus();
                const double z = status.machinePosition.axis[2];
                if (Position9::IsSetValue(z))
                {
                    if (z < start - 1e-6 && status.spindleSpeed == 0.0)
                        fedStopped.store(fedStopped.load() + std::fabs(z - lastZ));
                    lastZ = z;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        struct Joiner
        {
            std::atomic<bool>& flag;
            std::thread& thread;
            ~Joiner()
            {
                flag.store(false);
                if (thread.joinable())
                    thread.join();
            }
        } joiner{sampling, sampler};

        LoadProgram(program);
        ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
        double pressedAt = 0.0;
        if (c.at == At::WayIn)
        {
            ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[2] < 28.5; }, 30));
            pressedAt = MachinePosition().axis[2];
            act();
        }
        else if (c.at == At::WayOut)
        {
            ASSERT_TRUE(WaitFor([&] { return reversals.load() >= 1 && MachinePosition().axis[2] > 23.0; }, 30));
            act();
        }
        else
        {
            ASSERT_TRUE(WaitFor([&] { return reversals.load() >= 1; }, 30));
        }

        if (c.act == Act::EStop)
        {
            ASSERT_TRUE(WaitIdle(30));
            EXPECT_LT(MachinePosition().axis[2], start - 1.0) << "stopped at once, in the hole";
            EXPECT_NEAR(MachinePosition().axis[2], pressedAt, 0.5);
            EngineTest::AnswerAllAlerts();
            machine.SetStop(false);
            ASSERT_TRUE(WaitFor([&] { return !engine->HardStopHeld(); }));
            continue;
        }
        const std::string waitText = c.act == Act::Pause ? "Pause: the tap comes out" : "Stop: the tap comes out";
        EXPECT_TRUE(WaitFor([&] { return Report::StatusText().find(waitText) != std::string::npos; }, 10))
            << Report::StatusText();
        if (c.act == Act::Pause)
        {
            ASSERT_TRUE(WaitFor([&] { return engine->IsHeld(); }, 30));
            // Out of the hole (the return pass overshoots the start point
            // by its braking distance), before the program's G0 Z35.
            EXPECT_GE(MachinePosition().axis[2], start - 1e-6) << "held out of the hole";
            EXPECT_LT(MachinePosition().axis[2], 35.0 - 1e-2);
            EXPECT_GT(Spindle(), 0.0) << "a pause leaves the spindle turning";
            EXPECT_EQ(Report::StatusText().find("the tap"), std::string::npos) << Report::StatusText();
            {
                std::lock_guard<std::mutex> guard(lock);
                spindle.clear();
            }
            engine->OperatorPause();
            ASSERT_TRUE(WaitIdle(30)) << MachinePosition().axis[2];
            EXPECT_NEAR(MachinePosition().axis[2], 35.0, 1e-6) << "the program ran to its end";
            std::lock_guard<std::mutex> guard(lock);
            const std::vector<std::pair<int, double>> programsOwn = {{0, 600.0}};
            EXPECT_EQ(spindle, programsOwn) << "nothing to bring back; the program's M5";
        }
        else
        {
            ASSERT_TRUE(WaitIdle(30));
            EXPECT_GE(MachinePosition().axis[2], start - 1e-6) << "stopped out of the hole";
            EXPECT_LT(MachinePosition().axis[2], 35.0 - 1e-2) << "the program's G0 Z35 did not run";
            EXPECT_GT(Spindle(), 0.0) << "a stop leaves the spindle as it is";
        }
        EXPECT_LT(fedStopped.load(), 0.3);
        EXPECT_TRUE(EngineTest::AlertMessages().empty()) << ::testing::PrintToString(EngineTest::AlertMessages());
    }
}

namespace
{
int ModalSpindle()
{
    return gInterpreter.state.modal.spindle.load();
}
} // namespace

// A Stop with spindle or coolant codes read ahead: what the machine was
// told stands, for the next program (which pauses and resumes with nothing
// switched), the state tab and the program's parameters alike.
TEST_F(PauseResume, AStopLeavesWhatTheMachineWasToldNotWhatWasReadAhead)
{
    gSettings.ioOutputFloodPin = 4;
    // (a) An M3 read ahead, never sent.
    Code("G0 X0\nS8000 M5\nM9");
    LoadProgram("G1 X20 F300\nS8000 M3\nG1 X0\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0; }));
    Cmd().Execute(229);
    ASSERT_TRUE(WaitIdle());
    RunPostedCalls();
    EXPECT_EQ(Spindle(), 0.0);
    EXPECT_EQ(ModalSpindle(), 0) << "the interpreter starts from what the machine was told";
    EXPECT_EQ(ParamOutside("_spindle_on"), 0.0);
    EXPECT_EQ(StateTabSwitches(), "M05 M09");
    // A program without any spindle code, paused and resumed with nothing
    // touched: the spindle stays as it was.
    LoadProgram("G1 X20 F600\nG1 X0\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0; }));
    On_Machine_Pause();
    ASSERT_TRUE(WaitFor([&] { return engine->IsHeld(); }));
    EXPECT_EQ(ParamOutside("_spindle_on"), 0.0);
    On_Machine_Pause();
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Report::LogContains("set back as the program had them"));
    EXPECT_EQ(Spindle(), 0.0) << "nothing was switched: nothing starts";

    // (b) M5 M9 read ahead of a cut that is stopped.
    Code("G0 X0");
    LoadProgram("S9600 M3\nM8\nG1 X20 F300\nM5 M9\nG1 X0\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0; }));
    Cmd().Execute(229);
    ASSERT_TRUE(WaitIdle());
    RunPostedCalls();
    EXPECT_EQ(Spindle(), 9600.0);
    EXPECT_NE(Outputs() & 0x8u, 0u);
    EXPECT_EQ(StateTabSwitches(), "M03 M08");
    EXPECT_EQ(ParamOutside("_spindle_on"), 1.0);
    EXPECT_EQ(ParamOutside("_flood"), 1.0);
    EXPECT_EQ(ModalSpindle(), 1);
    EXPECT_EQ(gInterpreter.state.modal.flood.load(), 1);
    Code("M5\nM9");
}

// At a pause, the outputs that carry the spindle and the flood switched off
// by hand: the buttons, the state tab and the parameters all say off.
TEST_F(PauseResume, OutputsSwitchedAtAPauseShowEverywhere)
{
    gSettings.ioOutputSpindlePin = 1;
    gSettings.ioOutputFloodPin = 3;
    Code("G0 X0\nM5\nM9");
    LoadProgram("S8800 M3\nM8\nG1 X20 F600\nG1 X0\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0 && (Outputs() & 0x5u) == 0x5u; }));
    On_Machine_Pause();
    ASSERT_TRUE(WaitFor([&] { return engine->IsHeld(); }));
    RunPostedCalls();
    Cmd().Refresh();
    Cmd().Execute(266);
    Cmd().Execute(268);
    ASSERT_TRUE(WaitFor([&] { return (Outputs() & 0x5u) == 0; }));
    RunPostedCalls();
    Cmd().Refresh();
    EXPECT_FALSE(Cmd().GetItem(262)->ticked.load());
    EXPECT_FALSE(Cmd().GetItem(261)->ticked.load());
    EXPECT_EQ(StateTabSwitches(), "M05 M09");
    EXPECT_EQ(ParamOutside("_spindle_on"), 0.0);
    EXPECT_EQ(ParamOutside("_flood"), 0.0);
    engine->SetCtrlStopSoftBegin();
    ASSERT_TRUE(WaitIdle());
}

// The resume's code runs in the job: a parameter the profile's M3 script
// counts with goes on counting, and a script variable the program defined
// is there.
TEST_F(PauseResume, TheResumeRunsItsScriptsInTheJob)
{
    Command::WriteDefaultMCodeScript(3, true);
    MachineScriptTest::WriteBytes(ScriptsDir() / "M3.gcode",
                                  "M3\r\n#<_m3_count> = [#<_m3_count> + 1]\r\n"
                                  "!Program.SetNamedParam('_m3_factor', toolFactor)\r\n");
    Code("G0 X0\nS8000 M5\n#<_m3_count> = 10");
    LoadProgram("!var toolFactor = 2\nS8000 M3\nG1 X20 F600\nG1 X0\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0; }));
    EXPECT_EQ(ParamOutside("_m3_count"), 11.0);
    On_Machine_Pause();
    ASSERT_TRUE(WaitFor([&] { return engine->IsHeld(); }));
    RunPostedCalls();
    Cmd().Refresh();
    Cmd().Execute(262);
    ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0; }));
    On_Machine_Pause();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(EngineTest::AlertMessages().empty()) << ::testing::PrintToString(EngineTest::AlertMessages());
    EXPECT_EQ(ParamOutside("_m3_count"), 12.0) << "the resume's M3 counted in the job";
    EXPECT_EQ(ParamOutside("_m3_factor"), 2.0);
    EXPECT_NEAR(MachinePosition().axis[0], 0.0, 1e-6);
}

// Mist and flood on one output: the shared output switched off at the pause
// comes back on at the resume, before the cut goes on.
TEST_F(PauseResume, MistAndFloodOnOneOutputComeBackTogether)
{
    gSettings.ioOutputMistPin = gSettings.ioOutputFloodPin = 3;
    Code("G0 X0\nM5\nM9");
    std::atomic<bool> pinOnAtFirstMove{false};
    std::atomic<bool> resumed{false};
    std::atomic<bool> seenMove{false};
    OutputHook hook([&](const MotionCmd::Data& r) {
        if (resumed.load() && !seenMove.load() && r.IsMove())
        {
            seenMove = true;
            std::lock_guard<PiRecursiveMutex> guard(machine.lock);
            pinOnAtFirstMove = (machine.output & 0x4u) != 0;
        }
    });
    LoadProgram("S8000 M3\nM8\nG1 X20 F600\nG1 X0\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0 && (Outputs() & 0x4u) != 0; }));
    On_Machine_Pause();
    ASSERT_TRUE(WaitFor([&] { return engine->IsHeld(); }));
    RunPostedCalls();
    Cmd().Refresh();
    ASSERT_TRUE(Cmd().GetItem(260)->ticked.load()) << "mist shares the flood's output, which is on";
    Cmd().Execute(260);
    ASSERT_TRUE(WaitFor([&] { return (Outputs() & 0x4u) == 0; }));
    resumed = true;
    On_Machine_Pause();
    ASSERT_TRUE(WaitFor([&] { return seenMove.load(); }));
    EXPECT_TRUE(pinOnAtFirstMove.load()) << "the cut goes on wet";
    ASSERT_TRUE(WaitIdle());
    EXPECT_NE(Outputs() & 0x4u, 0u);
    Code("M9");
}

// Paused among the lines a program's script generated (at one of them, an
// M0): the resume's code runs between two of them and leaves the rest to
// the program.
TEST_F(PauseResume, AResumeAmongGeneratedLinesLeavesThemToTheProgram)
{
    Command::WriteDefaultMCodeScript(3, true);
    Code("G0 X0\nS8000 M5");
    // A generated M0: the lines generated after it wait in the script's
    // output while the program stands there.
    LoadProgram("S8000 M3\n!{\nfor (var i = 1; i <= 40; i++) {\n  GCode.Add('G1 X' + i + ' F3000');\n"
                "  if (i == 10) GCode.Add('M0');\n}\n!}\nG1 Y5\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return engine->IsHeld(); }));
    ASSERT_NEAR(MachinePosition().axis[0], 10.0, 1e-6) << "paused among the generated lines";
    RunPostedCalls();
    Cmd().Refresh();
    Cmd().Execute(262);
    ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0; }));
    On_Machine_Pause();
    ASSERT_TRUE(WaitIdle(30));
    EXPECT_TRUE(EngineTest::AlertMessages().empty()) << ::testing::PrintToString(EngineTest::AlertMessages());
    EXPECT_FALSE(Report::LogContains("is not run at a resume")) << "no generated move went into the resume";
    EXPECT_NEAR(MachinePosition().axis[0], 40.0, 1e-6) << "every generated line ran";
    EXPECT_NEAR(MachinePosition().axis[1], 5.0, 1e-6);
    Code("M5");
}

// The job's pause as one state machine on the simulated controller: each
// event in each state (running, pausing, held, resuming, stopping), with
// what reaches the controller (the spindle and coolant records and their
// order, up to the next move), the state the job goes to, and what the
// window and the text pipe show. The table itself is src/motion/README.md's.

#include "MachineIOSupport.h"
#include "OutputSequence.h"
#include "SwitchesShown.h"

#include <functional>
#include <string>
#include <vector>

#include "controller/ControllerSim.h"
#include "machinecmds/MachineCommands.h"
#include "motion/PlannerApi.h"

using EngineTest::WaitFor;
using MachineIOTest::kMove;
using MachineIOTest::OutputSequence;
using MachineIOTest::ParamOutside;
using MachineIOTest::Sent;
using MachineIOTest::SimMachineEnv;
using MachineIOTest::StateTabSwitches;

namespace
{
enum class St
{
    Idle,
    Running,
    Pausing,
    Held,      // at the operator's pause, between two lines
    HeldAtM0,  // at the program's M0
    Resuming,  // at the M0, waiting for the spindle's start time
    ResumingOnInput,  // at the M0, waiting for the input the M3 script waits for
    Stopping,
};

const char* Name(St s)
{
    switch (s)
    {
        case St::Idle: return "idle";
        case St::Running: return "running";
        case St::Pausing: return "pausing";
        case St::Held: return "held";
        case St::HeldAtM0: return "held at M0";
        case St::Resuming: return "resuming";
        case St::ResumingOnInput: return "resuming on an input";
        case St::Stopping: return "stopping";
    }
    return "?";
}

// The flood's output (4) in the output word.
constexpr uint32_t kFloodBit = 0x8u;
} // namespace

class PauseTable : public SimMachineEnv
{
protected:
    void SetUp() override
    {
        SimMachineEnv::SetUp();
        PlainSwitchSettings(4);
        // A pause or a stop takes about a second to come to rest.
        gSettings.motionMaxDeceleration = 15;
        for (double& d : gSettings.motorMaxDeceleration)
            d = 15;
        for (unsigned n = 2; n <= 6; ++n)
            Command::WriteDefaultMCodeScript(n, true);
        Cmd().Refresh();
    }
    void TearDown() override
    {
        if (ControllerSim* sim = Sim())
            sim->SetTestInputs(0, 0, 0, 0, 0, 0);
        if (engine != nullptr && engine->HardStopHeld())
            machine.SetStop(false);
        SimMachineEnv::TearDown();
    }

    // Where the job stands.
    St Now()
    {
        if (engine->GetEngineState() == MotionEngine::StateIdle)
            return St::Idle;
        const int c = engine->GetCtrl();
        if (c >= MotionCmd::CtrlStopSoftBegin)
            return St::Stopping;
        if (engine->IsResuming())
            return engine->GetWaitInput() > 0 ? St::ResumingOnInput : St::Resuming;
        if (engine->IsHeldAtPause())
            return engine->IsPausedAtPause() ? St::HeldAtM0 : St::Held;
        if (c == MotionCmd::CtrlPauseBegin || c == MotionCmd::CtrlPause)
            return St::Pausing;
        return St::Running;
    }

    // Running again, past the resume, and moving.
    bool RunningOn(OutputSequence& out) { return WaitFor([&] { return Now() == St::Running && out.HasMove(); }); }

    bool Refreshed()
    {
        RunPostedCalls();
        Cmd().Refresh();
        return true;
    }

    // From rest into the state; what reached the controller until then is
    // left in out.
    void Into(St s, OutputSequence& out)
    {
        gSettings.ioOutputSpindleTimeStart = 0;
        // The drive's at-speed input (2), which the M3 script of the input
        // rows waits for.
        Command::WriteDefaultMCodeScript(3, true);
        if (s == St::ResumingOnInput)
            MachineScriptTest::WriteBytes(ScriptsDir() / "M3.gcode", "M3\r\nM59 P2\r\n");
        Sim()->SetTestInputs(0, 0, 0, 0, 0, 0x2);
        Code("G0 X0 Y0\nS8000 M5\nM9");
        const bool atM0 = s == St::HeldAtM0 || s == St::Resuming || s == St::ResumingOnInput;
        LoadProgram(atM0 ? "S8000 M3\nM8\nG1 X5 F1200\nM0\nG1 X60\nG1 X0\nM2\n"
                         : "S8000 M3\nM8\nG1 X60 F1200\nG1 X0\nM2\n");
        ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
        if (atM0)
        {
            ASSERT_TRUE(WaitFor([&] { return Now() == St::HeldAtM0; }, 20));
            if (s == St::ResumingOnInput)
            {
                Refreshed();
                Cmd().Execute(262);
                ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0; }));
                Sim()->SetTestInputs(0, 0, 0, 0, 0, 0);   // the drive stopped
                Cmd().Execute(230);
                ASSERT_TRUE(WaitFor([&] {
                    return Now() == St::ResumingOnInput && Report::StatusText().find("input 2") != std::string::npos;
                })) << Report::StatusText();
                ASSERT_TRUE(WaitFor([&] {
                    std::lock_guard<PiRecursiveMutex> guard(machine.lock);
                    return machine.bufferEmpty != 0;
                })) << "the controller stands empty while the resume waits";
                ASSERT_EQ(Now(), St::ResumingOnInput);
            }
            if (s == St::Resuming)
            {
                gSettings.ioOutputSpindleTimeStart = 3;
                Refreshed();
                Cmd().Execute(262);
                ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0; }));
                Cmd().Execute(230);
                ASSERT_TRUE(WaitFor([&] {
                    return Now() == St::Resuming && Report::StatusText().find("start time") != std::string::npos;
                })) << Report::StatusText();
            }
            Refreshed();
            return;
        }
        ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 2.0; }, 20));
        if (s == St::Pausing || s == St::Held)
        {
            Cmd().Execute(230);
            ASSERT_TRUE(WaitFor([&] { return engine->GetCtrl() == MotionCmd::CtrlPause; }));
            if (s == St::Held)
            {
                ASSERT_TRUE(WaitFor([&] { return Now() == St::Held; }));
            }
            else
            {
                ASSERT_EQ(Now(), St::Pausing);
            }
        }
        else if (s == St::Stopping)
        {
            Cmd().Execute(229);
            ASSERT_TRUE(WaitFor([&] { return engine->GetCtrl() >= MotionCmd::CtrlStopSoftBegin; }));
            ASSERT_EQ(Now(), St::Stopping);
        }
        Refreshed();
        (void) out;
    }

    // A switch pressed before the command states caught up: the road behind
    // the disabled button.
    void ForcedSwitch(int id)
    {
        Cmd().GetItem(id)->enabled = true;
        Cmd().Execute(id);
    }

    bool Jog() { return engine->JogStep(0x2u, 1.0, 5.0); }
    ControllerSim* Sim() { return dynamic_cast<ControllerSim*>(machine.controller); }
};

TEST_F(PauseTable, EachEventInEachState)
{
    struct Row
    {
        St from;
        const char* event;
        std::function<bool()> act;      // the call's answer where it has one
        bool accepted;
        St then;                          // where the job goes (waited for)
        std::vector<Sent> sent;           // the switch records after the event, to the next move
        std::function<void(OutputSequence&)> check;
    };
    auto pause = [this] {
        Cmd().Execute(230);
        return true;
    };
    auto resume = [] { return eng_SetCtrlPauseEnd(); };
    auto stop = [this] {
        Cmd().Execute(229);
        return true;
    };
    auto estop = [this] {
        Cmd().Execute(227);
        return true;
    };
    auto mdi = [this] { return engine->Execute("M9", nullptr); };
    auto jog = [this] { return Jog(); };
    auto floodSwitch = [this] {
        Report::ClearLog();
        ForcedSwitch(261);
        return !Report::LogContains("follow the running program");
    };
    auto override = [this] {
        Cmd().Execute(250);
        return true;
    };
    const Sent floodOffDirect{"flood", 0, 0, 1};
    const Sent floodOnQueued{"flood", 1, 0, 0};
    const Sent spindleRestated{"spindle", 1, 8000, 1};

    // The checks of a row, after it.
    auto keptOn = [this](OutputSequence&) {
        EXPECT_GT(Spindle(), 0.0);
        EXPECT_NE(Outputs() & kFloodBit, 0u);
        EXPECT_EQ(ParamOutside("_spindle_on"), 1.0);
        EXPECT_EQ(ParamOutside("_flood"), 1.0);
        EXPECT_EQ(StateTabSwitches(), "M03 M08");
        EXPECT_EQ(gInterpreter.state.modal.spindle.load(), 1) << "the next program starts from what was told";
        EXPECT_EQ(gInterpreter.state.modal.flood.load(), 1);
    };
    auto switchedOff = [this](OutputSequence&) {
        ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0 && (Outputs() & kFloodBit) == 0; }));
        EXPECT_EQ(ParamOutside("_spindle_on"), 0.0);
        EXPECT_EQ(ParamOutside("_flood"), 0.0);
    };
    auto refusedSwitch = [this](OutputSequence& out) {
        EXPECT_TRUE(Report::LogContains("follow the running program"));
        EXPECT_EQ(engine->Switches().QueuedCount(), 0) << "nothing was queued for the controller";
        EXPECT_NE(Outputs() & kFloodBit, 0u);
        (void) out;
    };
    auto floodOffShown = [this](OutputSequence&) {
        ASSERT_TRUE(WaitFor([&] { return (Outputs() & kFloodBit) == 0; }));
        Refreshed();
        EXPECT_FALSE(Cmd().GetItem(261)->ticked.load());
        EXPECT_TRUE(Cmd().GetItem(262)->ticked.load());
        EXPECT_EQ(ParamOutside("_flood"), 0.0);
        EXPECT_EQ(StateTabSwitches(), "M03 M09");
        EXPECT_EQ(gInterpreter.state.modal.flood.load(), 1) << "the program's read-ahead stays";
    };
    auto heldAgain = [this](OutputSequence& out) {
        Refreshed();
        EXPECT_TRUE(Cmd().GetItem(262)->enabled.load()) << "the switches are free again";
        EXPECT_TRUE(Cmd().GetItem(230)->ticked.load()) << "paused";
        EXPECT_EQ(Report::StatusText().find("Resume:"), std::string::npos) << Report::StatusText();
        // The start time queued in the controller runs out there; the next
        // resume brings the spindle back with its start time again, and the
        // first move after the Pause is the one after that resume.
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<PiRecursiveMutex> guard(machine.lock);
            return machine.bufferEmpty != 0;
        }, 10));
        EXPECT_EQ(Now(), St::HeldAtM0);
        Cmd().Execute(230);
        ASSERT_TRUE(out.WaitForMove());
        const std::vector<Sent> again = {{"spindle", 1, 8000, 0}, {"delay", 0, 3, 0}, kMove};
        EXPECT_EQ(out.UpToMove(), again);
    };
    auto stillResuming = [this](OutputSequence& out) {
        EXPECT_TRUE(Now() == St::Resuming || Now() == St::ResumingOnInput) << Name(Now());
        EXPECT_FALSE(out.HasMove());
    };
    auto heldOnInput = [this](OutputSequence& out) {
        Refreshed();
        EXPECT_TRUE(Cmd().GetItem(262)->enabled.load()) << "the switches are free again";
        EXPECT_EQ(engine->GetWaitInput(), 0) << "the resume's input wait ended";
        // The input that comes late starts nothing; the next resume waits
        // for it again (it is on now, so it goes on).
        Sim()->SetTestInputs(0, 0, 0, 0, 0, 0x2);
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<PiRecursiveMutex> guard(machine.lock);
            return (machine.input & 0x2u) != 0;
        }));
        EXPECT_EQ(Now(), St::HeldAtM0);
        Cmd().Execute(230);
        ASSERT_TRUE(out.WaitForMove());
        const std::vector<Sent> again = {{"spindle", 1, 8000, 0}, {"waitinput", 2, 0, 0}, kMove};
        EXPECT_EQ(out.UpToMove(), again);
    };
    auto codeAtM0 = [this](OutputSequence& out) {
        // The code's flood is not the job's: the resume sets it back.
        ASSERT_TRUE(WaitFor([&] { return Now() == St::HeldAtM0 && engine->CanExecute(); }));
        out.Take();
        Cmd().Execute(230);
        ASSERT_TRUE(out.WaitForMove());
        const std::vector<Sent> back = {{"flood", 1, 0, 0}, kMove};
        EXPECT_EQ(out.UpToMove(), back);
    };
    auto jogAtM0 = [this](OutputSequence&) {
        EXPECT_TRUE(WaitFor([&] { return Now() == St::HeldAtM0 && engine->CanExecute(); }));
        EXPECT_NEAR(MachinePosition().axis[0], 6.0, 1e-6) << "jogged by its step";
    };

    const std::vector<Row> rows = {
        {St::Running, "Pause", pause, true, St::Held, {}, {}},
        {St::Running, "resume", resume, false, St::Running, {}, {}},
        {St::Running, "Stop", stop, true, St::Idle, {}, keptOn},
        {St::Running, "E-stop", estop, true, St::Idle, {}, switchedOff},
        {St::Running, "MDI", mdi, false, St::Running, {}, {}},
        {St::Running, "jog", jog, false, St::Running, {}, {}},
        {St::Running, "switch", floodSwitch, false, St::Running, {}, refusedSwitch},
        {St::Running, "override", override, true, St::Running, {spindleRestated}, {}},

        {St::Pausing, "resume", resume, true, St::Running, {kMove}, {}},
        {St::Pausing, "Pause at 2", pause, true, St::Running, {kMove}, {}},
        {St::Pausing, "Stop", stop, true, St::Idle, {}, keptOn},
        {St::Pausing, "MDI", mdi, false, St::Held, {}, {}},
        {St::Pausing, "switch", floodSwitch, false, St::Held, {}, refusedSwitch},

        {St::Held, "Pause", pause, true, St::Running, {kMove}, {}},
        {St::Held, "switch", floodSwitch, true, St::Held, {floodOffDirect}, floodOffShown},
        {St::Held, "switch, then resume",
         [&] {
             floodSwitch();
             EXPECT_TRUE(WaitFor([&] { return (Outputs() & kFloodBit) == 0; }));
             return resume();
         },
         true, St::Running, {floodOffDirect, floodOnQueued, kMove}, {}},
        {St::Held, "Stop", stop, true, St::Idle, {}, keptOn},
        {St::Held, "E-stop", estop, true, St::Idle, {}, switchedOff},
        {St::Held, "MDI between two lines", mdi, false, St::Held, {}, {}},
        {St::Held, "jog between two lines", jog, false, St::Held, {}, {}},
        {St::Held, "override", override, true, St::Held, {spindleRestated}, {}},

        {St::HeldAtM0, "MDI", mdi, true, St::HeldAtM0, {{"mist", 0, 0, 0}, {"flood", 0, 0, 0}}, codeAtM0},
        {St::HeldAtM0, "jog", jog, true, St::HeldAtM0, {}, jogAtM0},

        {St::Resuming, "Pause", pause, true, St::HeldAtM0, {}, heldAgain},
        {St::Resuming, "resume", resume, true, St::Resuming, {}, stillResuming},
        {St::Resuming, "MDI", mdi, false, St::Resuming, {}, stillResuming},
        {St::Resuming, "jog", jog, false, St::Resuming, {}, stillResuming},
        {St::Resuming, "switch", floodSwitch, false, St::Resuming, {}, refusedSwitch},
        {St::Resuming, "Stop", stop, true, St::Idle, {}, {}},

        {St::ResumingOnInput, "Pause", pause, true, St::HeldAtM0, {}, heldOnInput},
        {St::ResumingOnInput, "MDI, the controller empty", mdi, false, St::ResumingOnInput, {}, stillResuming},
        {St::ResumingOnInput, "jog, the controller empty", jog, false, St::ResumingOnInput, {}, stillResuming},

        {St::Stopping, "Pause", pause, true, St::Idle, {}, {}},
        {St::Stopping, "switch", floodSwitch, false, St::Idle, {}, refusedSwitch},
        {St::Stopping, "E-stop", estop, true, St::Idle, {}, switchedOff},
    };

    for (const Row& r : rows)
    {
        SCOPED_TRACE(std::string(Name(r.from)) + " / " + r.event);
        OutputSequence out;
        Into(r.from, out);
        if (HasFatalFailure())
            return;
        out.Take();
        Report::ClearLog();
        EXPECT_EQ(r.act(), r.accepted);
        EXPECT_TRUE(WaitFor([&] { return Now() == r.then; }, 20)) << "now " << Name(Now());
        if (!r.sent.empty() && r.sent.back() == kMove)
        {
            EXPECT_TRUE(out.WaitForMove());
        }
        else if (!r.sent.empty())
        {
            EXPECT_TRUE(WaitFor([&] { return out.Switches().size() >= r.sent.size(); }));
        }
        if (r.then == St::Running)
        {
            EXPECT_TRUE(RunningOn(out));
        }
        std::vector<Sent> sent = out.UpToMove();
        if (r.sent.empty() || !(r.sent.back() == kMove))
            sent = out.Switches();
        EXPECT_EQ(sent, r.sent);
        if (r.check)
            r.check(out);
        // To rest for the next row.
        if (engine->HardStopHeld())
        {
            machine.SetStop(false);
            ASSERT_TRUE(WaitFor([&] { return !engine->HardStopHeld(); }));
        }
        if (Now() != St::Idle)
            engine->SetCtrlStopSoftBegin();
        ASSERT_TRUE(WaitIdle(30));
        EngineTest::AnswerAllAlerts();
        RunPostedCalls();
    }
}

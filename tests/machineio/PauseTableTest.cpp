// The job's pause as one state value on the simulated controller: each
// event in each state (running, pausing, held, resuming, stopping), with
// what reaches the controller (the spindle and coolant records and their
// order, up to the next move), the state the job goes to (read from the
// engine's pause state), and what the window and the text pipe show. The
// table itself is src/motion/README.md's.

#include "MachineIOSupport.h"
#include "OutputSequence.h"
#include "SwitchesShown.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "controller/ControllerSim.h"
#include "core/RelaxedAtomic.h"
#include "interp/OperatorDialog.h"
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
    Ending,    // no program, the engine still finishing
    Running,
    Pausing,
    Held,      // at the operator's pause, between two lines
    HeldAtM0,  // at the program's M0
    Resuming,  // at the M0, waiting for the spindle's start time
    ResumingOnInput,   // at the M0, waiting for the input the M3 script waits for
    ResumingOnDialog,  // at the M0, waiting for the dialog the M3 script shows before its M3
    Stopping,
};

const char* Name(St s)
{
    switch (s)
    {
        case St::Idle: return "idle";
        case St::Ending: return "ending";
        case St::Running: return "running";
        case St::Pausing: return "pausing";
        case St::Held: return "held";
        case St::HeldAtM0: return "held at M0";
        case St::Resuming: return "resuming";
        case St::ResumingOnInput: return "resuming on an input";
        case St::ResumingOnDialog: return "resuming on a dialog";
        case St::Stopping: return "stopping";
    }
    return "?";
}

bool IsResuming(St s)
{
    return s == St::Resuming || s == St::ResumingOnInput || s == St::ResumingOnDialog;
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

    // Where the job stands: the engine's pause state.
    St Now()
    {
        using Stage = PauseState::Stage;
        using Wait = PauseState::Wait;
        const PauseState p = engine->GetPause();
        switch (p.stage)
        {
            case Stage::None:
                return engine->GetEngineState() == MotionEngine::StateIdle ? St::Idle : St::Ending;
            case Stage::Running: return St::Running;
            case Stage::Pausing: return St::Pausing;
            case Stage::Held: return p.atStop ? St::HeldAtM0 : St::Held;
            case Stage::Resuming:
                return p.wait == Wait::Input ? St::ResumingOnInput
                       : p.wait == Wait::Dialog ? St::ResumingOnDialog
                                                : St::Resuming;
            case Stage::Stopping: return St::Stopping;
        }
        return St::Idle;
    }

    // Running again, past the resume, and moving.
    bool RunningOn(OutputSequence& out) { return WaitFor([&] { return Now() == St::Running && out.HasMove(); }); }

    bool Refreshed()
    {
        RunPostedCalls();
        Cmd().Refresh();
        return true;
    }

    // Held inside code given at a program's stop, not at the program's stop.
    bool HeldInTheCode()
    {
        const PauseState p = engine->GetPause();
        return p.stage == PauseState::Stage::Held && p.code == PauseState::Code::Given && !p.atStop;
    }

    // Held at the program's M0, with the spindle switched off there by its
    // button when asked.
    void IntoHeldAtM0(OutputSequence& out, bool spindleOff)
    {
        Into(St::HeldAtM0, out);
        if (HasFatalFailure() || !spindleOff)
            return;
        Cmd().Execute(262);
        ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0; }));
    }

    // From rest into the state; what reached the controller until then is
    // left in out. At the M0 of a resuming state the spindle and the flood
    // were switched off, and the resume waits (the start time, the input
    // its M3 script waits for, the dialog it shows before its M3).
    void Into(St s, OutputSequence& out)
    {
        gSettings.ioOutputSpindleTimeStart = 0;
        // The drive's at-speed input (2), which the M3 script of the input
        // rows waits for.
        Command::WriteDefaultMCodeScript(3, true);
        if (s == St::ResumingOnInput)
            MachineScriptTest::WriteBytes(ScriptsDir() / "M3.gcode", "M3\r\nM59 P2\r\n");
        if (s == St::ResumingOnDialog)
            MachineScriptTest::WriteBytes(ScriptsDir() / "M3.gcode", "(msgdlg,Door|Close the door)\r\nM3\r\n");
        Sim()->SetTestInputs(0, 0, 0, 0, 0, 0x2);
        Code("G0 X0 Y0\nS8000 M5\nM9");
        const bool atM0 = s == St::HeldAtM0 || IsResuming(s);
        LoadProgram(atM0 ? "S8000 M3\nM8\nG1 X5 F1200\nM0\nG1 X60\nG1 X0\nM2\n"
                         : "S8000 M3\nM8\nG1 X60 F1200\nG1 X0\nM2\n");
        ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
        if (atM0)
        {
            if (s == St::ResumingOnDialog)
            {
                // The program's own M3 shows the dialog too: answered.
                ASSERT_TRUE(WaitFor([] { return !EngineTest::AlertMessages().empty(); }));
                EngineTest::AnswerAllAlerts();
            }
            ASSERT_TRUE(WaitFor([&] { return Now() == St::HeldAtM0; }, 20));
            if (IsResuming(s))
            {
                if (s == St::Resuming)
                    gSettings.ioOutputSpindleTimeStart = 3;
                Refreshed();
                Cmd().Execute(262);
                Cmd().Execute(261);
                ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0 && (Outputs() & kFloodBit) == 0; }));
                if (s == St::ResumingOnInput)
                    Sim()->SetTestInputs(0, 0, 0, 0, 0, 0);   // the drive stopped
                Cmd().Execute(230);
                const char* waits = s == St::Resuming ? "start time" : s == St::ResumingOnInput ? "input 2" : "dialog";
                ASSERT_TRUE(WaitFor([&] {
                    return Now() == s && Report::StatusText().find(waits) != std::string::npos;
                })) << Report::StatusText();
                if (s == St::ResumingOnInput)
                {
                    ASSERT_TRUE(WaitFor([&] {
                        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
                        return machine.bufferEmpty != 0;
                    })) << "the controller stands empty while the resume waits";
                    ASSERT_EQ(Now(), St::ResumingOnInput);
                }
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

namespace
{
// Presses of the Pause on the engine thread at the start of its next pass,
// so that all of them come before the pass's pause work.
std::atomic<int> gPressesAtPass{0};

void PressAtPassBegin(MotionEngine& engine, MotionEngine::Moment moment)
{
    if (moment != MotionEngine::Moment::PassBegins)
        return;
    for (int n = gPressesAtPass.exchange(0); n > 0; --n)
        engine.OperatorPause();
}
} // namespace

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
    // The Pause: its button's state says what a press does, and the press
    // (the command) does it.
    auto pause = [this] {
        Refreshed();
        const bool enabled = Cmd().GetItem(230)->enabled.load();
        const PauseState before = engine->GetPause();
        const int ctrlBefore = engine->GetCtrl();
        Cmd().Execute(230);
        const bool taken = engine->GetPause() != before || engine->GetCtrl() != ctrlBefore;
        EXPECT_EQ(enabled, taken) << "the Pause button was " << (enabled ? "enabled" : "disabled");
        return taken;
    };
    auto resume = [] { return eng_SetCtrlPauseEnd(); };
    auto stop = [this] {
        Cmd().Execute(229);
        // Taken: the stop is under way, or the job has already ended (with
        // nothing left in the controller a stop ends it at once).
        return engine->GetCtrl() >= MotionCmd::CtrlStopSoftBegin ||
               engine->GetPause().stage == PauseState::Stage::None;
    };
    auto estop = [this] {
        Cmd().Execute(227);
        return WaitFor([&] { return engine->HardStopHeld(); });
    };
    // Machine/Controller/Reconnect: a new connection.
    auto reconnect = [this] {
        Report::ClearLog();
        return Cmd().Execute(1122);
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
    // The Pause pressed twice within one pass of the engine: taken back and
    // asked again before the engine thread looked.
    auto pauseTwiceInOnePass = [] {
        gPressesAtPass = 2;
        MotionEngine::SetMomentHook(&PressAtPassBegin);
        const bool pressed = WaitFor([] { return gPressesAtPass.load() == 0; });
        MotionEngine::SetMomentHook(nullptr);
        return pressed;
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
        EXPECT_TRUE(WaitFor([] { return Report::StatusText().find("Resume:") == std::string::npos; }))
            << Report::StatusText();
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
        const std::vector<Sent> again = {{"spindle", 1, 8000, 0}, {"delay", 0, 3, 0}, {"flood", 1, 0, 0}, kMove};
        EXPECT_EQ(out.UpToMove(), again);
    };
    auto stillResuming = [this](OutputSequence& out) {
        EXPECT_TRUE(IsResuming(Now())) << Name(Now());
        EXPECT_FALSE(out.HasMove());
    };
    // A stop during the resume's wait: nothing more of the resume went out
    // (the flood stays off); what it had sent stays as it is.
    auto nothingMore = [this](bool spindleSent) {
        return [this, spindleSent](OutputSequence& out) {
            EXPECT_EQ(out.Switches(), std::vector<Sent>{});
            EXPECT_EQ(Outputs() & kFloodBit, 0u) << "the flood stays off";
            ASSERT_TRUE(WaitFor([&] { return (Spindle() > 0.0) == spindleSent; }));
            Refreshed();
            EXPECT_EQ(ParamOutside("_flood"), 0.0);
            EXPECT_EQ(StateTabSwitches(), spindleSent ? "M03 M09" : "M05 M09");
        };
    };
    auto switchedOffNothingMore = [&](OutputSequence& out) {
        switchedOff(out);
        EXPECT_EQ(out.Switches(), std::vector<Sent>{}) << "nothing of the resume after the emergency stop";
    };
    auto heldOnDialog = [this](OutputSequence& out) {
        Refreshed();
        EXPECT_TRUE(Cmd().GetItem(262)->enabled.load()) << "the switches are free again";
        EXPECT_TRUE(WaitFor([] { return EngineTest::AlertMessages().empty(); })) << "the resume's dialog was closed";
        EXPECT_FALSE(engine->IsDialogOpen());
        EXPECT_EQ(out.Switches(), std::vector<Sent>{});
    };
    // A new connection: the job ended as disconnected, and the machine (a
    // fresh simulator: everything off) is what every reader says.
    auto reconnected = [this](OutputSequence&) {
        EXPECT_TRUE(WaitFor([] { return Report::LogContains("Controller disconnected!"); }))
            << "the job ended as disconnected";
        ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0 && (Outputs() & kFloodBit) == 0; }));
        Refreshed();
        EXPECT_EQ(ParamOutside("_spindle_on"), 0.0);
        EXPECT_EQ(ParamOutside("_flood"), 0.0);
        EXPECT_EQ(StateTabSwitches(), "M05 M09");
        EXPECT_FALSE(Cmd().GetItem(262)->ticked.load());
        EXPECT_EQ(gInterpreter.state.modal.spindle.load(), 0) << "the next program starts from the machine";
        EXPECT_EQ(gInterpreter.state.modal.flood.load(), 0);
        EngineTest::AnswerAllAlerts();
    };
    // The first resume's dialog closed with it; the second resume waits for
    // its own, and goes on once that is answered.
    auto newDialog = [this](OutputSequence& out) {
        EXPECT_TRUE(Report::LogContains("The resume's dialog was closed"));
        ASSERT_TRUE(WaitFor([&] { return Now() == St::ResumingOnDialog && engine->IsDialogOpen(); }));
        EXPECT_EQ(EngineTest::AlertMessages().size(), 1u) << "one dialog: the second resume's";
        EngineTest::AnswerAllAlerts();
        EXPECT_TRUE(RunningOn(out));
        const std::vector<Sent> back = {{"spindle", 1, 8000, 0}, {"flood", 1, 0, 0}, kMove};
        EXPECT_EQ(out.UpToMove(), back);
    };
    auto heldOnInput = [this](OutputSequence& out) {
        Refreshed();
        EXPECT_TRUE(Cmd().GetItem(262)->enabled.load()) << "the switches are free again";
        EXPECT_TRUE(WaitFor([&] { return engine->GetWaitInput() == 0; })) << "the resume's input wait ended";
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
        const std::vector<Sent> again = {{"spindle", 1, 8000, 0}, {"waitinput", 2, 0, 0}, {"flood", 1, 0, 0}, kMove};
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
    // A host's clear of a held pause (eng_SetCtrlPauseNone, 2 -> 0).
    auto hostClear = [] { return eng_SetCtrlPauseNone(); };
    // Refused, the pause still stands at 2, and the Pause goes on from it.
    auto pauseGoesOn = [this](OutputSequence& out) {
        EXPECT_EQ(engine->GetCtrl(), MotionCmd::CtrlPause);
        Refreshed();
        Cmd().Execute(230);
        EXPECT_TRUE(RunningOn(out)) << "now " << Name(Now());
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
        {St::Running, "new connection", reconnect, true, St::Idle, {}, reconnected},

        {St::Pausing, "resume", resume, true, St::Running, {kMove}, {}},
        {St::Pausing, "Pause at 2", pause, true, St::Running, {kMove}, {}},
        {St::Pausing, "Stop", stop, true, St::Idle, {}, keptOn},
        {St::Pausing, "E-stop", estop, true, St::Idle, {}, switchedOff},
        {St::Pausing, "MDI", mdi, false, St::Held, {}, {}},
        {St::Pausing, "jog", jog, false, St::Held, {}, {}},
        {St::Pausing, "switch", floodSwitch, false, St::Held, {}, refusedSwitch},
        {St::Pausing, "override", override, true, St::Held, {spindleRestated}, {}},
        {St::Pausing, "new connection", reconnect, true, St::Idle, {}, reconnected},

        {St::Held, "Pause", pause, true, St::Running, {kMove}, {}},
        {St::Held, "resume", resume, true, St::Running, {kMove}, {}},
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
        {St::Held, "a host's clear", hostClear, false, St::Held, {}, pauseGoesOn},
        {St::Held, "new connection", reconnect, true, St::Idle, {}, reconnected},

        {St::HeldAtM0, "MDI", mdi, true, St::HeldAtM0, {{"mist", 0, 0, 0}, {"flood", 0, 0, 0}}, codeAtM0},
        {St::HeldAtM0, "jog", jog, true, St::HeldAtM0, {}, jogAtM0},
        {St::HeldAtM0, "new connection", reconnect, true, St::Idle, {}, reconnected},
        {St::HeldAtM0, "a host's clear", hostClear, false, St::HeldAtM0, {}, pauseGoesOn},

        {St::Resuming, "Pause", pause, true, St::HeldAtM0, {}, heldAgain},
        {St::Resuming, "resume", resume, true, St::Resuming, {}, stillResuming},
        {St::Resuming, "MDI", mdi, false, St::Resuming, {}, stillResuming},
        {St::Resuming, "jog", jog, false, St::Resuming, {}, stillResuming},
        {St::Resuming, "switch", floodSwitch, false, St::Resuming, {}, refusedSwitch},
        {St::Resuming, "override", override, true, St::Running, {floodOnQueued, spindleRestated, kMove}, {}},
        {St::Resuming, "Stop", stop, true, St::Idle, {}, nothingMore(true)},
        {St::Resuming, "E-stop", estop, true, St::Idle, {}, switchedOffNothingMore},
        {St::Resuming, "new connection", reconnect, true, St::Idle, {}, reconnected},
        {St::Resuming, "a host's clear", hostClear, false, St::Resuming, {}, stillResuming},

        {St::ResumingOnInput, "Pause", pause, true, St::HeldAtM0, {}, heldOnInput},
        {St::ResumingOnInput, "MDI, the controller empty", mdi, false, St::ResumingOnInput, {}, stillResuming},
        {St::ResumingOnInput, "jog, the controller empty", jog, false, St::ResumingOnInput, {}, stillResuming},
        {St::ResumingOnInput, "Stop", stop, true, St::Idle, {}, nothingMore(true)},
        {St::ResumingOnInput, "E-stop", estop, true, St::Idle, {}, switchedOffNothingMore},

        {St::ResumingOnDialog, "Pause", pause, true, St::HeldAtM0, {}, heldOnDialog},
        {St::ResumingOnDialog, "Pause twice in one pass", pauseTwiceInOnePass, true, St::ResumingOnDialog, {},
         newDialog},
        {St::ResumingOnDialog, "Stop", stop, true, St::Idle, {}, nothingMore(false)},
        {St::ResumingOnDialog, "E-stop", estop, true, St::Idle, {}, switchedOffNothingMore},

        {St::Stopping, "Pause", pause, false, St::Idle, {}, {}},
        {St::Stopping, "resume", resume, false, St::Idle, {}, {}},
        {St::Stopping, "MDI", mdi, false, St::Idle, {}, {}},
        {St::Stopping, "jog", jog, false, St::Idle, {}, {}},
        {St::Stopping, "switch", floodSwitch, false, St::Idle, {}, refusedSwitch},
        {St::Stopping, "E-stop", estop, true, St::Idle, {}, switchedOff},
        {St::Stopping, "new connection", reconnect, true, St::Idle, {}, reconnected},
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
        // The next row starts with code: the controller has run out what it
        // holds and (after a new connection) accepted its firmware.
        ASSERT_TRUE(WaitUntilReady());
    }
}

// A single step stops the program after each line, at a stop of its own
// (code runs there), and no line is read past it until it is passed.
TEST_F(PauseTable, ASingleStepStopsAfterEachLine)
{
    Code("G0 X0 Y0");
    RelaxedStore(gSettings.singleStepEnabled, 1);
    LoadProgram("G1 X5 F1200\nG1 X10\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    for (const double x : {5.0, 10.0})
    {
        SCOPED_TRACE(x);
        ASSERT_TRUE(WaitFor([&] { return Now() == St::HeldAtM0 && engine->CanExecute(); }, 20)) << Name(Now());
        EXPECT_NEAR(MachinePosition().axis[0], x, 1e-6);
        EXPECT_EQ(engine->GetPause().stage, PauseState::Stage::Held);
        Cmd().Execute(230);
        ASSERT_TRUE(WaitFor([&] { return Now() != St::HeldAtM0; }));
    }
    RelaxedStore(gSettings.singleStepEnabled, 0);
    ASSERT_TRUE(WaitIdle(20));
    EXPECT_NEAR(MachinePosition().axis[0], 10.0, 1e-6);
}

namespace
{
// A Pause pressed on the engine thread at the moment a resume completes:
// just before it lets the planner go on, or just after.
std::atomic<int> gPauseAtResumeDone{-1};   // -1 none, 0 before, 1 after
std::atomic<bool> gPausedAtResumeDone{false};

void PauseAtResumeDone(MotionEngine& engine, MotionEngine::Moment moment)
{
    using Moment = MotionEngine::Moment;
    const int at = moment == Moment::BeforeResumeDone ? 0 : moment == Moment::AfterResumeDone ? 1 : -1;
    if (at < 0 || gPauseAtResumeDone.load() != at || gPausedAtResumeDone.exchange(true))
        return;
    EXPECT_TRUE(engine.OperatorPause());
}
} // namespace

// The Pause is never lost when it comes as the resume completes: before the
// planner goes on, the resume is taken back and the job stays held; after,
// the planner's going on lands at a pause and the job pauses again at once.
TEST_F(PauseTable, APauseAsTheResumeCompletesIsNeverLost)
{
    for (const int when : {0, 1})
    {
        SCOPED_TRACE(when == 0 ? "before the planner goes on" : "after");
        OutputSequence out;
        Into(St::HeldAtM0, out);
        if (HasFatalFailure())
            return;
        const double x = MachinePosition().axis[0];
        gPausedAtResumeDone = false;
        gPauseAtResumeDone = when;
        MotionEngine::SetMomentHook(&PauseAtResumeDone);
        out.Take();
        Cmd().Execute(230);
        const bool paused = WaitFor([&] { return gPausedAtResumeDone.load(); });
        EXPECT_TRUE(paused);
        if (when == 0)
        {
            EXPECT_TRUE(WaitFor([] { return Report::LogContains("Resume taken back"); }));
            EXPECT_EQ(Now(), St::HeldAtM0);
        }
        else
        {
            // Gone on from the program's stop and paused again between two
            // lines, where it stood.
            EXPECT_TRUE(WaitFor([&] { return Now() == St::Held; })) << Name(Now());
        }
        MotionEngine::SetMomentHook(nullptr);
        EXPECT_EQ(engine->GetCtrl(), MotionCmd::CtrlPause);
        EXPECT_NEAR(MachinePosition().axis[0], x, 1e-3) << "the machine stands";
        Refreshed();
        EXPECT_TRUE(Cmd().GetItem(230)->ticked.load()) << "paused";
        EXPECT_TRUE(Cmd().GetItem(262)->enabled.load()) << "the switches are the operator's";
        // And it goes on from there.
        out.Take();
        Cmd().Execute(230);
        EXPECT_TRUE(RunningOn(out));
        engine->SetCtrlStopSoftBegin();
        ASSERT_TRUE(WaitIdle(30));
        ASSERT_TRUE(WaitUntilReady());
    }
    gPauseAtResumeDone = -1;
}

namespace
{
// A Pause pressed on the engine thread as code given at a stop goes in:
// before it lets the planner go on, or just after.
std::atomic<int> gPauseAsCodeGoesIn{-1};   // -1 none, 0 before, 1 after
std::atomic<int> gPressAnswer{-1};         // -1 not pressed, 0 refused, 1 taken

void PauseAsCodeGoesIn(MotionEngine& engine, MotionEngine::Moment moment)
{
    using Moment = MotionEngine::Moment;
    const int at = moment == Moment::BeforeCodeGoesIn ? 0 : moment == Moment::AfterCodeGoesIn ? 1 : -1;
    if (at < 0 || gPauseAsCodeGoesIn.load() != at || gPressAnswer.load() != -1)
        return;
    gPressAnswer.store(engine.OperatorPause() ? 1 : 0);
}
} // namespace

// Code or a jog given at a program's stop is the operator's until it has run
// to its end and the program stands at its stop again: a Pause and a resume
// inside it hold and release its motion only (no resume of the program runs
// there), what it switches never becomes the program's, and the program's
// own resume then brings back what differs. A Pause that comes while the
// code goes in is refused; once it is in, its motion takes the Pause.
TEST_F(PauseTable, CodeGivenAtAStopStaysTheOperatorsThroughItsOwnPause)
{
    enum class Then { Pause, Resume, Stop };
    struct Case
    {
        const char* what;
        bool spindleOff;               // switched off at the stop before the code
        std::function<bool()> give;    // the code or the jog
        double target;                 // X where it ends
        int pressAt;                   // -1: the Pause pressed in its motion; 0, 1: as it goes in (before, after)
        bool switchInMotion;           // the flood switched off while the code moves
        Then then;                     // what follows the code's hold
        std::vector<Sent> resumeSent;  // the program's resume, to the next move
    };
    auto code = [this](const char* text) { return [this, text] { return engine->Execute(text, nullptr); }; };
    const Sent spindleBack{"spindle", 1, 8000, 0};
    const Sent floodBack{"flood", 1, 0, 0};
    const Case cases[] = {
        {"a move paused and resumed", true, code("G1 X1 F60"), 1.0, -1, false, Then::Pause, {spindleBack, kMove}},
        {"a move paused and resumed by a host, the flood switched in its motion", true, code("G1 X1 F60"), 1.0, -1,
         true, Then::Resume, {spindleBack, floodBack, kMove}},
        {"a move and M5 paused and resumed", false, code("G1 X1 F60\nM5"), 1.0, -1, false, Then::Pause,
         {spindleBack, kMove}},
        {"a jog step paused and resumed", true, [this] { return engine->JogStep(0x2u, 4.0, 1.0); }, 9.0, -1, false,
         Then::Pause, {spindleBack, kMove}},
        {"a move paused and stopped", true, code("G1 X1 F60"), 1.0, -1, false, Then::Stop, {}},
        {"a Pause as the code goes in", true, code("G1 X1 F60"), 1.0, 0, false, Then::Pause, {spindleBack, kMove}},
        {"a Pause as the code has gone in", true, code("G1 X1 F60"), 1.0, 1, false, Then::Pause,
         {spindleBack, kMove}},
    };
    auto heldInTheCode = [this] { return HeldInTheCode(); };
    auto spindleStarted = [](const std::vector<Sent>& sent) {
        for (const Sent& s : sent)
            if (s.what == "spindle" && s.value != 0)
                return true;
        return false;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OutputSequence out;
        IntoHeldAtM0(out, c.spindleOff);
        if (HasFatalFailure())
            return;
        gPressAnswer = -1;
        gPauseAsCodeGoesIn = c.pressAt;
        MotionEngine::SetMomentHook(&PauseAsCodeGoesIn);
        out.Take();
        ASSERT_TRUE(c.give());
        if (c.pressAt == 0)
        {
            ASSERT_TRUE(WaitFor([] { return gPressAnswer.load() != -1; }));
            EXPECT_EQ(gPressAnswer.load(), 0) << "refused while the code goes in";
        }
        else if (c.pressAt == 1)
        {
            ASSERT_TRUE(WaitFor([] { return gPressAnswer.load() != -1; }));
            EXPECT_EQ(gPressAnswer.load(), 1) << "the code's motion takes it";
        }
        if (c.pressAt != 0)
        {
            if (c.pressAt < 0)
            {
                ASSERT_TRUE(WaitFor([&] { return std::fabs(MachinePosition().axis[0] - 5.0) > 0.3; }, 20));
                EXPECT_EQ(Now(), St::Running);
                if (c.switchInMotion)
                {
                    Report::ClearLog();
                    ForcedSwitch(261);
                    EXPECT_FALSE(Report::LogContains("follow the running program")) << "the switches are the operator's";
                    ASSERT_TRUE(WaitFor([&] { return (Outputs() & kFloodBit) == 0; }));
                }
                Cmd().Execute(230);
            }
            ASSERT_TRUE(WaitFor(heldInTheCode, 20)) << Name(Now());
            Refreshed();
            EXPECT_TRUE(Cmd().GetItem(230)->ticked.load()) << "paused";
            EXPECT_TRUE(Cmd().GetItem(262)->enabled.load()) << "the switches are the operator's";
            switch (c.then)
            {
                case Then::Pause: Cmd().Execute(230); break;
                case Then::Resume: EXPECT_TRUE(eng_SetCtrlPauseEnd()); break;
                case Then::Stop: Cmd().Execute(229); break;
            }
        }
        MotionEngine::SetMomentHook(nullptr);
        if (c.then == Then::Stop)
        {
            ASSERT_TRUE(WaitIdle(30));
            EXPECT_FALSE(spindleStarted(out.Switches())) << "the spindle the operator stopped stays stopped";
            EXPECT_EQ(Spindle(), 0.0);
            ASSERT_TRUE(WaitUntilReady());
            continue;
        }
        // Run to its end: the program stands at its stop again.
        ASSERT_TRUE(WaitFor([&] { return Now() == St::HeldAtM0 && engine->CanExecute(); }, 30)) << Name(Now());
        EXPECT_NEAR(MachinePosition().axis[0], c.target, 1e-6);
        EXPECT_FALSE(spindleStarted(out.Switches())) << "the spindle the operator stopped stays stopped";
        EXPECT_EQ(Spindle(), 0.0);
        // The program's own resume brings back what differs from its state.
        out.Take();
        Cmd().Execute(230);
        ASSERT_TRUE(out.WaitForMove());
        EXPECT_EQ(out.UpToMove(), c.resumeSent);
        EXPECT_TRUE(RunningOn(out));
        engine->SetCtrlStopSoftBegin();
        ASSERT_TRUE(WaitIdle(30));
        ASSERT_TRUE(WaitUntilReady());
    }
    gPauseAsCodeGoesIn = -1;
}

// Code given at a program's stop stays the operator's through the stops of
// its own (its M0, a single step's stop after each of its lines): each holds
// the code, the Pause there lets the code go on, and the program stands at
// its stop again only once the code has run to its end. What the code
// switches is never the program's: the program's own resume brings back its
// spindle, and nothing of the program's resume runs inside the code.
TEST_F(PauseTable, StopsInsideCodeGivenAtAStopHoldOnlyTheCode)
{
    struct Case
    {
        const char* what;
        bool spindleOff;    // switched off by its button at the stop before the code
        bool singleStep;
        const char* code;
        int codeStops;      // the stops of the code's own, a Pause at each
        double target;      // X where the code ends
    };
    const Case cases[] = {
        {"its own M0, then M5", false, false, "M0\nM5", 1, 5.0},
        {"single step on, a move, then M5", false, true, "G1 X6 F60\nM5", 2, 6.0},
        {"the spindle switched off, single step on, M5, then a move", true, true, "M5\nG1 X6 F60", 2, 6.0},
    };
    const Sent spindleBack{"spindle", 1, 8000, 0};
    auto heldInTheCode = [this] { return HeldInTheCode(); };
    auto atTheProgramsStop = [this] {
        return Now() == St::HeldAtM0 && engine->GetPause().code == PauseState::Code::None;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OutputSequence out;
        IntoHeldAtM0(out, c.spindleOff);
        if (HasFatalFailure())
            return;
        RelaxedStore(gSettings.singleStepEnabled, c.singleStep ? 1 : 0);
        out.Take();
        ASSERT_TRUE(engine->Execute(c.code, nullptr));
        int stops = 0;
        for (;;)
        {
            ASSERT_TRUE(WaitFor([&] { return heldInTheCode() || atTheProgramsStop(); }, 30)) << Name(Now());
            if (atTheProgramsStop())
                break;
            ASSERT_LT(stops, 5);
            ++stops;
            Refreshed();
            EXPECT_TRUE(Cmd().GetItem(262)->enabled.load()) << "the switches are the operator's";
            Cmd().Execute(230);
            ASSERT_TRUE(WaitFor([&] { return !heldInTheCode(); }));
        }
        EXPECT_EQ(stops, c.codeStops) << "each stop of the code's own held the code";
        EXPECT_TRUE(WaitFor([&] { return engine->CanExecute(); })) << "the program's stop takes code again";
        EXPECT_NEAR(MachinePosition().axis[0], c.target, 1e-6) << "the code ran to its end";
        for (const Sent& sent : out.Switches())
            EXPECT_FALSE(sent.what == "spindle" && sent.value != 0) << "no spindle start inside the code: " << sent;
        EXPECT_EQ(Spindle(), 0.0);
        const std::string status = Report::StatusText();
        EXPECT_EQ(status.find("X6"), std::string::npos) << "no line of the code at the program's stop: " << status;
        EXPECT_EQ(status.find("M5"), std::string::npos) << "no line of the code at the program's stop: " << status;
        // The program's own resume brings its spindle back before it cuts.
        RelaxedStore(gSettings.singleStepEnabled, 0);
        out.Take();
        Refreshed();
        Cmd().Execute(230);
        ASSERT_TRUE(out.WaitForMove());
        EXPECT_EQ(out.UpToMove(), (std::vector<Sent>{spindleBack, kMove}));
        EXPECT_TRUE(RunningOn(out));
        EXPECT_TRUE(WaitFor([&] { return Spindle() > 0.0; })) << "the program cuts with its spindle";
        engine->SetCtrlStopSoftBegin();
        ASSERT_TRUE(WaitIdle(30));
        ASSERT_TRUE(WaitUntilReady());
    }
}

namespace
{
// A host's go on (the setter, 2 -> 3) on the engine thread just before the
// code given at a stop goes in.
std::atomic<int> gGoOnAnswer{-1};   // -1 not yet, 0 refused, 1 taken

void GoOnAsCodeGoesIn(MotionEngine& engine, MotionEngine::Moment moment)
{
    if (moment != MotionEngine::Moment::BeforeCodeGoesIn || gGoOnAnswer.load() != -1)
        return;
    gGoOnAnswer.store(engine.SetCtrlPauseEnd() ? 1 : 0);
}
} // namespace

// A host's go on while code given at a stop goes in: the code goes in as the
// operator's all the same, and what it switches is not the program's (its
// resume brings the spindle back before the program cuts).
TEST_F(PauseTable, AHostsGoOnAsCodeGoesInLeavesTheCodeTheOperators)
{
    OutputSequence out;
    Into(St::HeldAtM0, out);
    if (HasFatalFailure())
        return;
    gGoOnAnswer = -1;
    MotionEngine::SetMomentHook(&GoOnAsCodeGoesIn);
    out.Take();
    ASSERT_TRUE(engine->Execute("M5", nullptr));
    ASSERT_TRUE(WaitFor([] { return gGoOnAnswer.load() != -1; }));
    MotionEngine::SetMomentHook(nullptr);
    EXPECT_EQ(gGoOnAnswer.load(), 1);
    ASSERT_TRUE(WaitFor([&] {
        return Now() == St::HeldAtM0 && engine->GetPause().code == PauseState::Code::None && engine->CanExecute();
    }, 20)) << Name(Now());
    EXPECT_EQ(Spindle(), 0.0) << "the code ran";
    out.Take();
    Refreshed();
    Cmd().Execute(230);
    ASSERT_TRUE(out.WaitForMove());
    EXPECT_EQ(out.UpToMove(), (std::vector<Sent>{{"spindle", 1, 8000, 0}, kMove}));
    EXPECT_TRUE(RunningOn(out));
    engine->SetCtrlStopSoftBegin();
    ASSERT_TRUE(WaitIdle(30));
}

// Code given at a single step's stop, single step then switched off: the
// program's next M0 holds once, and one Pause goes on from it.
TEST_F(PauseTable, AfterCodeAtASingleStepsStopTheNextM0TakesOneResume)
{
    Code("G0 X0 Y0");
    RelaxedStore(gSettings.singleStepEnabled, 1);
    LoadProgram("G1 X5 F1200\nG1 X10\nM0\nG1 X20\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return Now() == St::HeldAtM0 && engine->CanExecute(); }, 20)) << Name(Now());
    EXPECT_NEAR(MachinePosition().axis[0], 5.0, 1e-6);
    ASSERT_TRUE(engine->Execute("G1 X6 F600", nullptr));
    // The code's own single step stop, then its end.
    for (int n = 0; n < 5; ++n)
    {
        ASSERT_TRUE(WaitFor([&] {
            return Now() == St::Held || (Now() == St::HeldAtM0 && engine->GetPause().code == PauseState::Code::None);
        }, 20)) << Name(Now());
        if (Now() == St::HeldAtM0)
            break;
        Refreshed();
        Cmd().Execute(230);
        ASSERT_TRUE(WaitFor([&] { return Now() != St::Held; }));
    }
    ASSERT_EQ(Now(), St::HeldAtM0);
    EXPECT_NEAR(MachinePosition().axis[0], 6.0, 1e-6);
    RelaxedStore(gSettings.singleStepEnabled, 0);
    Refreshed();
    Cmd().Execute(230);
    // Held at the program's M0, at X 10.
    ASSERT_TRUE(WaitFor([&] {
        return Now() == St::HeldAtM0 && std::fabs(MachinePosition().axis[0] - 10.0) < 1e-6 && engine->CanExecute();
    }, 20)) << Name(Now()) << " at X " << MachinePosition().axis[0];
    Refreshed();
    Cmd().Execute(230);
    EXPECT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 10.5; }, 20))
        << "one Pause goes on from the M0; now " << Name(Now());
    ASSERT_TRUE(WaitIdle(30));
    EXPECT_NEAR(MachinePosition().axis[0], 20.0, 1e-6);
}

// A Stop while a script of the resume asks the operator (dlg): the Stop
// answers it as Cancel, nothing of the resume goes out, and no alert says the
// resume failed: the job ends as the Stop says.
TEST_F(PauseTable, AStopWhileTheResumeAsksTheOperatorEndsItWithoutAnAlert)
{
    OutputSequence out;
    Into(St::HeldAtM0, out);
    if (HasFatalFailure())
        return;
    MachineScriptTest::WriteBytes(ScriptsDir() / "M3.gcode", "(name,Depth)\r\n(dlg,Depth,2,-5,-50,0)\r\nM3\r\n");
    Cmd().Execute(262);
    ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0; }));
    out.Take();
    EngineTest::AnswerAllAlerts();
    Report::ClearLog();
    Cmd().Execute(230);
    std::shared_ptr<Interpreter::OperatorDialogCls> dialog = Interpreter::TakeOperatorDialog(20000);
    ASSERT_NE(dialog, nullptr) << "the resume's script asks";
    Cmd().Execute(229);
    ASSERT_TRUE(WaitIdle(30));
    EXPECT_TRUE(Report::LogContains("Operator dialog cancelled by the stop"));
    for (const std::string& m : EngineTest::AlertMessages())
        EXPECT_EQ(m.find("could not be set back"), std::string::npos) << m;
    EXPECT_EQ(out.Switches(), std::vector<Sent>{}) << "nothing of the resume went out";
    EXPECT_EQ(Spindle(), 0.0);
    ASSERT_TRUE(WaitUntilReady());
}

// A new connection at rest after M3 and M8: the machine comes back with the
// spindle stopped and the flood off, and that is what the program's
// parameters, the state tab and the next program's resume take (its job
// begins from the machine, not from the interpreter's old read-ahead).
TEST_F(PauseTable, AReconnectAtRestLeavesNoStaleSwitch)
{
    Code("G0 X0 Y0\nS8000 M3\nM8");
    ASSERT_TRUE(WaitFor([&] { return Spindle() > 0.0 && (Outputs() & kFloodBit) != 0; }));
    Cmd().Execute(1122);
    ASSERT_TRUE(WaitFor([&] { return IsControllerConnected() && Spindle() == 0.0 && (Outputs() & kFloodBit) == 0; }));
    // The engine's pass has taken the new connection up.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.connectTime != 0 && engine->SeenConnection() == machine.connectTime;
    }));
    ASSERT_TRUE(WaitUntilReady());
    Refreshed();
    EXPECT_EQ(ParamOutside("_spindle_on"), 0.0);
    EXPECT_EQ(ParamOutside("_flood"), 0.0);
    EXPECT_EQ(StateTabSwitches(), "M05 M09");
    EXPECT_FALSE(Cmd().GetItem(262)->ticked.load());
    EXPECT_FALSE(Cmd().GetItem(261)->ticked.load());

    // A program without spindle codes, paused mid-move; the spindle switched
    // on and off there; resumed: it does not turn under the feed.
    OutputSequence out;
    LoadProgram("G1 X60 F1200\nG1 X0\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 2.0; }, 20));
    Cmd().Execute(230);
    ASSERT_TRUE(WaitFor([&] { return Now() == St::Held; }));
    Refreshed();
    Cmd().Execute(262);
    ASSERT_TRUE(WaitFor([&] { return Spindle() > 0.0; }));
    Refreshed();
    Cmd().Execute(262);
    ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0; }));
    out.Take();
    Cmd().Execute(230);
    ASSERT_TRUE(out.WaitForMove());
    for (const Sent& s : out.UpToMove())
        EXPECT_FALSE(s.what == "spindle" && s.value != 0) << s;
    EXPECT_TRUE(RunningOn(out));
    EXPECT_EQ(Spindle(), 0.0) << "the spindle stands under the resumed feed";
    engine->SetCtrlStopSoftBegin();
    ASSERT_TRUE(WaitIdle(30));
}

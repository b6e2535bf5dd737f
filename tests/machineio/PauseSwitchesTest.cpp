// The spindle and coolant against a running program on the simulated
// controller, by every road that reaches them (the switches, the Outputs
// menu, the override, CW and CCW, code given at a pause, the pipe, the
// exported functions): refused while the program runs, free while it stands
// paused, and at the resume brought back to the program's state as its own
// codes would bring them (the profile's M-code scripts with their waits),
// queued in the controller ahead of the motion.

#include "MachineIOSupport.h"
#include "OutputSequence.h"
#include "SwitchesShown.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "controller/ControllerSim.h"
#include "core/RelaxedAtomic.h"
#include "machinecmds/ControllerCommands.h"
#include "machinecmds/MachineCommands.h"
#include "machinecmds/MachineIOCommands.h"
#include "motion/InterpolatorOutput.h"
#include "motion/PlannerApi.h"

using MachineIOTest::kMove;
using MachineIOTest::OutputSequence;
using MachineIOTest::ParamOutside;
using MachineIOTest::Sent;
using MachineIOTest::SimMachineEnv;
using EngineTest::WaitFor;

namespace
{
int ModalSpindle()
{
    return gInterpreter.state.modal.spindle.load();
}
int ModalFlood()
{
    return gInterpreter.state.modal.flood.load();
}
double ModalRpm()
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    return gInterpreter.state.modal.spindleRpm;
}
int ModalSpindleMode()
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    return gInterpreter.state.modal.spindleMode;
}

// Answers the program's dialogs (the tool change's prompt) as they come.
void AnswerDialogs()
{
    for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
        if (a.programDialog)
            MotionEngine::AnswerAlert(a.id, false);
}
} // namespace

class PauseSwitches : public SimMachineEnv
{
protected:
    void SetUp() override
    {
        SimMachineEnv::SetUp();
        PlainSwitchSettings(0);
        Cmd().Refresh();
    }

    bool Enabled(int id) { return Cmd().GetItem(id)->enabled.load(); }
    bool Ticked(int id) { return Cmd().GetItem(id)->ticked.load(); }

    ControllerSim* Sim() { return dynamic_cast<ControllerSim*>(machine.controller); }

    // The profile's default M-code scripts, as the main window writes them at
    // its start.
    void WriteDefaultScripts()
    {
        for (unsigned n = 2; n <= 6; ++n)
            Command::WriteDefaultMCodeScript(n, true);
    }

    bool StartProgram(const std::string& text)
    {
        LoadProgram(text);
        return engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String());
    }

    bool WaitHeld()
    {
        const bool held = WaitFor([this] { return engine->IsHeld(); });
        RunPostedCalls();
        Cmd().Refresh();
        return held;
    }

    // The program started and paused by the operator once X passed 1 mm, or
    // at its own M0.
    void StartAndPause(const std::string& program, bool operatorPause)
    {
        ASSERT_TRUE(StartProgram(program));
        ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0; }));
        if (operatorPause)
            On_Machine_Pause();
        ASSERT_TRUE(WaitHeld());
    }

    // The program paused (StartAndPause), then what the operator does there,
    // with the command states caught up.
    void PauseAndSwitch(const std::string& program, bool operatorPause, const std::function<void()>& atPause)
    {
        StartAndPause(program, operatorPause);
        atPause();
        RunPostedCalls();
        Cmd().Refresh();
    }

    void StopAndWaitIdle()
    {
        engine->SetCtrlStopSoftBegin();
        ASSERT_TRUE(WaitIdle());
        RunPostedCalls();
        Cmd().Refresh();
    }

    // Code run at rest, as manual data input runs it.
    void CodeAtRest(const std::string& text) { Code(text); }
};

// The fault: the spindle button stopped the spindle under a moving cut, and
// after a pause the cut resumed with the spindle stopped.
TEST_F(PauseSwitches, ARunningProgramKeepsItsSpindleAndAResumeSetsBackWhatThePauseChanged)
{
    OutputSequence out;
    ASSERT_TRUE(StartProgram("S8000 M3\nM8\nG1 X20 F600\nG1 X0\nM2\n"));
    ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0 && Spindle() > 0; }));
    RunPostedCalls();
    Cmd().Refresh();
    for (int id : {260, 261, 262, 263, 264})
        EXPECT_FALSE(Enabled(id)) << id << ": a running program's switches are not offered";

    // A key that comes before the command states caught up is refused too.
    for (int id : {260, 261, 262, 263, 264})
        Cmd().GetItem(id)->enabled = true;
    out.Take();
    Report::ClearLog();
    On_Machine_Spindle(Cmd());
    On_Machine_Flood(Cmd());
    On_Machine_Spindle_CCW(Cmd());
    EXPECT_TRUE(Report::LogContains("follow the running program"));
    EXPECT_EQ(ModalSpindle(), 1);
    EXPECT_EQ(ModalFlood(), 1);
    WaitFor([] { return false; }, 0.2);
    EXPECT_GT(Spindle(), 0.0);
    for (const Sent& s : out.Take())
        EXPECT_EQ(s.what, "move") << "nothing but the program's motion went out: " << s;

    // Paused: the operator may switch them.
    On_Machine_Pause();
    ASSERT_TRUE(WaitHeld());
    for (int id : {260, 261, 262, 263, 264})
        EXPECT_TRUE(Enabled(id)) << id;
    const double pausedAt = MachinePosition().axis[0];
    EXPECT_LT(pausedAt, 20.0);
    out.Take();
    Cmd().Execute(262);
    Cmd().Execute(261);
    // The flood goes out one record after the spindle: wait for both.
    ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0 && ParamOutside("_flood") == 0.0; }));
    RunPostedCalls();
    Cmd().Refresh();
    EXPECT_FALSE(Ticked(262));
    EXPECT_FALSE(Ticked(261));
    EXPECT_EQ(ParamOutside("_spindle_on"), 0.0) << "the pipe reads what the machine was told";
    EXPECT_EQ(ParamOutside("_flood"), 0.0);
    EXPECT_EQ(ModalSpindle(), 1) << "the interpreter keeps what the program has";
    EXPECT_EQ(ModalFlood(), 1);

    // The resume: spindle and coolant back as the program had them, queued
    // ahead of the motion.
    On_Machine_Pause();
    ASSERT_TRUE(out.WaitForMove());
    const std::vector<Sent> expected = {
        {"spindle", 0, 8000, 1}, {"flood", 0, 0, 1},   // the operator's switches at the pause
        {"spindle", 1, 8000, 0}, {"flood", 1, 0, 0},   // set back at the resume
        kMove,
    };
    EXPECT_EQ(out.UpToMove(), expected);
    EXPECT_TRUE(WaitFor([&] { return Spindle() > 0; }));
    EXPECT_EQ(ModalSpindle(), 1);
    EXPECT_EQ(ModalFlood(), 1);
    EXPECT_FALSE(engine->IsHeld());
    EXPECT_TRUE(Report::LogContains("set back as the program had them"));
    RunPostedCalls();
    Cmd().Refresh();
    EXPECT_FALSE(Enabled(262)) << "running again";
    StopAndWaitIdle();
}

// The situations a resume meets and what it sends, up to the first move of
// the resumed cut: the program's spindle and coolant as its own codes bring
// them (the profile's scripts, the Start Time, a script's input wait), also
// where the engine never sent them, whichever road resumes.
TEST_F(PauseSwitches, TheResumeBringsTheSpindleAndCoolantBackAsTheProgramsOwnCodesWould)
{
    const std::string cut = "G1 X20 F600\nG1 X0\nM2\n";
    const std::string m3Cut = "S8000 M3\n" + cut;
    // Every case begins on a new connection with the spindle and coolant
    // stopped and nothing sent since; then the machine is told S8000 M5, or
    // nothing, or S8000 M5 followed by an emergency stop.
    enum class Before { Spindle5, Nothing, EStop };
    enum class Resume { Command, Pipe, Export };
    struct Case
    {
        const char* what;
        Before before;             // what the machine was told before the program
        std::function<void()> setUp;
        std::string program;
        bool operatorPause;        // else the program's M0
        std::function<void()> atPause;
        Resume resume;
        std::vector<Sent> upToMove;
        std::function<void()> check;   // after the first move
    };
    auto spindleOff = [this] {
        Cmd().Execute(262);
        ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0; }));
    };
    auto reverse = [this] {
        Cmd().Execute(264);
        ASSERT_TRUE(WaitFor([&] { return Spindle() < 0.0; }));
    };
    auto spindleOn = [this] {
        Cmd().Execute(262);
        ASSERT_TRUE(WaitFor([&] { return Spindle() != 0.0; }));
    };
    auto floodOn = [this] {
        Cmd().Execute(261);
        ASSERT_TRUE(WaitFor([&] { return (Outputs() & 0x8u) != 0; }));
    };
    auto floodOnPin4 = [] { gSettings.ioOutputFloodPin = 4; };
    auto startTime = [this] {
        WriteDefaultScripts();
        gSettings.ioOutputSpindleTimeStart = 1.5;
    };
    auto code = [this](const char* text) {
        return [this, text] {
            ASSERT_TRUE(engine->Execute(text, nullptr));
            ASSERT_TRUE(WaitFor([&] { return engine->CanExecute(); }));
        };
    };
    const std::vector<Case> cases = {
        {"Start Time: switched off at the pause", Before::Spindle5, startTime, m3Cut, true, spindleOff,
         Resume::Command, {{"spindle", 1, 8000, 0}, {"delay", 0, 1.5, 0}, kMove}, {}},
        {"Start Time: reversed with CCW at the pause", Before::Spindle5, startTime, m3Cut, true, reverse,
         Resume::Pipe, {{"spindle", 1, 8000, 0}, {"delay", 0, 1.5, 0}, kMove}, {}},
        {"Start Time: switched off and on again at the pause", Before::Spindle5, startTime, m3Cut, true,
         [&] {
             spindleOff();
             RunPostedCalls();
             Cmd().Refresh();
             spindleOn();
         },
         Resume::Export, {{"spindle", 1, 8000, 0}, {"delay", 0, 1.5, 0}, kMove}, {}},
        {"Start Time with M4: switched off at the program's M0", Before::Spindle5, startTime,
         "S8000 M4\nG1 X5 F600\nM0\nG1 X0\nM2\n", false, spindleOff, Resume::Command,
         {{"spindle", -1, 8000, 0}, {"delay", 0, 1.5, 0}, kMove}, {}},
        {"a program without M3, nothing sent since the connection: switched on at the pause", Before::Nothing, {},
         cut, true, spindleOn, Resume::Command, {{"spindle", 0, 8000, 0}, kMove},
         [this] {
             EXPECT_TRUE(WaitFor([&] { return Spindle() == 0.0; }));
             EXPECT_EQ(ModalSpindle(), 0);
         }},
        {"a program without coolant, nothing sent since the connection: flood switched on at the pause",
         Before::Nothing, floodOnPin4, cut, true, floodOn, Resume::Pipe, {{"flood", 0, 0, 0}, kMove},
         [this] {
             EXPECT_EQ(ModalFlood(), 0);
             EXPECT_TRUE(WaitFor([&] { return (Outputs() & 0x8u) == 0; }));
         }},
        {"a program without M3 after an emergency stop: switched on at the pause", Before::EStop, {}, cut, true,
         spindleOn, Resume::Export, {{"spindle", 0, 8000, 0}, kMove}, {}},
        {"an S given at the program's M0", Before::Spindle5, {}, "S8000 M3\nG1 X5 F600\nM0\nG1 X0\nM2\n", false,
         code("S6000"), Resume::Command, {{"spindle", 1, 8000, 0}, kMove},
         [] {
             EXPECT_EQ(ModalRpm(), 8000.0) << "the interpreter's speed is the one that turns";
             EXPECT_EQ(ModalSpindle(), 1);
         }},
        {"G96 given at the program's M0", Before::Spindle5, {}, "S8000 M3\nG1 X5 F600\nM0\nG1 X0\nM2\n", false,
         code("G96 S200"), Resume::Pipe, {kMove},
         [] {
             EXPECT_EQ(ModalSpindleMode(), 0) << "G97 again, as the spindle turns";
             EXPECT_EQ(ModalRpm(), 8000.0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            // Settings change with the engine thread standing between two
            // passes, as the settings apply changes them.
            EngineIdleHold hold(5000);
            ASSERT_TRUE(hold.Held());
            gSettings.ioOutputSpindleTimeStart = 0;
            gSettings.ioOutputFloodPin = 0;
        }
        std::error_code ec;
        std::filesystem::remove_all(ScriptsDir(), ec);
        CodeAtRest("G0 X0\nM5\nM9");
        machine.Disconnect();
        ConnectSim();
        ASSERT_TRUE(WaitUntilReady());
        ASSERT_EQ(Spindle(), 0.0);
        switch (c.before)
        {
            case Before::Spindle5: CodeAtRest("S8000 M5"); break;
            case Before::Nothing: break;
            case Before::EStop:
                CodeAtRest("S8000 M5");
                engine->SetCtrlStopHardBegin();
                ASSERT_TRUE(WaitFor([&] { return engine->GetCtrl() == MotionCmd::CtrlStopHard; }));
                engine->SetCtrlStopHardNone();
                ASSERT_TRUE(WaitUntilReady());
                break;
        }
        {
            // The interpreter's speed at the start of the program.
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            gInterpreter.state.modal.spindleRpm = 8000;
        }
        if (c.setUp)
        {
            EngineIdleHold hold(5000);
            ASSERT_TRUE(hold.Held());
            c.setUp();
        }
        OutputSequence out;
        PauseAndSwitch(c.program, c.operatorPause, c.atPause);
        out.Take();
        switch (c.resume)
        {
            case Resume::Command: Cmd().Execute(230); break;
            case Resume::Pipe:
                Cmd().ProcessCommandLine("pause", false);
                RunPostedCalls();
                break;
            case Resume::Export: ASSERT_TRUE(eng_SetCtrlPauseEnd()); break;
        }
        ASSERT_TRUE(out.WaitForMove()) << "sent: " << ::testing::PrintToString(out.UpToMove())
                                       << ", log: " << ::testing::PrintToString(Report::LogLines());
        EXPECT_EQ(out.UpToMove(), c.upToMove);
        if (c.check)
            c.check();
        StopAndWaitIdle();
    }
}

// A user's M3 script that waits for the drive's at-speed input: the resumed
// cut waits for it as the program's own M3 did.
TEST_F(PauseSwitches, TheResumeWaitsForAnInputTheSpindleScriptWaitsFor)
{
    Command::WriteDefaultMCodeScript(3, true);
    MachineScriptTest::WriteBytes(ScriptsDir() / "M3.gcode", "M3\r\nM59 P2\r\n");
    ControllerSim* sim = Sim();
    ASSERT_NE(sim, nullptr);
    sim->SetTestInputs(0, 0, 0, 0, 0, 0x2);   // at speed
    CodeAtRest("S8000 M5");
    OutputSequence out;
    StartAndPause("S8000 M3\nG1 X20 F600\nG1 X0\nM2\n", true);
    Cmd().Execute(262);
    ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0; }));
    sim->SetTestInputs(0, 0, 0, 0, 0, 0);     // the drive stopped
    RunPostedCalls();
    Cmd().Refresh();
    out.Take();
    Cmd().Execute(230);
    ASSERT_TRUE(WaitFor([&] { return out.UpToMove().size() >= 2; }));
    EXPECT_FALSE(out.WaitForMove(0.5)) << "the cut waits for the spindle's input";
    EXPECT_TRUE(engine->JobOwnsSwitches()) << "the resume is under way: the switches are closed";
    sim->SetTestInputs(0, 0, 0, 0, 0, 0x2);
    ASSERT_TRUE(out.WaitForMove());
    const std::vector<Sent> expected = {{"spindle", 1, 8000, 0}, {"waitinput", 2, 0, 0}, kMove};
    EXPECT_EQ(out.UpToMove(), expected);
    StopAndWaitIdle();
}

// The tool change of the default scripts starts the spindle again as M3
// starts it: the Start Time passes before the next cut.
TEST_F(PauseSwitches, AToolChangeStartsTheSpindleAgainWithItsStartTime)
{
    WriteDefaultScripts();
    gSettings.ioOutputSpindleTimeStart = 1.5;
    CodeAtRest("S8000 M5");
    OutputSequence out;
    ASSERT_TRUE(StartProgram("S8000 M3\nG1 X5 F600\nT2 M6\nG1 X0 F600\nM2\n"));
    ASSERT_TRUE(WaitFor([&] {
        for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
            if (a.programDialog)
                return true;
        return false;
    }));
    out.Take();
    AnswerDialogs();
    ASSERT_TRUE(out.WaitForMove());
    const std::vector<Sent> expected = {{"spindle", 1, 8000, 0}, {"delay", 0, 1.5, 0}, kMove};
    EXPECT_EQ(out.UpToMove(), expected);
    StopAndWaitIdle();
}

// Only the engine thread moves a held pause on, once the resume's records
// are queued: the planner never sees the resume before them, however the
// operator's call falls against the engine's pass.
TEST_F(PauseSwitches, OnlyTheEngineThreadResumesAHeldPause)
{
    CodeAtRest("S8000 M5");
    OutputSequence out;
    StartAndPause("S8000 M3\nM8\n" + std::string("G1 X20 F600\nG1 X0\nM2\n"), true);
    Cmd().Execute(262);
    Cmd().Execute(261);
    ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0 && ParamOutside("_flood") == 0.0; }));
    out.Take();
    ASSERT_TRUE(engine->ResumePause());
    ASSERT_TRUE(out.WaitForMove());
    std::vector<int> ctrls;
    const std::vector<Sent> sent = out.UpToMove(&ctrls);
    const std::vector<Sent> expected = {{"spindle", 1, 8000, 0}, {"flood", 1, 0, 0}, kMove};
    ASSERT_EQ(sent, expected);
    EXPECT_EQ(ctrls[0], MotionCmd::CtrlPause) << "the planner is still held when the spindle goes out";
    EXPECT_EQ(ctrls[1], MotionCmd::CtrlPause);
    EXPECT_FALSE(engine->IsHeld());
    RunPostedCalls();
    Cmd().Refresh();
    EXPECT_FALSE(Enabled(262)) << "the cut runs: its switches are closed";
    ASSERT_TRUE(WaitFor([&] { return Spindle() > 0.0; }));

    // A switch accepted while the pause was held but sent after the resume
    // leaves the cut alone.
    auto* late = new MotionCmd::Data();
    late->type = MotionCmd::Spindle;
    late->lineIndex = -1;
    late->spindle.direction = 0;
    late->spindle.direct = 1;
    Report::ClearLog();
    engine->AddImmediate(late, SwitchRecord::Source::Operator);
    EXPECT_TRUE(WaitFor([] { return Report::LogContains("follow the running program"); }));
    EXPECT_GT(Spindle(), 0.0);
    StopAndWaitIdle();
}

// At the pause the interpreter has read ahead (M9 and M5 already): the
// panels and the switches go by what the machine was last told.
TEST_F(PauseSwitches, ThePauseShowsWhatTheMachineWasToldLast)
{
    CodeAtRest("S8000 M5");
    OutputSequence out;
    StartAndPause("S8000 M3\nM8\nG1 X20 F600\nM9\nM5\nG1 X0\nM2\n", true);
    EXPECT_EQ(ModalFlood(), 0) << "the interpreter keeps what it read ahead";
    EXPECT_EQ(ModalSpindle(), 0);
    EXPECT_TRUE(Ticked(261)) << "the flood is on";
    EXPECT_TRUE(Ticked(262));
    EXPECT_EQ(ParamOutside("_flood"), 1.0);
    EXPECT_EQ(ParamOutside("_spindle_on"), 1.0);
    out.Take();
    Cmd().Execute(261);
    ASSERT_TRUE(WaitFor([&] { return out.Count() > 0; }));
    EXPECT_EQ(out.Take().front(), (Sent{"flood", 0, 0, 1})) << "one click switches the flood off";

    // The resume sets it back and the interpreter reads on from where it was.
    Cmd().Execute(230);
    ASSERT_TRUE(out.WaitForMove());
    const std::vector<Sent> expected = {{"flood", 1, 0, 0}, kMove};
    EXPECT_EQ(out.UpToMove(), expected);
    EXPECT_EQ(ModalFlood(), 0) << "read ahead again";
    StopAndWaitIdle();
}

// Each way a pause comes and what was changed at it: only what was switched
// goes out at the resume, always ahead of the motion.
TEST_F(PauseSwitches, TheResumeSendsOnlyWhatThePauseChanged)
{
    struct Case
    {
        const char* what;
        const char* program;
        bool operatorPause;                 // else the program's M0
        std::function<void()> atPause;
        std::vector<Sent> afterResume;      // up to the first move
    };
    const Case cases[] = {
        {"nothing switched", "S8000 M3\nG1 X20 F600\nG1 X0\nM2\n", true, [] {}, {kMove}},
        {"reversed with CCW", "S8000 M3\nG1 X20 F600\nG1 X0\nM2\n", true,
         [this] {
             Cmd().Execute(264);
             ASSERT_TRUE(WaitFor([&] { return Spindle() < 0.0; }));
         },
         {{"spindle", 1, 8000, 0}, kMove}},
        {"reversed with CCW while the program's next line, read ahead, says M4",
         "S8000 M3\nG1 X20 F600\nM4\nG1 X0\nM2\n", true,
         [this] {
             ASSERT_EQ(ParamOutside("_spindle"), 3.0) << "the pause shows the spindle as it turns, not the M4 read ahead";
             ASSERT_TRUE(Ticked(263));
             Cmd().Execute(264);
             ASSERT_TRUE(WaitFor([&] { return Spindle() < 0.0; }));
         },
         {{"spindle", 1, 8000, 0}, kMove}},
        {"switched on where the program had it off", "G1 X20 F600\nG1 X0\nM2\n", true,
         [this] {
             Cmd().Execute(262);   // the direction last chosen
             ASSERT_TRUE(WaitFor([&] { return Spindle() != 0.0; }));
         },
         {{"spindle", 0, 8000, 0}, kMove}},
        {"M5 given as code at the program's M0", "S8000 M3\nG1 X5 F600\nM0\nG1 X0\nM2\n", false,
         [this] {
             ASSERT_TRUE(engine->Execute("M5", nullptr));
             ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0 && engine->CanExecute(); }));
         },
         {{"spindle", 1, 8000, 0}, kMove}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Code("G0 X0\nS8000 M5");
        OutputSequence out;
        PauseAndSwitch(c.program, c.operatorPause, c.atPause);
        out.Take();
        On_Machine_Pause();
        ASSERT_TRUE(out.WaitForMove());
        EXPECT_EQ(out.UpToMove(), c.afterResume);
        StopAndWaitIdle();
    }
}

// The outputs that carry the spindle and the coolant are theirs: closed
// while the program runs, free at the pause, set back at the resume. The
// other outputs stay the operator's.
TEST_F(PauseSwitches, OutputsThatCarryTheSpindleOrCoolantFollowTheirSwitches)
{
    gSettings.ioOutputSpindlePin = 1;
    gSettings.ioOutputFloodPin = 3;
    CodeAtRest("S8000 M5");
    OutputSequence out;
    ASSERT_TRUE(StartProgram("S8000 M3\nM8\nG1 X20 F600\nG1 X0\nM2\n"));
    ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0 && (Outputs() & 0x5u) == 0x5u; }));
    RunPostedCalls();
    Cmd().Refresh();
    EXPECT_FALSE(Enabled(266)) << "Output 1 carries the spindle";
    EXPECT_FALSE(Enabled(268)) << "Output 3 carries the flood";
    EXPECT_TRUE(Enabled(267));
    Cmd().GetItem(268)->enabled = true;   // a key before the states caught up
    Report::ClearLog();
    Cmd().Execute(268);
    EXPECT_TRUE(Report::LogContains("follow the running program"));
    Cmd().Execute(267);
    EXPECT_TRUE(WaitFor([&] { return (Outputs() & 0x2u) != 0; })) << "another output switches under the cut";
    EXPECT_NE(Outputs() & 0x4u, 0u);

    On_Machine_Pause();
    ASSERT_TRUE(WaitHeld());
    EXPECT_TRUE(Enabled(266));
    EXPECT_TRUE(Enabled(268));
    Cmd().Execute(268);
    Cmd().Execute(266);
    ASSERT_TRUE(WaitFor([&] { return (Outputs() & 0x5u) == 0; }));
    out.Take();
    Cmd().Execute(230);
    ASSERT_TRUE(out.WaitForMove());
    const std::vector<Sent> expected = {{"spindle", 1, 8000, 0}, {"flood", 1, 0, 0}, kMove};
    EXPECT_EQ(out.UpToMove(), expected);
    EXPECT_TRUE(WaitFor([&] { return (Outputs() & 0x5u) == 0x5u; })) << "both outputs on again";
    StopAndWaitIdle();
}

// The spindle override restates the speed that turns in the direction last
// commanded: not the S the interpreter read ahead, not the controller's late
// report; a spindle commanded stopped only takes the new factor.
TEST_F(PauseSwitches, TheSpindleOverrideScalesTheSpeedThatTurns)
{
    struct Case
    {
        const char* what;
        std::function<void()> before;
        std::function<void()> road;
        std::vector<Sent> sent;   // the override's records
    };
    const auto increase = [this] { Cmd().Execute(250); };
    const auto slider = [this] {
        // The controller thread reads the factor while the test sets it.
        RelaxedStore(gSettings.speedSpindleOverride, 1.3);
        SendSpindleSpeed(Cmd());
    };
    const Case cases[] = {
        {"cutting at S8000 with S12000 read ahead",
         [this] {
             ASSERT_TRUE(StartProgram("S8000 M3\nG1 X20 F600\nS12000\nG1 X0\nM2\n"));
             ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0; }));
             ASSERT_EQ(ModalRpm(), 12000.0) << "read ahead";
         },
         increase, {{"spindle", 1, 8000, 1}}},
        {"the slider while cutting at S8000 with S12000 read ahead",
         [this] {
             ASSERT_TRUE(StartProgram("S8000 M3\nG1 X20 F600\nS12000\nG1 X0\nM2\n"));
             ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0; }));
         },
         slider, {{"spindle", 1, 8000, 1}}},
        {"switched on, before the controller reports it",
         [this] {
             CodeAtRest("S5000 M5");
             ASSERT_TRUE(engine->HoldIdle(2000));
             Cmd().Execute(262);
         },
         increase, {{"spindle", 1, 5000, 1}, {"spindle", 1, 5000, 1}}},
        {"commanded stopped", [this] { CodeAtRest("S5000 M3\nM5"); }, increase, {}},
        {"an S given at an M0, after the resume",
         [this] {
             StartAndPause("S8000 M3\nG1 X5 F600\nM0\nG1 X20\nG1 X0\nM2\n", false);
             ASSERT_TRUE(engine->Execute("S6000", nullptr));
             ASSERT_TRUE(WaitFor([&] { return engine->CanExecute(); }));
             // Moving on from the M0 at X5 (no output sink of its own: one
             // removed while the program runs races the engine's output).
             Cmd().Execute(230);
             ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 5.0; }));
         },
         increase, {{"spindle", 1, 8000, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RelaxedStore(gSettings.speedSpindleOverride, 1.0);
        CodeAtRest("G0 X0\nS8000 M5");
        c.before();
        OutputSequence out;
        c.road();
        engine->ReleaseIdle();
        WaitFor([] { return false; }, 0.3);
        std::vector<Sent> sent;
        for (const Sent& s : out.Take())
            if (s.what != "move")
                sent.push_back(s);
        EXPECT_EQ(sent, c.sent);
        EXPECT_GT(RelaxedLoad(gSettings.speedSpindleOverride), 1.0) << "the factor changes in every case";
        if (engine->GetEngineState() != MotionEngine::StateIdle)
            StopAndWaitIdle();
    }
}

// A host's reverse is counted once: CCW after it knows the spindle turns
// that way already.
TEST_F(PauseSwitches, AHostsReverseIsCountedOnce)
{
    CodeAtRest("M3 S800");
    ASSERT_TRUE(WaitFor([&] { return Spindle() > 0.0; }));
    ASSERT_TRUE(eng_SpindleReverse());
    ASSERT_TRUE(WaitFor([&] { return Spindle() < 0.0; }));
    RunPostedCalls();
    Cmd().Refresh();
    Cmd().Execute(264);
    WaitFor([] { return false; }, 0.3);
    EXPECT_LT(Spindle(), 0.0) << "CCW leaves a spindle turning CCW as it is";
    Cmd().Refresh();
    EXPECT_TRUE(Ticked(264));
    EXPECT_FALSE(Ticked(263));
}

// CW and CCW decide from the direction last commanded: pressed one after the
// other before the controller reports the first, the spindle ends up turning
// the way the last one asked; a commanded stop is known too.
TEST_F(PauseSwitches, DirectionCommandsBeforeTheNextReportFollowTheLastCommand)
{
    struct Case
    {
        std::vector<int> ids;
        int direction;   // the spindle at the end
        int modal;       // the interpreter's spindle state
    };
    const Case cases[] = {
        {{264, 263}, 1, 1},        // CCW then CW: reversed twice
        {{264, 263, 264}, -1, 2},
        {{263, 264, 264}, -1, 2},  // the same choice twice sends nothing more
        {{262, 264}, 0, 0},        // stopped, then CCW: only chosen for the next start
        {{262, 264, 262}, -1, 2},  // ... which the spindle button makes
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.ids));
        Code("M3 S800");
        ASSERT_TRUE(WaitFor([&] { return Spindle() > 0.0; }));
        RunPostedCalls();
        Cmd().Refresh();
        // The engine held between two passes: no status poll and no send
        // until all are pressed, so every command sees the report from before
        // the first.
        ASSERT_TRUE(engine->HoldIdle(2000));
        for (int id : c.ids)
            Cmd().Execute(id);
        engine->ReleaseIdle();
        ASSERT_TRUE(WaitUntilReady());
        // Past the next status polls, the controller's report is the truth.
        WaitFor([] { return false; }, 0.3);
        EXPECT_TRUE(WaitFor([&] {
            const double s = Spindle();
            return c.direction > 0 ? s > 0.0 : c.direction < 0 ? s < 0.0 : s == 0.0;
        }, 5)) << Spindle();
        EXPECT_EQ(ModalSpindle(), c.modal);
        Cmd().Refresh();
        if (c.direction != 0)
        {
            EXPECT_EQ(Ticked(263), c.direction > 0);
        }
        EXPECT_EQ(Ticked(264), c.direction <= 0);
    }
}

// A program with neither S nor M3 on a new machine (never told a speed),
// held: the spindle switched on there turns at the speed the button takes at
// rest, the interpreter's S, whichever road switches it (the command runs
// for its button, its key and a bound input alike; code at a program's stop
// takes the interpreter's S), the spindle on an output of its own too; never
// at 0 with its tick on. At a second pause, after the
// resume stopped it as the program had it, the button starts it so again.
TEST_F(PauseSwitches, TheSpindleStartedAtAPauseWithNoSpeedToldTurnsAtTheSpeedItWouldAtRest)
{
    constexpr double kS = 7000;   // the interpreter's S, as a program's S or the settings leave it
    OutputSequence out;
    const auto button = [this] { Cmd().Execute(262); };
    const auto pipe = [this](const char* text) {
        return [this, text] {
            Cmd().ProcessCommandLine(text, false);
            RunPostedCalls();
        };
    };
    struct Case
    {
        const char* what;
        std::function<void()> setUp;   // the settings
        bool atM0;                     // else the operator's pause mid-cut
        std::function<void()> road;
        int direction;
    };
    const Case cases[] = {
        {"the spindle button", {}, false, button, 1},
        {"CCW, then the spindle button", {}, false,
         [this] {
             Cmd().Execute(264);
             Cmd().Execute(262);
         },
         -1},
        {"the spindle button, the spindle on output 1 with a speed output", [] {
             gSettings.ioOutputSpindlePin = 1;
             gSettings.ioOutputSpindleSpeedPin = 1;
         },
         false, button, 1},
        {"the spindle button at a second pause, after the resume", {}, false,
         [&] {
             button();
             ASSERT_TRUE(WaitFor([&] { return Spindle() != 0.0; }));
             const double x = MachinePosition().axis[0];
             Cmd().Execute(230);
             ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0 && MachinePosition().axis[0] > x + 1.0; }));
             On_Machine_Pause();
             ASSERT_TRUE(WaitHeld());
             out.Take();
             button();
         },
         1},
        {"the spindle button at the program's M0", {}, true, button, 1},
        {"the pipe's _spindle_on at the program's M0", {}, true, pipe("param _spindle_on=1"), 1},
        {"the pipe's _spindle_ccw at the program's M0", {}, true, pipe("param _spindle_ccw=1"), -1},
        {"M3 given at the program's M0", {}, true, [this] { ASSERT_TRUE(engine->Execute("M3", nullptr)); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new machine: the engine and its connection.
        machine.Disconnect();
        MakeEngine();
        ConnectSim();
        ASSERT_TRUE(WaitUntilReady());
        {
            // Settings change with the engine thread standing between two
            // passes, as the settings apply changes them.
            EngineIdleHold hold(5000);
            ASSERT_TRUE(hold.Held());
            PlainSwitchSettings(0);
            gSettings.ioOutputSpindleSpeedPin = 0;
            if (c.setUp)
                c.setUp();
        }
        // The direction chosen when the window starts.
        Cmd().GetItem(263)->ticked = true;
        Cmd().GetItem(264)->ticked = false;
        {
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            gInterpreter.state.modal.spindleRpm = kS;
        }
        const SwitchState told = engine->Switches().Told();
        ASSERT_TRUE(!told.spindleKnown && told.rpm == 0.0) << "no speed told yet";
        ASSERT_EQ(Spindle(), 0.0);

        StartAndPause(c.atM0 ? "G1 X5 F600\nM0\nG1 X0\nM2\n" : "G1 X20 F600\nG1 X0\nM2\n", !c.atM0);
        out.Take();
        c.road();
        EXPECT_TRUE(WaitFor([&] { return Spindle() * c.direction > 0.0; })) << Spindle();
        RunPostedCalls();
        Cmd().Refresh();
        EXPECT_TRUE(Ticked(262));
        EXPECT_EQ(ParamOutside("_spindle_on"), 1.0);
        std::vector<Sent> spindle;
        for (const Sent& s : out.Switches())
            if (s.what == "spindle")
                spindle.push_back(s);
        ASSERT_FALSE(spindle.empty());
        EXPECT_EQ(spindle.front().value, c.direction);
        EXPECT_EQ(spindle.front().number, kS) << "the speed the spindle starts at";
        if (gSettings.ioOutputSpindlePin == 1)
        {
            EXPECT_NE(Outputs() & 0x1u, 0u);
        }
        StopAndWaitIdle();
    }
}

// Coolant, spindle, outputs and tools on the simulated controller: what the
// controller reports after each switch, the interpreter's states, the ticks
// after the refresh, and the tool scripts.

#include "MachineIOSupport.h"

#include <cmath>
#include <functional>

#include "interp/OperatorDialog.h"
#include "machinecmds/MachineIOCommands.h"
#include "motion/InterpolatorOutput.h"

using namespace MachineScriptTest;
using MachineIOTest::SimMachineEnv;
using EngineTest::WaitFor;

namespace
{
// Returns a copy taken under the interpreter's shared lock, so a test can compare several fields
// without holding the lock. The copy does not follow later changes: a wait has to call this again
// on every pass.
Interpreter::ModalStateCls Modal()
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    return gInterpreter.state.modal;
}

// Reads from the interpreter's global parameters, under the same lock as the modal state.
double Param(const char* name)
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    return gInterpreter.state.globalParams.GetNamedParam(name);
}
} // namespace

// Gives mist, flood and spindle an output each, so a switch can be checked three ways: the output
// bit the controller reports, the interpreter's modal state and the command's tick.
class MachineIO : public SimMachineEnv
{
protected:
    void SetUp() override
    {
        SimMachineEnv::SetUp();
        // Pins count from 1 and output bits from 0: mist on pin 3 is bit 2 (value 4), flood on pin
        // 4 is bit 3 (value 8). They are set after the base set-up, which has already built and
        // connected the engine.
        gSettings.ioOutputMistPin = 3;
        gSettings.ioOutputFloodPin = 4;
        gSettings.ioOutputSpindlePin = 5;
    }

    // Shows the tick as it was last stored. It does not refresh, so a test that waited for the
    // controller must call Refresh before it reads the tick.
    bool Tick(int id) { return Cmd().GetItem(id)->ticked.load(); }
    int BufferEmpty()
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.bufferEmpty;
    }

    // The machine and the engine as a failed wait left them.
    std::string Report()
    {
        // Built for failure messages. Each value is read separately, so the text is not one
        // consistent snapshot if the engine is still running.
        std::string out = "outputs " + std::to_string(Outputs()) + ", engine state " +
                           std::to_string(engine->GetEngineState()) + ", job end " +
                           std::to_string(engine->GetJobEndState()) + ", ctrl " + std::to_string(engine->GetCtrl()) +
                           ", can execute " + std::to_string(engine->CanExecute()) + ", busy " +
                           std::to_string(IsMachineBusy());
        out += "\nticks 260 " + std::to_string(Tick(260)) + " 261 " + std::to_string(Tick(261)) + ", enabled 260 " +
               std::to_string(Cmd().GetItem(260)->enabled.load()) + " 261 " +
               std::to_string(Cmd().GetItem(261)->enabled.load());
        const Interpreter::ModalStateCls m = Modal();
        out += "\nmodal mist " + std::to_string(m.mist.load()) + " flood " + std::to_string(m.flood.load());
        for (const std::string& a : EngineTest::AlertMessages())
            out += "\nalert: " + a;
        // The leading :: is needed: inside this class the plain name Report means the member
        // function and hides the namespace.
        for (const std::string& line : ::Report::LogLines())
            out += "\nlog: " + line;
        return out + "\n" + before;
    }
    // Overwritten by each Run, and empty until the first one. Report appends it, because the state
    // around the command can no longer be read once a wait has failed.
    std::string before;

    // Runs the command, waits until the machine takes code again and
    // refreshes the command states.
    void Run(int id)
    {
        // Taken ahead of Execute: a command that did nothing can then be told from one that was
        // disabled or found the machine busy.
        before = "before the command: can execute " + std::to_string(engine->CanExecute()) + ", enabled " +
                 std::to_string(Cmd().GetItem(id)->enabled.load()) + ", busy " + std::to_string(IsMachineBusy()) +
                 ", state " + std::to_string(engine->GetEngineState()) + ", buffer empty " +
                 std::to_string(BufferEmpty());
        Cmd().Execute(id);
        before += "\nafter it: state " + std::to_string(engine->GetEngineState()) + ", tick " +
                  std::to_string(Tick(id));
        // A failed ASSERT here leaves only Run, not the test that called it. The tests therefore
        // follow up with checks of their own on the spindle, the outputs or the records.
        ASSERT_TRUE(WaitUntilReady());
        Cmd().Refresh();
    }
};

// Each case runs the same command twice, first to switch on and then to switch off. Every case
// thus ends with its output off, which is where the next one has to start.
TEST_F(MachineIO, CoolantDirectAndThroughGCode)
{
    struct Case
    {
        int id;
        // 0 switches the output directly, 1 runs the M-code for it.
        int mode;       // displayCoolantCmd
        uint32_t bit;   // output bit of its pin
        bool flood;
    };
    for (const Case c : {Case{260, 0, 1u << 2, false}, Case{261, 0, 1u << 3, true}, Case{260, 1, 1u << 2, false},
                         Case{261, 1, 1u << 3, true}})
    {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " mode " << c.mode);
        gSettings.displayCoolantCmd = c.mode;
        for (bool on : {true, false})
        {
            Run(c.id);
            // The wait is needed although Run has returned: the engine being ready for code does
            // not mean the new output state has been reported. Report is evaluated only if the
            // assertion fails.
            ASSERT_TRUE(WaitFor([&] { return ((Outputs() & c.bit) != 0) == on; })) << "on " << on << "\n" << Report();
            // The output may have changed after the refresh inside Run, so the tick is brought up
            // to date before it is compared.
            Cmd().Refresh();
            EXPECT_EQ(Tick(c.id), on);
            const Interpreter::ModalStateCls m = Modal();
            EXPECT_EQ((c.flood ? m.flood : m.mist).load(), on ? 1 : 0);
        }
    }
}

namespace
{
// What reached the controller output apart from moves: type, the payload's
// four numbers (direction or on or number, rpm, value, direct flag).
struct SentRecord
{
    int type;
    // Its meaning depends on the type: the direction of a Spindle record, the command of a
    // SpindleCmd, on or off for coolant, the number of an Output. Fields a type does not use stay
    // 0, so whole records can be compared.
    int a;
    double rpm;
    int value;
    int direct;
    bool operator==(const SentRecord& o) const
    {
        // The speed is compared with a tolerance as it is a floating-point value; the other fields
        // must match exactly.
        return type == o.type && a == o.a && std::abs(rpm - o.rpm) < 1e-9 && value == o.value && direct == o.direct;
    }
};
// Lets the test framework print readable records when two lists differ.
std::ostream& operator<<(std::ostream& os, const SentRecord& r)
{
    return os << "{type " << r.type << ", " << r.a << ", " << r.rpm << ", " << r.value << ", direct " << r.direct
              << "}";
}

// Records every switching record on its way to the engine's output, which
// still gets it.
struct OutputRecorder
{
    // The sink keeps a pointer to this object, so the recorder must stay in place while it is
    // installed. The destructor takes the sink out before the members go.
    OutputRecorder() { SetInterpolatorOutputSink(&Sink, this); }
    ~OutputRecorder() { SetInterpolatorOutputSink(nullptr, nullptr); }

    static bool Sink(void* user, int slot, MotionCmd::Data* r, const double* position, bool backlash)
    {
        auto* self = static_cast<OutputRecorder*>(user);
        SentRecord s{r->type, 0, 0.0, 0, 0};
        switch (r->type)
        {
            case MotionCmd::Spindle: s = {r->type, r->spindle.direction, r->spindle.rpm, 0, r->spindle.direct}; break;
            case MotionCmd::SpindleCmd: s = {r->type, r->spindleCmd.command, 0.0, 0, r->spindleCmd.direct}; break;
            case MotionCmd::CoolantMist:
            case MotionCmd::CoolantFlood: s = {r->type, r->coolant.on, 0.0, 0, r->coolant.direct}; break;
            case MotionCmd::Output: s = {r->type, r->output.number, 0.0, r->output.value, r->output.direct}; break;
            // Moves, dwells and other records are marked with -1 and left out of the list, but
            // they are still passed on below.
            default: s.type = -1; break;
        }
        if (s.type >= 0)
        {
            // The lock covers only the list and is released before the engine is called, so a test
            // reading the list never waits for the engine's output.
            std::lock_guard<std::mutex> guard(self->lock);
            self->sent.push_back(s);
        }
        // The engine's own answer is returned, so the caller sees the result it would get without
        // the recorder. With no engine the record counts as not taken.
        MotionEngine* engine = gMotionEngine;
        return engine != nullptr && engine->InterpolatorOutput(slot, r, position, backlash);
    }
    std::vector<SentRecord> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<SentRecord> out;
        // Swapping empties the list under the same lock, so a record arriving meanwhile lands
        // either in this result or in the next one, never in both.
        out.swap(sent);
        return out;
    }

    std::mutex lock;
    std::vector<SentRecord> sent;
};
} // namespace

// Each switch as the records it sends: directly (immediate, direct 1) when
// the setting asks for it, else through the M-code it runs (direct 0); the
// state the controller reports decides the value.
TEST_F(MachineIO, RecordsSentAsATable)
{
    OutputRecorder recorder;
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        // The negative speed shows how a start is sent: the spindle-on case expects direction -1
        // with speed 1000, so the sign does not travel in the speed.
        gInterpreter.state.modal.spindleRpm = -1000;
    }
    using T = MotionCmd::Type;
    struct Case
    {
        const char* what;
        int id;
        int mode;                    // displayCoolantCmd and displaySpindleCmd
        // Brings about the state the case needs, and may be empty. What it sends is dropped before
        // the command runs.
        std::function<void()> before;
        std::vector<SentRecord> sent;
        int spindleState = -1;       // the interpreter's spindle state after; -1 not checked
    };
    // Returns a function instead of setting the tick at once, because the table is built before
    // any case runs. Cases that need several ticks call the returned functions themselves.
    auto tick = [this](int id, bool on) { return [this, id, on] { Cmd().GetItem(id)->ticked = on; }; };
    // The order matters, as each case starts from what the previous one left. M3 S500 leaves the
    // spindle clockwise, so the next case reverses it with SpindleCmd 2, and the 500 reappears in
    // the later M4 and M5 records. Output 3 is also the mist pin: the mist cases leave it clear,
    // so its first toggle sends 1 and its second 0.
    const Case cases[] = {
        {"mist on", 260, 0, tick(260, false), {{T::CoolantMist, 1, 0, 0, 1}}},
        {"mist off", 260, 0, tick(260, true), {{T::CoolantMist, 0, 0, 0, 1}}},
        {"flood on", 261, 0, tick(261, false), {{T::CoolantFlood, 1, 0, 0, 1}}},
        {"flood through M8", 261, 1, tick(261, false), {{T::CoolantFlood, 1, 0, 0, 0}}},
        {"spindle on, counter-clockwise chosen, -1000 rpm programmed", 262, 0,
         [&] { tick(262, false)(); tick(263, false)(); tick(264, true)(); }, {{T::Spindle, -1, 1000, 0, 1}}, 2},
        {"spindle off", 262, 0, tick(262, true), {{T::Spindle, 0, 1000, 0, 1}}, 0},
        {"spindle override on a spindle commanded stopped only changes the factor", 250, 0,
         [&] { ASSERT_TRUE(WaitFor([&] { return Spindle() == 0; })); }, {}, 0},
        {"mist through M17 when ticked", 260, 1, tick(260, true), {{T::CoolantMist, 0, 0, 0, 0}}},
        {"clockwise through G-code with the spindle off only chooses", 263, 1,
         [&] { tick(262, false)(); tick(263, false)(); tick(264, true)(); }, {}},
        {"clockwise on a spindle turning clockwise sends nothing", 263, 0,
         [&] {
             Code("M3 S500");
             // The direction commands depend on what the spindle is doing, so the case waits until
             // the controller reports it turning, not just until M3 has been accepted.
             ASSERT_TRUE(WaitFor([&] { return Spindle() > 0; }));
             recorder.Take();
         },
         {}, 1},
        {"counter-clockwise on a spindle turning clockwise reverses it", 264, 0, nullptr,
         {{T::SpindleCmd, 2, 0, 0, 1}}, 2},
        {"counter-clockwise on a spindle turning counter-clockwise sends nothing", 264, 0,
         [&] { ASSERT_TRUE(WaitFor([&] { return Spindle() < 0; })); }, {}, 2},
        {"clockwise on a spindle turning counter-clockwise reverses it", 263, 0, nullptr,
         {{T::SpindleCmd, 2, 0, 0, 1}}, 1},
        {"counter-clockwise through G-code on a clockwise spindle runs M4", 264, 1,
         [&] { ASSERT_TRUE(WaitFor([&] { return Spindle() > 0; })); }, {{T::Spindle, -1, 500, 0, 0}}, 2},
        {"counter-clockwise through G-code on a counter-clockwise spindle runs nothing", 264, 1,
         [&] { ASSERT_TRUE(WaitFor([&] { return Spindle() < 0; })); }, {}, 2},
        {"spindle through M5", 262, 1, tick(262, true), {{T::Spindle, 0, 500, 0, 0}}, 0},
        {"output 3 clear", 268, 0, nullptr, {{T::Output, 3, 0, 1, 1}}},
        {"output 3 with bit 2 set sends 0", 268, 0, [&] { ASSERT_TRUE(WaitFor([&] { return (Outputs() & 4u) != 0; })); },
         {{T::Output, 3, 0, 0, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gSettings.displayCoolantCmd = c.mode;
        gSettings.displaySpindleCmd = c.mode;
        if (c.before)
            c.before();
        // Drops the records of the preparation, so only those of the command under test are
        // compared.
        recorder.Take();
        Run(c.id);
        // Waits for at least the expected number. Where nothing is expected this passes at once,
        // and the wait inside Run is what gives an unwanted record time to appear.
        EXPECT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> guard(recorder.lock);
            return recorder.sent.size() >= c.sent.size();
        }));
        // Compares the whole list, so an extra, missing or reordered record fails the case too.
        EXPECT_EQ(recorder.Take(), c.sent);
        if (c.spindleState >= 0) {
            // At rest the interpreter follows what the machine was told, once
            // the record went out.
            EXPECT_TRUE(WaitFor([&] { return Modal().spindle.load() == c.spindleState; }))
                << Modal().spindle.load() << " " << c.spindleState;
        }
    }
}

TEST_F(MachineIO, SpindleDirectionsAndSpeed)
{
    gSettings.displaySpindleCmd = 0;
    Code("S-1000");
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        // Written straight into the state, so the test does not depend on how the interpreter
        // keeps the sign of the S word.
        gInterpreter.state.modal.spindleRpm = -1000;
    }
    // Counter-clockwise chosen, spindle off: on at 1000 counter-clockwise.
    Cmd().GetItem(264)->ticked = true;
    Cmd().GetItem(263)->ticked = false;
    Run(262);
    ASSERT_TRUE(WaitFor([&] { return Spindle() < 0; }));
    EXPECT_NEAR(Spindle(), -1000.0, 1e-6);
    EXPECT_EQ(Modal().spindle.load(), 2);

    // CW turns clockwise and CCW counter-clockwise, whatever turns now; the
    // same command twice keeps the direction (the second sends nothing).
    for (int id : {264, 263, 263, 264, 264})
    {
        // The list starts with the direction already turning and then has each direction twice in
        // a row, so both reversals and both repeats are covered.
        const bool cw = id == 263;
        Run(id);
        ASSERT_TRUE(WaitFor([&] { return cw ? Spindle() > 0 : Spindle() < 0; })) << id;
        // A reversal keeps the speed: only the sign of the reported value may change, from -1000
        // to 1000 and back.
        EXPECT_NEAR(std::fabs(Spindle()), 1000.0, 1e-6) << id;
        // The modal state is 1 for clockwise, 2 for counter-clockwise and 0 for stopped.
        EXPECT_EQ(Modal().spindle.load(), cw ? 1 : 2) << id;
        EXPECT_EQ(Tick(263), cw) << id;
        EXPECT_EQ(Tick(264), !cw) << id;
    }

    // Off, then a direction command only chooses the direction of the next start.
    Run(262);
    ASSERT_TRUE(WaitFor([&] { return Spindle() == 0; }));
    EXPECT_EQ(Modal().spindle.load(), 0);
    for (int id : {263, 263, 264})
    {
        Run(id);
        EXPECT_EQ(Spindle(), 0.0) << id;
        EXPECT_EQ(Modal().spindle.load(), 0) << id;
        // The two direction ticks exclude each other, also while the spindle stands.
        EXPECT_EQ(Tick(263), id == 263) << id;
        EXPECT_EQ(Tick(264), id == 264) << id;
    }
    // The last choice above was 264, so this start must turn counter-clockwise.
    Run(262);
    ASSERT_TRUE(WaitFor([&] { return Spindle() < 0; }));
}

TEST_F(MachineIO, SpindleThroughGCode)
{
    gSettings.displaySpindleCmd = 1;
    // Only the speed is set here. The M3 and M4 the commands run later turn at this value.
    Code("S500");
    Cmd().GetItem(263)->ticked = true;
    Cmd().GetItem(264)->ticked = false;
    Run(262);
    ASSERT_TRUE(WaitFor([&] { return Spindle() > 0; }));
    EXPECT_EQ(Modal().spindle.load(), 1);
    Run(264);   // chooses counter-clockwise and runs M4
    ASSERT_TRUE(WaitFor([&] { return Spindle() < 0; }));
    EXPECT_EQ(Modal().spindle.load(), 2);
    Run(264);   // already counter-clockwise: nothing runs
    EXPECT_LT(Spindle(), 0.0);
    EXPECT_TRUE(Tick(264));
    Run(263);   // M3
    ASSERT_TRUE(WaitFor([&] { return Spindle() > 0; }));
    EXPECT_EQ(Modal().spindle.load(), 1);
    // Forced on, so that the command takes the spindle as running and runs M5.
    Cmd().GetItem(262)->ticked = true;
    Run(262);   // M5
    ASSERT_TRUE(WaitFor([&] { return Spindle() == 0; }));
    EXPECT_EQ(Modal().spindle.load(), 0);
}

// Without output pins (the default) the ticks follow the interpreter's
// states and the spindle the controller reports: the same command switches
// off what it switched on, directly and through G-code.
TEST_F(MachineIO, WithoutOutputPinsTheSameCommandSwitchesOff)
{
    // Undoes the pins of the fixture's set-up. With no output bit to look at, the ticks have to
    // come from the other sources.
    gSettings.ioOutputMistPin = gSettings.ioOutputFloodPin = gSettings.ioOutputSpindlePin = 0;
    Code("S800");
    for (int mode : {0, 1})
    {
        gSettings.displayCoolantCmd = gSettings.displaySpindleCmd = mode;
        // Brings the ticks in line with the changed settings before the first command relies on
        // them.
        Cmd().Refresh();
        for (bool on : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", on " << on);
            Run(262);
            ASSERT_TRUE(WaitFor([&] { return (Spindle() != 0.0) == on; })) << Spindle();
            Cmd().Refresh();
            EXPECT_EQ(Tick(262), on);
            EXPECT_EQ(Modal().spindle.load() != 0, on);
            for (int id : {260, 261})
            {
                Run(id);
                // Refreshes on every pass, since the tick changes only in a refresh and the state
                // behind it may arrive later.
                EXPECT_TRUE(WaitFor([&] {
                    Cmd().Refresh();
                    return Tick(id) == on;
                })) << id;
                EXPECT_TRUE(WaitFor([&] {
                    const Interpreter::ModalStateCls m = Modal();
                    return (id == 260 ? m.mist : m.flood).load() == (on ? 1 : 0);
                })) << id;
            }
        }
    }

    // A spindle a program switched on; and one the controller reports
    // turning while the interpreter's state says off.
    gSettings.displaySpindleCmd = 0;
    for (bool stateKept : {true, false})
    {
        SCOPED_TRACE(stateKept);
        Code("M3 S600");
        ASSERT_TRUE(WaitFor([&] { return Spindle() > 0; }));
        if (!stateKept)
        {
            // Done only after the spindle is reported turning, and before the refresh. The
            // controller's report is then the only sign that it runs, and the command must still
            // stop it rather than start it again.
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            gInterpreter.state.modal.spindle = 0;
        }
        Cmd().Refresh();
        EXPECT_TRUE(Tick(262));
        Run(262);
        ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0; })) << Spindle();
        EXPECT_EQ(Modal().spindle.load(), 0);
        Cmd().Refresh();
        EXPECT_FALSE(Tick(262));
    }
}

TEST_F(MachineIO, OutputsToggleAgainstTheReportedState)
{
    // The first, one middle and the last of the eight outputs. Command 266 plus the index switches
    // that output, so index 7 is command 273 and bit value 128.
    for (int index : {0, 2, 7})
    {
        const uint32_t bit = 1u << index;
        Run(266 + index);
        ASSERT_TRUE(WaitFor([&] { return (Outputs() & bit) != 0; })) << index;
        Cmd().Refresh();
        EXPECT_TRUE(Tick(266 + index));
        Run(266 + index);   // set: sends 0
        ASSERT_TRUE(WaitFor([&] { return (Outputs() & bit) == 0; })) << index;
        Cmd().Refresh();
        EXPECT_FALSE(Tick(266 + index));
    }
    // Each output was switched back, and no other bit was left set along the way.
    EXPECT_EQ(Outputs(), 0u);
    const int refreshes = Cmd().GetRefreshCount();
    // The handler is called directly so that an index outside 0 to 7 can be passed; 8 and -1 lie
    // just beyond the two ends.
    On_Machine_Outputs_Output(Cmd(), 8);
    On_Machine_Outputs_Output(Cmd(), -1);
    EXPECT_EQ(Cmd().GetRefreshCount(), refreshes + 2) << "out of range: only the refresh";
    EXPECT_EQ(Outputs(), 0u);
}

TEST_F(MachineIO, NothingWithoutAController)
{
    machine.Disconnect();
    // The loss of the connection is waited for, so that the commands below really meet an absent
    // controller.
    ASSERT_TRUE(WaitFor([] { return !IsControllerPresent(); }));
    gSettings.displayCoolantCmd = 0;
    gSettings.displaySpindleCmd = 0;
    // Execute is used instead of Run, which would wait for an engine that takes code, and without
    // a controller it takes none.
    for (int id : {260, 261, 262, 263, 266, 270})
        Cmd().Execute(id);
    const Interpreter::ModalStateCls m = Modal();
    EXPECT_EQ(m.mist.load(), 0);
    EXPECT_EQ(m.flood.load(), 0);
    EXPECT_EQ(m.spindle.load(), 0);
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateIdle);
}

TEST_F(MachineIO, ChangeAndSelectTool)
{
    Command::WriteDefaultMCodeScript(6, false);
    // Run cannot be used here: the script stands at its dialog until the alert is answered, so a
    // wait for the machine to be ready would run out first.
    Cmd().Execute(276 + 5);
    ASSERT_TRUE(WaitFor([] { return !MotionEngine::GetPendingAlerts().empty(); }));
    EXPECT_EQ(MotionEngine::GetPendingAlerts().front().message, "Change tool 0 to 5");
    EngineTest::AnswerAllAlerts();
    // Idle is not enough: the next script runs only once the controller has
    // reported its buffer empty again.
    ASSERT_TRUE(WaitUntilReady());
    EXPECT_EQ(Param("_toolnumber_dlg"), 5.0);
    EXPECT_EQ(Param("_current_tool"), 5.0);
    // All tools share the script stored under the first command, 276. The tool number reaches it
    // through the parameter, so the file names no particular tool.
    EXPECT_EQ(TestSupport::ReadAll(ScriptPath(276)), WithCrLf("T#<_toolnumber_dlg> M6"));

    // The count is kept because the check below is that selecting a tool adds no alert.
    const size_t alerts = MotionEngine::GetPendingAlerts().size();
    Run(577 + 2);
    EXPECT_EQ(Param("_selected_tool"), 2.0);
    EXPECT_EQ(Param("_toolnumber_dlg"), 2.0);
    EXPECT_EQ(MotionEngine::GetPendingAlerts().size(), alerts) << "no dialog";

    // Tools outside 1..256: only the refresh.
    const int refreshes = Cmd().GetRefreshCount();
    // 0 and 257 lie just outside the range. Three numbers through two handlers give the six
    // refreshes expected below.
    for (int tool : {0, -1, 257})
    {
        On_Machine_Tools_ChangeTool(Cmd(), tool);
        On_Machine_Tools_SelectTool(Cmd(), tool);
    }
    EXPECT_EQ(Cmd().GetRefreshCount(), refreshes + 6);
    // Still 2 from the selection above, so a refused number does not reach the parameter either.
    EXPECT_EQ(Param("_toolnumber_dlg"), 2.0);
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateIdle);
}

// Ctrl and Alt with the select script present open it and select nothing; a
// change script the engine refuses shows the "Error in G-Code" box; an engine
// that cannot take code gets no coolant M-code and no tool script to refuse.
TEST_F(MachineIO, ToolScriptsOpenedRefusedOrNotRun)
{
    RecordingOpener opener;
    // Makes 7 the selected tool, so that a selection of tool 2 by mistake would show in the check
    // below.
    Code("M61 Q7");
    WriteBytes(ScriptPath(577), "M61 Q#<_toolnumber_dlg>\r\n");
    gHeldKeys = 2 | 4;
    Run(577 + 2);
    EXPECT_EQ(opener.Wait(1), (std::vector<std::string>{ScriptPath(577).string(), "end"}));
    // The parameter is set even though the script is only opened, so it alone does not prove that
    // a tool was selected.
    EXPECT_EQ(Param("_toolnumber_dlg"), 2.0);
    EXPECT_EQ(Param("_selected_tool"), 7.0) << "nothing selected";
    // Released again, or the next tool command would also see the keys held.
    gHeldKeys = 0;

    // A line the engine refuses, no interpreter error behind it.
    WriteBytes(ScriptPath(276), "T#<_toolnumber_dlg> M6 (" + std::string(600, 'a') + ")\r\n");
    Cmd().Execute(276 + 3);
    // Runs whatever the command left to posted calls before the alerts are read.
    RunPostedCalls();
    bool shown = false;
    for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
        shown = shown || (a.title == "Error in G-Code" && a.message == "Unknown error!");
    EXPECT_TRUE(shown) << ::testing::PrintToString(EngineTest::AlertMessages());
    // Clears the box, since the last check of this test expects no alerts at all.
    EngineTest::AnswerAllAlerts();
    EXPECT_EQ(Param("_toolnumber_dlg"), 3.0) << "set before the run";

    machine.Disconnect();
    ASSERT_TRUE(WaitFor([this] { return !engine->CanExecute(); }));
    gSettings.displayCoolantCmd = 1;
    // Enabled and ticked are forced, here and for the tool command below, so that the engine's not
    // taking code is what holds the handlers back, not the state of the buttons.
    Cmd().GetItem(260)->enabled = true;
    Cmd().GetItem(260)->ticked = true;
    On_Machine_Mist(Cmd());   // a refused M17 would show the box
    Cmd().GetItem(276)->enabled = true;
    On_Machine_Tools_ChangeTool(Cmd(), 9);
    // Still 3 and not 9: when no code can be taken the parameter is left alone, whereas the
    // refused script above had already set it.
    EXPECT_EQ(Param("_toolnumber_dlg"), 3.0);
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateIdle);
    EXPECT_TRUE(EngineTest::AlertMessages().empty());
}

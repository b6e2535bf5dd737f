// The dispatcher: results and host callback of every id, the argument
// cases, and the command states over the situations of the machine.

#include "CommandTestSupport.h"
#include "core/Published.h"

#include <cmath>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "SettableEngine.h"
#include "controller/ControllerSim.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "interp/Interp.h"
#include "motion/MotionEngine.h"
#include "ui/panels/Comp_GCode.h"

using CommandTest::CommandEnv;

namespace
{
std::vector<int> gCalls;
void Record(int id)
{
    gCalls.push_back(id);
}

bool InList(int id, std::initializer_list<std::pair<int, int>> ranges)
{
    for (const auto& r : ranges)
        if (id >= r.first && id <= r.second)
            return true;
    return false;
}

class CommandDispatch : public CommandEnv
{
protected:
    void TearDown() override
    {
        gCalls.clear();
        CommandEnv::TearDown();
    }
};
} // namespace

// Every id: true for the ranges and the ids with a handler, false for the
// rest; the host callback receives each id once, in order.
TEST_F(CommandDispatch, ResultAndHostCallbackOfEveryId)
{
    Command& c = MakeCommand();
    c.SetCallback(&Record);
    for (int id = -1; id <= Command::kCount; ++id)
    {
        const bool expected = InList(id, {{6, 105}, {120, 151}, {277, 532}, {578, 833}, {1020, 1119}})
                              || InList(id, {{2, 5},       {106, 118},   {152, 152},   {155, 164},   {166, 177},
                                             {179, 182},   {185, 186},   {188, 197},   {199, 201},   {203, 207},
                                             {209, 224},   {227, 234},   {238, 240},   {243, 246},   {249, 254},
                                             {256, 264},   {266, 273},   {878, 878},   {880, 901},   {903, 922},
                                             {924, 942},   {944, 958},   {960, 976},   {980, 1004},  {1006, 1009},
                                             {1011, 1011}, {1013, 1018}, {1120, 1120}, {1122, 1124}, {1126, 1129},
                                             {1134, 1135}, {1139, 1141}, {1144, 1198}, {1201, 1201}});
        EXPECT_EQ(c.Execute(id), expected) << id;
    }
    ASSERT_EQ(gCalls.size(), size_t(Command::kCount + 2));
    for (size_t i = 0; i < gCalls.size(); ++i)
        EXPECT_EQ(gCalls[i], int(i) - 1);

    // The callback is replaced, and null stops it.
    gCalls.clear();
    c.SetCallback(nullptr);
    EXPECT_FALSE(c.Execute(1202));
    EXPECT_TRUE(gCalls.empty());
}

// The argument cases: the "Axis To Zero" menus need an axis 0..8, the jog
// speed a double; without one nothing runs and the id still counts.
TEST_F(CommandDispatch, ArgumentCases)
{
    Command& c = MakeCommand();
    c.SetCallback(&Record);
    for (int id : {883, 906, 927, 947, 963, 992})
    {
        EXPECT_TRUE(c.Execute(id, nullptr));
        for (int axis : {-1, 0, 8, 9, 1 << 30})
        {
            CommandAxisArg arg{axis, 1.0};
            EXPECT_TRUE(c.Execute(id, &arg)) << id << " " << axis;
        }
    }
    for (int id : {882, 905, 926, 946, 962, 991})
        EXPECT_TRUE(c.Execute(id, nullptr));

    gSettings.motionMaxSpeed = 100.0;
    gSettings.jogSpeed = 7.0;
    EXPECT_TRUE(c.Execute(1196, nullptr));
    EXPECT_EQ(gSettings.jogSpeed, 7.0);
    const struct
    {
        double given;
        double stored;
    } speeds[] = {{12.5, 12.5}, {0.0, 0.01}, {-3.0, 0.01}, {1e9, 100.0}, {std::nan(""), 0.01}};
    for (const auto& s : speeds)
    {
        double value = s.given;
        EXPECT_TRUE(c.Execute(1196, &value));
        EXPECT_EQ(gSettings.jogSpeed, s.stored) << s.given;
    }
    EXPECT_EQ(gCalls.size(), 6u * 6u + 6u + 1u + 5u);
}

namespace
{
// The situations of the machine the state rules see.
struct Situation
{
    const char* name;
    bool present;
    bool firmware;
    bool bufferEmpty;
    int engineState;
    int ctrl;
    bool loaded;
    bool dialog;
};

// Enabled flags of one id of each rule row in a situation.
struct Expected
{
    int id;
    bool enabled[7];   // none, idle, loaded, running, paused, hard stop, dialog
};
} // namespace

TEST_F(CommandDispatch, StatesOverTheSituations)
{
    const Situation situations[7] = {
        {"no controller", false, false, true, 0, 0, false, false},
        {"idle", true, true, true, 0, 0, false, false},
        {"loaded", true, true, true, 0, 0, true, false},
        {"running", true, true, false, MotionEngine::StateRunning, 0, true, false},
        {"paused", true, true, false, MotionEngine::StateRunning, MotionCmd::CtrlPause, true, false},
        {"hard stop", true, true, false, MotionEngine::StateRunning, MotionCmd::CtrlStopHard, true, false},
        {"dialog open", true, true, true, 0, 0, true, true},
    };
    const Expected table[] = {
        //          none   idle   loaded running paused hard   dialog
        {2, /* Loaded */ {0, 0, 1, 0, 0, 0, 0}},
        {3, /* Free */ {1, 1, 1, 0, 0, 0, 0}},
        {155, /* always */ {1, 1, 1, 1, 1, 1, 1}},
        {199, /* not U */ {1, 1, 1, 1, 1, 1, 0}},
        {206, /* L and not U */ {0, 0, 1, 1, 1, 1, 0}},
        {227, /* P */ {0, 1, 1, 1, 1, 1, 1}},
        {228, /* StartReady */ {0, 0, 1, 0, 0, 0, 0}},
        {229, /* Running, G <= 5 */ {0, 0, 0, 1, 1, 0, 0}},
        {230, /* Running, G 0 or 2 */ {0, 0, 0, 1, 1, 0, 0}},
        {260, /* IoReady, not while a program runs unpaused */ {0, 1, 1, 0, 1, 0, 0}},
        {262, /* IoReady, not while a program runs unpaused */ {0, 1, 1, 0, 1, 0, 0}},
        {266, /* IoReady */ {0, 1, 1, 1, 1, 0, 0}},
        {880, /* ScriptReady */ {0, 1, 1, 0, 0, 0, 0}},
        {980, /* ScriptReady */ {0, 1, 1, 0, 0, 0, 0}},
        {897, /* ScriptReady and a simulated position */ {0, 1, 1, 0, 0, 0, 0}},
        {277, /* MachineReady */ {0, 1, 1, 0, 0, 0, 0}},
        {1124, /* Free, G = 0 */ {1, 1, 1, 0, 0, 0, 0}},
        {1126, /* controller type 258 */ {0, 1, 1, 0, 0, 0, 0}},
        {1144, /* JogReady */ {0, 1, 1, 0, 0, 0, 0}},
        {1198, /* JogReady */ {0, 1, 1, 0, 0, 0, 0}},
        {217, /* Free and an undo step */ {0, 0, 0, 0, 0, 0, 0}},
        {1, /* no rule */ {0, 0, 0, 0, 0, 0, 0}},
        {1199, /* no rule */ {0, 0, 0, 0, 0, 0, 0}},
    };

    gSettings.displayCoolantCmd = 0;
    gSettings.displaySpindleCmd = 0;
    SettableEngine engine;
    Comp_GCode panel;
    Position9 all;
    all.SetZero();
    panel.SetSelection(0, all);
    SetMachine(false, false, true);
    gMotionEngine = &engine;
    gCompGCode = &panel;
    gInterpreter.transform.Clear();
    Command& c = MakeCommand();

    for (int s = 0; s < 7; ++s)
    {
        const Situation& sit = situations[s];
        SCOPED_TRACE(sit.name);
        // The program is loaded before the machine becomes busy.
        machine.isOpen = 0;
        gProgram.Clear();
        loader.Clear();
        if (sit.loaded)
        {
            c.LoadProgramText("G0 X1\nG1 X2 F100\n");
            ASSERT_TRUE(loader.IsLoaded());
        }
        SetMachine(sit.present, sit.firmware, sit.bufferEmpty);
        machine.controllerType = 258;
        engine.SetState(sit.engineState);
        engine.SetCtrlTo(sit.ctrl);
        engine.SetHeldAtPause(sit.ctrl == MotionCmd::CtrlPause);
        form.dialogOpen = sit.dialog;
        c.Refresh();
        for (const Expected& e : table)
            EXPECT_EQ(c.GetItem(e.id)->enabled.load(), e.enabled[s]) << e.id;
        // Ticks: emergency stop after a hard stop, pause while pausing.
        EXPECT_EQ(c.GetItem(227)->ticked.load(), sit.ctrl == MotionCmd::CtrlStopHard);
        EXPECT_EQ(c.GetItem(230)->ticked.load(), sit.ctrl == MotionCmd::CtrlPause);
    }

    // Without a simulated position of all axes, the "Selected Line" commands wait.
    form.dialogOpen = false;
    engine.SetCtrlTo(0);
    engine.SetState(0);
    machine.bufferEmpty = 1;
    Position9 partial;
    partial.SetZero();
    partial.AxisRef(8) = Position9::kUnset;
    panel.SetSelection(0, partial);
    c.Refresh();
    EXPECT_TRUE(c.GetItem(880)->enabled);
    EXPECT_FALSE(c.GetItem(897)->enabled);
    machine.controllerType = 1;
    c.Refresh();
    EXPECT_FALSE(c.GetItem(1126)->enabled);

    gCompGCode = nullptr;
    gMotionEngine = nullptr;
    RunPostedCalls();
}

// Ticks from the machine, the interpreter and the settings. The spindle and
// coolant ticks show what turns now: the engine's switch record where it
// knows, the controller's report where it does not, never the interpreter's
// read-ahead; the direction ticks keep their values while the spindle is off.
TEST_F(CommandDispatch, TicksFollowMachineAndProgram)
{
    SetMachine(true, true, true);
    gSettings.ioOutputMistPin = 3;
    gSettings.ioOutputFloodPin = 0;
    gSettings.ioOutputSpindlePin = 0;
    gSettings.singleStepEnabled = 1;
    machine.output = (1u << 2) | (1u << 4) | (1u << 31);
    machine.spindleSpeed = -500.0;
    machine.PublishStatus();
    Command& c = MakeCommand();
    auto& modal = gInterpreter.state.modal;
    const int savedSpindle = modal.spindle;
    const int savedCoord = modal.coordSystem;

    // No engine: the report.
    modal.spindle = 1;
    modal.coordSystem = 3;
    c.Refresh();
    EXPECT_TRUE(c.GetItem(260)->ticked) << "mist: its output is on";
    EXPECT_FALSE(c.GetItem(261)->ticked);
    EXPECT_TRUE(c.GetItem(262)->ticked) << "the controller reports the spindle turning";
    EXPECT_TRUE(c.GetItem(270)->ticked);   // output 5
    EXPECT_FALSE(c.GetItem(266)->ticked);
    EXPECT_FALSE(c.GetItem(263)->ticked) << "counter-clockwise, whatever the interpreter read ahead";
    EXPECT_TRUE(c.GetItem(264)->ticked);
    EXPECT_TRUE(c.GetItem(982)->ticked);
    EXPECT_FALSE(c.GetItem(980)->ticked);
    EXPECT_TRUE(c.GetItem(232)->ticked);

    // The engine's record: what was sent, what is queued, then the report
    // for what it does not know.
    SettableEngine engine;
    gMotionEngine = &engine;
    auto spindle = [](int direction) {
        MotionCmd::Data r;
        r.type = MotionCmd::Spindle;
        r.spindle.direction = direction;
        r.spindle.rpm = 800;
        return r;
    };
    auto coolant = [](int type, int on) {
        MotionCmd::Data r;
        r.type = type;
        r.coolant.on = static_cast<uint8_t>(on);
        return r;
    };
    engine.Switches().Sent(spindle(1), false);
    engine.Switches().Sent(coolant(MotionCmd::CoolantMist, 0), false);
    engine.Switches().Sent(coolant(MotionCmd::CoolantFlood, 1), false);
    modal.spindle = 0;
    c.Refresh();
    EXPECT_TRUE(c.GetItem(262)->ticked) << "told to turn: the late report and the read-ahead do not count";
    EXPECT_TRUE(c.GetItem(263)->ticked);
    EXPECT_FALSE(c.GetItem(264)->ticked);
    EXPECT_FALSE(c.GetItem(260)->ticked) << "told off, though its output still reads on";
    EXPECT_TRUE(c.GetItem(261)->ticked) << "flood has no output: as told";
    engine.Switches().Sent(spindle(0), false);
    modal.spindle = 2;
    c.Refresh();
    EXPECT_FALSE(c.GetItem(262)->ticked);
    EXPECT_TRUE(c.GetItem(263)->ticked) << "off: the direction ticks keep the last direction";
    EXPECT_FALSE(c.GetItem(264)->ticked);
    // A queued record counts before it goes out (no engine thread runs here).
    auto* queued = new MotionCmd::Data(spindle(-1));
    ASSERT_TRUE(engine.AddImmediate(queued));
    c.Refresh();
    EXPECT_TRUE(c.GetItem(262)->ticked);
    EXPECT_TRUE(c.GetItem(264)->ticked);
    engine.ClearImmediate();
    c.Refresh();
    EXPECT_FALSE(c.GetItem(262)->ticked) << "dropped unsent: nothing of it stays";
    // Not known (an emergency stop, a new connection): the report.
    engine.Switches().Forget();
    c.Refresh();
    EXPECT_TRUE(c.GetItem(262)->ticked);
    EXPECT_TRUE(c.GetItem(264)->ticked);
    EXPECT_TRUE(c.GetItem(260)->ticked);
    EXPECT_FALSE(c.GetItem(261)->ticked) << "no output to report: off";
    gMotionEngine = nullptr;
    machine.spindleSpeed = 0.0;

    // The transformation: on and not the identity; undo steps; axis copy.
    gInterpreter.transform.Clear();
    modal.transEnabled = 1;
    c.Refresh();
    EXPECT_FALSE(c.GetItem(211)->ticked);
    EXPECT_FALSE(c.GetItem(217)->enabled);
    ASSERT_TRUE(gInterpreter.transform.Shift(1, 0, 0));
    gInterpreter.transform.SetAxisCopyMode(2);
    c.Refresh();
    EXPECT_TRUE(c.GetItem(211)->ticked);
    EXPECT_TRUE(c.GetItem(217)->enabled);
    EXPECT_FALSE(c.GetItem(220)->ticked);
    EXPECT_TRUE(c.GetItem(221)->ticked);
    gInterpreter.transform.Clear();

    modal.spindle = savedSpindle;
    modal.coordSystem = savedCoord;
}

// Without the globals there is no controller, nothing loaded, nothing busy.
TEST_F(CommandDispatch, MissingGlobals)
{
    gGCodeLoader = nullptr;
    gMainForm = nullptr;
    Command& c = MakeCommand();
    EXPECT_FALSE(IsControllerPresent());
    EXPECT_FALSE(IsControllerConnected());
    EXPECT_FALSE(IsMachineBusy());
    c.LoadProgramText("G0 X1\n");
    c.Refresh();
    EXPECT_FALSE(c.GetItem(2)->enabled);   // nothing counts as loaded
    EXPECT_TRUE(c.GetItem(3)->enabled);
    EXPECT_FALSE(c.GetItem(227)->enabled);
    EXPECT_TRUE(c.Execute(1145, nullptr, 1));
    EXPECT_TRUE(c.Execute(1201));
    EXPECT_EQ(c.GetRefreshCount(), 1 + 1);
}

// A controller with another firmware counts as not connected.
TEST_F(CommandDispatch, WrongFirmwareIsNotConnected)
{
    SetMachine(true, false, false);
    EXPECT_TRUE(IsControllerPresent());
    EXPECT_FALSE(IsControllerConnected());
    EXPECT_FALSE(IsMachineBusy());
    Command& c = MakeCommand();
    EXPECT_TRUE(c.GetItem(227)->enabled);
    EXPECT_FALSE(c.GetItem(880)->enabled);
    EXPECT_TRUE(c.GetItem(1144)->enabled);
}

namespace
{
class CommandJog : public EngineTest::EngineEnv
{
};
} // namespace

// Jog X+ by key runs while held; any other jog id with key state 1, or X+
// released, stops it.
TEST_F(CommandJog, KeyJogsAndStops)
{
    MakeEngine();
    ConnectSim();
    ASSERT_TRUE(EngineTest::WaitFor([&] { return MachinePosition().IsAllSet(); }));
    Publish(gCommand, new Command()); // the engine's thread looks it up
    gSettings.jogSpeed = 5.0;
    Command& c = *gCommand;
    const double x0 = MachinePosition().x;
    const double y0 = MachinePosition().y;

    ASSERT_TRUE(c.Execute(1145, nullptr, 1));
    ASSERT_TRUE(EngineTest::WaitFor([&] { return MachinePosition().x > x0 + 0.2; }));
    ASSERT_TRUE(c.Execute(1146, nullptr, 1));   // Y- pressed: a stop, no Y jog
    ASSERT_TRUE(WaitIdle());
    const Position9 stopped = MachinePosition();
    EXPECT_EQ(stopped.y, y0);

    ASSERT_TRUE(c.Execute(1144, nullptr, 1));
    ASSERT_TRUE(EngineTest::WaitFor([&] { return MachinePosition().x < stopped.x - 0.2; }));
    ASSERT_TRUE(c.Execute(1144, nullptr, 0));   // released
    ASSERT_TRUE(WaitIdle());
}

// Debug/Test acts only while the engine is idle and nothing is busy.
TEST_F(CommandJog, DebugTestOnlyWhileIdle)
{
    MakeEngine(false);
    Publish(gCommand, new Command()); // the engine's thread looks it up
    Command& c = *gCommand;
    MainForm* savedForm = gMainForm;
    CommandTest::TestMainForm form;
    gMainForm = &form;

    form.busy = true;
    c.Execute(1201);
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateIdle);

    form.busy = false;
    c.Execute(1201);
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateManual);
    engine->SetEngineState(MotionEngine::StateIdle);
    gMainForm = savedForm;
}

// The built-in bindings reach the engine once the key list is rebuilt: jog
// input 2 of the first group runs X+ while held.
TEST_F(CommandJog, DefaultBindingsReachTheEngine)
{
    MakeEngine();
    ConnectSim();
    ASSERT_TRUE(EngineTest::WaitFor([&] { return MachinePosition().IsAllSet(); }));
    auto* sim = dynamic_cast<ControllerSim*>(machine.controller);
    ASSERT_NE(sim, nullptr);
    Publish(gCommand, new Command()); // the engine's thread looks it up
    gCommand->RebuildKeyList();
    const double x0 = MachinePosition().x;
    sim->SetTestInputs(0x02, 0, 0, 0, 0);
    ASSERT_TRUE(EngineTest::WaitFor([&] { return MachinePosition().x > x0 + 0.5; }));
    sim->SetTestInputs(0, 0, 0, 0, 0);
    ASSERT_TRUE(WaitIdle());
}

// Coolant, spindle, outputs and tools.

#include "machinecmds/MachineIOCommands.h"

#include <cmath>
#include <mutex>

#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "interp/Interp.h"
#include "machinecmds/ControllerCommands.h"
#include "machinecmds/MachineCommands.h"
#include "machinecmds/MachineWindowSeam.h"
#include "machinecmds/ScriptCommands.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"

namespace
{
constexpr int kMist = 260, kFlood = 261, kSpindle = 262, kCW = 263, kCCW = 264;
constexpr int kOutputs = 265, kFirstOutput = 266, kChangeBase = 276, kSelectBase = 577;
constexpr int kEditToolTable = 878;

// One copy of what the controller last reported, taken under the machine
// state's lock.
struct Reported
{
    bool ready = false;       // present with the firmware it needs
    uint32_t output = 0;      // bit i is output i + 1
};

Reported ReadReported()
{
    Reported r;
    MachineState* m = gMachineState;
    if (m == nullptr)
        return r;
    std::lock_guard<PiRecursiveMutex> guard(m->lock);
    r.ready = m->isOpen != 0 && m->firmwareOk != 0;
    r.output = m->output;
    return r;
}

bool Enabled(const CommandItem* item)
{
    return item != nullptr && item->enabled.load();
}

bool Ticked(const CommandItem* item)
{
    return item->ticked.load();
}

void SetTick(CommandItem* item, bool on)
{
    item->ticked.store(on);
}

// A switch of the operator's, marked for immediate sending, handed to the
// engine's switch record (which refuses it, with the reason in the log,
// should a running program own the spindle and coolant by then).
void SendImmediate(int type, void (*fill)(MotionCmd::Data&, int, int, double), int a, int b = 0, double d = 0.0,
                   bool operatorSwitch = true)
{
    MotionEngine* engine = gMotionEngine;
    if (engine == nullptr)
        return;
    auto* r = new MotionCmd::Data();
    r->type = type;
    r->lineIndex = -1;
    fill(*r, a, b, d);
    engine->AddImmediate(r, operatorSwitch ? SwitchRecord::Source::Operator : SwitchRecord::Source::Other);
}

// What turns now: the engine's switch record, the controller's report for
// what it does not know.
SwitchState SwitchesNow()
{
    const MotionEngine* engine = gMotionEngine;
    return engine != nullptr ? engine->SwitchesNow() : SwitchState();
}

void FillCoolant(MotionCmd::Data& r, int on, int, double)
{
    r.coolant.on = static_cast<uint8_t>(on);
    r.coolant.direct = 1;
}

void FillSpindle(MotionCmd::Data& r, int direction, int, double rpm)
{
    r.spindle.direction = direction;
    r.spindle.rpm = rpm;
    r.spindle.direct = 1;
}

void FillSpindleCmd(MotionCmd::Data& r, int code, int, double)
{
    r.spindleCmd.command = code;
    r.spindleCmd.direct = 1;
}

void FillOutput(MotionCmd::Data& r, int number, int value, double)
{
    r.output.number = number;
    r.output.value = value;
    r.output.direct = 1;
}

// Runs a G-code text as a small job; a refusal shows the interpreter's error.
void RunCode(const juce::String& text)
{
    MotionEngine* engine = gMotionEngine;
    if (engine != nullptr && !engine->Execute(text, &_MotionEngine_CB))
        ShowRefusedGCodeRun();
}

bool CanExecute()
{
    MotionEngine* engine = gMotionEngine;
    return engine != nullptr && engine->CanExecute();
}

// While a program runs its spindle and coolant are its own: they are
// switched only once it stands paused (and set back at its resume). A key
// pressed before the command states caught up with a start is refused here.
bool RefusedWhileJobRuns()
{
    const MotionEngine* engine = gMotionEngine;
    return engine != nullptr && engine->RefusesSwitches();
}

void Coolant(Command& command, int id, int type, bool flood)
{
    CommandItem* item = command.GetItem(id);
    if (Enabled(item) && !RefusedWhileJobRuns())
    {
        if (gSettings.displayCoolantCmd == 0)
        {
            if (ReadReported().ready)
            {
                const int on = Ticked(item) ? 0 : 1;
                SendImmediate(type, &FillCoolant, on);
                SetTick(item, on != 0);
            }
        }
        else if (CanExecute())
        {
            const bool ticked = Ticked(item);
            RunCode(flood ? (ticked ? "M18" : "M8") : (ticked ? "M17" : "M7"));
            SetTick(item, !ticked);
        }
    }
    command.Refresh();
}

// The speed the spindle button starts the spindle at: at a pause the speed
// the machine was last told (the program's); otherwise, and at a pause of a
// machine that was never told a speed, the S the interpreter has for its
// next start (the speed code given at a program's stop takes too).
double StartRpm()
{
    const MotionEngine* engine = gMotionEngine;
    if (engine != nullptr && engine->IsHeld())
    {
        const double told = engine->MachineSwitches().rpm;
        if (told > 0.0)
            return told;
    }
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    return std::fabs(gInterpreter.state.modal.spindleRpm);
}

struct SpindleItems
{
    CommandItem* spindle;
    CommandItem* cw;
    CommandItem* ccw;
    bool Usable() const { return Enabled(spindle) && Enabled(cw) && Enabled(ccw); }
};

SpindleItems GetSpindleItems(Command& command)
{
    return {command.GetItem(kSpindle), command.GetItem(kCW), command.GetItem(kCCW)};
}

void SelectDirection(const SpindleItems& items, int direction)
{
    SetTick(items.cw, direction > 0);
    SetTick(items.ccw, direction < 0);
}

// CW and CCW: the spindle turns the chosen way, whichever way it turns now;
// a stopped spindle only takes the choice for its next start.
void SpindleDirection(Command& command, int wanted)
{
    const SpindleItems items = GetSpindleItems(command);
    if (items.Usable() && !RefusedWhileJobRuns())
    {
        if (gSettings.displaySpindleCmd == 0)
        {
            const Reported reported = ReadReported();
            if (reported.ready)
            {
                const int now = SwitchesNow().spindle;
                if (now != 0 && now != wanted)
                    SendImmediate(MotionCmd::SpindleCmd, &FillSpindleCmd, 2);
                SelectDirection(items, wanted);
            }
        }
        else
        {
            const int now = SwitchesNow().spindle;
            SelectDirection(items, wanted);
            if (Ticked(items.spindle) && now != wanted)
                RunCode(wanted > 0 ? "M3" : "M4");
        }
    }
    command.Refresh();
}

void RunToolScript(Command& command, int baseId, int tool)
{
    CommandItem* base = command.GetItem(baseId);
    if (tool >= 1 && tool <= 256 && Enabled(base) && CanExecute())
    {
        {
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            gInterpreter.state.globalParams.SetNamedParam("_toolnumber_dlg", 0, 0, static_cast<double>(tool));
        }
        juce::String text = GetCommandScript(base);
        if (text.trim().isEmpty())
            text = GetBuiltInScript(base, true);
        if (!OpenCommandScriptForEdit(base))
            RunCode(text);
    }
    command.Refresh();
}
} // namespace

void On_Machine_Mist(Command& command)
{
    Coolant(command, kMist, MotionCmd::CoolantMist, false);
}

void On_Machine_Flood(Command& command)
{
    Coolant(command, kFlood, MotionCmd::CoolantFlood, true);
}

void On_Machine_Spindle(Command& command)
{
    const SpindleItems items = GetSpindleItems(command);
    if (items.Usable() && !RefusedWhileJobRuns())
    {
        if (gSettings.displaySpindleCmd == 0)
        {
            if (ReadReported().ready)
            {
                int direction = 0;
                if (Ticked(items.spindle))
                {
                    SetTick(items.spindle, false);
                }
                else
                {
                    const bool ccw = Ticked(items.ccw);
                    direction = ccw ? -1 : 1;
                    SetTick(items.cw, !ccw);
                    SetTick(items.spindle, true);
                }
                SendImmediate(MotionCmd::Spindle, &FillSpindle, direction, 0, StartRpm());
            }
        }
        else
        {
            const bool on = Ticked(items.spindle);
            RunCode(on ? "M5" : (Ticked(items.cw) ? "M3" : "M4"));
            SetTick(items.spindle, !on);
        }
    }
    command.Refresh();
}

void On_Machine_Spindle_CW(Command& command)
{
    SpindleDirection(command, 1);
}

void On_Machine_Spindle_CCW(Command& command)
{
    SpindleDirection(command, -1);
}

void On_Machine_Outputs_Output(Command& command, int index)
{
    if (index >= 0 && index <= 7)
    {
        CommandItem* group = command.GetItem(kOutputs);
        CommandItem* item = command.GetItem(kFirstOutput + index);
        const Reported reported = ReadReported();
        // An output that carries the spindle or the coolant is theirs: the
        // same rule as their switches.
        if (Enabled(group) && Enabled(item) && reported.ready &&
            !(MotionEngine::IsSwitchOutput(index + 1) && RefusedWhileJobRuns()))
        {
            const int value = ((reported.output >> index) & 1u) != 0 ? 0 : 1;
            SendImmediate(MotionCmd::Output, &FillOutput, index + 1, value, 0.0, MotionEngine::IsSwitchOutput(index + 1));
            SetTick(item, !Ticked(item));
        }
    }
    command.Refresh();
}

void On_Machine_Tools_ChangeTool(Command& command, int tool)
{
    RunToolScript(command, kChangeBase, tool);
}

void On_Machine_Tools_SelectTool(Command& command, int tool)
{
    RunToolScript(command, kSelectBase, tool);
}

void On_Machine_Tools_EditToolTable(Command&)
{
    // The tool-table editor refreshes the command states itself.
    MachineWindow::ShowToolTable();
}

bool DispatchMachineIOCommand(Command& command, int id)
{
    switch (id)
    {
        case kMist: On_Machine_Mist(command); return true;
        case kFlood: On_Machine_Flood(command); return true;
        case kSpindle: On_Machine_Spindle(command); return true;
        case kCW: On_Machine_Spindle_CW(command); return true;
        case kCCW: On_Machine_Spindle_CCW(command); return true;
        case kEditToolTable: On_Machine_Tools_EditToolTable(command); return true;
        default: break;
    }
    if (id >= kFirstOutput && id <= kFirstOutput + 7)
        On_Machine_Outputs_Output(command, id - kFirstOutput);
    else if (id >= 277 && id <= 532)
        On_Machine_Tools_ChangeTool(command, id - kChangeBase);
    else if (id >= 578 && id <= 833)
        On_Machine_Tools_SelectTool(command, id - kSelectBase);
    else
        return DispatchControllerCommand(command, id);
    return true;
}

// The dispatcher (Command::Execute) and the command states.

#include "app/Command.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <juce_events/juce_events.h>

#include "app/MachineCommandSeam.h"
#include "app/WindowSeam.h"
#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "motion/MotionEngine.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "preview/GCodeLoader.h"

namespace
{
// Reads machine-state fields under the machine state's lock: the driver's
// status decoding writes them on the engine thread under it (held at most
// one exchange). Without a machine state the default.
template <typename T, typename Read>
T ReadMachine(T otherwise, Read read)
{
    MachineState* m = gMachineState;
    if (m == nullptr)
        return otherwise;
    std::lock_guard<PiRecursiveMutex> guard(m->lock);
    return read(*m);
}
} // namespace

bool IsControllerPresent()
{
    return ReadMachine(false, [](const MachineState& m) { return m.isOpen != 0; });
}

bool IsControllerConnected()
{
    return ReadMachine(false, [](const MachineState& m) { return m.isOpen != 0 && m.firmwareOk != 0; });
}

bool IsMachineBusy()
{
    if (!IsControllerConnected())
        return false;
    const MotionEngine* engine = gMotionEngine;
    if (engine != nullptr && engine->GetEngineState() != MotionEngine::StateIdle)
        return true;
    return ReadMachine(false, [](const MachineState& m) { return m.bufferEmpty == 0; });
}

namespace
{
struct Range
{
    int first;
    int last;
};

bool InRanges(int id, std::initializer_list<Range> ranges)
{
    for (const Range& r : ranges)
        if (id >= r.first && id <= r.last)
            return true;
    return false;
}

// The ids whose handler takes no argument.
bool HasPlainHandler(int id)
{
    return InRanges(id, {{2, 5},       {106, 118},   {152, 152},   {155, 164},   {166, 177},   {179, 182},
                         {185, 186},   {188, 197},   {199, 201},   {203, 207},   {209, 224},   {227, 234},
                         {238, 240},   {243, 246},   {249, 254},   {256, 264},   {878, 878},   {880, 901},
                         {903, 922},   {924, 942},   {944, 958},   {960, 976},   {980, 1004},  {1006, 1009},
                         {1011, 1011}, {1013, 1018}, {1120, 1120}, {1122, 1124}, {1126, 1129}, {1134, 1135},
                         {1139, 1141}, {1197, 1198}, {1201, 1201}});
}

bool IsOutputBitOn(int pin)
{
    if (pin < 1 || pin > 32)
        return false;
    return ReadMachine(false, [pin](const MachineState& m) { return ((m.output >> (pin - 1)) & 1u) != 0; });
}
} // namespace

bool Command::Execute(int id, void* argument, int keyState)
{
    bool handled = true;
    if (id >= 6 && id <= 105)
        On_File_RecentFiles_Recent(id - 6);
    else if (id >= 120 && id <= 151)
        On_File_LanguageID(id - 120);
    else if (RunMachineIOCommand(*this, id))
        ;   // coolant, spindle, outputs and tools
    else if (RunMachineRunCommand(*this, id))
        ;   // run controls, run options and the advanced starts
    else if ((id >= 880 && id <= 1009) || (id >= 1020 && id <= 1120))
        handled = RunMachineScriptCommand(*this, id, argument) || DispatchFixed(id, argument, keyState);
    else
        handled = DispatchFixed(id, argument, keyState);

    if (HostCallback callback = hostCallback.load())
        callback(id);
    return handled;
}

bool Command::DispatchFixed(int id, void* argument, int keyState)
{
    if (id == 1196)
    {
        if (argument != nullptr)
            On_SetJogSpeed(*static_cast<const double*>(argument));
        return true;
    }
    if (id >= 1144 && id <= 1195)
    {
        if (keyState == 1 && (id == 1144 || id == 1145))
            On_JogAxis(id == 1144 ? 1u : 2u, std::max(gSettings.jogSpeed, 0.01));
        else
            On_JogAxis(0u, 0.0);
        return true;
    }
    if (id >= 155 && id <= 182)
        return RunViewCommand(id);
    if (!HasPlainHandler(id))
        return false;
    if (id >= 185 && id <= 224)
        return DispatchProgram(id);
    switch (id)
    {
        case 2: On_File_Close(); break;
        case 3: On_File_Open(); break;
        case 4: On_File_OpenLastFile(); break;
        case 5: On_File_RecentFiles(); break;
        case 115: On_File_Settings(); break;
        case 106: On_File_ImportGCode(); break;
        case 107: On_File_ImportDXF(); break;
        case 108: On_File_ImportPLTHPGL(); break;
        case 109: On_File_ImportGerber(); break;
        case 110: On_File_ImportNCDrill(); break;
        case 111: On_File_ImportCSV(); break;
        case 112: On_File_ExportGCode(); break;
        case 113: On_File_ExportDXF(); break;
        case 114: On_File_ExportCSV(); break;
        case 116: On_File_ImportSettings(); break;
        case 117: On_File_ExportSettings(); break;
        case 118: On_File_BackupProfile(); break;
        case 152: On_File_Exit(); break;
        case 1134: On_Help_UserManual(); break;
        case 1135: On_Help_GCodeManual(); break;
        case 1139: On_Help_CheckForUpdates(); break;
        case 1140: On_Help_ShowLog(); break;
        case 1141: On_Help_About(); break;
        case 1201: On_Debug_Test(); break;
        default: break;   // handled by the menus' own layers
    }
    return true;
}

void Command::On_JogAxis(uint32_t code, double speed)
{
    if (MotionEngine* engine = gMotionEngine)
        engine->Jog(code, speed);
}

void Command::On_SetJogSpeed(double speed)
{
    if (!(speed >= 0.01))
        speed = 0.01;   // also a speed that is not a number
    // A bound of (nearly) 0 is the planners' "no cap": it bounds nothing.
    if (gSettings.motionMaxSpeed > 1e-11 && speed > gSettings.motionMaxSpeed)
        speed = gSettings.motionMaxSpeed;
    if (speed > 1000000.0)
        speed = 1000000.0;   // the range of the setting jogSpeed, also without a cap
    gSettings.jogSpeed = speed;
}

Command::StateInputs Command::ReadStateInputs()
{
    StateInputs in;
    in.dialog = Window::IsDialogOpen() || Window::IsBusy();
    if (const GCode_Loader* loader = gGCodeLoader)
        in.loaded = loader->IsLoaded() && gProgram.GetLineCount() > 0;
    in.present = IsControllerPresent();
    in.connected = IsControllerConnected();
    in.busy = IsMachineBusy();
    MotionEngine* engine = gMotionEngine;
    in.ctrl = engine != nullptr ? engine->GetCtrl() : 0;
    if (engine != nullptr && in.connected && !in.dialog && in.ctrl <= 7 && in.busy)
        in.canExecute = engine->CanExecute();
    if (engine != nullptr)
        in.pause = engine->GetPause();
    in.jobSwitches = in.pause.OwnsSwitches();
    // What turns now: the engine's switch record, the controller's report
    // for what it does not know.
    in.switches = engine != nullptr ? engine->SwitchesNow() : MotionEngine::ReportedSwitches();
    return in;
}

namespace
{
// The state rule of each id.
enum class Rule : uint8_t
{
    None, Loaded, Free, Always, NotU, LoadedNotU, Transformation, Undo, Warp, AxisCopy, EmergencyStop, StartReady,
    Stop, Pause, Options, Coolant, Spindle, SpindleDirection, IoReady, Output, SelectedLine, CoordinateSystem,
    ScriptReady, MachineReady, Firmware, ControllerAdvanced, JogReady,
};

Rule ClassifyRule(int id)
{
    if (InRanges(id, {{2, 2}, {112, 114}, {185, 185}, {188, 196}, {203, 205}, {223, 223}}))
        return Rule::Loaded;
    if (InRanges(id, {{3, 111}, {115, 152}, {186, 186}, {197, 197}, {212, 216}, {218, 218}, {224, 224}, {878, 878}}))
        return Rule::Free;
    if (InRanges(id, {{155, 182}, {187, 187}, {198, 198}, {202, 202}, {208, 208}, {231, 231}, {235, 236},
                      {241, 241}, {247, 247}, {253, 253}, {274, 275}, {879, 879}, {883, 883}, {902, 902},
                      {906, 906}, {923, 923}, {927, 927}, {943, 943}, {947, 947}, {959, 959}, {963, 963},
                      {977, 979}, {992, 992}, {1005, 1005}, {1010, 1010}, {1012, 1012}, {1121, 1121},
                      {1125, 1125}, {1134, 1135}, {1201, 1201}}))
        return Rule::Always;
    if (InRanges(id, {{199, 201}, {237, 240}, {242, 246}, {248, 252}, {1011, 1011}, {1122, 1123}, {1139, 1141}}))
        return Rule::NotU;
    if (InRanges(id, {{206, 207}, {209, 210}}))
        return Rule::LoadedNotU;
    if (InRanges(id, {{276, 276}, {577, 577}, {880, 882}, {884, 896}, {899, 901}, {903, 905}, {907, 922},
                      {924, 926}, {928, 939}, {942, 942}, {944, 946}, {948, 958}, {960, 962}, {964, 976},
                      {989, 991}, {993, 1003}, {1013, 1120}}))
        return Rule::ScriptReady;
    if (InRanges(id, {{277, 532}, {578, 833}, {1004, 1004}, {1006, 1009}}))
        return Rule::MachineReady;
    if (InRanges(id, {{897, 898}, {940, 941}}))
        return Rule::SelectedLine;
    if (id >= 980 && id <= 988)
        return Rule::CoordinateSystem;
    if (id >= 1144 && id <= 1198)
        return Rule::JogReady;
    if (id >= 266 && id <= 273)
        return Rule::Output;
    if (id >= 220 && id <= 222)
        return Rule::AxisCopy;
    if (id >= 232 && id <= 234)
        return Rule::Options;
    if (id == 228 || id == 254 || (id >= 256 && id <= 259))
        return Rule::StartReady;
    if (id >= 1126 && id <= 1129)
        return Rule::ControllerAdvanced;
    switch (id)
    {
        case 211: return Rule::Transformation;
        case 217: return Rule::Undo;
        case 219: return Rule::Warp;
        case 227: return Rule::EmergencyStop;
        case 229: return Rule::Stop;
        case 230: return Rule::Pause;
        case 260:
        case 261: return Rule::Coolant;
        case 262: return Rule::Spindle;
        case 263:
        case 264: return Rule::SpindleDirection;
        case 265: return Rule::IoReady;
        case 1124: return Rule::Firmware;
        default: return Rule::None;
    }
}

Rule RuleOf(int id)
{
    static const std::array<Rule, Command::kCount> rules = [] {
        std::array<Rule, Command::kCount> r{};
        for (int i = 0; i < Command::kCount; ++i)
            r[static_cast<size_t>(i)] = ClassifyRule(i);
        return r;
    }();
    return id >= 0 && id < Command::kCount ? rules[static_cast<size_t>(id)] : Rule::None;
}
} // namespace

namespace
{
// Where the Pause is taken: a program running (or about to go on), coming to
// rest at 2 (a second press resumes), held, resuming (a press keeps it
// paused); a jog at 0 and 2.
bool PauseEnabled(const Command::StateInputs& in)
{
    using Stage = PauseState::Stage;
    switch (in.pause.stage)
    {
        case Stage::None: return in.ctrl == 0 || in.ctrl == 2;
        case Stage::Running: return in.ctrl == 0 || in.ctrl == 3;
        case Stage::Pausing: return in.ctrl != 1;
        // Not while code or a jog goes in at the program's stop.
        case Stage::Held: return in.pause.code != PauseState::Code::Claimed;
        case Stage::Resuming: return true;
        case Stage::Stopping: return false;
    }
    return false;
}

// A press holds the machine: it pauses a running program (or one about to
// go on), takes a resume on its way back, or pauses a jog; it resumes
// nothing.
bool PauseHolds(const Command::StateInputs& in)
{
    using Stage = PauseState::Stage;
    switch (in.pause.stage)
    {
        case Stage::None: return in.ctrl == 0;
        case Stage::Running: return true;
        case Stage::Resuming: return true;
        case Stage::Pausing:
        case Stage::Held:
        case Stage::Stopping: return false;
    }
    return false;
}

// Paused, but not while a resume is on its way (pressed then, the job
// stays paused).
bool PauseTicked(const Command::StateInputs& in)
{
    using Stage = PauseState::Stage;
    if (in.pause.stage == Stage::None)
        return in.ctrl == 1 || in.ctrl == 2;
    return in.pause.stage == Stage::Pausing || in.pause.stage == Stage::Held;
}
} // namespace

bool Command::UpdateItemState(int id, const StateInputs& in)
{
    CommandItem* item = GetItem(id);
    const Rule rule = RuleOf(id);
    if (item == nullptr || rule == Rule::None)
        return false;
    const bool U = in.dialog, L = in.loaded, P = in.present, K = in.connected, B = in.busy;
    const int G = in.ctrl;
    const bool free = !U && !B;
    const bool ioReady = K && !U && G <= 7;
    const bool scriptReady = ioReady && (!B || in.canExecute);
    const SettingsStruct& s = gSettings;
    const Interpreter::InterpCls& interp = gInterpreter;

    bool enabled = false;
    switch (rule)
    {
        case Rule::Loaded: enabled = free && L; break;
        case Rule::Free:
        case Rule::Transformation:
        case Rule::Warp:
        case Rule::AxisCopy: enabled = free; break;
        case Rule::Always: enabled = true; break;
        case Rule::NotU:
        case Rule::Options: enabled = !U; break;
        case Rule::LoadedNotU: enabled = L && !U; break;
        case Rule::Undo: enabled = free && interp.transform.GetCount() > 0; break;
        case Rule::EmergencyStop: enabled = P; break;
        case Rule::StartReady: enabled = K && !U && L && !B && G == 0; break;
        // The Stop and the Pause stay within reach whatever is open, as the
        // emergency stop does: a box or dialog never keeps a hand from the
        // feed hold. What a Pause does is the pause state's answer (the
        // engine's); behind the form's dialog it is offered only where it
        // holds (a moving job, or a resume on its way). Whatever the state
        // shows, the press itself follows the one rule (StopRule.h): from
        // behind any window it holds and resumes no job.
        case Rule::Stop: enabled = K && B && G <= 5; break;
        case Rule::Pause: enabled = K && B && PauseEnabled(in) && (!U || PauseHolds(in)); break;
        // A running program's spindle and coolant are its own until it is
        // paused: a switch would stop the spindle under a moving cut.
        case Rule::Coolant: enabled = ioReady && !in.jobSwitches && !(s.displayCoolantCmd == 1 && B); break;
        case Rule::Spindle:
        case Rule::SpindleDirection:
            enabled = ioReady && !in.jobSwitches && !(s.displaySpindleCmd == 1 && B);
            break;
        case Rule::IoReady: enabled = ioReady; break;
        case Rule::Output:
        {
            // An output that carries the spindle or the coolant follows
            // their switches.
            enabled = ioReady && !(MotionEngine::IsSwitchOutput(id - 265) && in.jobSwitches);
            break;
        }
        case Rule::SelectedLine:
            enabled = scriptReady && Window::IsSelectedLineSimulated();
            break;
        case Rule::CoordinateSystem:
        case Rule::ScriptReady: enabled = scriptReady; break;
        case Rule::MachineReady: enabled = K && !U && !B && G == 0; break;
        case Rule::Firmware: enabled = free && G == 0; break;
        case Rule::ControllerAdvanced:
            enabled = P && !U && !B && G == 0
                      && ReadMachine(false, [](const MachineState& m) { return m.controllerType == 258; });
            break;
        case Rule::JogReady: enabled = P && !U && !B && G == 0; break;
        case Rule::None: break;
    }
    item->enabled.store(enabled);

    auto tick = [item](bool ticked) { item->ticked.store(ticked); };
    switch (rule)
    {
        case Rule::Transformation: tick(interp.state.modal.transEnabled == 1 && interp.transform.IsTransformed()); break;
        case Rule::Warp: tick(interp.state.modal.warpEnabled == 1 && interp.transform.HasWarp()); break;
        case Rule::AxisCopy: tick(interp.transform.GetAxisCopyMode() == id - 219); break;
        case Rule::EmergencyStop: tick(G == 8 || G == 9); break;
        case Rule::Pause: tick(PauseTicked(in)); break;
        case Rule::Options:
            tick(id == 232 ? s.singleStepEnabled != 0 : id == 233 ? s.pauseOptionalEnabled != 0 : s.ignoreLimits > 0);
            break;
        // The spindle and the coolant: what turns now (the switch record).
        case Rule::Coolant: tick((id == 260 ? in.switches.mist : in.switches.flood) != 0); break;
        case Rule::Spindle: tick(in.switches.spindle != 0); break;
        case Rule::SpindleDirection:
        {
            // While the spindle is off the flags keep the last direction.
            const int spindle = in.switches.spindle;
            if (spindle != 0)
                tick(id == 263 ? spindle > 0 : spindle < 0);
            break;
        }
        case Rule::Output: tick(IsOutputBitOn(id - 265)); break;
        case Rule::CoordinateSystem: tick(interp.state.modal.coordSystem == id - 979); break;
        default: break;
    }
    return true;
}

void Command::UpdateStates(int first, int last)
{
    if (first == 0)
        first = 1;
    if (last == 0)
        last = kCount - 1;
    first = std::max(first, 0);
    last = std::min(last, kCount - 1);
    const StateInputs in = ReadStateInputs();
    // The rules read the interpreter's modal state, which a running job
    // changes on the engine thread under this lock (taken after the
    // engine's own locks, which ReadStateInputs has let go of).
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    for (int id = first; id <= last; ++id)
        UpdateItemState(id, in);
}

void Command::Refresh()
{
    ++refreshCount;
    inchDisplay.store(gSettings.units == 1, std::memory_order_relaxed);
    UpdateStates(0, 0);
    UpdateToolbarButtons();
}

void Command::UpdateToolbarButtons()
{
    // The buttons are components, changed on the message thread only.
    if (juce::MessageManager::existsAndIsCurrentThread())
        Window::UpdateToolbarButtons();
}

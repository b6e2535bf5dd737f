// The script-running machine commands and the user-defined commands.

#include "machinecmds/ScriptCommands.h"
#include "core/Report.h"

#include <mutex>
#include <string>

#include "interp/Interp.h"
#include "machinecmds/MachineCommands.h"
#include "machinecmds/MachineWindowSeam.h"
#include "machinecmds/PositionDialogs.h"
#include "settings/Translations.h"

namespace
{
// The position of a letter is its axis number, 0 for X to 8 for W. The letters become part of
// interpreter parameter names, so their case and order matter; the closing zero ends the loops
// over them.
const char kAxisLetters[] = "xyzabcuvw";

// A script of nothing but spaces and line breaks counts as empty, the same as a missing text.
bool IsBlank(const juce::String& text)
{
    return text.trim().isEmpty();
}

// Writes to the log only; no alert is shown, unlike a text the engine refuses.
void LogNothingToRun(const juce::String& what)
{
    Report::Log(("Nothing to run: the script of \"" + what + "\" is empty").toStdString());
}

// Hands a non-empty text to the engine; an empty one is logged instead (the
// engine would take an empty text as the whole loaded program).
void ExecuteText(MotionEngine& engine, const juce::String& text, MotionEngine::CompletionCallback callback,
                 const juce::String& what)
{
    // The three outcomes exclude each other: a blank text is logged, a refused one raises the
    // alert, and an accepted one reports its end through the callback.
    if (IsBlank(text))
        LogNothingToRun(what);
    else if (!engine.Execute(text, callback))
        ShowRefusedGCodeRun();
}
} // namespace

// The engine refused the text: the interpreter's last error, if any.
void ShowRefusedGCodeRun()
{
    juce::String message;
    {
        // The error text is copied under the interpreter's lock, and the lock is released before
        // anything is translated or shown.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        message = gInterpreter.GetErrorText();
    }
    if (message.isEmpty())
        message = "Unknown error!";
    MotionEngine::ShowAlertWindowAsync(MotionEngine::AlertIcon::Warning, Translate("Error in G-Code").toStdString(),
                                       message.toStdString());
}

// Picks what runs when the script ends. Ids 880 to 901 and 920 to 922 get the plain callback, the
// rest the reloading one: 901 and 921 are plain, 903 and 924 reload. A new id placed outside the
// two ranges gets the reloading callback by default.
MotionEngine::CompletionCallback ScriptCompletionCallback(int id)
{
    if ((id >= 880 && id <= 901) || (id >= 920 && id <= 922))
        return &_MotionEngine_CB;
    return &_MotionEngine_CB_Reload;
}

// The common path of the script commands: find the item, check that it and the engine are ready,
// choose the text, then either open the script file or run the text. The macro handlers, ToValue
// and AxisToZero all end up here, so a condition added here applies to them too.
void RunCommandScript(Command& command, int id, MotionEngine::CompletionCallback callback)
{
    CommandItem* item = command.GetItem(id);
    MotionEngine* engine = gMotionEngine;
    // All four conditions must hold: a known and enabled item, an existing engine and an engine
    // that can execute. If one fails the call does nothing but refresh; there is no message. The
    // null tests must stay ahead of the calls through the same pointers.
    if (item != nullptr && item->enabled.load() && engine != nullptr && engine->CanExecute())
    {
        // The command's own script comes first; the built-in one replaces it only if it is blank.
        // If both are blank, ExecuteText logs the item's path and nothing runs.
        juce::String text = GetCommandScript(item);
        if (IsBlank(text))
            text = GetBuiltInScript(item, true);
        // Opening the script for editing takes the place of the run, so a true result here must
        // not be followed by ExecuteText.
        if (!OpenCommandScriptForEdit(item))
            ExecuteText(*engine, text, callback, item->path);
    }
    // Outside the condition on purpose of order: the command states are brought up to date whether
    // or not a script was started.
    command.Refresh();
}

// Each use defines one public handler bound to a fixed id; the id chooses both the script and the
// completion callback. The name must be declared in the header, and the same pair must appear in
// kScriptHandlers for the handler to be found by id.
#define SCRIPT_HANDLER(name, id)                                                                                       \
    void name(Command& command)                                                                                        \
    {                                                                                                                  \
        RunCommandScript(command, id, ScriptCompletionCallback(id));                                                  \
    }
// The gaps in the numbers are deliberate to the dispatcher: 882 and 883, for example, are the "To
// Value" and "Axis To Zero" ids of the move group, which need an argument and so cannot use this
// one-parameter form.
SCRIPT_HANDLER(On_Machine_Move_ToZero, 880)
SCRIPT_HANDLER(On_Machine_Move_To_Confirmed, 881)
SCRIPT_HANDLER(On_Machine_Move_AxisToZero_X, 884)
SCRIPT_HANDLER(On_Machine_Move_AxisToZero_Y, 885)
SCRIPT_HANDLER(On_Machine_Move_AxisToZero_Z, 886)
SCRIPT_HANDLER(On_Machine_Move_AxisToZero_A, 887)
SCRIPT_HANDLER(On_Machine_Move_AxisToZero_B, 888)
SCRIPT_HANDLER(On_Machine_Move_AxisToZero_C, 889)
SCRIPT_HANDLER(On_Machine_Move_AxisToZero_U, 890)
SCRIPT_HANDLER(On_Machine_Move_AxisToZero_V, 891)
SCRIPT_HANDLER(On_Machine_Move_AxisToZero_W, 892)
SCRIPT_HANDLER(On_Machine_Move_AxisToZero_XY, 893)
SCRIPT_HANDLER(On_Machine_Move_AxisToZero_UV, 894)
SCRIPT_HANDLER(On_Machine_Move_ToG28, 895)
SCRIPT_HANDLER(On_Machine_Move_ToG30, 896)
SCRIPT_HANDLER(On_Machine_Move_ToSelectedLine, 897)
SCRIPT_HANDLER(On_Machine_Move_ToSelectedLineXY, 898)
SCRIPT_HANDLER(On_Machine_Move_PositionToCamera, 899)
SCRIPT_HANDLER(On_Machine_Move_CameraToPosition, 900)
SCRIPT_HANDLER(On_Machine_Move_CameraToSelectedLineXY, 901)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_ToZero, 903)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_To_Confirmed, 904)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AxisToZero_X, 907)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AxisToZero_Y, 908)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AxisToZero_Z, 909)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AxisToZero_A, 910)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AxisToZero_B, 911)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AxisToZero_C, 912)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AxisToZero_U, 913)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AxisToZero_V, 914)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AxisToZero_W, 915)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AxisToZero_XY, 916)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AxisToZero_UV, 917)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_ToG28, 918)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_ToG30, 919)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AsG28, 920)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_AsG30, 921)
SCRIPT_HANDLER(On_Machine_AbsolutePosition_ResetTHC, 922)
SCRIPT_HANDLER(On_Machine_WorkPosition_ToZero, 924)
SCRIPT_HANDLER(On_Machine_WorkPosition_To_Confirmed, 925)
SCRIPT_HANDLER(On_Machine_WorkPosition_AxisToZero_X, 928)
SCRIPT_HANDLER(On_Machine_WorkPosition_AxisToZero_Y, 929)
SCRIPT_HANDLER(On_Machine_WorkPosition_AxisToZero_Z, 930)
SCRIPT_HANDLER(On_Machine_WorkPosition_AxisToZero_A, 931)
SCRIPT_HANDLER(On_Machine_WorkPosition_AxisToZero_B, 932)
SCRIPT_HANDLER(On_Machine_WorkPosition_AxisToZero_C, 933)
SCRIPT_HANDLER(On_Machine_WorkPosition_AxisToZero_U, 934)
SCRIPT_HANDLER(On_Machine_WorkPosition_AxisToZero_V, 935)
SCRIPT_HANDLER(On_Machine_WorkPosition_AxisToZero_W, 936)
SCRIPT_HANDLER(On_Machine_WorkPosition_AxisToZero_XY, 937)
SCRIPT_HANDLER(On_Machine_WorkPosition_AxisToZero_UV, 938)
SCRIPT_HANDLER(On_Machine_WorkPosition_Measure, 939)
SCRIPT_HANDLER(On_Machine_WorkPosition_SelectedLine, 940)
SCRIPT_HANDLER(On_Machine_WorkPosition_SelectedLineXY, 941)
SCRIPT_HANDLER(On_Machine_WorkPosition_CameraXY, 942)
SCRIPT_HANDLER(On_Machine_WorkOffset_ToZero, 944)
SCRIPT_HANDLER(On_Machine_WorkOffset_To_Confirmed, 945)
SCRIPT_HANDLER(On_Machine_WorkOffset_AxisToZero_X, 948)
SCRIPT_HANDLER(On_Machine_WorkOffset_AxisToZero_Y, 949)
SCRIPT_HANDLER(On_Machine_WorkOffset_AxisToZero_Z, 950)
SCRIPT_HANDLER(On_Machine_WorkOffset_AxisToZero_A, 951)
SCRIPT_HANDLER(On_Machine_WorkOffset_AxisToZero_B, 952)
SCRIPT_HANDLER(On_Machine_WorkOffset_AxisToZero_C, 953)
SCRIPT_HANDLER(On_Machine_WorkOffset_AxisToZero_U, 954)
SCRIPT_HANDLER(On_Machine_WorkOffset_AxisToZero_V, 955)
SCRIPT_HANDLER(On_Machine_WorkOffset_AxisToZero_W, 956)
SCRIPT_HANDLER(On_Machine_WorkOffset_AxisToZero_XY, 957)
SCRIPT_HANDLER(On_Machine_WorkOffset_AxisToZero_UV, 958)
SCRIPT_HANDLER(On_Machine_ToolOffset_ToZero, 960)
SCRIPT_HANDLER(On_Machine_ToolOffset_To_Confirmed, 961)
SCRIPT_HANDLER(On_Machine_ToolOffset_AxisToZero_X, 964)
SCRIPT_HANDLER(On_Machine_ToolOffset_AxisToZero_Y, 965)
SCRIPT_HANDLER(On_Machine_ToolOffset_AxisToZero_Z, 966)
SCRIPT_HANDLER(On_Machine_ToolOffset_AxisToZero_A, 967)
SCRIPT_HANDLER(On_Machine_ToolOffset_AxisToZero_B, 968)
SCRIPT_HANDLER(On_Machine_ToolOffset_AxisToZero_C, 969)
SCRIPT_HANDLER(On_Machine_ToolOffset_AxisToZero_U, 970)
SCRIPT_HANDLER(On_Machine_ToolOffset_AxisToZero_V, 971)
SCRIPT_HANDLER(On_Machine_ToolOffset_AxisToZero_W, 972)
SCRIPT_HANDLER(On_Machine_ToolOffset_AxisToZero_XY, 973)
SCRIPT_HANDLER(On_Machine_ToolOffset_AxisToZero_UV, 974)
SCRIPT_HANDLER(On_Machine_ToolOffset_FromToolTable, 975)
SCRIPT_HANDLER(On_Machine_ToolOffset_Measure, 976)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_Select_1, 980)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_Select_2, 981)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_Select_3, 982)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_Select_4, 983)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_Select_5, 984)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_Select_6, 985)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_Select_7, 986)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_Select_8, 987)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_Select_9, 988)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_ToZero, 989)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_To_Confirmed, 990)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_AxisToZero_X, 993)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_AxisToZero_Y, 994)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_AxisToZero_Z, 995)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_AxisToZero_A, 996)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_AxisToZero_B, 997)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_AxisToZero_C, 998)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_AxisToZero_U, 999)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_AxisToZero_V, 1000)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_AxisToZero_W, 1001)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_AxisToZero_XY, 1002)
SCRIPT_HANDLER(On_Machine_CoordinateSystem_AxisToZero_UV, 1003)
SCRIPT_HANDLER(On_Machine_Home, 1004)
SCRIPT_HANDLER(On_Machine_Measure_MeasureCoordinateSystem, 1006)
SCRIPT_HANDLER(On_Machine_Measure_MeasureWorkOffset, 1007)
SCRIPT_HANDLER(On_Machine_Measure_MeasureCircleCenter, 1008)
SCRIPT_HANDLER(On_Machine_Measure_MeasureSurface, 1009)
#undef SCRIPT_HANDLER

void SetCoordDlgParameters(const CommandAxisArg* arg)
{
    // Without an argument the parameters keep what an earlier call left in them.
    if (arg == nullptr)
        return;
    // Held until the function returns, so code that reads the parameters under the same lock sees
    // either the old set or the complete new one, never a half-cleared mix.
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    Interpreter::ParamListCls& params = gInterpreter.state.globalParams;
    // All nine axes are cleared before one is set. Otherwise an axis chosen by an earlier call
    // would keep its value and its enable flag next to the new one.
    for (const char* l = kAxisLetters; *l != '\0'; ++l)
        params.SetNamedParam((std::string("_coord_") + *l + "_dlg").c_str(), 0, 0, 0.0);
    for (const char* l = kAxisLetters; *l != '\0'; ++l)
        params.SetNamedParam((std::string("_coord_") + *l + "_en_dlg").c_str(), 0, 0, 0.0);
    // Also guards the index into kAxisLetters. An axis outside 0 to 8 leaves all values and enable
    // flags at 0.
    if (arg->axis >= 0 && arg->axis <= 8)
    {
        // For axis 3 and value 90 the letter is "a", so _coord_a_dlg becomes 90 and
        // _coord_a_en_dlg becomes 1. The flag is what tells a wanted 0 from an axis that was not
        // chosen.
        const char l = kAxisLetters[arg->axis];
        params.SetNamedParam((std::string("_coord_") + l + "_dlg").c_str(), 0, 0, arg->value);
        params.SetNamedParam((std::string("_coord_") + l + "_en_dlg").c_str(), 0, 0, 1.0);
    }
}

namespace
{
// One menu group of the position, offset and coordinate-system commands.
struct Group
{
    int toId;          // "To ..." (its script runs for the dialog and "To Value")
    int toValueId;     // "To Value ..."
    int axisMenuId;    // "Axis To Zero", the submenu
    // Nine consecutive ids are assumed from here, in the order of kAxisLetters, because AxisToZero
    // adds the axis number to this one.
    int firstAxisId;   // "Axis To Zero/X"; Y to W follow
};
// The values must agree with the ids given to the macro handlers: 884 here is also the id of
// On_Machine_Move_AxisToZero_X, and 881 that of the confirmed move.
const Group kMove{881, 882, 883, 884};
const Group kAbsolutePosition{904, 905, 906, 907};
const Group kWorkPosition{925, 926, 927, 928};
const Group kWorkOffset{945, 946, 947, 948};
const Group kToolOffset{961, 962, 963, 964};
const Group kCoordinateSystem{990, 991, 992, 993};
// The position in this array plus one is the dialog number, so the work offset, fourth here, is
// dialog 4. Reordering the entries would open the wrong dialog unless kToIds in
// PositionDialogs.cpp and the confirmed table in OnPositionDlgDone change with them.
const Group* const kGroups[] = {&kMove,       &kAbsolutePosition, &kWorkPosition,
                                &kWorkOffset, &kToolOffset,       &kCoordinateSystem};

// Does without the dialog: the value is written straight into the parameters, then the script of
// the group's "To ..." id runs, the same one that follows a confirmed dialog.
void ToValue(Command& command, const CommandAxisArg* arg, const Group& group)
{
    if (arg == nullptr)
        return;
    // Must come before the run, since the parameters have to be in place when the script's text is
    // handed to the engine.
    SetCoordDlgParameters(arg);
    RunCommandScript(command, group.toId, ScriptCompletionCallback(group.toId));
}

void AxisToZero(Command& command, int axis, const Group& group)
{
    // The ids after W belong to other commands: axis 9 of the move group would give 884 + 9 = 893,
    // the XY command. An axis out of range returns without a refresh.
    if (axis < 0 || axis > 8)
        return;
    // Axis 2 of the work offset gives 948 + 2 = 950, the Z command. The callback is chosen from
    // this final id, not from the group's first one.
    const int id = group.firstAxisId + axis;
    RunCommandScript(command, id, ScriptCompletionCallback(id));
}
} // namespace

// Public entry points that tie the shared routine to one group. The dispatcher calls ToValue
// itself and does not pass through them, so a change in behaviour belongs in ToValue.
void On_Machine_Move_ToValue(Command& c, const CommandAxisArg* a) { ToValue(c, a, kMove); }
void On_Machine_AbsolutePosition_ToValue(Command& c, const CommandAxisArg* a) { ToValue(c, a, kAbsolutePosition); }
void On_Machine_WorkPosition_ToValue(Command& c, const CommandAxisArg* a) { ToValue(c, a, kWorkPosition); }
void On_Machine_WorkOffset_ToValue(Command& c, const CommandAxisArg* a) { ToValue(c, a, kWorkOffset); }
void On_Machine_ToolOffset_ToValue(Command& c, const CommandAxisArg* a) { ToValue(c, a, kToolOffset); }
void On_Machine_CoordinateSystem_ToValue(Command& c, const CommandAxisArg* a) { ToValue(c, a, kCoordinateSystem); }

// The same pattern for AxisToZero, with axis counted from 0 for X to 8 for W; the dispatcher
// bypasses these as well.
void On_Machine_Move_AxisToZero(Command& c, int axis) { AxisToZero(c, axis, kMove); }
void On_Machine_AbsolutePosition_AxisToZero(Command& c, int axis) { AxisToZero(c, axis, kAbsolutePosition); }
void On_Machine_WorkPosition_AxisToZero(Command& c, int axis) { AxisToZero(c, axis, kWorkPosition); }
void On_Machine_WorkOffset_AxisToZero(Command& c, int axis) { AxisToZero(c, axis, kWorkOffset); }
void On_Machine_ToolOffset_AxisToZero(Command& c, int axis) { AxisToZero(c, axis, kToolOffset); }
void On_Machine_CoordinateSystem_AxisToZero(Command& c, int axis) { AxisToZero(c, axis, kCoordinateSystem); }

// The closing half of OpenPositionDialog, called by the dialog's completion with the number from
// the request.
void OnPositionDlgDone(int result, int dialog)
{
    // Comes before the test of gCommand, so the overlay is released even when there is no command
    // object left to serve.
    MachineWindow::SetBusy(false);
    Command* command = gCommand;
    if (command == nullptr)
        return;
    // Starts at dialog 1, hence the index dialog - 1 below: dialog 3 takes entry 2, the work
    // position.
    static void (*const confirmed[6])(Command&) = {
        &On_Machine_Move_To_Confirmed,         &On_Machine_AbsolutePosition_To_Confirmed,
        &On_Machine_WorkPosition_To_Confirmed, &On_Machine_WorkOffset_To_Confirmed,
        &On_Machine_ToolOffset_To_Confirmed,   &On_Machine_CoordinateSystem_To_Confirmed,
    };
    // Result 2 alone runs the script; any other result just closes the dialog. The range test also
    // keeps the table index within its six entries.
    if (result == 2 && dialog >= 1 && dialog <= 6)
        confirmed[dialog - 1](*command);
    // A confirmed handler has already refreshed by now; this call serves the paths on which none
    // ran.
    command->Refresh();
}

// Runs a user script on the engine or loads it as the program, depending on its mode and the held
// modifier keys. The index is the script's number, which need not be its place in the list.
void On_Machine_UserDefined(Command& command, int index)
{
    // A negative index would form an id below the user range, so it returns before any lookup and
    // without a refresh.
    if (index < 0)
        return;
    const CommandItem* item = command.GetItem(Command::kFirstUserId + index);
    // User commands wait for the main form: neither an open dialog nor the busy overlay may be
    // present. Without a window both answers are false and the form counts as free.
    const bool formFree = !MachineWindow::IsDialogOpen() && !MachineWindow::IsBusy();
    const UserScriptEntry* entry = nullptr;
    // Compares the stored number, not the loop position: with scripts numbered 2 and 5, index 5
    // finds the second entry. The test for null ends the search at the first match, which wins if
    // a number occurs twice.
    for (int i = 0; i < command.GetUserScriptCount() && entry == nullptr; ++i)
        if (command.GetUserScript(i)->number == index)
            entry = command.GetUserScript(i);
    if (item != nullptr && item->enabled.load() && formFree && entry != nullptr)
    {
        const juce::File file = Command::GetUserScriptFile(index);
        // As with the built-in commands, opening the file for editing replaces the run, and the
        // file is then not read here.
        if (!OpenUserScriptForEdit(file))
        {
            const juce::String text = ReadScriptFile(file);
            const int keys = GetHeldModifierKeys();
            MotionEngine* engine = gMotionEngine;
            // Bit value 2 among the held modifier keys selects loading for an entry whose mode is
            // not 1. This branch needs no engine; the other one requires an engine that can
            // execute.
            if (entry->mode == 1 || (keys & 2) != 0)
            {
                // No program change while the machine runs.
                if (!IsMachineBusy())
                {
                    // Tested before loading, so a blank file leaves the loaded program in place
                    // and only adds a log line.
                    if (IsBlank(text))
                        LogNothingToRun(entry->name);
                    else
                        command.LoadProgramText(text);
                }
            }
            else if (engine != nullptr && engine->CanExecute())
                ExecuteText(*engine, text, &_MotionEngine_CB, entry->name);
        }
    }
    // Reached from every path except the negative index, including a disabled item or an unknown
    // number.
    command.Refresh();
}

namespace
{
using PlainHandler = void (*)(Command&);
// Pairs an id with a handler that takes no argument beyond the command object.
struct ScriptHandler
{
    int id;
    PlainHandler handler;
};
// Mirrors the SCRIPT_HANDLER list above, and the two must be kept in step. The six "To ..." ids,
// such as 881, are caught earlier in the dispatcher, where they open the dialog; their confirmed
// handlers are called by OnPositionDlgDone.
const ScriptHandler kScriptHandlers[] = {
    {880, &On_Machine_Move_ToZero},
    {881, &On_Machine_Move_To_Confirmed},
    {884, &On_Machine_Move_AxisToZero_X},
    {885, &On_Machine_Move_AxisToZero_Y},
    {886, &On_Machine_Move_AxisToZero_Z},
    {887, &On_Machine_Move_AxisToZero_A},
    {888, &On_Machine_Move_AxisToZero_B},
    {889, &On_Machine_Move_AxisToZero_C},
    {890, &On_Machine_Move_AxisToZero_U},
    {891, &On_Machine_Move_AxisToZero_V},
    {892, &On_Machine_Move_AxisToZero_W},
    {893, &On_Machine_Move_AxisToZero_XY},
    {894, &On_Machine_Move_AxisToZero_UV},
    {895, &On_Machine_Move_ToG28},
    {896, &On_Machine_Move_ToG30},
    {897, &On_Machine_Move_ToSelectedLine},
    {898, &On_Machine_Move_ToSelectedLineXY},
    {899, &On_Machine_Move_PositionToCamera},
    {900, &On_Machine_Move_CameraToPosition},
    {901, &On_Machine_Move_CameraToSelectedLineXY},
    {903, &On_Machine_AbsolutePosition_ToZero},
    {904, &On_Machine_AbsolutePosition_To_Confirmed},
    {907, &On_Machine_AbsolutePosition_AxisToZero_X},
    {908, &On_Machine_AbsolutePosition_AxisToZero_Y},
    {909, &On_Machine_AbsolutePosition_AxisToZero_Z},
    {910, &On_Machine_AbsolutePosition_AxisToZero_A},
    {911, &On_Machine_AbsolutePosition_AxisToZero_B},
    {912, &On_Machine_AbsolutePosition_AxisToZero_C},
    {913, &On_Machine_AbsolutePosition_AxisToZero_U},
    {914, &On_Machine_AbsolutePosition_AxisToZero_V},
    {915, &On_Machine_AbsolutePosition_AxisToZero_W},
    {916, &On_Machine_AbsolutePosition_AxisToZero_XY},
    {917, &On_Machine_AbsolutePosition_AxisToZero_UV},
    {918, &On_Machine_AbsolutePosition_ToG28},
    {919, &On_Machine_AbsolutePosition_ToG30},
    {920, &On_Machine_AbsolutePosition_AsG28},
    {921, &On_Machine_AbsolutePosition_AsG30},
    {922, &On_Machine_AbsolutePosition_ResetTHC},
    {924, &On_Machine_WorkPosition_ToZero},
    {925, &On_Machine_WorkPosition_To_Confirmed},
    {928, &On_Machine_WorkPosition_AxisToZero_X},
    {929, &On_Machine_WorkPosition_AxisToZero_Y},
    {930, &On_Machine_WorkPosition_AxisToZero_Z},
    {931, &On_Machine_WorkPosition_AxisToZero_A},
    {932, &On_Machine_WorkPosition_AxisToZero_B},
    {933, &On_Machine_WorkPosition_AxisToZero_C},
    {934, &On_Machine_WorkPosition_AxisToZero_U},
    {935, &On_Machine_WorkPosition_AxisToZero_V},
    {936, &On_Machine_WorkPosition_AxisToZero_W},
    {937, &On_Machine_WorkPosition_AxisToZero_XY},
    {938, &On_Machine_WorkPosition_AxisToZero_UV},
    {939, &On_Machine_WorkPosition_Measure},
    {940, &On_Machine_WorkPosition_SelectedLine},
    {941, &On_Machine_WorkPosition_SelectedLineXY},
    {942, &On_Machine_WorkPosition_CameraXY},
    {944, &On_Machine_WorkOffset_ToZero},
    {945, &On_Machine_WorkOffset_To_Confirmed},
    {948, &On_Machine_WorkOffset_AxisToZero_X},
    {949, &On_Machine_WorkOffset_AxisToZero_Y},
    {950, &On_Machine_WorkOffset_AxisToZero_Z},
    {951, &On_Machine_WorkOffset_AxisToZero_A},
    {952, &On_Machine_WorkOffset_AxisToZero_B},
    {953, &On_Machine_WorkOffset_AxisToZero_C},
    {954, &On_Machine_WorkOffset_AxisToZero_U},
    {955, &On_Machine_WorkOffset_AxisToZero_V},
    {956, &On_Machine_WorkOffset_AxisToZero_W},
    {957, &On_Machine_WorkOffset_AxisToZero_XY},
    {958, &On_Machine_WorkOffset_AxisToZero_UV},
    {960, &On_Machine_ToolOffset_ToZero},
    {961, &On_Machine_ToolOffset_To_Confirmed},
    {964, &On_Machine_ToolOffset_AxisToZero_X},
    {965, &On_Machine_ToolOffset_AxisToZero_Y},
    {966, &On_Machine_ToolOffset_AxisToZero_Z},
    {967, &On_Machine_ToolOffset_AxisToZero_A},
    {968, &On_Machine_ToolOffset_AxisToZero_B},
    {969, &On_Machine_ToolOffset_AxisToZero_C},
    {970, &On_Machine_ToolOffset_AxisToZero_U},
    {971, &On_Machine_ToolOffset_AxisToZero_V},
    {972, &On_Machine_ToolOffset_AxisToZero_W},
    {973, &On_Machine_ToolOffset_AxisToZero_XY},
    {974, &On_Machine_ToolOffset_AxisToZero_UV},
    {975, &On_Machine_ToolOffset_FromToolTable},
    {976, &On_Machine_ToolOffset_Measure},
    {980, &On_Machine_CoordinateSystem_Select_1},
    {981, &On_Machine_CoordinateSystem_Select_2},
    {982, &On_Machine_CoordinateSystem_Select_3},
    {983, &On_Machine_CoordinateSystem_Select_4},
    {984, &On_Machine_CoordinateSystem_Select_5},
    {985, &On_Machine_CoordinateSystem_Select_6},
    {986, &On_Machine_CoordinateSystem_Select_7},
    {987, &On_Machine_CoordinateSystem_Select_8},
    {988, &On_Machine_CoordinateSystem_Select_9},
    {989, &On_Machine_CoordinateSystem_ToZero},
    {990, &On_Machine_CoordinateSystem_To_Confirmed},
    {993, &On_Machine_CoordinateSystem_AxisToZero_X},
    {994, &On_Machine_CoordinateSystem_AxisToZero_Y},
    {995, &On_Machine_CoordinateSystem_AxisToZero_Z},
    {996, &On_Machine_CoordinateSystem_AxisToZero_A},
    {997, &On_Machine_CoordinateSystem_AxisToZero_B},
    {998, &On_Machine_CoordinateSystem_AxisToZero_C},
    {999, &On_Machine_CoordinateSystem_AxisToZero_U},
    {1000, &On_Machine_CoordinateSystem_AxisToZero_V},
    {1001, &On_Machine_CoordinateSystem_AxisToZero_W},
    {1002, &On_Machine_CoordinateSystem_AxisToZero_XY},
    {1003, &On_Machine_CoordinateSystem_AxisToZero_UV},
    {1004, &On_Machine_Home},
    {1006, &On_Machine_Measure_MeasureCoordinateSystem},
    {1007, &On_Machine_Measure_MeasureWorkOffset},
    {1008, &On_Machine_Measure_MeasureCircleCenter},
    {1009, &On_Machine_Measure_MeasureSurface},};

// A plain search from the top, so the table needs no sorting. An id without a row, such as 902,
// gives nullptr.
PlainHandler FindScriptHandler(int id)
{
    for (const ScriptHandler& h : kScriptHandlers)
        if (h.id == id)
            return h.handler;
    return nullptr;
}
} // namespace

// Tries the groups first, then the reload of the user scripts, the user range and last the handler
// table. The order matters for the "To ..." ids, which are in both the groups and the table. True
// means that the id was recognised, not that a script ran.
bool DispatchMachineScriptCommand(Command& command, int id, const void* argument)
{
    // The cast is unchecked: argument must be null or point to a CommandAxisArg. It is used only
    // for the "To Value" and "Axis To Zero" ids.
    const auto* arg = static_cast<const CommandAxisArg*>(argument);
    // The loop variable has to stay a reference to the array element, because the dialog number is
    // worked out from its address. For kToolOffset the distance from kGroups is 4, which gives
    // dialog 5; a copy would have an unrelated address.
    for (const Group* const& group : kGroups)
    {
        if (id == group->toValueId)
            ToValue(command, arg, *group);
        else if (id == group->axisMenuId)
        {
            // The submenu id without an argument does nothing, yet still counts as handled.
            if (arg != nullptr)
                AxisToZero(command, arg->axis, *group);
        }
        else if (id == group->toId)
            OpenPositionDialog(command, static_cast<int>(&group - kGroups) + 1);   // OK runs the confirmed handler
        else
            continue;
        // Reached only after a match, since the last branch moves on to the next group.
        return true;
    }
    if (id == 1120)
    {
        command.ReloadUserScripts();
        return true;
    }
    // The upper bound is exclusive: the last accepted index is kUserScriptCount - 1. The
    // subtraction below turns the id back into the script number.
    if (id >= Command::kFirstUserId && id < Command::kFirstUserId + Command::kUserScriptCount)
    {
        On_Machine_UserDefined(command, id - Command::kFirstUserId);
        return true;
    }
    if (PlainHandler handler = FindScriptHandler(id))
    {
        handler(command);
        return true;
    }
    return false;
}

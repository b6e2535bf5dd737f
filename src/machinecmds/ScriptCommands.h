#pragma once
// The machine commands that run a G-code script through the motion engine:
// moves, absolute and work positions, work and tool offsets, coordinate
// systems, homing and measuring, the "To Value" commands of the position
// panels, the "Axis To Zero" sub-dispatchers, the completion of the position
// dialogs and the user-defined commands. All run on the message thread.

#include "app/Command.h"
#include "motion/MotionEngine.h"

// The script run of a command id: nothing without an enabled item or while
// the engine cannot take code; the text is the command's script file, or its
// built-in macro (written into the file first). With Ctrl and Alt held the
// file opens for editing instead. An empty text is never run (logged). A
// refused run shows "Error in G-Code" with the interpreter's error text or
// "Unknown error!". The command states are refreshed in every case.
void RunCommandScript(Command& command, int id, MotionEngine::CompletionCallback callback);
// The "Error in G-Code" box of a text the engine refused: the interpreter's
// last error text, or "Unknown error!".
void ShowRefusedGCodeRun();
// The completion callback a script-running command hands the engine.
MotionEngine::CompletionCallback ScriptCompletionCallback(int id);

// The script-running handlers, one per command id (the "_Confirmed" ones run
// the "To ..." scripts after a position dialog was closed with OK).
void On_Machine_Move_ToZero(Command& command);
void On_Machine_Move_To_Confirmed(Command& command);
void On_Machine_Move_AxisToZero_X(Command& command);
void On_Machine_Move_AxisToZero_Y(Command& command);
void On_Machine_Move_AxisToZero_Z(Command& command);
void On_Machine_Move_AxisToZero_A(Command& command);
void On_Machine_Move_AxisToZero_B(Command& command);
void On_Machine_Move_AxisToZero_C(Command& command);
void On_Machine_Move_AxisToZero_U(Command& command);
void On_Machine_Move_AxisToZero_V(Command& command);
void On_Machine_Move_AxisToZero_W(Command& command);
void On_Machine_Move_AxisToZero_XY(Command& command);
void On_Machine_Move_AxisToZero_UV(Command& command);
void On_Machine_Move_ToG28(Command& command);
void On_Machine_Move_ToG30(Command& command);
void On_Machine_Move_ToSelectedLine(Command& command);
void On_Machine_Move_ToSelectedLineXY(Command& command);
void On_Machine_Move_PositionToCamera(Command& command);
void On_Machine_Move_CameraToPosition(Command& command);
void On_Machine_Move_CameraToSelectedLineXY(Command& command);
void On_Machine_AbsolutePosition_ToZero(Command& command);
void On_Machine_AbsolutePosition_To_Confirmed(Command& command);
void On_Machine_AbsolutePosition_AxisToZero_X(Command& command);
void On_Machine_AbsolutePosition_AxisToZero_Y(Command& command);
void On_Machine_AbsolutePosition_AxisToZero_Z(Command& command);
void On_Machine_AbsolutePosition_AxisToZero_A(Command& command);
void On_Machine_AbsolutePosition_AxisToZero_B(Command& command);
void On_Machine_AbsolutePosition_AxisToZero_C(Command& command);
void On_Machine_AbsolutePosition_AxisToZero_U(Command& command);
void On_Machine_AbsolutePosition_AxisToZero_V(Command& command);
void On_Machine_AbsolutePosition_AxisToZero_W(Command& command);
void On_Machine_AbsolutePosition_AxisToZero_XY(Command& command);
void On_Machine_AbsolutePosition_AxisToZero_UV(Command& command);
void On_Machine_AbsolutePosition_ToG28(Command& command);
void On_Machine_AbsolutePosition_ToG30(Command& command);
void On_Machine_AbsolutePosition_AsG28(Command& command);
void On_Machine_AbsolutePosition_AsG30(Command& command);
void On_Machine_AbsolutePosition_ResetTHC(Command& command);
void On_Machine_WorkPosition_ToZero(Command& command);
void On_Machine_WorkPosition_To_Confirmed(Command& command);
void On_Machine_WorkPosition_AxisToZero_X(Command& command);
void On_Machine_WorkPosition_AxisToZero_Y(Command& command);
void On_Machine_WorkPosition_AxisToZero_Z(Command& command);
void On_Machine_WorkPosition_AxisToZero_A(Command& command);
void On_Machine_WorkPosition_AxisToZero_B(Command& command);
void On_Machine_WorkPosition_AxisToZero_C(Command& command);
void On_Machine_WorkPosition_AxisToZero_U(Command& command);
void On_Machine_WorkPosition_AxisToZero_V(Command& command);
void On_Machine_WorkPosition_AxisToZero_W(Command& command);
void On_Machine_WorkPosition_AxisToZero_XY(Command& command);
void On_Machine_WorkPosition_AxisToZero_UV(Command& command);
void On_Machine_WorkPosition_Measure(Command& command);
void On_Machine_WorkPosition_SelectedLine(Command& command);
void On_Machine_WorkPosition_SelectedLineXY(Command& command);
void On_Machine_WorkPosition_CameraXY(Command& command);
void On_Machine_WorkOffset_ToZero(Command& command);
void On_Machine_WorkOffset_To_Confirmed(Command& command);
void On_Machine_WorkOffset_AxisToZero_X(Command& command);
void On_Machine_WorkOffset_AxisToZero_Y(Command& command);
void On_Machine_WorkOffset_AxisToZero_Z(Command& command);
void On_Machine_WorkOffset_AxisToZero_A(Command& command);
void On_Machine_WorkOffset_AxisToZero_B(Command& command);
void On_Machine_WorkOffset_AxisToZero_C(Command& command);
void On_Machine_WorkOffset_AxisToZero_U(Command& command);
void On_Machine_WorkOffset_AxisToZero_V(Command& command);
void On_Machine_WorkOffset_AxisToZero_W(Command& command);
void On_Machine_WorkOffset_AxisToZero_XY(Command& command);
void On_Machine_WorkOffset_AxisToZero_UV(Command& command);
void On_Machine_ToolOffset_ToZero(Command& command);
void On_Machine_ToolOffset_To_Confirmed(Command& command);
void On_Machine_ToolOffset_AxisToZero_X(Command& command);
void On_Machine_ToolOffset_AxisToZero_Y(Command& command);
void On_Machine_ToolOffset_AxisToZero_Z(Command& command);
void On_Machine_ToolOffset_AxisToZero_A(Command& command);
void On_Machine_ToolOffset_AxisToZero_B(Command& command);
void On_Machine_ToolOffset_AxisToZero_C(Command& command);
void On_Machine_ToolOffset_AxisToZero_U(Command& command);
void On_Machine_ToolOffset_AxisToZero_V(Command& command);
void On_Machine_ToolOffset_AxisToZero_W(Command& command);
void On_Machine_ToolOffset_AxisToZero_XY(Command& command);
void On_Machine_ToolOffset_AxisToZero_UV(Command& command);
void On_Machine_ToolOffset_FromToolTable(Command& command);
void On_Machine_ToolOffset_Measure(Command& command);
void On_Machine_CoordinateSystem_Select_1(Command& command);
void On_Machine_CoordinateSystem_Select_2(Command& command);
void On_Machine_CoordinateSystem_Select_3(Command& command);
void On_Machine_CoordinateSystem_Select_4(Command& command);
void On_Machine_CoordinateSystem_Select_5(Command& command);
void On_Machine_CoordinateSystem_Select_6(Command& command);
void On_Machine_CoordinateSystem_Select_7(Command& command);
void On_Machine_CoordinateSystem_Select_8(Command& command);
void On_Machine_CoordinateSystem_Select_9(Command& command);
void On_Machine_CoordinateSystem_ToZero(Command& command);
void On_Machine_CoordinateSystem_To_Confirmed(Command& command);
void On_Machine_CoordinateSystem_AxisToZero_X(Command& command);
void On_Machine_CoordinateSystem_AxisToZero_Y(Command& command);
void On_Machine_CoordinateSystem_AxisToZero_Z(Command& command);
void On_Machine_CoordinateSystem_AxisToZero_A(Command& command);
void On_Machine_CoordinateSystem_AxisToZero_B(Command& command);
void On_Machine_CoordinateSystem_AxisToZero_C(Command& command);
void On_Machine_CoordinateSystem_AxisToZero_U(Command& command);
void On_Machine_CoordinateSystem_AxisToZero_V(Command& command);
void On_Machine_CoordinateSystem_AxisToZero_W(Command& command);
void On_Machine_CoordinateSystem_AxisToZero_XY(Command& command);
void On_Machine_CoordinateSystem_AxisToZero_UV(Command& command);
void On_Machine_Home(Command& command);
void On_Machine_Measure_MeasureCoordinateSystem(Command& command);
void On_Machine_Measure_MeasureWorkOffset(Command& command);
void On_Machine_Measure_MeasureCircleCenter(Command& command);
void On_Machine_Measure_MeasureSurface(Command& command);

// "To Value" handlers: with a record, set the dialog parameters from it and
// run the script of the group's "To ..." command; without one nothing happens.
void On_Machine_Move_ToValue(Command& command, const CommandAxisArg* arg);
void On_Machine_AbsolutePosition_ToValue(Command& command, const CommandAxisArg* arg);
void On_Machine_WorkPosition_ToValue(Command& command, const CommandAxisArg* arg);
void On_Machine_WorkOffset_ToValue(Command& command, const CommandAxisArg* arg);
void On_Machine_ToolOffset_ToValue(Command& command, const CommandAxisArg* arg);
void On_Machine_CoordinateSystem_ToValue(Command& command, const CommandAxisArg* arg);

// "Axis To Zero" sub-dispatchers: axis 0 to 8 runs the group's handler of
// that axis (X to W); any other axis does nothing.
void On_Machine_Move_AxisToZero(Command& command, int axis);
void On_Machine_AbsolutePosition_AxisToZero(Command& command, int axis);
void On_Machine_WorkPosition_AxisToZero(Command& command, int axis);
void On_Machine_WorkOffset_AxisToZero(Command& command, int axis);
void On_Machine_ToolOffset_AxisToZero(Command& command, int axis);
void On_Machine_CoordinateSystem_AxisToZero(Command& command, int axis);

// Sets the eighteen dialog parameters (_coord_<l>_dlg, _coord_<l>_en_dlg) to
// 0, then the record's axis (0 to 8) to its value and enabled; null: nothing.
void SetCoordDlgParameters(const CommandAxisArg* arg);
// Completion of position dialog 1 to 6 (Move, Absolute Position, Work
// Position, Work Offset, Tool Offset, Coordinate System): removes the busy
// overlay, runs the dialog's confirmed handler when result is 2 (OK), then
// refreshes the command states.
void OnPositionDlgDone(int result, int dialog);

// User-defined command index 0 to 99 (id 1020 + index): opens its file for
// editing with Ctrl+Alt, loads it as the program when its mode is 1 or Ctrl
// is held (not while the machine is busy), else runs it. An empty text is
// never run or loaded (logged).
void On_Machine_UserDefined(Command& command, int index);

// Command::Execute's entry for the ids above (880 to 1009, 1020 to 1120):
// true when the id belongs here (also when nothing ran).
bool DispatchMachineScriptCommand(Command& command, int id, const void* argument);

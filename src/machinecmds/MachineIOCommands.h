#pragma once
// The Machine menu's switches: coolant (mist and flood), the spindle and its
// direction, the eight general outputs, and tool change and selection. All
// run on the message thread and end with Command::Refresh.

#include "app/Command.h"

void On_Machine_Mist(Command& command);
void On_Machine_Flood(Command& command);
void On_Machine_Spindle(Command& command);
void On_Machine_Spindle_CW(Command& command);
void On_Machine_Spindle_CCW(Command& command);
// index 0..7; any other index only refreshes.
void On_Machine_Outputs_Output(Command& command, int index);
// tool 1..256; any other tool only refreshes.
void On_Machine_Tools_ChangeTool(Command& command, int tool);
void On_Machine_Tools_SelectTool(Command& command, int tool);
// Opens the tool-table editor of the main form (which refreshes the command
// states itself); nothing without a main form.
void On_Machine_Tools_EditToolTable(Command& command);

// Runs the handler of one of the ids above (260..264, 266..273, 277..532,
// 578..833, 878) or of the controller commands (ControllerCommands.h); false for
// any other id.
bool DispatchMachineIOCommand(Command& command, int id);

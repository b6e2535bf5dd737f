#pragma once
// The machine commands the motion engine calls or is handed: the emergency
// stop and the completion callbacks of program runs. (The command handlers
// of the menus come with the command system.)

// "Machine/Emergency Stop": stops the machine (MachineState::SetStop(true))
// while the engine's control value is 7 or less, otherwise releases the stop
// (SetStop(false)). Without a machine state nothing happens. The engine's
// alerts run it when they are closed with Escape.
void On_Machine_EmergencyStop();

// Completion callbacks handed to MotionEngine::Start and Execute. Each posts
// to the message thread the follow-up that refreshes the command states and,
// while the engine's GetRepeatCount is above 0, starts the program again
// (first and last line 0, the remaining count, no text) with
// _MotionEngine_CB. _MotionEngine_CB_Reload, the callback of the commands
// that change positions and offsets, first reloads the program preview when
// the setting displayAutoReload2 is on and the machine is not busy.
void _MotionEngine_CB();
void _MotionEngine_CB_Reload();

#pragma once
// The Machine menu's controller actions (reconnect, reset, the advanced
// requests), the overrides, the jog speed steps and the camera offset
// measurement. All run on the message thread.

#include "app/Command.h"
#include "core/Position9.h"

#include <string>

class FirmwareUpdate;

// Connects the configured controller (connectionPrimary...), replacing
// whatever is connected.
void ReconnectController();

void On_Machine_Controller_Reconnect(Command& command);
// A connected hardware controller is told to restart over its link, then
// disconnected; with nothing connected a controller waiting on USB is opened
// by its boot-loader ids and told to restart. Then reconnects.
void On_Machine_Controller_Reset(Command& command);
// Starts the firmware updater (which asks the operator first) under the busy
// overlay; while an update runs the overlay returns to what it was.
void On_Machine_Controller_FirmwareUpdate(Command& command);
// The updater's completion: overlay off, the result shown under "Firmware",
// reconnect, the updater deleted.
void OnFirmwareUpdateDone(bool ok, const std::string& message, FirmwareUpdate* update);
// The controller-parameter dialog in a modal window under the busy overlay
// (the window's part: MachineWindowSeam.h); its end (any result) removes the
// overlay.
void On_Machine_Controller_Advanced_SetParameters(Command& command);
void OnControllerParamsDone(int result, int unused);
void On_Machine_Controller_Advanced_CheckMemory(Command& command);
void On_Machine_Controller_Advanced_RevertToV1(Command& command);
// What these are to do is not settled: no action.
void On_Machine_Controller_Advanced_RevertToV2(Command& command);
void On_Machine_Camera_Show(Command& command);
void On_Machine_Camera_SetOffset_SetOffset(Command& command);

// The override steps: Reset 1.0, Increase +0.1 (at most 2.5), Decrease -0.1
// (at least 0.01). The spindle ones send the spindle speed again.
void On_Machine_Override_Traverse_Reset(Command& command);
void On_Machine_Override_Traverse_Increase(Command& command);
void On_Machine_Override_Traverse_Decrease(Command& command);
void On_Machine_Override_Feed_Reset(Command& command);
void On_Machine_Override_Feed_Increase(Command& command);
void On_Machine_Override_Feed_Decrease(Command& command);
// Show or hide the override row of the feed (spindle) panel on the state
// tab's "Speed" page; nothing without a shown main form.
void On_Machine_Override_Feed_Show(Command& command);
void On_Machine_Override_Spindle_Show(Command& command);
void On_Machine_Override_Spindle_Reset(Command& command);
void On_Machine_Override_Spindle_Increase(Command& command);
void On_Machine_Override_Spindle_Decrease(Command& command);

// Restates to the controller the spindle the machine was last told to turn
// (its direction and speed, from the engine's switch record), so that it
// applies the spindle override factor to it at once. A spindle commanded
// stopped, or not known (after a new connection or an emergency stop, until
// it is commanded again), gets nothing: the factor applies at its next
// start. Nothing without a controller with valid firmware.
void SendSpindleSpeed(Command& command);

// The jog speed times or divided by 1.1, bounded as Command::On_SetJogSpeed
// bounds it.
void On_IncreaseJogSpeed(Command& command);
void On_DecreaseJogSpeed(Command& command);

// The camera offset: Mark takes the machine position; Read 1 and Read 2
// store (mark - position) in X and Y with the current Z into cameraOffset1
// and cameraOffset2, or zeros when any axis is unset.
void On_Machine_Camera_SetOffset_Mark(Command& command);
void On_Machine_Camera_SetOffset_Read1(Command& command);
void On_Machine_Camera_SetOffset_Read2(Command& command);
void On_Machine_Camera_SetOffset_CalibrateScale(Command& command);
// The camera offset dialog (the two readings) in a modal window over the
// main form under the busy overlay (the window's part: MachineWindowSeam.h);
// its end (any result) removes the overlay and refreshes the command states.
void On_Machine_Camera_SetOffset_SetOffsetDlg(Command& command);
void OnCameraOffsetDlgDone(int result, int unused);
// The mark (all axes 0 at start).
Position9 GetCameraMark();

// Runs the handler of one of the ids above; false for any other id.
bool DispatchControllerCommand(Command& command, int id);

#pragma once
// The six "To ..." commands: each asks for a target position in a
// coordinate dialog preset with the current value of what it sets; the
// dialog's completion is OnPositionDlgDone (ScriptCommands.h). The dialog
// itself lives in the user interface, which installs its presenter at
// start-up.

#include <functional>

#include <juce_core/juce_core.h>

#include "app/Command.h"

struct PositionDialogRequest
{
    int dialog = 0;         // 1 Move .. 6 Coordinate System (OnPositionDlgDone's number)
    juce::String title;     // the parent menu's name, e.g. "Tool Offset"
    bool inches = false;    // X Y Z U V W are shown in inches (multiply by 25.4 on OK)
    double values[9] = {};  // X..W as shown (A B C in degrees)
};

// Shows the dialog without waiting; its completion must call
// OnPositionDlgDone(result, request.dialog) on the message thread. False
// when it could show nothing (the busy overlay then returns to what it was).
using PositionDialogPresenter = std::function<bool(const PositionDialogRequest&)>;
void SetPositionDialogPresenter(PositionDialogPresenter presenter);

// The preset of dialog 1..6, as shown (one copy of the machine position,
// taken under the machine state's lock).
PositionDialogRequest MakePositionDialogRequest(Command& command, int dialog);

// Opens position dialog 1..6 for its "To ..." id: nothing for a disabled
// item; with Ctrl+Alt and an existing script file the file opens instead;
// nothing without a presenter. Otherwise the busy overlay goes on and the
// dialog opens (the dialog's window itself: ui/dialogs/Form_DlgCoord.h,
// presented by ui/mainwindow/MachineCmdSeams.h).
void OpenPositionDialog(Command& command, int dialog);

void On_Machine_Move_To(Command& command);
void On_Machine_AbsolutePosition_To(Command& command);
void On_Machine_WorkPosition_To(Command& command);
void On_Machine_WorkOffset_To(Command& command);
void On_Machine_ToolOffset_To(Command& command);
void On_Machine_CoordinateSystem_To(Command& command);

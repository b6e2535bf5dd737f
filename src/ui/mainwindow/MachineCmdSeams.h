#pragma once
// The window's part of the machine commands: what they ask of the main form
// (machinecmds/MachineWindowSeam.h) and the windows they open, the
// coordinate dialog of the "To ..." commands and the firmware updater's
// question. Installed when the library loads. Message thread only.

#include <string>

struct PositionDialogRequest;

// Fills the machine commands' window seam, the position dialog's presenter
// and the firmware updater's question (done when the library loads).
void InstallMachineCmdSeams();

// Shows or hides the override row of the feed (true) or spindle panel of the
// state tab's "Speed" page; nothing without a shown main form.
void ToggleOverrideRow(bool feed);

// The updater's modal OK/Cancel question: true for OK; false when no window
// can be shown.
bool AskFirmwareQuestion(const std::string& title, const std::string& text, const std::string& ok,
                         const std::string& cancel);

// The position commands' presenter: the dialog of the request in an always-on-
// top window over the main form, titled "Brevantic " and the request's title,
// modal; its result goes to OnPositionDlgDone while the main form exists.
// False (nothing shown) without a main form or when no window can be shown.
bool ShowPositionDialog(const PositionDialogRequest& request);
// Installs ShowPositionDialog as the presenter (InstallMachineCmdSeams does).
void InstallPositionDialog();

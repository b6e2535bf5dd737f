/*
 * Connects the machine commands to the main form and to the dialogs they open, through function
 * pointers installed while the program's static objects are built. The functions that need the
 * form or the program panel look up gMainForm or gCompGCode at each call, so installing needs
 * neither, and a missing one is handled at the call. The dialogs opened here return to the caller
 * at once and pass their result to a callback. The firmware question is different: it holds its
 * caller until it is answered.
 */
#include "ui/mainwindow/MachineCmdSeams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "controller/FirmwareUpdate.h"
#include "machinecmds/ControllerCommands.h"
#include "machinecmds/MachineWindowSeam.h"
#include "machinecmds/PositionDialogs.h"
#include "machinecmds/ScriptCommands.h"
#include "settings/Translations.h"
#include "ui/dialogs/Form_ControllerParams.h"
#include "ui/dialogs/Form_DlgCoord.h"
#include "ui/dialogs/Form_DlgWebCamOffset.h"
#include "ui/dialogs/LoopDialog.h"
#include "ui/mainwindow/Layout_Main.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/panels/Comp_BasePanelOvrd.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_PositionTab.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/WindowKinds.h"

namespace
{
// The dialogs this file opens.
const WindowKind kControllerParameters("controller parameters");
const WindowKind kCameraOffset("camera offset");
const WindowKind kPositionDialog("position dialog");

// The feed (or spindle) panel of the state tab's "Speed" page; null without
// a shown main form.
Comp_BasePanelOvrd* SpeedPanel(bool feed)
{
    // Two things can be missing: the form itself, or its layout when the form was built without a
    // component. Both end in null here, so callers need a single test.
    MainForm* form = gMainForm;
    Layout_Main* layout = form != nullptr ? form->GetLayout() : nullptr;
    if (layout == nullptr)
        return nullptr;
    Comp_StateSpeed& page = layout->GetLeftColumn().GetStateTab().GetSpeedPage();
    if (feed)
        return &page.GetFeedPanel();
    return &page.GetSpindlePanel();
}

void ShowToolTable()
{
    if (MainForm* form = gMainForm)
        form->ShowDialog(kFormDlgToolTable);
}

void OpenControllerParameters()
{
    if (!DialogWindowsAvailable())
        return;
    // Set only after the check above: with no window to open, no callback would follow and the
    // form would be left busy.
    MainForm::CurrentSetBusy(true);
    auto* window = new MyDocumentWindow(nullptr, new Form_ControllerParams(), false, false, false, false, 0, 0, false);
    kControllerParameters.Mark(*window);
    window->setVisible(true);
    // JUCE calls the function with the dialog's result first and the 0 given here second.
    window->enterModalState(true, juce::ModalCallbackFunction::create(&OnControllerParamsDone, 0), false);
}

void OpenCameraOffsetDialog()
{
    if (!DialogWindowsAvailable())
        return;
    MainForm* form = gMainForm;
    if (form != nullptr)
        form->SetBusy(true);
    auto* dialog = new Form_DlgWebCamOffset();
    // Without a main form the window is opened with no parent, and the busy state is left alone.
    auto* window = new MyDocumentWindow(form != nullptr ? form->GetComponent() : nullptr, dialog, true, false, false,
                                        false, 0, 0, true);
    kCameraOffset.Mark(*window);
    window->setName("Brevantic " + dialog->GetTitle());
    window->setVisible(true);
    // The last argument lets JUCE delete the window once it is dismissed, after the callback has
    // run, so the window still exists during OnCameraOffsetDlgDone. Nothing here may keep the
    // pointer.
    window->enterModalState(true, juce::ModalCallbackFunction::create(&OnCameraOffsetDlgDone, 1), true);
}

void ShowFirmwareResult(bool ok, const std::string& message)
{
    // A plain message box: the engine's alerts would take Escape for an
    // emergency stop.
    if (DialogWindowsAvailable())
        juce::AlertWindow::showMessageBoxAsync(ok ? juce::MessageBoxIconType::InfoIcon
                                                  : juce::MessageBoxIconType::WarningIcon,
                                               Translate("Firmware"), juce::String::fromUTF8(message.c_str()),
                                               Translate("OK"), nullptr, nullptr);
}

// Without a program panel it returns false and leaves marks as the caller passed it, so the fields
// count only after true.
bool ProgramListingMarksOf(ProgramListingMarks& marks)
{
    const Comp_GCode* panel = gCompGCode;
    if (panel == nullptr)
        return false;
    marks.selectedLine = panel->GetSelectedLine();
    marks.firstBookmark = panel->GetFirstBookmark();
    marks.lastBookmark = panel->GetLastBookmark();
    return true;
}

// The comma expression runs the installer and then yields true; the constant exists only to have
// that call made at load time.
const bool gInstalled = (InstallMachineCmdSeams(), true);
} // namespace

void ToggleOverrideRow(bool feed)
{
    if (Comp_BasePanelOvrd* panel = SpeedPanel(feed))
        panel->SetExpanded(!panel->IsExpanded());
}

bool AskFirmwareQuestion(const std::string& title, const std::string& text, const std::string& ok,
                         const std::string& cancel)
{
    if (!DialogWindowsAvailable())
        return false;
    // With a null callback JUCE runs a modal loop and returns the answer itself. Other messages
    // are still handled meanwhile, so program state can change before this returns. A false from
    // the check above looks the same to the caller as Cancel.
    return juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, juce::String::fromUTF8(title.c_str()),
                                              juce::String::fromUTF8(text.c_str()), juce::String::fromUTF8(ok.c_str()),
                                              juce::String::fromUTF8(cancel.c_str()), nullptr, nullptr);
}

// Returns true as soon as the dialog is open, not when it is answered; the answer comes later
// through OnPositionDlgDone. Unlike the two openers above, it does not set the busy state.
bool ShowPositionDialog(const PositionDialogRequest& request)
{
    MainForm* main = gMainForm;
    if (main == nullptr || !DialogWindowsAvailable())
        return false;   // its answer would go nowhere
    auto* form = new Form_DlgCoord(request.title);
    form->SetValues(request.values);
    auto* window = new MyDocumentWindow(main->GetComponent(), form, true, false, false, false, 0, 0, true);
    kPositionDialog.Mark(*window);
    window->setName("Brevantic " + request.title);
    window->setVisible(true);
    // Copied out because the callback runs after this function has returned, when the request
    // behind the reference may be gone. The lambda therefore captures the number, not the request.
    const int dialog = request.dialog;
    window->enterModalState(true, juce::ModalCallbackFunction::create([dialog](int result) {
                                // The main form gone (shutting down): nothing to complete.
                                if (gMainForm != nullptr)
                                    OnPositionDlgDone(result, dialog);
                            }),
                            true);
    return true;
}

void InstallPositionDialog()
{
    SetPositionDialogPresenter(&ShowPositionDialog);
}

// The seam is filled completely before it is handed over, so a field added to MachineWindowSeam
// needs its line before the SetMachineWindowSeam() call. Calling this again sets the same
// functions.
void InstallMachineCmdSeams()
{
    MachineWindowSeam seam;
    seam.isBusy = &MainForm::CurrentIsBusy;
    seam.setBusy = &MainForm::CurrentSetBusy;
    seam.isDialogOpen = &MainForm::CurrentIsDialogOpen;
    seam.showToolTable = &ShowToolTable;
    seam.toggleOverrideRow = &ToggleOverrideRow;
    seam.openControllerParameters = &OpenControllerParameters;
    seam.openCameraOffsetDialog = &OpenCameraOffsetDialog;
    seam.showFirmwareResult = &ShowFirmwareResult;
    seam.askLoopCount = &ShowLoopDialog;
    seam.programListingMarks = &ProgramListingMarksOf;
    SetMachineWindowSeam(seam);
    InstallPositionDialog();
    FirmwareUpdate::SetQuestionPresenter(&AskFirmwareQuestion);
}

// The "To ..." commands and the preset of their coordinate dialog.

#include "machinecmds/PositionDialogs.h"

#include <mutex>

#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "machinecmds/MachineWindowSeam.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"

namespace
{
// Indexed by dialog number, with entry 0 as a filler: dialog 1 is id 881 and dialog 6 is id 990.
// The order must match kGroups in ScriptCommands.cpp, which derives the same numbers.
constexpr int kToIds[7] = {0, 881, 904, 925, 945, 961, 990};

std::mutex gPresenterLock;

// Built on first use: the user interface installs its presenter while the
// program's static objects are being built.
PositionDialogPresenter& Presenter()
{
    static PositionDialogPresenter presenter;
    return presenter;
}

// Hands out a copy so that the lock is free again before the presenter runs. The mutex is not
// recursive, so a presenter that installed another one would otherwise block on it.
PositionDialogPresenter GetPresenter()
{
    std::lock_guard<std::mutex> guard(gPresenterLock);
    return Presenter();
}

Position9 MachinePosition()
{
    Position9 p;
    if (MachineState* m = gMachineState)
    {
        std::lock_guard<PiRecursiveMutex> guard(m->lock);
        p = m->machinePosition;
    }
    return p;
}

// Strips trailing blanks and dots in any mix, so a parent named "Tool Offset ..." gives "Tool
// Offset".
juce::String DialogTitle(Command& command, const CommandItem& item)
{
    const CommandItem* parent = command.GetItem(item.parentId);
    juce::String title = Translate(parent != nullptr ? parent->name : juce::String());
    while (title.endsWithChar(' ') || title.endsWithChar('.'))
        title = title.dropLastCharacters(1);
    return title;
}
} // namespace

void SetPositionDialogPresenter(PositionDialogPresenter presenter)
{
    std::lock_guard<std::mutex> guard(gPresenterLock);
    Presenter() = std::move(presenter);
}

PositionDialogRequest MakePositionDialogRequest(Command& command, int dialog)
{
    PositionDialogRequest r;
    r.dialog = dialog;
    // Keeps the index into kToIds in range; the request then goes back with an empty title and
    // zero values.
    if (dialog < 1 || dialog > 6)
        return r;
    if (const CommandItem* item = command.GetItem(kToIds[dialog]))
        r.title = DialogTitle(command, *item);
    r.inches = gSettings.units == 1;
    Position9 values;
    {
        // Read before the interpreter's lock is taken, so this function never holds both locks at
        // once and sets no lock order between them.
        const Position9 machine = dialog <= 3 ? MachinePosition() : Position9();
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        const Interpreter::ModalStateCls& modal = gInterpreter.state.modal;
        switch (dialog)
        {
            case 1:
            case 3: gInterpreter.ToWork(machine, &values); break;
            case 2: values = machine; break;
            case 4: values = modal.workOffset; break;
            case 5: values = modal.toolOffset; break;
            default:
                // Without a record for the active coordinate system, values keeps its defaults.
                if (const auto* rec = gInterpreter.tables.coordSystems.Get(modal.coordSystem))
                    values = rec->offsets;
                break;
        }
    }
    for (int i = 0; i < 9; ++i)
    {
        double v = values.axis[i];
        if (!Position9::IsSetValue(v))
            v = 0.0;
        // Indices 3 to 5 are the angles A B C and are never scaled: in inches an X of 50.8 shows
        // as 2, while an A of 90 stays 90.
        const bool linear = i < 3 || i > 5;
        r.values[i] = r.inches && linear ? v / 25.4 : v;
    }
    return r;
}

void OpenPositionDialog(Command& command, int dialog)
{
    if (dialog < 1 || dialog > 6)
        return;
    CommandItem* item = command.GetItem(kToIds[dialog]);
    if (item == nullptr || !item->enabled.load())
        return;
    if (OpenCommandScriptForEdit(item))
        return;
    PositionDialogPresenter presenter = GetPresenter();
    if (!presenter)
        return;
    // The overlay may already be on, so its state is kept for the failure path. After a successful
    // start it stays on until OnPositionDlgDone clears it.
    const bool wasBusy = MachineWindow::IsBusy();
    MachineWindow::SetBusy(true);
    if (!presenter(MakePositionDialogRequest(command, dialog)))
        MachineWindow::SetBusy(wasBusy);   // no window could be shown
}

void On_Machine_Move_To(Command& command) { OpenPositionDialog(command, 1); }
void On_Machine_AbsolutePosition_To(Command& command) { OpenPositionDialog(command, 2); }
void On_Machine_WorkPosition_To(Command& command) { OpenPositionDialog(command, 3); }
void On_Machine_WorkOffset_To(Command& command) { OpenPositionDialog(command, 4); }
void On_Machine_ToolOffset_To(Command& command) { OpenPositionDialog(command, 5); }
void On_Machine_CoordinateSystem_To(Command& command) { OpenPositionDialog(command, 6); }

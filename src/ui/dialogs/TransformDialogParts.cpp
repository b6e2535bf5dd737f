/*
 * Gives the transformation dialogs short, locked access to the global interpreter and machine
 * state, plus helpers that build and lay out their widgets. Changes pass through EditInterpreter,
 * which Toggle also uses; reads and coordinate conversions take the same lock themselves and hand
 * back copies. Nothing here reloads the preview on its own: a dialog calls ReloadPreview after its
 * change.
 */
#include "ui/dialogs/TransformDialogParts.h"

#include <limits>
#include <mutex>

#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "interp/TransformFiles.h"
#include "preview/GCodeLoader.h"
#include "settings/SettingsStruct.h"
#include "ui/toolkit/MySlider.h"

namespace TransformDialogParts
{
void EditInterpreter(const std::function<void(Interpreter::InterpCls&)>& change)
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    change(gInterpreter);
}

void ReloadPreview()
{
    if (gSettings.displayAutoReload1 == 0)
        return;
    if (GCode_Loader* loader = gGCodeLoader)
        loader->Reload();
}

// Any type other than kCmdEnableWarp reads the transformation switch, while the record carries the
// given type unchanged, so pass only the two switch commands.
bool Toggle(int commandType)
{
    bool on = false;
    EditInterpreter([&](Interpreter::InterpCls& interp) {
        const int current = commandType == Interpreter::kCmdEnableWarp ? interp.state.modal.warpEnabled
                                                                        : interp.state.modal.transEnabled;
        Interpreter::CommandRecord rec(commandType, interp.GetFrameLineIndex());
        // Only 1 counts as on: a current value of 1 sends 0, and every other value sends 1.
        rec.value[0] = current != 1 ? 1 : 0;
        interp.exec.ExecCmd(rec);
        // Read back under the same lock, so the caller learns the state the executor left, not
        // merely the one requested.
        on = (commandType == Interpreter::kCmdEnableWarp ? interp.state.modal.warpEnabled
                                                         : interp.state.modal.transEnabled) == 1;
    });
    return on;
}

bool TransformEnabled()
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    return gInterpreter.state.modal.transEnabled == 1;
}

bool WarpEnabled()
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    return gInterpreter.state.modal.warpEnabled == 1;
}

Position9 MachinePosition()
{
    Position9 p;
    p.SetUnset();
    if (MachineState* m = gMachineState)
    {
        std::lock_guard<PiRecursiveMutex> guard(m->lock);
        p = m->machinePosition;
    }
    return p;
}

Position9 ToWork(const Position9& machine)
{
    Position9 work;
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    gInterpreter.ToWork(machine, &work);
    return work;
}

Position9 ToMachine(const Position9& work)
{
    Position9 machine;
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    gInterpreter.ToMachine(work, &machine);
    return machine;
}

std::unique_ptr<MySlider> MakeSlider(const juce::String& label, double minimum, double maximum, double interval,
                                     double step, double dragRange, double value, int width)
{
    auto slider = std::make_unique<MySlider>();
    slider->SetLabelText(label);
    slider->SetRange(minimum, maximum, interval, step, dragRange, std::numeric_limits<double>::quiet_NaN());
    slider->SetValue(value);
    slider->width = width;
    return slider;
}

// JUCE takes no ownership here, so the caller must keep widget and row alive while the dialog
// shows them.
void AddRow(juce::Component& dialog, juce::Component& widget, MyBaseComp& row)
{
    dialog.addAndMakeVisible(widget);
    dialog.addAndMakeVisible(*row.GetLabel());
    dialog.addAndMakeVisible(*row.GetUnitLabel());
}

void PlaceRow(juce::Component& widget, MyBaseComp& row, int x, int y, int width)
{
    widget.setBounds(x, y, width, row.height);
    // The name label takes up to 80 pixels and ends 4 before the widget: x = 100 gives 20 to 96,
    // while x = 50 starts at 0 and is 46 wide.
    row.GetLabel()->setBounds(juce::jmax(0, x - 80), y, juce::jmin(80, x) - 4, row.height);
    // The unit stands in the narrow strip right of the widget.
    row.GetUnitLabel()->setBorderSize(juce::BorderSize<int>(1, 2, 1, 0));
    row.GetUnitLabel()->setBounds(x + width + 2, y, 28, row.height);
}

void SetUpTable(juce::TableListBox& table, int columns)
{
    const char* names[4] = {"X", "Y", "X", "Y"};
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::appearsOnColumnMenu;
    // Column ids start at 1 because JUCE does not accept 0 as an id. The names array holds four
    // entries, so columns must not exceed 4.
    for (int i = 0; i < columns; ++i)
        table.getHeader().addColumn(columns == 3 ? juce::String::charToString("XYZ"[i]) : juce::String(names[i]),
                                    i + 1, 93, 93, 93, flags);
    table.setMultipleSelectionEnabled(false);
    table.setOutlineThickness(1);
    table.setColour(juce::ListBox::outlineColourId, juce::Colour(0xFF808080));
    table.setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
}

juce::String Fixed(double value, int decimals)
{
    return juce::String(Interpreter::FormatFixedDecimals(value, decimals));
}
} // namespace TransformDialogParts

#pragma once
// What the program transformation dialogs share: every change of the machine
// interpreter's transformation, switches and warp grid is made under its
// sharedLock (a job on the engine thread reads them), the preview runs again
// when displayAutoReload1 asks for it, the machine position is copied under
// the machine state's lock, and the rows are made and placed alike.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "core/Position9.h"

namespace Interpreter
{
class InterpCls;
}
class MyBaseComp;
class MySlider;

namespace TransformDialogParts
{
// Runs the change on gInterpreter under its sharedLock.
void EditInterpreter(const std::function<void(Interpreter::InterpCls&)>& change);

// Reloads the preview when displayAutoReload1 is set.
void ReloadPreview();

// Inverts the switch of the internal command type (kCmdEnableTransform or
// kCmdEnableWarp) through the interpreter's command executor; returns the new
// switch (true: on).
bool Toggle(int commandType);
// Whether the transformation (_trans_en) or the warp (_warp_en) is on.
bool TransformEnabled();
bool WarpEnabled();

// The machine position, copied under the machine state's lock; unset axes
// without a machine state.
Position9 MachinePosition();
// A machine position in work coordinates without the program transformation,
// and back.
Position9 ToWork(const Position9& machine);
Position9 ToMachine(const Position9& work);

// A slider row with its range, value and width.
std::unique_ptr<MySlider> MakeSlider(const juce::String& label, double minimum, double maximum, double interval,
                                     double step, double dragRange, double value, int width);

// Adds the row's widget and its name label (and unit label) to the dialog.
void AddRow(juce::Component& dialog, juce::Component& widget, MyBaseComp& row);
// Places the row's widget at x, y (its own height and the given width), the
// name label in the column to its left and the unit label to its right.
void PlaceRow(juce::Component& widget, MyBaseComp& row, int x, int y, int width);

// The tables of the warp (3 columns X Y Z) and point-pair dialogs (4 columns
// X Y X Y): fixed 93 pixel columns, single selection, a grey outline, and
// black cells on white whatever the colour set.
void SetUpTable(juce::TableListBox& table, int columns);

// The number text of the dialogs' tables.
juce::String Fixed(double value, int decimals);
} // namespace TransformDialogParts

/*
 * Keeps one shift in millimetres and feeds it from two sides. A row edited by hand arrives in
 * DoubleValueChanged, which converts it to millimetres; a drop-down item arrives in
 * IntValueChanged, and CopyFrom works out all three values and writes them back to the rows
 * through ShowValues. AddStep reads just the stored millimetres, so neither the display unit nor
 * the way a value was entered matters to the interpreter.
 */
#include "ui/dialogs/Form_DlgShift.h"

#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "preview/GCodeLoader.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/dialogs/TransformDialogParts.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

namespace Parts = TransformDialogParts;

namespace
{
constexpr int kX = 80;
constexpr int kSliderWidth = 150;
constexpr int kRowGap = 11;

bool Inches()
{
    return gSettings.units == 1;
}

// Tests every entry of the axis array, so one unset axis makes the whole point unusable, even if
// X, Y and Z are set.
bool AllSet(const Position9& p)
{
    for (double v : p.axis)
        if (!Position9::IsSetValue(v))
            return false;
    return true;
}
} // namespace

Form_DlgShift::Form_DlgShift() : Form_DlgFrame("Shift", 260, kX, kX, "DlgShift/Shift")
{
    UseApplyMode();
    separator1 = std::make_unique<MySeparatorH>();
    addAndMakeVisible(*separator1);
    separator1->setBounds(kX, GetHeadingBottom() + 11, 150, separator1->height);
    int y = separator1->getBottom() + 6;
    const char* labels[3] = {"X:", "Y:", "Z:"};
    for (int i = 0; i < 3; ++i)
    {
        // The limits are the same numbers in both units, so a row spans 100000 in or 100000 mm
        // either way.
        rows[i] = Parts::MakeSlider(labels[i], -100000.0, 100000.0, 0.0001, 1.0, 100.0, 0.0, kSliderWidth);
        rows[i]->SetUnitText(Inches() ? "in" : "mm");
        rows[i]->SetListener(this);
        Parts::AddRow(*this, *rows[i], *rows[i]);
        Parts::PlaceRow(*rows[i], *rows[i], kX, y, kSliderWidth);
        y = rows[i]->getBottom() + kRowGap;
    }
    copyFrom = std::make_unique<MyComboBox>();
    copyFrom->SetLabelText(Translate("DlgShift/Copy From") + ":");
    copyFrom->addItem(Translate("DlgShift/Zero"), kZero);
    copyFrom->addItem(Translate("DlgShift/Extents To Zero"), kExtentsToZero);
    copyFrom->addItem(Translate("DlgShift/Extents To Position"), kExtentsToPosition);
    copyFrom->addItem(Translate("DlgShift/Extents To G-Code Line"), kExtentsToLine);
    copyFrom->addItem(Translate("DlgShift/Center To Zero"), kCenterToZero);
    copyFrom->addItem(Translate("DlgShift/Center To Position"), kCenterToPosition);
    copyFrom->addItem(Translate("DlgShift/Center To G-Code Line"), kCenterToLine);
    copyFrom->height = 26;
    copyFrom->SetListener(this);
    Parts::AddRow(*this, *copyFrom, *copyFrom);
    Parts::PlaceRow(*copyFrom, *copyFrom, kX, y, 150);
    separator2 = std::make_unique<MySeparatorH>();
    addAndMakeVisible(*separator2);
    separator2->setBounds(kX, copyFrom->getBottom() + kRowGap, 150, separator2->height);
    PlaceButtonRow(separator2->getBottom() + 6, kX);
}

Form_DlgShift::~Form_DlgShift()
{
    // Detached before the members are destroyed: copyFrom goes before the rows, and
    // DoubleValueChanged uses copyFrom whichever row calls it.
    for (auto& row : rows)
        row->SetListener(nullptr);
    copyFrom->SetListener(nullptr);
}

MySlider* Form_DlgShift::GetAxisRow(int axis) const
{
    return axis >= 0 && axis < 3 ? rows[axis].get() : nullptr;
}

// The reverse of the conversion in DoubleValueChanged: a stored 50.8 shows as 2 in inch mode and
// as 50.8 otherwise.
void Form_DlgShift::ShowValues()
{
    for (int i = 0; i < 3; ++i)
        rows[i]->SetValue(Inches() ? shift[i] / 25.4 : shift[i]);
}

bool Form_DlgShift::CopyFrom(int item)
{
    // Handled before the loader is looked at, so the values can be zeroed with no program in the
    // preview.
    if (item == kZero)
    {
        shift[0] = shift[1] = shift[2] = 0.0;
        ShowValues();
        return true;
    }
    // Also turns away 0, the id that DoubleValueChanged uses to clear the selection.
    if (item < kExtentsToZero || item > kCenterToLine)
        return false;
    const GCode_Loader* loader = gGCodeLoader;
    if (loader == nullptr)
        return false;
    // This and the next line rely on the order of CopyItem: three corner items, then three centre
    // items, each with its targets in the same order. kCenterToPosition is 6, so center is true
    // and target is (6 - 2) % 3 = 1. A new item in between would break both.
    const bool center = item >= kCenterToZero;
    const int target = (item - kExtentsToZero) % 3;   // 0 zero, 1 position, 2 line
    // The shift is a step in machine coordinates (after the offsets and the
    // transformation in force), so the corner or centre of the previewed
    // program and the target are both taken there: the corner then lands on
    // the target whatever the offsets and the transformation.
    const Position9 low = loader->GetFeedExtentsMin();
    Position9 corner = low;
    if (center)
    {
        const Position9 high = loader->GetFeedExtentsMax();
        if (!AllSet(high))
            return false;
        // With a low X of 10 and a high X of 50 the centre is 30.
        for (int i = 0; i < 9; ++i)
            corner.axis[i] = (low.axis[i] + high.axis[i]) / 2.0;
    }
    Position9 to;
    if (target == 0)
    {
        Position9 zero;
        zero.SetZero();
        to = Parts::ToMachine(zero);
    }
    else if (target == 1)
    {
        if (gMachineState == nullptr)
            return false;
        to = Parts::MachinePosition();
    }
    else
    {
        const Comp_GCode* panel = gCompGCode;
        if (panel == nullptr)
            return false;
        to = panel->GetSimPosition();
    }
    // Nothing has been written to shift up to here, so every failed return leaves the values and
    // the rows as they were.
    if (!AllSet(corner) || !AllSet(to))
        return false;
    // Target minus start: a corner at machine X 110 and a target at 100 give -10, which brings the
    // corner to 100.
    for (int i = 0; i < 3; ++i)
        shift[i] = to.axis[i] - corner.axis[i];
    ShowValues();
    return true;
}

void Form_DlgShift::IntValueChanged(MyBaseComp* sender, int value)
{
    if (sender == copyFrom.get())
        CopyFrom(value);
}

void Form_DlgShift::DoubleValueChanged(MyBaseComp* sender, double value)
{
    // After an edit by hand the values no longer stem from a "Copy From" item, so the drop-down is
    // set back to none.
    copyFrom->SetSelectedId(0);
    for (int i = 0; i < 3; ++i)
        if (sender == rows[i].get())
            shift[i] = Inches() ? value * 25.4 : value;
}

// Steps add up: two calls with X 10 move the program by 20. The edit comes before the reload so
// that the preview runs with the new step.
void Form_DlgShift::AddStep()
{
    Parts::EditInterpreter(
        [&](Interpreter::InterpCls& interp) { interp.transform.Shift(shift[0], shift[1], shift[2]); });
    Parts::ReloadPreview();
}

bool Form_DlgShift::OnOk()
{
    AddStep();
    return true;
}

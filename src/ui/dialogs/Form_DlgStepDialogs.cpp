// The three step dialogs of the program transformation: mirror, rotate and
// scale. Each adds one step with its values at every press of its first
// button; the step's result is not looked at (a step that would make the
// transformation singular leaves it as it was).

#include "ui/dialogs/Form_DlgMirror.h"
#include "ui/dialogs/Form_DlgRotate.h"
#include "ui/dialogs/Form_DlgScale.h"

#include "interp/Interp.h"
#include "settings/Translations.h"
#include "ui/dialogs/TransformDialogParts.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

namespace Parts = TransformDialogParts;

namespace
{
constexpr int kSliderWidth = 150;
constexpr int kRowGap = 11;

// The first separator below the heading; returns the y where rows start.
int PlaceFirstSeparator(juce::Component& dialog, MySeparatorH& separator, int headingBottom, int x)
{
    dialog.addAndMakeVisible(separator);
    separator.setBounds(x, headingBottom + 11, 150, separator.height);
    // Rows start 17 plus the separator's height below the heading: 11 above the line and 6 under
    // it.
    return separator.getBottom() + 6;
}

// The second separator below the last row; returns the y of the button row.
int PlaceSecondSeparator(juce::Component& dialog, MySeparatorH& separator, int rowsBottom, int x)
{
    // The gap above the line is added here, so callers pass the bare bottom edge of their last
    // row.
    dialog.addAndMakeVisible(separator);
    separator.setBounds(x, rowsBottom + kRowGap, 150, separator.height);
    return separator.getBottom() + 6;
}
} // namespace

// ---------------------------------------------------------------- mirror

Form_DlgMirror::Form_DlgMirror() : Form_DlgFrame("Mirror", 220, 40, 40, "DlgMirror/Mirror")
{
    UseApplyMode();
    constexpr int x = 40;
    separator1 = std::make_unique<MySeparatorH>();
    int y = PlaceFirstSeparator(*this, *separator1, GetHeadingBottom(), x);
    const char* letters[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i)
    {
        // Each axis gets a radio group of its own with a single button, so the axes switch
        // independently and several can be mirrored in one step.
        rows[i] = std::make_unique<MyRadioButton>();
        rows[i]->width = 80;
        rows[i]->AddButton(letters[i], false, false, 110);
        rows[i]->SetListener(this);
        Parts::AddRow(*this, *rows[i], *rows[i]);
        Parts::PlaceRow(*rows[i], *rows[i], x, y, 80);
        y += 30;
    }
    separator2 = std::make_unique<MySeparatorH>();
    // The loop leaves y one pitch of 30 past the last row; taking that back and adding 22 gives
    // the last row's bottom edge. With a first row at 100, y ends at 190, the last row starts at
    // 160 and its bottom is taken as 182.
    PlaceButtonRow(PlaceSecondSeparator(*this, *separator2, y - 30 + 22, x), x);
}

Form_DlgMirror::~Form_DlgMirror()
{
    // The rows outlive this body for a moment as members; without a listener they can't call into
    // a dialog that is being destroyed.
    for (auto& row : rows)
        row->SetListener(nullptr);
}

MyRadioButton* Form_DlgMirror::GetAxisRow(int axis) const
{
    return axis >= 0 && axis < 3 ? rows[axis].get() : nullptr;
}

// The sender alone tells the axis; the button index isn't needed, as a row has one button.
void Form_DlgMirror::ToggleChanged(MyBaseComp* sender, int, bool state, int)
{
    for (int i = 0; i < 3; ++i)
        if (sender == rows[i].get())
            mirror[i] = state;
}

// Passes all three flags as one step, then runs the preview so that it shows the result. The flags
// stay set afterwards, so a second call mirrors the same axes again and undoes the first in
// effect.
void Form_DlgMirror::AddStep()
{
    Parts::EditInterpreter([&](Interpreter::InterpCls& interp) { interp.transform.Mirror(mirror[0], mirror[1], mirror[2]); });
    Parts::ReloadPreview();
}

bool Form_DlgMirror::OnOk()
{
    AddStep();
    return true;
}

// ---------------------------------------------------------------- rotate

Form_DlgRotate::Form_DlgRotate() : Form_DlgFrame("Rotate", 260, 80, 80, "DlgRotate/Rotate")
{
    UseApplyMode();
    constexpr int x = 80;
    separator1 = std::make_unique<MySeparatorH>();
    const int y = PlaceFirstSeparator(*this, *separator1, GetHeadingBottom(), x);
    // The row shows the negated C angle, the counterpart of the negation in DoubleValueChanged;
    // the two signs must change together.
    angle = Parts::MakeSlider(Translate("DlgRotate/XY Plane") + ":", -360.0, 360.0, 0.01, 1.0, 180.0, -angles[2],
                              kSliderWidth);
    angle->SetUnitText(juce::String::fromUTF8("\xc2\xb0"));
    angle->SetListener(this);
    Parts::AddRow(*this, *angle, *angle);
    Parts::PlaceRow(*angle, *angle, x, y, kSliderWidth);
    separator2 = std::make_unique<MySeparatorH>();
    PlaceButtonRow(PlaceSecondSeparator(*this, *separator2, angle->getBottom(), x), x);
}

Form_DlgRotate::~Form_DlgRotate()
{
    angle->SetListener(nullptr);
}

void Form_DlgRotate::DoubleValueChanged(MyBaseComp* sender, double value)
{
    // A shown 30 is stored as -30, which turns the program 30 degrees counter-clockwise. Only
    // entry 2 is ever written, so AddStep passes 0 for A and B.
    if (sender == angle.get())
        angles[2] = -value;
}

// Rotations accumulate: the angle is kept after the step, so two calls at 30 turn the program by
// 60 in all.
void Form_DlgRotate::AddStep()
{
    Parts::EditInterpreter(
        [&](Interpreter::InterpCls& interp) { interp.transform.Rotate(angles[0], angles[1], angles[2]); });
    Parts::ReloadPreview();
}

bool Form_DlgRotate::OnOk()
{
    AddStep();
    return true;
}

// ---------------------------------------------------------------- scale

Form_DlgScale::Form_DlgScale() : Form_DlgFrame("Scale", 220, 40, 40, "DlgScale/Scale")
{
    UseApplyMode();
    constexpr int x = 40;
    separator1 = std::make_unique<MySeparatorH>();
    int y = PlaceFirstSeparator(*this, *separator1, GetHeadingBottom(), x);
    const char* labels[3] = {"X:", "Y:", "Z:"};
    for (int i = 0; i < 3; ++i)
    {
        // The range begins just above zero: a factor of 0 would flatten its axis and make the
        // transformation singular, and a negative one would mirror, which has a dialog of its own.
        rows[i] = Parts::MakeSlider(labels[i], 0.0001, 1000.0, 0.0001, 0.1, 10.0, factors[i], kSliderWidth);
        rows[i]->SetUnitText("x");
        rows[i]->SetListener(this);
        Parts::AddRow(*this, *rows[i], *rows[i]);
        Parts::PlaceRow(*rows[i], *rows[i], x, y, kSliderWidth);
        y = rows[i]->getBottom() + kRowGap;
    }
    separator2 = std::make_unique<MySeparatorH>();
    PlaceButtonRow(PlaceSecondSeparator(*this, *separator2, rows[2]->getBottom(), x), x);
}

Form_DlgScale::~Form_DlgScale()
{
    for (auto& row : rows)
        row->SetListener(nullptr);
}

MySlider* Form_DlgScale::GetFactorRow(int axis) const
{
    return axis >= 0 && axis < 3 ? rows[axis].get() : nullptr;
}

// Each factor is stored as shown, with no unit conversion, since it is a plain ratio.
void Form_DlgScale::DoubleValueChanged(MyBaseComp* sender, double value)
{
    for (int i = 0; i < 3; ++i)
        if (sender == rows[i].get())
            factors[i] = value;
}

// Factors multiply from step to step: two calls with X 2 scale X by 4, and a later 0.25 brings it
// back to 1.
void Form_DlgScale::AddStep()
{
    Parts::EditInterpreter(
        [&](Interpreter::InterpCls& interp) { interp.transform.Scale(factors[0], factors[1], factors[2]); });
    Parts::ReloadPreview();
}

// The step is added and the preview started before true goes back to the frame.
bool Form_DlgScale::OnOk()
{
    AddStep();
    return true;
}

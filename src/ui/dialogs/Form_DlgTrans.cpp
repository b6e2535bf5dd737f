/*
 * Edits a local copy of the six plane coefficients and writes it to the interpreter as a whole.
 * The constructor fills the copy, the rows change it through DoubleValueChanged, and
 * GetTransformLine and SetTransform read it. Reset touches just the copy and the rows, whereas
 * Switch acts on the interpreter at once, whatever the rows hold.
 */
#include "ui/dialogs/Form_DlgTrans.h"

#include "core/Report.h"
#include "interp/Interp.h"
#include "interp/TransformFiles.h"
#include "settings/Translations.h"
#include "ui/dialogs/TransformDialogParts.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

namespace Parts = TransformDialogParts;

namespace
{
constexpr int kX = 90;
constexpr int kSliderWidth = 150;
constexpr int kRowGap = 11;
const char* const kLabels[6] = {"A0:", "B0:", "C0:", "A1:", "B1:", "C1:"};
} // namespace

Form_DlgTrans::Form_DlgTrans() : Form_DlgFrame("Trans", 270, kX, kX, "DlgTrans/Transformation")
{
    UseApplyMode();
    {
        // One lock spans all six reads, so the coefficients belong to the same state of the
        // transformation.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        for (int i = 0; i < 6; ++i)
            coefficients[i] = gInterpreter.transform.GetValue(i);
    }
    separator1 = std::make_unique<MySeparatorH>();
    addAndMakeVisible(*separator1);
    separator1->setBounds(kX, GetHeadingBottom() + 11, 150, separator1->height);
    int y = separator1->getBottom() + 6;
    for (int i = 0; i < 6; ++i)
    {
        rows[i] =
            Parts::MakeSlider(kLabels[i], -100000.0, 100000.0, 0.0001, 1.0, 100.0, coefficients[i], kSliderWidth);
        rows[i]->SetListener(this);
        Parts::AddRow(*this, *rows[i], *rows[i]);
        Parts::PlaceRow(*rows[i], *rows[i], kX, y, kSliderWidth);
        y = rows[i]->getBottom() + kRowGap;
    }
    separator2 = std::make_unique<MySeparatorH>();
    addAndMakeVisible(*separator2);
    separator2->setBounds(10, y - kRowGap + kRowGap, 230, separator2->height);
    y = separator2->getBottom() + 6;
    copyButton.setButtonText(Translate("DlgTrans/Copy"));
    resetButton.setButtonText(Translate("DlgTrans/Reset"));
    copyButton.onClick = [this] { juce::SystemClipboard::copyTextToClipboard(GetTransformLine()); };
    switchButton.onClick = [this] { Switch(); };
    resetButton.onClick = [this] { Reset(); };
    int x = 10;
    for (juce::TextButton* b : {&copyButton, &switchButton, &resetButton})
    {
        // Three buttons of 70 at a pitch of 80 from x 10 end at 240, flush with the 230 wide
        // separators.
        b->setBounds(x, y, 70, 24);
        addAndMakeVisible(*b);
        x += 80;
    }
    ShowSwitch();
    separator3 = std::make_unique<MySeparatorH>();
    addAndMakeVisible(*separator3);
    separator3->setBounds(10, y + 24 + 17, 230, separator3->height);
    PlaceButtonRow(separator3->getBottom() + 6, kX);
}

Form_DlgTrans::~Form_DlgTrans()
{
    for (auto& row : rows)
        row->SetListener(nullptr);
}

MySlider* Form_DlgTrans::GetRow(int index) const
{
    return index >= 0 && index < 6 ? rows[index].get() : nullptr;
}

juce::String Form_DlgTrans::GetTransformLine() const
{
    const double* c = coefficients;
    return juce::String(Interpreter::FormatTransformLine(c[0], c[1], c[2], c[3], c[4], c[5]));
}

void Form_DlgTrans::DoubleValueChanged(MyBaseComp* sender, double value)
{
    for (int i = 0; i < 6; ++i)
        if (sender == rows[i].get())
            coefficients[i] = value;
}

// Asks for the state in force and names the action a press would take: "Disable" while the
// transformation is on.
void Form_DlgTrans::ShowSwitch()
{
    switchButton.setButtonText(Translate(Parts::TransformEnabled() ? "DlgTrans/Disable" : "DlgTrans/Enable"));
}

// The label is read again after the toggle, and the preview runs last so that it uses the new
// state.
void Form_DlgTrans::Switch()
{
    Parts::Toggle(Interpreter::kCmdEnableTransform);
    ShowSwitch();
    Parts::ReloadPreview();
}

void Form_DlgTrans::Reset()
{
    // X = 1x + 0y + 0 and Y = 0x + 1y + 0, so each point maps to itself.
    const double identity[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    for (int i = 0; i < 6; ++i)
    {
        coefficients[i] = identity[i];
        rows[i]->SetValue(identity[i]);
    }
}

// The lambda writes taken through its reference, and the value is read right after, so this relies
// on EditInterpreter running the edit before it returns.
bool Form_DlgTrans::SetTransform()
{
    bool taken = false;
    const double* c = coefficients;
    Parts::EditInterpreter([&](Interpreter::InterpCls& interp) {
        taken = interp.transform.SetAffine(c[0], c[1], c[2], c[3], c[4], c[5]);
    });
    // A set such as A0 1, B0 2, A1 2, B1 4 is singular, as 1 * 4 - 2 * 2 = 0; C0 and C1 have no
    // part in that.
    if (!taken)
        Report::Log("Transformation: " + GetTransformLine().toStdString() +
                    " is not a valid transformation (its XY part is singular); the transformation was not changed");
    Parts::ReloadPreview();
    return taken;
}

bool Form_DlgTrans::OnOk()
{
    // The result is dropped: a refused set shows up in the log and still returns true.
    SetTransform();
    return true;
}

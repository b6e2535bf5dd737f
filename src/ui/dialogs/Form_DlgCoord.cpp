/*
 * Lets the user enter nine axis values with a participation toggle each, and hands them to the
 * machine interpreter as named parameters. The constructor builds the rows and the drop-down, then
 * derives the dialog's height from the layout. Picking a source runs from IntValueChanged through
 * CopyFrom to SetValues, which overwrites the boxes. Boxes hold display units while sources and
 * parameters are in millimetres, so CopyFrom divides and Accept multiplies the linear axes when
 * the units are inches. Machine position and interpreter state are shared with other code and are
 * touched only under their locks. Closing the window destroys the dialog, so it has to be the last
 * step of a handler.
 */
#include "ui/dialogs/Form_DlgCoord.h"

#include <mutex>
#include <string>

#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/TransformDialogParts.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"
#include "ui/toolkit/UIColours.h"
#include "preview/GCodeLoader.h"

namespace
{
const char kAxisLetters[] = "XYZABCUVW";
const char kParamLetters[] = "xyzabcuvw";   // as the dialog parameters name them
constexpr int kColumnX = 80;
constexpr int kHeadingWidth = 190;
constexpr int kHeadingHeight = 22;
constexpr int kSeparatorWidth = 160;
constexpr int kSliderWidth = 150;
constexpr int kToggleSize = 25;
constexpr int kToggleGap = 3;
constexpr int kComboWidth = 150;
constexpr int kComboHeight = 26;
constexpr int kGap = 11;
constexpr int kButtonGap = 6;   // from the lower separator to the buttons
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 26;
constexpr int kOkX = 90;
constexpr int kCancelX = 170;

// Tells lengths from angles: indexes 3..5 (A B C) are degrees and must not take part in the inch
// conversion.
bool IsLinear(int axis)
{
    return axis < 3 || axis > 5;
}

bool AllSet(const Position9& p)
{
    for (double v : p.axis)
        if (!Position9::IsSetValue(v))
            return false;
    return true;
}

// Copies the position under the machine's lock, so the nine axes belong together and the caller
// works without holding it. With no machine the result stays as constructed, and CopyFrom's AllSet
// check decides whether it is usable.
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

bool ProgramPreviewed()
{
    const GCode_Loader* loader = gGCodeLoader;
    return loader != nullptr && loader->IsLoaded() && gCompGCode != nullptr;
}
} // namespace

Form_DlgCoord::Form_DlgCoord(const juce::String& dialogTitle) : title(dialogTitle)
{
    setName(title);
    DialogParts::SetUpTitle(titleLabel, title);
    addAndMakeVisible(titleLabel);

    for (int i = 0; i < 9; ++i)
    {
        auto slider = DialogParts::MakeAxisSlider(kAxisLetters[i], 0.0, kSliderWidth);
        slider->SetListener(this);
        addAndMakeVisible(*slider);
        addAndMakeVisible(*slider->GetLabel());
        sliders[static_cast<size_t>(i)] = std::move(slider);

        auto toggle = std::make_unique<juce::ToggleButton>();
        toggle->setName(juce::String::charToString(static_cast<juce::juce_wchar>(kAxisLetters[i])));
        toggle->setToggleState(false, juce::dontSendNotification);
        addAndMakeVisible(*toggle);
        toggles[static_cast<size_t>(i)] = std::move(toggle);
    }

    copyFrom = std::make_unique<MyComboBox>();
    copyFrom->SetLabelText(Translate("DlgCoord/Copy From") + ":");
    copyFrom->addItem(Translate("DlgCoord/Zero"), kZero);
    copyFrom->addItem(Translate("DlgCoord/Absolute Position"), kAbsolutePosition);
    copyFrom->addItem(Translate("DlgCoord/Work Position"), kWorkPosition);
    copyFrom->addItem(Translate("DlgCoord/Work Offset"), kWorkOffset);
    // The program entries are decided once, when the dialog opens. CopyFrom tests again because
    // the preview can change while it is open.
    if (ProgramPreviewed())
    {
        copyFrom->addItem(Translate("DlgCoord/G-Code Extents"), kProgramExtents);
        copyFrom->addItem(Translate("DlgCoord/G-Code Center"), kProgramCenter);
        // The line entry needs a simulated position with all nine axes set, since CopyFrom refuses
        // a partly set one.
        if (AllSet(gCompGCode->GetSimPosition()))
            copyFrom->addItem(Translate("DlgCoord/G-Code Line"), kProgramLine);
    }
    copyFrom->SetListener(this);
    addAndMakeVisible(*copyFrom);
    addAndMakeVisible(*copyFrom->GetLabel());

    okButton = std::make_unique<juce::TextButton>(Translate("OK"));
    cancelButton = std::make_unique<juce::TextButton>(Translate("Cancel"));
    okButton->addListener(this);
    cancelButton->addListener(this);
    addAndMakeVisible(*okButton);
    addAndMakeVisible(*cancelButton);
    addAndMakeVisible(upperSeparator);
    addAndMakeVisible(lowerSeparator);

    // The height follows from the rows (see resized).
    setSize(kWidth, 0);
    // No row position depends on the dialog's height, so the layout can run at height 0 and the
    // bottom of the Cancel button then gives the real height.
    resized();
    // The setting can only add room at the bottom; a negative value counts as 0.
    setSize(kWidth, cancelButton->getBottom() + kGap + juce::jmax(0, gSettings.displayMenuDlgSize));
}

Form_DlgCoord::~Form_DlgCoord()
{
    // Detaches the dialog first, so that sliders and drop-down cannot call back into it while its
    // members are being destroyed.
    for (auto& s : sliders)
        s->SetListener(nullptr);
    copyFrom->SetListener(nullptr);
}

MySlider* Form_DlgCoord::GetAxisSlider(int axis) const
{
    return axis >= 0 && axis < 9 ? sliders[static_cast<size_t>(axis)].get() : nullptr;
}

juce::ToggleButton* Form_DlgCoord::GetAxisToggle(int axis) const
{
    return axis >= 0 && axis < 9 ? toggles[static_cast<size_t>(axis)].get() : nullptr;
}

void Form_DlgCoord::SetValues(const double (&shown)[9])
{
    // CopyFrom has already turned away unset axes, so the fallback to 0 matters only to other
    // callers.
    for (int i = 0; i < 9; ++i)
        sliders[static_cast<size_t>(i)]->SetValue(Position9::IsSetValue(shown[i]) ? shown[i] : 0.0);
}

bool Form_DlgCoord::CopyFrom(int source)
{
    Position9 p;
    switch (source)
    {
        case kZero:
            for (double& v : p.axis)
                v = 0.0;
            break;
        case kAbsolutePosition: p = MachinePosition(); break;
        case kWorkPosition: p = TransformDialogParts::ToWork(MachinePosition()); break;
        case kWorkOffset:
        {
            // The lock covers just the copy and is released at the end of this block, before the
            // sliders are changed.
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            p = gInterpreter.state.modal.workOffset;
            break;
        }
        case kProgramExtents:
        case kProgramCenter:
        {
            if (!ProgramPreviewed())
                return false;
            const Position9 low = TransformDialogParts::ToWork(gGCodeLoader->GetFeedExtentsMin());
            if (source == kProgramExtents)
                p = low;
            else
            {
                const Position9 high = TransformDialogParts::ToWork(gGCodeLoader->GetFeedExtentsMax());
                // Midpoint per axis of the two work-coordinate corners: low -10 and high 30 give
                // 10.
                for (int i = 0; i < 9; ++i)
                    p.axis[i] = (low.axis[i] + high.axis[i]) / 2.0;
            }
            break;
        }
        case kProgramLine:
            if (!ProgramPreviewed())
                return false;
            p = gCompGCode->GetSimPosition();
            break;
        default: return false;
    }
    // One unset axis rejects the whole source, which leaves the boxes as they were instead of
    // mixing old and new values.
    if (!AllSet(p))
        return false;
    const bool inches = gSettings.units == 1;
    double shown[9];
    // With inches, an X of 50.8 mm is shown as 2.0, while an A of 90 degrees stays 90.
    for (int i = 0; i < 9; ++i)
        shown[i] = inches && IsLinear(i) ? p.axis[i] / 25.4 : p.axis[i];
    SetValues(shown);
    return true;
}

void Form_DlgCoord::Accept()
{
    const bool inches = gSettings.units == 1;
    {
        // All eighteen parameters are written under one hold of the lock, so code that takes it
        // cannot see a half-written set. The block ends before CloseWindow, so the lock is not
        // held while the dialog is destroyed.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        Interpreter::ParamListCls& params = gInterpreter.state.globalParams;
        for (int i = 0; i < 9; ++i)
        {
            const std::string letter(1, kParamLetters[i]);
            double value = sliders[static_cast<size_t>(i)]->GetValue();
            // Reverses CopyFrom's conversion: 2.0 in the X box is stored as 50.8.
            if (inches && IsLinear(i))
                value *= 25.4;
            params.SetNamedParam(("_coord_" + letter + "_dlg").c_str(), 0, 0, value);
            // The value above is written for unticked axes too; only this 1 or 0 tells whether the
            // axis takes part.
            params.SetNamedParam(("_coord_" + letter + "_en_dlg").c_str(), 0, 0,
                                 toggles[static_cast<size_t>(i)]->getToggleState() ? 1.0 : 0.0);
        }
    }
    CloseWindow(MyDocumentWindow::kOk);
}

void Form_DlgCoord::Cancel()
{
    CloseWindow(MyDocumentWindow::kCancel);
}

void Form_DlgCoord::CloseWindow(int result)
{
    // The window deletes itself with this dialog: nothing may follow.
    DialogParts::CloseWindow(*this, result);
}

void Form_DlgCoord::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(0));
}

void Form_DlgCoord::resized()
{
    // From the top, 11 pixels between rows; the name labels stand left of x 80.
    int y = 0;
    titleLabel.setBounds(kColumnX, y, kHeadingWidth, kHeadingHeight);
    y += kHeadingHeight + kGap;
    upperSeparator.setBounds(kColumnX, y, kSeparatorWidth, upperSeparator.height);
    y += upperSeparator.height + kGap;
    for (size_t i = 0; i < 9; ++i)
    {
        MySlider& s = *sliders[i];
        s.setBounds(kColumnX, y, kSliderWidth, s.height);
        // Centres the toggle on its row; for a slider lower than the toggle the offset is negative
        // and the toggle starts above it.
        toggles[i]->setBounds(kColumnX + kSliderWidth + kToggleGap, y + (s.height - kToggleSize) / 2, kToggleSize,
                              kToggleSize);
        y += s.height + kGap;
    }
    const int comboHeight = juce::jmin(kComboHeight, copyFrom->height);
    copyFrom->setBounds(kColumnX, y, kComboWidth, comboHeight);
    y += comboHeight + kGap;
    lowerSeparator.setBounds(kColumnX, y, kSeparatorWidth, lowerSeparator.height);
    y += lowerSeparator.height + kButtonGap;
    okButton->setBounds(kOkX, y, kButtonWidth, kButtonHeight);
    cancelButton->setBounds(kCancelX, y, kButtonWidth, kButtonHeight);
}

void Form_DlgCoord::DoubleValueChanged(MyBaseComp*, double)
{
    // After a change the values need no longer match the chosen source, so the drop-down goes back
    // to no selection.
    copyFrom->SetSelectedId(0);
}

void Form_DlgCoord::IntValueChanged(MyBaseComp* sender, int value)
{
    // Source ids start at 1, so the cleared selection 0 copies nothing.
    if (sender == copyFrom.get() && value > 0)
        CopyFrom(value);
}

void Form_DlgCoord::buttonClicked(juce::Button* button)
{
    // Either call may destroy the dialog, so no member is touched after it.
    if (button == okButton.get())
        Accept();
    else if (button == cancelButton.get())
        Cancel();
}

bool DialogWindowsAvailable()
{
    // Asks for the message manager without creating one, so the check itself has no side effect in
    // a process that runs without a user interface.
    juce::MessageManager* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || !mm->isThisTheMessageThread())
        return false;
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
